#include "ZylGraphics/Images/JPGImageCodec.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include <jerror.h>
#include <jpeglib.h>

#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Exception.h"
#include "ZylGraphics/Images/Image.h"

// libjpeg's error_exit must not return. Throwing a C++ exception through libjpeg's C frames is
// not safe, so the handler formats the message and long-jumps back to the setjmp of one of
// the two "run" functions below. Those functions and every callback libjpeg calls hold no
// object with a destructor, so the jump skips nothing that needs cleaning up; the C++ callers
// destroy the libjpeg object and throw the message as a `ZylEngine::Exception`.

namespace ZylGraphics {

namespace {

constexpr size_t BufferSize = 8192;
/// Most memory libjpeg may take for one decode (its coefficient and sample buffers).
constexpr long MaxDecoderMemory = 128L << 20;

/// The error manager with what the handler needs. Plain data only.
struct JpegError {
    jpeg_error_mgr manager;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

extern "C" void jpegErrorExit(j_common_ptr cinfo)
{
    auto* error = reinterpret_cast<JpegError*>(cinfo->err);
    // A stream failure has already left its own message.
    if (error->message[0] == '\0')
        (*cinfo->err->format_message)(cinfo, error->message);
    std::longjmp(error->jump, 1);
}

/// Records a stream exception as the pending message; the caller then raises a libjpeg error.
void recordFailure(j_common_ptr cinfo, const char* text)
{
    auto* error = reinterpret_cast<JpegError*>(cinfo->err);
    std::snprintf(error->message, sizeof error->message, "%s", text);
}

struct SourceManager {
    jpeg_source_mgr pub;
    const ZylEngine::Base::Stream* stream;
    JOCTET* buffer;
};

struct DestinationManager {
    jpeg_destination_mgr pub;
    ZylEngine::Base::Stream* stream;
    JOCTET* buffer;
};

extern "C" void sourceInit(j_decompress_ptr) {}
extern "C" void sourceTerm(j_decompress_ptr) {}

extern "C" boolean sourceFill(j_decompress_ptr cinfo)
{
    auto* source = reinterpret_cast<SourceManager*>(cinfo->src);
    long count = 0;
    bool failed = false;
    try {
        count = source->stream->readData(source->buffer, static_cast<long>(BufferSize));
    } catch (const ZylEngine::Exception& e) {
        recordFailure(reinterpret_cast<j_common_ptr>(cinfo), e.getMessage().c_str());
        failed = true;
    } catch (const std::exception& e) {
        recordFailure(reinterpret_cast<j_common_ptr>(cinfo), e.what());
        failed = true;
    }
    if (failed)
        ERREXIT(cinfo, JERR_FILE_READ);
    if (count <= 0)
        ERREXIT(cinfo, JERR_INPUT_EOF);
    source->pub.next_input_byte = source->buffer;
    source->pub.bytes_in_buffer = static_cast<size_t>(count);
    return TRUE;
}

extern "C" void sourceSkip(j_decompress_ptr cinfo, long count)
{
    if (count < 1)
        return;
    auto* source = reinterpret_cast<SourceManager*>(cinfo->src);
    while (count > static_cast<long>(source->pub.bytes_in_buffer)) {
        count -= static_cast<long>(source->pub.bytes_in_buffer);
        sourceFill(cinfo);
    }
    source->pub.next_input_byte += count;
    source->pub.bytes_in_buffer -= static_cast<size_t>(count);
}

/// Writes count bytes of the buffer; raises a libjpeg error when the stream takes none.
void flushBuffer(j_compress_ptr cinfo, size_t count)
{
    auto* destination = reinterpret_cast<DestinationManager*>(cinfo->dest);
    size_t done = 0;
    bool failed = false;
    while (done < count && !failed) {
        long written = 0;
        try {
            written = destination->stream->writeData(destination->buffer + done, static_cast<long>(count - done));
        } catch (const ZylEngine::Exception& e) {
            recordFailure(reinterpret_cast<j_common_ptr>(cinfo), e.getMessage().c_str());
            failed = true;
        } catch (const std::exception& e) {
            recordFailure(reinterpret_cast<j_common_ptr>(cinfo), e.what());
            failed = true;
        }
        if (written <= 0)
            failed = true;
        else
            done += static_cast<size_t>(written);
    }
    if (failed)
        ERREXIT(cinfo, JERR_FILE_WRITE);
}

extern "C" void destinationInit(j_compress_ptr cinfo)
{
    auto* destination = reinterpret_cast<DestinationManager*>(cinfo->dest);
    destination->pub.next_output_byte = destination->buffer;
    destination->pub.free_in_buffer = BufferSize;
}

extern "C" boolean destinationEmpty(j_compress_ptr cinfo)
{
    flushBuffer(cinfo, BufferSize);
    auto* destination = reinterpret_cast<DestinationManager*>(cinfo->dest);
    destination->pub.next_output_byte = destination->buffer;
    destination->pub.free_in_buffer = BufferSize;
    return TRUE;
}

extern "C" void destinationTerm(j_compress_ptr cinfo)
{
    auto* destination = reinterpret_cast<DestinationManager*>(cinfo->dest);
    const size_t pending = BufferSize - destination->pub.free_in_buffer;
    if (pending > 0)
        flushBuffer(cinfo, pending);
}

// Tables of the JPEG standard (K.1, K.2) in natural order, as libjpeg installs them.
const unsigned int LuminanceTable[DCTSIZE2] = {
    16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13, 16, 24, 40, 57, 69, 56,
    14, 17, 22, 29, 51, 87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
const unsigned int ChrominanceTable[DCTSIZE2] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99, 99, 99,
    47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

struct JpegDecodeSession {
    jpeg_decompress_struct cinfo;
    JpegError error;
    const ZylEngine::Base::Stream* stream;
    Image* image;
    bool created;
};

struct JpegEncodeSession {
    jpeg_compress_struct cinfo;
    JpegError error;
    ZylEngine::Base::Stream* stream;
    const unsigned char* pixels;
    int width;
    int height;
    bool created;
};

/// Decoding under the setjmp; false with the message set when libjpeg or the stream failed.
bool runDecode(JpegDecodeSession* session)
{
    if (setjmp(session->error.jump))
        return false;
    j_decompress_ptr cinfo = &session->cinfo;
    jpeg_create_decompress(cinfo);
    session->created = true;
    // Mended: a small progressive file claiming a huge size made libjpeg allocate and zero-fill
    // its coefficients (gigabytes) before the first pixel; its memory is bounded now.
    cinfo->mem->max_memory_to_use = MaxDecoderMemory;

    auto* source = static_cast<SourceManager*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(SourceManager)));
    source->buffer = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, BufferSize));
    source->stream = session->stream;
    source->pub.init_source = sourceInit;
    source->pub.fill_input_buffer = sourceFill;
    source->pub.skip_input_data = sourceSkip;
    source->pub.resync_to_restart = jpeg_resync_to_restart;
    source->pub.term_source = sourceTerm;
    source->pub.bytes_in_buffer = 0;
    source->pub.next_input_byte = nullptr;
    cinfo->src = &source->pub;

    jpeg_read_header(cinfo, TRUE);
    // A header may claim any size; refuse before anything is allocated for it.
    if (static_cast<unsigned long long>(cinfo->image_width) * cinfo->image_height >
        static_cast<unsigned long long>(Image::MaxDecodePixels)) {
        std::snprintf(session->error.message, sizeof session->error.message,
                      "JPEG image of %u x %u pixels exceeds the limit of %lld pixels",
                      static_cast<unsigned>(cinfo->image_width), static_cast<unsigned>(cinfo->image_height),
                      Image::MaxDecodePixels);
        return false;
    }
    cinfo->out_color_space = JCS_RGB;
    cinfo->quantize_colors = FALSE;
    jpeg_start_decompress(cinfo);
    if (cinfo->output_components != 3) {
        std::snprintf(session->error.message, sizeof session->error.message, "JPEG does not decode to RGB");
        return false;
    }

    session->image->setData(nullptr, static_cast<int>(cinfo->output_width), static_cast<int>(cinfo->output_height),
                            1, PixelFormat::RGB8, 0);
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW row = session->image->getPixelBytes(0, static_cast<int>(cinfo->output_scanline), 0);
        jpeg_read_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

bool runEncode(JpegEncodeSession* session)
{
    if (setjmp(session->error.jump))
        return false;
    j_compress_ptr cinfo = &session->cinfo;
    jpeg_create_compress(cinfo);
    session->created = true;

    cinfo->image_width = static_cast<JDIMENSION>(session->width);
    cinfo->image_height = static_cast<JDIMENSION>(session->height);
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
    jpeg_set_defaults(cinfo);
    // Quality 95: the standard tables scaled to 10 %, baseline values not forced.
    jpeg_add_quant_table(cinfo, 0, LuminanceTable, 10, FALSE);
    jpeg_add_quant_table(cinfo, 1, ChrominanceTable, 10, FALSE);

    auto* destination = static_cast<DestinationManager*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(DestinationManager)));
    destination->buffer = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, BufferSize));
    destination->stream = session->stream;
    destination->pub.init_destination = destinationInit;
    destination->pub.empty_output_buffer = destinationEmpty;
    destination->pub.term_destination = destinationTerm;
    cinfo->dest = &destination->pub;

    jpeg_start_compress(cinfo, TRUE);
    const size_t stride = static_cast<size_t>(session->width) * 3;
    while (cinfo->next_scanline < cinfo->image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(session->pixels + stride * cinfo->next_scanline);
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

void setUpErrors(JpegError& error)
{
    jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegErrorExit;
    error.message[0] = '\0';
}

} // namespace

ImageCodec* JPGImageCodec::create() { return new JPGImageCodec(); }

void JPGImageCodec::decode(Image& image, const ZylEngine::Base::Stream& stream)
{
    JpegDecodeSession session{};
    setUpErrors(session.error);
    session.cinfo.err = &session.error.manager;
    session.stream = &stream;
    session.image = &image;
    struct Destroy {
        JpegDecodeSession& session;
        ~Destroy()
        {
            if (session.created)
                jpeg_destroy_decompress(&session.cinfo);
        }
    } destroy{session};

    if (!runDecode(&session))
        throw ZylEngine::Exception(session.error.message);
}

void JPGImageCodec::encode(const Image& image, ZylEngine::Base::Stream& stream)
{
    Image converted;
    const Image* source = &image;
    if (image.getFormat() != PixelFormat::RGB8) {
        converted = image;
        converted.convert(PixelFormat::RGB8);
        source = &converted;
    }

    JpegEncodeSession session{};
    setUpErrors(session.error);
    session.cinfo.err = &session.error.manager;
    session.stream = &stream;
    session.pixels = source->getData(0);
    session.width = source->getWidth();
    session.height = source->getHeight();
    struct Destroy {
        JpegEncodeSession& session;
        ~Destroy()
        {
            if (session.created)
                jpeg_destroy_compress(&session.cinfo);
        }
    } destroy{session};

    if (!runEncode(&session))
        throw ZylEngine::Exception(session.error.message);
}

} // namespace ZylGraphics
