// Writes the GUI's pictures, the glyph script and the sky texture under a media folder:
// procedural shapes only.
// Usage: zyl-guimedia <media folder>

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ZylTool/CommandLine.h"

namespace {

namespace fs = std::filesystem;

// Draws the interface pictures from small formulas and saves them as PNG files, plus one plain
// DDS. Each drawing function fills a Canvas, using paint for shapes given as an inside test or
// shade for a colour worked out per pixel, and hands it to writePng, which turns the floats into
// bytes. Both writers resolve their names against gRoot, so it has to be set before any of them
// runs. No picture is read in and no outside source of chance is used, so a run repeats the same
// shapes.
struct Rgba {
    // Components run from 0 to 1 and colour is not multiplied by alpha; the default is fully
    // transparent.
    float r = 0, g = 0, b = 0, a = 0;
};

[[noreturn]] void fail(const std::string& what)
{
    throw ZylTool::Failure(what);
}

/// A picture of float RGBA pixels with "over" painting of coverage functions.
class Canvas {
public:
    // Pixels start transparent, stored row by row from the top. The width is widened first so that
    // the product is not computed in int.
    Canvas(int width, int height) : width(width), height(height), pixels(size_t(width) * height) {}

    /// Paints colour where coverage(x, y) > 0, antialiased by 4 x 4 samples per pixel.
    void paint(const Rgba& color, const std::function<bool(float, float)>& inside)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                int hits = 0;
                // The samples lie at 0.125, 0.375, 0.625 and 0.875 in each direction and each hit
                // adds 1, so a shape holding 8 of the 16 covers the pixel by 0.5. The test runs 16
                // times per pixel, 3.2 million times for one shape on a 500 x 400 canvas.
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx)
                        hits += inside(float(x) + (float(sx) + 0.5f) / 4.0f, float(y) + (float(sy) + 0.5f) / 4.0f);
                if (hits)
                    over(x, y, color, float(hits) / 16.0f);
            }
    }

    /// Paints a colour computed per pixel centre.
    void shade(const std::function<Rgba(float, float)>& color)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const Rgba c = color(float(x) + 0.5f, float(y) + 0.5f);
                // Full coverage still blends by the colour's own alpha. On a fresh canvas the
                // result is the colour itself, which is how the vignette keeps its varying alpha.
                over(x, y, c, 1.0f);
            }
    }

    // Lays c over the pixel. Colours are weighted by alpha and divided by the resulting alpha, so
    // white at 0.5 over opaque black gives opaque grey 0.5, while over an empty pixel it stays
    // white with alpha 0.5. x and y must lie inside the canvas, as they are not checked.
    void over(int x, int y, const Rgba& c, float coverage)
    {
        Rgba& d = pixels[size_t(y) * width + x];
        const float a = std::clamp(c.a * coverage, 0.0f, 1.0f);
        const float out = a + d.a * (1.0f - a);
        // Both alphas are 0 here, and the divisions below would be by zero.
        if (out <= 0.0f) {
            d = Rgba();
            return;
        }
        d.r = (c.r * a + d.r * d.a * (1.0f - a)) / out;
        d.g = (c.g * a + d.g * d.a * (1.0f - a)) / out;
        d.b = (c.b * a + d.b * d.a * (1.0f - a)) / out;
        d.a = out;
    }

    // Gives 4 bytes per pixel, red, green, blue, alpha, in row order; writePng relies on that for
    // its row offsets. Values are clamped and rounded, so 0.5 becomes 128.
    std::vector<uint8_t> bytes() const
    {
        std::vector<uint8_t> out;
        out.reserve(pixels.size() * 4);
        for (const Rgba& p : pixels)
            for (float v : {p.r, p.g, p.b, p.a})
                out.push_back(uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)));
        return out;
    }

    int width, height;
    std::vector<Rgba> pixels;
};

fs::path gRoot;

void writePng(const std::string& name, const Canvas& canvas)
{
    const fs::path path = gRoot / name;
    // Lets the drawing functions name any subfolder without preparing it.
    fs::create_directories(path.parent_path());
    FILE* file = std::fopen(path.string().c_str(), "wb");
    if (!file)
        fail("cannot write " + path.string());
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // setjmp returns 0 on the first pass. When a later libpng call fails, libpng jumps back here
    // with another value and the function ends in fail, so this must stand before the calls that
    // write.
    if (!png || !info || setjmp(png_jmpbuf(png)))
        fail("libpng failed on " + name);
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(canvas.width), png_uint_32(canvas.height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const std::vector<uint8_t> bytes = canvas.bytes();
    // Row y starts at y * width * 4: in a strip 120 pixels wide, row 1 begins at byte 480.
    for (int y = 0; y < canvas.height; ++y)
        png_write_row(png, bytes.data() + size_t(y) * canvas.width * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

/// An uncompressed 32-bit DDS (A8R8G8B8, one level).
void writeDds(const std::string& name, int width, int height, const Rgba& color)
{
    std::vector<uint8_t> out;
    // Writes the low byte first whatever the machine's own order: 124 becomes 7c 00 00 00.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    };
    out.insert(out.end(), {'D', 'D', 'S', ' '});
    u32(124);                       // header size
    u32(0x1 | 0x2 | 0x4 | 0x8 | 0x1000); // caps, height, width, pitch, pixel format
    u32(uint32_t(height));
    u32(uint32_t(width));
    u32(uint32_t(width) * 4);       // pitch
    u32(0);                         // depth
    u32(0);                         // mipmap count
    // Reserved words. They keep the header at its stated length: 7 words before them, these 11, 8
    // for the pixel format and 5 after it make 31 words, or 124 bytes.
    for (int i = 0; i < 11; ++i)
        u32(0);
    u32(32);                        // pixel format size
    u32(0x1 | 0x40);                // alpha pixels, RGB
    u32(0);                         // no four-cc
    u32(32);                        // bits
    // The masks for red, green, blue and alpha. As words are stored low byte first, a pixel lies
    // in the file as blue, green, red, alpha, the order the loop below inserts.
    u32(0x00ff0000);
    u32(0x0000ff00);
    u32(0x000000ff);
    u32(0xff000000);
    u32(0x1000);                    // texture
    u32(0);
    u32(0);
    u32(0);
    u32(0);
    auto byte = [](float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    // A 4 x 4 picture adds 64 bytes, so with the 4-byte mark and the 124-byte header the file has
    // 192.
    for (int i = 0; i < width * height; ++i)
        out.insert(out.end(), {byte(color.b), byte(color.g), byte(color.r), byte(color.a)});
    const fs::path path = gRoot / name;
    fs::create_directories(path.parent_path());
    FILE* file = std::fopen(path.string().c_str(), "wb");
    if (!file || std::fwrite(out.data(), 1, out.size(), file) != out.size())
        fail("cannot write " + path.string());
    std::fclose(file);
}

float length(float x, float y) { return std::sqrt(x * x + y * y); }

/// The game's crest: a ring, a diamond and two sweeping arcs, centred in the canvas.
void crest(Canvas& c, const Rgba& main, const Rgba& accent, float scale)
{
    // Measures below are fractions of scale, so one shape serves each size: at 150 the ring runs
    // from radius 129 to 150.
    const float cx = c.width * 0.5f, cy = c.height * 0.5f;
    const float r = scale;
    c.paint(main, [&](float x, float y) {
        const float d = length(x - cx, y - cy);
        return d < r && d > r * 0.86f;
    });
    // A sum of scaled distances below 1 is a diamond, here 82.5 wide and 120 high from the centre
    // at scale 150.
    c.paint(accent, [&](float x, float y) { return std::fabs(x - cx) / (r * 0.55f) + std::fabs(y - cy) / (r * 0.8f) < 1.0f; });
    // Painted after the larger diamond, so it covers the middle and leaves an accent border.
    c.paint(main, [&](float x, float y) { return std::fabs(x - cx) / (r * 0.3f) + std::fabs(y - cy) / (r * 0.5f) < 1.0f; });
    // Each arc is cut from a ring centred 0.9 r to one side; multiplying by side mirrors the test
    // that keeps only its outer part. The arcs reach 1.65 r from the middle, 247.5 at scale 150,
    // just inside half of the 500 pixel canvas. A larger scale on the same width would cut them
    // off.
    for (int side : {-1, 1})
        c.paint(accent, [&](float x, float y) {
            const float d = length(x - (cx + side * r * 0.9f), y - cy);
            return d < r * 0.75f && d > r * 0.68f && (x - cx) * side > r * 0.75f;
        });
}

void logos()
{
    for (const char* name : {"textures/logo.png", "core/textures/logo.png"}) {
        Canvas c(500, 400);
        crest(c, Rgba{0.62f, 0.42f, 0.86f, 1.0f}, Rgba{0.95f, 0.9f, 1.0f, 0.9f}, 150.0f);
        writePng(name, c);
    }
    Canvas white(400, 320);
    crest(white, Rgba{1, 1, 1, 1}, Rgba{1, 1, 1, 0.6f}, 120.0f);
    writePng("textures/SerkalaLogoWhite.png", white);
    // The program's window icon.
    Canvas icon(64, 64);
    crest(icon, Rgba{0.62f, 0.42f, 0.86f, 1.0f}, Rgba{0.95f, 0.9f, 1.0f, 0.9f}, 19.0f);
    writePng("textures/icon.png", icon);

    // The maker's mark: a bar of three rising blocks on a band, 150 x 38.
    Canvas maker(150, 38);
    maker.paint(Rgba{0.1f, 0.1f, 0.14f, 0.85f}, [](float x, float y) { return y > 4 && y < 34 && x > 2 && x < 148; });
    // The blocks start at x = 12, 26 and 40 and are 10 wide. They share the lower edge at y = 30,
    // and their tops are at 22, 15 and 8, since y grows downwards.
    for (int i = 0; i < 3; ++i)
        maker.paint(Rgba{0.85f, 0.7f, 0.35f, 1.0f}, [i](float x, float y) {
            const float left = 12.0f + i * 14.0f;
            return x > left && x < left + 10.0f && y < 30.0f && y > 22.0f - i * 7.0f;
        });
    maker.paint(Rgba{0.85f, 0.85f, 0.9f, 1.0f}, [](float x, float y) { return x > 62 && x < 140 && y > 17 && y < 21; });
    writePng("core/textures/halvernlogo.png", maker);
}

void vignette()
{
    Canvas c(256, 256);
    c.shade([](float x, float y) {
        // Distance from the centre in half widths: 1 at the middle of an edge, about 1.41 in a
        // corner.
        const float d = length((x - 128.0f) / 128.0f, (y - 128.0f) / 128.0f);
        // Alpha stays 0 up to d = 0.45 and is full from 1.2, with a smooth curve between. At the
        // middle of an edge d = 1 gives t = 0.733 and alpha of about 0.82.
        const float t = std::clamp((d - 0.45f) / 0.75f, 0.0f, 1.0f);
        return Rgba{0.05f, 0.05f, 0.05f, t * t * (3.0f - 2.0f * t)};
    });
    writePng("core/textures/vignette.png", c);
}

/// 40 x 40 frames side by side: normal, hover, pressed.
void cameraStrip(const std::string& name, const std::function<bool(float, float)>& glyph)
{
    Canvas c(120, 40);
    const Rgba backs[3] = {{0.1f, 0.08f, 0.14f, 0.75f}, {0.3f, 0.2f, 0.42f, 0.9f}, {0.45f, 0.2f, 0.6f, 1.0f}};
    const Rgba marks[3] = {{0.85f, 0.85f, 0.9f, 1.0f}, {1, 1, 1, 1}, {1, 0.95f, 0.75f, 1.0f}};
    for (int f = 0; f < 3; ++f) {
        const float ox = f * 40.0f;
        c.paint(backs[f], [&](float x, float y) { return length(x - ox - 20.0f, y - 20.0f) < 18.0f; });
        // The glyph gets coordinates from the frame's centre, -20 to 20. The range test keeps it
        // inside its own frame, as all three share one canvas.
        c.paint(marks[f], [&](float x, float y) { return x >= ox && x < ox + 40.0f && glyph(x - ox - 20.0f, y - 20.0f); });
    }
    writePng("ui/cameracontrols/" + name, c);
}

void cameraControls()
{
    // Triangles pointing each way, and a plus and a minus for zoom.
    auto arrow = [](float dx, float dy) {
        return [dx, dy](float x, float y) {
            // The direction must have length 1. The triangle's tip is at along = 8; at the base,
            // along = -7, it reaches (8 + 7) * 0.6 = 9 to either side. As y grows downwards, up is
            // (0, -1).
            const float along = x * dx + y * dy;
            const float across = std::fabs(-x * dy + y * dx);
            return along > -7.0f && along < 8.0f && across < (8.0f - along) * 0.6f;
        };
    };
    cameraStrip("left.png", arrow(-1, 0));
    cameraStrip("right.png", arrow(1, 0));
    cameraStrip("up.png", arrow(0, -1));
    cameraStrip("down.png", arrow(0, 1));
    cameraStrip("in.png", [](float x, float y) {
        return (std::fabs(x) < 9.0f && std::fabs(y) < 2.0f) || (std::fabs(y) < 9.0f && std::fabs(x) < 2.0f);
    });
    cameraStrip("out.png", [](float x, float y) { return std::fabs(x) < 9.0f && std::fabs(y) < 2.0f; });
}

void ornaments()
{
    Canvas close(16, 16);
    close.paint(Rgba{1, 1, 1, 1}, [](float x, float y) {
        // Two diagonals, x = y and x + y = 16, cut off 3 pixels from each edge.
        return (std::fabs(x - y) < 1.6f || std::fabs(x + y - 16.0f) < 1.6f) && x > 3 && x < 13 && y > 3 && y < 13;
    });
    writePng("core/themes/serkala2/close.png", close);
    for (int corner = 0; corner < 2; ++corner) {
        Canvas c(32, 32);
        c.paint(Rgba{0.7f, 0.55f, 0.9f, 0.9f}, [corner](float x, float y) {
            // Turns the picture by 180 degrees, so one shape serves both corners: (31, 31) is
            // tested as (1, 1).
            if (corner == 1) {
                x = 32.0f - x;
                y = 32.0f - y;
            }
            return (x < 3.0f && y < 28.0f) || (y < 3.0f && x < 28.0f) || length(x - 8.0f, y - 8.0f) < 3.0f;
        });
        writePng(corner == 0 ? "core/themes/serkala2/decor-tl.png" : "core/themes/serkala2/decor-br.png", c);
    }
}

/// The glyphs of the game-world script: one white rune on transparent per Latin letter and
/// per letter group, 80 to 120 pixels tall (heights vary by glyph), drawn from a few strokes
/// chosen by the glyph's name.
void veskariScript()
{
    // 26 letters and 5 groups make 31 files, each named after its key.
    std::vector<std::string> keys;
    for (char c = 'a'; c <= 'z'; ++c)
        keys.emplace_back(1, c);
    for (const char* group : {"ar", "sh", "th", "ch", "ou"})
        keys.emplace_back(group);
    for (const std::string& key : keys) {
        // A hash of the name seeds the generator, so a name gives the same glyph in each run and
        // does not depend on the other keys.
        uint32_t hash = 2166136261u;
        for (char c : key)
            hash = (hash ^ uint32_t(uint8_t(c))) * 16777619u;
        // A xorshift step whose result is also the next state. Adding, removing or moving a call
        // changes whatever is drawn afterwards in the glyph, so the order of calls below is part
        // of the script's look.
        auto next = [&hash]() {
            hash ^= hash << 13;
            hash ^= hash >> 17;
            hash ^= hash << 5;
            return hash;
        };
        const int height = 80 + int(next() % 41);
        // 36 to 60 pixels, and 10 more for a group of letters.
        const int width = 36 + int(next() % 25) + (key.size() > 1 ? 10 : 0);
        Canvas c(width, height);
        const Rgba white{1, 1, 1, 1};
        const float stroke = 3.5f;
        const float cx = width * 0.5f;
        // The stem every glyph hangs from.
        c.paint(white, [&](float x, float y) { return std::fabs(x - cx) < stroke * 0.5f && y > 6 && y < height - 6; });
        // Two to four crossing strokes: bars, slants and rings at heights of their own.
        const int strokes = 2 + int(next() % 3);
        for (int i = 0; i < strokes; ++i) {
            // Heights run from 12 to height - 19, so a glyph 80 pixels tall has its strokes placed
            // between 12 and 61.
            const float y0 = 12.0f + float(next() % uint32_t(height - 30));
            const int kind = int(next() % 3);
            // A quarter of the width up to 0.44 of it on either side of the stem: 12.5 to 22
            // pixels at a width of 50.
            const float reach = width * (0.25f + float(next() % 20) / 100.0f);
            if (kind == 0)
                c.paint(white, [&](float x, float y) { return std::fabs(y - y0) < stroke * 0.5f && std::fabs(x - cx) < reach; });
            else if (kind == 1) {
                const float slope = (next() % 2 ? 1.0f : -1.0f) * 0.7f;
                c.paint(white, [&](float x, float y) {
                    return std::fabs((y - y0) - slope * (x - cx)) < stroke * 0.6f && std::fabs(x - cx) < reach;
                });
            } else {
                const float r = 6.0f + float(next() % 6);
                // The ring's centre lies one radius from the stem, left or right, so its rim
                // touches the stem's middle line.
                const float ox = cx + (next() % 2 ? r : -r);
                c.paint(white, [&](float x, float y) {
                    const float d = length(x - ox, y - y0);
                    return d < r && d > r - stroke;
                });
            }
        }
        writePng("ui/veskariscript/" + key + ".png", c);
    }
}

/// The sky's texture: tileable soft clouds, mostly light grey so the backdrop's tint shows.
void backgroundTexture()
{
    const int size = 256;
    Canvas c(size, size);
    const float tau = 6.2831853f;
    c.shade([&](float x, float y) {
        const float u = x / size, v = y / size;
        // Whole periods across the tile only, so the edges meet.
        float n = 0.5f * std::sin(tau * (u + 0.3f * std::sin(tau * v))) + 0.3f * std::sin(tau * (2.0f * v + u)) +
                  0.2f * std::sin(tau * (3.0f * u - 2.0f * v)) + 0.12f * std::sin(tau * (5.0f * u + 4.0f * v + 0.25f));
        // The four waves add up to at most 1.12 either way, so grey stays between about 0.71 and
        // 0.93 and the clamp does not cut the clouds.
        const float grey = std::clamp(0.82f + 0.1f * n, 0.0f, 1.0f);
        return Rgba{grey, grey, grey, 1.0f};
    });
    writePng("core/textures/background.png", c);
}

} // namespace

const char* const Usage =
    "zyl-guimedia <media folder>\n"
    "  writes the interface media under the folder, in the layout of the media tree: the vignette,\n"
    "  the logos, the camera control buttons, ornaments, the veskari script glyphs and the menu\n"
    "  background. The folder is created when missing; files of the same names are replaced.\n"
    "options:\n"
    "  --quiet    no summary line\n"
    "  -h, --help this text\n";

int main(int argc, char** argv)
{
    ZylTool::Tool tool("zyl-guimedia", Usage);
    return tool.run(argc, argv, [&](ZylTool::Arguments& arguments) {
        gRoot = arguments.positional(1, 1)[0];
        std::filesystem::create_directories(gRoot);
        vignette();
        writeDds("core/textures/white.dds", 4, 4, Rgba{1, 1, 1, 1});
        logos();
        cameraControls();
        ornaments();
        veskariScript();
        backgroundTexture();
        tool.summary("interface media written to " + gRoot.string() + " in " +
                     ZylTool::formatSeconds(tool.elapsed()));
        return 0;
    });
}
