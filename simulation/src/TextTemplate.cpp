/*
 * Fills a text holding [[name]] tags and [[begin:name]] … [[end:name]] regions with values from a
 * tag map. expand repeatedly asks findNextTag for the next piece of markup, which splits the text
 * into before, content and after with getRegion's help, then joins the parts around the
 * replacement. List regions call expand again for each item. The stored text is not changed by
 * parse, so one template can be filled many times.
 */
#include "Serkala/TextTemplate.h"

#include "ZylEngine/IO/FileStream.h"
#include "ZylEngine/Tools/StringTools.h"

namespace Serkala {

struct TextTemplate::Found {
    bool region = false;
    bool negated = false;
    std::string name;
    std::string before;
    std::string content;
    std::string after;
};

TextTemplate::TextTemplate(const std::string& path) { setSourceFile(path); }

void TextTemplate::setSourceFile(const std::string& path)
{
    // Read into a local first, so that an exception while reading leaves the earlier text in
    // place.
    std::string text;
    ZylEngine::IO::FileStream::readFileIntoString(path, text);
    mText = std::move(text);
}

// Writes to found only once a complete region is known, so the caller can go on using it after a
// false result. The first end tag closes the region, so regions of the same name cannot be nested.
bool TextTemplate::getRegion(const std::string& text, const std::string& name, size_t from, Found& found)
{
    for (bool negated : {false, true}) {
        const std::string open = std::string(negated ? "[[!begin:" : "[[begin:") + name + "]]";
        const std::string close = std::string(negated ? "[[!end:" : "[[end:") + name + "]]";
        const size_t begin = text.find(open, from);
        const size_t end = text.find(close, from);
        // An end tag in front of its begin tag is malformed: the opener is then a plain tag.
        if (begin == std::string::npos || end == std::string::npos || end < begin + open.size())
            continue;
        found.region = true;
        found.negated = negated;
        found.before = text.substr(0, begin);
        found.content = text.substr(begin + open.size(), end - begin - open.size());
        found.after = text.substr(end + close.size());
        if (negated) {
            const size_t first = found.after.find_first_not_of("\r\n");
            found.after = first == std::string::npos ? std::string() : found.after.substr(first);
            const size_t last = found.after.find_last_not_of("\r\n");
            found.after = last == std::string::npos ? std::string() : found.after.substr(0, last + 1);
        }
        // Drops one Windows line break, so a tag on its own line leaves no blank line: "\r\nNext"
        // becomes "Next". A part of just two characters is kept.
        for (std::string* part : {&found.before, &found.after})
            if (part->size() > 2 && part->compare(0, 2, "\r\n") == 0)
                part->erase(0, 2);
        return true;
    }
    return false;
}

bool TextTemplate::findNextTag(const std::string& text, size_t from, Found& found)
{
    const size_t open = text.find("[[", from);
    if (open == std::string::npos)
        return false;
    const size_t close = text.find("]]", open);
    if (close == std::string::npos)
        return false;
    const std::string tag = text.substr(open + 2, close - open - 2);
    found = Found();
    const size_t begin = tag.find("begin:");
    if (begin != std::string::npos) {
        // The name starts behind "begin:", so "!begin:x" and "begin:x" both give "x". It is kept
        // when no region is found, and the opener is then replaced like [[x]].
        found.name = tag.substr(begin + 6);
        if (getRegion(text, found.name, from, found))
            return true;
    } else {
        found.name = tag;
    }
    found.before = text.substr(0, open);
    found.after = text.substr(close + 2);
    return true;
}

std::string TextTemplate::expand(const std::string& text, const TagMap& tags)
{
    std::string current = text;
    // Everything in front of `scan` is finished: replacement texts are never scanned again,
    // so a tag text holding markup (a name such as "[[name]]") stays as written.
    size_t scan = 0;
    Found found;
    while (findNextTag(current, scan, found)) {
        auto entry = tags.find(found.name);
        const bool present = entry != tags.end();
        std::string middle;
        // Measured after getRegion has trimmed before, so it fits the joined text. With "Hi
        // [[name]]!" and "Bo" it starts at 3 and becomes 5, just behind the inserted text. Kept
        // region content is not added, because its own tags must still be scanned.
        size_t next = found.before.size();
        if (!found.region) {
            // A tag without an entry is replaced by nothing.
            if (present) {
                middle = entry->second.text;
                next += middle.size();
            }
        } else if (!present) {
            if (found.negated)
                middle = found.content;
        } else if (!entry->second.isList) {
            // Any text other than "false", in upper or lower case, counts as true, even "0" or an
            // empty one.
            const bool truth = ZylEngine::Tools::LowerString(entry->second.text) != "false";
            if (truth != found.negated)
                middle = found.content;
        } else if (!found.negated) {
            for (const TagMap& item : entry->second.items) {
                // Each item starts from the outer tags and overrides those of the same name, so
                // its values do not leak into the next item.
                TagMap merged = tags;
                for (const auto& [name, tag] : item)
                    merged[name] = tag;
                middle += expand(found.content, merged);
            }
            next += middle.size();
        }
        current = found.before + middle + found.after;
        scan = next;
    }
    return current;
}

void TextTemplate::parse(const TagMap& tags, std::string& output) const { output = expand(mText, tags); }

} // namespace Serkala
