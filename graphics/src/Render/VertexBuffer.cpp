/*
 * Fills a vertex buffer through typed writes made between lockStream and unlockStream. The typed
 * writers all pass through write, which advances a cursor and counts bytes. A fill must match
 * getSizeInBytes exactly, otherwise the buffer is unlocked and an exception is thrown.
 */
#include "ZylGraphics/Render/VertexBuffer.h"

#include <cstring>

#include "ZylEngine/Exception.h"

namespace ZylGraphics {

void VertexBuffer::initialize(unsigned vertexSize, unsigned vertexCount, int usage)
{
    mVertexSize = vertexSize;
    mVertexCount = vertexCount;
    mUsage = usage;
    // The size and usage are stored before this because create takes no arguments.
    free();
    create();
}

void VertexBuffer::lockStream(LockMode mode)
{
    mWrittenBytes = 0;
    mCursor = static_cast<uint8_t*>(lock(mode));
    mStreamLocked = true;
}

// Unlocks before throwing so that a failed fill does not leave the buffer locked. Clearing the
// flag prevents a second unlock.
void VertexBuffer::abortFill(const char* message)
{
    if (mStreamLocked) {
        mStreamLocked = false;
        mCursor = nullptr;
        unlock();
    }
    throw ZylEngine::Exception(message);
}

void VertexBuffer::unlockStream()
{
    const uint64_t expected = getSizeInBytes();
    if (mWrittenBytes > expected)
        abortFill("Overwrote Vertex Buffer.");
    if (mWrittenBytes < expected)
        abortFill("Underwrote Vertex Buffer.");
    if (mStreamLocked) {
        mStreamLocked = false;
        mCursor = nullptr;
        unlock();
    }
}

// Ignores sizes of zero or less and aborts when no stream is locked or the data would not fit.
// With 112 of 120 bytes written, 8 more fit but 12 do not. The sum is made in 64 bits so it cannot
// wrap.
void VertexBuffer::write(const void* data, int bytes)
{
    if (bytes <= 0)
        return;
    // Checked before the copy: a fill never writes past the described size.
    if (!mStreamLocked || !mCursor || uint64_t(mWrittenBytes) + uint64_t(bytes) > getSizeInBytes())
        abortFill("Overwrote Vertex Buffer.");
    std::memcpy(mCursor, data, size_t(bytes));
    mCursor += bytes;
    mWrittenBytes += uint32_t(bytes);
}

void VertexBuffer::writeFloat(float value) { write(&value, 4); }

void VertexBuffer::writeInt32(int value)
{
    const int32_t v = value;
    write(&v, 4);
}

void VertexBuffer::writeInt16(int value)
{
    // Keeps the low 16 bits, so 65535 and -1 store the same pattern.
    const int16_t v = int16_t(uint16_t(uint32_t(value) & 0xFFFFu));
    write(&v, 2);
}

void VertexBuffer::writeVector2(const ZylEngine::Math::Vector2& value)
{
    const float v[2] = {value.x, value.y};
    write(v, 8);
}

void VertexBuffer::writeVector3(const ZylEngine::Math::Vector3& value)
{
    const float v[3] = {value.x, value.y, value.z};
    write(v, 12);
}

void VertexBuffer::writeVector4(const ZylEngine::Math::Vector4& value)
{
    const float v[4] = {value.x, value.y, value.z, value.w};
    write(v, 16);
}

void VertexBuffer::writeColor(const ZylEngine::Math::Color& value)
{
    const float v[4] = {value.r, value.g, value.b, value.a};
    write(v, 16);
}

void VertexBuffer::writeMatrix(const ZylEngine::Math::Matrix& value) { write(value.m, 64); }

} // namespace ZylGraphics
