#pragma once

#include <string>
#include <vector>

#include "ZylEngine/Base/Object.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Vector3.h"

namespace ZylPagedTerrain {

/// How a layer's sample combines with what the layers before it produced.
enum TerrainBlendMode : int32_t {
    TerrainBlendSet = 0,
    TerrainBlendAdd = 1,
    TerrainBlendSubtract = 2,
    TerrainBlendMultiply = 3,
};

/// What every generator layer shares: a display name, a blend mode, reflection of both and the
/// stream form (an i32 count, then per value a u32 key length, the key and the value).
class TerrainGeneratorLayer : public ZylEngine::Base::Object {
public:
    TerrainGeneratorLayer() = default;
    TerrainGeneratorLayer(const TerrainGeneratorLayer&) = default;
    TerrainGeneratorLayer& operator=(const TerrainGeneratorLayer&) = default;
    ~TerrainGeneratorLayer() override = default;

    // The tagged stream forms of Object stay callable beside the layer's own.
    using ZylEngine::Base::Object::writeStream;
    void readStream(const ZylEngine::Base::Stream& stream) override;
    void writeStream(ZylEngine::Base::Stream& stream) const override;
    void getValueList(std::vector<ObjectValueEntry>& entries) const override;
    void setValue(const std::string& key, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant getValue(const std::string& key) const override;

    virtual void setBlendMode(TerrainBlendMode mode) { mBlendMode = mode; }
    virtual TerrainBlendMode getBlendMode() const { return mBlendMode; }
    virtual void setName(const std::string& name) { mName = name; }
    virtual const std::string& getName() const { return mName; }
    virtual bool isSerializable() { return true; }
    virtual void writeStream(ZylEngine::Base::Stream& stream);

protected:
    TerrainBlendMode mBlendMode = TerrainBlendSet;
    std::string mName;
};

class TerrainGeneratorHeightLayer : public TerrainGeneratorLayer {
public:
    /// The height at world point (x, z); false when the layer has nothing to say there.
    virtual bool sample(double x, double z, float& height) const = 0;
};

class TerrainGeneratorColorLayer : public TerrainGeneratorLayer {
public:
    /// The colour at world point (x, z), its alpha being its weight in the blend; false when the
    /// layer has nothing to say there.
    virtual bool sample(float height, const ZylEngine::Math::Vector3& normal, double x, double z,
                        ZylEngine::Math::Color& colour) const = 0;
};

} // namespace ZylPagedTerrain
