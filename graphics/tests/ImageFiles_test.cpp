/*
 * Checks how images travel through files and streams: codec lookup by extension, media sources,
 * error messages, saving over an existing file and the length-prefixed serialised form. Decoded
 * pixels are compared with fixtures that hold the raw RGBA bytes. The codec registry is shared by
 * the tests, so those that change it keep a copy and put it back. Failures are checked by message
 * through messageOf, which yields "(no exception)" when nothing was thrown.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ImageTestSupport.h"
#include "../../engine/tests/support/SmallDisk.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/IO/FileStream.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/IO/MemoryStream.h"

using ZylEngine::IO::MemoryStream;
using ZylGraphics::Image;
using ZylGraphics::ImageCodec;
using ZylGraphics::PixelFormat;
using ImageTest::fixture;
using ImageTest::messageOf;
using ImageTest::pixelsOf;
using ImageTest::readBytes;
using Bytes = std::vector<unsigned char>;

namespace {

// The tests on this fixture count on "jpg" and "png" being registered when their body starts.
class ImageFiles : public ImageTest::CodecEnvironment {};

// A 3 x 2 image with a known byte pattern. The cast keeps the low eight bits, so byte 6 is 243 and
// byte 7, which would be 283, becomes 27.
Image smallImage(PixelFormat format)
{
    Image image;
    image.setData(nullptr, 3, 2, 1, format, 0);
    for (int i = 0; i < image.getBytes(); ++i)
        image.getData()[i] = static_cast<unsigned char>(40 * i + 3);
    return image;
}

// Appends the lowest byte first, the order the serialised form uses: 20000000 becomes 00 2D 31 01
// in hexadecimal.
void appendU32(Bytes& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

Bytes contents(const MemoryStream& stream)
{
    return Bytes(stream.getData(), stream.getData() + stream.getSize());
}

void writeText(const std::string& path, const std::string& text)
{
    ZylEngine::IO::FileStream::writeStringToFile(path, text);
}

std::string readText(const std::string& path)
{
    const Bytes bytes = readBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

// With exactly two entries, the first and the last cover the whole registry. There is no alias for
// "jpeg", and the error has to name the type that was asked for.
TEST_F(ImageFiles, RegistryHoldsJpgAndPngOnly)
{
    const ImageCodec::FactoryMap& factories = ImageCodec::getFactories();
    ASSERT_EQ(factories.size(), 2u);
    EXPECT_EQ(factories.begin()->first, "jpg");
    EXPECT_EQ(factories.rbegin()->first, "png");

    const std::string message = messageOf([] { ImageCodec::create("jpeg"); });
    EXPECT_NE(message.find("jpeg"), std::string::npos) << message;
    EXPECT_EQ(factories.size(), 2u); // the failed lookup added no entry
}

TEST_F(ImageFiles, NothingDecodesBeforeTheCodecsAreRegistered)
{
    // This must be a copy, since a reference would be emptied by the clear below.
    const ImageCodec::FactoryMap saved = ImageCodec::getFactories();
    ImageCodec::getFactories().clear();
    Image image;
    const std::string message = messageOf([&] { image.open(fixture("rgb8.png")); });
    // Put back before the checks, so that the tests that follow find the codecs whatever happens
    // here.
    ImageCodec::getFactories() = saved;
    EXPECT_EQ(message.rfind("Error while reading image file '" + fixture("rgb8.png") + "': ", 0), 0u) << message;
    EXPECT_EQ(image.getBytes(), 0);
}

// The base ImageCodec refuses both operations, so a codec that overrides just one reports the
// other clearly. Reading and writing a stream passes the message on unchanged, without the file
// name that open and save put in front.
TEST_F(ImageFiles, CodecWithoutAnOperationSaysSo)
{
    const ImageCodec::FactoryMap saved = ImageCodec::getFactories();
    ImageCodec::addFactory("raw", [] { return new ImageCodec(); });
    ImageCodec::addFactory("png", [] { return new ImageCodec(); }); // replaces the PNG codec
    const Image image = smallImage(PixelFormat::RGB8);
    MemoryStream stream;
    Image target;
    EXPECT_EQ(messageOf([&] { image.write(stream, "raw"); }), "Codec does not support encoding");
    EXPECT_EQ(messageOf([&] { target.read(stream, "png"); }), "Codec does not support decoding");
    ImageCodec::getFactories() = saved;
}

// The registry key is "png" in lower case, so "PICTURE.PNG" is found only if the extension is
// converted first.
TEST_F(ImageFiles, OpenLowerCasesTheExtension)
{
    ImageTest::TempFolder folder;
    std::filesystem::copy_file(fixture("rgb8.png"), folder.file("PICTURE.PNG"));
    Image image;
    image.open(folder.file("PICTURE.PNG"));
    EXPECT_EQ(image.getFormat(), PixelFormat::RGBA8);
    EXPECT_EQ(pixelsOf(image), readBytes(fixture("rgb8.rgba")));
}

// A relative name is looked up in the sources of the resource manager, and a name that no source
// holds falls back to the disk.
TEST_F(ImageFiles, OpenReadsFromTheMediaSourcesBeforeTheDisk)
{
    ImageTest::TempFolder media;
    std::filesystem::create_directories(std::filesystem::path(media.file("pictures")));
    std::filesystem::copy_file(fixture("rgb8.png"), media.file("pictures/sample.png"));

    // Image::open is not given a core, so it has to reach the resource manager of this one by
    // itself.
    ZylEngine::Core core("ImageFilesTest");
    core.addService("LogService", new ZylEngine::Services::LogService());
    core.addService("MessageService", new ZylEngine::Services::MessageService());
    auto* manager = new ZylEngine::Services::ResourceManager();
    core.addService("ResourceManager", manager);
    manager->addSource(new ZylEngine::IO::FileResourceManagerSource("Media", media.file("")));

    Image image;
    image.open("pictures/sample.png");  // not a path on disk relative to the working folder
    EXPECT_EQ(pixelsOf(image), readBytes(fixture("rgb8.rgba")));

    Image fromDisk;  // an absolute path no source holds still opens from the disk
    fromDisk.open(fixture("rgb8.png"));
    EXPECT_EQ(pixelsOf(fromDisk), readBytes(fixture("rgb8.rgba")));
}

// A file that cannot be opened or written already names itself in the message, so it gets no
// second prefix. A codec failure knows nothing of the file, so the path is added to it.
TEST_F(ImageFiles, FailuresOfOpeningPassThroughAndCodecFailuresAreWrapped)
{
    ImageTest::TempFolder folder;
    Image image;
    EXPECT_EQ(messageOf([&] { image.open(folder.file("missing.png")); }),
              "Unable to open file '" + folder.file("missing.png") + "'");
    const std::string message = messageOf([&] { smallImage(PixelFormat::RGB8).save(folder.file("a.jpeg")); });
    EXPECT_EQ(message.rfind("Error while writing image file '" + folder.file("a.jpeg") + "': ", 0), 0u) << message;
    // With no codec for "jpeg" nothing may appear on the disk, not even an empty file.
    EXPECT_FALSE(std::filesystem::exists(folder.file("a.jpeg")));
    EXPECT_EQ(messageOf([&] { smallImage(PixelFormat::RGB8).save(folder.file("nofolder/a.png")); }),
              "Unable to write file '" + folder.file("nofolder/a.png") + "': No such file or directory");
}

TEST_F(ImageFiles, FailedSaveLeavesTheExistingFile)
{
    ImageTest::TempFolder folder;
    const std::string path = folder.file("keep.png");
    // Plain text is enough as the earlier content, as the test only needs to see that it was not
    // touched.
    writeText(path, "earlier picture");
    // No rule converts 16-bit channels to the PNG encoder's bytes.
    const std::string message = messageOf([&] { smallImage(PixelFormat::RGBA16).save(path); });
    EXPECT_EQ(message.rfind("Error while writing image file '" + path + "': ", 0), 0u) << message;
    EXPECT_EQ(readText(path), "earlier picture");
}

// A picture that does not fit on the disk: the save fails with the file's name and the reason
// and the earlier picture stays whole (the last buffer's "no space" shows only at the close).
TEST_F(ImageFiles, SaveOnAFullDiskKeepsTheEarlierPicture)
{
    ZylTest::SmallDisk disk(64 * 1024);
    // Mounting the small disk may need rights the test run does not have. That skips the test,
    // while any other mounting problem fails it.
    if (disk.needsRoot())
        GTEST_SKIP() << disk.problem();
    ASSERT_TRUE(disk.mounted()) << disk.problem();
    const std::string path = disk.file("thumbnail.png");
    smallImage(PixelFormat::RGBA8).save(path);
    const Bytes earlier = readBytes(path);
    // Leaves 60 KiB free, less than the picture made below will need.
    ASSERT_TRUE(disk.leaveFree(61440));

    Image noise;
    noise.setData(nullptr, 128, 128, 1, PixelFormat::RGBA8, 0);
    // A fixed seed gives the same noise on every run. The high byte of the state is used because
    // the low bits of such a generator repeat after short periods.
    uint32_t state = 12345;
    for (int i = 0; i < noise.getBytes(); ++i) {
        state = state * 1664525u + 1013904223u;
        noise.getData()[i] = static_cast<unsigned char>(state >> 24);
    }
    MemoryStream encoded;
    noise.write(encoded, "png");
    // Checks the premise of the test. The raw picture is 128 * 128 * 4 = 65536 bytes, and noise
    // hardly compresses, so the encoded form stays above the 61440 bytes left.
    ASSERT_GT(encoded.getSize(), 61440);

    EXPECT_EQ(messageOf([&] { noise.save(path); }),
              "Unable to write file '" + path + "': No space left on device");
    EXPECT_EQ(readBytes(path), earlier);
    // A failed save must not leave its partial output beside the picture, where it would keep the
    // disk full.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

// The form is a four-byte length of the type text, the text, a four-byte length of the data and
// the data itself, which makes 4 + 3 + 4 = 11 bytes of header. Formats with alpha go to png, the
// others to jpg. Reading gives the codec's own channel order, so BGR8 comes back as RGB8 and A8 as
// RGBA8.
TEST_F(ImageFiles, SerialisedFormPicksTheCodecByFormat)
{
    struct Case {
        PixelFormat format;
        const char* type;
        PixelFormat readBack;
    };
    for (const Case& c : {Case{PixelFormat::RGB8, "jpg", PixelFormat::RGB8},
                          Case{PixelFormat::BGR8, "jpg", PixelFormat::RGB8},
                          Case{PixelFormat::RGBA8, "png", PixelFormat::RGBA8},
                          Case{PixelFormat::BGRA8, "png", PixelFormat::RGBA8},
                          Case{PixelFormat::A8, "png", PixelFormat::RGBA8}}) {
        SCOPED_TRACE(c.type);
        const Image image = smallImage(c.format);
        MemoryStream stream;
        image.writeStream(stream);
        const Bytes bytes = contents(stream);
        // Guards the header reads below, which go up to byte 10.
        ASSERT_GT(bytes.size(), 11u);
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 7), (Bytes{3, 0, 0, 0, (unsigned char)c.type[0],
                                                                   (unsigned char)c.type[1], (unsigned char)c.type[2]}));
        const uint32_t length = bytes[7] | bytes[8] << 8 | bytes[9] << 16 | bytes[10] << 24;
        EXPECT_EQ(length, bytes.size() - 11);

        // Writing leaves the position at the end, so the stream is rewound before reading.
        stream.seek(0);
        Image back;
        back.readStream(stream);
        EXPECT_EQ(back.getFormat(), c.readBack);
        EXPECT_EQ(back.getWidth(), 3);
        EXPECT_EQ(back.getHeight(), 2);
        // The reader must consume exactly the bytes that were written.
        EXPECT_TRUE(stream.getEndOfStream());
    }
}

// Two images lie one after the other in the stream, so the first read has to stop at its own
// length for the second to begin correctly. PNG is lossless, so after converting RGBA8 back to
// BGRA8 every byte must match.
TEST_F(ImageFiles, BGRAImageSurvivesTheSerialisedFormExactly)
{
    const Image image = smallImage(PixelFormat::BGRA8);
    MemoryStream stream;
    image.writeStream(stream);
    image.writeStream(stream);
    stream.seek(0);
    for (int i = 0; i < 2; ++i) {
        Image back;
        back.readStream(stream);
        back.convert(PixelFormat::BGRA8);
        EXPECT_EQ(pixelsOf(back), pixelsOf(image));
    }
}

// The header is built by hand, so the reader is checked against the layout itself and not just
// against what the writer produces.
TEST_F(ImageFiles, HandWrittenSerialisedPngReads)
{
    const Bytes png = readBytes(fixture("palette_trns.png"));
    Bytes bytes = {3, 0, 0, 0, 'p', 'n', 'g'};
    appendU32(bytes, static_cast<uint32_t>(png.size()));
    bytes.insert(bytes.end(), png.begin(), png.end());
    MemoryStream stream(bytes.data(), static_cast<long>(bytes.size()));
    Image image;
    image.readWithType(stream);
    EXPECT_EQ(image.getFormat(), PixelFormat::RGBA8);
    EXPECT_EQ(pixelsOf(image), readBytes(fixture("palette_trns.rgba")));
}

// The lengths come from the stream and have to be checked against what it holds before they are
// used. The image must stay empty after each refusal.
TEST_F(ImageFiles, SerialisedLengthsBeyondTheStreamAreRefused)
{
    const Bytes png = readBytes(fixture("rgb8.png"));
    struct Case {
        const char* what;
        Bytes bytes;
    };
    Bytes tooLong = {3, 0, 0, 0, 'p', 'n', 'g'};
    // As a signed 32-bit number this is -16, so it also catches a check that treats the length as
    // signed.
    appendU32(tooLong, 0xfffffff0u);
    tooLong.insert(tooLong.end(), png.begin(), png.end());
    Bytes oneShort = {3, 0, 0, 0, 'p', 'n', 'g'};
    // Just one byte more than is there, which tests the exact boundary.
    appendU32(oneShort, static_cast<uint32_t>(png.size() + 1));
    oneShort.insert(oneShort.end(), png.begin(), png.end());
    // Only two of the four length bytes are present.
    Bytes noLength = {3, 0, 0, 0, 'p', 'n', 'g', 9, 0};
    Bytes hugeType;
    // Announces a type text of 20,000,000 characters with nothing behind it.
    appendU32(hugeType, 20000000u);
    const Case cases[] = {{"length far beyond the stream", tooLong},
                          {"length one beyond the stream", oneShort},
                          {"length cut short", noLength},
                          {"type text too long", hugeType}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryStream stream(c.bytes.data(), static_cast<long>(c.bytes.size()));
        Image image;
        EXPECT_NE(messageOf([&] { image.readWithType(stream); }), "(no exception)");
        EXPECT_EQ(image.getBytes(), 0);
    }
}
