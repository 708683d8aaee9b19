// PNG and JPEG decoding of a 2048 x 2048 picture through the image codecs, side by side with
// libpng and libjpeg called directly with the same output (8-bit RGBA rows, 8-bit RGB rows).
// Each iteration decodes with both, their order alternating (support/Interleaved.h); the counters
// are the median times of each side and "ratio", the direct median over the codec's (1.0 means
// no overhead; the goal is at least 0.9). After every round, untimed, the pictures of both are
// compared byte for byte (support/Check.h); a difference stops the benchmark and the program
// exits with status 1.

#include <benchmark/benchmark.h>

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "support/Check.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Images/ImageCodec.h"

using ZylGraphics::Image;
using ZylGraphics::PixelFormat;

namespace {

constexpr int Size = 2048;

/// A picture with smooth areas and some detail, so both codecs do typical work.
Image makePicture()
{
    Image image;
    image.setData(nullptr, Size, Size, 1, PixelFormat::RGBA8, 0);
    unsigned char* p = image.getData();
    unsigned int state = 7;
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x, p += 4) {
            state = state * 1664525u + 1013904223u;
            const unsigned noise = (state >> 28) & 7;
            p[0] = static_cast<unsigned char>((x / 8 + noise) & 0xff);
            p[1] = static_cast<unsigned char>((y / 8 + ((x * y) >> 12)) & 0xff);
            p[2] = static_cast<unsigned char>(((x + y) / 16) & 0xff);
            p[3] = static_cast<unsigned char>(255 - ((x / 64) & 0x7f));
        }
    return image;
}

const ZylEngine::IO::MemoryStream& encoded(const char* type)
{
    static ZylEngine::IO::MemoryStream png, jpg;
    ZylEngine::IO::MemoryStream& stream = std::strcmp(type, "png") == 0 ? png : jpg;
    if (stream.getSize() == 0) {
        ZylGraphics::registerImageCodecs();
        makePicture().write(stream, type);
    }
    return stream;
}

// --- libpng directly -------------------------------------------------------------------------

struct PngSource {
    const unsigned char* data;
    size_t size;
    size_t position;
};

void pngReadMemory(png_structp png, png_bytep out, png_size_t length)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (source->position + length > source->size)
        png_error(png, "end of data");
    std::memcpy(out, source->data + source->position, length);
    source->position += length;
}

bool decodePngDirect(const unsigned char* data, size_t size, std::vector<unsigned char>& pixels)
{
    PngSource source{data, size, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, pngReadMemory);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    pixels.resize(static_cast<size_t>(width) * height * 4);
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, pixels.data() + static_cast<size_t>(y) * width * 4, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// --- libjpeg directly ------------------------------------------------------------------------

struct JpegFailure {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

void jpegFail(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegFailure*>(cinfo->err)->jump, 1); }

bool decodeJpegDirect(const unsigned char* data, size_t size, std::vector<unsigned char>& pixels)
{
    jpeg_decompress_struct cinfo;
    JpegFailure error;
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegFail;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    pixels.resize(static_cast<size_t>(cinfo.output_width) * cinfo.output_height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels.data() + static_cast<size_t>(cinfo.output_scanline) * cinfo.output_width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

void compareDecoders(benchmark::State& state, const char* type,
                     bool (*direct)(const unsigned char*, size_t, std::vector<unsigned char>&))
{
    const ZylEngine::IO::MemoryStream& file = encoded(type);
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.getData());
    const auto size = static_cast<size_t>(file.getSize());
    std::vector<unsigned char> reference;
    // Both sides keep their pixel block between iterations.
    ZylEngine::IO::MemoryStream stream(file.getData(), file.getSize());
    Image image;
    bool directFailed = false;
    const bool png = std::strcmp(type, "png") == 0;
    const PixelFormat format = png ? PixelFormat::RGBA8 : PixelFormat::RGB8;
    const size_t bytesOut = size_t(Size) * Size * (png ? 4 : 3);
    // After every round, untimed: the same picture came out of both, the codec's pixels in the
    // direct decode's layout, byte for byte.
    const auto samePicture = [&]() -> std::string {
        if (directFailed)
            return "the direct decode failed";
        if (image.getWidth() != Size || image.getHeight() != Size || image.getFormat() != format)
            return "the codec's picture is " + std::to_string(image.getWidth()) + " x " +
                   std::to_string(image.getHeight()) + " of format " + std::to_string(int(image.getFormat())) +
                   ", not " + std::to_string(Size) + " x " + std::to_string(Size) + " of format " +
                   std::to_string(int(format));
        if (reference.size() != bytesOut)
            return ZylBench::unexpected("bytes of the direct decode", reference.size(), bytesOut);
        if (std::memcmp(image.getData(), reference.data(), bytesOut) != 0) {
            size_t at = 0;
            while (image.getData()[at] == reference[at])
                ++at;
            const size_t row = at / (bytesOut / Size);
            return "the decoders disagree on the picture from row " + std::to_string(row);
        }
        return {};
    };
    if (ZylBench::checkedInterleave(
            state,
            [&] {
                stream.seek(0);
                image.read(stream, type);
                benchmark::DoNotOptimize(image.getData());
            },
            [&] { directFailed = !direct(bytes, size, reference); }, samePicture))
        state.counters["file_bytes"] = static_cast<double>(size);
}

void BM_PngDecode2048(benchmark::State& state) { compareDecoders(state, "png", decodePngDirect); }
void BM_JpegDecode2048(benchmark::State& state) { compareDecoders(state, "jpg", decodeJpegDirect); }

} // namespace

BENCHMARK(BM_PngDecode2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegDecode2048)->Unit(benchmark::kMillisecond);

ZYL_BENCHMARK_MAIN();
