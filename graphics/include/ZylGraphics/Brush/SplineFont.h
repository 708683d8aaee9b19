#pragma once

#include <map>
#include <string>
#include <vector>

#include "ZylEngine/Base/Resource.h"
#include "ZylEngine/Math/Rectangle.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylGraphics/Brush/SplineFontGlyph.h"
#include "ZylGraphics/Text/TextAlignmentMode.h"

namespace ZylGraphics {

class Brush;

/// A font of filled vector glyphs, keyed by strings. It has no file form: it starts with the
/// glyphs "A" and "B" and takes more through `addGlyph`.
class SplineFont : public ZylEngine::Base::Resource {
public:
    using GlyphMap = std::map<std::string, ZylEngine::Tools::RefPointer<SplineFontGlyph>>;

    SplineFont();
    ~SplineFont() override = default;

    static void* factory(const ZylEngine::Tools::ValueMap& values);
    static std::string getClassNameStatic() { return "SplineFont"; }
    std::string getClassName() const override { return getClassNameStatic(); }
    void _loadStream(ZylEngine::Base::Stream* stream, void* userData, bool background) override {}

    /// Stores the glyph under the key, replacing one stored before.
    void addGlyph(const std::string& key, SplineFontGlyph* glyph);
    /// Throws for a key the font does not hold.
    SplineFontGlyph* getGlyph(const std::string& key) const;
    const GlyphMap& getGlyphs() const { return mGlyphs; }

    /// The glyph keys the text is made of, longest keys first; characters that start no key
    /// are skipped.
    std::vector<std::string> splitText(const std::string& text) const;
    /// Draws the text's glyphs side by side at their own size on one line, placed in the area
    /// by the alignment modes. The flag has no effect.
    void draw(Brush& brush, const std::string& text, const ZylEngine::Math::Rectangle& area, bool flag,
              TextAlignmentMode horizontal, TextAlignmentMode vertical) const;

    /// Space between two glyphs drawn by `draw`, in outline units.
    static constexpr float GlyphSpacing = 2.0f;

private:
    GlyphMap mGlyphs;
};

} // namespace ZylGraphics
