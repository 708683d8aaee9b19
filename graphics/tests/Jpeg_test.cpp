/*
 * Exercises the JPEG codec with fixture files, with round trips through memory or a temporary
 * folder, and with damaged, oversized or failing streams. Because JPEG is lossy, decoded pixels
 * are compared within a tolerance, while sizes and formats must match exactly. Failure cases run
 * inside messageOf, which turns the outcome into text that can be compared with the expected
 * message. Round trips in memory write and read the same MemoryStream, so it has to be rewound
 * with seek(0) in between.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/ImageTestSupport.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylGraphics/Images/JPGImageCodec.h"

using ZylEngine::IO::MemoryStream;
using ZylGraphics::Image;
using ZylGraphics::PixelFormat;
using ImageTest::fixture;
using ImageTest::messageOf;
using ImageTest::pixelsOf;
using ImageTest::readBytes;
using Bytes = std::vector<unsigned char>;

namespace {

class Jpeg : public ImageTest::CodecEnvironment {};

// Calls the codec directly instead of Image::open, so a failure carries the codec's bare message
// without the file name prefix that open adds.
Image decode(const Bytes& file)
{
    MemoryStream stream(file.data(), static_cast<long>(file.size()));
    Image image;
    ZylGraphics::JPGImageCodec codec;
    codec.decode(image, stream);
    return image;
}

/// Largest difference between the RGB channels of an RGB8 image and an RGBA reference.
int largestError(const Image& image, const Bytes& rgba)
{
    int worst = 0;
    const unsigned char* p = image.getData();
    // The reference sets the number of pixels compared, so the image must hold at least
    // rgba.size() / 4 of them. The strides differ: pixel 2 starts at byte 6 of the image and at
    // byte 8 of the reference, whose fourth byte is skipped.
    for (size_t i = 0; i * 4 < rgba.size(); ++i)
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(p[i * 3 + c] - rgba[i * 4 + c]));
    return worst;
}

} // namespace

TEST_F(Jpeg, GreyscaleDecodesToEqualChannels)
{
    Image image;
    image.open(fixture("grey.jpg"));
    ASSERT_EQ(image.getFormat(), PixelFormat::RGB8);
    EXPECT_EQ(image.getWidth(), 32);
    EXPECT_EQ(image.getHeight(), 24);
    const unsigned char* p = image.getData();
    // Equality is exact here, without tolerance: a grey source has to give the same value three
    // times, however far that value is from the reference.
    for (int i = 0; i < 32 * 24; ++i, p += 3) {
        ASSERT_EQ(p[0], p[1]) << i;
        ASSERT_EQ(p[1], p[2]) << i;
    }
    EXPECT_LE(largestError(image, readBytes(fixture("grey.rgba"))), 3);
}

TEST_F(Jpeg, ColourDecodesCloseToTheGeneratorsPixels)
{
    Image image;
    image.open(fixture("rgb.jpg"));
    ASSERT_EQ(image.getFormat(), PixelFormat::RGB8);
    // Guards the comparison below, which reads 768 pixels through a raw pointer.
    ASSERT_EQ(image.getBytes(), 32 * 24 * 3);
    EXPECT_LE(largestError(image, readBytes(fixture("rgb.rgba"))), 6);
}

TEST_F(Jpeg, BadFilesFailWithLibjpegsMessage)
{
    struct Case {
        const char* file;
        std::string message;
    };
    const Case cases[] = {
        {"truncated.jpg", "Premature end of input file"},
        {"cmyk.jpg", "Unsupported color conversion request"},
        {"rgb8.png", "Not a JPEG file: starts with 0x89 0x50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(messageOf([&] { decode(readBytes(fixture(c.file))); }), c.message);
    }
    // Opening by path puts the file name in front of the same codec message.
    Image image;
    EXPECT_EQ(messageOf([&] { image.open(fixture("truncated.jpg")); }),
              "Error while reading image file '" + fixture("truncated.jpg") + "': Premature end of input file");
    EXPECT_EQ(messageOf([] { decode({}); }), "Premature end of input file");
    // An exception thrown by the stream itself must come through with its own text, not be
    // replaced by a libjpeg message.
    ImageTest::BrokenStream broken(true);
    ZylGraphics::JPGImageCodec codec;
    EXPECT_EQ(messageOf([&] { codec.decode(image, broken); }), "disk on fire");
}

TEST_F(Jpeg, HugeDimensionsAreRefusedBeforeAllocating)
{
    // 60000 x 60000 is 3.6 billion pixels, more than a signed 32-bit int can count, so the size
    // has to be judged without overflowing.
    const std::string message = messageOf([] { decode(readBytes(fixture("huge.jpg"))); });
    EXPECT_NE(message.find("60000 x 60000"), std::string::npos) << message;
    EXPECT_NE(message.find("exceeds the limit"), std::string::npos) << message;
}

TEST_F(Jpeg, RGBImageSavesAndReadsBack)
{
    ImageTest::TempFolder folder;
    Image image;
    // A null source still gives a writable buffer of the requested size, which the loop below
    // fills.
    image.setData(nullptr, 160, 120, 1, PixelFormat::RGB8, 0);
    unsigned char* p = image.getData();
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x, p += 3) {
            // The gradients never wrap: red peaks at 159 + 59 = 218, green runs from 200 down to
            // 81, and blue from 40 to 119. A wrap would create hard edges, and with them
            // compression errors beyond the tolerance of 8.
            p[0] = static_cast<unsigned char>(x + y / 2);
            p[1] = static_cast<unsigned char>(200 - y);
            p[2] = static_cast<unsigned char>(x / 2 + 40);
        }
    image.save(folder.file("picture.jpg"));
    Image loaded;
    loaded.open(folder.file("picture.jpg"));
    ASSERT_EQ(loaded.getFormat(), PixelFormat::RGB8);
    ASSERT_EQ(loaded.getWidth(), 160);
    ASSERT_EQ(loaded.getHeight(), 120);
    int worst = 0;
    for (int i = 0; i < image.getBytes(); ++i)
        worst = std::max(worst, std::abs(loaded.getData()[i] - image.getData()[i]));
    EXPECT_LE(worst, 8);
}

TEST_F(Jpeg, LongOutputIsWrittenCompletely)
{
    // Noise compresses badly, so the encoder empties its 8 KiB buffer many times.
    Image image;
    image.setData(nullptr, 256, 256, 1, PixelFormat::RGB8, 0);
    unsigned int state = 12345;
    for (int i = 0; i < image.getBytes(); ++i) {
        // Unsigned arithmetic wraps by definition, so the noise is the same on every run. The top
        // byte is used because the low bits of such a generator repeat after short periods.
        state = state * 1103515245u + 12345u;
        image.getData()[i] = static_cast<unsigned char>(state >> 24);
    }
    MemoryStream stream;
    ZylGraphics::JPGImageCodec codec;
    codec.encode(image, stream);
    // Shows that the output outgrew one buffer several times over; otherwise the end marker check
    // would prove little.
    ASSERT_GT(stream.getSize(), 4 * 8192);
    const auto* bytes = reinterpret_cast<const unsigned char*>(stream.getData());
    EXPECT_EQ(bytes[stream.getSize() - 2], 0xff); // ends with the end-of-image marker
    EXPECT_EQ(bytes[stream.getSize() - 1], 0xd9);
    stream.seek(0);
    Image decoded;
    codec.decode(decoded, stream);
    EXPECT_EQ(decoded.getWidth(), 256);
    EXPECT_EQ(decoded.getHeight(), 256);
}

TEST_F(Jpeg, EncodingDropsAlphaAndLeavesTheImageAlone)
{
    Image image;
    image.setData(nullptr, 16, 16, 1, PixelFormat::BGRA8, 0);
    image.fill(ZylEngine::Math::Color(0.0f, 0.5f, 1.0f, 0.25f));
    // Taken before encoding, so that any conversion done on the caller's image instead of on a
    // copy would show up.
    const Bytes before = pixelsOf(image);
    MemoryStream stream;
    ZylGraphics::JPGImageCodec codec;
    codec.encode(image, stream);
    EXPECT_EQ(image.getFormat(), PixelFormat::BGRA8);
    EXPECT_EQ(pixelsOf(image), before);

    stream.seek(0);
    Image decoded;
    codec.decode(decoded, stream);
    // The source is stored blue first and the result red first. Red 0 and blue 255 would trade
    // places if the order were not converted, and 0.5 becomes about 127.
    const unsigned char* p = decoded.getPixelBytes(7, 7);
    EXPECT_NEAR(p[0], 0, 3);
    EXPECT_NEAR(p[1], 127, 3);
    EXPECT_NEAR(p[2], 255, 3);
}

TEST_F(Jpeg, WriteFailuresAreReported)
{
    Image image;
    image.setData(nullptr, 8, 8, 1, PixelFormat::RGB8, 0);
    image.fill(ZylEngine::Math::Color(1, 1, 1, 1));
    ZylGraphics::JPGImageCodec codec;
    // This stream fails without throwing, so the error text comes from libjpeg; the one built with
    // true throws and its own text must survive.
    ImageTest::BrokenStream full(false);
    EXPECT_EQ(messageOf([&] { codec.encode(image, full); }), "Output file write error --- out of disk space?");
    ImageTest::BrokenStream throwing(true);
    EXPECT_EQ(messageOf([&] { codec.encode(image, throwing); }), "disk on fire");
}

TEST_F(Jpeg, ProgressiveFilesClaimingHugeSizesAreRefusedBeforeAllocating)
{
    // A small file made progressive and given a huge size: libjpeg allocated and zero-filled
    // its coefficients for the claimed size before reading a single scan.
    Image small;
    small.setData(nullptr, 16, 16, 1, PixelFormat::RGB8, 0);
    MemoryStream encoded;
    ZylGraphics::JPGImageCodec codec;
    codec.encode(small, encoded);
    const Bytes baseline(encoded.getData(), encoded.getData() + encoded.getSize());
    // Zero can stand for "not found" because a JPEG begins with the bytes FF D8, so no frame
    // header can start at offset 0.
    size_t frame = 0;
    for (size_t i = 0; i + 1 < baseline.size(); ++i)
        if (baseline[i] == 0xFF && baseline[i + 1] == 0xC0) {
            frame = i;
            break;
        }
    ASSERT_NE(frame, 0u);
    // The marker is followed by a two-byte length and one precision byte, which puts the height at
    // +5 and the width at +7, high byte first: 16384 is stored as 0x40 0x00. The byte at +11 holds
    // the first channel's sampling factors.
    const auto claiming = [&](int width, int height, bool fullColour) {
        Bytes file = baseline;
        file[frame + 1] = 0xC2; // progressive
        file[frame + 5] = static_cast<unsigned char>(height >> 8);
        file[frame + 6] = static_cast<unsigned char>(height);
        file[frame + 7] = static_cast<unsigned char>(width >> 8);
        file[frame + 8] = static_cast<unsigned char>(width);
        if (fullColour)
            file[frame + 11] = 0x11; // every channel at full resolution
        return file;
    };
    // Past the pixels a decode may produce.
    const std::string huge = messageOf([&] { decode(claiming(16384, 16384, false)); });
    EXPECT_NE(huge.find("16384 x 16384"), std::string::npos) << huge;
    EXPECT_NE(huge.find("exceeds the limit"), std::string::npos) << huge;
    // Within that, but its coefficients need more memory than a decode may take.
    const std::string memory = messageOf([&] { decode(claiming(8192, 4096, true)); });
    // 8192 x 4096 pixels with three channels of two-byte coefficients come to 201,326,592 bytes.
    // The exact wording is left open, but "Premature end" would mean that the decoder had gone on
    // to read scans.
    EXPECT_NE(memory, "(no exception)");
    EXPECT_EQ(memory.find("Premature end"), std::string::npos) << memory;
}
