/*
 * Exercises the in-memory image: format table, pixel storage, reads and writes, sampling, resizing
 * and editing. Geometry tests use coordinateImage, which stores each pixel's own position in its
 * colour, and whereFrom, which turns a colour read later back into that position. Byte-level tests
 * compare the whole buffer through pixelsOf. Many expected values rest on one rule: a channel is
 * clamped to 0..1, multiplied by 255 and cut to a whole number, so 0.5 is stored as 127.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/ImageTestSupport.h"
#include "ZylGraphics/Images/ImageEffect.h"

using ZylEngine::Math::Color;
using ZylEngine::Math::Rectangle;
using ZylGraphics::Image;
using ZylGraphics::PixelFormat;
using ImageTest::messageOf;
using ImageTest::pixelsOf;
using Bytes = std::vector<unsigned char>;

namespace {

// The pitch of 0 means that rows follow each other without padding. No length is passed to
// setData, so the caller must supply at least width * height * depth * pixel size bytes.
Image makeImage(const Bytes& bytes, int width, int height, int depth, PixelFormat format)
{
    Image image;
    image.setData(bytes.data(), width, height, depth, format, 0);
    return image;
}

/// RGBA8 image whose pixel (x, y) holds red = x, green = y, blue = slice, alpha = 255.
Image coordinateImage(int width, int height, int depth = 1)
{
    // Filled slice by slice, row by row, the order in which setData takes its pixels. The casts
    // keep eight bits, so a side longer than 256 would give two pixels the same colour.
    Bytes bytes;
    for (int z = 0; z < depth; ++z)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                bytes.insert(bytes.end(), {static_cast<unsigned char>(x), static_cast<unsigned char>(y),
                                           static_cast<unsigned char>(z), 255});
    return makeImage(bytes, width, height, depth, PixelFormat::RGBA8);
}

/// The column and row a colour of coordinateImage came from.
std::pair<int, int> whereFrom(const Color& c)
{
    // Adding 0.5 rounds to the nearest whole number. Without it, a channel that comes back as
    // 2.9999 instead of 3 would name the wrong column.
    return {static_cast<int>(c.r * 255.0f + 0.5f), static_cast<int>(c.g * 255.0f + 0.5f)};
}

} // namespace

// The rows are indexed by the numeric value of PixelFormat, so reordering the enumeration breaks
// this table. For the formats with a size, those with alpha stream as png and the rest as jpg,
// which cannot store alpha.
TEST(ImageFormats, SizesAlphaAndStreamTypeFollowTheFormatTable)
{
    struct Row {
        int size;
        bool alpha;
        const char* stream;
    };
    const Row rows[26] = {{0, false, "jpg"}, {0, false, "jpg"}, {4, true, "png"},  {0, false, "png"},
                          {4, true, "png"},  {3, false, "jpg"}, {8, true, "png"},  {16, true, "png"},
                          {4, true, "png"},  {3, false, "jpg"}, {16, true, "png"}, {0, false, "png"},
                          {8, true, "png"},  {0, false, "png"}, {6, false, "jpg"}, {12, false, "jpg"},
                          {4, false, "jpg"}, {2, false, "jpg"}, {1, true, "png"},  {0, false, "png"},
                          {0, false, "jpg"}, {0, false, "jpg"}, {0, false, "jpg"}, {0, false, "jpg"},
                          {0, false, "jpg"}, {0, false, "jpg"}};
    for (int value = 0; value < 26; ++value) {
        const auto format = static_cast<PixelFormat>(value);
        SCOPED_TRACE(value);
        EXPECT_EQ(Image::getPixelSize(format), rows[value].size);
        EXPECT_STREQ(Image::getStreamType(format), rows[value].stream);
        // hasAlpha needs an image of the format, and one is made only for formats that have a
        // pixel size.
        if (rows[value].size > 0) {
            Image image;
            image.setData(nullptr, 1, 1, 1, format, 0);
            EXPECT_EQ(image.hasAlpha(), rows[value].alpha);
        }
    }
}

// Clamping and wrapping both need at least one pixel to land on, so an empty image has to return
// the default colour in either mode.
TEST(ImageData, NewImageIsEmpty)
{
    Image image;
    EXPECT_EQ(image.getFormat(), PixelFormat::Unknown);
    EXPECT_EQ(image.getWidth(), 0);
    EXPECT_EQ(image.getHeight(), 0);
    EXPECT_EQ(image.getDepth(), 0);
    EXPECT_EQ(image.getBytes(), 0);
    EXPECT_EQ(image.getPixel(0, 0), Color());
    EXPECT_EQ(image.getPixel(0, 0, 0, true), Color());
}

// A row of three RGB8 pixels takes 9 bytes, but the source rows are 12 apart. Bytes 9 to 11 are
// padding and are skipped, the second row starts at byte 12, and the image keeps 2 * 9 = 18 bytes.
TEST(ImageData, PitchedCopyTakesWholeRowsAndSkipsThePadding)
{
    Bytes source(24);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<unsigned char>(i);
    Image image;
    image.setData(source.data(), 3, 2, 1, PixelFormat::RGB8, 12);
    EXPECT_EQ(image.getBytes(), 18);
    EXPECT_EQ(pixelsOf(image), (Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
}

// Every check has to come before the old pixels are given up. The 20000 x 20000 A8 case is
// 400,000,000 bytes, which still fits a 32-bit int, so it shows a size limit and not just an
// overflow check.
TEST(ImageData, RefusedSetDataLeavesTheImageAsItWas)
{
    Image image = coordinateImage(2, 2);
    const Bytes before = pixelsOf(image);
    EXPECT_EQ(messageOf([&] { image.setData(nullptr, 4, 4, 1, PixelFormat::DXT1, 0); }),
              "Invalid pixel format specified to Image::setData");
    // Sizes whose byte count would overflow or exhaust memory are refused before allocating.
    EXPECT_NE(messageOf([&] { image.setData(nullptr, 20000, 20000, 1, PixelFormat::A8, 0); }), "(no exception)");
    // The product is about 4.5e15 bytes, so a 32-bit calculation would wrap to a harmless-looking
    // number.
    EXPECT_NE(messageOf([&] { image.setData(nullptr, 65535, 65535, 65535, PixelFormat::RGBA32F, 0); }),
              "(no exception)");
    EXPECT_NE(messageOf([&] { image.setData(nullptr, -1, 4, 1, PixelFormat::A8, 0); }), "(no exception)");
    EXPECT_EQ(image.getFormat(), PixelFormat::RGBA8);
    EXPECT_EQ(image.getWidth(), 2);
    EXPECT_EQ(pixelsOf(image), before);
}

// Both copy construction and assignment must duplicate the pixel buffer. Clearing the original
// afterwards would show through in a copy that shared it.
TEST(ImageData, CopiesOwnTheirPixels)
{
    Image original = coordinateImage(2, 2);
    Image copy(original);
    Image assigned;
    assigned = original;
    original.fill(Color(0, 0, 0, 0));
    EXPECT_EQ(whereFrom(copy.getPixel(1, 1)), std::make_pair(1, 1));
    EXPECT_EQ(whereFrom(assigned.getPixel(1, 0)), std::make_pair(1, 0));
    // The copy has a reference count of its own, and nothing refers to it yet.
    EXPECT_EQ(copy.getReferenceCount(), 0u);
}

// Without wrap a position is moved to the nearest edge: (-5, 3) reads column 0. With wrap on this
// 4 x 4 image the period is 3, so (7, 5) reads column 7 % 3 = 1 and row 5 % 3 = 2. Negative
// positions count back from the last column: -1 gives 3 - 1 = 2, and -3 gives 3 - 0 = 3, although
// 3 itself reads column 0.
TEST(ImagePixels, ReadsOutsideClampOrWrap)
{
    const Image image = coordinateImage(4, 4);
    struct Case {
        int x, y;
        bool wrap;
        int column, row;
    };
    const Case cases[] = {
        {-5, 3, false, 0, 3}, {9, 9, false, 3, 3}, {2, -1, false, 2, 0},
        // With wrap the period is width - 1.
        {3, 0, true, 0, 0},   {-1, 0, true, 2, 0}, {-3, 0, true, 3, 0}, {7, 5, true, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " wrap " << c.wrap);
        EXPECT_EQ(whereFrom(image.getPixel(c.x, c.y, 0, c.wrap)), std::make_pair(c.column, c.row));
    }
}

// A side of one pixel has a wrap period of 0, and a remainder by zero is undefined, so that side
// must read position 0 without the division.
TEST(ImagePixels, WrapOnOnePixelSideAndBadSlicesAreSafe)
{
    const Image line = coordinateImage(1, 3);
    EXPECT_EQ(whereFrom(line.getPixel(5, 1, 0, true)), std::make_pair(0, 1));
    EXPECT_EQ(whereFrom(line.getPixel(-7, 1, 0, true)), std::make_pair(0, 1));
    // A slice outside the image reads the default colour and is never written.
    Image image = coordinateImage(2, 2, 2);
    EXPECT_EQ(image.getPixel(0, 0, 2), Color());
    EXPECT_EQ(image.getPixel(0, 0, -1), Color());
    // Writes are stricter than reads: a position outside the image is ignored and not clamped to
    // the edge, so all three calls must leave the bytes alone.
    const Bytes before = pixelsOf(image);
    image.setPixel(0, 0, Color(1, 1, 1, 1), 2);
    image.setPixel(2, 0, Color(1, 1, 1, 1), 0);
    image.setPixel(0, -1, Color(1, 1, 1, 1), 0);
    EXPECT_EQ(pixelsOf(image), before);
}

// Covers channel order and missing channels. BGR8 stores blue first and has no alpha, so (0.2,
// 0.4, 0.6) becomes 153, 102, 51, and A8 keeps the alpha alone.
TEST(ImagePixels, ColoursEncodeByFormat)
{
    struct Case {
        PixelFormat format;
        Color color;
        Bytes expected;
    };
    const Case cases[] = {
        {PixelFormat::RGB8, Color(1.0f, 0.5f, 0.0f, 1.0f), {255, 127, 0}},
        {PixelFormat::BGRA8, Color(1.0f, 0.5f, 0.0f, 1.0f), {0, 127, 255, 255}},
        {PixelFormat::BGR8, Color(0.2f, 0.4f, 0.6f, 0.0f), {153, 102, 51}},
        {PixelFormat::RGBA8, Color(0.2f, 0.4f, 0.6f, 0.8f), {51, 102, 153, 204}},
        {PixelFormat::A8, Color(1.0f, 1.0f, 1.0f, 0.5f), {127}},
        // Channels outside 0..1 are clamped, not wrapped into the low byte.
        {PixelFormat::RGBA8, Color(1.5f, -0.1f, 2.0f, 0.5f), {255, 0, 255, 127}},
        // Formats the pixel operations do not write stay as they are.
        {PixelFormat::RGBA16, Color(1, 1, 1, 1), {9, 9, 9, 9, 9, 9, 9, 9}},
        {PixelFormat::RGBA32F, Color(1, 1, 1, 1), Bytes(16, 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        // Filled with 9s so that any byte setPixel leaves alone can be recognised, as the last two
        // rows require.
        Image image = makeImage(Bytes(c.expected.size(), 9), 1, 1, 1, c.format);
        image.setPixel(0, 0, c.color);
        EXPECT_EQ(pixelsOf(image), c.expected);
    }
}

// Each byte is divided by 255. Channels the format lacks are filled in: BGR8 reads as fully
// opaque, A8 as black with its own alpha. Float channels are clamped when read, so -3 becomes 0
// and 7 becomes 1, and RGBA16, which has no pixel operations, gives the default colour.
TEST(ImagePixels, ColoursDecodeByFormat)
{
    EXPECT_EQ(makeImage({255, 0, 51, 102}, 1, 1, 1, PixelFormat::BGRA8).getPixel(0, 0),
              Color(51 / 255.0f, 0.0f, 1.0f, 102 / 255.0f));
    EXPECT_EQ(makeImage({255, 0, 51}, 1, 1, 1, PixelFormat::BGR8).getPixel(0, 0), Color(0.2f, 0.0f, 1.0f, 1.0f));
    EXPECT_EQ(makeImage({51}, 1, 1, 1, PixelFormat::A8).getPixel(0, 0), Color(0, 0, 0, 0.2f));
    const float floats[4] = {0.25f, -3.0f, 7.0f, 0.5f};
    Bytes raw(16);
    // Copies the floats in their in-memory form, which is how an RGBA32F pixel is laid out.
    std::memcpy(raw.data(), floats, 16);
    EXPECT_EQ(makeImage(raw, 1, 1, 1, PixelFormat::RGBA32F).getPixel(0, 0), Color(0.25f, 0.0f, 1.0f, 0.5f));
    EXPECT_EQ(makeImage(Bytes(8, 200), 1, 1, 1, PixelFormat::RGBA16).getPixel(0, 0), Color());
}

TEST(ImageSampling, BilinearAndBoxAverages)
{
    const Image blackWhite = makeImage({0, 0, 0, 255, 255, 255, 255, 255}, 2, 1, 1, PixelFormat::RGBA8);
    // Halfway between black and white gives 0.5 in each colour channel. In the next check the x of
    // 0.25 takes a quarter of white, and the y of 0.75 changes nothing because the image has a
    // single row.
    EXPECT_EQ(blackWhite.samplePixel(0.5f, 0.0f), Color(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_EQ(blackWhite.samplePixel(0.25f, 0.75f), Color(0.25f, 0.25f, 0.25f, 1.0f));

    const Image alphas = makeImage({0, 255}, 2, 1, 1, PixelFormat::A8);
    // The box is given by its start and its size, so this one averages 0 and 255 to 0.5.
    EXPECT_EQ(alphas.sampleArea(0, 0, 2, 1), Color(0, 0, 0, 0.5f));
    // A box over the edge counts the clamped edge pixel again.
    EXPECT_EQ(alphas.sampleArea(1, 0, 2, 2), Color(0, 0, 0, 1.0f));
    // The third column lies past the edge and counts as 255 again: (0 + 255 + 255) / 3 is two
    // thirds of full alpha.
    EXPECT_FLOAT_EQ(alphas.sampleArea(0, 0, 3, 1).a, 2.0f / 3.0f);
    // An empty box averages nothing.
    EXPECT_EQ(alphas.sampleArea(0, 0, 0, 1), Color());
    // A negative side is treated like an empty box, so there is no division by a zero or negative
    // pixel count.
    EXPECT_EQ(alphas.sampleArea(0, 0, 1, -2), Color());
}

// Target positions are stretched so that the first and last pixels of both images meet: column x
// reads x * (4 - 1) / (2 - 1), which is 0 for the first and 3 for the second.
TEST(ImageResize, NearestTakesCornerPixels)
{
    Image image = coordinateImage(4, 4);
    image.resize(2, 2, Image::ResizeNearest);
    ASSERT_EQ(image.getWidth(), 2);
    ASSERT_EQ(image.getHeight(), 2);
    EXPECT_EQ(whereFrom(image.getPixel(0, 0)), std::make_pair(0, 0));
    EXPECT_EQ(whereFrom(image.getPixel(1, 0)), std::make_pair(3, 0));
    EXPECT_EQ(whereFrom(image.getPixel(0, 1)), std::make_pair(0, 3));
    EXPECT_EQ(whereFrom(image.getPixel(1, 1)), std::make_pair(3, 3));
}

// Uses two slices, so it also shows that resizing to the same size keeps the depth.
TEST(ImageResize, SameSizeKeepsThePixels)
{
    Image image = coordinateImage(3, 2, 2);
    const Bytes before = pixelsOf(image);
    image.resize(3, 2, Image::ResizeFiltered);
    EXPECT_EQ(pixelsOf(image), before);
}

// The stretch factor divides by the target side less one, which is zero here, so a side of one
// pixel needs its own rule: it starts at position 0.
TEST(ImageResize, OnePixelSideTakesTheFirstColumnOrRow)
{
    Image column = coordinateImage(4, 4);
    column.resize(1, 4, Image::ResizeNearest);
    Image row = coordinateImage(4, 4);
    row.resize(4, 1, Image::ResizeNearest);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(whereFrom(column.getPixel(0, i)), std::make_pair(0, i));
        EXPECT_EQ(whereFrom(row.getPixel(i, 0)), std::make_pair(i, 0));
    }
    // Filtered, the box starts there and spans the whole source side (average 1.5, stored 1).
    column = coordinateImage(4, 4);
    column.resize(1, 4, Image::ResizeFiltered);
    row = coordinateImage(4, 4);
    row.resize(4, 1, Image::ResizeFiltered);
    for (int i = 0; i < 4; ++i) {
        // The stretched-out channel averages 0, 1, 2 and 3 to 1.5 and is cut to 1, while the other
        // channel still shows the row or column it came from.
        EXPECT_EQ(Bytes(column.getPixelBytes(0, i), column.getPixelBytes(0, i) + 4), (Bytes{1, (unsigned char)i, 0, 255}));
        EXPECT_EQ(Bytes(row.getPixelBytes(i, 0), row.getPixelBytes(i, 0) + 4), (Bytes{(unsigned char)i, 1, 0, 255}));
    }
}

TEST(ImageResize, FilteredShrinksByBoxAndGrowsBilinear)
{
    // The box is 4 / 2 = 2 pixels wide. The first one averages 0 and 102 to 51, with a tolerance
    // of 1 for the cut to a whole number. The second starts at column 3 and counts the clamped
    // edge again, so it stays 255.
    Image shrink = makeImage({0, 102, 204, 255}, 4, 1, 1, PixelFormat::A8);
    shrink.resize(2, 1, Image::ResizeFiltered);
    EXPECT_NEAR(shrink.getData()[0], 51, 1);
    EXPECT_EQ(shrink.getData()[1], 255); // box of two starting at the last column

    Image grow = makeImage({0, 255}, 2, 1, 1, PixelFormat::A8);
    grow.resize(3, 1, Image::ResizeFiltered);
    // The middle pixel falls halfway between 0 and 255, and 127.5 is stored as 127.
    EXPECT_EQ(pixelsOf(grow), (Bytes{0, 127, 255}));

    // Narrower but taller: the box still covers at least one row.
    Image mixed = coordinateImage(4, 2);
    // The box is 4 / 2 = 2 columns wide, but 2 / 4 rows is 0 in whole numbers. It has to be raised
    // to 1, as an empty box would average nothing.
    mixed.resize(2, 4, Image::ResizeFiltered);
    EXPECT_EQ(whereFrom(mixed.getPixel(1, 3)), std::make_pair(3, 1));
    EXPECT_EQ(mixed.getPixel(0, 0).a, 1.0f);
}

// The smaller of the two ratios is applied to both sides: 400 x 200 into 100 x 100 gives 0.25 and
// so 100 x 50. An image that already fits, such as 80 x 60, is not enlarged.
TEST(ImageResize, ProportionalFitsInsideTheBox)
{
    struct Case {
        int width, height, expectedWidth, expectedHeight;
    };
    for (const Case& c : {Case{400, 200, 100, 50}, Case{200, 400, 50, 100}, Case{80, 60, 80, 60}}) {
        Image image;
        image.setData(nullptr, c.width, c.height, 1, PixelFormat::RGB8, 0);
        image.resizeProportionally(100, 100, Image::ResizeFiltered);
        EXPECT_EQ(image.getWidth(), c.expectedWidth);
        EXPECT_EQ(image.getHeight(), c.expectedHeight);
    }
}

// The rectangle is cut to the image first, which leaves columns 2 to 3 and rows 1 to 3, a 2 x 3
// result.
TEST(ImageEdit, CropKeepsTheOverlapOfSliceZero)
{
    Image image = coordinateImage(4, 4, 2);
    image.crop(Rectangle(2.0f, 1.0f, 10.0f, 10.0f));
    ASSERT_EQ(image.getWidth(), 2);
    ASSERT_EQ(image.getHeight(), 3);
    EXPECT_EQ(image.getDepth(), 1);
    EXPECT_EQ(whereFrom(image.getPixel(0, 0)), std::make_pair(2, 1));
    EXPECT_EQ(whereFrom(image.getPixel(1, 2)), std::make_pair(3, 3));
    // Blue holds the slice number, so 0 shows that the pixels came from the first slice.
    EXPECT_EQ(image.getPixel(1, 2).b, 0.0f);

    Image outside = coordinateImage(4, 4);
    outside.crop(Rectangle(5.0f, 5.0f, 9.0f, 9.0f));
    // No overlap leaves an empty image and is not an error.
    EXPECT_EQ(outside.getBytes(), 0);
}

// The check reads the second slice, whose blue is 1 / 255, so a flip that handled only the first
// slice or mixed the slices would fail.
TEST(ImageEdit, FlipMirrorsEverySliceAsRawBytes)
{
    struct Case {
        bool horizontal, vertical;
        int x, y; // where pixel (0, 0) of the result comes from on a 3 x 2 image
    };
    for (const Case& c : {Case{false, false, 0, 0}, Case{true, false, 2, 0}, Case{false, true, 0, 1},
                          Case{true, true, 2, 1}}) {
        SCOPED_TRACE(testing::Message() << c.horizontal << c.vertical);
        Image image = coordinateImage(3, 2, 2);
        image.flip(c.horizontal, c.vertical);
        EXPECT_EQ(whereFrom(image.getPixel(0, 0, 1)), std::make_pair(c.x, c.y));
        EXPECT_EQ(image.getPixel(0, 0, 1).b, 1.0f / 255.0f);
    }
    // Formats without pixel operations flip too.
    Bytes wide;
    for (unsigned char i = 0; i < 16; ++i)
        wide.push_back(i);
    // RGBA16 takes eight bytes a pixel. The two pixels change places as whole blocks, and the
    // bytes inside each keep their order.
    Image image = makeImage(wide, 2, 1, 1, PixelFormat::RGBA16);
    image.flip(true, false);
    EXPECT_EQ(pixelsOf(image), (Bytes{8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7}));
}

// A missing alpha becomes 255, and A8 turns into black with its alpha kept. Floats are clamped
// before they are cut to bytes: 1.5, 0.5, -1 and 0.2 give 255, 127, 0 and 51. Converting to the
// same format changes nothing.
TEST(ImageEdit, ConvertRepacksTheChannels)
{
    const float floats[4] = {1.5f, 0.5f, -1.0f, 0.2f};
    Bytes floatBytes(16);
    std::memcpy(floatBytes.data(), floats, 16);
    // The bytes are compared exactly, so these must be computed as the byte divided by 255 in
    // single precision.
    const float expectedFloats[4] = {10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 1.0f};
    Bytes expectedFloatBytes(16);
    std::memcpy(expectedFloatBytes.data(), expectedFloats, 16);

    struct Case {
        PixelFormat from;
        Bytes source;
        PixelFormat to;
        Bytes expected;
    };
    const Case cases[] = {
        {PixelFormat::RGB8, {10, 20, 30}, PixelFormat::RGBA8, {10, 20, 30, 255}},
        {PixelFormat::RGBA8, {10, 20, 30, 40}, PixelFormat::A8, {40}},
        {PixelFormat::RGBA8, {10, 20, 30, 40}, PixelFormat::BGRA8, {30, 20, 10, 40}},
        {PixelFormat::RGBA8, {10, 20, 30, 40}, PixelFormat::ARGB8, {40, 10, 20, 30}},
        {PixelFormat::ARGB8, {40, 10, 20, 30}, PixelFormat::BGR8, {30, 20, 10}},
        {PixelFormat::BGR8, {30, 20, 10}, PixelFormat::RGB8, {10, 20, 30}},
        {PixelFormat::A8, {77}, PixelFormat::BGRA8, {0, 0, 0, 77}},
        {PixelFormat::RGBA32F, floatBytes, PixelFormat::RGBA8, {255, 127, 0, 51}},
        {PixelFormat::RGB8, {10, 20, 30}, PixelFormat::RGBA32F, expectedFloatBytes},
        {PixelFormat::RGB8, {10, 20, 30}, PixelFormat::RGB8, {10, 20, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.from) << " to " << static_cast<int>(c.to));
        Image image = makeImage(c.source, 1, 1, 1, c.from);
        image.convert(c.to);
        EXPECT_EQ(image.getFormat(), c.to);
        EXPECT_EQ(pixelsOf(image), c.expected);
    }
}

// A rule can be missing for the source, as with RGBA16, or for the target, as with DXT5. In both
// cases the image keeps its format and pixels.
TEST(ImageEdit, ConvertRefusesFormatsWithoutARule)
{
    Image image = makeImage(Bytes(8, 1), 1, 1, 1, PixelFormat::RGBA16);
    EXPECT_NE(messageOf([&] { image.convert(PixelFormat::RGBA8); }), "(no exception)");
    EXPECT_EQ(image.getFormat(), PixelFormat::RGBA16);
    Image rgb = makeImage({1, 2, 3}, 1, 1, 1, PixelFormat::RGB8);
    EXPECT_NE(messageOf([&] { rgb.convert(PixelFormat::DXT5); }), "(no exception)");
    EXPECT_EQ(pixelsOf(rgb), (Bytes{1, 2, 3}));
}

// Every slice is checked after fill, and the last one after setAlpha, where a loop over a single
// slice would show. setAlpha changes the alpha byte alone.
TEST(ImageEdit, FillAndSetAlphaReachEverySlice)
{
    Image image = coordinateImage(2, 2, 3);
    image.fill(Color(1.0f, 0.0f, 0.2f, 0.4f));
    for (int z = 0; z < 3; ++z)
        EXPECT_EQ(Bytes(image.getPixelBytes(1, 1, z), image.getPixelBytes(1, 1, z) + 4), (Bytes{255, 0, 51, 102}));
    image.setAlpha(1.0f);
    EXPECT_EQ(image.getPixelBytes(1, 1, 2)[3], 255);
    EXPECT_EQ(image.getPixelBytes(1, 1, 2)[0], 255);

    // A format without alpha is left as it is, and no error is raised.
    Image rgb = makeImage({1, 2, 3}, 1, 1, 1, PixelFormat::RGB8);
    rgb.setAlpha(0.0f);
    EXPECT_EQ(pixelsOf(rgb), (Bytes{1, 2, 3}));
}

// Each A8 source supplies one channel, written as blue, green, red, alpha. The first pixel takes
// nothing for blue, 30 for green, 10 for red and 50 for alpha, so a missing blue image gives 0.
TEST(ImageEdit, CompositeAlphaPacksChannelsAsBGRA)
{
    const Image red = makeImage({10, 20}, 2, 1, 1, PixelFormat::A8);
    const Image green = makeImage({30, 40}, 2, 1, 1, PixelFormat::A8);
    const Image alpha = makeImage({50, 60}, 2, 1, 1, PixelFormat::A8);
    Image target = makeImage(Bytes(8, 9), 2, 1, 1, PixelFormat::BGRA8);
    target.createCompositeAlphaImage(&red, &green, nullptr, &alpha);
    EXPECT_EQ(pixelsOf(target), (Bytes{0, 30, 10, 50, 0, 40, 20, 60}));

    // Without a red image the target stays as it was: red remains 10 and alpha 50, where a missing
    // channel would otherwise have been written as 0.
    target.createCompositeAlphaImage(nullptr, &green);
    EXPECT_EQ(pixelsOf(target), (Bytes{0, 30, 10, 50, 0, 40, 20, 60}));
}

// The sources must match the target in size and be A8, and the target must have pixels of four
// bytes.
TEST(ImageEdit, CompositeAlphaRefusesImagesThatDoNotFit)
{
    const Image small = makeImage({10}, 1, 1, 1, PixelFormat::A8);
    const Image red = makeImage({10, 20}, 2, 1, 1, PixelFormat::A8);
    const Image rgbRed = makeImage(Bytes(6, 1), 2, 1, 1, PixelFormat::RGB8);
    Image target = makeImage(Bytes(8, 9), 2, 1, 1, PixelFormat::RGBA8);
    EXPECT_NE(messageOf([&] { target.createCompositeAlphaImage(&small); }), "(no exception)");
    EXPECT_NE(messageOf([&] { target.createCompositeAlphaImage(&red, &rgbRed); }), "(no exception)");
    // In the second call red fits and only green is wrong, so unchanged bytes show that all
    // sources are checked before the first write.
    EXPECT_EQ(pixelsOf(target), Bytes(8, 9));
    Image threeBytes = makeImage(Bytes(6, 9), 2, 1, 1, PixelFormat::RGB8);
    EXPECT_NE(messageOf([&] { threeBytes.createCompositeAlphaImage(&red); }), "(no exception)");
    Image empty;
    EXPECT_NE(messageOf([&] { empty.createCompositeAlphaImage(&red); }), "(no exception)");
}

// The effect writes each target pixel before it reads the same source pixel. If both were one
// image, it would see 255, 255 instead of 5, 6.
TEST(ImageEdit, EffectsReadACopyAndWriteTheImage)
{
    struct Invert : ZylGraphics::ImageEffect {
        void apply(const Image& source, Image& target) override
        {
            for (int x = 0; x < target.getWidth(); ++x) {
                target.setPixel(x, 0, Color(1, 1, 1, 1));
                seen.push_back(source.getData()[x]);
            }
        }
        Bytes seen;
    } effect;
    Image image = makeImage({5, 6}, 2, 1, 1, PixelFormat::A8);
    image.applyEffect(effect);
    EXPECT_EQ(effect.seen, (Bytes{5, 6}));
    EXPECT_EQ(pixelsOf(image), (Bytes{255, 255}));
}
