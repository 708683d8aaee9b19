/*
 * Appends textured triangles for lines of text to a stream. buildGeometry asks alignLine where a
 * line starts, moves right by each glyph's advance, and hands a cell rectangle and its part of the
 * atlas to addGlyphToBuffer, which writes six vertices. Glyph areas are kept in texels, so
 * getAtlasSize supplies the divisor that turns them into texture coordinates.
 */
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Text/Font.h"

using ZylEngine::Math::Color;
using ZylEngine::Math::Rectangle;
using ZylEngine::Math::Vector2;
using ZylEngine::Math::Vector3;

namespace ZylGraphics {

Vector2 Font::getAtlasSize() const
{
    // Without a usable texture the size is 1 x 1, which keeps buildGeometry from dividing by zero.
    if (!mTexture || mTexture->getWidth() <= 0 || mTexture->getHeight() <= 0)
        return Vector2(1.0f, 1.0f);
    return Vector2(static_cast<float>(mTexture->getWidth()), static_cast<float>(mTexture->getHeight()));
}

Vector2 Font::alignLine(const Rectangle& area, float width, float totalHeight, TextAlignmentMode horizontal,
                        TextAlignmentMode vertical) const
{
    Vector2 position(area.left, area.top);
    if (horizontal == TextAlignRight)
        position.x = area.right - width;
    else if (horizontal == TextAlignCenter)
        position.x = area.left + area.getWidth() * 0.5f - width * 0.5f;
    if (vertical == TextAlignCenter)
        position.y = area.top + area.getHeight() * 0.5f - totalHeight * 0.5f;
    else if (vertical == TextAlignBottom)
        position.y = area.bottom - totalHeight;
    return position;
}

void Font::buildGeometry(ZylEngine::Base::Stream& stream, int& vertexCount, const std::vector<LineInfo>& lines,
                         const Rectangle& area, TextAlignmentMode horizontal, TextAlignmentMode vertical,
                         const Color& color) const
{
    const float total = lineHeight() * static_cast<float>(lines.size());
    const Vector2 atlas = getAtlasSize();
    for (const LineInfo& line : lines) {
        const Vector2 position = alignLine(area, line.width, total, horizontal, vertical);
        float x = position.x;
        for (char c : line.text) {
            // The cast keeps bytes above 127 from turning negative where char is signed. A byte
            // without a glyph gets glyph 0 and still adds a quad.
            const Glyph& glyph = getGlyph(static_cast<unsigned char>(c));
            const float left = x + glyph.xOffset;
            const float top = position.y + static_cast<float>(mMaxBearingY) - glyph.yOffset;
            const Rectangle cell(left, top, left + glyph.area.getWidth(), top + glyph.area.getHeight());
            const Rectangle texture(glyph.area.left / atlas.x, glyph.area.top / atlas.y, glyph.area.right / atlas.x,
                                    glyph.area.bottom / atlas.y);
            addGlyphToBuffer(stream, vertexCount, cell, texture, color);
            x += glyph.advance;
        }
    }
}

void Font::addGlyphToBuffer(ZylEngine::Base::Stream& stream, int& vertexCount, const Rectangle& cell,
                            const Rectangle& textureArea, const Color& color) const
{
    Vector3 positions[6];
    Vector2 coordinates[6];
    buildVertices(cell, positions[0], positions[1], positions[2], positions[3], positions[4], positions[5]);
    buildUV(textureArea, coordinates[0], coordinates[1], coordinates[2], coordinates[3], coordinates[4],
            coordinates[5]);
    for (int i = 0; i < 6; ++i) {
        // Whoever draws the stream must read nine floats a vertex in this order: position, colour,
        // texture coordinates.
        const float vertex[9] = {positions[i].x, positions[i].y, 0.0f,           color.r,        color.g,
                                 color.b,        color.a,        coordinates[i].x, coordinates[i].y};
        stream.writeData(vertex, static_cast<long>(sizeof(vertex)));
    }
    vertexCount += 6;
}

// The triangles v1-v3 and v4-v6 share the diagonal from left top to right bottom and wind the same
// way, so culling treats both alike.
void Font::buildVertices(const Rectangle& cell, Vector3& v1, Vector3& v2, Vector3& v3, Vector3& v4, Vector3& v5,
                         Vector3& v6) const
{
    v1 = Vector3(cell.left, cell.bottom, 0.0f);
    v2 = Vector3(cell.left, cell.top, 0.0f);
    v3 = Vector3(cell.right, cell.bottom, 0.0f);
    v4 = Vector3(cell.right, cell.top, 0.0f);
    v5 = Vector3(cell.right, cell.bottom, 0.0f);
    v6 = Vector3(cell.left, cell.top, 0.0f);
}

// Coordinate i is written with position i, so a change of order here or in buildVertices affects
// the other.
void Font::buildUV(const Rectangle& area, Vector2& t1, Vector2& t2, Vector2& t3, Vector2& t4, Vector2& t5,
                   Vector2& t6) const
{
    t1 = Vector2(area.left, area.top);
    t2 = Vector2(area.left, area.bottom);
    t3 = Vector2(area.right, area.top);
    t4 = Vector2(area.right, area.bottom);
    t5 = Vector2(area.right, area.top);
    t6 = Vector2(area.left, area.bottom);
}

} // namespace ZylGraphics
