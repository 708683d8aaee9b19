// Parsing and writing generated documents of the engine's JSON dialect (about 5 KB and 5 MB),
// side by side with the same text parsed into a DOM and written back (indented by three) by
// nlohmann::json and by RapidJSON's DOM. Both sides run in one benchmark with their order
// alternating (support/Interleaved.h), each timed by its thread's CPU time; the heap is left as
// a program leaves it, never trimmed between calls. Writes compare whole documents, since the
// texts differ in size. "ratio" is the peer's median time over ours (above 1: ours is faster).
#include <benchmark/benchmark.h>

#include "support/Interleaved.h"

#include <nlohmann/json.hpp>
#include <random>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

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
    rapidjson::Document rapid;

    explicit Document(size_t bytes)
    {
        std::mt19937 random(12345);
        const int step = bytes > 100000 ? 100 : 1;
        for (int i = 0; text.size() < bytes; ++i) {
            map["entry" + std::to_string(i)] = makeValue(random, 0);
            if (i % step == step - 1) {
                text.clear();
                writeValueMapToJSON(map, text);
            }
        }
        dom = nlohmann::json::parse(text);
        rapid.Parse(text.c_str());
        if (rapid.HasParseError())
            std::abort();
    }
};

const Document& document(int64_t which)
{
    static const Document small(5u * 1024u);
    static const Document large(5u * 1024u * 1024u);
    return which == 0 ? small : large;
}

// Each side is timed by the CPU time of the thread doing it, so other programs' load on the
// machine falls on neither.
ZylBench::Options cpuTime()
{
    ZylBench::Options options;
    options.clock = ZylBench::Clock::ThreadCpu;
    return options;
}

void parseEngine(const std::string& text)
{
    ValueMap map;
    readValueMapFromJSON(text, map, false, false, false);
    benchmark::DoNotOptimize(map);
}

void writeEngine(const ValueMap& map)
{
    std::string text;
    writeValueMapToJSON(map, text);
    benchmark::DoNotOptimize(text);
}

void BM_ParseVsNlohmann(benchmark::State& state)
{
    const std::string& text = document(state.range(0)).text;
    ZylBench::interleave(
        state, [&] { parseEngine(text); },
        [&] {
            nlohmann::json dom = nlohmann::json::parse(text);
            benchmark::DoNotOptimize(dom);
        },
        cpuTime());
    state.counters["bytes"] = static_cast<double>(text.size());
}

void BM_ParseVsRapidJSON(benchmark::State& state)
{
    const std::string& text = document(state.range(0)).text;
    ZylBench::interleave(
        state, [&] { parseEngine(text); },
        [&] {
            rapidjson::Document dom;
            dom.Parse(text.c_str());
            benchmark::DoNotOptimize(dom);
        },
        cpuTime());
    state.counters["bytes"] = static_cast<double>(text.size());
}

void BM_WriteVsNlohmann(benchmark::State& state)
{
    const Document& doc = document(state.range(0));
    ZylBench::interleave(
        state, [&] { writeEngine(doc.map); },
        [&] {
            std::string text = doc.dom.dump(3);
            benchmark::DoNotOptimize(text);
        },
        cpuTime());
}

void BM_WriteVsRapidJSON(benchmark::State& state)
{
    const Document& doc = document(state.range(0));
    ZylBench::interleave(
        state, [&] { writeEngine(doc.map); },
        [&] {
            rapidjson::StringBuffer buffer;
            rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
            writer.SetIndent(' ', 3);
            doc.rapid.Accept(writer);
            benchmark::DoNotOptimize(buffer.GetString());
        },
        cpuTime());
}

} // namespace

BENCHMARK(BM_ParseVsNlohmann)->ArgName("large")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseVsRapidJSON)->ArgName("large")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteVsNlohmann)->ArgName("large")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteVsRapidJSON)->ArgName("large")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
