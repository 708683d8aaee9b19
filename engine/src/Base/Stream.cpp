/*
 * Builds text helpers and the basic binary encodings on a stream's readData and writeData.
 * Integers take four bytes, lowest first; a bool takes one byte; a string is its length as such an
 * integer, then its bytes with no end mark. Binary reads throw when the stream ends too soon,
 * whereas the text helpers accept what they get. WriteStream and ReadStream must stay mirror
 * images, since the data carries no type marks.
 */
#include "ZylEngine/Base/Stream.h"

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ZylEngine/Exception.h"

namespace ZylEngine::Base {

void Stream::getContents(std::string& out) const
{
    const long size = getSize();
    // Mended: a stream reporting a size it cannot hold (a folder opened as a file reports
    // nearly 2^63) made this allocate it; such a size is refused before allocating.
    if (size >= std::numeric_limits<long>::max() || static_cast<unsigned long>(size > 0 ? size : 0) >= std::string().max_size())
        throw Exception("Stream size " + std::to_string(size) + " is too large to read into memory.");
    // One byte more than the size, all zero, so the block is always terminated for the assign
    // below. That call takes it as a C string: the text ends at the first zero byte, also after a
    // short read.
    std::vector<char> block(static_cast<size_t>(size > 0 ? size : 0) + 1, 0);
    if (size > 0)
        readData(block.data(), size);
    out.assign(block.data());
}

// A line ends at "\n" and every "\r" is dropped, so "ab\r\ncd" gives "ab" and then "cd". The end
// of the stream gives an empty string, just as a blank line does; callers tell them apart by the
// position.
std::string Stream::readLine() const
{
    std::string line;
    if (getPosition() >= getSize())
        return line;
    char c = 0;
    while (readData(&c, 1) == 1) {
        if (c == '\n')
            break;
        if (c != '\r')
            line.push_back(c);
    }
    return line;
}

void Stream::writeLine(const std::string& line)
{
    std::string text;
    text.reserve(line.size() + 2);
    text.append(line).append("\r\n");
    writeData(text.data(), static_cast<long>(text.size()));
}

std::string Stream::readContentsIntoString() const
{
    std::string text;
    getContents(text);
    return text;
}

void Stream::writeContentsFromString(const std::string& text)
{
    writeData(text.data(), static_cast<long>(text.size()));
}

long Stream::getBytesLeft() const
{
    // A position beyond the end would give a negative number, which is reported as zero.
    const long left = getSize() - getPosition();
    return left > 0 ? left : 0;
}

// All or nothing: a short read throws, with what naming the item in the message. A count of zero
// or less reads nothing and succeeds.
void Stream::readExact(void* data, long count, const char* what) const
{
    if (count <= 0)
        return;
    const long read = readData(data, count);
    if (read != count)
        throw Exception(std::string("Unexpected end of stream while reading ") + what + " (" +
                        std::to_string(count) + " bytes needed, " + std::to_string(read) +
                        " read).");
}

namespace {

// Shifts fix the byte order whatever the machine's own is: 0x01020304 is written as 04 03 02 01.
void putU32(Stream& stream, uint32_t value)
{
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16),
                                    static_cast<unsigned char>(value >> 24)};
    stream.writeData(bytes, 4);
}

uint32_t getU32(const Stream& stream, const char* what)
{
    unsigned char copy[4];
    // Tries to use the four bytes where they lie in the stream; a null result means they must be
    // copied out, and that path throws if they aren't there.
    const auto* bytes = reinterpret_cast<const unsigned char*>(stream.readInPlace(4));
    if (!bytes) {
        stream.readExact(copy, 4, what);
        bytes = copy;
    }
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

} // namespace

template <>
void WriteStream<int>(Stream& stream, const int& value)
{
    // The cast keeps the bit pattern, so -1 is written as four FF bytes and ReadStream<int> turns
    // them back into -1.
    putU32(stream, static_cast<uint32_t>(value));
}

template <>
void WriteStream<bool>(Stream& stream, const bool& value)
{
    const unsigned char byte = value ? 1 : 0;
    stream.writeData(&byte, 1);
}

template <>
void WriteStream<std::string>(Stream& stream, const std::string& value)
{
    // The length counts bytes, not characters, and zero bytes inside the text survive the round
    // trip.
    putU32(stream, static_cast<uint32_t>(value.size()));
    stream.writeData(value.data(), static_cast<long>(value.size()));
}

template <>
int& ReadStream<int>(const Stream& stream, int& value)
{
    value = static_cast<int>(getU32(stream, "an integer"));
    return value;
}

template <>
bool& ReadStream<bool>(const Stream& stream, bool& value)
{
    unsigned char byte = 0;
    stream.readExact(&byte, 1, "a flag");
    // Any byte but zero counts as true, although the writer uses only 1.
    value = byte != 0;
    return value;
}

template <>
std::string& ReadStream<std::string>(const Stream& stream, std::string& value, uint32_t maxLength)
{
    // The length is tested against maxLength before any text is read or memory set aside, so a
    // damaged length is refused early.
    const uint32_t count = getU32(stream, "a string length");
    if (count > maxLength)
        throw Exception("Exception in ReadStream<String> - String exceeds max allowable size.");
    // A stream over memory gives the text where it lies: one copy, no filling first. It hands
    // out nothing past its end, so only the other streams need the length checked first.
    if (const char* bytes = stream.readInPlace(static_cast<long>(count))) {
        value.assign(bytes, count);
        return value;
    }
    if (static_cast<long>(count) > stream.getBytesLeft())
        throw Exception("Exception in ReadStream<String> - String exceeds the bytes left in the stream.");
    // The length is now known to fit in the stream, so the string can be sized at once and filled
    // in place.
    value.assign(count, '\0');
    stream.readExact(value.data(), static_cast<long>(count), "a string");
    return value;
}

template <>
std::string& ReadStream<std::string>(const Stream& stream, std::string& value)
{
    return ReadStream<std::string>(stream, value, MaxStreamStringLength);
}

} // namespace ZylEngine::Base
