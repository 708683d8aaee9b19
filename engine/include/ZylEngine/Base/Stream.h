#pragma once

#include <cstdint>
#include <string>

#include "ZylEngine/Base/RefCounted.h"

namespace ZylEngine::Base {

/// Abstract byte stream. Reading and seeking are const: the position is the stream's own
/// mutable state, so every reader takes the stream by const reference.
class Stream : public RefCounted {
public:
    Stream() = default;
    Stream(const Stream& other) = default;
    Stream& operator=(const Stream& other) = default;
    ~Stream() override = default;

    /// Writes count bytes at the position and advances it; returns the number written.
    virtual long writeData(const void* data, long count) = 0;
    /// Reads up to count bytes at the position and advances it; returns the number read.
    virtual long readData(void* data, long count) const = 0;
    virtual void seek(long position) const = 0;
    virtual long getPosition() const = 0;
    virtual long getSize() const = 0;
    virtual bool getEndOfStream() const = 0;

    /// The text from the position up to the first NUL byte or the end of the stream.
    virtual void getContents(std::string& out) const;

    /// One line from the position: LF ends it and is consumed, CR is dropped anywhere.
    std::string readLine() const;
    /// Writes the line followed by CR LF.
    void writeLine(const std::string& line);
    std::string readContentsIntoString() const;
    void writeContentsFromString(const std::string& text);

    /// Bytes between the position and the end of the stream (never negative).
    long getBytesLeft() const;

    /// Reads exactly count bytes or throws `ZylEngine::Exception` naming what was being read.
    void readExact(void* data, long count, const char* what) const;

    /// Streams over a block in memory hand out count bytes from the position where they lie and
    /// move the position past them; null (position unchanged) when the stream keeps no such block
    /// or fewer than count bytes are left. Lets readers skip a copy.
    virtual const char* readInPlace(long count) const
    {
        (void)count;
        return nullptr;
    }

    /// Writes count bytes that stay where they lie, unchanged, until whoever writes the whole
    /// (a value, a message) is done with the stream: a stream that hands the bytes on later may
    /// keep where they lie instead of a copy. Otherwise the same as writeData.
    virtual long writeDataInPlace(const void* data, long count) { return writeData(data, count); }

    /// Moves a plain value's bytes as they lie in memory, in one call.
    template <class T>
    void write(const T& value)
    {
        writeData(&value, static_cast<long>(sizeof(T)));
    }

    /// Reads a plain value; missing bytes keep the type's default value.
    template <class T>
    T read() const
    {
        T value{};
        readData(&value, static_cast<long>(sizeof(T)));
        return value;
    }
};

/// Longest string accepted by the string reader.
inline constexpr uint32_t MaxStreamStringLength = 10000000;

/// Typed stream functions. Whole numbers are 4 bytes little-endian, flags 1 byte, strings a
/// u32 byte count followed by the bytes. Other plain values (math types, 16-bit integers)
/// are moved as their raw bytes.
template <class T>
void WriteStream(Stream& stream, const T& value)
{
    stream.write(value);
}

template <class T>
T& ReadStream(const Stream& stream, T& value)
{
    value = stream.read<T>();
    return value;
}

/// String reader with a caller's limit on the byte count (the default reader uses
/// MaxStreamStringLength).
template <class T>
T& ReadStream(const Stream& stream, T& value, uint32_t maxLength);

template <>
void WriteStream<int>(Stream& stream, const int& value);
template <>
void WriteStream<bool>(Stream& stream, const bool& value);
template <>
void WriteStream<std::string>(Stream& stream, const std::string& value);

/// The int and bool readers throw `ZylEngine::Exception` when the stream ends early.
template <>
int& ReadStream<int>(const Stream& stream, int& value);
template <>
bool& ReadStream<bool>(const Stream& stream, bool& value);
/// Throws when the count exceeds the limit (before touching the target) or exceeds what is
/// left in the stream (before anything is allocated).
template <>
std::string& ReadStream<std::string>(const Stream& stream, std::string& value);
template <>
std::string& ReadStream<std::string>(const Stream& stream, std::string& value, uint32_t maxLength);

/// String literals are written as strings, not as pointers.
inline void WriteStream(Stream& stream, const char* value)
{
    WriteStream<std::string>(stream, std::string(value));
}

} // namespace ZylEngine::Base

namespace ZylEngine {
using Base::ReadStream;
using Base::WriteStream;
} // namespace ZylEngine

namespace ZylEngine::Tools {
using Base::ReadStream;
using Base::WriteStream;
} // namespace ZylEngine::Tools
