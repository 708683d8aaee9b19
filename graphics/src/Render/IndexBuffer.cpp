/*
 * Fills an index buffer as a byte stream: lockStream, then writes, then unlockStream. The bytes
 * written are counted, and the total must match the described size exactly.
 */
#include "ZylGraphics/Render/IndexBuffer.h"

#include <cstring>

#include "ZylEngine/Exception.h"

namespace ZylGraphics {

void IndexBuffer::initialize(unsigned indexCount, int usage, IndexType type)
{
    mIndexCount = indexCount;
    mUsage = usage;
    mIndexType = type;
    free();
    create();
}

void IndexBuffer::lockStream(LockMode mode)
{
    mWrittenBytes = 0;
    mCursor = static_cast<uint8_t*>(lock(mode));
    mStreamLocked = true;
}

void IndexBuffer::unlockStream()
{
    if (mStreamLocked) {
        mStreamLocked = false;
        mCursor = nullptr;
        // Unlocked before the size checks, so a throw does not leave the buffer locked. With a
        // described size of 12 bytes, six writeInt16 calls pass, while five give 10 bytes and
        // throw.
        unlock();
    }
    const uint64_t expected = getSizeInBytes();
    if (mWrittenBytes > expected)
        throw ZylEngine::Exception("Overwrote Index Buffer.");
    if (mWrittenBytes < expected)
        throw ZylEngine::Exception("Underwrote Index Buffer.");
}

void IndexBuffer::write(const void* data, unsigned bytes)
{
    // Checked before the copy: a fill never writes past the described size.
    if (!mStreamLocked || !mCursor || uint64_t(mWrittenBytes) + bytes > getSizeInBytes()) {
        if (mStreamLocked) {
            mStreamLocked = false;
            mCursor = nullptr;
            unlock();
        }
        throw ZylEngine::Exception("Overwrote Index Buffer.");
    }
    std::memcpy(mCursor, data, bytes);
    mCursor += bytes;
    mWrittenBytes += bytes;
}

void IndexBuffer::writeInt16(int value)
{
    // Keeps the low 16 bits, so -1 is stored as 65535.
    const uint16_t v = uint16_t(uint32_t(value) & 0xFFFFu);
    write(&v, 2);
}

void IndexBuffer::writeInt32(int value)
{
    const int32_t v = value;
    write(&v, 4);
}

} // namespace ZylGraphics
