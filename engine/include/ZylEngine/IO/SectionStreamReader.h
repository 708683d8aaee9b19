#pragma once

#include <cstdint>
#include <string>

namespace ZylEngine::Base {
class Stream;
}

namespace ZylEngine::IO {

class MemoryStream;

/// Walks a stream made of sections {string name, u32 length, length bytes}. The position of
/// the underlying stream is the reader's only state; it never rewinds.
class SectionStreamReader {
public:
    SectionStreamReader() = default;

    void open(const Base::Stream& stream) { mStream = &stream; }

    /// Reads the next section; false (nothing changed) when no byte is left.
    bool seekNext(std::string& name, MemoryStream& out);
    /// Finds the next section called name (case counts); false when the stream ends first.
    bool seek(const std::string& name, MemoryStream& out);

private:
    uint32_t readLength() const;
    void readBody(uint32_t length, MemoryStream& out) const;

    const Base::Stream* mStream = nullptr;
};

} // namespace ZylEngine::IO
