/*
 * A height layer that reads Perlin noise at the scaled world position, stretches it by a height
 * and shifts it by an offset, both kept as distances and turned into metres at each sample. The
 * named values and the constructors feed the same three settings, and both keep the two distances
 * non-null, which sample relies on. Keys the layer does not know go on to the base class.
 */
#include "ZylPagedTerrain/FractalNoiseLayer.h"

#include <noise.h>

#include "ZylEngine/Exception.h"
#include "ZylEngine/Tools/Variant.h"

namespace ZylPagedTerrain {

using ZylEngine::Tools::Variant;

FractalNoiseTerrainGeneratorLayer::FractalNoiseTerrainGeneratorLayer()
    : mHeight(new ZylEngine::Math::Meters(100.0f)), mOffset(new ZylEngine::Math::Meters(0.0f))
{
}

// Either distance may be null and then falls back to the default constructor's value, 100 m of
// height or 0 m of offset.
FractalNoiseTerrainGeneratorLayer::FractalNoiseTerrainGeneratorLayer(ZylEngine::Math::UnitOfDistance* height,
                                                                     ZylEngine::Math::UnitOfDistance* offset,
                                                                     float frequency, TerrainBlendMode mode)
    : mHeight(height), mOffset(offset), mFrequency(frequency)
{
    mBlendMode = mode;
    if (!mHeight)
        mHeight = new ZylEngine::Math::Meters(100.0f);
    if (!mOffset)
        mOffset = new ZylEngine::Math::Meters(0.0f);
}

void* FractalNoiseTerrainGeneratorLayer::factory(const ZylEngine::Tools::ValueMap&)
{
    return new FractalNoiseTerrainGeneratorLayer();
}

void FractalNoiseTerrainGeneratorLayer::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    TerrainGeneratorLayer::getValueList(entries);
    entries.emplace_back("frequency", "float|0.1|0|100000", "Noise Frequency", "3. Noise Settings");
    entries.emplace_back("height", "distance", "Noise Height", "3. Noise Settings");
    entries.emplace_back("offset", "distance", "Height Offset", "3. Noise Settings");
}

void FractalNoiseTerrainGeneratorLayer::setValue(const std::string& key, const Variant& value)
{
    if (key == "frequency") {
        mFrequency = value.getAsFloat();
    } else if (key == "height" || key == "offset") {
        // The cast gives null for a missing unit or one that is not a distance, and the throw
        // comes before either field is touched, so the old setting survives. On success the layer
        // holds the very object the variant hands out, not a copy.
        auto* unit = dynamic_cast<ZylEngine::Math::UnitOfDistance*>(value.getUnitOfMeasure());
        if (!unit)
            throw ZylEngine::Exception("The noise layer's " + key + " must be a distance.");
        (key == "height" ? mHeight : mOffset) = unit;
    } else {
        TerrainGeneratorLayer::setValue(key, value);
    }
}

Variant FractalNoiseTerrainGeneratorLayer::getValue(const std::string& key) const
{
    if (key == "frequency")
        return Variant(mFrequency);
    if (key == "height")
        return Variant(static_cast<ZylEngine::Math::UnitOfMeasure*>(mHeight.get()));
    if (key == "offset")
        return Variant(static_cast<ZylEngine::Math::UnitOfMeasure*>(mOffset.get()));
    return TerrainGeneratorLayer::getValue(key);
}

bool FractalNoiseTerrainGeneratorLayer::sample(double x, double z, float& height) const
{
    // A module per sample: nothing is shared between threads sampling at once.
    const noise::module::Perlin module;
    const double frequency = static_cast<double>(mFrequency);
    // The fixed 0.5 cuts a flat slice through 3D noise. Gradient noise is 0 at whole-number
    // lattice points, so a slice at 0 would pin the first octave to 0 wherever both scaled
    // coordinates are whole.
    const double v = module.GetValue(x * frequency, 0.5, z * frequency);
    // With a height of 100 m and an offset of 20 m, a noise value of 0.5 gives 70 m. Perlin output
    // can pass slightly beyond -1 to 1, so offset plus or minus height is no hard limit.
    height = static_cast<float>(v * static_cast<double>(mHeight->toMeters()) + static_cast<double>(mOffset->toMeters()));
    return true;
}

} // namespace ZylPagedTerrain
