#pragma once

#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Shading/Material.h"
#include "ZylParticleSystem/ParticleAffector.h"

namespace ZylParticleSystem {

class ParticleSetInstance;

/// Brings particles into being at its rate (or, in particle-input mode, copies or takes over
/// particles that arrive) and hands each to "out"; owns the material its set is drawn with.
class Emitter : public ParticleAffector {
public:
    /// Largest slot count an emitter accepts; larger counts from files or attributes are
    /// clamped so that the vertex count (6 per slot) stays far from overflowing.
    static constexpr int MaxParticleCountLimit = 1000000;

    Emitter();
    Emitter(const Emitter& other);
    Emitter& operator=(const Emitter& other);
    ~Emitter() override;

    static ParticleAffector* factory() { return new Emitter(); }

    /// The material an emitter starts with: the particle shader and the pollen texture (loaded
    /// before it returns), drawn additive.
    static ZylGraphics::Material* newDefaultMaterial();
    /// The attributes every emitter has, the magic spline emitter's too: "render", "rate",
    /// "maxcount" (clamped to 0 .. MaxParticleCountLimit), "material" and "technique", on the
    /// emitter's own fields. Set and get answer false for any other key.
    static void getEmissionValueList(std::vector<ObjectValueEntry>& entries);
    static bool setEmissionValue(const std::string& key, const ZylEngine::Tools::Variant& value, bool& render,
                                 float& rate, int& maxCount, ZylEngine::Tools::RefPointer<ZylGraphics::Material>& material);
    static bool getEmissionValue(const std::string& key, bool render, float rate, int maxCount,
                                 const ZylEngine::Tools::RefPointer<ZylGraphics::Material>& material,
                                 ZylEngine::Tools::Variant& value);

    std::string getClassName() const override { return "Emitter"; }
    std::string getName() const override { return "Emitter"; }
    void getValueList(std::vector<ObjectValueEntry>& entries) const override;
    void setValue(const std::string& key, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant getValue(const std::string& key) const override;
    bool verify() override;
    std::string getFlowBorder() const override { return "green"; }
    ZylEngine::Math::Vector2 getFlowRectangleSize() const override;
    void getParticleInputs(AffectorPortList& out) const override;
    void getParticleOutputs(AffectorPortList& out) const override;
    void getValueInputs(AffectorPortList& out) const override;
    using ParticleAffector::readStream;
    using ParticleAffector::writeStream;
    void writeStream(ZylEngine::Base::Stream& stream) override;
    void readStream(ZylEngine::Base::Stream& stream) override;
    void onStart(ParticleSystemInstance* instance) override;
    void update(ParticleSystemInstance* instance, ZylEngine::Math::AABB& bounds, float dt) override;
    void onParticleInput(ParticleSystemInstance* instance, const std::string& inputName, Particle* particle,
                         float dt) override;

    void setEmissionRate(float rate) { mEmissionRate = rate; }
    float getEmissionRate() const { return mEmissionRate; }
    void setMaxParticleCount(int count);
    int getMaxParticleCount() const { return mMaxParticleCount; }
    ZylGraphics::Material* getMaterial() const { return mMaterial.get(); }
    void setRender(bool render) { mRender = render; }
    bool getRender() const { return mRender; }
    void setUseWorldSpace(bool world) { mUseWorldSpace = world; }
    bool getUseWorldSpace() const { return mUseWorldSpace; }
    void setUseParticleInputs(bool use) { mUseParticleInputs = use; }
    bool getUseParticleInputs() const { return mUseParticleInputs; }
    int getVertexSize() const { return mVertexSize; }

protected:
    virtual void initialize(ParticleSystemInstance* instance);

private:
    ParticleSetInstance& getParticleSetInstance(ParticleSystemInstance* instance);
    static Particle* getInactiveParticle(ParticleSetInstance& set);
    int takeEmissionCount(ParticleSystemInstance* instance, ParticleSetInstance& set, float dt);

    bool mRender = true;
    int mVertexSize = 52;
    int mMaxParticleCount = 100;
    bool mUseParticleInputs = false;
    bool mUseWorldSpace = false;
    float mEmissionRate = 1.0f;
    ZylEngine::Tools::RefPointer<ZylGraphics::Material> mMaterial;
};

} // namespace ZylParticleSystem
