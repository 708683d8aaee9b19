/*
 * Holds the pixels of a 2D or layered image in one buffer and edits, samples, scales and converts
 * them. Rows are packed without padding and slices follow one another, so a pixel's address
 * follows from the width, height and pixel size alone. Drawing and sampling go through a float
 * colour that is decoded from and encoded to the stored format, while convert goes through four
 * bytes in RGBA order and flip moves raw bytes. Size, format and buffer have to change together,
 * because the address calculations do no checks of their own.
 */
#include "ZylGraphics/Images/Image.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "ZylEngine/Exception.h"
#include "ZylGraphics/Images/ImageEffect.h"

using ZylEngine::Exception;
using ZylEngine::Math::Color;

namespace ZylGraphics {

namespace {

/// Byte of a colour channel: clamped to 0..1 (NaN counts as 0), times 255, truncated.
unsigned char toByte(float channel)
{
    // The negated comparison is also true for NaN, which would otherwise reach the integer cast
    // below. Truncation makes 0.5 come out as 127, since 0.5 times 255 is 127.5.
    if (!(channel > 0.0f))
        return 0;
    if (channel >= 1.0f)
        return 255;
    return static_cast<unsigned char>(static_cast<int>(channel * 255.0f));
}

float toChannel(unsigned char byte) { return static_cast<float>(byte) / 255.0f; }

float clampUnit(float value)
{
    if (!(value > 0.0f))
        return 0.0f;
    return value < 1.0f ? value : 1.0f;
}

/// Pixel bytes of an image of the given size, or an exception for a negative size or one
/// beyond the pixel limit.
long long checkedBytes(int pixelSize, int width, int height, int depth)
{
    if (width < 0 || height < 0 || depth < 0)
        throw Exception("Invalid image size " + std::to_string(width) + " x " + std::to_string(height) + " x " +
                        std::to_string(depth));
    // The product is formed in 64 bits, so that sizes too large for an int are still recognised as
    // such. The byte limit below matters separately, because getBytes returns an int and a pixel
    // can take up to 16 bytes.
    const long long pixels = static_cast<long long>(width) * height * depth;
    if (pixels > Image::MaxPixels)
        throw Exception("Image size " + std::to_string(width) + " x " + std::to_string(height) + " x " +
                        std::to_string(depth) + " exceeds the limit of " + std::to_string(Image::MaxPixels) +
                        " pixels");
    const long long bytes = pixels * pixelSize;
    if (bytes > INT_MAX)
        throw Exception("Image of " + std::to_string(bytes) + " bytes is too large");
    return bytes;
}

/// Decodes one pixel for the per-pixel operations; formats they do not read give (0, 0, 0, 0).
Color decodePixel(const unsigned char* p, PixelFormat format)
{
    switch (format) {
    case PixelFormat::RGBA8:
        return Color(toChannel(p[0]), toChannel(p[1]), toChannel(p[2]), toChannel(p[3]));
    case PixelFormat::BGRA8:
        return Color(toChannel(p[2]), toChannel(p[1]), toChannel(p[0]), toChannel(p[3]));
    case PixelFormat::RGB8:
        return Color(toChannel(p[0]), toChannel(p[1]), toChannel(p[2]), 1.0f);
    case PixelFormat::BGR8:
        return Color(toChannel(p[2]), toChannel(p[1]), toChannel(p[0]), 1.0f);
    // The floats are copied out with memcpy because the byte pointer need not be aligned for
    // float. Values outside 0..1 are clamped here, so the per-pixel operations don't see a wider
    // range.
    case PixelFormat::RGBA32F: {
        float f[4];
        std::memcpy(f, p, sizeof f);
        return Color(clampUnit(f[0]), clampUnit(f[1]), clampUnit(f[2]), clampUnit(f[3]));
    }
    case PixelFormat::A8:
        return Color(0.0f, 0.0f, 0.0f, toChannel(p[0]));
    default:
        return Color();
    }
}

// Writes the channels the format has and drops the others; a format without a case leaves the
// bytes at p unchanged. toByte does the clamping, so the colour may lie outside 0..1.
void encodePixel(unsigned char* p, PixelFormat format, const Color& c)
{
    switch (format) {
    case PixelFormat::RGBA8:
        p[0] = toByte(c.r), p[1] = toByte(c.g), p[2] = toByte(c.b), p[3] = toByte(c.a);
        break;
    case PixelFormat::BGRA8:
        p[0] = toByte(c.b), p[1] = toByte(c.g), p[2] = toByte(c.r), p[3] = toByte(c.a);
        break;
    case PixelFormat::RGB8:
        p[0] = toByte(c.r), p[1] = toByte(c.g), p[2] = toByte(c.b);
        break;
    case PixelFormat::BGR8:
        p[0] = toByte(c.b), p[1] = toByte(c.g), p[2] = toByte(c.r);
        break;
    case PixelFormat::A8:
        p[0] = toByte(c.a);
        break;
    default:
        break;
    }
}

/// The wrap rule of getPixel: period width − 1 (height − 1). A one-pixel side has period 0
/// and always reads its only column or row.
float wrapCoordinate(float v, float period)
{
    if (period <= 0.0f)
        return 0.0f;
    if (v >= period)
        v = v - std::trunc(v / period) * period;
    if (v < 0.0f)
        v = v + (1.0f - std::trunc(v / period)) * period;
    return v;
}

// The formats accepted here need a case in both unpack and pack. Without one, unpack would leave
// the previous pixel's channels in place, or pack would leave the target bytes unwritten.
bool convertible(PixelFormat format)
{
    switch (format) {
    case PixelFormat::ARGB8:
    case PixelFormat::RGBA8:
    case PixelFormat::RGB8:
    case PixelFormat::BGRA8:
    case PixelFormat::BGR8:
    case PixelFormat::A8:
    case PixelFormat::RGBA32F:
        return true;
    default:
        return false;
    }
}

// Brings a pixel into the order red, green, blue, alpha. A format without alpha counts as opaque
// (255), and A8 gives black with its own alpha. Floats are reduced to bytes, so values outside
// 0..1 and finer steps than 1/255 are lost.
void unpack(const unsigned char* p, PixelFormat format, unsigned char out[4])
{
    switch (format) {
    case PixelFormat::ARGB8:
        out[0] = p[1], out[1] = p[2], out[2] = p[3], out[3] = p[0];
        break;
    case PixelFormat::RGBA8:
        out[0] = p[0], out[1] = p[1], out[2] = p[2], out[3] = p[3];
        break;
    case PixelFormat::RGB8:
        out[0] = p[0], out[1] = p[1], out[2] = p[2], out[3] = 255;
        break;
    case PixelFormat::BGRA8:
        out[0] = p[2], out[1] = p[1], out[2] = p[0], out[3] = p[3];
        break;
    case PixelFormat::BGR8:
        out[0] = p[2], out[1] = p[1], out[2] = p[0], out[3] = 255;
        break;
    case PixelFormat::A8:
        out[0] = 0, out[1] = 0, out[2] = 0, out[3] = p[0];
        break;
    case PixelFormat::RGBA32F: {
        float f[4];
        std::memcpy(f, p, sizeof f);
        for (int i = 0; i < 4; ++i)
            out[i] = toByte(f[i]);
        break;
    }
    default:
        break;
    }
}

// The counterpart of unpack, taking the same RGBA order. Channels the target lacks are dropped: A8
// keeps only alpha, so an RGB8 source converted to A8 becomes 255 everywhere.
void pack(const unsigned char in[4], PixelFormat format, unsigned char* p)
{
    switch (format) {
    case PixelFormat::ARGB8:
        p[0] = in[3], p[1] = in[0], p[2] = in[1], p[3] = in[2];
        break;
    case PixelFormat::RGBA8:
        p[0] = in[0], p[1] = in[1], p[2] = in[2], p[3] = in[3];
        break;
    case PixelFormat::RGB8:
        p[0] = in[0], p[1] = in[1], p[2] = in[2];
        break;
    case PixelFormat::BGRA8:
        p[0] = in[2], p[1] = in[1], p[2] = in[0], p[3] = in[3];
        break;
    case PixelFormat::BGR8:
        p[0] = in[2], p[1] = in[1], p[2] = in[0];
        break;
    case PixelFormat::A8:
        p[0] = in[3];
        break;
    case PixelFormat::RGBA32F: {
        float f[4];
        for (int i = 0; i < 4; ++i)
            f[i] = toChannel(in[i]);
        std::memcpy(p, f, sizeof f);
        break;
    }
    default:
        break;
    }
}

} // namespace

Image::Image() = default;

Image::Image(const Image& other)
    : RefCounted(other), Serializable(other), mData(other.mData), mFormat(other.mFormat), mWidth(other.mWidth),
      mHeight(other.mHeight), mDepth(other.mDepth)
{
}

// The base classes are not assigned, so the state RefCounted keeps for this object is not replaced
// by that of the other image. crop relies on this operator to take over its result.
Image& Image::operator=(const Image& other)
{
    if (this != &other) {
        mData = other.mData;
        mFormat = other.mFormat;
        mWidth = other.mWidth;
        mHeight = other.mHeight;
        mDepth = other.mDepth;
    }
    return *this;
}

Image::~Image() = default;

std::string Image::getClassName() const { return "Image"; }

// Gives the bytes of one pixel, or 0 for a format not listed. Callers use that 0 as the sign of a
// format without usable storage: setData throws on it, while fill and flip return without doing
// anything.
int Image::getPixelSize(PixelFormat format)
{
    switch (format) {
    case PixelFormat::ARGB8:
    case PixelFormat::RGBA8:
    case PixelFormat::BGRA8:
    case PixelFormat::R32F:
        return 4;
    case PixelFormat::RGB8:
    case PixelFormat::BGR8:
        return 3;
    case PixelFormat::RGBA16:
    case PixelFormat::RGBA16B:
        return 8;
    case PixelFormat::RGBA32:
    case PixelFormat::RGBA32F:
        return 16;
    case PixelFormat::RGB16:
        return 6;
    case PixelFormat::RGB32:
        return 12;
    case PixelFormat::R16F:
        return 2;
    case PixelFormat::A8:
        return 1;
    default:
        return 0;
    }
}

// The int product holds because setData and resize pass their sizes through checkedBytes first,
// which refuses more than INT_MAX bytes.
int Image::getBytes() const { return getPixelSize() * mWidth * mHeight * mDepth; }

bool Image::hasAlpha() const
{
    switch (mFormat) {
    case PixelFormat::ARGB8:
    case PixelFormat::RGBA8:
    case PixelFormat::RGBA16:
    case PixelFormat::RGBA32:
    case PixelFormat::BGRA8:
    case PixelFormat::RGBA32F:
    case PixelFormat::RGBA16B:
    case PixelFormat::A8:
        return true;
    default:
        return false;
    }
}

// Slice, row and column are not checked here or in getPixelBytes. Callers must stay within the
// image, as getPixel and setPixel do by testing the range first.
unsigned char* Image::getData(int slice)
{
    return mData.get() + static_cast<long long>(slice) * mWidth * mHeight * getPixelSize();
}

const unsigned char* Image::getData(int slice) const
{
    return mData.get() + static_cast<long long>(slice) * mWidth * mHeight * getPixelSize();
}

unsigned char* Image::getPixelBytes(int x, int y, int slice)
{
    return getData(slice) + (static_cast<long long>(y) * mWidth + x) * getPixelSize();
}

const unsigned char* Image::getPixelBytes(int x, int y, int slice) const
{
    return getData(slice) + (static_cast<long long>(y) * mWidth + x) * getPixelSize();
}

// The size comes from this image's current format and dimensions, so these have to be set before
// the call, as resize and crop do.
void Image::createBuffer(ZylEngine::Tools::Buffer& buffer) const
{
    buffer.allocate(static_cast<unsigned int>(getBytes()));
}

// Both checks come before the allocation, so an exception leaves the image as it was. With null
// data the buffer is allocated but no pixels are written to it. A pitch of 0 means that the source
// rows are packed.
void Image::setData(const void* data, int width, int height, int depth, PixelFormat format, int pitch)
{
    const int pixelSize = getPixelSize(format);
    if (pixelSize == 0)
        throw Exception("Invalid pixel format specified to Image::setData");
    const long long bytes = checkedBytes(pixelSize, width, height, depth);

    mData.allocate(static_cast<unsigned int>(bytes));
    const int rowBytes = width * pixelSize;
    // Rows with padding are copied one at a time to leave the padding out. An RGB8 row of 3 pixels
    // takes 9 bytes; with a pitch of 12, the last 3 bytes of each source row are skipped.
    if (data && pitch != 0 && pitch != rowBytes) {
        const auto* source = static_cast<const unsigned char*>(data);
        for (int y = 0; y < height; ++y)
            std::memcpy(mData.get() + static_cast<long long>(y) * rowBytes, source + static_cast<long long>(y) * pitch,
                        static_cast<size_t>(rowBytes));
    } else if (data && bytes > 0) {
        std::memcpy(mData.get(), data, static_cast<size_t>(bytes));
    }
    mWidth = width;
    mHeight = height;
    mDepth = depth;
    mFormat = format;
}

void Image::setData(const Image& other)
{
    // Without this test the buffer would be allocated anew while it is also the source of the
    // copy.
    if (&other == this)
        return;
    setData(other.mData.get(), other.mWidth, other.mHeight, other.mDepth, other.mFormat, 0);
}

Color Image::getPixel(int x, int y, int slice, bool wrap) const
{
    if (wrap) {
        x = static_cast<int>(wrapCoordinate(static_cast<float>(x), static_cast<float>(mWidth - 1)));
        y = static_cast<int>(wrapCoordinate(static_cast<float>(y), static_cast<float>(mHeight - 1)));
    } else {
        x = std::max(0, std::min(x, mWidth - 1));
        y = std::max(0, std::min(y, mHeight - 1));
    }
    // After clamping or wrapping, this still catches a slice out of range and an image without
    // pixels: with a width of 0 the clamp yields x = 0, which is not below the width.
    if (x < 0 || x >= mWidth || y < 0 || y >= mHeight || slice < 0 || slice >= mDepth)
        return Color();
    return decodePixel(getPixelBytes(x, y, slice), mFormat);
}

void Image::setPixel(int x, int y, const Color& color, int slice)
{
    if (x < 0 || x >= mWidth || y < 0 || y >= mHeight || slice < 0 || slice >= mDepth)
        return;
    encodePixel(getPixelBytes(x, y, slice), mFormat, color);
}

// Blends the four surrounding pixels, first along x and then along y. At x = 1.25, columns 1 and 2
// weigh 0.75 and 0.25. Past the last column or row, getPixel clamps the neighbour to the edge
// unless wrap is set.
Color Image::samplePixel(float x, float y, int slice, bool wrap) const
{
    const int x0 = static_cast<int>(std::trunc(x));
    const int y0 = static_cast<int>(std::trunc(y));
    const float fx = x - static_cast<float>(x0);
    const float fy = y - static_cast<float>(y0);
    const Color c00 = getPixel(x0, y0, slice, wrap);
    const Color c10 = getPixel(x0 + 1, y0, slice, wrap);
    const Color c01 = getPixel(x0, y0 + 1, slice, wrap);
    const Color c11 = getPixel(x0 + 1, y0 + 1, slice, wrap);
    const Color top = c00 * (1.0f - fx) + c10 * fx;
    const Color bottom = c01 * (1.0f - fx) + c11 * fx;
    return top * (1.0f - fy) + bottom * fy;
}

Color Image::sampleArea(int x, int y, int width, int height, int slice) const
{
    // An empty box has nothing to average.
    if (width <= 0 || height <= 0 || mWidth <= 0 || mHeight <= 0 || slice < 0 || slice >= mDepth)
        return Color();
    Color sum;
    // A box reaching over the edge reads the edge pixel repeatedly instead of shrinking, so the
    // divisor below is always the full box. In an image 4 pixels wide, a box of width 2 at x = 3
    // counts column 3 twice.
    for (int column = x; column < x + width; ++column) {
        const int cx = std::max(0, std::min(column, mWidth - 1));
        for (int row = y; row < y + height; ++row) {
            const int cy = std::max(0, std::min(row, mHeight - 1));
            sum += decodePixel(getPixelBytes(cx, cy, slice), mFormat);
        }
    }
    return sum * (1.0f / static_cast<float>(width * height));
}

void Image::fill(const Color& color)
{
    const int pixelSize = getPixelSize();
    if (pixelSize == 0)
        return;
    // The colour is encoded once and then copied to every pixel in all slices; 16 bytes is the
    // largest pixel size. The switch below lets through just the formats encodePixel can write,
    // since for the others the pattern would still be zeros and would erase the image.
    unsigned char pattern[16] = {};
    encodePixel(pattern, mFormat, color);
    switch (mFormat) {
    case PixelFormat::RGBA8:
    case PixelFormat::BGRA8:
    case PixelFormat::RGB8:
    case PixelFormat::BGR8:
    case PixelFormat::A8:
        break;
    default:
        return;
    }
    const long long pixels = static_cast<long long>(mWidth) * mHeight * mDepth;
    unsigned char* p = mData.get();
    for (long long i = 0; i < pixels; ++i, p += pixelSize)
        std::memcpy(p, pattern, static_cast<size_t>(pixelSize));
}

// Each pixel is decoded, given the new alpha and encoded again. RGB8 and BGR8 have no place for
// alpha, so the value is dropped there.
void Image::setAlpha(float alpha)
{
    for (int z = 0; z < mDepth; ++z)
        for (int y = 0; y < mHeight; ++y)
            for (int x = 0; x < mWidth; ++x) {
                Color c = getPixel(x, y, z, false);
                c.a = alpha;
                setPixel(x, y, c, z);
            }
}

// Keeps the part of the rectangle that lies inside the image, taken from slice 0 only, so the
// result has a depth of 1. Fractions are truncated: from left 1.5 to right 4 the width is 2.5,
// which gives 2 columns, read from source columns 1 and 2.
void Image::crop(const ZylEngine::Math::Rectangle& rectangle)
{
    const ZylEngine::Math::Rectangle bounds(0.0f, 0.0f, static_cast<float>(mWidth), static_cast<float>(mHeight));
    const ZylEngine::Math::Rectangle area = rectangle.intersect(bounds);
    const int width = static_cast<int>(std::trunc(area.getWidth()));
    const int height = static_cast<int>(std::trunc(area.getHeight()));

    Image result;
    // The fields are set one by one before createBuffer, which computes the buffer size from them.
    result.mFormat = mFormat;
    result.mWidth = std::max(0, width);
    result.mHeight = std::max(0, height);
    result.mDepth = 1;
    result.createBuffer(result.mData);
    for (int y = 0; y < result.mHeight; ++y)
        for (int x = 0; x < result.mWidth; ++x)
            result.setPixel(x, y,
                            getPixel(static_cast<int>(std::trunc(static_cast<float>(x) + area.left)),
                                     static_cast<int>(std::trunc(static_cast<float>(y) + area.top)), 0, false));
    *this = result;
}

// Copies whole pixels as bytes, so it works for any format with a known pixel size, including
// those the colour operations can't decode. Each slice is mirrored by itself, and both flags
// together turn it by 180 degrees.
void Image::flip(bool horizontal, bool vertical)
{
    if (!horizontal && !vertical)
        return;
    const int pixelSize = getPixelSize();
    if (pixelSize == 0 || getBytes() == 0)
        return;
    // A separate target is needed because mirroring in place would overwrite pixels that still
    // have to be read.
    ZylEngine::Tools::Buffer flipped(static_cast<unsigned int>(getBytes()));
    for (int z = 0; z < mDepth; ++z)
        for (int y = 0; y < mHeight; ++y) {
            const int sourceY = vertical ? mHeight - 1 - y : y;
            unsigned char* target =
                flipped.get() + ((static_cast<long long>(z) * mHeight + y) * mWidth) * pixelSize;
            // Without a horizontal flip a row keeps its pixel order, so it can be copied in one
            // piece.
            if (!horizontal) {
                std::memcpy(target, getPixelBytes(0, sourceY, z), static_cast<size_t>(mWidth) * pixelSize);
                continue;
            }
            for (int x = 0; x < mWidth; ++x)
                std::memcpy(target + static_cast<long long>(x) * pixelSize, getPixelBytes(mWidth - 1 - x, sourceY, z),
                            static_cast<size_t>(pixelSize));
        }
    mData = flipped;
}

void Image::resize(int width, int height, int method)
{
    // The new size is checked before any member changes, so an exception leaves the image intact.
    // The copy made next keeps the old pixels and dimensions for sampling while this image takes
    // the new size.
    checkedBytes(getPixelSize(), width, height, mDepth);
    const Image source(*this);
    const int oldWidth = mWidth;
    const int oldHeight = mHeight;
    mWidth = width;
    mHeight = height;
    createBuffer(mData);
    if (width == oldWidth && height == oldHeight)
        return;

    // The width alone picks the filter: an image that gets wider but lower is sampled bilinearly,
    // and one that keeps its width but grows in height is averaged by box. Any method other than
    // ResizeFiltered takes the nearest lower pixel.
    const bool box = method == ResizeFiltered && width <= oldWidth;
    const bool bilinear = method == ResizeFiltered && width > oldWidth;
    // The box never shrinks below one pixel, also on an axis that grows.
    const int boxWidth = width > 0 ? std::max(1, static_cast<int>(std::trunc(static_cast<float>(oldWidth) /
                                                                               static_cast<float>(width))))
                                   : 1;
    const int boxHeight = height > 0 ? std::max(1, static_cast<int>(std::trunc(static_cast<float>(oldHeight) /
                                                                                 static_cast<float>(height))))
                                     : 1;

    // First and last columns of source and target coincide. Going from 10 to 4 columns, u is 0, 3,
    // 6 and 9 and the box is trunc(10 / 4) = 2 wide, so it averages columns 0–1, 3–4, 6–7 and,
    // clamped at the edge, 9 twice.
    for (int z = 0; z < mDepth; ++z)
        for (int x = 0; x < width; ++x) {
            // A target side of one pixel takes the source's first column or row.
            const float u = width > 1 ? static_cast<float>(oldWidth - 1) * (static_cast<float>(x) / static_cast<float>(width - 1)) : 0.0f;
            for (int y = 0; y < height; ++y) {
                const float v = height > 1 ? static_cast<float>(oldHeight - 1) * (static_cast<float>(y) / static_cast<float>(height - 1)) : 0.0f;
                Color c;
                if (box)
                    c = source.sampleArea(static_cast<int>(std::trunc(u)), static_cast<int>(std::trunc(v)), boxWidth,
                                          boxHeight, z);
                else if (bilinear)
                    c = source.samplePixel(u, v, z, false);
                else
                    c = source.getPixel(static_cast<int>(std::trunc(u)), static_cast<int>(std::trunc(v)), z, false);
                setPixel(x, y, c, z);
            }
        }
}

// Only shrinks; an image within both limits stays as it is. The width limit is applied first and
// the height limit to its result: 400 x 200 within 100 x 40 becomes 100 x 50 and then 80 x 40.
void Image::resizeProportionally(int maxWidth, int maxHeight, int method)
{
    if (mWidth <= maxWidth && mHeight <= maxHeight)
        return;
    float w = static_cast<float>(mWidth);
    float h = static_cast<float>(mHeight);
    // The ratio is taken before w and h change, so that the height step uses the original
    // proportions.
    const float ratio = w / h;
    if (w > static_cast<float>(maxWidth)) {
        h = (h / w) * static_cast<float>(maxWidth);
        w = static_cast<float>(maxWidth);
    }
    if (h > static_cast<float>(maxHeight)) {
        h = static_cast<float>(maxHeight);
        w = ratio * static_cast<float>(maxHeight);
    }
    resize(static_cast<int>(std::trunc(w)), static_cast<int>(std::trunc(h)), method);
}

void Image::convert(PixelFormat format)
{
    if (format == mFormat)
        return;
    if (!convertible(mFormat) || !convertible(format))
        throw Exception("Image::convert cannot convert pixel format " + std::to_string(static_cast<int>(mFormat)) +
                        " to " + std::to_string(static_cast<int>(format)));
    const int sourceSize = getPixelSize(mFormat);
    const int targetSize = getPixelSize(format);
    const long long pixels = static_cast<long long>(mWidth) * mHeight * mDepth;
    // The target can need far more room than the source, as from A8 to RGBA32F with 16 times the
    // bytes, so its size is checked before anything is written.
    checkedBytes(targetSize, mWidth, mHeight, mDepth);

    unsigned char channels[4] = {};
    // Pixels of equal size can be converted in place, because unpack has read the whole pixel into
    // channels before pack overwrites it. With differing sizes the two positions drift apart, so a
    // new buffer is filled.
    if (sourceSize == targetSize) {
        unsigned char* p = mData.get();
        for (long long i = 0; i < pixels; ++i, p += sourceSize) {
            unpack(p, mFormat, channels);
            pack(channels, format, p);
        }
    } else {
        ZylEngine::Tools::Buffer converted(static_cast<unsigned int>(pixels * targetSize));
        const unsigned char* source = mData.get();
        unsigned char* target = converted.get();
        for (long long i = 0; i < pixels; ++i, source += sourceSize, target += targetSize) {
            unpack(source, mFormat, channels);
            pack(channels, format, target);
        }
        mData = converted;
    }
    // Set last, because unpack reads the old format through mFormat during the loops.
    mFormat = format;
}

// Fills slice 0 of this image from separate one-byte images. Without a red image nothing happens,
// while any other channel may be null and is then written as 0, so a missing alpha gives fully
// transparent pixels.
void Image::createCompositeAlphaImage(const Image* red, const Image* green, const Image* blue, const Image* alpha)
{
    if (!red)
        return;
    const long long pixels = static_cast<long long>(mWidth) * mHeight;
    if (getPixelSize() != 4 || mDepth < 1 || static_cast<long long>(mData.getSize()) < pixels * 4)
        throw Exception("Image::createCompositeAlphaImage needs a four-byte image to write into");
    // This order fixes the bytes written as blue, green, red, alpha. The format itself is neither
    // checked nor changed, only its pixel size of 4.
    const Image* sources[4] = {blue, green, red, alpha};
    // Each source must match this image in width and height, since the loop below uses the same
    // pixel number i for the target and all sources.
    for (const Image* source : sources)
        if (source && (source->getPixelSize() != 1 || source->mWidth != mWidth || source->mHeight != mHeight ||
                       source->mDepth < 1))
            throw Exception("Image::createCompositeAlphaImage needs one-byte channel images of " +
                            std::to_string(mWidth) + " x " + std::to_string(mHeight) + " pixels");
    unsigned char* p = mData.get();
    for (long long i = 0; i < pixels; ++i, p += 4)
        for (int channel = 0; channel < 4; ++channel)
            p[channel] = sources[channel] ? sources[channel]->mData.get()[i] : 0;
}

void Image::applyEffect(ImageEffect& effect)
{
    // The effect reads from a copy, so pixels it has already written to this image don't influence
    // those it computes later. This image still holds its old pixels and size when the effect
    // starts.
    const Image source(*this);
    effect.apply(source, *this);
}

} // namespace ZylGraphics
