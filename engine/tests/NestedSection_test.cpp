/*
 * Checks the text form of a tree of named lines and nested begin/end blocks by turning trees into
 * text and back and comparing both sides. Text goes in through parse and comes out through
 * written, both over an in-memory stream, so a round trip is parse(written(...)). Malformed text
 * goes through expectError, which turns the exception into its message. The tests share no state,
 * since each builds its own trees.
 */
#include <gtest/gtest.h>

#include <string>

#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/DataSection.h"
#include "ZylEngine/IO/MemoryStream.h"

using namespace ZylEngine;
using namespace ZylEngine::IO;

namespace {

// The stream gets the exact length, so a last line without a newline is ended by the stream's end
// alone. A parse error leaves as an exception and no tree is returned.
DataSection parse(const std::string& text)
{
    MemoryStream stream(text.data(), static_cast<long>(text.size()));
    DataSection root;
    root.read(stream);
    return root;
}

// Builds the string from pointer and size, so the result does not depend on a terminating zero in
// the stream's buffer.
std::string written(const DataSection& section, bool withHeader)
{
    MemoryStream stream;
    section.write(stream, withHeader);
    return std::string(stream.getData(), static_cast<size_t>(stream.getSize()));
}

// Returns a marker text when nothing was thrown, so a missing error shows up as a string mismatch
// that prints both sides. An exception of another type is not caught and fails the test.
std::string expectError(const std::string& text)
{
    try {
        parse(text);
    } catch (const Exception& e) {
        return e.getMessage();
    }
    return "no error";
}

} // namespace

TEST(NestedSection, ExampleWritesExactLinesAndReadsBack)
{
    DataSection root;
    DataComponent name;
    name.setName("name");
    name.addParam("value");
    name.addParam("second value");
    root.addComponent(name);
    DataSection pass;
    pass.setType("pass");
    pass.addParam("2");
    pass.addComponent("blend", "add");
    root.addSection(pass);

    const std::string text = written(root, false);
    // The root's own lines sit one tab deep and those of the nested block two. Component
    // parameters are quoted, while the section parameter 2 is written bare. The text opens with an
    // empty line, which reading skips.
    EXPECT_EQ(text, "\n"
                    "\tname \"value\" \"second value\"\n"
                    "\tbegin pass 2\n"
                    "\t\tblend \"add\"\n"
                    "\tend\n");

    const DataSection read = parse(text);
    EXPECT_EQ(read.getType(), "");
    // The counts are asserted rather than expected because the indexed getters below throw on a
    // missing entry.
    ASSERT_EQ(read.getComponentCount(), 1u);
    EXPECT_EQ(read.getComponent(0).getName(), "name");
    ASSERT_EQ(read.getComponent(0).getParamCount(), 2u);
    EXPECT_EQ(read.getComponent(0).getParam(1), "second value");
    ASSERT_EQ(read.getSectionCount(), 1u);
    const DataSection& readPass = read.getSection(0);
    EXPECT_EQ(readPass.getType(), "pass");
    EXPECT_EQ(readPass.getParamCount(), 1u);
    EXPECT_EQ(readPass.getParam(0), "2");
    // findComponent returns a pointer that is null when nothing matches, so it is asserted before
    // the next line follows it.
    ASSERT_NE(readPass.findComponent("blend"), nullptr);
    EXPECT_EQ(readPass.findComponent("blend")->getParam(0), "add");

    // With header the root becomes a nested section of the written type.
    root.setType("Shader");
    const DataSection wrapped = parse(written(root, true));
    // The "name" line now belongs to the Shader block one level down, so the new root has no
    // components, and "pass" is the one section inside Shader.
    EXPECT_EQ(wrapped.getComponentCount(), 0u);
    ASSERT_EQ(wrapped.getSectionCount(), 1u);
    EXPECT_EQ(wrapped.getSection(0).getType(), "Shader");
    EXPECT_EQ(wrapped.getSection(0).getSectionCount(), 1u);
}

TEST(NestedSection, LineSyntax)
{
    // Mixes both line endings, blank lines and comments with keywords in odd case. BEGIN, Begin,
    // eNd and END all work as keywords, and a section type keeps its case while a component name
    // is stored in lower case.
    const DataSection root = parse("# a comment line\r\n"
                                   "   \n"
                                   "Colour \"1 0.5 0 1\"  # trailing comment\n"
                                   "Colour 1 0.5 0 1\n"
                                   "BEGIN Pass first 'x y'\n"
                                   "  Begin inner\n"
                                   "  eNd\n"
                                   "END\n"
                                   "last 'a'");
    ASSERT_EQ(root.getComponentCount(), 3u);
    EXPECT_EQ(root.getComponent(0).getName(), "colour");
    // Quotes make "1 0.5 0 1" one parameter, which getParamColor(0) then splits into four
    // channels, giving g = 0.5. The same line without quotes holds four parameters.
    EXPECT_EQ(root.getComponent(0).getParamCount(), 1u);
    EXPECT_EQ(root.getComponent(0).getParamColor(0).g, 0.5f);
    EXPECT_EQ(root.getComponent(1).getParamCount(), 4u);
    EXPECT_EQ(root.getComponent(2).getParam(0), "a"); // the stream's end ends the last line
    // Lookup compares exactly and does not fold case, so the name has to be asked for as stored,
    // "colour".
    EXPECT_EQ(root.findComponent("Colour"), nullptr);

    ASSERT_EQ(root.getSectionCount(), 1u);
    const DataSection& pass = root.getSection(0);
    EXPECT_EQ(pass.getType(), "Pass");
    // The type is not counted as a parameter: "first" and 'x y' make two, and single quotes group
    // words as double quotes do.
    ASSERT_EQ(pass.getParamCount(), 2u);
    EXPECT_EQ(pass.getParam(1), "x y");
    EXPECT_EQ(pass.getSectionCount(), 1u);
    EXPECT_EQ(pass.getSection(0).getType(), "inner");

    // An unquoted section parameter with a space splits on the way back.
    DataSection spaced;
    DataSection child;
    child.setType("t");
    child.addParam("two words");
    spaced.addSection(child);
    EXPECT_EQ(parse(written(spaced, false)).getSection(0).getParamCount(), 2u);

    // Reading appends to what the section holds.
    MemoryStream more("extra 1\n", 8);
    // Works on a copy because root is const. Its three components stay and the line "extra 1"
    // makes four.
    DataSection appended = root;
    appended.read(more);
    EXPECT_EQ(appended.getComponentCount(), 4u);
}

TEST(NestedSection, TypedGettersAndEditing)
{
    DataSection section;
    section.addComponent("f", 1.5f);
    section.addComponent("b", true);
    section.addComponent("v", Math::Vector3(1, 2, 3));
    section.addComponent("r", Math::Rectangle(1, 2, 3, 4));
    // Two components may share the name "s". The pair is used below to show which one a lookup and
    // a removal pick.
    section.addComponent("s", std::string("12abc"));
    section.addComponent("s", "second");
    // Values are kept as text from the moment they are added, a float with six decimals, so the
    // typed getters parse strings even without a round trip.
    EXPECT_EQ(section.getComponent(0).getParam(0), "1.500000");
    EXPECT_EQ(section.getComponent(1).getParam(0), "true");

    const DataSection read = parse(written(section, false));
    EXPECT_EQ(read.findComponent("f")->getParamFloat(0), 1.5f);
    EXPECT_TRUE(read.findComponent("b")->getParamBool(0));
    EXPECT_EQ(read.findComponent("v")->getParamVector3(0).z, 3.0f);
    // The lookup finds the first "s", and number parsing stops at the first character that does
    // not fit, so "12abc" gives 12.
    EXPECT_EQ(read.findComponent("s")->getParamInt(0), 12);
    EXPECT_EQ(read.findComponent("s")->getParamFloat(0), 12.0f);

    DataComponent words;
    words.addParam("none");
    // Text without a leading number reads as zero or false and does not throw, unlike a bad index.
    EXPECT_EQ(words.getParamInt(0), 0);
    EXPECT_EQ(words.getParamFloat(0), 0.0f);
    EXPECT_FALSE(words.getParamBool(0));

    // Removes just the first match, so the second "s" remains and six components become five. An
    // unknown name is ignored.
    section.removeComponent("s");
    ASSERT_NE(section.findComponent("s"), nullptr);
    EXPECT_EQ(section.findComponent("s")->getParam(0), "second");
    section.removeComponent("absent");
    EXPECT_EQ(section.getComponentCount(), 5u);

    section.setType("x");
    section.addParam("p");
    section.addSection(DataSection());
    // Resets the type, the parameters and the child sections but keeps the components, which is
    // why five are still counted.
    section.clear();
    EXPECT_EQ(section.getType(), "");
    EXPECT_EQ(section.getParamCount(), 0u);
    EXPECT_EQ(section.getSectionCount(), 0u);
    EXPECT_EQ(section.getComponentCount(), 5u);
}

TEST(NestedSection, Errors)
{
    EXPECT_EQ(expectError("end\n"), "Unexpected 'end' tag found");
    EXPECT_EQ(expectError("begin pass\n"), "Unexpected end of file");
    // The single "end" closes b, the innermost open block, and leaves a open when the text runs
    // out.
    EXPECT_EQ(expectError("begin a\nbegin b\nend\n"), "Unexpected end of file");

    // What came before the error stays.
    MemoryStream stream("kept 1\nend\n", 11);
    DataSection root;
    // Lines are added to root itself while reading, so "kept 1" is already there when the stray
    // "end" throws. A caller that needs all or nothing has to read into a separate section.
    EXPECT_THROW(root.read(stream), Exception);
    EXPECT_EQ(root.getComponentCount(), 1u);

    // Indexes are checked: a short line in a definition file is an error, not a stray read.
    const DataSection definition = parse("colour\nbegin pass\nend\n");
    const DataComponent& colour = definition.getComponent(0);
    // A line with just a name is a valid component with no parameters, so the error comes when a
    // parameter is asked for and not while parsing.
    EXPECT_EQ(colour.getParamCount(), 0u);
    EXPECT_THROW(colour.getParam(0), Exception);
    EXPECT_THROW(colour.getParamColor(0), Exception);
    EXPECT_THROW(colour.getParamFloat(3), Exception);
    EXPECT_THROW(definition.getComponent(1), Exception);
    EXPECT_THROW(definition.getSection(1), Exception);
    EXPECT_THROW(definition.getSection(0).getParam(0), Exception);
    try {
        colour.getParamInt(2);
        FAIL() << "no error";
    } catch (const Exception& e) {
        // The message has to name the component, so that the faulty line can be found in a
        // definition file.
        EXPECT_NE(e.getMessage().find("colour"), std::string::npos) << e.getMessage();
    }
}

TEST(NestedSection, NestingIsCappedWithAClearError)
{
    // Each "begin" nested one level deeper without a limit, so a file of nothing else
    // overflowed the stack.
    std::string deep;
    for (int i = 0; i < 20000; ++i)
        deep += "begin s\n";
    // The text has no "end" either, so the message also shows that the limit is checked on the way
    // down, before the end of the stream is reached.
    EXPECT_EQ(expectError(deep), "Sections nested too deeply");

    std::string deepest;
    for (int i = 0; i < DataSection::MaxDepth; ++i)
        deepest += "begin s\n";
    for (int i = 0; i < DataSection::MaxDepth; ++i)
        deepest += "end\n";
    // Exactly MaxDepth levels are still accepted, so the limit is inclusive. The root itself is
    // not counted as a level.
    const DataSection root = parse(deepest);
    const DataSection* section = &root;
    int depth = 0;
    // Follows the single child until the innermost block, which has none. The pointer refers into
    // root, so root must outlive the walk.
    while (section->getSectionCount() == 1) {
        section = &section->getSection(0);
        ++depth;
    }
    EXPECT_EQ(depth, DataSection::MaxDepth);
}
