/*
 * Keeps a growable byte stream in one heap block that the object owns and frees. Reads and writes
 * share one position, which the const readData and seek move too, and 0 <= position <= size <=
 * capacity holds throughout. Writes past the capacity go through reallocate, while setData swaps
 * in a fresh block and rewinds to the start.
 */
#include "ZylEngine/IO/MemoryStream.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "ZylEngine/Tools/Buffer.h"

namespace ZylEngine::IO {

MemoryStream::MemoryStream(long size)
{
    setData(nullptr, size);
}

MemoryStream::MemoryStream(const void* data, long size)
{
    setData(data, size);
}

MemoryStream::MemoryStream(const Tools::Buffer& buffer)
{
    setData(buffer.get(), static_cast<long>(buffer.getSize()));
}

MemoryStream::MemoryStream(const MemoryStream& other) : Stream(other)
{
    setData(other.mData, other.mSize);
    // setData has just rewound to 0, so the position can only be copied after it.
    mPosition = other.mPosition;
}

MemoryStream& MemoryStream::operator=(const MemoryStream& other)
{
    if (this != &other) {
        Stream::operator=(other);
        setData(other.mData, other.mSize);
        mPosition = other.mPosition;
    }
    return *this;
}

MemoryStream::~MemoryStream()
{
    std::free(mData);
}

void MemoryStream::reallocate(long capacity)
{
    auto* block = static_cast<char*>(std::realloc(mData, static_cast<size_t>(capacity)));
    // A failed realloc leaves the old block valid, so mData is replaced only after this check.
    if (!block)
        throw std::bad_alloc();
    mData = block;
    mCapacity = capacity;
}

long MemoryStream::writeData(const void* data, long count)
{
    if (count <= 0)
        return 0;
    // Since the position never exceeds the capacity, the new size always fits: capacity 100,
    // position 90 and 20 more bytes give 220.
    if (mPosition + count > mCapacity)
        reallocate(count + 2 * mCapacity);
    std::memcpy(mData + mPosition, data, static_cast<size_t>(count));
    mPosition += count;
    if (mPosition > mSize)
        mSize = mPosition;
    return count;
}

long MemoryStream::readData(void* data, long count) const
{
    if (count <= 0)
        return 0;
    // A read past the end is cut short: size 10, position 8 and a request for 5 yield 2 bytes.
    if (mPosition + count >= mSize)
        count = mSize - mPosition;
    if (count <= 0)
        return 0;
    std::memcpy(data, mData + mPosition, static_cast<size_t>(count));
    mPosition += count;
    return count;
}

void MemoryStream::seek(long position) const
{
    // Out-of-range positions, negative ones included, land at the end.
    mPosition = (position < 0 || position > mSize) ? mSize : position;
}

// Reserves room for count bytes past the capacity in hand; size and position stay as they are.
void MemoryStream::allocate(long count)
{
    if (count > 0 && mPosition + count > mCapacity)
        reallocate(mCapacity + count);
}

void MemoryStream::setData(const void* data, long size)
{
    // The new block is filled before the old one is freed, so data may point into it.
    char* block = nullptr;
    if (size > 0) {
        block = static_cast<char*>(data ? std::malloc(static_cast<size_t>(size))
                                        : std::calloc(static_cast<size_t>(size), 1));
        if (!block)
            throw std::bad_alloc();
        if (data)
            std::memcpy(block, data, static_cast<size_t>(size));
    }
    clear();
    if (!block)
        return;
    mData = block;
    mCapacity = size;
    mSize = size;
}

void MemoryStream::setUninitialized(long size)
{
    // Emptied first, so a failed growth leaves an empty stream rather than a size without bytes
    // behind it.
    mSize = 0;
    mPosition = 0;
    if (size > mCapacity)
        reallocate(size);
    mSize = size > 0 ? size : 0;
}

// Keeps the block for reuse, unlike clear.
void MemoryStream::reset()
{
    mSize = 0;
    mPosition = 0;
}

void MemoryStream::clear()
{
    std::free(mData);
    mData = nullptr;
    mCapacity = 0;
    mSize = 0;
    mPosition = 0;
}

} // namespace ZylEngine::IO
