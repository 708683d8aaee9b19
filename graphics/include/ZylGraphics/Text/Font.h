#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ZylEngine/Base/Resource.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylGraphics/Text/Glyph.h"
#include "ZylGraphics/Text/LineInfo.h"

namespace ZylGraphics {

class Image;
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

protected:
    GlyphMap mGlyphs;
    ZylEngine::Tools::RefPointer<Texture> mTexture;
    std::vector<LineInfo> mLines;
    int32_t mMaxBearingY = 0;
    uint32_t mMaxGlyphHeight = 0;
    uint32_t mFontSize = 0;
};

} // namespace ZylGraphics
