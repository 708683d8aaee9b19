/*
 * Two layers that stretch an image over the world, one reading heights from its red channel and
 * one reading colours. A sample turns the world point into a pixel position in double precision,
 * wraps or clamps that position to the image, then blends the four pixels around it. The height
 * layer repeats the last two steps over a square of neighbours and averages them. Constructors and
 * setValue check scale and offset before sampling can use them, since the sampling code divides by
 * the scale without testing it again.
 */
#include "ZylPagedTerrain/ImageLayers.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ZylEngine/Exception.h"
#include "ZylEngine/Math/MathFunctions.h"
#include "ZylEngine/Tools/Variant.h"
#include "ZylGraphics/Images/PixelFormat.h"
#include "ZylPagedTerrain/TerrainLoader.h"
#include "LayerImages.h"

namespace ZylPagedTerrain {

using ZylEngine::Math::Color;
using ZylEngine::Math::Vector2;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::Variant;
using LayerImages::filledImage;
using LayerImages::openedImage;

namespace {

/// Image coordinates of a world point. Mended: a far point, a tiny scale or a huge offset gave
/// positions past what a float holds, whose conversion to a pixel index is undefined; a position
/// is now brought near the image (wrapped with repeat on, otherwise clamped to the image widened
/// by the filter's reach) while it is still a double.
void imagePosition(const ZylGraphics::Image& image, const Vector2& scale, const Vector2& offset, bool repeat,
                   double x, double z, float& a, float& b, int reach = 0)
{
    // The offset is the world position of pixel 0 and the scale is the world length of the whole
    // image. With 128 pixels, a scale of 256 and an offset of 100, world 164 gives 64 * 0.5 =
    // pixel 32. A negative scale mirrors the image to the other side of the offset.
    auto place = [repeat, reach](double world, float origin, float extent, int pixels) {
        const double size = static_cast<double>(pixels);
        double at = (world - static_cast<double>(origin)) * static_cast<double>(static_cast<float>(pixels) / extent);
        // A minute scale can make the pixels-per-unit quotient infinite, and infinity times 0 is
        // NaN. Either result becomes pixel 0, because std::clamp and std::fmod would not turn a
        // NaN into a usable position.
        if (!std::isfinite(at))
            at = 0.0;
        if (!repeat) {
            // The margin keeps the filter's result unchanged. With 128 pixels and a reach of 2,
            // position 500 becomes 130, and its taps at 128 to 132 all clamp to the last pixel, as
            // they would have from 500.
            at = std::clamp(at, -1.0 - reach, size + reach);
        } else if (std::fabs(at) > 4194304.0) {
            // Past 2^22 a float keeps no fraction of a pixel; nearer positions wrap as before.
            at = std::fmod(at, size);
            // std::fmod keeps the sign of its first argument, so negative positions need one more
            // image length: for 128 pixels, -5,000,000 leaves -64 and becomes 64.
            if (at < 0.0)
                at += size;
        }
        return static_cast<float>(at);
    };
    a = place(x, offset.x, scale.x, image.getWidth());
    b = place(z, offset.y, scale.y, image.getHeight());
}

// Brings one tap onto the image, so it must run after the filter has added its pixel offset and
// before the blend converts the position to an index.
void lookupPosition(const ZylGraphics::Image& image, bool repeat, float& a, float& b)
{
    const float w = static_cast<float>(image.getWidth());
    const float h = static_cast<float>(image.getHeight());
    if (repeat) {
        a = ZylEngine::Math::tileFloat(a, w);
        b = ZylEngine::Math::tileFloat(b, h);
    } else {
        // The upper bound is the last pixel, not the image size: there the blend fraction is 0 and
        // points beyond the edge take the edge pixel's value unmixed.
        a = ZylEngine::Math::clamp(a, 0.0f, w - 1.0f);
        b = ZylEngine::Math::clamp(b, 0.0f, h - 1.0f);
    }
}

/// Scales and offsets beyond this (world units) are refused: no terrain spans them.
constexpr float MaxPlacement = 1.0e9f;

// NaN needs its own test because every greater-than comparison with it is false, so the limit
// alone would let it through. A value of exactly 1e9 on either side of 0 passes.
void checkPlacementValue(const Vector2& value, const char* what)
{
    // Mended: NaN, infinite and huge values passed and reached the conversion to a pixel index.
    if (!std::isfinite(value.x) || !std::isfinite(value.y) || std::fabs(value.x) > MaxPlacement ||
        std::fabs(value.y) > MaxPlacement)
        throw ZylEngine::Exception(std::string("An image layer's ") + what +
                                   " must be a finite value of at most 1e9 on each axis.");
}

// Negative zero compares equal to 0 and is refused too. Negative scales pass, and so do tiny ones,
// whose overflow imagePosition catches.
void checkScale(const Vector2& scale)
{
    // Mended: a scale of 0 divided by zero on every sample.
    if (scale.x == 0.0f || scale.y == 0.0f)
        throw ZylEngine::Exception("An image layer's scale must not be 0.");
    checkPlacementValue(scale, "scale");
}

void checkOffset(const Vector2& offset) { checkPlacementValue(offset, "offset"); }

/// The placement values every image layer offers after its image.
void addPlacementEntries(std::vector<ZylEngine::Base::Object::ObjectValueEntry>& entries)
{
    entries.emplace_back("scale", "vector2", "Image Scale", "3. Image Settings");
    entries.emplace_back("offset", "vector2", "Image Offset", "3. Image Settings");
    entries.emplace_back("repeat", "bool", "Repeat Image", "3. Image Settings");
}

// For a key that is not a placement value this returns false and leaves the output alone, so the
// caller can go on to its own keys.
bool getPlacementValue(const std::string& key, const Vector2& scale, const Vector2& offset, bool repeat,
                       Variant& out)
{
    if (key == "scale")
        out = Variant(scale);
    else if (key == "offset")
        out = Variant(offset);
    else if (key == "repeat")
        out = Variant(repeat);
    else
        return false;
    return true;
}

} // namespace

// Blends the four pixels around a position by their distance from it, treating whole numbers as
// pixel positions. The position must be finite and fit an int, since converting any other float is
// undefined; the callers here pass it through imagePosition and lookupPosition first.
Color sampleImageBilinear(const ZylGraphics::Image& image, float a, float b, bool repeat)
{
    const int w = image.getWidth();
    const int h = image.getHeight();
    if (w <= 0 || h <= 0)
        return Color();
    int x0 = static_cast<int>(a);
    int y0 = static_cast<int>(b);
    // The index is limited before the fraction is taken, so a position of exactly the width still
    // works: for 128 pixels x0 is 127 and the fraction is 1, which puts all the weight on x1,
    // column 0 with repeat on and column 127 without.
    x0 = std::max(0, std::min(x0, w - 1));
    y0 = std::max(0, std::min(y0, h - 1));
    const float fx = a - static_cast<float>(x0);
    const float fy = b - static_cast<float>(y0);
    // Mended: with repeat on, a position in (w - 1, w) read the pixel at column w; the right and
    // bottom neighbours now wrap to the first column and row, and clamp to the last otherwise.
    const int x1 = x0 + 1 < w ? x0 + 1 : (repeat ? 0 : w - 1);
    const int y1 = y0 + 1 < h ? y0 + 1 : (repeat ? 0 : h - 1);
    const Color c00 = image.getPixel(x0, y0, 0, false);
    const Color c10 = image.getPixel(x1, y0, 0, false);
    const Color c01 = image.getPixel(x0, y1, 0, false);
    const Color c11 = image.getPixel(x1, y1, 0, false);
    // The four weights add up to 1, so a flat area keeps its colour. Fractions of 0.25 across and
    // 0.5 down give 0.375 and 0.125 on the upper pair and the same on the lower.
    const Color top = c00 * (1.0f - fx) + c10 * fx;
    const Color bottom = c01 * (1.0f - fx) + c11 * fx;
    return top * (1.0f - fy) + bottom * fy;
}

namespace {

/// The red channel of the bilinear blend: straight from the bytes for the 8-bit four-channel
/// formats, through the image's own decoding for any other.
float sampleRedBilinear(const ZylGraphics::Image& image, float a, float b, bool repeat)
{
    const ZylGraphics::PixelFormat format = image.getFormat();
    // Stays -1 for formats whose red byte is not read directly. Otherwise it is the red byte's
    // place within a pixel, which differs because the two formats swap red and blue.
    int redOffset = -1;
    if (format == ZylGraphics::PixelFormat::BGRA8)
        redOffset = 2;
    else if (format == ZylGraphics::PixelFormat::RGBA8)
        redOffset = 0;
    if (redOffset < 0)
        return sampleImageBilinear(image, a, b, repeat).r;
    // From here on the image must have pixels, as there is no size test on this path; the height
    // map's sample rules out empty images beforehand.
    const int w = image.getWidth();
    const int h = image.getHeight();
    // Corner choice, wrapping and weights follow sampleImageBilinear. Change both together, or the
    // same picture would give different heights in different formats.
    int x0 = std::max(0, std::min(static_cast<int>(a), w - 1));
    int y0 = std::max(0, std::min(static_cast<int>(b), h - 1));
    const float fx = a - static_cast<float>(x0);
    const float fy = b - static_cast<float>(y0);
    const int x1 = x0 + 1 < w ? x0 + 1 : (repeat ? 0 : w - 1);
    const int y1 = y0 + 1 < h ? y0 + 1 : (repeat ? 0 : h - 1);
    const unsigned char* data = image.getData(0);
    // Rows are taken as tightly packed with four bytes a pixel. In a BGRA image 128 wide, the red
    // of pixel (3, 2) is at 2 * 512 + 3 * 4 + 2 = 1038. The size_t arithmetic keeps large images
    // from overflowing an int.
    const size_t pitch = static_cast<size_t>(w) * 4;
    auto red = [&](int x, int y) {
        return static_cast<float>(data[static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * 4 + redOffset]) /
               255.0f;
    };
    const float top = red(x0, y0) * (1.0f - fx) + red(x1, y0) * fx;
    const float bottom = red(x0, y1) * (1.0f - fx) + red(x1, y1) * fx;
    return top * (1.0f - fy) + bottom * fy;
}

} // namespace

// ---- Height map

HeightMapTerrainGeneratorLayer::HeightMapTerrainGeneratorLayer()
    : mImage(filledImage(Color(0.0f, 0.0f, 0.0f, 1.0f))), mPeakHeight(new ZylEngine::Math::Meters(500.0f))
{
}

// The settings are checked before the file is opened, so a bad scale or radius throws without any
// reading.
HeightMapTerrainGeneratorLayer::HeightMapTerrainGeneratorLayer(const std::string& imageFile, const Vector2& scale,
                                                               const Vector2& offset, float waterLevel,
                                                               ZylEngine::Math::UnitOfDistance* peakHeight,
                                                               int filterRadius, bool repeat, TerrainBlendMode mode)
    : mScale(scale), mOffset(offset), mPeakHeight(peakHeight), mFilterRadius(filterRadius), mWaterLevel(waterLevel),
      mRepeat(repeat)
{
    mBlendMode = mode;
    checkSettings();
    mImage = openedImage(imageFile);
}

HeightMapTerrainGeneratorLayer::HeightMapTerrainGeneratorLayer(ZylGraphics::Image* image, const Vector2& scale,
                                                               const Vector2& offset, float waterLevel,
                                                               ZylEngine::Math::UnitOfDistance* peakHeight,
                                                               int filterRadius, bool repeat, TerrainBlendMode mode)
    : mImage(image), mScale(scale), mOffset(offset), mPeakHeight(peakHeight), mFilterRadius(filterRadius),
      mWaterLevel(waterLevel), mRepeat(repeat)
{
    mBlendMode = mode;
    checkSettings();
    // Mended: a null image crashed the first file opened through "heightmap"; it becomes a new
    // black map as the default layer has.
    if (!mImage)
        mImage = filledImage(Color(0.0f, 0.0f, 0.0f, 1.0f));
}

// Both constructors call this once their members are set, and a throw means no layer comes into
// being. The filter radius has no upper limit here, and the cost of a sample grows with its
// square.
void HeightMapTerrainGeneratorLayer::checkSettings() const
{
    checkScale(mScale);
    checkOffset(mOffset);
    // Mended: a negative radius averaged over no pixels (0 / 0).
    if (mFilterRadius < 0)
        throw ZylEngine::Exception("A height map's filter radius must not be negative.");
    // sample uses the peak height without a null test, so this rule and the matching one in
    // setValue must both hold.
    if (!mPeakHeight)
        throw ZylEngine::Exception("A height map needs a peak height.");
}

void* HeightMapTerrainGeneratorLayer::factory(const ZylEngine::Tools::ValueMap&)
{
    return new HeightMapTerrainGeneratorLayer();
}

void HeightMapTerrainGeneratorLayer::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    TerrainGeneratorLayer::getValueList(entries);
    entries.emplace_back("heightmap", "file|jpg,png", "Image", "3. Image Settings");
    addPlacementEntries(entries);
    // The water height is offered as a pixel level from 0 to 255 but stored as a fraction, the
    // unit of the sampled red. setValue and getValue convert between them.
    entries.emplace_back("imagewaterheight", "int|1|0|255", "Image Water Height", "3. Image Settings");
    entries.emplace_back("heightscale", "distance", "Peak Height", "3. Image Settings");
}

void HeightMapTerrainGeneratorLayer::setValue(const std::string& key, const Variant& value)
{
    if (key == "heightmap") {
        // The file is read into the image object already held, so anyone else sharing an image
        // given to the constructor sees the new pixels as well. The layer must hold an image by
        // now, which the constructors see to.
        LayerImages::openNamedImage(*mImage, mImageFile, value, "Exception encountered setting HeightMapTerrainGeneratorLayer heightmap image: ");
    } else if (key == "scale") {
        // The new value is checked in a local first, so a refused scale throws with the old one
        // still in force. The offset below follows the same order.
        const Vector2 scale = value.getVector2();
        checkScale(scale);
        mScale = scale;
    } else if (key == "offset") {
        const Vector2 offset = value.getVector2();
        checkOffset(offset);
        mOffset = offset;
    } else if (key == "repeat") {
        mRepeat = value.getAsBool();
    } else if (key == "imagewaterheight") {
        // Level 51 is stored as 51 / 255 = 0.2, and getValue multiplies it back to 51.
        mWaterLevel = static_cast<float>(value.getAsInteger() / 255.0);
    } else if (key == "heightscale") {
        auto* unit = dynamic_cast<ZylEngine::Math::UnitOfDistance*>(value.getUnitOfMeasure());
        if (!unit)
            throw ZylEngine::Exception("A height map's peak height must be a distance.");
        mPeakHeight = unit;
    } else {
        TerrainGeneratorLayer::setValue(key, value);
    }
}

Variant HeightMapTerrainGeneratorLayer::getValue(const std::string& key) const
{
    if (key == "heightmap")
        return Variant(mImageFile);
    if (Variant placement; getPlacementValue(key, mScale, mOffset, mRepeat, placement))
        return placement;
    if (key == "imagewaterheight")
        return Variant(mWaterLevel * 255.0f);
    if (key == "heightscale")
        return Variant(static_cast<ZylEngine::Math::UnitOfMeasure*>(mPeakHeight.get()));
    return TerrainGeneratorLayer::getValue(key);
}

// Gives a height for the whole world, so it returns true in every case: with repeat off, points
// outside the image take the height of its edge.
bool HeightMapTerrainGeneratorLayer::sample(double x, double z, float& height) const
{
    // Without pixels the height is a plain 0; the water level and peak height play no part.
    if (!mImage || mImage->getWidth() <= 0 || mImage->getHeight() <= 0) {
        height = 0.0f;
        return true;
    }
    float px = 0.0f, pz = 0.0f;
    // The filter radius goes along as the reach, so clamping a far point leaves room for the taps
    // around it.
    imagePosition(*mImage, mScale, mOffset, mRepeat, x, z, px, pz, mFilterRadius);
    const float peak = mPeakHeight->toMeters();
    const int r = mFilterRadius;
    float sum = 0.0f;
    int n = 0;
    // A square of (2r + 1) by (2r + 1) taps, one pixel apart: radius 0 reads a single blended
    // position, radius 2 reads 25. As the radius is never negative, at least one tap is counted
    // and the average below cannot divide by 0.
    for (int i = -r; i <= r; ++i) {
        for (int j = -r; j <= r; ++j) {
            float a = px + static_cast<float>(i);
            float b = pz + static_cast<float>(j);
            lookupPosition(*mImage, mRepeat, a, b);
            // Red equal to the water level is height 0, and darker red lies below it. With a level
            // of 0.2 and a peak of 500 m, red 0.6 gives 200 m and red 0.1 gives -50 m.
            sum += (sampleRedBilinear(*mImage, a, b, mRepeat) - mWaterLevel) * peak;
            ++n;
        }
    }
    // Heights drop to whole metres toward 0, so 12.9 becomes 12 and -12.9 becomes -12, and
    // everything between -1 and 1 is flat at 0. The average is rounded, not the separate taps.
    height = std::trunc(sum / static_cast<float>(n));
    return true;
}

// ---- Colour map

ColorMapTerrainGeneratorLayer::ColorMapTerrainGeneratorLayer() : mImage(filledImage(Color(1.0f, 1.0f, 1.0f, 1.0f))) {}

ColorMapTerrainGeneratorLayer::ColorMapTerrainGeneratorLayer(const std::string& imageFile, const Vector2& scale,
                                                             const Vector2& offset, bool repeat, TerrainBlendMode mode)
    : mScale(scale), mOffset(offset), mRepeat(repeat)
{
    mBlendMode = mode;
    // Scale and offset are checked before the file is opened, so bad placement throws without
    // reading it.
    checkScale(scale);
    checkOffset(offset);
    mImage = openedImage(imageFile);
}

ColorMapTerrainGeneratorLayer::ColorMapTerrainGeneratorLayer(ZylGraphics::Image* image, const Vector2& scale,
                                                             const Vector2& offset, bool repeat, TerrainBlendMode mode)
    : mImage(image), mScale(scale), mOffset(offset), mRepeat(repeat)
{
    mBlendMode = mode;
    checkScale(scale);
    checkOffset(offset);
    // setValue opens files into the held image without a null test, so a missing image is replaced
    // by a plain white one here.
    if (!mImage)
        mImage = filledImage(Color(1.0f, 1.0f, 1.0f, 1.0f));
}

void* ColorMapTerrainGeneratorLayer::factory(const ZylEngine::Tools::ValueMap&)
{
    return new ColorMapTerrainGeneratorLayer();
}

void ColorMapTerrainGeneratorLayer::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    TerrainGeneratorLayer::getValueList(entries);
    entries.emplace_back("colormap", "file|jpg,png", "Image", "3. Image Settings");
    addPlacementEntries(entries);
}

void ColorMapTerrainGeneratorLayer::setValue(const std::string& key, const Variant& value)
{
    if (key == "colormap") {
        LayerImages::openNamedImage(*mImage, mImageFile, value, "Exception encountered setting ColorMapTerrainGeneratorLayer color map. ");
    } else if (key == "scale") {
        const Vector2 scale = value.getAsVector2();
        // As in the height map, the check comes before the store, so a refused value leaves the
        // layer as it was.
        checkScale(scale);
        mScale = scale;
    } else if (key == "offset") {
        const Vector2 offset = value.getAsVector2();
        checkOffset(offset);
        mOffset = offset;
    } else if (key == "repeat") {
        mRepeat = value.getAsBool();
    } else {
        TerrainGeneratorLayer::setValue(key, value);
    }
}

Variant ColorMapTerrainGeneratorLayer::getValue(const std::string& key) const
{
    if (key == "colormap")
        return Variant(mImageFile);
    if (Variant placement; getPlacementValue(key, mScale, mOffset, mRepeat, placement))
        return placement;
    return TerrainGeneratorLayer::getValue(key);
}

// The colour depends on the place alone; height and slope are ignored. It returns true everywhere,
// with edge pixels carried outward when repeat is off.
bool ColorMapTerrainGeneratorLayer::sample(float, const ZylEngine::Math::Vector3&, double x, double z,
                                           Color& colour) const
{
    // Set first so that a layer without pixels still answers, with opaque white.
    colour = Color(1.0f, 1.0f, 1.0f, 1.0f);
    if (!mImage || mImage->getWidth() <= 0 || mImage->getHeight() <= 0)
        return true;
    float a = 0.0f, b = 0.0f;
    // The reach stays at its default of 0 because a single position is read, with no filter around
    // it.
    imagePosition(*mImage, mScale, mOffset, mRepeat, x, z, a, b);
    lookupPosition(*mImage, mRepeat, a, b);
    colour = sampleImageBilinear(*mImage, a, b, mRepeat);
    return true;
}

} // namespace ZylPagedTerrain
