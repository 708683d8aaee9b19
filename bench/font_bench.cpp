// Glyph-atlas build time of DejaVu Sans at 14 and 48 points: FreeType rasterisation of the
// printable ASCII characters, the atlas layout and the coverage copy into the BGRA8 image.
// This is the main-thread stall each font size costs at load, before the texture upload. Every
// timed build must give the atlas of an untimed one, in which each letter and digit has coverage;
// otherwise the benchmark stops and the program exits with status 1.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/Check.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Text/Font.h"

namespace {

const std::vector<unsigned char>& fontBytes()
{
    static const std::vector<unsigned char> bytes = [] {
        std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

/// "" when every letter and digit has a cell with coverage (alpha) in the atlas, else the first
/// character without one.
std::string missingGlyph(const ZylGraphics::Font& font, const ZylGraphics::Image& atlas)
{
    const int width = atlas.getWidth(), height = atlas.getHeight();
    if (width <= 0 || height <= 0 || !atlas.getData())
        return "the atlas is empty";
    for (const char* set : {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz", "0123456789"})
        for (const char* c = set; *c; ++c) {
            const ZylEngine::Math::Rectangle& area = font.getGlyph(static_cast<unsigned char>(*c)).area;
            bool covered = false;
            for (int y = std::max(0, int(area.top)); !covered && y < std::min(height, int(area.bottom)); ++y)
                for (int x = std::max(0, int(area.left)); !covered && x < std::min(width, int(area.right)); ++x)
                    covered = atlas.getData()[(size_t(y) * size_t(width) + size_t(x)) * 4 + 3] != 0;
            if (!covered)
                return std::string("the atlas has no coverage for '") + *c + "'";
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
    // Untimed: the atlas every timed build must give.
    ZylGraphics::Image reference;
    {
        ZylEngine::Tools::RefPointer<ZylGraphics::Font> font(new ZylGraphics::Font());
        font->buildAtlas(bytes.data(), bytes.size(), size, reference);
        if (const std::string missing = missingGlyph(*font, reference); !missing.empty()) {
            ZylBench::fail(state, missing);
            return;
        }
    }
    const size_t referenceBytes = size_t(reference.getWidth()) * size_t(reference.getHeight()) * 4;
    int width = 0;
    int height = 0;
    for (auto _ : state) {
        ZylEngine::Tools::RefPointer<ZylGraphics::Font> font(new ZylGraphics::Font());
        ZylGraphics::Image atlas;
        font->buildAtlas(bytes.data(), bytes.size(), size, atlas);
        benchmark::DoNotOptimize(atlas.getData());
        width = atlas.getWidth();
        height = atlas.getHeight();
        // Untimed: the build gave that atlas.
        state.PauseTiming();
        const bool same = width == reference.getWidth() && height == reference.getHeight() &&
                          std::memcmp(atlas.getData(), reference.getData(), referenceBytes) == 0;
        state.ResumeTiming();
        if (!ZylBench::expect(state, same, "a timed build's atlas differs from the first one's"))
            return;
    }
    state.counters["atlas_width"] = width;
    state.counters["atlas_height"] = height;
}

BENCHMARK(BM_GlyphAtlas)->Arg(14)->Arg(48)->Unit(benchmark::kMillisecond);

} // namespace

ZYL_BENCHMARK_MAIN();
