/*
 * Particle nodes that test a particle's age, alpha or color and, judging by their batch role, pass
 * particles on. The age and alpha rules sit inline in `passes`, while the color rule is split into
 * fetching a reference color and comparing a particle with it. The fields hold settings only: the
 * system instance arrives as an argument of each particle callback. Particles can arrive singly or
 * in runs, so a change to a rule has to hold for both entries.
 */
#pragma once

#include "ZylEngine/Math/Color.h"
#include "ZylParticleSystem/ParticleAffector.h"

namespace ZylParticleSystem {

/// Passes particles younger than their own threshold (max age ± variance by the particle's
/// random number).
class AgeTest : public ParticleAffector {
public:
    // The new node is held by nobody until the caller takes it.
    static ParticleAffector* factory() { return new AgeTest(); }
    std::string getClassName() const override { return "AgeTest"; }
    std::string getName() const override { return "Age Test"; }
    std::string getFlowBorder() const override { return "yellow"; }
    void getValueList(std::vector<ObjectValueEntry>& entries) const override;
    void setValue(const std::string& key, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant getValue(const std::string& key) const override;
    bool verify() override;
    void getParticleInputs(AffectorPortList& out) const override;
    void getParticleOutputs(AffectorPortList& out) const override;
    using ParticleAffector::readStream;
    using ParticleAffector::writeStream;
    // An override hides the base overloads of the same name, so the `using` lines above keep them
    // callable on this class.
    void writeStream(ZylEngine::Base::Stream& stream) override;
    void readStream(ZylEngine::Base::Stream& stream) override;
    void onParticleInput(ParticleSystemInstance* instance, const std::string& inputName, Particle* particle,
                         float dt) override;
    BatchRole getBatchRole() const override { return roleOf<AgeTest>(BatchRole::PassesOn); }
    void onParticleBatch(ParticleSystemInstance* instance, const std::string& inputName, Particle* const* particles,
                         size_t count, float dt) override;

    // With no variance, a max age of 0 stops a particle already at age 0, because the test is
    // strict.
    void setMaxAge(float age) { mMaxAge = age; }
    float getMaxAge() const { return mMaxAge; }
    // The sign makes no difference to the band: -2 and 2 both spread the threshold 2 either side
    // of the max age.
    void setVariance(float variance) { mVariance = variance; }
    float getVariance() const { return mVariance; }

private:
    bool passes(const Particle& particle) const
    {
        // Maps a random number from 0 to 1 onto -1 to 1 before scaling. With max age 5 and
        // variance 2, a random number of 0.25 gives -0.5 * 2 + 5 = 4. The threshold stays put for
        // as long as the particle keeps its random number.
        const float threshold = (particle.getRandom() * 2.0f - 1.0f) * mVariance + mMaxAge;
        // Strict, so a particle exactly at its threshold fails.
        return threshold > particle.getAge();
    }

    float mMaxAge = 5.0f;
    float mVariance = 0.0f;
};

// Unscoped, so both names land in the namespace itself and no other enumerator there may reuse
// them.
enum AlphaTestFunction : int32_t {
    LessThan = 0,
    GreaterThan = 1,
};

// Compares a particle's alpha with one fixed limit, in the direction chosen by `mTest`.
class AlphaTestAffector : public ParticleAffector {
public:
    static ParticleAffector* factory() { return new AlphaTestAffector(); }
    std::string getClassName() const override { return "AlphaTest"; }
    std::string getName() const override { return "Alpha Test"; }
    std::string getFlowBorder() const override { return "yellow"; }
    void getValueList(std::vector<ObjectValueEntry>& entries) const override;
    void setValue(const std::string& key, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant getValue(const std::string& key) const override;
    bool verify() override;
    void getParticleInputs(AffectorPortList& out) const override;
    void getParticleOutputs(AffectorPortList& out) const override;
    using ParticleAffector::readStream;
    using ParticleAffector::writeStream;
    void writeStream(ZylEngine::Base::Stream& stream) override;
    void readStream(ZylEngine::Base::Stream& stream) override;
    void onParticleInput(ParticleSystemInstance* instance, const std::string& inputName, Particle* particle,
                         float dt) override;
    BatchRole getBatchRole() const override { return roleOf<AlphaTestAffector>(BatchRole::PassesOn); }
    void onParticleBatch(ParticleSystemInstance* instance, const std::string& inputName, Particle* const* particles,
                         size_t count, float dt) override;

    void setAlpha(float alpha) { mAlpha = alpha; }
    float getAlpha() const { return mAlpha; }
    /// Any value other than LessThan is taken as GreaterThan, as `getValue("test")` reports it.
    void setAlphaTest(AlphaTestFunction test) { mTest = test == LessThan ? LessThan : GreaterThan; }
    AlphaTestFunction getAlphaTest() const { return mTest; }

private:
    bool passes(const Particle& particle) const
    {
        const float a = particle.getColor().a;
        // Both directions are strict, so an alpha equal to the limit fails either way. With limit
        // 0.5, an alpha of 0.7 passes only GreaterThan and 0.3 only LessThan.
        return mTest == GreaterThan ? a > mAlpha : mAlpha > a;
    }

    float mAlpha = 0.05f;
    AlphaTestFunction mTest = GreaterThan;
};

// Tests a particle's color against a reference color, with a tolerance. It is the one node here
// that also declares value inputs.
class ColorMatchTestAffector : public ParticleAffector {
public:
    static ParticleAffector* factory() { return new ColorMatchTestAffector(); }
    std::string getClassName() const override { return "ColorMatchTest"; }
    std::string getName() const override { return "Color Match"; }
    std::string getFlowBorder() const override { return "yellow"; }
    void getValueList(std::vector<ObjectValueEntry>& entries) const override;
    void setValue(const std::string& key, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant getValue(const std::string& key) const override;
    bool verify() override;
    void getParticleInputs(AffectorPortList& out) const override;
    void getParticleOutputs(AffectorPortList& out) const override;
    void getValueInputs(AffectorPortList& out) const override;
    using ParticleAffector::readStream;
    using ParticleAffector::writeStream;
    void writeStream(ZylEngine::Base::Stream& stream) override;
    void readStream(ZylEngine::Base::Stream& stream) override;
    void onParticleInput(ParticleSystemInstance* instance, const std::string& inputName, Particle* particle,
                         float dt) override;
    BatchRole getBatchRole() const override { return roleOf<ColorMatchTestAffector>(BatchRole::PassesOn); }
    void onParticleBatch(ParticleSystemInstance* instance, const std::string& inputName, Particle* const* particles,
                         size_t count, float dt) override;

    void setColor(const ZylEngine::Math::Color& color) { mColor = color; }
    // Returns a reference into the node, so it shows later `setColor` calls and must not outlive
    // the node.
    const ZylEngine::Math::Color& getColor() const { return mColor; }
    // The spelling is part of the public interface, so callers must use it as it stands. The value
    // is stored unchecked.
    void setTollerance(float tolerance) { mTolerance = tolerance; }
    float getTollerance() const { return mTolerance; }

private:
    ZylEngine::Math::Color reference(ParticleSystemInstance* instance);
    // Takes the reference color as an argument, so one fetched color can serve many comparisons.
    bool matches(const Particle& particle, const ZylEngine::Math::Color& reference) const;

    ZylEngine::Math::Color mColor;
    float mTolerance = 0.1f;
};

} // namespace ZylParticleSystem
