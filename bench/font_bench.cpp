// Glyph-atlas build time of DejaVu Sans at 14 and 48 points: FreeType rasterisation of the
// printable ASCII characters, the atlas layout and the coverage copy into the BGRA8 image.
// This is the main-thread stall each font size costs at load, before the texture upload. Every
// timed build's atlas must hold, in each character's cell, FreeType's own rendering of that
// character (loaded and rendered by FreeType here, untimed, as the font loads its glyphs);
// otherwise the benchmark stops and the program exits with status 1.

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/Check.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Text/Font.h"

namespace {

const char* const FontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

const std::vector<unsigned char>& fontBytes()
{
    static const std::vector<unsigned char> bytes = [] {
        std::ifstream in(FontPath, std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

/// One printable character as FreeType renders it by itself: coverage, width × rows bytes, top
/// row first.
struct Rendered {
    char character = 0;
    int width = 0;
    int rows = 0;
    std::vector<unsigned char> coverage;
};

/// Every printable character at the size, loaded and rendered by FreeType with the auto-hinter
/// as the font resource loads its glyphs; empty with `error` set when FreeType fails.
std::vector<Rendered> renderedByFreeType(const std::vector<unsigned char>& bytes, int pointSize, std::string& error)
{
    std::vector<Rendered> glyphs;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        error = "FreeType did not start";
        return glyphs;
    }
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) != 0 ||
        FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(pointSize) * 64, 96, 96) != 0) {
        error = "FreeType did not open the font at its size";
    } else {
        for (char c = 32; c < 127 && error.empty(); ++c) {
            if (FT_Load_Char(face, static_cast<unsigned char>(c), FT_LOAD_RENDER | FT_LOAD_FORCE_AUTOHINT) != 0 ||
                face->glyph->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) {
                error = std::string("FreeType did not render '") + c + "' in 8-bit coverage";
                break;
            }
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            Rendered glyph;
            glyph.character = c;
            glyph.width = static_cast<int>(bitmap.width);
            glyph.rows = static_cast<int>(bitmap.rows);
            for (int r = 0; r < glyph.rows; ++r)
                glyph.coverage.insert(glyph.coverage.end(), bitmap.buffer + r * bitmap.pitch,
                                      bitmap.buffer + r * bitmap.pitch + glyph.width);
            glyphs.push_back(std::move(glyph));
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    if (!error.empty())
        glyphs.clear();
    return glyphs;
}

/// "" when each character's cell in the atlas is as wide as FreeType's bitmap of it and holds
/// that bitmap's coverage in alpha from its top row, with nothing in the rows below; else what
/// differs first.
std::string atlasDiffers(const ZylGraphics::Font& font, const ZylGraphics::Image& atlas,
                         const std::vector<Rendered>& expected)
{
    const int width = atlas.getWidth(), height = atlas.getHeight();
    const unsigned char* texels = atlas.getData();
    if (width <= 0 || height <= 0 || !texels)
        return "the atlas is empty";
    for (const Rendered& glyph : expected) {
        const ZylEngine::Math::Rectangle& area = font.getGlyph(static_cast<unsigned char>(glyph.character)).area;
        const std::string name = std::string("'") + glyph.character + "'";
        const int left = int(area.left), top = int(area.top), rows = int(area.getHeight());
        if (int(area.getWidth()) != glyph.width || rows < glyph.rows || left < 0 || top < 0 ||
            left + glyph.width > width || top + rows > height)
            return "the cell of " + name + " does not fit FreeType's bitmap of " + std::to_string(glyph.width) +
                   " x " + std::to_string(glyph.rows) + " pixels";
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < glyph.width; ++x) {
                const int want = y < glyph.rows ? glyph.coverage[size_t(y) * size_t(glyph.width) + size_t(x)] : 0;
                const int got = texels[(size_t(top + y) * size_t(width) + size_t(left + x)) * 4 + 3];
                if (got != want)
                    return "the atlas's " + name + " has alpha " + std::to_string(got) + " at row " +
                           std::to_string(y) + ", column " + std::to_string(x) + " where FreeType renders " +
                           std::to_string(want);
            }
    }
    return {};
}

void BM_GlyphAtlas(benchmark::State& state)
{
    const std::vector<unsigned char>& bytes = fontBytes();
    if (bytes.empty()) {
        ZylBench::fail(state, "DejaVuSans.ttf is not installed (fonts-dejavu-core)");
        return;
    }
    const int size = static_cast<int>(state.range(0));
    // Untimed: FreeType's own rendering of every character, which every timed atlas must hold.
    std::string error;
    const std::vector<Rendered> expected = renderedByFreeType(bytes, size, error);
    if (!error.empty()) {
        ZylBench::fail(state, error);
        return;
    }
    int width = 0;
    int height = 0;
    for (auto _ : state) {
        ZylEngine::Tools::RefPointer<ZylGraphics::Font> font(new ZylGraphics::Font());
        ZylGraphics::Image atlas;
        font->buildAtlas(bytes.data(), bytes.size(), size, atlas);
        benchmark::DoNotOptimize(atlas.getData());
        width = atlas.getWidth();
        height = atlas.getHeight();
        // Untimed: the build gave FreeType's glyphs.
        state.PauseTiming();
        const std::string difference = atlasDiffers(*font, atlas, expected);
        state.ResumeTiming();
        if (!ZylBench::expect(state, difference.empty(), difference))
            return;
    }
    state.counters["atlas_width"] = width;
    state.counters["atlas_height"] = height;
}

BENCHMARK(BM_GlyphAtlas)->Arg(14)->Arg(48)->Unit(benchmark::kMillisecond);

} // namespace

ZYL_BENCHMARK_MAIN();
