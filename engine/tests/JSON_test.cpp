/*
 * Checks the reader and writer that turn value maps into JSON and back, in the engine's own typed
 * dialect and in standard JSON. The first part fixes the exact layout, the loose syntax, the error
 * messages, object creation and the include directives. Object and directive tests install hooks,
 * a log sink and a temporary folder through a fixture and take them down again. The second part
 * writes documents and the engine's reading of them to files and lets a Python script compare the
 * two, so the engine is not judged by its own parser alone.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cmath>
#include <cstdio>
#include <functional>

#include "ZylEngine/Platform/PlatformLog.h"
#include "ZylEngine/Base/Object.h"
#include "ZylEngine/Tools/ValueHooks.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "support/PythonCheck.h"

using namespace ZylEngine;
using namespace ZylEngine::Tools;
using VT = Variant::ValueType;

namespace {

// Returns a marker text if nothing was thrown, so a comparison with the expected message fails
// readably instead of passing by accident. Exceptions of other types are not caught.
std::string messageOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Exception& e) {
        return e.getMessage();
    }
    return "<no exception>";
}

// Returns the map only on success; a test that wants the entries read before an error has to call
// the reader itself.
ValueMap parse(const std::string& text, bool createObjects = false, bool directives = false)
{
    ValueMap map;
    readValueMapFromJSON(text, map, createObjects, false, directives);
    return map;
}

// Global because the log handler set in SetUp captures nothing. The fixture clears it before each
// test.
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
    // The only member with real content: these two entries become the body of the written class
    // form, and the factory hook reads the same two keys back.
    void writeToValueMap(ValueMap& out) const override
    {
        out["x"] = Variant(x);
        out["y"] = Variant(y);
    }
};

// Hooks and log handler are set for the whole process, so they are installed before each test and
// removed after it.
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
            // The text is compared word for word by the test of unknown classes, which shows that
            // an exception from the hook passes through the reader unchanged.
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
        // Carries the test's name, so files of one test are not picked up by the includes of
        // another.
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        // Empty hooks and no handler, so that the tests outside this fixture do not depend on
        // which test ran before them.
        setValueHooks(ValueHooks());
        ZylEngine::Platform::setPlatformLogHandler(nullptr);
        std::filesystem::remove_all(folder);
    }
    // Returns the full path, ready to be put into a directive. The temporary stream closes at the
    // end of its statement, so the file is complete when the path is returned.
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
    // Indexing a value that has not been set turns it into a map, which is how the nested level is
    // made.
    map["b"]["c"] = Variant(2.5f);
    map["l"] = Variant(ValueList{Variant(true), Variant("x")});
    // The writer appends; text already in the string has to stay in front of the opening brace.
    std::string text = "prefix";
    writeValueMapToJSON(map, text, true);
    // The layout in full: three spaces per level, CRLF line ends, maps and lists opening on a line
    // of their own, floats with six decimals, and no comma after the last entry.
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

    // Skips the six characters of "prefix", since the reader expects a map at the start.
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
    // Written with six decimals, so this comes back as 0.123457.
    map["double"] = Variant(0.1234567);
    // Smaller than the sixth decimal, so it is written as 0.000000 and read back as zero.
    map["tiny"] = Variant(0.0000001f);
    map["v2"] = Variant(Math::Vector2(1, 2));
    map["v3"] = Variant(Math::Vector3(1, 2, 3));
    map["v4"].setVector4(Math::Vector4(1, 2, 3, 4));
    map["q"] = Variant(Math::Quaternion(0, 0, 0, 1));
    map["r"] = Variant(Math::Rectangle(1, 2, 4, 6));
    map["c"] = Variant(Math::Color(1, 0.5f, 0, 1));
    map["empty"] = Variant(ValueMap());
    // Key and value both contain quotes, and the value also a backslash and a line break, so
    // escaping is needed on either side of the colon.
    map["quote \" key"] = Variant("say \"hi\" \\ \r\n there");
    map["none"] = Variant();
    std::string text;
    writeValueMapToJSON(map, text);
    // Without a third argument the writer uses the typed form: a kind that a bare number would not
    // show is wrapped in its name, as in long(5).
    EXPECT_NE(text.find("\"long\" : long(5)"), std::string::npos);
    EXPECT_NE(text.find("\"double\" : double(0.123457)"), std::string::npos);
    // An empty map still takes its braces on separate lines, with an empty line between them.
    EXPECT_NE(text.find("\"empty\" : \r\n   {\r\n\r\n   }"), std::string::npos);
    EXPECT_NE(text.find("\"quote \\\" key\""), std::string::npos);

    ValueMap back = parse(text);
    ASSERT_EQ(back.size(), map.size());
    EXPECT_EQ(back["long"].getLong(), 5);
    // Compared with the rounded number from the text, not with the value that was stored.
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
        // Lengths run from 0 to 49 characters, and each seventh entry adds quotes that grow when
        // escaped. Room estimated from the first entries therefore does not fit the later ones
        // exactly.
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
    // Filled in the map's own order, so the loop below can walk the map and the list in step.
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
        // Takes 3 characters off the front and 5 off the end, leaving just the entry's own lines
        // to be joined by commas.
        pieces += part.substr(3, part.size() - 3 - 5); // without "{\r\n" and "\r\n}\r\n"
    }
    pieces += "\r\n}\r\n";
    // A plain true or false, so a failure does not print two texts of thousands of lines.
    EXPECT_TRUE(text == pieces);
    // Entry 7 has 7 % 50 = 7 letters, and as 7 % 7 is 0 it also has the quoted ending.
    EXPECT_EQ(parse(text.substr(6))["entry7"].getMap().at("text").getString(), "aaaaaaa\"quoted\" end");
}

TEST(JSON, ReaderDialect)
{
    // What the dialect allows beyond standard JSON: numbers without a digit before or after the
    // point, and true and false in any mix of case.
    const std::pair<const char*, Variant> values[] = {
        {"7", Variant(7)},       {"-3", Variant(-3)},      {"2.5", Variant(2.5f)},
        {"-.5", Variant(-0.5f)}, {"3.", Variant(3.0f)},    {"True", Variant(true)},
        {"FALSE", Variant(false)},
    };
    for (const auto& [text, expected] : values) {
        // The key stands without quotes, which the dialect also accepts.
        ValueMap map = parse(std::string("{ a : ") + text + " }");
        EXPECT_TRUE(map["a"] == expected) << text;
    }
    EXPECT_EQ(parse("{ a : NULL }")["a"].getType(), VT::None);
    EXPECT_EQ(parse("{}").size(), 0u);
    // Reading stops at the brace that closes the map, so the text after it is ignored.
    EXPECT_EQ(parse(" { } trailing junk").size(), 0u);
    // Commas between list elements are optional; a space is enough.
    EXPECT_EQ(parse("{\"a\" : [1 2 ] }")["a"].getList().size(), 2u);
    EXPECT_EQ(parse("{\"a\" : [\"x\",\"y\"] }")["a"].getList().size(), 2u);
    // Double(...) is no typed form: it is a class name, and objects are off.
    EXPECT_EQ(parse("{ a : Double({ }) }")["a"].getType(), VT::None);
}

TEST(JSON, AnEntryWhoseKeyIsEmptyKeepsItsKey)
{
    ValueMap map;
    // The empty key is tried at the top level and inside a nested map, as either could be confused
    // with an unnamed list element.
    map[""] = Variant(1);
    map["m"][""] = Variant(ValueList{Variant(2)});
    for (bool typed : {true, false}) {
        std::string text;
        writeValueMapToJSON(map, text, typed);
        // rfind with position 0 tests only the start of the text: the empty key sorts first and
        // has to be written as a pair of quotes.
        EXPECT_EQ(text.rfind("{\r\n   \"\" : 1,\r\n", 0), 0u) << text;
        const ValueMap back = parse(text);
        EXPECT_EQ(back.at("").getInteger(), 1) << text;
        EXPECT_EQ(back.at("m").getMap().at("").getList().at(0).getInteger(), 2) << text;
    }
    // A list element stays unnamed, and writeJSON's empty name still means one.
    std::string element;
    Variant(3).writeJSON(element, "", "", true);
    EXPECT_EQ(element, "3");
}

TEST(JSON, NumbersAreReadWholeAndSeparatorsSingly)
{
    const char* badValue = "Error parsing JSON - Error parsing value.";
    // Because commas are optional, a reader that stopped at the first character it could not use
    // might take "1-2" as the two values 1 and -2. A number must therefore be accepted or refused
    // as a whole, and a comma is allowed only once and only after an element.
    const char* garbage[] = {
        "{\"a\":[-]}",       "{\"a\":[.-1]}",   "{\"a\":[0.1.2]}", "{\"a\":[1 000.0]}",
        "{\"a\":\"b\",,\"c\":\"d\"}", "{ a : 1 , , b : 2 }", "{\"a\":[1,,2]}", "{ a : . }",
        "{ a : -. }",          "{ a : 1-2 }",       "{ a : --1 }",       "{ a : 007 }",
        "{ a : 1.. }",         "{ a : -0.5- }",
        // A separator before the first element or entry.
        "{\"a\":[,1]}",       "{\"a\":[[ ,1]]}",  "{,\"a\":1}",     "{ , a : 1 }",
        "{\"a\":{,\"b\":1}}", "{\"a\":[{,\"b\":1}]}", "{ a : Thing({ , b : 1 }) }",
    };
    for (const char* text : garbage)
        EXPECT_EQ(messageOf([&] { parse(text); }), badValue) << text;

    // The dialect's loose numbers, bare words, bare keys and optional commas stay.
    const std::pair<const char*, Variant> loose[] = {
        {".5", Variant(0.5f)}, {"-.5", Variant(-0.5f)}, {"3.", Variant(3.0f)}, {"-0.", Variant(-0.0f)},
        {"0.25", Variant(0.25f)}, {"tRuE", Variant(true)},
    };
    for (const auto& [text, expected] : loose)
        EXPECT_TRUE(parse(std::string("{ a : ") + text + " }")["a"] == expected) << text;
    // Spaces separate the list elements while commas separate the entries, so both styles have to
    // work in one text.
    const ValueMap map = parse("{ a : [1 2 -3], b : 1, c : 2 }");
    EXPECT_EQ(map.at("a").getList().size(), 3u);
    EXPECT_EQ(map.at("c").getInteger(), 2);
}

TEST(JSON, MalformedTextThrowsItsMessage)
{
    const char* endOfStream = "Error parsing JSON - Unexpected End of Stream encountered.";
    const char* badValue = "Error parsing JSON - Error parsing value.";
    const char* notAMap = "Error parsing JSON - Stream did not begin and end with a valid value map.";
    // Text that runs out is reported differently from text that is wrong, and a top level other
    // than a map has its own message. A byte order mark counts as such a wrong start. The missing
    // colon is the one case that names the key.
    const std::pair<std::string, std::string> cases[] = {
        {"", endOfStream},
        {"  \r\n", endOfStream},
        {"\xEF\xBB\xBF{}", notAMap},
        {"[1]", notAMap},
        {"{ \"a\" : 1 ", endOfStream},
        {"{ \"a\" : \"open", endOfStream},
        {"{ a : +1 }", badValue},
        {"{ a : 1e }", badValue},
        {"{ a : 0x10 }", badValue},
        {"{ a : , b : 1 }", badValue},
        {"{ a : [1, ] }", badValue},
        {"{ a 1 }", "Error parsing JSON - Variant map entry did not contain a colon after the value name for a"},
        {"{ a : Thing( { b : 1 }", endOfStream},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(messageOf([&] { parse(text); }), expected) << text;

    // Entries read before the failure stay.
    ValueMap map;
    // Calls the reader directly because the helper's map would be lost with the exception. Entry
    // "a" is stored before the bare word x fails.
    EXPECT_THROW(readValueMapFromJSON("{ a : 1 , b : x }", map, false, false, false), Exception);
    EXPECT_EQ(map["a"].getInteger(), 1);

    // 100000 open lists must end in an exception and not in an exhausted stack. A later test reads
    // 200 levels, so the limit has to lie between the two.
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
    // The entry is kept with null as its value, so the text stays readable although the matrix
    // itself is lost.
    EXPECT_EQ(text, "{\r\n   \"m\" : null\r\n}\r\n");
    ASSERT_EQ(logged.size(), 1u);
    // One line per value, naming the key and the number of the kind, so the entry can be found
    // again.
    EXPECT_EQ(logged[0], "WARNING: Unsupported value type sent to Variant::writeJSON (Named: m, Type: 55)");
}

TEST_F(Hooks, ObjectsAreWrittenAsClassFormAndCreatedOnlyWhenAllowed)
{
    RefPointer<Point> point(new Point());
    point->x = 3;
    point->y = 4;
    ValueMap map;
    // The cast to the base class picks the variant's object form. The counted pointer above keeps
    // the point alive meanwhile.
    map["p"] = Variant(static_cast<Base::Object*>(point.get()));
    std::string text;
    writeValueMapToJSON(map, text);
    // The class name comes first and the object's own value map stands in brackets, indented like
    // any nested map.
    EXPECT_EQ(text, "{\r\n   \"p\" : Test.Point(\r\n   {\r\n      \"x\" : 3,\r\n      \"y\" : 4\r\n   })\r\n}\r\n");

    ValueMap created = parse(text, true);
    ASSERT_EQ(created["p"].getType(), VT::Serializable);
    auto* read = dynamic_cast<Point*>(created["p"].getSerializable());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->y, 4);

    // With objects switched off the class form is still parsed to its end, but the entry becomes
    // an empty value. No error is raised.
    EXPECT_EQ(parse(text, false)["p"].getType(), VT::None);
    EXPECT_EQ(messageOf([] { parse("{ p : Other.Class({ }) }", true); }),
              "A Factory has not been provided for type Other.Class");
}

TEST_F(Hooks, IncludeAndRequireDirectives)
{
    const std::string missing = (folder / "missing.json").string();
    ValueMap map = parse("{ \"!include\" : \"" + missing + "\", a : 1 }", false, true);
    // A directive is carried out and not stored, so only "a" remains.
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(map["a"].getInteger(), 1);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "Error parsing JSON directive: File does not exist for inclusion.  Filename: " + missing);

    // The same text as for !include, but thrown instead of logged: this is the difference between
    // the two directives.
    EXPECT_EQ(messageOf([&] { parse("{ \"!require\" : \"" + missing + "\", a : 1 }", false, true); }),
              "Error parsing JSON directive: File does not exist for inclusion.  Filename: " + missing);

    // With directives switched off the name is an ordinary key and no file is looked for.
    EXPECT_EQ(parse("{ \"!include\" : \"" + missing + "\" }")["!include"].getString(), missing);

    // Included entries replace earlier ones and are replaced by later ones.
    const std::string part = file("part.json", "{ a : 2, b : 2, c : 2 }");
    // Entries apply in the order of the text. For "b" that is 1, then 2 from the file, then 3; "a"
    // goes from 1 to 2, and "c" comes from the file alone.
    map = parse("{ a : 1, b : 1, \"!require\" : \"" + part + "\", b : 3 }", false, true);
    EXPECT_EQ(map["a"].getInteger(), 2);
    EXPECT_EQ(map["b"].getInteger(), 3);
    EXPECT_EQ(map["c"].getInteger(), 2);
}

TEST_F(Hooks, IncludeCyclesAndDeepChainsAreErrors)
{
    // The path is needed inside b.json before a.json itself can be written, as the two files name
    // each other.
    const std::string a = (folder / "a.json").string();
    const std::string b = file("b.json", "{ \"!include\" : \"" + a + "\" }");
    file("a.json", "{ \"!include\" : \"" + b + "\" }");
    // The text includes a, a includes b, and b asks for a while a is still being read. Unlike a
    // missing file, this throws even for !include.
    EXPECT_EQ(messageOf([&] { parse("{ \"!include\" : \"" + a + "\" }", false, true); }),
              "Error parsing JSON directive: File includes itself.  Filename: " + a);

    // A chain of 40 files, each including the next.
    for (int i = 0; i < 40; ++i) {
        // Each file names its successor, and the last one, number 39, holds a plain entry instead.
        const std::string next = (folder / ("chain" + std::to_string(i + 1) + ".json")).string();
        file("chain" + std::to_string(i) + ".json",
             i == 39 ? "{ end : 1 }" : "{ \"!include\" : \"" + next + "\" }");
    }
    const std::string first = (folder / "chain0.json").string();
    // The message is searched for the reason only, since the rest of it is not fixed by this test.
    EXPECT_NE(messageOf([&] { parse("{ \"!include\" : \"" + first + "\" }", false, true); })
                  .find("Includes nested too deeply"),
              std::string::npos);
    // Starting at number 20 leaves 20 files to read, which must still work. The depth limit
    // therefore lies between 20 and 40.
    const std::string shortChain = (folder / "chain20.json").string();
    EXPECT_EQ(parse("{ \"!include\" : \"" + shortChain + "\" }", false, true)["end"].getInteger(), 1);
}

TEST_F(Hooks, IncludingAFolderIsAMissingFile)
{
    // A folder opens like a file and reports a size near 2^63; it must not be read.
    const std::string sub = (folder / "sub").string();
    // Must exist, as this is about a folder and not about a name that leads nowhere.
    std::filesystem::create_directories(sub);
    ValueMap map = parse("{ \"!include\" : \"" + sub + "\", a : 1 }", false, true);
    EXPECT_EQ(map.size(), 1u);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "Error parsing JSON directive: File does not exist for inclusion.  Filename: " + sub);
    // The stricter directive has to throw for a folder just as it does for a missing file.
    EXPECT_EQ(messageOf([&] { parse("{ \"!require\" : \"" + sub + "\" }", false, true); }),
              "Error parsing JSON directive: File does not exist for inclusion.  Filename: " + sub);
}

TEST_F(Hooks, RepeatedIncludesAreBoundedInTotal)
{
    // Four files, each including the next 64 times: 64^4 reads if nothing bounds the total.
    std::string next = file("level4.json", "{ leaf : 1 }");
    // Built from the last level up, because each file needs the path of the one it includes. The
    // chain is only five files deep and has no cycle, so neither of those two checks can stop it.
    // Unbounded, it would read the leaf 64 * 64 * 64 * 64 = 16777216 times.
    for (int level = 3; level >= 0; --level) {
        std::string text = "{ ";
        for (int i = 0; i < 64; ++i)
            text += "\"!include\" : \"" + next + "\", ";
        text += "level" + std::to_string(level) + " : 1 }";
        next = file("level" + std::to_string(level) + ".json", text);
    }
    // Only the total count can end this read.
    EXPECT_NE(messageOf([&] { parse("{ \"!include\" : \"" + next + "\" }", false, true); })
                  .find("Too many files included"),
              std::string::npos);
    // Repeats within the budget still read.
    const std::string small = file("small.json", "{ \"!include\" : \"" + (folder / "level4.json").string() +
                                                     "\", \"!include\" : \"" + (folder / "level4.json").string() +
                                                     "\", top : 2 }");
    // This read comes right after one that used up the limit and still succeeds, so the count
    // starts anew with each read.
    const ValueMap map = parse("{ \"!include\" : \"" + small + "\" }", false, true);
    EXPECT_EQ(map.at("leaf").getInteger(), 1);
    EXPECT_EQ(map.at("top").getInteger(), 2);
}

// ---------------------------------------------------------------------------------------------
// Standard JSON, judged by Python's json module.

namespace {

using ZylTest::hexOf;

std::string numberText(double value)
{
    // printf would write "inf", which Python's json module does not accept; it does accept
    // Infinity.
    if (std::isinf(value))
        return value > 0 ? "{\"~f\": Infinity}" : "{\"~f\": -Infinity}";
    char buffer[40];
    // 17 digits after the point identify a double exactly. The exponent form makes Python read a
    // float even for whole numbers, and it keeps the minus sign of -0.0.
    std::snprintf(buffer, sizeof(buffer), "%.17e", value);
    return std::string("{\"~f\": ") + buffer + "}";
}

// A value as JSON that the script below compares with its own reading: texts as the hex of
// their bytes, so that no escaping of ours takes part, and numbers with a fraction marked.
// A Color is what the untyped writer makes of it.
std::string canonical(const Variant& value)
{
    switch (value.getType()) {
    case VT::None:
        return "null";
    case VT::Bool:
        return value.getBool() ? "true" : "false";
    case VT::Integer:
        return std::to_string(value.getInteger());
    case VT::Long:
        return std::to_string(value.getLong());
    case VT::Float:
        return numberText(value.getFloat());
    case VT::Double:
        return numberText(value.getDouble());
    case VT::String:
        return "\"" + hexOf(value.getString()) + "\"";
    // Mirrors the plain form, in which a color is a map of five texts: a class name and four
    // components with six decimals.
    case VT::Color: {
        const Math::Color c = value.getColor();
        ValueMap map;
        map["classname"] = Variant("color");
        map["r"] = Variant(FloatToString(c.r, 6));
        map["g"] = Variant(FloatToString(c.g, 6));
        map["b"] = Variant(FloatToString(c.b, 6));
        map["a"] = Variant(FloatToString(c.a, 6));
        // Goes through the map case again, so these keys and texts are turned into hex like all
        // others.
        return canonical(Variant(std::move(map)));
    }
    case VT::List: {
        std::string out = "[";
        // Size 1 means only the opening bracket is there, so the comma is left out before the
        // first element.
        for (const Variant& element : value.getList())
            out += (out.size() > 1 ? ", " : "") + canonical(element);
        return out + "]";
    }
    case VT::Map: {
        std::string out = "{";
        for (const auto& [key, element] : value.getMap())
            out += (out.size() > 1 ? ", \"" : "\"") + hexOf(key) + "\": " + canonical(element);
        return out + "}";
    }
    default:
        // A kind without a common form fails the test here, instead of being compared as null
        // without notice.
        ADD_FAILURE() << "no canonical form for kind " << static_cast<int>(value.getType());
        return "null";
    }
}

// For every pair doc<i>.json / ours<i>.json: Python's reading of the document must equal
// ours, numbers with a fraction within Float precision, the sign of zero included.
const char* const CompareScript = R"(
import json, math, os, sys
folder = sys.argv[1]
def canon(v):
    if v is None or isinstance(v, bool): return v
    if isinstance(v, int): return v if -2**31 <= v < 2**31 else {"~f": float(v)}
    if isinstance(v, float): return {"~f": v}
    if isinstance(v, str): return v.encode("utf-8").hex()
    if isinstance(v, list): return [canon(x) for x in v]
    return {k.encode("utf-8").hex(): canon(x) for k, x in v.items()}
def same(a, b):
    if isinstance(a, dict) and "~f" in a and isinstance(b, dict) and "~f" in b:
        x, y = a["~f"], b["~f"]
        if x == y: return math.copysign(1, x) == math.copysign(1, y)
        return abs(x - y) <= 1e-6 * max(abs(x), abs(y))
    if isinstance(a, dict) and isinstance(b, dict):
        return a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    if isinstance(a, list) and isinstance(b, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    return type(a) == type(b) and a == b
i = 0
while os.path.exists(os.path.join(folder, "doc%d.json" % i)):
    with open(os.path.join(folder, "doc%d.json" % i), "rb") as f: theirs = canon(json.loads(f.read()))
    with open(os.path.join(folder, "ours%d.json" % i), "rb") as f: ours = json.loads(f.read())
    print(i, "ok" if same(theirs, ours) else "differs: python %r, engine %r" % (theirs, ours))
    i += 1
)";

// The output the script prints if all pairs agree; for 2 that is "0 ok" and "1 ok" on separate
// lines. A wrong count also fails, as the script stops at the first document number it cannot
// find.
std::string okLines(size_t count)
{
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out += std::to_string(i) + " ok\n";
    return out;
}

} // namespace

TEST(JSON, StandardDocumentsReadToTheValuesPythonGives)
{
    if (!ZylTest::pythonAvailable())
        GTEST_SKIP() << "python3 is not installed";
    // 200 nested lists around one text: deep, but to be accepted, unlike the 100000 levels refused
    // earlier.
    std::string deep = "{\"d\":";
    for (int i = 0; i < 200; ++i)
        deep += "[";
    deep += "\"bottom\"";
    for (int i = 0; i < 200; ++i)
        deep += "]";
    deep += "}";
    // Chosen for points where readers tend to differ: escapes and surrogate pairs, numbers beyond
    // 32 and 64 bits, overflow to infinity, negative zero, a repeated key, empty and odd keys, and
    // raw UTF-8 bytes.
    const std::string documents[] = {
        R"({"a":1})",
        R"({"a":"x\"y","b":"back\\slash","c":"\/","d":"it's"})",
        R"({"esc":"\b\f\n\r\t","u":"\u00e9\u20AC","pair":"\ud83d\ude00","nul":"a\u0000b","amp":"\u0026quot;"})",
        R"({"n":[0,-0,-0.0,1.5,-1.25e-3,1E5,2e+2,7e-1,123456789012,9223372036854775807,-9223372036854775808]})",
        R"({"big":[9223372036854775808,-9223372036854775809,123456789012345678901234567890,1e400,-1e400]})",
        R"({"small":[1e300,1e-300,5e-324,0.1,3.4028234663852886e38,1e39]})",
        R"({"mixed":[1,"two",3.5,true,false,null,[],{},[[1],{"k":[2]}]]})",
        R"({"":0,"k\"ey":1,"\u00fc":2,"a\nb":3,"}":4,"]":5,",":6,"x y":7})",
        "{ \"a\" :\t[ 1 , 2 ]\r\n, \"b\":{\"c\":{}} ,\"e\" : [ ] }\n",
        R"({"dup":1,"dup":2})",
        R"({"t":true,"f":false,"z":null,"l":[true,false,null]})",
        "{\"\xC3\xBC\":\"\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80\"}",
        deep,
        "{}",
    };
    ZylTest::PythonFolder folder("json_read");
    for (size_t i = 0; i < std::size(documents); ++i) {
        ValueMap map;
        try {
            readValueMapFromJSON(documents[i], map);
        } catch (const Exception& e) {
            // A failure is noted but the loop goes on. The files of this document are still
            // written, so the numbering has no gap that would stop the script early.
            ADD_FAILURE() << documents[i] << ": " << e.getMessage();
        }
        // Both files come from the same text: the original for Python to read, and the engine's
        // reading in canonical form.
        folder.write("doc" + std::to_string(i) + ".json", documents[i]);
        folder.write("ours" + std::to_string(i) + ".json", canonical(Variant(std::move(map))));
    }
    EXPECT_EQ(folder.run(CompareScript), okLines(std::size(documents)));
}

TEST(JSON, NumbersTakeTheKindThatHoldsThem)
{
    struct Case {
        const char* text;
        VT kind;
    };
    // Whole numbers that fit 32 bits are Integer, and one step beyond either end makes a Double. A
    // point or an exponent gives a Float unless a float cannot hold the size: 1e39 is too large
    // and 1e-50 too small, so both become Double.
    const Case cases[] = {
        {"2147483647", VT::Integer},           {"-2147483648", VT::Integer},
        {"2147483648", VT::Double},            {"-2147483649", VT::Double},
        {"9223372036854775807", VT::Double},   {"9223372036854775808", VT::Double},
        {"-92233720368547758080", VT::Double}, {"1.5", VT::Float},
        {"1e5", VT::Float},                    {"-0", VT::Integer},
        {"1e39", VT::Double},                  {"1e-50", VT::Double},
        {"1.000000", VT::Float},               {"3.", VT::Float},
    };
    for (const Case& c : cases) {
        const ValueMap map = parse(std::string("{\"n\":") + c.text + "}");
        EXPECT_EQ(map.at("n").getType(), c.kind) << c.text;
    }
    // The engine's Long holds 32 bits, so wider integers are a Double: exact up to 2^53.
    EXPECT_EQ(parse("{\"n\":9007199254740993}").at("n").getDouble(), 9007199254740992.0);
    // Just below the 32-bit range and far inside 2^53, so the Double holds it without rounding.
    EXPECT_EQ(parse("{\"n\":-2147483649}").at("n").getDouble(), -2147483649.0);
    // The sign bit is asked for directly, because -0.0 and 0.0 compare as equal.
    EXPECT_TRUE(std::signbit(parse("{\"n\":-0.0}").at("n").getFloat()));
    EXPECT_EQ(parse("{\"n\":1e39}").at("n").getDouble(), 1e39);
}

TEST(JSON, BadEscapesAndTopLevelsAreClearErrors)
{
    const char* lone = "Error parsing JSON - Lone surrogate in \\u escape.";
    const char* badHex = "Error parsing JSON - Invalid \\u escape in string.";
    const char* endOfStream = "Error parsing JSON - Unexpected End of Stream encountered.";
    const char* notAMap = "Error parsing JSON - Stream did not begin and end with a valid value map.";
    // A high surrogate needs a low one in the very next escape: the end of the text, a plain
    // letter, an ordinary character escape or the reversed order all count as lone, in keys too.
    // An escape cut off by the end of the input is reported as such and not as bad hex. The last
    // four are valid JSON, but no maps.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"a":"\ud83d"})", lone},
        {R"({"a":"\ud83dx"})", lone},
        {R"({"a":"\ud83d\u0041"})", lone},
        {R"({"a":"\ude00\ud83d"})", lone},
        {R"({"\udfff":1})", lone},
        {R"({"a":"\u12G4"})", badHex},
        {R"({"a":"\u12)", endOfStream},
        {R"({"a":"ends in \)", endOfStream},
        {R"([1,2])", notAMap},
        {R"("text")", notAMap},
        {"42", notAMap},
        {"null", notAMap},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(messageOf([&] { parse(text); }), expected) << text;
}

TEST(JSON, OlderTextsReadAsBefore)
{
    // Raw double quotes as "&quot;", raw line breaks and raw backslashes that begin no escape
    // are how texts were written before strings were escaped.
    const ValueMap map = parse("{\r\n   \"say &quot;hi&quot;\" : \"a &quot;b&quot; c\",\r\n"
                               "   \"raw\" : \"line\r\nnext\tC:\\dir\\Q\",\r\n"
                               "   \"v\" : vector3(1.000000 2.000000 3.000000),\r\n"
                               "   \"f\" : 2.500000,\r\n   l : [1 2]\r\n}\r\n");
    // The entity is turned into a quote in keys as well as in values, so the key has to be looked
    // up by its decoded name.
    EXPECT_EQ(map.at("say \"hi\"").getString(), "a \"b\" c");
    // \d and \Q begin no JSON escape, so the backslash is kept as a character, and so are the raw
    // line break and tab.
    EXPECT_EQ(map.at("raw").getString(), "line\r\nnext\tC:\\dir\\Q");
    EXPECT_EQ(map.at("v").getVector3(), Math::Vector3(1, 2, 3));
    EXPECT_EQ(map.at("f").getFloat(), 2.5f);
    EXPECT_EQ(map.at("l").getList().size(), 2u);
}

TEST(JSON, WrittenTextsReadBackUnchangedInPythonAndHere)
{
    // Texts likely to be damaged on the way. The zero byte needs an explicit length of 8, or the
    // string would end after "nul". The literal "&quot;" must not come back as a quote, although
    // the reader turns the raw entity into one, so the writer has to write it differently.
    const std::string texts[] = {
        "say \"hi\"",
        "back\\slash\\",
        "\\\"",
        "line\r\nbreak\n",
        std::string("nul\0byte", 8),
        "controls \x01\x08\x0c\x1f\x7f end",
        "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 \xE6\x97\xA5\xE6\x9C\xAC",
        "&quot;",
        "a&quot;&amp;&quot",
        "\\u0026quot;",
        "</script>/",
        "",
        "&",
    };
    ValueMap map;
    ValueList list;
    for (size_t i = 0; i < std::size(texts); ++i) {
        // Each text is used as a value, in a key and as a list element. The key variant stores the
        // index, so a key that was changed or merged with another is noticed.
        map["s" + std::to_string(i)] = Variant(texts[i]);
        map["key " + texts[i]] = Variant(static_cast<int>(i));
        list.push_back(Variant(texts[i]));
    }
    map["list"] = Variant(std::move(list));
    map["nested"]["deeper"]["x"] = Variant(-7);
    map["numbers"] = Variant(ValueList{Variant(2.5f), Variant(-0.25), Variant(2000000000L), Variant(true), Variant()});
    map["color"] = Variant(Math::Color(1, 0.5f, 0, 1));

    // Only this comparison depends on Python; the round trip through the engine's reader below
    // runs in any case.
    if (ZylTest::pythonAvailable()) {
        std::string plain;
        // The untyped form is used because Python cannot read typed values such as long(5).
        writeValueMapToJSON(map, plain, false);
        ZylTest::PythonFolder folder("json_write");
        folder.write("doc0.json", plain);
        // The canonical form is made from the original map and not from a second reading, so
        // Python's result is held against what was to be written.
        folder.write("ours0.json", canonical(Variant(map)));
        EXPECT_EQ(folder.run(CompareScript), okLines(1)) << plain;
    }

    // Our own reader gives every text back, from the typed form as from the plain one.
    for (bool typed : {true, false}) {
        std::string text;
        writeValueMapToJSON(map, text, typed);
        const ValueMap back = parse(text);
        for (size_t i = 0; i < std::size(texts); ++i) {
            // The flag and the index are printed on failure, as they are the only way to tell
            // which form and which text went wrong.
            EXPECT_EQ(back.at("s" + std::to_string(i)).getString(), texts[i]) << typed << " " << i;
            EXPECT_EQ(back.at("key " + texts[i]).getInteger(), static_cast<int>(i)) << typed << " " << i;
            EXPECT_EQ(back.at("list").getList().at(i).getString(), texts[i]) << typed << " " << i;
        }
    }
}
