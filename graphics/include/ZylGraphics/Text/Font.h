#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ZylEngine/Base/Resource.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Rectangle.h"
#include "ZylEngine/Math/Vector2.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylGraphics/Text/Glyph.h"
#include "ZylGraphics/Text/LineInfo.h"
#include "ZylGraphics/Text/TextAlignmentMode.h"

namespace ZylGraphics {

class Brush;
class Image;
class SyntaxHighlighter;
class Texture;

/// A font file rasterised once, at the size its resource ID names ("name|size", in points at
/// 96 dots per inch), into one atlas texture of white glyphs with their coverage in alpha.
/// The atlas holds the 95 printable ASCII characters; code 0 is the empty glyph that stands
/// for every character the font does not have, and the tab is the space four times as wide.
///
/// All work happens in `_finalize`, on the main thread.
class Font : public ZylEngine::Base::Resource {
public:
    using GlyphMap = std::map<uint32_t, Glyph>;

    /// Largest size in points a font is rasterised at.
    static constexpr int MaxFontSize = 1000;
    /// Largest atlas side in texels.
    static constexpr int MaxAtlasSize = 4096;

    Font();
    ~Font() override;

    static void* factory(const ZylEngine::Tools::ValueMap& values);
    /// Registers "Font" with the class factory (bases "RefCounted,Resource"), so that the
    /// resource manager can make fonts by class name.
    static void registerClass();

    static std::string getClassNameStatic() { return "Font"; }
    std::string getClassName() const override { return getClassNameStatic(); }
    /// Nothing happens on the loading thread.
    void _loadStream(ZylEngine::Base::Stream* stream, void* userData, bool background) override {}
    /// Builds the glyphs and the atlas texture from the font file in the stream.
    void _finalize(ZylEngine::Base::Stream* stream, void* userData) override;

    /// Rasterises the font file's bytes at the size in points: sets the glyphs of the
    /// characters the font has (replacing those of the same codes), the line height and the
    /// largest bearing, and fills the atlas image (BGRA8). Nothing changes when it throws.
    void buildAtlas(const unsigned char* data, size_t size, int pointSize, Image& atlas);

    Texture* getTexture() const;
    /// The atlas texture's width and height; (1, 1) while there is no atlas.
    ZylEngine::Math::Vector2 getAtlasSize() const;
    /// The glyph of the code, or the empty glyph 0 when the font has none.
    const Glyph& getGlyph(uint32_t code) const;
    GlyphMap& getGlyphMap() { return mGlyphs; }
    void setGlyph(uint32_t code, const Glyph& glyph) { mGlyphs[code] = glyph; }
    /// Empties the map, then puts back the empty glyph 0.
    void clearGlyphs();
    unsigned getNumGlyphs() const { return static_cast<unsigned>(mGlyphs.size()); }

    void setFontSize(unsigned size) { mFontSize = size; }
    unsigned getFontSize() const { return mFontSize; }
    void setMaxGlyphHeight(unsigned height) { mMaxGlyphHeight = height; }
    unsigned getMaxGlyphHeight() const { return mMaxGlyphHeight; }
    void setMaxBearingY(int bearing) { mMaxBearingY = bearing; }
    int getMaxBearingY() const { return mMaxBearingY; }

    /// Scratch space for broken lines, reused by text layout and drawing.
    std::vector<LineInfo>& getLines() { return mLines; }

    // Text layout. A text is a byte string, one byte a character; bytes without a glyph
    // (newline, carriage return, bytes above 127) have no size. Positions are pixels with y
    // growing downwards; a line is getMaxGlyphHeight() high and its baseline lies
    // getMaxBearingY() below its top.

    /// The sum of the advances of all characters.
    float getTextWidth(const std::string& text) const;
    /// 0 for an empty text, else the line height times (1 + the number of newlines).
    float getTextHeight(const std::string& text) const;
    /// The line height times the number of lines the text wraps into at the width.
    float getTextHeight(const std::string& text, float width) const;
    /// x: the widest of the lines split at newlines; y: as getTextHeight, but the line height
    /// for an empty text.
    void getTextSize(const std::string& text, ZylEngine::Math::Vector2& size) const;
    /// Breaks the text into lines appended to the list. A word ends with a space or a newline,
    /// which stays at its end; with wrap set, a word that would take the line past the width
    /// starts a new line (a word is never split). There is always at least one line.
    void processText(const std::string& text, bool wrap, float width, std::vector<LineInfo>& lines) const;

    /// The index of the character under the point in lines laid out from the origin, for a
    /// caret: the index after the character once the point is two thirds across it. Points
    /// above or below the text use the first or last line; -1 when there are no lines.
    int getCharacterIndexAt(const std::vector<LineInfo>& lines, const ZylEngine::Math::Vector2& origin,
                            const ZylEngine::Math::Vector2& point) const;
    int getCharacterIndexAt(const std::string& text, const ZylEngine::Math::Rectangle& area, bool wrap,
                            const ZylEngine::Math::Vector2& point) const;
    /// Where the character of the index starts; an index at the end of a line that is not the
    /// last maps to the start of the next line, and one past the text to the end of the last.
    ZylEngine::Math::Vector2 getCharacterPosition(const std::vector<LineInfo>& lines, int index,
                                                  const ZylEngine::Math::Vector2& origin) const;
    ZylEngine::Math::Vector2 getCharacterPosition(const std::string& text, const ZylEngine::Math::Rectangle& area,
                                                  bool wrap, int index) const;

    /// Adds one glyph quad per character of a single line to the brush's open glyph batch;
    /// with selection set, untextured boxes over the characters from start up to end instead.
    /// The caller binds the atlas and opens the batch.
    void render(Brush& brush, const std::string& text, const ZylEngine::Math::Vector2& position, bool selection,
                int selectionStart, int selectionEnd, const SyntaxHighlighter* highlighter) const;
    /// Renders the lines placed in the area by the alignment modes, skipping lines outside the
    /// brush's clip region. The flag has no effect.
    void renderAligned(Brush& brush, const std::vector<LineInfo>& lines, const ZylEngine::Math::Rectangle& area,
                       bool flag, TextAlignmentMode horizontal, TextAlignmentMode vertical, bool selection,
                       int selectionStart, int selectionEnd, const SyntaxHighlighter* highlighter) const;
    /// Breaks the text into the font's own line list and renders it without selection.
    void renderAligned(Brush& brush, const std::string& text, const ZylEngine::Math::Rectangle& area, bool flag,
                       TextAlignmentMode horizontal, TextAlignmentMode vertical, bool wrap,
                       const SyntaxHighlighter* highlighter);
    /// Writes six vertices of 36 bytes (position, colour, texture coordinate) per character
    /// to the stream, for a space whose y axis points up, and adds them to the count.
    void buildGeometry(ZylEngine::Base::Stream& stream, int& vertexCount, const std::vector<LineInfo>& lines,
                       const ZylEngine::Math::Rectangle& area, TextAlignmentMode horizontal,
                       TextAlignmentMode vertical, const ZylEngine::Math::Color& color) const;

protected:
    void addGlyphToBuffer(ZylEngine::Base::Stream& stream, int& vertexCount, const ZylEngine::Math::Rectangle& cell,
                          const ZylEngine::Math::Rectangle& textureArea, const ZylEngine::Math::Color& color) const;
    /// The cell's corners in the order of the two triangles.
    void buildVertices(const ZylEngine::Math::Rectangle& cell, ZylEngine::Math::Vector3& v1,
                       ZylEngine::Math::Vector3& v2, ZylEngine::Math::Vector3& v3, ZylEngine::Math::Vector3& v4,
                       ZylEngine::Math::Vector3& v5, ZylEngine::Math::Vector3& v6) const;
    /// The texture area's corners matching buildVertices, rows flipped.
    void buildUV(const ZylEngine::Math::Rectangle& area, ZylEngine::Math::Vector2& t1, ZylEngine::Math::Vector2& t2,
                 ZylEngine::Math::Vector2& t3, ZylEngine::Math::Vector2& t4, ZylEngine::Math::Vector2& t5,
                 ZylEngine::Math::Vector2& t6) const;

    /// The line height as a float.
    float lineHeight() const { return static_cast<float>(mMaxGlyphHeight); }
    /// The top-left corner of a line of the width in the area, for lines of total height.
    ZylEngine::Math::Vector2 alignLine(const ZylEngine::Math::Rectangle& area, float width, float totalHeight,
                                       TextAlignmentMode horizontal, TextAlignmentMode vertical) const;

protected:
    GlyphMap mGlyphs;
    ZylEngine::Tools::RefPointer<Texture> mTexture;
    std::vector<LineInfo> mLines;
    int32_t mMaxBearingY = 0;
    uint32_t mMaxGlyphHeight = 0;
    uint32_t mFontSize = 0;
};

} // namespace ZylGraphics
