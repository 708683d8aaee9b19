/*
 * Checks the XML form of value maps in both directions: the exact text written, the round trip of
 * nested values, and how the reader treats odd, broken or very deep input. Text usually goes from
 * writeValueMapToXML through the local read helper into a fresh map, which is then compared with
 * the source. Both directions work entry by entry, so an exception leaves the entries finished
 * before it in the output text or the target map. The last test also hands the written text to
 * Python's XML parser, to show that the format is understood outside the engine.
 */
#include <gtest/gtest.h>

#include "ZylEngine/Tools/ValueMapXML.h"
#include "support/PythonCheck.h"

using namespace ZylEngine;
using namespace ZylEngine::Tools;
using VT = Variant::ValueType;

namespace {

// Starts from an empty map, so whatever a test finds came from the text. Exceptions pass through
// to the caller, and the partly filled map is then lost; tests that look at partial results call
// readValueMapFromXML themselves.
ValueMap read(const std::string& text)
{
    ValueMap map;
    readValueMapFromXML(text, map);
    return map;
}

} // namespace

TEST(ValueMapXML, WritesTheExactLayout)
{
    ValueMap map;
    map["a"] = Variant(5);
    // Indexing an empty Variant by name turns it into a map, so "m" needs no explicit ValueMap.
    // "x" is added before "l" but written after it, because entries come out in key order.
    map["m"]["x"] = Variant(true);
    map["m"]["l"] = Variant(ValueList{Variant("t")});
    std::string text;
    writeValueMapToXML(map, text);
    // Each level of maps indents by three spaces and lines end in CRLF. List elements have no
    // name, which leaves the tag as "<value >", and they stand at the same depth as their
    // valuelist tag. A change to any of this spacing fails the test.
    EXPECT_EQ(text, "<value name=\"a\">\r\n"
                    "   <integer data=\"5\" />\r\n"
                    "</value>\r\n"
                    "<value name=\"m\">\r\n"
                    "   <valuemap>\r\n"
                    "      <value name=\"l\">\r\n"
                    "         <valuelist>\r\n"
                    "         <value >\r\n"
                    "            <string data=\"t\" />\r\n"
                    "         </value>\r\n"
                    "         </valuelist>\r\n"
                    "      </value>\r\n"
                    "      <value name=\"x\">\r\n"
                    "         <boolean data=\"true\" />\r\n"
                    "      </value>\r\n"
                    "   </valuemap>\r\n"
                    "</value>\r\n");
}

TEST(ValueMapXML, EveryKindWithAFormRoundTripsWithNesting)
{
    ValueMap inner;
    inner["b"] = Variant(false);
    inner["d"] = Variant(0.25);
    inner["f"] = Variant(1.5f);
    inner["i"] = Variant(-7);
    inner["s"] = Variant("quote \" less < amp & more > end");
    inner["v2"] = Variant(Math::Vector2(1, 2));
    inner["v3"] = Variant(Math::Vector3(1, 2, 3));
    inner["v4"].setVector4(Math::Vector4(1, 2, 3, 4));
    inner["q"] = Variant(Math::Quaternion(0, 0, 1, 0));
    inner["r"] = Variant(Math::Rectangle(1, 2, 4, 6));
    inner["c"] = Variant(Math::Color(1, 0.5f, 0, 1));
    // An empty value has a form too: its key must come back, or the size check below fails.
    inner["n"] = Variant();
    ValueMap map;
    map["inner"] = Variant(inner);
    // The same inner map is stored under a name and as element 1 of a list, so maps are tested
    // below both kinds of container. Element 2 is a list within the list.
    map["list"] = Variant(ValueList{Variant(1), Variant(inner), Variant(ValueList{Variant("deep")})});
    map["key \"with\" <quotes> & more"] = Variant(2);

    std::string text;
    writeValueMapToXML(map, text);
    ValueMap back = read(text);
    ASSERT_EQ(back.size(), map.size());
    EXPECT_EQ(back["key \"with\" <quotes> & more"].getInteger(), 2);
    // Visits both copies of the inner map by pointer. The lookup by at() throws on a missing key,
    // where operator[] would quietly insert an empty value.
    for (const ValueMap* read : {&back["inner"].getMap(), &back["list"][1u].getMap()}) {
        ASSERT_EQ(read->size(), inner.size());
        for (const auto& [key, value] : inner) {
            const Variant& got = read->at(key);
            ASSERT_EQ(got.getType(), value.getType()) << key;
            // Vector4 is compared by value; the other kinds are compared through their text, after
            // the type check above has ruled out a different kind with the same text.
            if (value.getType() == VT::Vector4)
                EXPECT_EQ(got.getVector4(), value.getVector4());
            else
                EXPECT_EQ(got.getAsString(), value.getAsString()) << key;
        }
    }
    EXPECT_EQ(back["list"][0u].getInteger(), 1);
    EXPECT_EQ(back["list"][2u][0u].getString(), "deep");
}

TEST(ValueMapXML, KindsWithoutAFormThrowAndKeepWhatCameBefore)
{
    ValueMap map;
    map["a"] = Variant(1);
    // The long inside the list has no XML form. The failing element is unnamed, which is why the
    // name in the expected message is blank.
    map["b"] = Variant(ValueList{Variant(1), Variant(5L)});
    map["c"] = Variant(2);
    std::string text;
    try {
        writeValueMapToXML(map, text);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), "Unsupported value type sent to Variant::writeXML (Named:  )");
    }
    // Entry "a" is complete, and no part of "b" is left behind, not even its opening tag or the
    // integer that preceded the long. "c" comes later in key order and is not reached.
    EXPECT_EQ(text, "<value name=\"a\">\r\n   <integer data=\"1\" />\r\n</value>\r\n");

    std::string out;
    EXPECT_THROW(Variant(Math::Matrix(true)).writeXML(out, "m", ""), Exception);
    EXPECT_TRUE(out.empty());
}

TEST(ValueMapXML, ReaderLeniency)
{
    // Damaged or partial data mostly reads as a default instead of failing: digits count up to the
    // first other character, "True" is not accepted as true, and a float without digits is 0.
    // Missing components become 0 as well, so the color gets alpha 0 and the empty quaternion is
    // all zeros, not the identity. A value without a name is stored under the empty key.
    ValueMap map = read("<other x=\"1\"/><value name=\"a\"><integer data=\"12abc\"/></value>"
                        "<value name=\"b\"><boolean data=\"True\"/></value>"
                        "<value name=\"f\"><float data=\"x\"/></value>"
                        "<value><string data=\"unnamed\"/></value>"
                        "<value name=\"c1\"><color r=\"1\"/></value>"
                        "<value name=\"c2\"><color data=\"1, 0.5, 0, 1\"/></value>"
                        "<value name=\"v\"><vector3 y=\"2\"/></value>"
                        "<value name=\"q\"><quaternion/></value>"
                        "<value name=\"p\"><point data=\"1\"/></value>");
    EXPECT_EQ(map["a"].getInteger(), 12);
    EXPECT_FALSE(map["b"].getBool());
    EXPECT_EQ(map["f"].getFloat(), 0.0f);
    EXPECT_EQ(map[""].getString(), "unnamed");
    EXPECT_EQ(map["c1"].getColor(), Math::Color(1, 0, 0, 0));
    EXPECT_EQ(map["c2"].getColor(), Math::Color(1, 0.5f, 0, 1));
    EXPECT_EQ(map["v"].getVector3(), Math::Vector3(0, 2, 0));
    EXPECT_EQ(map["q"].getQuaternion(), Math::Quaternion(0, 0, 0, 0));
    EXPECT_EQ(map["p"].getType(), VT::None);
    // The lookup uses count() because operator[] would insert the very key being looked for.
    EXPECT_EQ(map.count("other"), 0u);

    // Leniency ends where data gives too few components: a vector2 needs two numbers and "1" holds
    // one. The integer read before it is already stored, and the map's earlier content stays.
    ValueMap kept;
    kept["old"] = Variant(1);
    EXPECT_THROW(readValueMapFromXML("<value name=\"a\"><integer data=\"1\"/></value>"
                                     "<value name=\"v\"><vector2 data=\"1\"/></value>",
                                     kept),
                 Exception);
    EXPECT_EQ(kept["old"].getInteger(), 1);
    EXPECT_EQ(kept["a"].getInteger(), 1);
}

TEST(ValueMapXML, NestingIsLimitedLikeTheOtherFormsAndDeepValuesRoundTrip)
{
    // 255 maps inside each other are read; far deeper nesting is an error, not a stack
    // overflow or minutes of copying.
    const auto nested = [](int levels) {
        // For two levels this gives map "n" holding map "n" holding the leaf 7, with every tag
        // closed, so depth is the sole reason to refuse it.
        std::string text;
        for (int i = 0; i < levels; ++i)
            text += "<value name=\"n\"><valuemap>";
        text += "<value name=\"leaf\"><integer data=\"7\"/></value>";
        for (int i = 0; i < levels; ++i)
            text += "</valuemap></value>";
        return text;
    };
    ValueMap map = read(nested(255));
    // Walks down by pointer, so no level is copied on the way to the leaf.
    const ValueMap* level = &map;
    for (int i = 0; i < 255; ++i)
        level = &level->at("n").getMap();
    EXPECT_EQ(level->at("leaf").getInteger(), 7);

    // Written and read back the same.
    std::string text;
    // Comparing the text of a second write covers all 255 levels at once, without walking both
    // maps.
    writeValueMapToXML(map, text);
    std::string again;
    writeValueMapToXML(read(text), again);
    EXPECT_EQ(again, text);

    EXPECT_THROW(read(nested(20000)), Exception);
    // Lists must be stopped like maps. These are not closed either, and the test asks for an
    // Exception without fixing its message.
    std::string lists;
    for (int i = 0; i < 20000; ++i)
        lists += "<value><valuelist>";
    EXPECT_THROW(read(lists), Exception);
}

TEST(ValueMapXML, StandardDocumentsAndAwkwardTextsReadLikeAnyXMLReaderReadsThem)
{
    // A document with a declaration, comments and a doctype, as other programs write them.
    ValueMap map = read("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- settings -->\r\n"
                        "<!DOCTYPE values>\r\n<value name='a &amp; b'><integer data='5'/></value>"
                        "<!-- <value name=\"hidden\"><integer data=\"1\"/></value> -->");
    // One entry means that the declaration and doctype added nothing and that the value inside the
    // comment stayed hidden. The name is looked up with its entity decoded, and single quotes
    // delimit attributes as well as double ones.
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(map["a & b"].getInteger(), 5);

    // Each text breaks a writer that escapes too little. "&lt;" must come back as those four
    // characters, not as "<". XML readers turn a literal line break or tab in an attribute into a
    // space, so these need character references. The last text holds UTF-8 sequences of two, three
    // and four bytes.
    const std::string texts[] = {
        "quote \" less < amp & more > apos '",
        "&amp; &lt; &#65; &unknown;",
        "line\r\nbreak\ttab",
        "]]> --> <!-- <?x?>",
        "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
    };
    ValueMap written;
    // Every text serves once as a value and once within a key, since names and data are both
    // written as attributes.
    for (size_t i = 0; i < std::size(texts); ++i) {
        written["s" + std::to_string(i)] = Variant(texts[i]);
        written["key " + texts[i]] = Variant(static_cast<int>(i));
    }
    std::string text;
    writeValueMapToXML(written, text);
    const ValueMap back = read(text);
    for (size_t i = 0; i < std::size(texts); ++i) {
        EXPECT_EQ(back.at("s" + std::to_string(i)).getString(), texts[i]) << i;
        EXPECT_EQ(back.at("key " + texts[i]).getInteger(), static_cast<int>(i)) << i;
    }

    // Without Python the test ends here and still passes on the checks above.
    if (!ZylTest::pythonAvailable())
        return;
    // Python's reader sees the same names and texts.
    ZylTest::PythonFolder folder("xml_write");
    // The writer puts out several values side by side, but an XML document must have a single root
    // element, so one is wrapped around them.
    folder.write("values.xml", "<root>" + text + "</root>");
    std::string expected;
    // The expected lines follow the map's key order, which is also the order of the elements in
    // the file. Hex keeps the line breaks and non-ASCII characters in the texts from disturbing a
    // comparison made line by line.
    for (const auto& [key, value] : written)
        expected += ZylTest::hexOf(key) + " " + ZylTest::hexOf(value.getAsString()) + "\n";
    EXPECT_EQ(folder.run(R"(
import os, sys, xml.etree.ElementTree as ET
root = ET.parse(os.path.join(sys.argv[1], "values.xml")).getroot()
for value in root.findall("value"):
    print(value.get("name").encode("utf-8").hex(), value[0].get("data").encode("utf-8").hex())
)"),
              expected);
}
