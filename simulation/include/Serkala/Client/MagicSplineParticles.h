#pragma once

#include <string>
#include <vector>

#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Shading/Material.h"
#include "ZylParticleSystem/Emitter.h"
#include "ZylParticleSystem/ParticleAffector.h"
#include "ZylParticleSystem/ParticleValue.h"

namespace ZylParticleSystem {
class ParticleSetInstance;
}

namespace Serkala {

class MagicSplineRenderable;

/// Value node of type "magicspline": inside a running instance it stands for the magic spline
/// renderable that owns the instance (published as the affector value "MagicSpline").
class MagicSplineParticleValue : public ZylParticleSystem::ParticleValue {
public:
    MagicSplineParticleValue() { setName("MagicSpline"); }
    MagicSplineParticleValue(const MagicSplineParticleValue&) = default;
    MagicSplineParticleValue& operator=(const MagicSplineParticleValue&) = default;

    static ZylParticleSystem::ParticleValue* create() { return new MagicSplineParticleValue(); }
    std::string getClassName() const override { return "MagicSpline"; }
    std::string getValueType() const override { return "magicspline"; }

    /// The renderable published in the instance under this value's name, or null.
    MagicSplineRenderable* getMagicSplineRenderable(ZylParticleSystem::ParticleSystemInstance* instance) const;
};

/// "Emitter (Magic)": emits particles along the curve of the magic spline renderable linked to its
/// "spline" input, rate particles per second per world unit of curve; without one it emits at
/// the reset particle position like a plain emitter.
class MagicSplineParticleEmitter : public ZylParticleSystem::ParticleAffector {
public:
    /// Bounds of the slot count: the plain emitter's.
    static constexpr int MaxParticleCountLimit = ZylParticleSystem::Emitter::MaxParticleCountLimit;

    MagicSplineParticleEmitter();
    MagicSplineParticleEmitter(const MagicSplineParticleEmitter& other);
    MagicSplineParticleEmitter& operator=(const MagicSplineParticleEmitter& other);
    ~MagicSplineParticleEmitter() override;

    static ZylParticleSystem::ParticleAffector* factory() { return new MagicSplineParticleEmitter(); }
    std::string getClassName() const override { return "MagicSplineParticleEmitter"; }
    void getValueList(std::vector<ObjectValueEntry>& entries) const override;
    void setValue(const std::string& key, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant getValue(const std::string& key) const override;
    bool verify() override;
    std::string getName() const override { return "Emitter (Magic)"; }
    std::string getFlowBorder() const override { return "green"; }
    ZylEngine::Math::Vector2 getFlowRectangleSize() const override { return ZylEngine::Math::Vector2(100.0f, 30.0f); }
    void getParticleOutputs(ZylParticleSystem::AffectorPortList& out) const override;
    void getValueInputs(ZylParticleSystem::AffectorPortList& out) const override;
    using ZylParticleSystem::ParticleAffector::readStream;
    using ZylParticleSystem::ParticleAffector::writeStream;
    void writeStream(ZylEngine::Base::Stream& stream) override;
    void readStream(ZylEngine::Base::Stream& stream) override;
    void onStart(ZylParticleSystem::ParticleSystemInstance* instance) override;
    void onStop(ZylParticleSystem::ParticleSystemInstance*) override {}
    void update(ZylParticleSystem::ParticleSystemInstance* instance, ZylEngine::Math::AABB& bounds, float dt) override;
    bool hasPosition() override { return false; }
    const ZylParticleSystem::ParticleValue* onRequestValue(ZylParticleSystem::ParticleSystemInstance*,
                                                           const std::string&) override
    {
        return nullptr;
    }

    /// Clamped to 0 .. MaxParticleCountLimit.
    void setMaxParticleCount(int count);
    int getMaxParticleCount() const { return mMaxParticleCount; }
    void setEmissionRate(float rate) { mEmissionRate = rate; }
    float getEmissionRate() const { return mEmissionRate; }
    void setRender(bool render) { mRender = render; }
    bool getRender() const { return mRender; }
    ZylGraphics::Material* getMaterial() const { return mMaterial.get(); }
    int getVertexSize() const { return mVertexSize; }

private:
    void initialize(ZylParticleSystem::ParticleSystemInstance* instance);
    int takeEmissionCount(ZylParticleSystem::ParticleSetInstance& set, float perSecond, float dt);

    bool mRender = true;
    int mVertexSize = 52;
    int mMaxParticleCount = 100;
    float mEmissionRate = 1.0f;
    ZylEngine::Tools::RefPointer<ZylGraphics::Material> mMaterial;
};

} // namespace Serkala
