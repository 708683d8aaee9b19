/*
 * Declares a terrain height layer that computes its heights from coherent noise, so it needs no
 * image or stored data. Its settings come through the constructor or by key through setValue, and
 * sample then reads them for each point.
 */
#pragma once

#include "ZylEngine/Math/UnitOfMeasure.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylPagedTerrain/TerrainGeneratorLayer.h"

namespace ZylPagedTerrain {

/// Heights from libnoise's default Perlin module: noise(x·f, 0.5, z·f) · height + offset.
class FractalNoiseTerrainGeneratorLayer : public TerrainGeneratorHeightLayer {
public:
    FractalNoiseTerrainGeneratorLayer();
    FractalNoiseTerrainGeneratorLayer(ZylEngine::Math::UnitOfDistance* height, ZylEngine::Math::UnitOfDistance* offset,
                                      float frequency, TerrainBlendMode mode);
    // Copies share the height and offset objects, since only the pointers are copied.
    FractalNoiseTerrainGeneratorLayer(const FractalNoiseTerrainGeneratorLayer&) = default;
    FractalNoiseTerrainGeneratorLayer& operator=(const FractalNoiseTerrainGeneratorLayer&) = default;

    static void* factory(const ZylEngine::Tools::ValueMap& values);
    std::string getClassName() const override { return "FractalNoiseTerrainGeneratorLayer"; }
    void getValueList(std::vector<ObjectValueEntry>& entries) const override;
    void setValue(const std::string& key, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant getValue(const std::string& key) const override;
    bool sample(double x, double z, float& height) const override;

private:
    ZylEngine::Tools::RefPointer<ZylEngine::Math::UnitOfDistance> mHeight;
    ZylEngine::Tools::RefPointer<ZylEngine::Math::UnitOfDistance> mOffset;
    // Multiplies world coordinates before the noise lookup: at 0.5, x = 10 reads the noise at 5,
    // so a lower frequency gives wider hills.
    float mFrequency = 0.5f;
};

} // namespace ZylPagedTerrain
