#pragma once

#include <string>

namespace ZylGraphics {

/// One line of broken text and its width in pixels.
class LineInfo {
public:
    LineInfo() : width(0.0f) {}
    LineInfo(const std::string& text, float width) : text(text), width(width) {}
    LineInfo(const LineInfo&) = default;
    LineInfo& operator=(const LineInfo&) = default;
    ~LineInfo() = default;

    std::string text;
    float width;
};

} // namespace ZylGraphics
