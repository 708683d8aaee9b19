/*
 * Keeps glyphs made of spline outlines under string keys and draws text with them as filled
 * triangles. Text is first split into known keys; draw() then measures the triangles of each glyph
 * to get the width and the shared height of the line, and places the glyphs once both are known.
 * The text is laid out as a single line.
 */
#include "ZylGraphics/Brush/SplineFont.h"

#include <algorithm>
#include <cfloat>

#include "ZylEngine/Exception.h"
#include "ZylGraphics/Brush/Brush.h"

using ZylEngine::Math::Rectangle;
using ZylEngine::Math::Vector2;

namespace ZylGraphics {

namespace {

// Nothing owns the returned glyph yet; the caller hands it to addGlyph(), whose map keeps it.
SplineFontGlyph* makeGlyph(std::initializer_list<std::initializer_list<SplineFontPoint>> outlines)
{
    auto* glyph = new SplineFontGlyph();
    for (const auto& points : outlines) {
        SplineFontSpline spline(true);
        for (const SplineFontPoint& point : points)
            spline.addPoint(point);
        glyph->addSpline(spline);
    }
    return glyph;
}

} // namespace

SplineFont::SplineFont()
{
    addGlyph("B", makeGlyph({
                      {{0, 0, 1}, {0, 5, 1}, {-10, 5, 0}, {-10, 20, 0}, {0, 20, 1}, {0, 25, 1}, {-15, 25, 0}, {-15, 0, 0}},
                      {{10, 5, 0}, {15, 10, 0}, {10, 15, 0}, {5, 10, 0}},
                  }));
    addGlyph("A", makeGlyph({
                      {{0, -10, 1}, {10, 0, 1}, {0, 10, 1}, {-10, 0, 1}},
                  }));
}

void* SplineFont::factory(const ZylEngine::Tools::ValueMap&) { return new SplineFont(); }

// A key that is already there gets its glyph replaced.
void SplineFont::addGlyph(const std::string& key, SplineFontGlyph* glyph) { mGlyphs[key] = glyph; }

SplineFontGlyph* SplineFont::getGlyph(const std::string& key) const
{
    auto it = mGlyphs.find(key);
    if (it == mGlyphs.end())
        throw ZylEngine::Exception("A glyph indexed as '" + key + "' does not exist in font " + getResourceID() + ".");
    return it->second.get();
}

std::vector<std::string> SplineFont::splitText(const std::string& text) const
{
    size_t longest = 1;
    for (const auto& entry : mGlyphs)
        longest = std::max(longest, entry.first.size());

    std::vector<std::string> keys;
    size_t position = 0;
    while (position < text.size()) {
        bool matched = false;
        // An empty key would match without moving on, so lengths stop at 1.
        for (size_t length = longest; length >= 1; --length) {
            if (position + length > text.size())
                continue;
            for (const auto& entry : mGlyphs) {
                if (entry.first.size() == length && text.compare(position, length, entry.first) == 0) {
                    keys.push_back(entry.first);
                    position += length;
                    matched = true;
                    break;
                }
            }
        }
        // A byte at which no key matches is passed over silently: with the two keys of the
        // constructor, "AxB" gives A and B.
        if (!matched)
            ++position;
    }
    return keys;
}

void SplineFont::draw(Brush& brush, const std::string& text, const Rectangle& area, bool, TextAlignmentMode horizontal,
                      TextAlignmentMode vertical) const
{
    struct Placed {
        const SplineFontGlyph* glyph;
        float minX, maxX;
    };
    std::vector<Placed> line;
    float width = 0.0f;
    float top = FLT_MAX, bottom = -FLT_MAX;
    for (const std::string& key : splitText(text)) {
        // The lookup cannot fail, since splitText() returns keys of this same map.
        const SplineFontGlyph* glyph = mGlyphs.at(key).get();
        float minX = FLT_MAX, maxX = -FLT_MAX;
        for (const GlyphTriangle& t : glyph->getTriangleList()) {
            for (const Vector2& p : {t.a, t.b, t.c}) {
                minX = std::min(minX, p.x);
                maxX = std::max(maxX, p.x);
                top = std::min(top, p.y);
                bottom = std::max(bottom, p.y);
            }
        }
        // A glyph without triangles still holds the start values, so it is given zero width; it
        // takes up its spacing all the same.
        if (minX > maxX)
            minX = maxX = 0.0f;
        if (!line.empty())
            width += GlyphSpacing;
        width += maxX - minX;
        line.push_back({glyph, minX, maxX});
    }
    if (line.empty())
        return;
    if (top > bottom)
        top = bottom = 0.0f;

    float x = area.left;
    if (horizontal == TextAlignRight)
        x = area.right - width;
    else if (horizontal == TextAlignCenter)
        x = area.left + (area.getWidth() - width) * 0.5f;
    float y = area.top;
    if (vertical == TextAlignBottom)
        y = area.bottom - (bottom - top);
    else if (vertical == TextAlignCenter)
        y = area.top + (area.getHeight() - (bottom - top)) * 0.5f;

    for (const Placed& placed : line) {
        // Taking off minX puts the glyph's left edge at x: with x = 100 and minX = -10 the origin
        // goes to 110. The top is shared by the line, so glyphs keep their heights relative to
        // each other.
        placed.glyph->draw(brush, Vector2(x - placed.minX, y - top), 1.0f);
        x += placed.maxX - placed.minX + GlyphSpacing;
    }
}

} // namespace ZylGraphics
