// Writes the small PNG and JPEG files the image tests decode, each next to a ".rgba" file
// holding the pixels the generator meant (8-bit red, green, blue, alpha, rows top-down).
// Usage: zyl-imagefixtures <output folder>

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <jpeglib.h>
#include <string>
#include <vector>

#include "ZylTool/CommandLine.h"

namespace {

// Makes test pictures pixel by pixel, often in two forms at once: samples packed for the encoder,
// and the RGBA bytes a decoder should return. The generators pass the first to writePng or
// writeJpeg and the second, where there is one, to writeFile under the same base name. The cut
// files and huge.jpg are made from files read back after they were written, so the order of the
// calls in writeAll matters. Every name is resolved against this folder, which therefore has to be
// set first.
std::string gFolder;

// Throws out through the generators and the callback given to tool.run, so the remaining fixtures
// are not written.
[[noreturn]] void fail(const std::string& what)
{
    throw ZylTool::Failure(what);
}

std::string pathOf(const std::string& name) { return gFolder + "/" + name; }

void writeFile(const std::string& name, const std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(pathOf(name).c_str(), "wb");
    if (!file)
        fail("cannot write " + name);
    // An empty list leaves an empty file. fwrite is skipped then, because data() of an empty
    // vector may be null.
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
        fail("short write of " + name);
    std::fclose(file);
}

std::vector<uint8_t> readFile(const std::string& name)
{
    FILE* file = std::fopen(pathOf(name).c_str(), "rb");
    if (!file)
        fail("cannot read " + name);
    std::vector<uint8_t> bytes;
    uint8_t block[4096];
    size_t count;
    // The last block is usually shorter than the buffer, so only count bytes are taken from it; a
    // count of 0 ends the loop.
    while ((count = std::fread(block, 1, sizeof block, file)) > 0)
        bytes.insert(bytes.end(), block, block + count);
    std::fclose(file);
    return bytes;
}

// ---------------------------------------------------------------------------------------------
// PNG

struct PngSpec {
    int width, height;
    // Bits per sample, not per pixel: RGB at 16 takes 6 bytes for each pixel.
    int bitDepth;
    int colorType;
    bool interlaced;
    // Left empty for colour types without a palette; writePng then writes no PLTE chunk.
    std::vector<png_color> palette;
    // Alpha of the palette entries from index 0 on. It may be shorter than the palette, and when
    // empty no tRNS chunk is written.
    std::vector<png_byte> transparency;
};

// Rows are packed as libpng expects them for the given colour type and bit depth
// (16-bit samples big-endian).
void writePng(const std::string& name, const PngSpec& spec, const std::vector<std::vector<uint8_t>>& rows)
{
    FILE* file = std::fopen(pathOf(name).c_str(), "wb");
    if (!file)
        fail("cannot write " + name);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, where setjmp then returns non-zero and the
    // function ends in fail.
    if (setjmp(png_jmpbuf(png)))
        fail("libpng failed on " + name);
    png_init_io(png, file);
    png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colorType,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!spec.palette.empty())
        png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
    if (!spec.transparency.empty())
        png_set_tRNS(png, info, spec.transparency.data(), static_cast<int>(spec.transparency.size()), nullptr);
    // libpng keeps these pointers and not the bytes, so both rows and this list must live until
    // png_write_png returns. There must be spec.height rows, because libpng takes the number from
    // the header. The cast only satisfies its signature.
    std::vector<png_bytep> pointers;
    for (const auto& row : rows)
        pointers.push_back(const_cast<png_bytep>(row.data()));
    png_set_rows(png, info, pointers.data());
    // Writes header, rows and end in one call and goes through the Adam7 passes itself, so
    // interlaced pictures need no other row layout.
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// The channel order is that of the ".rgba" files and also of 8-bit RGBA rows in a PNG, so the
// canvas and stroke pictures build their rows with it too.
void put(std::vector<uint8_t>& rgba, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    rgba.push_back(r);
    rgba.push_back(g);
    rgba.push_back(b);
    rgba.push_back(a);
}

void paletteWithTransparency()
{
    PngSpec spec{7, 5, 8, PNG_COLOR_TYPE_PALETTE, false, {}, {}};
    // Red ends at 231 and green at 46, so both fit a byte; blue would reach 737 and is cut to its
    // low 8 bits.
    for (int i = 0; i < 12; ++i)
        spec.palette.push_back({static_cast<png_byte>(i * 21), static_cast<png_byte>(255 - i * 19),
                                static_cast<png_byte>((i * 67) & 0xff)});
    // Fewer tRNS entries than palette entries: the rest are opaque.
    spec.transparency = {0, 40, 128, 200, 255, 17};
    std::vector<std::vector<uint8_t>> rows;
    std::vector<uint8_t> rgba;
    for (int y = 0; y < spec.height; ++y) {
        std::vector<uint8_t> row;
        for (int x = 0; x < spec.width; ++x) {
            // Each row starts 3 entries further on. The first three rows already use all 12
            // entries, with and without a tRNS value.
            int index = (x + 3 * y) % 12;
            row.push_back(static_cast<uint8_t>(index));
            const png_color& c = spec.palette[index];
            put(rgba, c.red, c.green, c.blue, index < 6 ? spec.transparency[index] : 255);
        }
        rows.push_back(row);
    }
    writePng("palette_trns.png", spec, rows);
    writeFile("palette_trns.rgba", rgba);
}

void palette4BitOpaque()
{
    PngSpec spec{9, 3, 4, PNG_COLOR_TYPE_PALETTE, false, {}, {}};
    for (int i = 0; i < 16; ++i)
        spec.palette.push_back({static_cast<png_byte>(i * 16), static_cast<png_byte>(i * 5),
                                static_cast<png_byte>(250 - i * 15)});
    std::vector<std::vector<uint8_t>> rows;
    std::vector<uint8_t> rgba;
    for (int y = 0; y < spec.height; ++y) {
        // Two pixels share a byte, so 9 pixels need 5 bytes and the low half of the last stays 0.
        std::vector<uint8_t> row((spec.width + 1) / 2, 0);
        for (int x = 0; x < spec.width; ++x) {
            int index = (x * 5 + y * 7) % 16;
            // The left pixel of a pair takes the high four bits. In row 0 the indices 0, 5, 10, 15
            // are packed as 05 af.
            row[x / 2] |= static_cast<uint8_t>(x % 2 == 0 ? index << 4 : index);
            const png_color& c = spec.palette[index];
            put(rgba, c.red, c.green, c.blue, 255);
        }
        rows.push_back(row);
    }
    writePng("palette4.png", spec, rows);
    writeFile("palette4.rgba", rgba);
}

// Grey of 1, 2 or 4 bits, packed most significant pixel first; width not a multiple of 8.
void lowBitGrey(int bits, const std::string& name)
{
    PngSpec spec{13, 4, bits, PNG_COLOR_TYPE_GRAY, false, {}, {}};
    const int levels = 1 << bits;
    const int perByte = 8 / bits;
    std::vector<std::vector<uint8_t>> rows;
    std::vector<uint8_t> rgba;
    for (int y = 0; y < spec.height; ++y) {
        // Rounded up to whole bytes: 13 pixels take 2 bytes at 1 bit and 7 bytes at 4 bits.
        std::vector<uint8_t> row((spec.width + perByte - 1) / perByte, 0);
        for (int x = 0; x < spec.width; ++x) {
            int value = (x * 3 + y * 5 + (x * y) % 3) % levels;
            // At 4 bits the shift is 4 for the left pixel and 0 for the right; at 1 bit it runs
            // from 7 down to 0. The bytes start at 0 because the values are joined in with |=.
            int shift = 8 - bits * (x % perByte + 1);
            row[x / perByte] |= static_cast<uint8_t>(value << shift);
            // Spreads the levels over 0 to 255. 255 divides evenly by 1, 3 and 15, so nothing is
            // lost: level 7 of 4 bits becomes 119.
            uint8_t grey = static_cast<uint8_t>(value * 255 / (levels - 1));
            put(rgba, grey, grey, grey, 255);
        }
        rows.push_back(row);
    }
    writePng(name + ".png", spec, rows);
    writeFile(name + ".rgba", rgba);
}

void rgb16()
{
    PngSpec spec{6, 4, 16, PNG_COLOR_TYPE_RGB, false, {}, {}};
    std::vector<std::vector<uint8_t>> rows;
    std::vector<uint8_t> rgba;
    for (int y = 0; y < spec.height; ++y) {
        std::vector<uint8_t> row;
        for (int x = 0; x < spec.width; ++x) {
            // High and low bytes differ, and low bytes above 0x80, so rounding would show.
            uint16_t channels[3] = {static_cast<uint16_t>((x * 40) << 8 | 0xff),
                                    static_cast<uint16_t>((y * 60 + 3) << 8 | 0x81),
                                    static_cast<uint16_t>((250 - x * y * 9) << 8 | 0xc4)};
            for (uint16_t c : channels) {
                row.push_back(static_cast<uint8_t>(c >> 8));
                row.push_back(static_cast<uint8_t>(c & 0xff));
            }
            // The expected value is the high byte alone. At x = 1 red is 0x28ff: the file holds 28
            // ff and the expected byte is 0x28, while rounding would give 0x29.
            put(rgba, channels[0] >> 8, channels[1] >> 8, channels[2] >> 8, 255);
        }
        rows.push_back(row);
    }
    writePng("rgb16.png", spec, rows);
    writeFile("rgb16.rgba", rgba);
}

void rgb8()
{
    PngSpec spec{5, 3, 8, PNG_COLOR_TYPE_RGB, false, {}, {}};
    std::vector<std::vector<uint8_t>> rows;
    std::vector<uint8_t> rgba;
    for (int y = 0; y < spec.height; ++y) {
        std::vector<uint8_t> row;
        for (int x = 0; x < spec.width; ++x) {
            // The largest values are 200, 200 and 6, so no channel wraps.
            uint8_t c[3] = {static_cast<uint8_t>(x * 50), static_cast<uint8_t>(y * 100), static_cast<uint8_t>(x ^ y)};
            row.insert(row.end(), c, c + 3);
            put(rgba, c[0], c[1], c[2], 255);
        }
        rows.push_back(row);
    }
    writePng("rgb8.png", spec, rows);
    writeFile("rgb8.rgba", rgba);
}

void greyAlpha8()
{
    PngSpec spec{4, 4, 8, PNG_COLOR_TYPE_GRAY_ALPHA, false, {}, {}};
    std::vector<std::vector<uint8_t>> rows;
    std::vector<uint8_t> rgba;
    for (int y = 0; y < spec.height; ++y) {
        std::vector<uint8_t> row;
        for (int x = 0; x < spec.width; ++x) {
            // Alpha falls from 255 to 72. Grey is stored as it is, not multiplied by alpha, and
            // the expected pixel repeats it in three channels.
            uint8_t grey = static_cast<uint8_t>(x * 80 + y), alpha = static_cast<uint8_t>(255 - y * 60 - x);
            row.push_back(grey);
            row.push_back(alpha);
            put(rgba, grey, grey, grey, alpha);
        }
        rows.push_back(row);
    }
    writePng("grey_alpha.png", spec, rows);
    writeFile("grey_alpha.rgba", rgba);
}

// An RGBA picture written twice, Adam7-interlaced and plain; odd sizes exercise every pass.
void interlacedTwins()
{
    PngSpec spec{17, 11, 8, PNG_COLOR_TYPE_RGB_ALPHA, false, {}, {}};
    std::vector<std::vector<uint8_t>> rows;
    std::vector<uint8_t> rgba;
    for (int y = 0; y < spec.height; ++y) {
        std::vector<uint8_t> row;
        for (int x = 0; x < spec.width; ++x) {
            // The alpha cast wraps in the far corner: at x = 16, y = 10 it is 255 - 286 = -31,
            // stored as 225. Row and expected pixel both come from c, so they still agree.
            uint8_t c[4] = {static_cast<uint8_t>(x * 15), static_cast<uint8_t>(y * 23), static_cast<uint8_t>((x * y * 7) & 0xff),
                            static_cast<uint8_t>(255 - ((x + y) * 11))};
            row.insert(row.end(), c, c + 4);
            put(rgba, c[0], c[1], c[2], c[3]);
        }
        rows.push_back(row);
    }
    writePng("rgba_plain.png", spec, rows);
    // Only this flag differs between the two files, so their expected pixels are the same.
    spec.interlaced = true;
    writePng("rgba_interlaced.png", spec, rows);
    writeFile("rgba_plain.rgba", rgba);
    writeFile("rgba_interlaced.rgba", rgba);
}

// Appends length, type, data and checksum, the numbers with the high byte first. type must have at
// least four characters, of which four are used. Empty data, as for IEND, gives a length of 0.
void appendChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    auto be32 = [&](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<uint8_t>(v >> shift));
    };
    be32(static_cast<uint32_t>(data.size()));
    // Taken after the length has been written, because the checksum covers the type and the data
    // but not the length.
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    be32(static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// A well-formed header that claims 60000 x 60000 RGBA pixels, then almost no data.
void hugePng()
{
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> header = {0, 0, 0xea, 0x60, 0, 0, 0xea, 0x60, 8, 6, 0, 0, 0};
    appendChunk(out, "IHDR", header);
    // Two bytes stand in for the picture, where a single row of that size would need 60000 * 4 + 1
    // = 240001. The whole would take about 14.4 billion bytes once decoded, so a reader has to
    // judge the header before it reserves memory.
    uint8_t raw[2] = {0, 0};
    std::vector<uint8_t> packed(64);
    // compress reads this as the room available and replaces it with the length written, hence the
    // resize afterwards.
    uLongf packedSize = packed.size();
    compress(packed.data(), &packedSize, raw, sizeof raw);
    packed.resize(packedSize);
    appendChunk(out, "IDAT", packed);
    appendChunk(out, "IEND", {});
    writeFile("huge.png", out);
}

// Copies the first keep bytes of a fixture that is already in the folder. keep must be below the
// file's size; otherwise nothing would be cut, and that counts as a failure.
void truncate(const std::string& from, const std::string& to, size_t keep)
{
    std::vector<uint8_t> bytes = readFile(from);
    if (keep >= bytes.size())
        fail("cannot truncate " + from);
    bytes.resize(keep);
    writeFile(to, bytes);
}

// ---------------------------------------------------------------------------------------------
// JPEG

void writeJpeg(const std::string& name, int width, int height, int components, J_COLOR_SPACE space,
               const std::vector<uint8_t>& pixels, int quality)
{
    FILE* file = std::fopen(pathOf(name).c_str(), "wb");
    if (!file)
        fail("cannot write " + name);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    // Must be set before jpeg_create_compress, which may already report errors through it. The
    // standard handler prints a message and ends the process on a fatal error, so the calls below
    // return only when they did not fail that way.
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    // The defaults depend on the input colour space, so that is set before, and the quality after,
    // as the defaults would replace it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // jpeg_write_scanlines moves next_scanline on, which ends the loop. pixels must hold width
        // * height * components bytes: with 32 RGB pixels to a row, row 2 starts at byte 192.
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + cinfo.next_scanline * width * components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(file);
}

// Smooth gradients, so a high-quality JPEG stays within a few levels of them.
void jpegs()
{
    const int width = 32, height = 24;
    std::vector<uint8_t> grey, rgb, rgba, greyRgba, cmyk;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The largest value is 40 + 124 + 46 = 210, and the colours below stay in range too. A
            // wrap to 0 would put a hard edge into the gradient, which JPEG reproduces badly.
            uint8_t g = static_cast<uint8_t>(40 + x * 4 + y * 2);
            grey.push_back(g);
            put(greyRgba, g, g, g, 255);
            uint8_t c[3] = {static_cast<uint8_t>(30 + x * 6), static_cast<uint8_t>(200 - y * 6), static_cast<uint8_t>(90 + x + y * 3)};
            rgb.insert(rgb.end(), c, c + 3);
            put(rgba, c[0], c[1], c[2], 255);
            uint8_t k[4] = {static_cast<uint8_t>(x * 5), static_cast<uint8_t>(y * 7), 100, 20};
            cmyk.insert(cmyk.end(), k, k + 4);
        }
    writeJpeg("grey.jpg", width, height, 1, JCS_GRAYSCALE, grey, 98);
    writeFile("grey.rgba", greyRgba);
    writeJpeg("rgb.jpg", width, height, 3, JCS_RGB, rgb, 98);
    writeFile("rgb.rgba", rgba);
    // Only the encoded picture is written here; the CMYK samples get no file of expected pixels.
    writeJpeg("cmyk.jpg", width, height, 4, JCS_CMYK, cmyk, 90);

    // The same RGB picture with the frame header's height and width raised to 60000.
    std::vector<uint8_t> bytes = readFile("rgb.jpg");
    bool patched = false;
    // Starts behind the two-byte start marker, and the bound keeps i + 8 inside the file. After
    // the frame marker come two length bytes and one for the precision, so height is at i + 5 and
    // width at i + 7, each with the high byte first.
    for (size_t i = 2; i + 9 < bytes.size(); ++i)
        if (bytes[i] == 0xff && bytes[i + 1] == 0xc0) {
            bytes[i + 5] = 0xea;
            bytes[i + 6] = 0x60;
            bytes[i + 7] = 0xea;
            bytes[i + 8] = 0x60;
            patched = true;
            break;
        }
    // Without this check an unchanged copy would pass for the oversized picture.
    if (!patched)
        fail("no frame header in rgb.jpg");
    writeFile("huge.jpg", bytes);
}

} // namespace

// Layer textures of the sample skin compositor: an opaque white base the layer colour tints,
// and white stripes on transparency for the markings.
void compositingLayers()
{
    PngSpec spec{16, 16, 8, PNG_COLOR_TYPE_RGB_ALPHA, false, {}, {}};
    std::vector<std::vector<uint8_t>> base, stripes;
    for (int y = 0; y < spec.height; ++y) {
        std::vector<uint8_t> plain, striped;
        for (int x = 0; x < spec.width; ++x) {
            // Columns 0 to 3 are opaque and 4 to 7 clear, then the same again. The clear pixels
            // stay white, so smoothing across an edge changes only the alpha and not the colour.
            const uint8_t on = (x / 4) % 2 == 0 ? 255 : 0;
            const uint8_t white[4] = {255, 255, 255, 255};
            const uint8_t stripe[4] = {255, 255, 255, on};
            plain.insert(plain.end(), white, white + 4);
            striped.insert(striped.end(), stripe, stripe + 4);
        }
        base.push_back(plain);
        stripes.push_back(striped);
    }
    writePng("compositing_skin_base.png", spec, base);
    writePng("compositing_skin_markings.png", spec, stripes);
}

// Pictures of the 2D canvas tests: 64 x 64 opaque red over blue (rows 0-31 red), and 400 x 300
// in four quadrants (red, green / blue, yellow from the top-left) at alpha 0.5.
void canvasPictures()
{
    PngSpec small{64, 64, 8, PNG_COLOR_TYPE_RGB_ALPHA, false, {}, {}};
    std::vector<std::vector<uint8_t>> rows;
    for (int y = 0; y < small.height; ++y) {
        std::vector<uint8_t> row;
        for (int x = 0; x < small.width; ++x)
            y < 32 ? put(row, 255, 0, 0, 255) : put(row, 0, 0, 255, 255);
        rows.push_back(row);
    }
    writePng("canvas_red_over_blue.png", small, rows);

    PngSpec large{400, 300, 8, PNG_COLOR_TYPE_RGB_ALPHA, false, {}, {}};
    // rows still holds the 64 rows of the first picture, which would otherwise come before the new
    // ones.
    rows.clear();
    for (int y = 0; y < large.height; ++y) {
        std::vector<uint8_t> row;
        for (int x = 0; x < large.width; ++x) {
            // Columns 0 to 199 are the left half, and rows 0 to 149 the upper. The alpha of 128 is
            // 0.5 in 8 bits, or 0.502 exactly.
            const bool right = x >= 200;
            if (y < 150)
                right ? put(row, 0, 255, 0, 128) : put(row, 255, 0, 0, 128);
            else
                right ? put(row, 255, 255, 0, 128) : put(row, 0, 0, 255, 128);
        }
        rows.push_back(row);
    }
    writePng("canvas_quadrants.png", large, rows);
}

// Stroke textures of the canvas's texture pen and spray: a 32 x 32 white dot whose alpha falls
// from 255 at the centre to 0 at radius 16, and a 64 x 16 stripe, white, opaque in its left
// half of every 16 columns and at alpha 64 in the right half.
void strokeTextures()
{
    PngSpec dot{32, 32, 8, PNG_COLOR_TYPE_RGB_ALPHA, false, {}, {}};
    std::vector<std::vector<uint8_t>> rows;
    for (int y = 0; y < dot.height; ++y) {
        std::vector<uint8_t> row;
        for (int x = 0; x < dot.width; ++x) {
            // Measured from pixel centres. The dot's middle falls between four pixels, each about
            // 0.707 away from it, so the highest alpha stored is 233.
            const double dx = x + 0.5 - 16.0, dy = y + 0.5 - 16.0;
            // Cut off at 0, since the corners lie further out than 16. Squaring below flattens the
            // fall towards the rim: halfway out, at distance 8, the alpha is about 64 and not 128.
            const double fall = std::max(0.0, 1.0 - std::sqrt(dx * dx + dy * dy) / 16.0);
            put(row, 255, 255, 255, static_cast<uint8_t>(std::lround(255.0 * fall * fall)));
        }
        rows.push_back(row);
    }
    writePng("stroke_soft_dot.png", dot, rows);

    PngSpec stripe{64, 16, 8, PNG_COLOR_TYPE_RGB_ALPHA, false, {}, {}};
    rows.clear();
    for (int y = 0; y < stripe.height; ++y) {
        std::vector<uint8_t> row;
        for (int x = 0; x < stripe.width; ++x)
            put(row, 255, 255, 255, (x % 16) < 8 ? 255 : 64);
        rows.push_back(row);
    }
    writePng("stroke_stripe.png", stripe, rows);
}

// Declared ahead because main calls it and its body comes last.
void writeAll();

const char* const Usage =
    "zyl-imagefixtures <output folder>\n"
    "  writes the image tests' fixtures into the folder: PNG files in every colour type, bit depth\n"
    "  and interlacing the codec must read, JPEG files, truncated files, compositing layers, the\n"
    "  canvas tests' pictures and stroke textures. The folder is created when missing; files of\n"
    "  the same names are replaced.\n"
    "options:\n"
    "  --quiet    no summary line\n"
    "  -h, --help this text\n";

int main(int argc, char** argv)
{
    ZylTool::Tool tool("zyl-imagefixtures", Usage);
    return tool.run(argc, argv, [&](ZylTool::Arguments& arguments) {
        gFolder = arguments.positional(1, 1)[0];
        // Neither the encoders nor writeFile create folders, so this has to come before writeAll.
        std::filesystem::create_directories(gFolder);
        writeAll();
        tool.summary("image fixtures written to " + gFolder + " in " + ZylTool::formatSeconds(tool.elapsed()));
        return 0;
    });
}

void writeAll()
{

    paletteWithTransparency();
    palette4BitOpaque();
    lowBitGrey(1, "grey1");
    lowBitGrey(4, "grey4");
    rgb16();
    rgb8();
    greyAlpha8();
    interlacedTwins();
    hugePng();
    // Needs the file interlacedTwins has just written. Half the size is below the full size for
    // any file that is not empty, so truncate accepts it.
    truncate("rgba_interlaced.png", "truncated.png", readFile("rgba_interlaced.png").size() / 2);
    jpegs();
    // Has to follow jpegs, which writes rgb.jpg.
    truncate("rgb.jpg", "truncated.jpg", readFile("rgb.jpg").size() / 2);
    compositingLayers();
    canvasPictures();
    strokeTextures();
}
