/*
 * Owns one resizable block of raw bytes from the C heap. Resizing goes through allocate, cut or
 * clear, which keep mData and mSize in step, and clear leaves a null pointer with size 0.
 */
#include "ZylEngine/Tools/Buffer.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace ZylEngine::Tools {

namespace {

unsigned char* resizeBlock(unsigned char* block, unsigned int size)
{
    // realloc leaves the old block intact when it fails, so throwing before mData is assigned
    // loses nothing.
    auto* result = static_cast<unsigned char*>(std::realloc(block, size));
    if (!result)
        throw std::bad_alloc();
    return result;
}

} // namespace

Buffer::Buffer(unsigned int size)
{
    allocate(size);
}

Buffer::Buffer(const Buffer& other) : RefCounted(other)
{
    setCopy(other);
}

Buffer& Buffer::operator=(const Buffer& other)
{
    if (this != &other)
        setCopy(other);
    return *this;
}

Buffer::~Buffer()
{
    std::free(mData);
}

void Buffer::allocate(unsigned int size)
{
    if (size == mSize)
        return;
    // Size 0 is kept away from realloc, whose result for it differs between platforms.
    if (size == 0) {
        clear();
        return;
    }
    // Bytes up to the smaller of the two sizes survive; added bytes are uninitialised.
    mData = resizeBlock(mData, size);
    mSize = size;
}

void Buffer::grow(unsigned int count)
{
    allocate(mSize + count);
}

// Removes bytes from the front: cutting 3 of 10 moves bytes 3 to 9 to the start and leaves 7.
void Buffer::cut(unsigned int count)
{
    if (count >= mSize) {
        clear();
        return;
    }
    const unsigned int rest = mSize - count;
    auto* block = static_cast<unsigned char*>(std::malloc(rest));
    if (!block)
        throw std::bad_alloc();
    std::memcpy(block, mData + count, rest);
    std::free(mData);
    mData = block;
    mSize = rest;
}

void Buffer::append(const void* data, unsigned int count)
{
    if (count == 0)
        return;
    const unsigned int offset = mSize;
    allocate(mSize + count);
    std::memcpy(mData + offset, data, count);
}

// The offset applies to this buffer, not to source. offset + count has to fit in mSize, since
// nothing grows here.
void Buffer::copy(const char* source, unsigned int count, unsigned int offset)
{
    if (count > 0)
        std::memcpy(mData + offset, source, count);
}

void Buffer::setCopy(const unsigned char* data, unsigned int size)
{
    allocate(size);
    if (size > 0)
        std::memmove(mData, data, size);
}

void Buffer::setCopy(const Buffer& other)
{
    if (this != &other)
        setCopy(other.mData, other.mSize);
}

void Buffer::fill(char value)
{
    if (mSize > 0)
        std::memset(mData, static_cast<unsigned char>(value), mSize);
}

void Buffer::clear()
{
    std::free(mData);
    mData = nullptr;
    mSize = 0;
}

void Buffer::swap(Buffer& other) noexcept
{
    std::swap(mData, other.mData);
    std::swap(mSize, other.mSize);
}

} // namespace ZylEngine::Tools
