// Glyph-atlas build time of DejaVu Sans at 14 and 48 points: FreeType rasterisation of the
// printable ASCII characters, the atlas layout and the coverage copy into the BGRA8 image.
// This is the main-thread stall each font size costs at load, before the texture upload.

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <vector>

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

void BM_GlyphAtlas(benchmark::State& state)
{
    const std::vector<unsigned char>& bytes = fontBytes();
    if (bytes.empty()) {
        state.SkipWithError("DejaVuSans.ttf is not installed (fonts-dejavu-core)");
        return;
    }
    const int size = static_cast<int>(state.range(0));
    int width = 0;
    int height = 0;
    for (auto _ : state) {
        ZylEngine::Tools::RefPointer<ZylGraphics::Font> font(new ZylGraphics::Font());
        ZylGraphics::Image atlas;
        font->buildAtlas(bytes.data(), bytes.size(), size, atlas);
        benchmark::DoNotOptimize(atlas.getData());
        width = atlas.getWidth();
        height = atlas.getHeight();
    }
    state.counters["atlas_width"] = width;
    state.counters["atlas_height"] = height;
}

BENCHMARK(BM_GlyphAtlas)->Arg(14)->Arg(48)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
