// Inflate throughput of the engine's Compressor against zlib's own one-shot uncompress on
// the same data; the compression ratio is reported as a counter.
#include <benchmark/benchmark.h>

#include <cstdint>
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
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(sample.plain.size()));
    state.counters["ratio"] = double(sample.plain.size()) / double(sample.compressed.getSize());
}

void BM_CompressorInflate(benchmark::State& state)
{
    const Sample sample = makeSample(state);
    Buffer output;
    for (auto _ : state) {
        Compressor compressor;
        compressor.decompress(sample.compressed, output);
        benchmark::DoNotOptimize(output.get());
    }
    setCounters(state, sample);
}

void BM_ZlibUncompress(benchmark::State& state)
{
    const Sample sample = makeSample(state);
    std::vector<unsigned char> output(sample.plain.size());
    for (auto _ : state) {
        uLongf size = static_cast<uLongf>(output.size());
        if (uncompress(output.data(), &size, sample.compressed.get(), sample.compressed.getSize()) != Z_OK)
            state.SkipWithError("uncompress failed");
        benchmark::DoNotOptimize(output.data());
    }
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
    setCounters(state, sample);
}

void dataSets(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"kind", "bytes"});
    for (int kind : {Text, Heights, Noise})
        for (int64_t size : {64 * 1024, 1024 * 1024, 16 * 1024 * 1024})
            benchmark->Args({kind, size});
}

} // namespace

BENCHMARK(BM_CompressorInflate)->Apply(dataSets);
BENCHMARK(BM_ZlibUncompress)->Apply(dataSets);
BENCHMARK(BM_CompressorDeflate)->Apply(dataSets);
BENCHMARK_MAIN();
