#include "ZylGraphics/Text/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BDF_H
#include FT_BITMAP_H
#include FT_FONT_FORMATS_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cstring>
#include <map>

#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Text/FontID.h"

namespace ZylGraphics {

namespace {

/// Every printable ASCII character once, in atlas order.
const char GlyphSet[] = "1234567890"
                        "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                        "abcdefghijklmnopqrstuvwxyz"
                        "!?@#$%^&*()_-+|\\<>/:;'=~`[]{}.,"
                        "\""
                        " ";
constexpr int GlyphCount = sizeof(GlyphSet) - 1;
static_assert(GlyphCount == 95);

/// Glyphs are loaded hinted by the auto-hinter and rendered in a second step, once their size
/// is known (loading with FT_LOAD_RENDER gives the same bitmaps).
constexpr FT_Int32 LoadFlags = FT_LOAD_FORCE_AUTOHINT;
/// Padding right of and below every glyph cell.
constexpr int Padding = 3;

/// The FreeType library and face of one build, freed face first.
class FreeTypeFace {
public:
    FreeTypeFace(const unsigned char* data, size_t size)
    {
        if (FT_Init_FreeType(&mLibrary) != 0) {
            mLibrary = nullptr;
            throw ZylEngine::Exception("Unable to initialize FreeType");
        }
        if (FT_New_Memory_Face(mLibrary, data, static_cast<FT_Long>(size), 0, &mFace) != 0) {
            mFace = nullptr;
            FT_Done_FreeType(mLibrary);
            throw ZylEngine::Exception("Unable to load font");
        }
    }
    FreeTypeFace(const FreeTypeFace&) = delete;
    FreeTypeFace& operator=(const FreeTypeFace&) = delete;
    ~FreeTypeFace()
    {
        FT_Done_Face(mFace);
        FT_Done_FreeType(mLibrary);
    }

    FT_Library library() const { return mLibrary; }
    FT_Face face() const { return mFace; }

private:
    FT_Library mLibrary = nullptr;
    FT_Face mFace = nullptr;
};

/// Size and placement of one rendered character.
struct GlyphCell {
    bool loaded = false;
    int width = 0;
    int rows = 0;
    int x = 0;
    int y = 0;
};

/// One glyph of the face as rendered: its coverage (width × rows bytes, top row first) and
/// metrics. `loaded` is false when FreeType could not load or render it; `drawable` is false
/// for a bitmap without coverage (colour), which keeps its cell but is not drawn.
struct RenderedGlyph {
    bool loaded = false;
    bool drawable = false;
    int width = 0;
    int rows = 0;
    std::vector<unsigned char> coverage;
    FT_Glyph_Metrics metrics{};
};

ZylEngine::Exception atlasTooSmall(int pointSize)
{
    return ZylEngine::Exception("The glyphs of the font at size " + ZylEngine::Tools::IntToString(pointSize) +
                                " do not fit in an atlas of " + ZylEngine::Tools::IntToString(Font::MaxAtlasSize) +
                                " x " + ZylEngine::Tools::IntToString(Font::MaxAtlasSize) + " texels");
}

/// The character code of the font's own character whose glyph FreeType loads at the index, or
/// -1 when the glyph is no character's. Glyph 0 is the one FT_Get_Char_Index gives for every
/// character the font lacks: a BDF font draws them with its DEFAULT_CHAR's glyph, or, without
/// one it has, with its first character's; glyph 0 of the other formats (a .notdef) is no
/// character's. Any other index is the glyph of the character that mapped to it.
long fontCharacterOf(FT_Face face, FT_UInt index, char character)
{
    if (index != 0)
        return static_cast<unsigned char>(character);
    const char* format = FT_Get_Font_Format(face);
    if (!format || std::strcmp(format, "BDF") != 0 || !face->charmap)
        return -1;
    BDF_PropertyRec property;
    if (FT_Get_BDF_Property(face, "DEFAULT_CHAR", &property) == 0 &&
        (property.type == BDF_PROPERTY_TYPE_INTEGER || property.type == BDF_PROPERTY_TYPE_CARDINAL)) {
        const FT_ULong code = property.type == BDF_PROPERTY_TYPE_INTEGER ? static_cast<FT_ULong>(property.u.integer)
                                                                         : static_cast<FT_ULong>(property.u.cardinal);
        if ((property.type == BDF_PROPERTY_TYPE_CARDINAL || property.u.integer >= 0) &&
            FT_Get_Char_Index(face, code) != 0)
            return static_cast<long>(code);
    }
    FT_UInt first = 0;
    const FT_ULong code = FT_Get_First_Char(face, &first);
    return first != 0 ? static_cast<long>(code) : -1;
}

/// "'A'" for a printable ASCII character code, else "character code N".
std::string characterName(long code)
{
    if (code >= 32 && code < 127)
        return "'" + std::string(1, static_cast<char>(code)) + "'";
    return "character code " + std::to_string(code);
}

/// Mended: the refusal named the character of the set being rendered, the first to map to the
/// glyph, which for glyph 0 is a character the font lacks (its '1' for a font of letters), not
/// the font's character that is damaged. It names the font's character of the glyph now, and
/// says when that glyph also stands for the characters the font lacks.
ZylEngine::Exception damagedGlyph(FT_Face face, const FT_Bitmap& bitmap, long long stride, FT_UInt index,
                                  char character, int pointSize)
{
    using ZylEngine::Tools::IntToString;
    const std::string fault = bitmap.buffer
                                  ? "rows of " + std::to_string(stride) + " bytes, too short for its width"
                                  : std::string("no pixel data");
    const long own = fontCharacterOf(face, index, character);
    std::string glyph;
    if (own < 0)
        glyph = "the characters it lacks, such as " + characterName(static_cast<unsigned char>(character));
    else if (index == 0)
        glyph = characterName(own) + " (its glyph for the characters it lacks)";
    else
        glyph = characterName(own);
    return ZylEngine::Exception("The font's glyph for " + glyph + " at size " + IntToString(pointSize) +
                                " is damaged: its bitmap of " + IntToString(static_cast<int>(bitmap.width)) + " x " +
                                IntToString(static_cast<int>(bitmap.rows)) + " pixels has " + fault);
}

/// The glyph index FT_Load_Char would load for the character.
FT_UInt glyphIndex(FT_Face face, char character)
{
    const FT_ULong code = static_cast<unsigned char>(character);
    return face->charmap ? FT_Get_Char_Index(face, code) : static_cast<FT_UInt>(code);
}

/// The texels a glyph's cell takes in the atlas, padding included.
long long cellArea(long long width, long long rows) { return (width + Padding) * (rows + Padding); }

/// The bytes one row of the bitmap takes in the pixel modes readCoverage reads, else 0.
long long rowBytes(const FT_Bitmap& bitmap)
{
    const long long width = bitmap.width;
    switch (bitmap.pixel_mode) {
    case FT_PIXEL_MODE_MONO:
        return (width + 7) / 8;
    case FT_PIXEL_MODE_GRAY2:
        return (width + 3) / 4;
    case FT_PIXEL_MODE_GRAY4:
        return (width + 1) / 2;
    case FT_PIXEL_MODE_GRAY:
        return width;
    default:
        return 0;
    }
}

/// The bitmap's coverage as width × rows bytes 0..255, top row first, whatever the pixel mode
/// and row order FreeType produced. False for modes that carry no coverage (colour bitmaps).
bool readCoverage(FT_Library library, const FT_Bitmap& bitmap, std::vector<unsigned char>& out)
{
    const int width = static_cast<int>(bitmap.width);
    const int rows = static_cast<int>(bitmap.rows);
    out.assign(static_cast<size_t>(width) * rows, 0);
    if (width == 0 || rows == 0)
        return true;

    FT_Bitmap converted;
    FT_Bitmap_Init(&converted);
    const FT_Bitmap* source = &bitmap;
    int levels = bitmap.num_grays;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) {
        if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO && bitmap.pixel_mode != FT_PIXEL_MODE_GRAY2 &&
            bitmap.pixel_mode != FT_PIXEL_MODE_GRAY4)
            return false;
        if (FT_Bitmap_Convert(library, &bitmap, &converted, 1) != 0) {
            FT_Bitmap_Done(library, &converted);
            return false;
        }
        source = &converted;
        levels = converted.num_grays;
    }

    // A negative pitch stores the rows bottom-up from the start of the buffer.
    const int pitch = source->pitch;
    const int stride = pitch < 0 ? -pitch : pitch;
    const int maximum = std::max(levels - 1, 1);
    for (int r = 0; r < rows; ++r) {
        const unsigned char* row = source->buffer + static_cast<size_t>(pitch < 0 ? rows - 1 - r : r) * stride;
        unsigned char* target = out.data() + static_cast<size_t>(r) * width;
        if (maximum == 255)
            std::memcpy(target, row, static_cast<size_t>(width));
        else
            for (int c = 0; c < width; ++c)
                target[c] = static_cast<unsigned char>(std::min(row[c], static_cast<unsigned char>(maximum)) * 255 /
                                                       maximum);
    }
    FT_Bitmap_Done(library, &converted);
    return true;
}

/// Whether a cell for a glyph of the size can still join cells of the area taken in an atlas
/// of the largest size: no wider or taller than the atlas, nor more texels than it has left.
bool fitsAtlas(long long width, long long rows, long long areaTaken)
{
    const long long side = Font::MaxAtlasSize;
    return width + Padding <= side && rows + Padding <= side && areaTaken + cellArea(width, rows) <= side * side;
}

/// Loads and renders one glyph, unless the box of its outline shows that its bitmap cannot
/// join the cells of the area already taken: then the font is refused before the glyph is
/// rendered. The box rounded out to whole pixels is the bitmap the smooth renderer fills. A
/// bitmap with pixels but no data for them refuses the font too, naming the font's character
/// of the glyph (`character`, the first of the set to map to the glyph, when it is not glyph 0).
RenderedGlyph renderGlyph(const FreeTypeFace& freeType, FT_UInt index, char character, long long areaTaken,
                          int pointSize)
{
    RenderedGlyph glyph;
    const FT_Face face = freeType.face();
    if (FT_Load_Glyph(face, index, LoadFlags) != 0)
        return glyph;
    const FT_GlyphSlot slot = face->glyph;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_BBox box;
        FT_Outline_Get_CBox(&slot->outline, &box);
        const long long width = (((box.xMax + 63) & -64) - (box.xMin & -64)) / 64;
        const long long rows = (((box.yMax + 63) & -64) - (box.yMin & -64)) / 64;
        if (!fitsAtlas(width, rows, areaTaken))
            throw atlasTooSmall(pointSize);
    }
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0 || slot->format != FT_GLYPH_FORMAT_BITMAP)
        return glyph;
    // Mended: a damaged font (a BDF character with a box but no BITMAP section) renders to a
    // bitmap of rows and width without any pixels, its buffer null and its pitch 0, and reading
    // its coverage went through the null buffer. A bitmap with rows and width needs a buffer
    // and rows at least as long as its width takes; an empty one (a space) needs neither.
    const FT_Bitmap& bitmap = slot->bitmap;
    const long long stride = bitmap.pitch < 0 ? -static_cast<long long>(bitmap.pitch) : bitmap.pitch;
    if (bitmap.width > 0 && bitmap.rows > 0 && (!bitmap.buffer || stride < rowBytes(bitmap)))
        throw damagedGlyph(face, bitmap, stride, index, character, pointSize);
    glyph.loaded = true;
    glyph.width = static_cast<int>(slot->bitmap.width);
    glyph.rows = static_cast<int>(slot->bitmap.rows);
    glyph.metrics = slot->metrics;
    glyph.drawable = readCoverage(freeType.library(), slot->bitmap, glyph.coverage);
    return glyph;
}

/// The first of 8, 16, ..., 2048 not below the value, else 4096.
int powerOfTwoSide(int value)
{
    for (int side = 8; side <= 2048; side *= 2)
        if (side >= value)
            return side;
    return 4096;
}

bool nonPowerOfTwoSupported()
{
    Renderer* renderer = Renderer::Get();
    return renderer && renderer->getNonPowerOf2TexturesSupported();
}

ZylEngine::Services::ResourceManager& resourceManager()
{
    auto* manager =
        dynamic_cast<ZylEngine::Services::ResourceManager*>(ZylEngine::Core::Get().getService("ResourceManager"));
    if (!manager)
        throw ZylEngine::Exception("The service ResourceManager is not a resource manager");
    return *manager;
}

} // namespace

Font::Font()
{
    mGlyphs[0] = Glyph();
    mLines.reserve(256);
}

Font::~Font() = default;

void* Font::factory(const ZylEngine::Tools::ValueMap&) { return new Font(); }

void Font::registerClass()
{
    ZylEngine::Services::ClassFactory::Get().addClass<Font>(getClassNameStatic(), "RefCounted,Resource");
}

Texture* Font::getTexture() const { return mTexture.get(); }

const Glyph& Font::getGlyph(uint32_t code) const
{
    const auto found = mGlyphs.find(code);
    if (found != mGlyphs.end())
        return found->second;
    return mGlyphs.at(0);
}

void Font::clearGlyphs()
{
    mGlyphs.clear();
    mGlyphs[0] = Glyph();
}

void Font::_finalize(ZylEngine::Base::Stream* stream, void*)
{
    const FontID id(getResourceID());
    std::vector<unsigned char> bytes;
    if (stream) {
        bytes.resize(static_cast<size_t>(std::max(stream->getBytesLeft(), 0L)));
        stream->readExact(bytes.data(), static_cast<long>(bytes.size()), "the font file");
    }

    Image atlas;
    Font built;
    built.buildAtlas(bytes.data(), bytes.size(), id.size, atlas);

    ZylEngine::Tools::RefPointer<Texture> texture(
        dynamic_cast<Texture*>(resourceManager().createResource(Texture::getClassNameStatic(), "")));
    if (!texture)
        throw ZylEngine::Exception("The resource class Texture made no texture for the font " + getResourceID());
    texture->upload(atlas, false);

    for (const auto& [code, glyph] : built.mGlyphs)
        if (code != 0)
            mGlyphs[code] = glyph;
    mMaxGlyphHeight = built.mMaxGlyphHeight;
    mMaxBearingY = built.mMaxBearingY;
    mTexture = texture;
}

void Font::buildAtlas(const unsigned char* data, size_t size, int pointSize, Image& atlas)
{
    FreeTypeFace freeType(data, size);
    FT_Face face = freeType.face();
    if (pointSize < 1 || pointSize > MaxFontSize ||
        FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(pointSize) * 64, 96, 96) != 0)
        throw ZylEngine::Exception("Unable to set font size");

    // Measure: the bitmap size of every character the font can render. Mended: each character
    // was rendered to learn its size (and again to be drawn), so a font whose glyph 0, the one
    // every character the font lacks maps to, was thousands of texels across rendered it some
    // 90 times, for half a minute on the main thread, before the atlas refused the font. Each
    // distinct glyph is now rendered once, and only after its outline shows that it fits.
    std::map<FT_UInt, RenderedGlyph> rendered;
    FT_UInt indices[GlyphCount];
    GlyphCell cells[GlyphCount];
    long long areaTaken = 0;
    for (int i = 0; i < GlyphCount; ++i) {
        indices[i] = glyphIndex(face, GlyphSet[i]);
        auto found = rendered.find(indices[i]);
        if (found == rendered.end())
            found = rendered.emplace(indices[i], renderGlyph(freeType, indices[i], GlyphSet[i], areaTaken, pointSize))
                        .first;
        const RenderedGlyph& glyph = found->second;
        if (!glyph.loaded)
            continue;
        if (!fitsAtlas(glyph.width, glyph.rows, areaTaken))
            throw atlasTooSmall(pointSize);
        areaTaken += cellArea(glyph.width, glyph.rows);
        cells[i].loaded = true;
        cells[i].width = glyph.width;
        cells[i].rows = glyph.rows;
    }

    // Grow the atlas in steps of 16 texels across and twice the row height down until one
    // pass lays every glyph out.
    int width = 16;
    int height = 16;
    int rowHeight = 0;
    int used = 0;
    bool restart = true;
    while (restart) {
        restart = false;
        int x = 0;
        for (int i = 0; i < GlyphCount && !restart; ++i) {
            if (!cells[i].loaded)
                continue;
            const int g = cells[i].rows + Padding;
            if (g > rowHeight) {
                rowHeight = g;
                used = (i + 1) * rowHeight;
            }
            const int w = cells[i].width + Padding;
            x += w;
            if (x >= width) {
                width += 16;
                x = w;
                used += rowHeight;
                if (used >= height) {
                    height += 2 * rowHeight;
                    used = rowHeight;
                    restart = true;
                }
            }
        }
    }

    // The drawing pass wraps at the final width; make sure every cell fits inside the atlas.
    int widest = 0;
    for (const GlyphCell& cell : cells)
        if (cell.loaded)
            widest = std::max(widest, cell.width + Padding);
    while (widest >= width)
        width += 16;
    int x = 0;
    int y = 0;
    for (GlyphCell& cell : cells) {
        if (!cell.loaded)
            continue;
        const int w = cell.width + Padding;
        if (x + w >= width) {
            x = 0;
            y += rowHeight;
        }
        cell.x = x;
        cell.y = y;
        x += w;
    }
    while (y + rowHeight > height)
        height += 2 * rowHeight;

    if (!nonPowerOfTwoSupported()) {
        width = powerOfTwoSide(width);
        height = powerOfTwoSide(height);
    }
    if (width > MaxAtlasSize || height > MaxAtlasSize || y + rowHeight > height)
        throw atlasTooSmall(pointSize);

    // Draw: white texels with the coverage in alpha.
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4, 0);
    GlyphMap glyphs;
    int maxBearing = 0;
    for (int i = 0; i < GlyphCount; ++i) {
        const GlyphCell& cell = cells[i];
        if (!cell.loaded)
            continue;
        const RenderedGlyph& glyph = rendered.at(indices[i]);
        if (!glyph.drawable)
            continue;
        // Clipped to the atlas.
        const int columns = std::min(cell.width, width - cell.x);
        const int rows = std::min(cell.rows, height - cell.y);
        for (int r = 0; r < rows; ++r) {
            const unsigned char* source = glyph.coverage.data() + static_cast<size_t>(r) * cell.width;
            unsigned char* target = pixels.data() + (static_cast<size_t>(cell.y + r) * width + cell.x) * 4;
            for (int c = 0; c < columns; ++c, target += 4) {
                target[0] = 255;
                target[1] = 255;
                target[2] = 255;
                target[3] = source[c];
            }
        }
        const ZylEngine::Math::Rectangle area(static_cast<float>(cell.x), static_cast<float>(cell.y),
                                              static_cast<float>(cell.x + cell.width),
                                              static_cast<float>(cell.y + rowHeight - Padding));
        const int bearingY = static_cast<int>(glyph.metrics.horiBearingY >> 6);
        glyphs[static_cast<unsigned char>(GlyphSet[i])] =
            Glyph(area, static_cast<float>(glyph.metrics.horiAdvance >> 6),
                  static_cast<float>(glyph.metrics.horiBearingX >> 6), static_cast<float>(-bearingY));
        maxBearing = std::max(maxBearing, bearingY);
    }
    const auto space = glyphs.find(' ');
    if (space != glyphs.end()) {
        Glyph tab = space->second;
        tab.advance *= 4.0f;
        glyphs['\t'] = tab;
    }

    atlas.setData(pixels.data(), width, height, 1, PixelFormat::BGRA8);
    for (const auto& [code, glyph] : glyphs)
        mGlyphs[code] = glyph;
    mMaxGlyphHeight = static_cast<uint32_t>(rowHeight);
    mMaxBearingY = maxBearing;
}

} // namespace ZylGraphics
