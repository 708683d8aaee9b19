/*
 * Checks the PNG codec in both directions: files decode to RGBA8 pixels that are compared byte for
 * byte with raw reference files, and images in several pixel formats are encoded, inspected and
 * decoded again. Failures are compared by message text, which messageOf returns, or "(no
 * exception)" when nothing was thrown. The last part builds tiny PNG files chunk by chunk, so that
 * single chunks can be damaged while the rest stays valid.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <zlib.h>

#include "support/ImageTestSupport.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Platform/PlatformLog.h"
#include "ZylGraphics/Images/PNGImageCodec.h"

using ZylEngine::IO::MemoryStream;
using ZylGraphics::Image;
using ZylGraphics::PixelFormat;
using ImageTest::fixture;
using ImageTest::messageOf;
using ImageTest::pixelsOf;
using ImageTest::readBytes;
using Bytes = std::vector<unsigned char>;

namespace {

class Png : public ImageTest::CodecEnvironment {};

// Runs the codec directly on bytes in memory. An exception from the codec passes straight through
// to the caller, which is what the failure tests catch.
Image decode(const Bytes& file)
{
    MemoryStream stream(file.data(), static_cast<long>(file.size()));
    Image image;
    ZylGraphics::PNGImageCodec codec;
    codec.decode(image, stream);
    return image;
}

// Encoding leaves the stream at its end, so it is rewound before being returned; a reader would
// otherwise start after the last byte.
MemoryStream encode(const Image& image)
{
    MemoryStream stream;
    ZylGraphics::PNGImageCodec codec;
    codec.encode(image, stream);
    stream.seek(0);
    return stream;
}

// Copies the whole buffer by pointer and size, independent of the current read position.
Bytes contents(const MemoryStream& stream)
{
    return Bytes(stream.getData(), stream.getData() + stream.getSize());
}

} // namespace

TEST_F(Png, EveryKindOfFileDecodesToTheGeneratorsRGBA)
{
    struct Case {
        const char* name;
        int width, height;
    };
    const Case cases[] = {
        {"palette_trns", 7, 5}, {"palette4", 9, 3},    {"grey1", 13, 4},         {"grey4", 13, 4},
        {"rgb16", 6, 4},        {"rgb8", 5, 3},        {"grey_alpha", 4, 4},     {"rgba_plain", 17, 11},
        {"rgba_interlaced", 17, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        image.open(fixture(std::string(c.name) + ".png"));
        EXPECT_EQ(image.getFormat(), PixelFormat::RGBA8);
        EXPECT_EQ(image.getWidth(), c.width);
        EXPECT_EQ(image.getHeight(), c.height);
        EXPECT_EQ(image.getDepth(), 1);
        const Bytes expected = readBytes(fixture(std::string(c.name) + ".rgba"));
        // Four bytes per pixel. An assertion, so that a wrong reference file is reported as such
        // and not as a pixel mismatch.
        ASSERT_EQ(expected.size(), static_cast<size_t>(c.width * c.height * 4));
        EXPECT_EQ(pixelsOf(image), expected);
    }
}

TEST_F(Png, InterlacedFileDecodesLikeItsPlainTwin)
{
    Image interlaced, plain;
    interlaced.open(fixture("rgba_interlaced.png"));
    plain.open(fixture("rgba_plain.png"));
    EXPECT_EQ(pixelsOf(interlaced), pixelsOf(plain));
}

TEST_F(Png, TruncatedAndBrokenStreamsFailClearly)
{
    EXPECT_EQ(messageOf([] { decode(readBytes(fixture("truncated.png"))); }),
              "Error while reading from PNG data stream");
    Image image;
    EXPECT_EQ(messageOf([&] { image.open(fixture("truncated.png")); }),
              "Error while reading image file '" + fixture("truncated.png") +
                  "': Error while reading from PNG data stream");
    // Only the signature.
    EXPECT_EQ(messageOf([] { decode({0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}); }),
              "Error while reading from PNG data stream");
    EXPECT_NE(messageOf([] { decode(readBytes(fixture("grey.jpg"))); }), "(no exception)");
    // A stream that throws reports its own message through the codec.
    ImageTest::BrokenStream broken(true);
    ZylGraphics::PNGImageCodec codec;
    EXPECT_EQ(messageOf([&] { codec.decode(image, broken); }), "disk on fire");
}

TEST_F(Png, CorruptDataIsReportedByLibpng)
{
    Bytes file = readBytes(fixture("rgb8.png"));
    file[file.size() / 2] ^= 0x5a; // inside the image data: its CRC no longer matches
    // Only the presence of some text is required, as its wording comes from libpng.
    const std::string message = messageOf([&] { decode(file); });
    EXPECT_NE(message, "(no exception)");
    EXPECT_NE(message, "");
}

TEST_F(Png, HugeDimensionsAreRefusedBeforeAllocating)
{
    Image image = decode(readBytes(fixture("rgb8.png")));
    // At 4 bytes per pixel, 60000 x 60000 would need 14.4 billion bytes.
    const std::string message = messageOf([&] { image = decode(readBytes(fixture("huge.png"))); });
    EXPECT_NE(message.find("60000 x 60000"), std::string::npos) << message;
    EXPECT_NE(message.find("exceeds the limit"), std::string::npos) << message;
    // The refusal comes before the image is touched.
    EXPECT_EQ(image.getWidth(), 5);
    EXPECT_EQ(pixelsOf(image), readBytes(fixture("rgb8.rgba")));
}

TEST_F(Png, EncodesTheColourTypeTheImageNeeds)
{
    struct Case {
        PixelFormat format;
        Bytes pixels;    // two pixels
        int colorType;   // byte 25 of the file: 2 RGB, 6 RGBA
        Bytes decoded;   // RGBA8 read back
    };
    // Input bytes are in the memory order of their format, so ARGB8 {4, 1, 2, 3} reads back as
    // RGBA {1, 2, 3, 4}. Formats without alpha are written as colour type 2 and come back with
    // alpha 255; A8 is written as RGBA with black colour, so 9 becomes {0, 0, 0, 9}.
    const Case cases[] = {
        {PixelFormat::BGRA8, {1, 2, 3, 4, 5, 6, 7, 8}, 6, {3, 2, 1, 4, 7, 6, 5, 8}},
        {PixelFormat::RGBA8, {1, 2, 3, 0, 5, 6, 7, 255}, 6, {1, 2, 3, 0, 5, 6, 7, 255}},
        {PixelFormat::BGR8, {1, 2, 3, 4, 5, 6}, 2, {3, 2, 1, 255, 6, 5, 4, 255}},
        {PixelFormat::RGB8, {1, 2, 3, 4, 5, 6}, 2, {1, 2, 3, 255, 4, 5, 6, 255}},
        {PixelFormat::A8, {9, 200}, 6, {0, 0, 0, 9, 0, 0, 0, 200}},
        {PixelFormat::ARGB8, {4, 1, 2, 3, 8, 5, 6, 7}, 6, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        Image image;
        image.setData(c.pixels.data(), 2, 1, 1, c.format, 0);
        const MemoryStream stream = encode(image);
        const Bytes file = contents(stream);
        ASSERT_GT(file.size(), 26u);
        // Header data starts at byte 16, after 8 signature bytes, 4 of length and 4 of type. Width
        // and height take 8 more, which puts bit depth at 24, colour type at 25 and interlacing at
        // 28.
        EXPECT_EQ(file[24], 8); // bit depth
        EXPECT_EQ(file[25], c.colorType);
        EXPECT_EQ(file[28], 0); // not interlaced
        EXPECT_EQ(pixelsOf(decode(file)), c.decoded);
        // The caller's image is left as it was.
        EXPECT_EQ(image.getFormat(), c.format);
        EXPECT_EQ(pixelsOf(image), c.pixels);
    }
}

TEST_F(Png, BGRAImageSavesAndReadsBack)
{
    ImageTest::TempFolder folder;
    Image image;
    image.setData(nullptr, 33, 17, 1, PixelFormat::BGRA8, 0);
    // The i / 5 term makes the pattern drift, so swapped channels or shifted rows cannot go
    // unnoticed. Values wrap at 256: i = 40 gives 288, stored as 32.
    for (int i = 0; i < image.getBytes(); ++i)
        image.getData()[i] = static_cast<unsigned char>(i * 7 + i / 5);
    image.save(folder.file("picture.png"));

    Image loaded;
    loaded.open(folder.file("picture.png"));
    EXPECT_EQ(loaded.getFormat(), PixelFormat::RGBA8);
    // Decoding yields RGBA8, so the loaded image is brought back to the channel order of the
    // source before the bytes are compared.
    loaded.convert(PixelFormat::BGRA8);
    EXPECT_EQ(pixelsOf(loaded), pixelsOf(image));
}

TEST_F(Png, WriteFailuresAreReported)
{
    Image image;
    image.setData(nullptr, 4, 4, 1, PixelFormat::RGB8, 0);
    image.fill(ZylEngine::Math::Color(1, 0, 0, 1));
    ZylGraphics::PNGImageCodec codec;
    ImageTest::BrokenStream full(false);
    EXPECT_EQ(messageOf([&] { codec.encode(image, full); }), "Error while writing to PNG data stream");
    ImageTest::BrokenStream throwing(true);
    EXPECT_EQ(messageOf([&] { codec.encode(image, throwing); }), "disk on fire");
    // Formats without a conversion rule are refused rather than written as garbage.
    Image wide;
    wide.setData(nullptr, 2, 2, 1, PixelFormat::RGBA16, 0);
    MemoryStream out;
    EXPECT_NE(messageOf([&] { codec.encode(wide, out); }), "(no exception)");
}

namespace {

// Appends length, type, data and CRC. A non-zero length replaces the declared size without adding
// data, and damageCrc flips the lowest CRC bit; 0 means the true data size is declared.
void appendChunk(Bytes& file, const char* type, const Bytes& data, bool damageCrc = false, uint32_t length = 0)
{
    const uint32_t size = length ? length : static_cast<uint32_t>(data.size());
    // PNG numbers are big-endian, so the highest byte goes first: 13 is written as 0, 0, 0, 13.
    for (int shift = 24; shift >= 0; shift -= 8)
        file.push_back(static_cast<unsigned char>(size >> shift));
    // The CRC covers type and data but not the length, so these two are gathered in their own
    // buffer.
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    uint32_t crc = static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size())));
    if (damageCrc)
        crc ^= 1;
    file.insert(file.end(), body.begin(), body.end());
    for (int shift = 24; shift >= 0; shift -= 8)
        file.push_back(static_cast<unsigned char>(crc >> shift));
}

/// A 1 x 1 RGB file with the given chunks between its header and its pixels.
Bytes onePixelPng(const std::function<void(Bytes&)>& extra)
{
    Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    appendChunk(file, "IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0});
    extra(file);
    // A filter byte of 0 (none) precedes the three colour bytes of the row.
    const Bytes row = {0, 10, 20, 30};
    Bytes packed(64);
    // In and out value: it goes in as the capacity of 64 and comes back as the number of bytes
    // used. The buffer is then cut to that size so no padding ends up in the chunk.
    uLongf packedSize = packed.size();
    compress(packed.data(), &packedSize, row.data(), row.size());
    packed.resize(packedSize);
    appendChunk(file, "IDAT", packed);
    appendChunk(file, "IEND", {});
    return file;
}

} // namespace

TEST_F(Png, DamagedAncillaryChunksAreErrorsAndWarningsReachTheLog)
{
    // Static, because the handler below is a lambda without captures and can only reach such a
    // variable. It is cleared as it outlives one run of the test.
    static std::vector<std::string> logged;
    logged.clear();
    ZylEngine::Platform::setPlatformLogHandler(
        [](ZylEngine::Platform::PlatformLogLevel, const std::string& line) { logged.push_back(line); });

    const Bytes plain = onePixelPng([](Bytes&) {});
    EXPECT_EQ(pixelsOf(decode(plain)), Bytes({10, 20, 30, 255}));

    // A text chunk declaring nearly 2 GB was only warned about, then allocated and zero-filled.
    const Bytes huge = onePixelPng([](Bytes& file) { appendChunk(file, "sPLT", {}, false, 0x7ffffff0u); });
    EXPECT_NE(messageOf([&] { decode(huge); }).find("sPLT"), std::string::npos) << messageOf([&] { decode(huge); });
    // A background chunk of the wrong length was a "benign" error that decoding went past.
    const Bytes badBackground = onePixelPng([](Bytes& file) { appendChunk(file, "bKGD", {1}); });
    EXPECT_NE(messageOf([&] { decode(badBackground); }).find("bKGD"), std::string::npos);

    // A damaged checksum on a text chunk is a warning: the image decodes and the warning goes
    // to the engine's log.
    const Bytes badText = onePixelPng([](Bytes& file) { appendChunk(file, "tEXt", {'k', 0, 'v'}, true); });
    EXPECT_EQ(pixelsOf(decode(badText)), Bytes({10, 20, 30, 255}));
    // Reset before the assertion, which returns from the test when it fails and would leave the
    // handler in place for later tests. Exactly one line is expected, so the earlier decodes must
    // not log anything.
    ZylEngine::Platform::setPlatformLogHandler(nullptr);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("PNG File Warning"), std::string::npos) << logged[0];
}
