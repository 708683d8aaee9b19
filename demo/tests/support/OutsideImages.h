// Pictures the program wrote, decoded by libpng and libjpeg themselves rather than by the
// engine's codecs, so a test sees the file as any other program would.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace DemoTest {

/// A decoded picture: rows from the top, `channels` bytes a pixel (RGBA for PNG, RGB for JPEG).
struct OutsidePicture {
    int width = 0, height = 0, channels = 0;
    std::vector<uint8_t> pixels;
    std::string error; ///< Why it did not decode; empty when it did.

    const uint8_t* at(int x, int y) const
    {
        return pixels.data() + (size_t(y) * size_t(width) + size_t(x)) * size_t(channels);
    }
    /// The sum of the absolute differences of red, green and blue, in 0..3.
    float distance(int x, int y, const uint8_t other[3]) const
    {
        const uint8_t* p = at(x, y);
        return (float(std::abs(p[0] - other[0])) + float(std::abs(p[1] - other[1])) + float(std::abs(p[2] - other[2]))) /
               255.0f;
    }
};

/// The PNG's bytes as RGBA: a file without an alpha channel reads as alpha 255.
inline OutsidePicture decodePng(const std::string& bytes)
{
    OutsidePicture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        picture.error = image.message;
        return picture;
    }
    image.format = PNG_FORMAT_RGBA;
    picture.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr)) {
        picture.error = image.message;
        png_image_free(&image);
        return picture;
    }
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.channels = 4;
    return picture;
}

namespace detail {
struct JpegFailure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};
extern "C" inline void jpegFailed(j_common_ptr info)
{
    auto* failure = reinterpret_cast<JpegFailure*>(info->err);
    (*info->err->format_message)(info, failure->message);
    std::longjmp(failure->jump, 1);
}
} // namespace detail

namespace detail {
/// Decodes under the setjmp; everything it changes lives in the caller, so nothing is left
/// indeterminate by the jump back.
inline bool runJpegDecode(const std::string* bytes, OutsidePicture* picture, jpeg_decompress_struct* info,
                          JpegFailure* failure)
{
    if (setjmp(failure->jump))
        return false;
    jpeg_create_decompress(info);
    jpeg_mem_src(info, reinterpret_cast<const unsigned char*>(bytes->data()), static_cast<unsigned long>(bytes->size()));
    jpeg_read_header(info, TRUE);
    info->out_color_space = JCS_RGB;
    jpeg_start_decompress(info);
    picture->width = int(info->output_width);
    picture->height = int(info->output_height);
    picture->channels = int(info->output_components);
    picture->pixels.resize(size_t(picture->width) * size_t(picture->height) * size_t(picture->channels));
    while (info->output_scanline < info->output_height) {
        JSAMPROW row =
            picture->pixels.data() + size_t(info->output_scanline) * size_t(picture->width) * size_t(picture->channels);
        jpeg_read_scanlines(info, &row, 1);
    }
    jpeg_finish_decompress(info);
    return true;
}
} // namespace detail

/// The JPEG's bytes as RGB.
inline OutsidePicture decodeJpeg(const std::string& bytes)
{
    OutsidePicture picture;
    jpeg_decompress_struct info{};
    detail::JpegFailure failure{};
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = detail::jpegFailed;
    if (!detail::runJpegDecode(&bytes, &picture, &info, &failure)) {
        picture = OutsidePicture();
        picture.error = failure.message;
    }
    jpeg_destroy_decompress(&info);
    return picture;
}

} // namespace DemoTest
