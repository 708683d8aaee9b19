#pragma once

#include "ZylEngine/Base/Stream.h"

namespace ZylEngine::Tools {
class Buffer;
}

namespace ZylEngine::IO {

/// Stream over a heap block it owns. Writing past the capacity grows the block to
/// count + 2 x capacity; the stream never shrinks. Copies duplicate the bytes.
class MemoryStream : public Base::Stream {
public:
    /// A stream of size bytes (zero-filled until the caller fills them through getData).
    explicit MemoryStream(long size = 0);
    MemoryStream(const void* data, long size);
    explicit MemoryStream(const Tools::Buffer& buffer);
    MemoryStream(const MemoryStream& other);
    MemoryStream& operator=(const MemoryStream& other);
    ~MemoryStream() override;

    long writeData(const void* data, long count) override;
    long readData(void* data, long count) const override;
    void seek(long position) const override;
    long getPosition() const override { return mPosition; }
    long getSize() const override { return mSize; }
    bool getEndOfStream() const override { return mPosition >= mSize; }
    const char* readInPlace(long count) const override
    {
        if (count < 0 || count > mSize - mPosition)
            return nullptr;
        const char* bytes = mData + mPosition;
        mPosition += count;
        return bytes;
    }

    /// Makes room for count more bytes after the position (size and position unchanged).
    void allocate(long count);
    /// Replaces the contents with size bytes (copied from data when not null), position 0.
    void setData(const void* data, long size);
    const char* getData() const { return mData; }
    char* getData() { return mData; }
    long getCapacity() const { return mCapacity; }
    /// Replaces the contents with size bytes left for the caller to fill through getData
    /// (not cleared), position 0.
    void setUninitialized(long size);
    /// Empties the stream but keeps the block for reuse.
    void reset();
    /// Frees the block.
    void clear();

private:
    void reallocate(long capacity);

    mutable long mPosition = 0;
    long mCapacity = 0;
    long mSize = 0;
    char* mData = nullptr;
};

} // namespace ZylEngine::IO
