#pragma once

#include "ZylEngine/Base/RefCounted.h"

namespace ZylEngine::Tools {

/// Plain byte block from the C heap. There is no spare capacity: every change of size
/// reallocates to exactly the new size. Copies duplicate the bytes.
class Buffer : public Base::RefCounted {
public:
    Buffer() = default;
    explicit Buffer(unsigned int size);
    Buffer(const Buffer& other);
    Buffer& operator=(const Buffer& other);
    ~Buffer() override;

    /// Resizes to exactly size bytes when the size differs; the common prefix is kept.
    void allocate(unsigned int size);
    /// Adds count bytes at the end; their contents are undefined.
    void grow(unsigned int count);
    /// Removes the first count bytes.
    void cut(unsigned int count);
    void append(const void* data, unsigned int count);
    /// Copies count bytes to offset; the caller guarantees offset + count <= size.
    void copy(const char* source, unsigned int count, unsigned int offset);
    void setCopy(const unsigned char* data, unsigned int size);
    void setCopy(const Buffer& other);
    unsigned int getSize() const { return mSize; }
    void fill(char value);
    void clear();
    /// Exchanges the blocks of both buffers; nothing is copied.
    void swap(Buffer& other) noexcept;

    unsigned char* get() const { return mData; }
    operator unsigned char*() const { return mData; }

private:
    unsigned char* mData = nullptr;
    unsigned int mSize = 0;
};

} // namespace ZylEngine::Tools
