#pragma once

namespace ZylEngine::Tools {
class Buffer;
}

namespace ZylEngine::IO {

/// zlib-format (header, deflate data, Adler-32 trailer) compression of byte blocks and
/// buffers. Each call starts a fresh stream, so one object may serve many operations.
/// A copy owns its own zlib streams.
class Compressor {
public:
    /// Largest output `decompress` of buffers produces unless told otherwise.
    static constexpr unsigned DefaultOutputLimit = 256u * 1024u * 1024u;

    Compressor();
    Compressor(const Compressor& other);
    Compressor& operator=(const Compressor& other);
    ~Compressor();

    /// One deflate over the whole input into an output area that must hold the whole
    /// result; returns the bytes written. Throws "zlib compression error".
    unsigned compress(const void* input, unsigned inputSize, void* output, unsigned outputCapacity);
    /// One inflate of a whole stream into an output area that must hold the whole result;
    /// returns the bytes written. Throws "zlib decompression error".
    unsigned decompress(const void* input, unsigned inputSize, void* output, unsigned outputCapacity);

    /// Replaces the output's contents with the compressed input; an empty input leaves the
    /// output as it was.
    void compress(const Tools::Buffer& input, Tools::Buffer& output);
    /// Replaces the output's contents with the inflated input; an empty input leaves the
    /// output as it was. Damaged or truncated data, or more than `outputLimit` bytes of
    /// output, throw and leave the output as it was.
    void decompress(const Tools::Buffer& input, Tools::Buffer& output, unsigned outputLimit = DefaultOutputLimit);

private:
    struct Streams;
    Streams* mStreams;
};

} // namespace ZylEngine::IO
