#include "ZylEngine/IO/Compressor.h"

#include "ZylEngine/Exception.h"
#include "ZylEngine/Tools/Buffer.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <libdeflate.h>
#include <new>
#include <string>
#include <zlib.h>

namespace ZylEngine::IO {

namespace {

constexpr unsigned kWorkAreaSize = 16384;
/// First guess of an inflated size, as a multiple of the compressed size.
constexpr size_t kFirstGuessFactor = 4;
constexpr size_t kSmallestGuess = 16384;
constexpr size_t kGrowthFactor = 4;

const char* const kCompressionError = "zlib compression error";
const char* const kDecompressionError = "zlib decompression error";

/// The growing block that collects deflate output. Each step offers the next 16384 bytes of
/// it to zlib directly; it grows to the bytes needed plus twice its size.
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

// The deflate stream and the whole-buffer decoder are set up on first use: most objects only
// ever inflate, and a deflate stream costs a quarter of a megabyte to set up.
struct Compressor::Streams {
    z_stream deflateStream{};
    bool deflateReady = false;
    libdeflate_decompressor* wholeInflater = nullptr;

    Streams() = default;
    ~Streams()
    {
        if (deflateReady)
            deflateEnd(&deflateStream);
        if (wholeInflater)
            libdeflate_free_decompressor(wholeInflater);
    }
    Streams(const Streams&) = delete;
    Streams& operator=(const Streams&) = delete;

    z_stream& deflater()
    {
        if (!deflateReady) {
            deflateStream = z_stream{};
            if (deflateInit(&deflateStream, Z_DEFAULT_COMPRESSION) != Z_OK)
                throw Exception("Unable to initialize zlib deflate");
            deflateReady = true;
        } else {
            deflateReset(&deflateStream);
        }
        return deflateStream;
    }
    libdeflate_decompressor* whole()
    {
        if (!wholeInflater) {
            wholeInflater = libdeflate_alloc_decompressor();
            if (!wholeInflater)
                throw std::bad_alloc();
        }
        return wholeInflater;
    }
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
    z_stream& stream = mStreams->deflater();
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
    // The whole result has room, so one whole-buffer decode does it: the same zlib stream
    // (header, deflate data and Adler-32 checked) gives the same bytes as inflate. Bytes
    // after the end of the stream are ignored, as inflate does.
    size_t consumed = 0;
    size_t produced = 0;
    const libdeflate_result result = libdeflate_zlib_decompress_ex(mStreams->whole(), input, inputSize, output,
                                                                   outputCapacity, &consumed, &produced);
    if (result != LIBDEFLATE_SUCCESS)
        throw Exception(kDecompressionError);
    return static_cast<unsigned>(produced);
}

void Compressor::compress(const Tools::Buffer& input, Tools::Buffer& output)
{
    if (input.getSize() == 0)
        return;
    z_stream& stream = mStreams->deflater();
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
    // Whole-buffer decodes into the block that becomes the output: a first guess from the
    // compressed size, four times more room whenever it was too small (a decode that ran out
    // of room is started again; it costs less than inflating in pieces). One byte past the
    // limit tells a result of exactly the limit from a larger one.
    const size_t ceiling = std::min<size_t>(static_cast<size_t>(outputLimit) + 1, UINT_MAX);
    size_t capacity = std::min(ceiling, std::max(kSmallestGuess, kFirstGuessFactor * input.getSize()));
    Tools::Buffer result;
    size_t produced = 0;
    for (;;) {
        result.clear();
        result.allocate(static_cast<unsigned>(capacity));
        size_t consumed = 0;
        const libdeflate_result status = libdeflate_zlib_decompress_ex(
            mStreams->whole(), input.get(), input.getSize(), result.get(), capacity, &consumed, &produced);
        if (status == LIBDEFLATE_SUCCESS)
            break;
        if (status != LIBDEFLATE_INSUFFICIENT_SPACE)
            throw Exception(kDecompressionError);
        if (capacity >= ceiling)
            throw Exception(std::string(kDecompressionError) + ": output larger than " +
                            std::to_string(std::min<size_t>(outputLimit, capacity)) + " bytes");
        capacity = std::min(ceiling, kGrowthFactor * capacity);
    }
    if (produced > outputLimit)
        throw Exception(std::string(kDecompressionError) + ": output larger than " + std::to_string(outputLimit) +
                        " bytes");
    result.allocate(static_cast<unsigned>(produced));
    output.swap(result);
}

} // namespace ZylEngine::IO
