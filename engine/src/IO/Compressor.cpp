#include "ZylEngine/IO/Compressor.h"

#include "ZylEngine/Exception.h"
#include "ZylEngine/Tools/Buffer.h"

#include <cstring>
#include <cstdlib>
#include <new>
#include <string>
#include <zlib.h>

namespace ZylEngine::IO {

namespace {

constexpr unsigned kWorkAreaSize = 16384;

const char* const kCompressionError = "zlib compression error";
const char* const kDecompressionError = "zlib decompression error";

/// The growing block that collects output. Each step offers the next 16384 bytes of it
/// to zlib directly; it grows to the bytes needed plus twice its size.
class Accumulator {
public:
    Accumulator() = default;
    Accumulator(const Accumulator&) = delete;
    Accumulator& operator=(const Accumulator&) = delete;
    ~Accumulator() { std::free(mBlock); }

    /// Room for `count` more bytes after the content.
    unsigned char* reserve(size_t count)
    {
        if (mSize + count > mCapacity) {
            const size_t capacity = mSize + count + 2 * mCapacity;
            auto* block = static_cast<unsigned char*>(std::realloc(mBlock, capacity));
            if (!block)
                throw std::bad_alloc();
            mBlock = block;
            mCapacity = capacity;
        }
        return mBlock + mSize;
    }
    void commit(size_t count) { mSize += count; }
    size_t size() const { return mSize; }
    const unsigned char* data() const { return mBlock; }

private:
    unsigned char* mBlock = nullptr;
    size_t mSize = 0;
    size_t mCapacity = 0;
};

} // namespace

struct Compressor::Streams {
    z_stream inflateStream{};
    z_stream deflateStream{};

    Streams()
    {
        if (inflateInit(&inflateStream) != Z_OK)
            throw Exception("Unable to initialize zlib inflate");
        if (deflateInit(&deflateStream, Z_DEFAULT_COMPRESSION) != Z_OK) {
            inflateEnd(&inflateStream);
            throw Exception("Unable to initialize zlib deflate");
        }
    }
    ~Streams()
    {
        inflateEnd(&inflateStream);
        deflateEnd(&deflateStream);
    }
    Streams(const Streams&) = delete;
    Streams& operator=(const Streams&) = delete;
};

Compressor::Compressor() : mStreams(new Streams) {}

Compressor::Compressor(const Compressor&) : mStreams(new Streams) {}

Compressor& Compressor::operator=(const Compressor&)
{
    // Each object keeps its own streams; they carry nothing between calls.
    return *this;
}

Compressor::~Compressor() { delete mStreams; }

unsigned Compressor::compress(const void* input, unsigned inputSize, void* output, unsigned outputCapacity)
{
    z_stream& stream = mStreams->deflateStream;
    deflateReset(&stream);
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(input));
    stream.avail_in = inputSize;
    stream.next_out = static_cast<Bytef*>(output);
    stream.avail_out = outputCapacity;
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
        throw Exception(kCompressionError);
    return outputCapacity - stream.avail_out;
}

unsigned Compressor::decompress(const void* input, unsigned inputSize, void* output, unsigned outputCapacity)
{
    z_stream& stream = mStreams->inflateStream;
    inflateReset(&stream);
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(input));
    stream.avail_in = inputSize;
    stream.next_out = static_cast<Bytef*>(output);
    stream.avail_out = outputCapacity;
    if (inflate(&stream, Z_FINISH) != Z_STREAM_END)
        throw Exception(kDecompressionError);
    return outputCapacity - stream.avail_out;
}

void Compressor::compress(const Tools::Buffer& input, Tools::Buffer& output)
{
    if (input.getSize() == 0)
        return;
    z_stream& stream = mStreams->deflateStream;
    deflateReset(&stream);
    stream.next_in = input.get();
    stream.avail_in = input.getSize();
    Accumulator result;
    for (;;) {
        stream.next_out = result.reserve(kWorkAreaSize);
        stream.avail_out = kWorkAreaSize;
        const int status = deflate(&stream, stream.avail_in == 0 ? Z_FINISH : Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            throw Exception(kCompressionError);
        result.commit(kWorkAreaSize - stream.avail_out);
        if (status == Z_STREAM_END)
            break;
    }
    output.setCopy(result.data(), static_cast<unsigned>(result.size()));
}

void Compressor::decompress(const Tools::Buffer& input, Tools::Buffer& output, unsigned outputLimit)
{
    if (input.getSize() == 0)
        return;
    z_stream& stream = mStreams->inflateStream;
    inflateReset(&stream);
    stream.next_in = input.get();
    stream.avail_in = input.getSize();
    Accumulator result;
    for (;;) {
        stream.next_out = result.reserve(kWorkAreaSize);
        stream.avail_out = kWorkAreaSize;
        const int status = inflate(&stream, stream.avail_in == 0 ? Z_FINISH : Z_NO_FLUSH);
        const size_t produced = kWorkAreaSize - stream.avail_out;
        // With Z_FINISH, zlib also reports a full work area as Z_BUF_ERROR; only a call
        // that made no progress means the data ended early.
        const bool progressed = status == Z_BUF_ERROR && produced > 0;
        if (status != Z_OK && status != Z_STREAM_END && !progressed)
            throw Exception(kDecompressionError);
        if (result.size() + produced > outputLimit)
            throw Exception(std::string(kDecompressionError) + ": output larger than " + std::to_string(outputLimit) +
                            " bytes");
        result.commit(produced);
        if (status == Z_STREAM_END)
            break;
    }
    output.setCopy(result.data(), static_cast<unsigned>(result.size()));
}

} // namespace ZylEngine::IO
