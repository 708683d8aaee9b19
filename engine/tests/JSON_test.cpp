#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "ZylEngine/Platform/PlatformLog.h"
#include "ZylEngine/Base/Object.h"
#include "ZylEngine/Tools/ValueHooks.h"
#include "ZylEngine/Tools/ValueMapJSON.h"

using namespace ZylEngine;
using namespace ZylEngine::Tools;
using VT = Variant::ValueType;

namespace {

std::string messageOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Exception& e) {
        return e.getMessage();
    }
    return "<no exception>";
}

ValueMap parse(const std::string& text, bool createObjects = false, bool directives = false)
{
    ValueMap map;
    readValueMapFromJSON(text, map, createObjects, false, directives);
    return map;
}

std::vector<std::string> logged;

// Connects a log sink and a factory for one class that has the values x and y.
struct Point : Base::Object {
    int x = 0, y = 0;
    std::string getClassName() const override { return "Test.Point"; }
    void writeStream(Base::Stream&) const override {}
    void readStream(const Base::Stream&) override {}
    void getValueList(std::vector<ObjectValueEntry>&) const override {}
    void setValue(const std::string&, const Variant&) override {}
    Variant getValue(const std::string&) const override { return Variant(); }
    void writeToValueMap(ValueMap& out) const override
    {
        out["x"] = Variant(x);
        out["y"] = Variant(y);
    }
};

class Hooks : public ::testing::Test {
protected:
    void SetUp() override
    {
        logged.clear();
        ValueHooks hooks;
        ZylEngine::Platform::setPlatformLogHandler(
            [](ZylEngine::Platform::PlatformLogLevel, const std::string& line) { logged.push_back(line); });
        hooks.factoryExists = [](const std::string& name) { return name == "Test.Point"; };
        hooks.createSerializable = [](const std::string& name, const ValueMap& values) -> Base::Serializable* {
            if (name != "Test.Point")
                throw Exception("A Factory has not been provided for type " + name);
            auto* point = new Point();
            point->x = values.at("x").getInteger();
            point->y = values.at("y").getInteger();
            return point;
        };
        setValueHooks(hooks);
        folder = std::filesystem::temp_directory_path() /
                 ("zyl_json_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        setValueHooks(ValueHooks());
        ZylEngine::Platform::setPlatformLogHandler(nullptr);
        std::filesystem::remove_all(folder);
    }
    std::string file(const std::string& name, const std::string& text)
    {
        const std::string path = (folder / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::filesystem::path folder;
};

} // namespace

TEST(JSON, WritesTheExactLayoutAndReadsItBack)
{
    ValueMap map;
    map["a"] = Variant(1);
    map["b"]["c"] = Variant(2.5f);
    map["l"] = Variant(ValueList{Variant(true), Variant("x")});
    std::string text = "prefix";
    writeValueMapToJSON(map, text, true);
    EXPECT_EQ(text, "prefix{\r\n"
                    "   \"a\" : 1,\r\n"
                    "   \"b\" : \r\n"
                    "   {\r\n"
                    "      \"c\" : 2.500000\r\n"
                    "   },\r\n"
                    "   \"l\" : \r\n"
                    "   [\r\n"
                    "      true,\r\n"
                    "      \"x\"\r\n"
                    "   ]\r\n"
                    "}\r\n");

    ValueMap back = parse(text.substr(6));
    EXPECT_EQ(back["a"].getInteger(), 1);
    EXPECT_EQ(back["b"]["c"].getFloat(), 2.5f);
    EXPECT_TRUE(back["l"][0u].getBool());
    EXPECT_EQ(back["l"][1u].getString(), "x");
}

TEST(JSON, TypedKindsRoundTrip)
{
    ValueMap map;
    map["long"] = Variant(5L);
    map["double"] = Variant(0.1234567);
    map["tiny"] = Variant(0.0000001f);
    map["v2"] = Variant(Math::Vector2(1, 2));
    map["v3"] = Variant(Math::Vector3(1, 2, 3));
    map["v4"].setVector4(Math::Vector4(1, 2, 3, 4));
    map["q"] = Variant(Math::Quaternion(0, 0, 0, 1));
    map["r"] = Variant(Math::Rectangle(1, 2, 4, 6));
    map["c"] = Variant(Math::Color(1, 0.5f, 0, 1));
    map["empty"] = Variant(ValueMap());
    map["quote \" key"] = Variant("say \"hi\" \\ \r\n there");
    map["none"] = Variant();
    std::string text;
    writeValueMapToJSON(map, text);
    EXPECT_NE(text.find("\"long\" : long(5)"), std::string::npos);
    EXPECT_NE(text.find("\"double\" : double(0.123457)"), std::string::npos);
    EXPECT_NE(text.find("\"empty\" : \r\n   {\r\n\r\n   }"), std::string::npos);
    EXPECT_NE(text.find("\"quote &quot; key\""), std::string::npos);

    ValueMap back = parse(text);
    ASSERT_EQ(back.size(), map.size());
    EXPECT_EQ(back["long"].getLong(), 5);
    EXPECT_EQ(back["double"].getDouble(), 0.123457);
    EXPECT_EQ(back["tiny"].getFloat(), 0.0f);
    EXPECT_EQ(back["v2"].getVector2(), Math::Vector2(1, 2));
    EXPECT_EQ(back["v3"].getVector3(), Math::Vector3(1, 2, 3));
    EXPECT_EQ(back["v4"].getVector4(), Math::Vector4(1, 2, 3, 4));
    EXPECT_EQ(back["q"].getQuaternion(), Math::Quaternion(0, 0, 0, 1));
    EXPECT_EQ(back["r"].getRectangle(), Math::Rectangle(1, 2, 4, 6));
    EXPECT_EQ(back["c"].getColor(), Math::Color(1, 0.5f, 0, 1));
    EXPECT_TRUE(back["empty"].getMap().empty());
    EXPECT_EQ(back["quote \" key"].getString(), "say \"hi\" \\ \r\n there");
    EXPECT_EQ(back["none"].getType(), VT::None);
}

// Large maps are written with room reserved ahead from the first entries; the text must be
// the same as written entry by entry, after whatever the caller's text held.
TEST(JSON, LargeMapsAppendTheSameTextAsSmallOnes)
{
    ValueMap map;
    for (int i = 0; i < 3000; ++i) {
        ValueMap inner;
        inner["text"] = Variant(std::string(i % 50, 'a') + (i % 7 ? "" : "\"quoted\" end"));
        inner["number"] = Variant(i * 3);
        map["entry" + std::to_string(i)] = Variant(std::move(inner));
    }
    std::string text = "prefix";
    writeValueMapToJSON(map, text);
    ASSERT_EQ(text.compare(0, 6, "prefix"), 0);

    // Nested the same, room is reserved inside the map and inside a list.
    ValueMap nested;
    nested["root"] = Variant(map);
    ValueList list;
    for (const auto& [key, value] : map)
        list.push_back(value);
    nested["zlist"] = Variant(std::move(list));
    std::string nestedText;
    writeValueMapToJSON(nested, nestedText);
    const ValueMap back = parse(nestedText);
    EXPECT_EQ(back.at("root").getMap().size(), map.size());
    EXPECT_EQ(back.at("zlist").getList().size(), map.size());
    size_t index = 0;
    for (const auto& [key, value] : map)
        EXPECT_EQ(back.at("zlist").getList()[index++].getMap().at("text").getString(),
                  value.getMap().at("text").getString());

    // The same entries written one map at a time make the same lines.
    std::string pieces = "prefix{\r\n";
    bool first = true;
    for (const auto& [key, value] : map) {
        ValueMap one;
        one[key] = value;
        std::string part;
        writeValueMapToJSON(one, part);
        if (!first)
            pieces += ",\r\n";
        first = false;
        pieces += part.substr(3, part.size() - 3 - 5); // without "{\r\n" and "\r\n}\r\n"
    }
    pieces += "\r\n}\r\n";
    EXPECT_TRUE(text == pieces);
    EXPECT_EQ(parse(text.substr(6))["entry7"].getMap().at("text").getString(), "aaaaaaa\"quoted\" end");
}

TEST(JSON, ReaderDialect)
{
    const std::pair<const char*, Variant> values[] = {
        {"7", Variant(7)},       {"-3", Variant(-3)},      {"2.5", Variant(2.5f)},
        {"-.5", Variant(-0.5f)}, {"3.", Variant(3.0f)},    {"True", Variant(true)},
        {"FALSE", Variant(false)},
    };
    for (const auto& [text, expected] : values) {
        ValueMap map = parse(std::string("{ a : ") + text + " }");
        EXPECT_TRUE(map["a"] == expected) << text;
    }
    EXPECT_EQ(parse("{ a : NULL }")["a"].getType(), VT::None);
    EXPECT_EQ(parse("{}").size(), 0u);
    EXPECT_EQ(parse(" { } trailing junk").size(), 0u);
    EXPECT_EQ(parse("{\"a\" : [1 2 ] }")["a"].getList().size(), 2u);
    EXPECT_EQ(parse("{\"a\" : [\"x\",\"y\"] }")["a"].getList().size(), 2u);
    // Double(...) is no typed form: it is a class name, and objects are off.
    EXPECT_EQ(parse("{ a : Double({ }) }")["a"].getType(), VT::None);
}

TEST(JSON, MalformedTextThrowsItsMessage)
{
    const char* endOfStream = "Error parsing JSON - Unexpected End of Stream encountered.";
    const char* badValue = "Error parsing JSON - Error parsing value.";
    const char* notAMap = "Error parsing JSON - Stream did not begin and end with a valid value map.";
    const std::pair<std::string, std::string> cases[] = {
        {"", endOfStream},
        {"  \r\n", endOfStream},
        {"\xEF\xBB\xBF{}", notAMap},
        {"[1]", notAMap},
        {"{ \"a\" : 1 ", endOfStream},
        {"{ \"a\" : \"open", endOfStream},
        {"{\"a\" : 1}", badValue},
        {"{ a : 1e5 }", badValue},
        {"{ a : +1 }", badValue},
        {"{ a : [1, ] }", badValue},
        {"{ a 1 }", "Error parsing JSON - Variant map entry did not contain a colon after the value name for a"},
        {"{ a : Thing( { b : 1 }", endOfStream},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(messageOf([&] { parse(text); }), expected) << text;

    // Entries read before the failure stay.
    ValueMap map;
    EXPECT_THROW(readValueMapFromJSON("{ a : 1 , b : x }", map, false, false, false), Exception);
    EXPECT_EQ(map["a"].getInteger(), 1);

    std::string deep = "{ a : ";
    for (int i = 0; i < 100000; ++i)
        deep += "[";
    EXPECT_THROW(parse(deep), Exception);
}

TEST_F(Hooks, UnsupportedKindsAreLoggedAndWrittenAsNull)
{
    ValueMap map;
    map["m"] = Variant(Math::Matrix(true));
    std::string text;
    writeValueMapToJSON(map, text);
    EXPECT_EQ(text, "{\r\n   \"m\" : null\r\n}\r\n");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "WARNING: Unsupported value type sent to Variant::writeJSON (Named: m, Type: 55)");
}

TEST_F(Hooks, ObjectsAreWrittenAsClassFormAndCreatedOnlyWhenAllowed)
{
    RefPointer<Point> point(new Point());
    point->x = 3;
    point->y = 4;
    ValueMap map;
    map["p"] = Variant(static_cast<Base::Object*>(point.get()));
    std::string text;
    writeValueMapToJSON(map, text);
    EXPECT_EQ(text, "{\r\n   \"p\" : Test.Point(\r\n   {\r\n      \"x\" : 3,\r\n      \"y\" : 4\r\n   })\r\n}\r\n");

    ValueMap created = parse(text, true);
    ASSERT_EQ(created["p"].getType(), VT::Serializable);
    auto* read = dynamic_cast<Point*>(created["p"].getSerializable());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->y, 4);

    EXPECT_EQ(parse(text, false)["p"].getType(), VT::None);
    EXPECT_EQ(messageOf([] { parse("{ p : Other.Class({ }) }", true); }),
              "A Factory has not been provided for type Other.Class");
}

TEST_F(Hooks, IncludeAndRequireDirectives)
{
    const std::string missing = (folder / "missing.json").string();
    ValueMap map = parse("{ \"!include\" : \"" + missing + "\", a : 1 }", false, true);
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(map["a"].getInteger(), 1);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "Error parsing JSON directive: File does not exist for inclusion.  Filename: " + missing);

    EXPECT_EQ(messageOf([&] { parse("{ \"!require\" : \"" + missing + "\", a : 1 }", false, true); }),
              "Error parsing JSON directive: File does not exist for inclusion.  Filename: " + missing);

    EXPECT_EQ(parse("{ \"!include\" : \"" + missing + "\" }")["!include"].getString(), missing);

    // Included entries replace earlier ones and are replaced by later ones.
    const std::string part = file("part.json", "{ a : 2, b : 2, c : 2 }");
    map = parse("{ a : 1, b : 1, \"!require\" : \"" + part + "\", b : 3 }", false, true);
    EXPECT_EQ(map["a"].getInteger(), 2);
    EXPECT_EQ(map["b"].getInteger(), 3);
    EXPECT_EQ(map["c"].getInteger(), 2);
}

TEST_F(Hooks, IncludeCyclesAndDeepChainsAreErrors)
{
    const std::string a = (folder / "a.json").string();
    const std::string b = file("b.json", "{ \"!include\" : \"" + a + "\" }");
    file("a.json", "{ \"!include\" : \"" + b + "\" }");
    EXPECT_EQ(messageOf([&] { parse("{ \"!include\" : \"" + a + "\" }", false, true); }),
              "Error parsing JSON directive: File includes itself.  Filename: " + a);

    // A chain of 40 files, each including the next.
    for (int i = 0; i < 40; ++i) {
        const std::string next = (folder / ("chain" + std::to_string(i + 1) + ".json")).string();
        file("chain" + std::to_string(i) + ".json",
             i == 39 ? "{ end : 1 }" : "{ \"!include\" : \"" + next + "\" }");
    }
    const std::string first = (folder / "chain0.json").string();
    EXPECT_NE(messageOf([&] { parse("{ \"!include\" : \"" + first + "\" }", false, true); })
                  .find("Includes nested too deeply"),
              std::string::npos);
    const std::string shortChain = (folder / "chain20.json").string();
    EXPECT_EQ(parse("{ \"!include\" : \"" + shortChain + "\" }", false, true)["end"].getInteger(), 1);
}
