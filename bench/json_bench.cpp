// Parsing and writing a generated 5 MB document of the engine's JSON dialect, side by side
// with the same text parsed into a DOM and written back by nlohmann::json.
#include <benchmark/benchmark.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <random>

#include "ZylEngine/Tools/ValueMapJSON.h"

using namespace ZylEngine::Tools;

namespace {

Variant makeValue(std::mt19937& random, int depth)
{
    const int pick = static_cast<int>(random() % (depth < 4 ? 10 : 6));
    switch (pick) {
    case 0:
    case 1:
        return Variant(static_cast<int>(random() % 2000000) - 1000000);
    case 2:
        return Variant(static_cast<float>(random() % 100000) / 64.0f);
    case 3:
        return Variant(random() % 2 == 0);
    case 4:
    case 5: {
        std::string text = "text ";
        const int length = 4 + static_cast<int>(random() % 40);
        for (int i = 0; i < length; ++i)
            text += static_cast<char>('a' + random() % 26);
        return Variant(text);
    }
    case 6:
    case 7: {
        ValueList list;
        const int count = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < count; ++i)
            list.push_back(makeValue(random, depth + 1));
        return Variant(std::move(list));
    }
    default: {
        ValueMap map;
        const int count = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < count; ++i)
            map["key" + std::to_string(random() % 1000)] = makeValue(random, depth + 1);
        return Variant(std::move(map));
    }
    }
}

struct Document {
    ValueMap map;
    std::string text;
    nlohmann::json dom;

    Document()
    {
        std::mt19937 random(12345);
        for (int i = 0; text.size() < 5u * 1024u * 1024u; ++i) {
            map["entry" + std::to_string(i)] = makeValue(random, 0);
            if (i % 100 == 99) {
                text.clear();
                writeValueMapToJSON(map, text);
            }
        }
        dom = nlohmann::json::parse(text);
    }
};

const Document& document()
{
    static const Document instance;
    return instance;
}

double megabytes(size_t bytes)
{
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

template <class F>
double seconds(F&& call)
{
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ParseEngine(benchmark::State& state)
{
    const std::string& text = document().text;
    for (auto _ : state) {
        ValueMap map;
        readValueMapFromJSON(text, map, false, false, false);
        benchmark::DoNotOptimize(map);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ParseNlohmann(benchmark::State& state)
{
    const std::string& text = document().text;
    for (auto _ : state) {
        nlohmann::json dom = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(dom);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_WriteEngine(benchmark::State& state)
{
    const ValueMap& map = document().map;
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text;
        writeValueMapToJSON(map, text);
        bytes += text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_WriteNlohmann(benchmark::State& state)
{
    const nlohmann::json& dom = document().dom;
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text = dom.dump(3);
        bytes += text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

// Both parsers on the same text in every iteration; counters give MB/s and engine/nlohmann.
void BM_ParseCompare(benchmark::State& state)
{
    const std::string& text = document().text;
    double engine = 0.0, other = 0.0;
    for (auto _ : state) {
        engine += seconds([&] {
            ValueMap map;
            readValueMapFromJSON(text, map, false, false, false);
            benchmark::DoNotOptimize(map);
        });
        other += seconds([&] {
            nlohmann::json dom = nlohmann::json::parse(text);
            benchmark::DoNotOptimize(dom);
        });
    }
    const double total = megabytes(text.size()) * static_cast<double>(state.iterations());
    state.counters["engine_MBps"] = total / engine;
    state.counters["nlohmann_MBps"] = total / other;
    state.counters["ratio"] = other / engine;
}

void BM_WriteCompare(benchmark::State& state)
{
    const Document& doc = document();
    double engine = 0.0, other = 0.0;
    size_t engineBytes = 0, otherBytes = 0;
    for (auto _ : state) {
        engine += seconds([&] {
            std::string text;
            writeValueMapToJSON(doc.map, text);
            engineBytes += text.size();
            benchmark::DoNotOptimize(text);
        });
        other += seconds([&] {
            std::string text = doc.dom.dump(3);
            otherBytes += text.size();
            benchmark::DoNotOptimize(text);
        });
    }
    state.counters["engine_MBps"] = megabytes(engineBytes) / engine;
    state.counters["nlohmann_MBps"] = megabytes(otherBytes) / other;
    state.counters["ratio"] = (megabytes(engineBytes) / engine) / (megabytes(otherBytes) / other);
}

} // namespace

BENCHMARK(BM_ParseEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseNlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteNlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseCompare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteCompare)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
