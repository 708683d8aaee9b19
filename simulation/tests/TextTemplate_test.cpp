/*
 * Checks how a text template turns tags and regions into output. The first two tests build a new
 * template for each expansion, so no state carries from one case to the next. The file test keeps
 * one object through several calls, to show what survives a failed load.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Serkala/TextTemplate.h"
#include "ZylEngine/Exception.h"

using Serkala::Tag;
using Serkala::TagMap;
using Serkala::TextTemplate;

namespace {
std::string expand(const std::string& text, const TagMap& tags)
{
    TextTemplate t;
    t.setData(text);
    // Starts non-empty, so a parse that appended to the output instead of replacing it would fail.
    std::string out = "old";
    t.parse(tags, out);
    return out;
}
Tag text(const std::string& value) { return Tag{value, false, {}}; }
} // namespace

TEST(TextTemplate, ExpandsTagsAndRegions)
{
    struct Case {
        std::string text;
        TagMap tags;
        std::string expected;
    };
    // A region's tag counts as false when it is missing or reads "False" or "false"; other text,
    // even "no", counts as true.
    const Case cases[] = {
        {"Hello [[name]]!", {{"name", text("Ann")}}, "Hello Ann!"},
        {"Hello [[name]]!", {}, "Hello !"},
        {"[[begin:x]]A[[end:x]]B", {{"x", text("False")}}, "B"},
        {"[[begin:x]]A[[end:x]]B", {{"x", text("no")}}, "AB"},
        {"[[begin:x]]A[[end:x]]B", {}, "B"},
        {"[[!begin:x]]A[[!end:x]]B", {}, "AB"},
        {"[[!begin:x]]A[[!end:x]]B", {{"x", text("false")}}, "AB"},
        {"[[!begin:x]]A[[!end:x]]B", {{"x", text("true")}}, "B"},
        {"a [[b", {{"b", text("x")}}, "a [[b"},
        {"[[begin:o]]<[[begin:i]][[v]][[end:i]]>[[end:o]]", {{"v", text("7")}, {"i", text("1")}, {"o", text("yes")}}, "<7>"},
        {"[[begin:open]]left", {{"open", text("O")}}, "Oleft"},
        {"x[[end:y]]z", {}, "xz"},
        // A region whose end tag stands in front of its begin tag is taken as a plain tag.
        {"[[end:q]]m[[begin:q]]", {}, "m"},
        // Replacement texts are inserted as written: markup inside them is never expanded.
        {"I am [[name]].", {{"name", text("[[name]]")}}, "I am [[name]]."},
        {"[[a]][[b]]", {{"a", text("[[b]]")}, {"b", text("B")}}, "[[b]]B"},
        {"Line\r\n[[!begin:x]]A[[!end:x]]\r\n\r\nnext\r\n", {}, "Line\r\nAnext"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(expand(c.text, c.tags), c.expected) << c.text;
}

TEST(TextTemplate, ListRegionsRepeatPerItem)
{
    Tag list;
    list.isList = true;
    list.items = {{{"n", text("1")}}, {{"n", text("2")}}};
    // Inside the region an item's own n hides the outer one, so two items give "-1-2" between the
    // outer "o"s.
    EXPECT_EQ(expand("[[n]][[begin:p]]-[[n]][[end:p]][[n]]", {{"p", list}, {"n", text("o")}}), "o-1-2o");
    Tag empty;
    empty.isList = true;
    EXPECT_EQ(expand("a[[begin:p]]-[[end:p]]b", {{"p", empty}}), "ab");
    EXPECT_EQ(expand("a[[!begin:p]]-[[!end:p]]b", {{"p", list}}), "ab");

    // A long description with a hundred tags expands each exactly once.
    std::string many;
    TagMap tags;
    // Each value is its own tag's markup, so the output equals the input; rescanning inserted text
    // would meet the same tag again.
    for (int i = 0; i < 100; ++i) {
        many += "[[t" + std::to_string(i) + "]] ";
        tags["t" + std::to_string(i)] = text("[[t" + std::to_string(i) + "]]");
    }
    EXPECT_EQ(expand(many, tags), many);
}

TEST(TextTemplate, ReadsFilesAndKeepsMarkupWithoutTags)
{
    const auto path = std::filesystem::temp_directory_path() / "serkala-texttemplate.txt";
    // The temporary stream closes at the end of this statement, so the text is written before the
    // template reads it.
    std::ofstream(path, std::ios::binary) << "Dear [[name]]";
    TextTemplate fromFile(path.string());
    std::string out;
    fromFile.parse(out);
    EXPECT_EQ(out, "Dear [[name]]");
    fromFile.parse({{"name", text("Bo")}}, out);
    EXPECT_EQ(out, "Dear Bo");
    std::filesystem::remove(path);
    // A failed load must leave the earlier text in place, as the parse below shows.
    EXPECT_THROW(fromFile.setSourceFile(path.string()), ZylEngine::Exception);
    fromFile.parse(out);
    EXPECT_EQ(out, "Dear [[name]]");
}
