#pragma once

#include <map>
#include <string>
#include <vector>

namespace Serkala {

/// A tag of a text template: a replacement text (or a region's truth value), or a list of
/// items, each a tag map of its own.
struct Tag {
    std::string text;
    bool isList = false;
    std::vector<std::map<std::string, Tag>> items;
};

using TagMap = std::map<std::string, Tag>;

/// A text with "[[tag]]" markup, "[[begin:x]]...[[end:x]]" regions, negated regions
/// "[[!begin:x]]...[[!end:x]]" and list regions repeated once per item.
class TextTemplate {
public:
    TextTemplate() = default;
    /// Reads the whole file; throws the engine's open error when it cannot be opened.
    explicit TextTemplate(const std::string& path);

    void setSourceFile(const std::string& path);
    void setData(const std::string& text) { mText = text; }
    const std::string& getData() const { return mText; }

    /// Expands the text with the tags into output. Replacement texts are inserted as they are:
    /// markup inside a tag's text is not expanded again.
    void parse(const TagMap& tags, std::string& output) const;
    /// The text unchanged, markup included.
    void parse(std::string& output) const { output = mText; }

private:
    struct Found;
    static bool findNextTag(const std::string& text, size_t from, Found& found);
    static bool getRegion(const std::string& text, const std::string& name, size_t from, Found& found);
    static std::string expand(const std::string& text, const TagMap& tags);

    std::string mText;
};

} // namespace Serkala
