/*
 * Supplies the colour layers from which terrain textures are generated. Both layers look up a
 * tiled image at x and z; the fill layer returns that colour as it is, while the splat layer
 * replaces its alpha with a weight made from height and slope. A layer without a usable image
 * gives opaque white and still reports success. The splat layer also exposes its image and tiling
 * as named values for editing.
 */
#include "ZylPagedTerrain/TextureLayers.h"

#include "ZylEngine/Exception.h"
#include "ZylEngine/Math/MathFunctions.h"
#include "ZylEngine/Tools/Variant.h"
#include "ZylGraphics/Images/PixelFormat.h"
#include "ZylPagedTerrain/ImageLayers.h"
#include "ZylPagedTerrain/TerrainLoader.h"

namespace ZylPagedTerrain {

using ZylEngine::Math::Color;
using ZylEngine::Math::Vector2;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::Variant;

namespace {

RefPointer<ZylGraphics::Image> whiteImage()
{
    RefPointer<ZylGraphics::Image> image(new ZylGraphics::Image());
    image->setData(nullptr, 128, 128, 1, ZylGraphics::PixelFormat::BGRA8, 0);
    image->fill(Color(1.0f, 1.0f, 1.0f, 1.0f));
    return image;
}

RefPointer<ZylGraphics::Image> openedImage(const std::string& file)
{
    RefPointer<ZylGraphics::Image> image(new ZylGraphics::Image());
    image->open(file);
    return image;
}

// frequency is the number of image repeats per unit of x or z. With a width of 256, frequency 4
// and x = 0.3 the pixel position is 307.2, which tileFloat then receives with the width 256.
// Multiplying by x in double holds back rounding until the final narrowing.
Color tiledLookup(const ZylGraphics::Image& image, float frequency, double x, double z)
{
    const float w = static_cast<float>(image.getWidth());
    const float h = static_cast<float>(image.getHeight());
    float a = static_cast<float>(static_cast<double>(frequency * w) * x);
    float b = static_cast<float>(static_cast<double>(frequency * h) * z);
    a = ZylEngine::Math::tileFloat(a, w);
    b = ZylEngine::Math::tileFloat(b, h);
    return sampleImageBilinear(image, a, b, true);
}

// Rises from 0 at range.x to 1 at range.y: for the range 10 to 20, v = 15 gives 0.5. A range
// without positive width becomes a hard step just above range.x, which also avoids dividing by
// zero.
float fadeIn(const Vector2& range, float v)
{
    const float width = range.y - range.x;
    if (width > 0.0f)
        return ZylEngine::Math::saturate((v - range.x) / width);
    return v > range.x ? 1.0f : 0.0f;
}

// Mirror of fadeIn: for the range 100 to 200, v = 120 gives 0.8. Without positive width the weight
// is 1 strictly below range.y and 0 from there on.
float fadeOut(const Vector2& range, float v)
{
    const float width = range.y - range.x;
    if (width > 0.0f)
        return ZylEngine::Math::saturate((range.y - v) / width);
    return range.y > v ? 1.0f : 0.0f;
}

} // namespace

TextureFillGeneratorLayer::TextureFillGeneratorLayer() : mImage(whiteImage()) {}

TextureFillGeneratorLayer::TextureFillGeneratorLayer(const std::string& imageFile, float tileFrequency,
                                                     TerrainBlendMode mode)
    : mImage(openedImage(imageFile)), mTileFrequency(tileFrequency)
{
    mBlendMode = mode;
}

TextureFillGeneratorLayer::TextureFillGeneratorLayer(ZylGraphics::Image* image, float tileFrequency,
                                                     TerrainBlendMode mode)
    : mImage(image), mTileFrequency(tileFrequency)
{
    mBlendMode = mode;
}

Variant TextureFillGeneratorLayer::getValue(const std::string&) const { return Variant(); }

bool TextureFillGeneratorLayer::sample(float, const ZylEngine::Math::Vector3&, double x, double z, Color& colour) const
{
    colour = Color(1.0f, 1.0f, 1.0f, 1.0f);
    if (!mImage || mImage->getWidth() <= 0 || mImage->getHeight() <= 0)
        return true;
    colour = tiledLookup(*mImage, mTileFrequency, x, z);
    return true;
}

TextureSplatGeneratorLayer::TextureSplatGeneratorLayer() : mImage(whiteImage()) {}

TextureSplatGeneratorLayer::TextureSplatGeneratorLayer(const std::string& imageFile, float tileFrequency,
                                                       const Vector2& heightFadeIn, const Vector2& heightFadeOut,
                                                       const Vector2& slopeFadeIn, const Vector2& slopeFadeOut,
                                                       TerrainBlendMode mode)
    : mImage(openedImage(imageFile)), mTileFrequency(tileFrequency), mHeightFadeIn(heightFadeIn),
      mHeightFadeOut(heightFadeOut), mSlopeFadeIn(slopeFadeIn), mSlopeFadeOut(slopeFadeOut)
{
    mBlendMode = mode;
}

TextureSplatGeneratorLayer::TextureSplatGeneratorLayer(ZylGraphics::Image* image, float tileFrequency,
                                                       TerrainBlendMode mode)
    : mImage(image), mTileFrequency(tileFrequency)
{
    mBlendMode = mode;
    // setValue calls open on mImage without a check, so a null image is replaced here.
    if (!mImage)
        mImage = whiteImage();
}

void TextureSplatGeneratorLayer::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    TerrainGeneratorLayer::getValueList(entries);
    entries.emplace_back("colormap", "file|jpg,png", "Texture", "3. Texture Settings");
    entries.emplace_back("tilefrequency", "float|0.1|0|100000", "Tile Frequency", "3. Texture Settings");
}

// The file name is stored before the image is opened, so getValue reports it even when loading
// fails; the failure is logged and not passed on. An empty name leaves the image untouched.
void TextureSplatGeneratorLayer::setValue(const std::string& key, const Variant& value)
{
    if (key == "colormap") {
        mImageFile = value.getAsString();
        if (!mImageFile.empty()) {
            try {
                // Loads into the existing Image object, so any other holder of an image passed to
                // the constructor is affected too.
                mImage->open(value.getString());
            } catch (const ZylEngine::Exception& e) {
                logTerrainEvent("Exception encountered setting TextureSplatGeneratorLayer texture. " + e.getMessage());
            }
        }
    } else if (key == "tilefrequency") {
        mTileFrequency = value.getAsFloat();
    } else {
        TerrainGeneratorLayer::setValue(key, value);
    }
}

Variant TextureSplatGeneratorLayer::getValue(const std::string& key) const
{
    if (key == "colormap")
        return Variant(mImageFile);
    if (key == "tilefrequency")
        return Variant(mTileFrequency);
    return TerrainGeneratorLayer::getValue(key);
}

bool TextureSplatGeneratorLayer::sample(float height, const ZylEngine::Math::Vector3& normal, double x, double z,
                                        Color& colour) const
{
    colour = Color(1.0f, 1.0f, 1.0f, 1.0f);
    if (!mImage || mImage->getWidth() <= 0 || mImage->getHeight() <= 0)
        return true;
    colour = tiledLookup(*mImage, mTileFrequency, x, z);
    // 0 on level ground and 1 on a vertical face, given a unit normal; the slope ranges are in
    // these units, not degrees.
    const float slope = 1.0f - normal.y;
    // The weights multiply, so one zero hides the layer, and a height weight of 0.5 with a slope
    // weight of 0.5 leaves 0.25. The image's own alpha is discarded.
    colour.a = fadeIn(mHeightFadeIn, height) * fadeOut(mHeightFadeOut, height) * fadeIn(mSlopeFadeIn, slope) *
               fadeOut(mSlopeFadeOut, slope);
    return true;
}

} // namespace ZylPagedTerrain
