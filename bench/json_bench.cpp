// Parsing and writing generated documents of the engine's JSON dialect (about 5 KB and 5 MB),
// side by side with the same text parsed into a DOM and written back (indented by three) by
// nlohmann::json and by RapidJSON's DOM. Both sides run in one benchmark with their order
// alternating (support/Interleaved.h), each timed by its thread's CPU time; the heap is left as
// a program leaves it, never trimmed between calls. Writes compare whole documents, since the
// texts differ in size. "ratio" is the peer's median time over ours (above 1: ours is faster).
// After every round, untimed, both sides' results are compared (support/Check.h): the parsed
// trees hold the same values, and the written texts read back as the document's tree (ours is
// the very text the document was made of).
#include <benchmark/benchmark.h>

#include "support/Check.h"

#include <cmath>
#include <memory>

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

// The value trees of both sides in one form, nlohmann's, to compare them.
nlohmann::json toJson(const Variant& value);

nlohmann::json toJson(const ValueMap& map)
{
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, value] : map)
        object[key] = toJson(value);
    return object;
}

nlohmann::json toJson(const Variant& value)
{
    using Type = Variant::ValueType;
    switch (value.getType()) {
    case Type::Bool:
        return value.getBool();
    case Type::Integer:
        return value.getInteger();
    case Type::Long:
        return value.getLong();
    case Type::Float:
        return value.getFloat();
    case Type::Double:
        return value.getDouble();
    case Type::String:
        return value.getString();
    case Type::List: {
        nlohmann::json array = nlohmann::json::array();
        for (const Variant& item : value.getList())
            array.push_back(toJson(item));
        return array;
    }
    case Type::Map:
        return toJson(value.getMap());
    default:
        return "<value of kind " + std::to_string(int(value.getType())) + ">";
    }
}

nlohmann::json toJson(const rapidjson::Value& value)
{
    if (value.IsObject()) {
        nlohmann::json object = nlohmann::json::object();
        for (auto it = value.MemberBegin(); it != value.MemberEnd(); ++it)
            object[std::string(it->name.GetString(), it->name.GetStringLength())] = toJson(it->value);
        return object;
    }
    if (value.IsArray()) {
        nlohmann::json array = nlohmann::json::array();
        for (const auto& item : value.GetArray())
            array.push_back(toJson(item));
        return array;
    }
    if (value.IsBool())
        return value.GetBool();
    if (value.IsInt64())
        return value.GetInt64();
    if (value.IsNumber())
        return value.GetDouble();
    if (value.IsString())
        return std::string(value.GetString(), value.GetStringLength());
    return nullptr;
}

/// Where two trees part ("" when they hold the same values; numbers compare by value, a float
/// read as single precision matching its double to 1e-6).
std::string difference(const nlohmann::json& ours, const nlohmann::json& peer, const std::string& path = "$")
{
    if (ours.is_number() && peer.is_number()) {
        const double a = ours.get<double>(), b = peer.get<double>();
        return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(b)) ? std::string()
                                                                       : path + ": " + ours.dump() + " against " + peer.dump();
    }
    if (ours.type() != peer.type())
        return path + ": " + std::string(ours.type_name()) + " against " + peer.type_name();
    if (ours.is_object()) {
        if (ours.size() != peer.size())
            return path + ": " + std::to_string(ours.size()) + " entries against " + std::to_string(peer.size());
        for (auto it = ours.begin(); it != ours.end(); ++it) {
            const auto other = peer.find(it.key());
            if (other == peer.end())
                return path + "." + it.key() + ": only in ours";
            if (std::string at = difference(*it, *other, path + "." + it.key()); !at.empty())
                return at;
        }
        return {};
    }
    if (ours.is_array()) {
        if (ours.size() != peer.size())
            return path + ": " + std::to_string(ours.size()) + " items against " + std::to_string(peer.size());
        for (size_t i = 0; i < ours.size(); ++i)
            if (std::string at = difference(ours[i], peer[i], path + "[" + std::to_string(i) + "]"); !at.empty())
                return at;
        return {};
    }
    return ours == peer ? std::string() : path + ": " + ours.dump() + " against " + peer.dump();
}

/// "" when the two trees agree, else what differs, naming the benchmark's sides.
std::string compareTrees(const char* what, const nlohmann::json& ours, const nlohmann::json& peer)
{
    const std::string at = difference(ours, peer);
    return at.empty() ? at : std::string(what) + " differ at " + at;
}

// Each side parses into a fresh tree and swaps it with the kept result, so the previous round's
// tree is released inside the timed part, as a parse whose result is dropped would release it.
void parseEngine(const std::string& text, ValueMap& result)
{
    ValueMap map;
    readValueMapFromJSON(text, map, false, false, false);
    result.swap(map);
}

void writeEngine(const ValueMap& map, std::string& result)
{
    std::string text;
    writeValueMapToJSON(map, text);
    result.swap(text);
}

void BM_ParseVsNlohmann(benchmark::State& state)
{
    const std::string& text = document(state.range(0)).text;
    ValueMap ours;
    nlohmann::json peer;
    ZylBench::checkedInterleave(
        state, [&] { parseEngine(text, ours); },
        [&] {
            nlohmann::json dom = nlohmann::json::parse(text);
            peer.swap(dom);
        },
        [&] { return compareTrees("the parsed trees", toJson(ours), peer); }, cpuTime());
    state.counters["bytes"] = static_cast<double>(text.size());
}

void BM_ParseVsRapidJSON(benchmark::State& state)
{
    const std::string& text = document(state.range(0)).text;
    ValueMap ours;
    rapidjson::Document peer;
    ZylBench::checkedInterleave(
        state, [&] { parseEngine(text, ours); },
        [&] {
            rapidjson::Document dom;
            dom.Parse(text.c_str());
            peer.Swap(dom);
        },
        [&] {
            if (peer.HasParseError())
                return std::string("RapidJSON refused the text");
            return compareTrees("the parsed trees", toJson(ours), toJson(peer));
        },
        cpuTime());
    state.counters["bytes"] = static_cast<double>(text.size());
}

/// Our written text is the document's own (one writer, one map); the peer's reads back as the
/// document's tree.
std::string compareWritten(const Document& doc, const std::string& ours, const std::string& peer)
{
    if (ours != doc.text)
        return "our written text differs from the document's (" + std::to_string(ours.size()) + " bytes against " +
               std::to_string(doc.text.size()) + ")";
    const nlohmann::json read = nlohmann::json::parse(peer, nullptr, false);
    if (read.is_discarded())
        return "the peer's written text is no JSON";
    return compareTrees("the written texts", doc.dom, read);
}

void BM_WriteVsNlohmann(benchmark::State& state)
{
    const Document& doc = document(state.range(0));
    std::string ours, peer;
    ZylBench::checkedInterleave(
        state, [&] { writeEngine(doc.map, ours); },
        [&] {
            std::string text = doc.dom.dump(3);
            peer.swap(text);
        },
        [&] { return compareWritten(doc, ours, peer); }, cpuTime());
}

void BM_WriteVsRapidJSON(benchmark::State& state)
{
    const Document& doc = document(state.range(0));
    std::string ours;
    auto peer = std::make_unique<rapidjson::StringBuffer>();
    ZylBench::checkedInterleave(
        state, [&] { writeEngine(doc.map, ours); },
        [&] {
            auto buffer = std::make_unique<rapidjson::StringBuffer>();
            rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(*buffer);
            writer.SetIndent(' ', 3);
            doc.rapid.Accept(writer);
            peer.swap(buffer);
        },
        [&] { return compareWritten(doc, ours, std::string(peer->GetString(), peer->GetSize())); }, cpuTime());
}

} // namespace

BENCHMARK(BM_ParseVsNlohmann)->ArgName("large")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseVsRapidJSON)->ArgName("large")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteVsNlohmann)->ArgName("large")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteVsRapidJSON)->ArgName("large")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

ZYL_BENCHMARK_MAIN();
