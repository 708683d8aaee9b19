#pragma once

#include <string>

namespace ZylGraphics {

/// Names a font file at a size in points. Its text form is "name|size".
class FontID {
public:
    /// Parses the text form; without a size part the size is 8, and a size that is not a
    /// number reads as 0.
    explicit FontID(const std::string& text);
    FontID(const std::string& name, int size);
    FontID(const FontID&) = default;
    FontID& operator=(const FontID&) = default;
    ~FontID() = default;

    /// The text form: the name, "|" and the size in decimal.
    operator std::string() const;

    std::string name;
    int size;
};

} // namespace ZylGraphics
