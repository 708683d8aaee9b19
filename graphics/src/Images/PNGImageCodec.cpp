#include "ZylGraphics/Images/PNGImageCodec.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Platform/PlatformLog.h"
#include "ZylGraphics/Images/Image.h"

// libpng reports errors by calling our error function, which must not return. Throwing a C++
// exception through libpng's C frames is not safe, so the error function records the message
// and long-jumps back to the setjmp in one of the two "run" functions below. Those functions
// and every callback libpng calls hold no object with a destructor, so the jump skips nothing
// that needs cleaning up; the C++ callers turn the recorded message into an exception after
// the libpng structures are destroyed.

namespace ZylGraphics {

namespace {

/// Everything a decode or encode shares with the libpng callbacks. Plain data only.
struct PngSession {
    png_structp png;
    png_infop info;
    const ZylEngine::Base::Stream* input;
    ZylEngine::Base::Stream* output;
    Image* image;
    const unsigned char* pixels; // rows to encode
    int channels;
    bool failed;
    char message[512];
};

void setMessage(PngSession* session, const char* text)
{
    std::snprintf(session->message, sizeof session->message, "%s", text ? text : "");
    session->failed = true;
}

extern "C" void pngError(png_structp png, png_const_charp message)
{
    auto* session = static_cast<PngSession*>(png_get_error_ptr(png));
    // The read and write functions record their own message before reporting.
    if (!session->failed)
        setMessage(session, message);
    png_longjmp(png, 1);
}

extern "C" void pngWarning(png_structp, png_const_charp message)
{
    // Warnings go to the engine's log (stderr until a core connects it), never to stdout.
    try {
        ZylEngine::Platform::writePlatformLog(ZylEngine::Platform::PlatformLogLevel::Warning,
                                              std::string("PNG File Warning: ") + (message ? message : ""));
    } catch (...) {
        // Nothing may unwind through libpng; a warning that cannot be logged is dropped.
    }
}

/// Largest ancillary chunk (text, palettes, profiles) a decode allocates; image data is read
/// in pieces and not bounded by this.
constexpr png_alloc_size_t MaxChunkBytes = 8u << 20;

/// Reads length bytes from the engine stream, asking again for what is still missing. A stream
/// exception is recorded here (nothing may unwind through libpng) and reported as a libpng error.
extern "C" void pngRead(png_structp png, png_bytep data, png_size_t length)
{
    auto* session = static_cast<PngSession*>(png_get_io_ptr(png));
    png_size_t done = 0;
    while (done < length && !session->failed) {
        long count = 0;
        try {
            count = session->input->readData(data + done, static_cast<long>(length - done));
        } catch (const ZylEngine::Exception& e) {
            setMessage(session, e.getMessage().c_str());
        } catch (const std::exception& e) {
            setMessage(session, e.what());
        }
        if (session->failed)
            break;
        if (count <= 0)
            setMessage(session, "Error while reading from PNG data stream");
        else
            done += static_cast<png_size_t>(count);
    }
    if (session->failed)
        png_error(png, session->message);
}

extern "C" void pngWrite(png_structp png, png_bytep data, png_size_t length)
{
    auto* session = static_cast<PngSession*>(png_get_io_ptr(png));
    png_size_t done = 0;
    while (done < length && !session->failed) {
        long count = 0;
        try {
            count = session->output->writeData(data + done, static_cast<long>(length - done));
        } catch (const ZylEngine::Exception& e) {
            setMessage(session, e.getMessage().c_str());
        } catch (const std::exception& e) {
            setMessage(session, e.what());
        }
        if (session->failed)
            break;
        if (count <= 0)
            setMessage(session, "Error while writing to PNG data stream");
        else
            done += static_cast<png_size_t>(count);
    }
    if (session->failed)
        png_error(png, session->message);
}

extern "C" void pngFlush(png_structp) {}

/// The decoding steps under the setjmp. Returns false with the session's message set when
/// libpng, the stream or the size check failed. `setData` may throw (out of memory); that
/// exception leaves through this frame normally, as no libpng frame lies between.
bool runDecode(PngSession* session)
{
    if (setjmp(png_jmpbuf(session->png)))
        return false;
    png_structp png = session->png;
    png_infop info = session->info;

    png_set_read_fn(png, session, pngRead);
    // Mended: a damaged ancillary chunk was only warned about ("benign"), and a chunk claiming
    // gigabytes was allocated and zero-filled; such files are errors and chunks are bounded.
    png_set_benign_errors(png, 0);
    png_set_chunk_malloc_max(png, MaxChunkBytes);
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // A header may claim any size; refuse before anything is allocated for it.
    if (static_cast<unsigned long long>(width) * height > static_cast<unsigned long long>(Image::MaxDecodePixels)) {
        std::snprintf(session->message, sizeof session->message,
                      "PNG image of %u x %u pixels exceeds the limit of %lld pixels", static_cast<unsigned>(width),
                      static_cast<unsigned>(height), Image::MaxDecodePixels);
        session->failed = true;
        return false;
    }

    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (bitDepth == 16)
        png_set_strip_16(png);
    if (bitDepth < 8)
        png_set_packing(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);

    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4) {
        setMessage(session, "PNG rows do not decode to 8-bit RGBA");
        return false;
    }

    session->image->setData(nullptr, static_cast<int>(width), static_cast<int>(height), 1, PixelFormat::RGBA8, 0);
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, session->image->getPixelBytes(0, static_cast<int>(y), 0), nullptr);
    png_read_end(png, nullptr);
    return true;
}

bool runEncode(PngSession* session, int width, int height)
{
    if (setjmp(png_jmpbuf(session->png)))
        return false;
    png_structp png = session->png;
    png_infop info = session->info;

    png_set_write_fn(png, session, pngWrite, pngFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 session->channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const png_size_t stride = static_cast<png_size_t>(width) * static_cast<png_size_t>(session->channels);
    for (int y = 0; y < height; ++y)
        png_write_row(png, session->pixels + stride * static_cast<png_size_t>(y));
    png_write_end(png, info);
    return true;
}

/// Owns the libpng structures of one session; destroys them however the session ends.
struct PngStructs {
    PngSession& session;
    bool reading;
    ~PngStructs()
    {
        if (!session.png)
            return;
        if (reading)
            png_destroy_read_struct(&session.png, session.info ? &session.info : nullptr, nullptr);
        else
            png_destroy_write_struct(&session.png, session.info ? &session.info : nullptr);
    }
};

} // namespace

ImageCodec* PNGImageCodec::create() { return new PNGImageCodec(); }

void PNGImageCodec::decode(Image& image, const ZylEngine::Base::Stream& stream)
{
    PngSession session{};
    session.input = &stream;
    session.image = &image;
    PngStructs structs{session, true};
    session.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &session, pngError, pngWarning);
    if (!session.png)
        throw ZylEngine::Exception("Unable to create PNG read structure");
    session.info = png_create_info_struct(session.png);
    if (!session.info)
        throw ZylEngine::Exception("Unable to create PNG info structure");

    if (!runDecode(&session))
        throw ZylEngine::Exception(session.message);
}

void PNGImageCodec::encode(const Image& image, ZylEngine::Base::Stream& stream)
{
    PngSession session{};
    session.output = &stream;
    PngStructs structs{session, false};
    session.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &session, pngError, pngWarning);
    if (!session.png)
        throw ZylEngine::Exception("Unable to create PNG write structure");
    session.info = png_create_info_struct(session.png);
    if (!session.info)
        throw ZylEngine::Exception("Unable to create PNG info structure");

    const PixelFormat wanted = image.hasAlpha() ? PixelFormat::RGBA8 : PixelFormat::RGB8;
    session.channels = image.hasAlpha() ? 4 : 3;
    Image converted;
    const Image* source = &image;
    if (image.getFormat() != wanted) {
        converted = image;
        converted.convert(wanted);
        source = &converted;
    }
    session.pixels = source->getData(0);

    if (!runEncode(&session, source->getWidth(), source->getHeight()))
        throw ZylEngine::Exception(session.message);
}

} // namespace ZylGraphics
