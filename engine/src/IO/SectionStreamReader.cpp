/*
 * Walks a stream of sections, each stored as a name, a four-byte length and a body of that many
 * bytes. seekNext hands out the section at the current position, while seek scans forward for a
 * name; both copy the body into a MemoryStream. The position lives in the underlying stream, so a
 * call continues where the previous one stopped.
 */
#include "ZylEngine/IO/SectionStreamReader.h"

#include <cstdint>

#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"

namespace ZylEngine::IO {

uint32_t SectionStreamReader::readLength() const
{
    unsigned char bytes[4];
    mStream->readExact(bytes, 4, "a section length");
    // Least significant byte first: 0x10 0x01 0x00 0x00 gives 16 + 256 = 272.
    const uint32_t length =
        uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    // Checked before readBody allocates this much or seek skips over it.
    if (static_cast<long>(length) > mStream->getBytesLeft())
        throw Exception("Section length exceeds the bytes left in the stream.");
    return length;
}

void SectionStreamReader::readBody(uint32_t length, MemoryStream& out) const
{
    out.setData(nullptr, static_cast<long>(length));
    mStream->readExact(out.getData(), static_cast<long>(length), "a section");
}

bool SectionStreamReader::seekNext(std::string& name, MemoryStream& out)
{
    if (mStream->getSize() - mStream->getPosition() < 1)
        return false;
    std::string sectionName;
    ReadStream(*mStream, sectionName);
    const uint32_t length = readLength();
    readBody(length, out);
    // Set last, so a throw while reading leaves the caller's name unchanged.
    name = sectionName;
    return true;
}

bool SectionStreamReader::seek(const std::string& name, MemoryStream& out)
{
    while (mStream->getSize() - mStream->getPosition() > 0) {
        std::string sectionName;
        ReadStream(*mStream, sectionName);
        const uint32_t length = readLength();
        if (sectionName == name) {
            readBody(length, out);
            return true;
        }
        mStream->seek(mStream->getPosition() + static_cast<long>(length));
    }
    // Sections before the starting position were not searched; out is untouched.
    return false;
}

} // namespace ZylEngine::IO
