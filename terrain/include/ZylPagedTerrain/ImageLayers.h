/*
 * Declares two terrain layers that read an image laid over the world, one giving heights and the
 * other colours, and a bilinear pixel sampler. Both layers hold an image with a scale, an offset
 * and a repeat flag, set through a constructor or by key. sample is const, so querying a point
 * leaves those settings as they are.
 */
#pragma once

#include <string>

#include "ZylEngine/Math/UnitOfMeasure.h"
#include "ZylEngine/Math/Vector2.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylPagedTerrain/TerrainGeneratorLayer.h"

namespace ZylPagedTerrain {

/// Bilinear blend of the four pixels around (a, b), which must lie in [0, w) × [0, h) when
/// repeating (the right and bottom neighbours then wrap to the first column and row) or in
/// [0, w - 1] × [0, h - 1] otherwise (they are clamped to the last).
ZylEngine::Math::Color sampleImageBilinear(const ZylGraphics::Image& image, float a, float b, bool repeat);

/// A grey-scale height map laid over the world: red intensity minus the water level, times the
/// peak height, averaged over a square box, in whole metres.
class HeightMapTerrainGeneratorLayer : public TerrainGeneratorHeightLayer {
public:
    HeightMapTerrainGeneratorLayer();
    HeightMapTerrainGeneratorLayer(const std::string& imageFile, const ZylEngine::Math::Vector2& scale,
                                   const ZylEngine::Math::Vector2& offset, float waterLevel,
                                   ZylEngine::Math::UnitOfDistance* peakHeight, int filterRadius, bool repeat,
                                   TerrainBlendMode mode);
    // Takes a ready image instead of a file name, and the layer then holds a reference to it.
    HeightMapTerrainGeneratorLayer(ZylGraphics::Image* image, const ZylEngine::Math::Vector2& scale,
                                   const ZylEngine::Math::Vector2& offset, float waterLevel,
                                   ZylEngine::Math::UnitOfDistance* peakHeight, int filterRadius, bool repeat,
                                   TerrainBlendMode mode);
    // Copies share the image and the peak height object, because only the pointers are copied;
    // pixels changed through one layer show in the other.
    HeightMapTerrainGeneratorLayer(const HeightMapTerrainGeneratorLayer&) = default;
    HeightMapTerrainGeneratorLayer& operator=(const HeightMapTerrainGeneratorLayer&) = default;

    static void* factory(const ZylEngine::Tools::ValueMap& values);
    std::string getClassName() const override { return "HeightMapTerrainGeneratorLayer"; }

    void getValueList(std::vector<ObjectValueEntry>& entries) const override;
    void setValue(const std::string& key, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant getValue(const std::string& key) const override;
    bool sample(double x, double z, float& height) const override;

    // Borrowed pointer, null when no image is held; keep a reference of your own if it must
    // outlive the layer.
    ZylGraphics::Image* getImage() const { return mImage.get(); }

private:
    // Const, so it can judge the settings but not correct them.
    void checkSettings() const;

    ZylEngine::Tools::RefPointer<ZylGraphics::Image> mImage;
    std::string mImageFile;
    ZylEngine::Math::Vector2 mScale{1.0f, 1.0f};
    ZylEngine::Math::Vector2 mOffset{0.0f, 0.0f};
    // Height for a full intensity range. By the class formula, red 0.6 with water level 0.2 and a
    // peak of 100 m gives 40 m.
    ZylEngine::Tools::RefPointer<ZylEngine::Math::UnitOfDistance> mPeakHeight;
    int32_t mFilterRadius = 2;
    // On the same scale as the red intensity. Pixels darker than it come out below zero: red 0.1
    // at level 0.2 and a 100 m peak is -10 m.
    float mWaterLevel = 0.0f;
    // Height maps don't repeat unless told to, unlike colour maps below.
    bool mRepeat = false;
};

/// A colour map laid over the world.
class ColorMapTerrainGeneratorLayer : public TerrainGeneratorColorLayer {
public:
    ColorMapTerrainGeneratorLayer();
    ColorMapTerrainGeneratorLayer(const std::string& imageFile, const ZylEngine::Math::Vector2& scale,
                                  const ZylEngine::Math::Vector2& offset, bool repeat, TerrainBlendMode mode);
    ColorMapTerrainGeneratorLayer(ZylGraphics::Image* image, const ZylEngine::Math::Vector2& scale,
                                  const ZylEngine::Math::Vector2& offset, bool repeat, TerrainBlendMode mode);
    ColorMapTerrainGeneratorLayer(const ColorMapTerrainGeneratorLayer&) = default;
    ColorMapTerrainGeneratorLayer& operator=(const ColorMapTerrainGeneratorLayer&) = default;

    static void* factory(const ZylEngine::Tools::ValueMap& values);
    std::string getClassName() const override { return "ColorMapTerrainGeneratorLayer"; }

    void getValueList(std::vector<ObjectValueEntry>& entries) const override;
    void setValue(const std::string& key, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant getValue(const std::string& key) const override;
    // Takes the height and normal of the point as inputs, so the ground's shape has to be known
    // before its colour is sampled.
    bool sample(float height, const ZylEngine::Math::Vector3& normal, double x, double z,
                ZylEngine::Math::Color& colour) const override;

    // Borrowed in the same way as the height map's image.
    ZylGraphics::Image* getImage() const { return mImage.get(); }

private:
    ZylEngine::Tools::RefPointer<ZylGraphics::Image> mImage;
    std::string mImageFile;
    ZylEngine::Math::Vector2 mScale{1.0f, 1.0f};
    ZylEngine::Math::Vector2 mOffset{0.0f, 0.0f};
    // Repeating by default. By the sampler's rule, a 4 pixel wide image read at a = 3.5 then
    // blends column 3 with column 0; without repeat, a may not go beyond 3.
    bool mRepeat = true;
};

} // namespace ZylPagedTerrain
