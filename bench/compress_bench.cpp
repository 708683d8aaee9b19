// Inflate of the engine's Compressor against zlib doing the same job on the same data, both
// sides in one run with their order alternating (support/Interleaved.h):
//  - the buffer form (result size unknown) against zlib inflating into a growing block;
//  - the raw-area form (result size known) against zlib's one-shot uncompress.
// "ratio" is the peer's median time over ours (above 1: ours is faster); "packing" is the
// compression ratio of the data. After every round, untimed, both sides' results are compared
// with the data byte for byte (support/Check.h).
#include <benchmark/benchmark.h>

#include "support/Check.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>
#include <zlib.h>

#include "ZylEngine/IO/Compressor.h"
#include "ZylEngine/Tools/Buffer.h"

using ZylEngine::IO::Compressor;
using ZylEngine::Tools::Buffer;

namespace {

enum DataKind { Text = 0, Heights = 1, Noise = 2 };

// Sample data of the kinds the engine compresses: text-like media, terrain pages (smooth
// float heights) and incompressible bytes.
std::vector<unsigned char> makeData(int kind, size_t size)
{
    std::vector<unsigned char> data(size);
    std::mt19937 random(42);
    if (kind == Text) {
        static const char words[] = "the terrain page holds heights and normals of one area ";
        for (size_t i = 0; i < size; ++i)
            data[i] = static_cast<unsigned char>(words[(i * 7 + random() % 3) % (sizeof(words) - 1)]);
    } else if (kind == Heights) {
        float height = 0.0f;
        for (size_t i = 0; i + 4 <= size; i += 4) {
            height += static_cast<float>(static_cast<int>(random() % 21) - 10) * 0.01f;
            __builtin_memcpy(&data[i], &height, 4);
        }
    } else {
        for (auto& b : data)
            b = static_cast<unsigned char>(random());
    }
    return data;
}

struct Sample {
    std::vector<unsigned char> plain;
    Buffer compressed;
};

Sample makeSample(const benchmark::State& state)
{
    Sample sample;
    sample.plain = makeData(static_cast<int>(state.range(0)), static_cast<size_t>(state.range(1)));
    Buffer input;
    input.setCopy(sample.plain.data(), static_cast<unsigned>(sample.plain.size()));
    Compressor().compress(input, sample.compressed);
    return sample;
}

void setCounters(benchmark::State& state, const Sample& sample)
{
    state.counters["packing"] = double(sample.plain.size()) / double(sample.compressed.getSize());
}

struct FreeBlock {
    void operator()(unsigned char* block) const { std::free(block); }
};

/// A block of inflated bytes and its size.
struct Inflated {
    std::unique_ptr<unsigned char, FreeBlock> bytes;
    size_t size = 0;
};

// zlib inflating into a block that starts at four times the compressed size and doubles while
// it runs full, then shrinks to the result: what the buffer form has to do.
Inflated zlibInflateGrowing(const Buffer& input)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        std::abort();
    stream.next_in = input.get();
    stream.avail_in = input.getSize();
    size_t capacity = std::max<size_t>(16384, 4 * size_t(input.getSize()));
    auto* block = static_cast<unsigned char*>(std::malloc(capacity));
    size_t size = 0;
    for (;;) {
        stream.next_out = block + size;
        stream.avail_out = static_cast<uInt>(capacity - size);
        const int status = inflate(&stream, Z_FINISH);
        size = capacity - stream.avail_out;
        if (status == Z_STREAM_END)
            break;
        if (status != Z_BUF_ERROR || stream.avail_out != 0)
            std::abort();
        capacity *= 2;
        block = static_cast<unsigned char*>(std::realloc(block, capacity));
    }
    inflateEnd(&stream);
    unsigned char* result = static_cast<unsigned char*>(std::realloc(block, size));
    if (!result)
        std::abort();
    return {std::unique_ptr<unsigned char, FreeBlock>(result), size};
}

/// "" when `bytes` holds the data, else what differs.
std::string compareWithData(const char* side, const unsigned char* bytes, size_t size, const std::vector<unsigned char>& plain)
{
    if (size != plain.size())
        return ZylBench::differs(std::string(side) + " inflated a different size (size, data's size)", size, plain.size());
    if (size > 0 && std::memcmp(bytes, plain.data(), size) != 0)
        return std::string(side) + " inflated different bytes";
    return {};
}

void BM_InflateBuffer(benchmark::State& state)
{
    const Sample sample = makeSample(state);
    Buffer output;
    Inflated peer;
    // The peer releases the previous round's block inside its timed part, as ours replaces its
    // buffer's.
    ZylBench::checkedInterleave(
        state,
        [&] {
            Compressor compressor;
            compressor.decompress(sample.compressed, output);
            benchmark::DoNotOptimize(output.get());
        },
        [&] {
            Inflated block = zlibInflateGrowing(sample.compressed);
            std::swap(peer, block);
        },
        [&] {
            std::string difference = compareWithData("ours", output.get(), output.getSize(), sample.plain);
            if (difference.empty())
                difference = compareWithData("zlib", peer.bytes.get(), peer.size, sample.plain);
            if (output.getSize() > 0)
                output.get()[0] ^= 0xFF; // a round that leaves it alone shows
            return difference;
        });
    setCounters(state, sample);
}

void BM_InflateKnownSize(benchmark::State& state)
{
    const Sample sample = makeSample(state);
    std::vector<unsigned char> ours(sample.plain.size()), peer(sample.plain.size());
    ZylBench::checkedInterleave(
        state,
        [&] {
            Compressor compressor;
            benchmark::DoNotOptimize(compressor.decompress(sample.compressed.get(), sample.compressed.getSize(),
                                                           ours.data(), static_cast<unsigned>(ours.size())));
        },
        [&] {
            uLongf size = static_cast<uLongf>(peer.size());
            if (uncompress(peer.data(), &size, sample.compressed.get(), sample.compressed.getSize()) != Z_OK)
                std::abort();
            benchmark::DoNotOptimize(peer.data());
        },
        [&] {
            std::string difference = compareWithData("ours", ours.data(), ours.size(), sample.plain);
            if (difference.empty())
                difference = compareWithData("zlib", peer.data(), peer.size(), sample.plain);
            // Spoilt for the next round, so a side that leaves its area alone shows.
            ours.front() ^= 0xFF;
            ours.back() ^= 0xFF;
            peer.front() ^= 0xFF;
            peer.back() ^= 0xFF;
            return difference;
        });
    setCounters(state, sample);
}

void BM_CompressorDeflate(benchmark::State& state)
{
    const Sample sample = makeSample(state);
    Buffer input, output;
    input.setCopy(sample.plain.data(), static_cast<unsigned>(sample.plain.size()));
    for (auto _ : state) {
        Compressor compressor;
        compressor.compress(input, output);
        benchmark::DoNotOptimize(output.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(sample.plain.size()));
    setCounters(state, sample);
    // What the last run packed inflates back to the data.
    const Inflated back = zlibInflateGrowing(output);
    if (const std::string difference = compareWithData("the packed data", back.bytes.get(), back.size, sample.plain);
        !difference.empty())
        ZylBench::fail(state, difference);
}

void dataSets(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"kind", "bytes"});
    for (int kind : {Text, Heights, Noise})
        for (int64_t size : {4 * 1024, 64 * 1024, 1024 * 1024, 16 * 1024 * 1024})
            benchmark->Args({kind, size});
}

} // namespace

BENCHMARK(BM_InflateBuffer)->Apply(dataSets);
BENCHMARK(BM_InflateKnownSize)->Apply(dataSets);
BENCHMARK(BM_CompressorDeflate)->Apply(dataSets);
ZYL_BENCHMARK_MAIN();
