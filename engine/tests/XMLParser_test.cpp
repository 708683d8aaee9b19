/*
 * Feeds XML texts to XMLParser and checks the callbacks it makes. A recorder turns each callback
 * into one line of a shared log, and a test compares that log with the expected list, so both the
 * content and the order of events count. Table-driven tests cover ordinary elements, markup to be
 * skipped or decoded, and input that ends in mid-tag. The remaining tests change receivers during
 * a scan, count references, load a file and catch a log line. Because receivers share the log
 * through a shared_ptr, events from several of them appear in one sequence.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/FileStream.h"
#include "ZylEngine/IO/XMLParser.h"
#include "ZylEngine/Platform/PlatformLog.h"
#include "ZylEngine/Tools/RefPointer.h"

using ZylEngine::Exception;
using ZylEngine::IO::XMLParser;
using ZylEngine::IO::XMLParserCallback;
using ZylEngine::Tools::RefPointer;
using Events = std::vector<std::string>;

namespace {

/// Writes every event it receives into a shared log, prefixed with its own label.
class Recorder : public XMLParserCallback {
public:
    Recorder(std::shared_ptr<Events> log, std::string label = "") : mLog(std::move(log)), mLabel(std::move(label)) {}

    void onParseStart(XMLParser&) override { add("start"); }
    void onParseEnd(XMLParser&) override { add("end"); }
    void onOpenTag(XMLParser&, const std::string& tag) override { add("open " + tag); }
    void onCloseTag(XMLParser&, const std::string& tag) override { add("close " + tag); }
    void onProperty(XMLParser&, const std::string& name, const std::string& value) override
    {
        // The brackets make stray blanks visible, as in "prop [x ]=[1]", and show an empty value
        // as "[]".
        add("prop [" + name + "]=[" + value + "]");
    }
    void onText(XMLParser&, const std::string& text) override { add("text [" + text + "]"); }

protected:
    void add(const std::string& event) { mLog->push_back(mLabel + event); }

    // Protected so that a derived receiver can hand the same log to the receivers it pushes.
    std::shared_ptr<Events> mLog;
    std::string mLabel;
};

// Uses a fresh log, recorder and parser for each text, so nothing carries over from one table row
// to the next.
Events parseEvents(const std::string& xml)
{
    auto log = std::make_shared<Events>();
    RefPointer<Recorder> recorder(new Recorder(log));
    XMLParser parser(recorder, xml);
    parser.parse();
    return *log;
}

// Returns the message of an engine Exception; other exception types pass through to gtest. When
// nothing is thrown, the marker text makes the comparison in the test fail with a readable result.
std::string messageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Exception& e) {
        return e.getMessage();
    }
    return "<no exception>";
}

} // namespace

TEST(XMLParser, ReportsElementsAttributesAndText)
{
    struct Case {
        std::string xml;
        Events events;
    };
    // Text is trimmed at both ends, and blanks alone give no event. Text that no tag follows is
    // not reported, so " after " and "just text" leave no trace. An attribute name runs up to the
    // first "=", which is why "x = " gives the name "x " with its blank; anything between that "="
    // and the opening quote is skipped, even a second "=". A self-closing tag gives the same open
    // and close events as a pair.
    const Case cases[] = {
        {"<a x=\"1\" y=\"2\">hi</a>",
         {"start", "open a", "prop [x]=[1]", "prop [y]=[2]", "text [hi]", "close a", "end"}},
        {"<e/>", {"start", "open e", "close e", "end"}},
        {"<e />", {"start", "open e", "close e", "end"}},
        {"<e k=\"v\"/>", {"start", "open e", "prop [k]=[v]", "close e", "end"}},
        {"  before <a></a> after ", {"start", "text [before]", "open a", "close a", "end"}},
        {"<a>\r\n\t <b/>\n</a>", {"start", "open a", "open b", "close b", "close a", "end"}},
        {"<a>one<b/>two</a>", {"start", "open a", "text [one]", "open b", "close b", "text [two]", "close a", "end"}},
        {"<a x = \"1\"/>", {"start", "open a", "prop [x ]=[1]", "close a", "end"}},
        {"<a\tx=\n=\"line1\nline2\"\r\n>", {"start", "open a", "prop [x]=[line1\nline2]", "end"}},
        {"<a v=\"&amp;&lt;\">&quot;</a>", {"start", "open a", "prop [v]=[&<]", "text [\"]", "close a", "end"}},
        {"", {"start", "end"}},
        {"just text", {"start", "end"}},
        {"<a:b c-d=\"\"></a:b>", {"start", "open a:b", "prop [c-d]=[]", "close a:b", "end"}},
        {"<a x='1' y=\"2\" z='\"' w=\"'\"/>",
         {"start", "open a", "prop [x]=[1]", "prop [y]=[2]", "prop [z]=[\"]", "prop [w]=[']", "close a", "end"}},
    };
    for (const Case& c : cases) {
        const Events events = parseEvents(c.xml);
        EXPECT_EQ(events, c.events) << c.xml;
    }
}

TEST(XMLParser, StandardMarkupIsPassedOverOrDecoded)
{
    struct Case {
        std::string xml;
        Events events;
    };
    // Text runs on across comments, instructions and CDATA: "t<!--x-->u" arrives as one "tu".
    // Trimming touches only the plain text at the outer ends, so a CDATA section of two blanks
    // survives while an empty one gives no event. References are decoded once, "&amp;amp;"
    // becoming "&amp;", and code points come out as UTF-8, &#x20AC; as the bytes E2 82 AC. Unknown
    // names, zero, surrogates and numbers above 0x10FFFF stay as written. An unclosed comment,
    // CDATA section or instruction swallows the rest, so <x/> is not opened.
    const Case cases[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- c <b x=\"1\"/> -- -->\n"
         "<!DOCTYPE root SYSTEM \"root.dtd\">\n<root a='1'><?pi x?>t<!--x-->u</root>\n<!-- after -->",
         {"start", "open root", "prop [a]=[1]", "text [tu]", "close root", "end"}},
        {"<!DOCTYPE r [ <!ENTITY e \"x\"> <!ELEMENT r ANY> ]><r/>", {"start", "open r", "close r", "end"}},
        {"<a> x <![CDATA[ <b>&amp; ]]> y </a>", {"start", "open a", "text [x  <b>&amp;  y]", "close a", "end"}},
        {"<a><![CDATA[  ]]></a><b><![CDATA[]]></b>",
         {"start", "open a", "text [  ]", "close a", "open b", "close b", "end"}},
        {"<a v=\"&lt;&gt;&amp;&quot;&apos;&#65;&#x42;&#x20AC;&#128512;\">"
         "&lt;t&gt; &amp;amp; &unknown; &#0; &#xD800; &#x110000; &#; & alone;</a>",
         {"start", "open a", "prop [v]=[<>&\"'AB\xE2\x82\xAC\xF0\x9F\x98\x80]",
          "text [<t> &amp; &unknown; &#0; &#xD800; &#x110000; &#; & alone;]", "close a", "end"}},
        {"<?xml version=\"1.0\"?>", {"start", "end"}},
        {"<r><!-- never closed <x/>", {"start", "open r", "end"}},
        {"<r><![CDATA[ never closed <x/>", {"start", "open r", "end"}},
        {"<r><?pi never closed <x/>", {"start", "open r", "end"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseEvents(c.xml), c.events) << c.xml;
}

TEST(XMLParser, TextCutOffByTheEndStopsSafely)
{
    struct Case {
        std::string xml;
        Events events;
    };
    // A tag name is reported even when the text ends right after it, and a lone "<" opens an
    // element with an empty name. An attribute needs its closing quote: in the second row y="2 is
    // dropped while x is kept. "</a" and "<a/" still give a close event without their ">". In each
    // case the end event follows.
    const Case cases[] = {
        {"<a x=\"1\" y=", {"start", "open a", "prop [x]=[1]", "end"}},
        {"<a x=\"1\" y=\"2", {"start", "open a", "prop [x]=[1]", "end"}},
        {"<a x=\"1\"", {"start", "open a", "prop [x]=[1]", "end"}},
        {"<a><b", {"start", "open a", "open b", "end"}},
        {"<a>text</a", {"start", "open a", "text [text]", "close a", "end"}},
        {"<a", {"start", "open a", "end"}},
        {"<", {"start", "open ", "end"}},
        {"<a/", {"start", "open a", "close a", "end"}},
        {"<a noequals>", {"start", "open a", "end"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseEvents(c.xml), c.events) << c.xml;
}

namespace {

/// Takes over every "child" element and pops itself when it closes; it keeps using its own
/// members after popping, which must still be alive then.
class ChildReader : public Recorder {
public:
    using Recorder::Recorder;
    void onCloseTag(XMLParser& parser, const std::string& tag) override
    {
        // Pops at the first closing tag it sees, whatever its name, so a child element in the test
        // text must not contain other elements. The receiver below is not told of this close,
        // hence no "root: close child" in the expected log.
        parser.popCallback();
        add("close " + tag + " (popped)");
    }
};

class RootReader : public Recorder {
public:
    using Recorder::Recorder;
    void onOpenTag(XMLParser& parser, const std::string& tag) override
    {
        add("open " + tag);
        // The push happens inside the open event, so the attributes of this same tag already go to
        // the new receiver, while the open event itself stays with the root. The parser's stack is
        // what keeps the new object alive, as no pointer to it is stored here.
        if (tag == "child")
            parser.pushCallback(new ChildReader(mLog, "child: "));
    }
};

} // namespace

TEST(XMLParser, ReceiversPushedDuringTheScanTakeOverElements)
{
    auto log = std::make_shared<Events>();
    RefPointer<RootReader> root(new RootReader(log, "root: "));
    XMLParser parser(root, "<list><child n=\"1\">x</child><child n=\"2\"/><other m=\"3\"/></list>");
    parser.parse();
    // The second child is self-closing, yet its close event pops the receiver too, so "other" is
    // back with the root.
    const Events expected = {
        "root: start",
        "root: open list",
        "root: open child",
        "child: prop [n]=[1]",
        "child: text [x]",
        "child: close child (popped)",
        "root: open child",
        "child: prop [n]=[2]",
        "child: close child (popped)",
        "root: open other",
        "root: prop [m]=[3]",
        "root: close other",
        "root: close list",
        "root: end",
    };
    EXPECT_EQ(*log, expected);
    // One reference is held by root and one by the parser's stack.
    EXPECT_EQ(root->getReferenceCount(), 2u);

    // The stack survives between scans; a second text is scanned the same way.
    log->clear();
    parser.setXML("<child/>");
    parser.parse();
    EXPECT_EQ(*log, (Events{"root: start", "root: open child", "child: close child (popped)", "root: end"}));
}

TEST(XMLParser, FailuresAndReferences)
{
    XMLParser empty;
    EXPECT_EQ(messageOf([&] { empty.parse(); }), "No callbacks were provided to XMLParser before parsing.");
    EXPECT_EQ(messageOf([&] { empty.popCallback(); }),
              "Cannot pop XMLParser Callback Stack.  There are no callback objects on the stack.");

    auto log = std::make_shared<Events>();
    RefPointer<Recorder> receiver(new Recorder(log));
    {
        XMLParser parser(receiver);
        // Copying a parser copies its stack but shares the receivers: the local pointer and two
        // stacks make 3. Popping the copy leaves 2, so the first parser's stack is untouched, and
        // the end of the block leaves 1.
        XMLParser copy(parser);
        EXPECT_EQ(receiver->getReferenceCount(), 3u);
        copy.popCallback();
        EXPECT_EQ(receiver->getReferenceCount(), 2u);
    }
    EXPECT_EQ(receiver->getReferenceCount(), 1u);

    // A receiver's exception leaves the scan at once, without the end event.
    class Thrower : public Recorder {
    public:
        using Recorder::Recorder;
        void onOpenTag(XMLParser& parser, const std::string& tag) override
        {
            // Pushes before throwing to show that an aborted scan does not unwind the stack: two
            // pops succeed below and the third throws.
            parser.pushCallback(new Recorder(mLog, "pushed: "));
            throw Exception("bad tag " + tag);
        }
    };
    RefPointer<Thrower> thrower(new Thrower(log));
    XMLParser parser(thrower, "<a/><b/>");
    log->clear();
    EXPECT_EQ(messageOf([&] { parser.parse(); }), "bad tag a");
    // This override logs nothing for the tag it rejects, so only the start event remains.
    EXPECT_EQ(*log, (Events{"start"}));
    parser.popCallback(); // the pushed receiver is still on the stack
    parser.popCallback();
    EXPECT_THROW(parser.popCallback(), Exception);
}

TEST(XMLParser, LoadsFiles)
{
    // The process id keeps test processes running side by side from using the same file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("zyl_xml_" + std::to_string(::getpid()) + ".xml")).string();
    ZylEngine::IO::FileStream::writeStringToFile(path, "<config name=\"demo\">\n  <item/>\n</config>\n");
    auto log = std::make_shared<Events>();
    RefPointer<Recorder> receiver(new Recorder(log));
    XMLParser parser(receiver);
    parser.loadFile(path);
    // Removing the file before parse shows that loadFile has already read the whole text. It also
    // makes the second loadFile below fail.
    std::filesystem::remove(path);
    parser.parse();
    EXPECT_EQ(*log, (Events{"start", "open config", "prop [name]=[demo]", "open item", "close item", "close config",
                            "end"}));
    EXPECT_EQ(messageOf([&] { parser.loadFile(path); }), "Unable to open file '" + path + "'");
}

namespace {
// Kept at namespace scope so that the handler can reach it without a capture.
std::vector<std::string> gXMLLogLines;
} // namespace

TEST(XMLParser, LogLinesGoToTheConnectedHandler)
{
    gXMLLogLines.clear();
    ZylEngine::Platform::setPlatformLogHandler(
        [](ZylEngine::Platform::PlatformLogLevel, const std::string& line) { gXMLLogLines.push_back(line); });
    ZylEngine::IO::logXMLMessage("Unknown tag 'x'");
    // Takes the handler off before the check, so later log lines do not end up in this list.
    ZylEngine::Platform::setPlatformLogHandler(nullptr);
    EXPECT_EQ(gXMLLogLines, (std::vector<std::string>{"Unknown tag 'x'"}));
}
