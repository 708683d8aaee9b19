/*
 * Two colour layers that give a world point a colour from a tiled image, one everywhere and one
 * limited by height and slope. Both answer through a const sample that writes to its colour
 * argument, and both can be built with defaults by the factory or with their settings by a
 * constructor. The fill layer's image and frequency are settled at construction, while the splat
 * layer can be changed later through named values and its fade setters.
 */
#pragma once

#include <string>

#include "ZylEngine/Math/Vector2.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylPagedTerrain/TerrainGeneratorLayer.h"

namespace ZylPagedTerrain {

/// A texture tiled over the whole world, `tileFrequency` times per world unit.
class TextureFillGeneratorLayer : public TerrainGeneratorColorLayer {
public:
    TextureFillGeneratorLayer();
    TextureFillGeneratorLayer(const std::string& imageFile, float tileFrequency, TerrainBlendMode mode);
    TextureFillGeneratorLayer(ZylGraphics::Image* image, float tileFrequency, TerrainBlendMode mode);

    // The values are not read: the layer comes back default-built and no RefPointer holds it yet,
    // so the caller must take ownership.
    static void* factory(const ZylEngine::Tools::ValueMap& values) { return new TextureFillGeneratorLayer(); }
    std::string getClassName() const override { return "TextureFillGeneratorLayer"; }
    void getValueList(std::vector<ObjectValueEntry>&) const override {}
    // Keys are dropped without an error, so the image and tile frequency stay as the constructor
    // left them.
    void setValue(const std::string&, const ZylEngine::Tools::Variant&) override {}
    ZylEngine::Tools::Variant getValue(const std::string&) const override;
    // World coordinates come as doubles because tiling magnifies rounding: near 1,000,000 a float
    // moves in steps of 0.0625, which at 64 tiles per unit is four whole tiles.
    bool sample(float height, const ZylEngine::Math::Vector3& normal, double x, double z,
                ZylEngine::Math::Color& colour) const override;

private:
    ZylEngine::Tools::RefPointer<ZylGraphics::Image> mImage;
    float mTileFrequency = 64.0f;
};

/// A tiled texture painted only where height and slope lie within bands with soft edges.
class TextureSplatGeneratorLayer : public TerrainGeneratorColorLayer {
public:
    TextureSplatGeneratorLayer();
    TextureSplatGeneratorLayer(const std::string& imageFile, float tileFrequency,
                               const ZylEngine::Math::Vector2& heightFadeIn, const ZylEngine::Math::Vector2& heightFadeOut,
                               const ZylEngine::Math::Vector2& slopeFadeIn, const ZylEngine::Math::Vector2& slopeFadeOut,
                               TerrainBlendMode mode);
    // Takes no fade ranges; a caller gives them afterwards through the four setters below.
    TextureSplatGeneratorLayer(ZylGraphics::Image* image, float tileFrequency, TerrainBlendMode mode);

    static void* factory(const ZylEngine::Tools::ValueMap& values) { return new TextureSplatGeneratorLayer(); }
    std::string getClassName() const override { return "TextureSplatGeneratorLayer"; }
    void getValueList(std::vector<ObjectValueEntry>& entries) const override;
    void setValue(const std::string& key, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant getValue(const std::string& key) const override;
    bool sample(float height, const ZylEngine::Math::Vector3& normal, double x, double z,
                ZylEngine::Math::Color& colour) const override;

    // These setters store a range as given, without checking its ends and without a lock, so a
    // change must not overlap a sample call on another thread.
    void setHeightFadeIn(const ZylEngine::Math::Vector2& range) { mHeightFadeIn = range; }
    void setHeightFadeOut(const ZylEngine::Math::Vector2& range) { mHeightFadeOut = range; }
    void setSlopeFadeIn(const ZylEngine::Math::Vector2& range) { mSlopeFadeIn = range; }
    void setSlopeFadeOut(const ZylEngine::Math::Vector2& range) { mSlopeFadeOut = range; }

private:
    ZylEngine::Tools::RefPointer<ZylGraphics::Image> mImage;
    std::string mImageFile;
    float mTileFrequency = 16.0f;
    ZylEngine::Math::Vector2 mHeightFadeIn{0.0f, 0.0f};
    ZylEngine::Math::Vector2 mHeightFadeOut{0.0f, 0.0f};
    ZylEngine::Math::Vector2 mSlopeFadeIn{0.0f, 0.0f};
    ZylEngine::Math::Vector2 mSlopeFadeOut{0.0f, 0.0f};
};

} // namespace ZylPagedTerrain
