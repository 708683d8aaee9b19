/*
 * Graph nodes that give passing particles a colour, scale, orientation, spin or velocity, most of
 * them with the help of random numbers. A node that draws such numbers owns its generator, and
 * since nodes are shared by every instance of a system, all instances draw from that one sequence.
 * Repeating a run therefore takes the same seed through seedRandom and the same order of
 * particles, which runs preserve. As every class answers PassesOn for its exact type only, apply
 * may depend on nothing but the particle, the node's fields and generator, and value nodes.
 */
#pragma once

#include <vector>

#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/RandomGenerator.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylParticleSystem/PassThroughAffector.h"

namespace ZylParticleSystem {

class InitColorAffector : public PassThroughAffector {
    ZYL_PARTICLE_NODE_COMMON(InitColorAffector)
    BatchRole getBatchRole() const override { return roleOf<InitColorAffector>(BatchRole::PassesOn); }
    std::string getClassName() const override { return "InitColor"; }
    std::string getName() const override { return "Initialize Color"; }
    std::string getFlowBorder() const override { return "cyan"; }
    void getValueInputs(AffectorPortList& out) const override;

    void setColor(const ZylEngine::Math::Color& c) { mColor = c; }
    // The node's own colour, not one supplied by a value link. The reference stays tied to the
    // field, so a later setColor shows through it.
    const ZylEngine::Math::Color& getColor() const { return mColor; }

protected:
    void apply(ParticleSystemInstance* instance, Particle& particle, float dt) override;

private:
    // Opaque white; the fallback for an input without a link, or one whose link yields a value of
    // another kind, since getLinkedValue returns null in both cases.
    ZylEngine::Math::Color mColor{1.0f, 1.0f, 1.0f, 1.0f};
};

class InitScaleAffector : public PassThroughAffector {
    ZYL_PARTICLE_NODE_COMMON(InitScaleAffector)
    BatchRole getBatchRole() const override { return roleOf<InitScaleAffector>(BatchRole::PassesOn); }
    std::string getClassName() const override { return "InitScale"; }
    std::string getName() const override { return "Set Scale"; }
    std::string getFlowBorder() const override { return "cyan"; }

    void setScale(float s) { mScale = s; }
    float getScale() const { return mScale; }

protected:
    // Overwrites the scale instead of multiplying it and ignores dt, so passing twice changes
    // nothing more: a particle at 2.5 leaves with 1 under the default setting. If the particle has
    // a made Transform, setScale writes all three axes there, which also ends a non-uniform scale.
    void apply(ParticleSystemInstance* instance, Particle& particle, float dt) override { particle.setScale(mScale); }

private:
    float mScale = 1.0f;
};

class RandomOrientation : public PassThroughAffector {
    ZYL_PARTICLE_NODE_COMMON(RandomOrientation)
    BatchRole getBatchRole() const override { return roleOf<RandomOrientation>(BatchRole::PassesOn); }
    std::string getClassName() const override { return "RandomOrientation"; }
    std::string getName() const override { return "Random Orientation"; }
    std::string getFlowBorder() const override { return "cyan"; }
    // Wider than the 80 by 30 that ParticleAffector gives by default.
    ZylEngine::Math::Vector2 getFlowRectangleSize() const override { return ZylEngine::Math::Vector2(120.0f, 30.0f); }
    // ParticleAffector ignores seeds by default, so a node with a generator has to override this;
    // otherwise its draws would differ between two runs started from the same seed.
    void seedRandom(unsigned int seed) override { mRandom.seed(seed); }

protected:
    void apply(ParticleSystemInstance* instance, Particle& particle, float dt) override;

private:
    ZylEngine::Math::RandomGenerator mRandom;
};

class RandomRotationalVelocity : public PassThroughAffector {
    ZYL_PARTICLE_NODE_COMMON(RandomRotationalVelocity)
    BatchRole getBatchRole() const override { return roleOf<RandomRotationalVelocity>(BatchRole::PassesOn); }
    // The reported class name is "RandomSpin", although the C++ type is named differently; code
    // comparing names has to use this text.
    std::string getClassName() const override { return "RandomSpin"; }
    std::string getName() const override { return "Random Spin"; }
    std::string getFlowBorder() const override { return "cyan"; }
    void seedRandom(unsigned int seed) override { mRandom.seed(seed); }

    void setVariance(const ZylEngine::Math::Vector3& v) { mVariance = v; }
    const ZylEngine::Math::Vector3& getVariance() const { return mVariance; }
    void setBillboardVariance(float v) { mBillboardVariance = v; }
    float getBillboardVariance() const { return mBillboardVariance; }

protected:
    // A particle left with any non-zero angular velocity component no longer takes the short path
    // in Particle::update and goes through updateFully on each step.
    void apply(ParticleSystemInstance* instance, Particle& particle, float dt) override;

private:
    ZylEngine::Math::Vector3 mVariance{0.1f, 0.1f, 0.1f};
    // Kept apart from mVariance, yet Particle stores the billboard spin in the x component of the
    // angular velocity. The order of writes therefore matters: setting (0.05, 0.02, 0.01) and then
    // a billboard spin of 0.08 leaves (0.08, 0.02, 0.01), while the reverse order loses the 0.08.
    float mBillboardVariance = 0.1f;
    ZylEngine::Math::RandomGenerator mRandom;
};

class RandomVelocity : public PassThroughAffector {
    ZYL_PARTICLE_NODE_COMMON(RandomVelocity)
    BatchRole getBatchRole() const override { return roleOf<RandomVelocity>(BatchRole::PassesOn); }
    /// Largest number of preferred directions; a larger count (from a file) is capped.
    static constexpr int MaxIrregularityCount = 64;

    std::string getClassName() const override { return "RandomVelocity"; }
    std::string getName() const override { return "Random Velocity"; }
    std::string getFlowBorder() const override { return "cyan"; }
    ZylEngine::Math::Vector2 getFlowRectangleSize() const override { return ZylEngine::Math::Vector2(100.0f, 30.0f); }
    /// Restarts the generator and draws the irregular directions again from it, so a seeded
    /// run does not keep the directions drawn from the clock when the node was read.
    void seedRandom(unsigned int seed) override;

    void setStrength(float s) { mStrength = s; }
    float getStrength() const { return mStrength; }
    void setNormalize(bool n) { mNormalize = n; }
    bool getNormalize() const { return mNormalize; }
    void setIrregularityCount(int count);
    // Read from the list itself, so it reports the count after capping: asking for 100 directions
    // gives 64 here.
    int getIrregularityCount() const { return int(mIrregularities.size()); }
    void setIrregularityStrength(float s) { mIrregularityStrength = s; }
    float getIrregularityStrength() const { return mIrregularityStrength; }
    const std::vector<ZylEngine::Math::Vector3>& getIrregularities() const { return mIrregularities; }

protected:
    void apply(ParticleSystemInstance* instance, Particle& particle, float dt) override;

private:
    float mStrength = 1.0f;
    bool mNormalize = true;
    // Drawn from mRandom and held by the node, so all instances share the same preferred
    // directions. seedRandom replaces them, which makes earlier copies of the list out of date.
    std::vector<ZylEngine::Math::Vector3> mIrregularities;
    float mIrregularityStrength = 0.0f;
    ZylEngine::Math::RandomGenerator mRandom;
};

class SprayInitializer : public PassThroughAffector {
    ZYL_PARTICLE_NODE_COMMON(SprayInitializer)
    BatchRole getBatchRole() const override { return roleOf<SprayInitializer>(BatchRole::PassesOn); }
    std::string getClassName() const override { return "SprayInitializer"; }
    std::string getName() const override { return "Spray Initializer"; }
    std::string getFlowBorder() const override { return "cyan"; }
    ZylEngine::Math::Vector2 getFlowRectangleSize() const override { return ZylEngine::Math::Vector2(100.0f, 30.0f); }
    // Restarting the generator is enough here: unlike RandomVelocity, this node stores no drawn
    // values that would have to be drawn again.
    void seedRandom(unsigned int seed) override { mRandom.seed(seed); }

    void setStrength(float s) { mStrength = s; }
    float getStrength() const { return mStrength; }
    void setNormalize(bool n) { mNormalize = n; }
    bool getNormalize() const { return mNormalize; }
    // Keeps the vector unchanged whatever mNormalize says, so getDirection returns what was set
    // and the two setters can be called in either order.
    void setDirection(ZylEngine::Math::Vector3 d) { mDirection = d; }
    ZylEngine::Math::Vector3 getDirection() const { return mDirection; }
    void setSpread(float s) { mSpread = s; }
    float getSpread() const { return mSpread; }

protected:
    void apply(ParticleSystemInstance* instance, Particle& particle, float dt) override;

private:
    float mStrength = 1.0f;
    bool mNormalize = true;
    ZylEngine::Math::Vector3 mDirection;
    float mSpread = 0.0f;
    ZylEngine::Math::RandomGenerator mRandom;
};

// Unlike the other nodes here it does not override getFlowBorder, so it does not ask for their
// cyan border.
class RandomForce : public PassThroughAffector {
    ZYL_PARTICLE_NODE_COMMON(RandomForce)
    BatchRole getBatchRole() const override { return roleOf<RandomForce>(BatchRole::PassesOn); }
    std::string getClassName() const override { return "RandomForce"; }
    std::string getName() const override { return "Random Force"; }
    void seedRandom(unsigned int seed) override { mRandom.seed(seed); }

    void setStrength(float s) { mStrength = s; }
    float getStrength() const { return mStrength; }

protected:
    void apply(ParticleSystemInstance* instance, Particle& particle, float dt) override;

private:
    float mStrength = 1.0f;
    // Each draw moves the sequence on for whichever particle comes next, so one particle more or
    // fewer shifts the numbers of those after it, even in another instance.
    ZylEngine::Math::RandomGenerator mRandom;
};

} // namespace ZylParticleSystem
