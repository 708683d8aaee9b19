/*
 * Holds a 16-byte identifier and converts it to and from 32 hexadecimal digits without separators.
 * The all-zero value means "not valid": it is the default, and also the result of text with the
 * wrong length. New values come from the kernel's random source, with the C++ random device as the
 * fallback.
 */
#include "ZylEngine/Platform/Guid.h"

#include "PlatformRandom.h"
#include "ZylEngine/Platform/PlatformLog.h"

#include <cstring>
#include <random>

namespace ZylEngine::Platform {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // Other characters count as zero, so "G1" parses as the byte 0x01.
    return 0;
}

uint32_t wordAt(const unsigned char* bytes, int index)
{
    const unsigned char* b = bytes + index * 4;
    // Little-endian whatever the host: bytes 01 02 03 04 give 0x04030201.
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

} // namespace

Guid::Guid() { reset(); }

Guid::Guid(const std::string& text) { setString(text); }

void Guid::reset() { std::memset(mBytes, 0, sizeof(mBytes)); }

bool Guid::isValid() const
{
    for (unsigned char b : mBytes)
        if (b != 0)
            return true;
    return false;
}

void Guid::generate()
{
    if (fillRandomBytes(mBytes, sizeof(mBytes)) != RandomResult::Ok) {
        writePlatformLog(PlatformLogLevel::Error, "Unable to read random bytes for a GUID; using the C++ random device");
        std::random_device device;
        for (unsigned char& b : mBytes)
            b = static_cast<unsigned char>(device());
    }
    // Stored as the system's GUID structure: version 4 in the high nibble of the third
    // field (little-endian, so byte 7), the variant bits in byte 8.
    mBytes[7] = static_cast<unsigned char>((mBytes[7] & 0x0F) | 0x40);
    // Keeps the low six bits and sets the top two to binary 10, so 0xFF becomes 0xBF.
    mBytes[8] = static_cast<unsigned char>((mBytes[8] & 0x3F) | 0x80);
}

std::string Guid::getString() const
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text(32, '0');
    for (int i = 0; i < 16; ++i) {
        text[2 * i] = digits[mBytes[i] >> 4];
        text[2 * i + 1] = digits[mBytes[i] & 0x0F];
    }
    return text;
}

void Guid::setString(const std::string& text)
{
    // Text with hyphens or braces is not 32 characters long, so it ends here as the invalid value.
    if (text.size() != 32) {
        reset();
        return;
    }
    for (int i = 0; i < 16; ++i)
        mBytes[i] = static_cast<unsigned char>(hexValue(text[2 * i]) << 4 | hexValue(text[2 * i + 1]));
}

bool Guid::operator==(const Guid& other) const { return std::memcmp(mBytes, other.mBytes, sizeof(mBytes)) == 0; }

bool Guid::operator<(const Guid& other) const
{
    // The first differing word decides, which is not the order of the text: bytes 01 00 00 00 (1)
    // sort before 00 01 00 00 (256).
    for (int i = 0; i < 4; ++i) {
        const uint32_t a = wordAt(mBytes, i), b = wordAt(other.mBytes, i);
        if (a != b)
            return a < b;
    }
    return false;
}

std::string Guid::generateString()
{
    Guid guid;
    guid.generate();
    return guid.getString();
}

} // namespace ZylEngine::Platform
