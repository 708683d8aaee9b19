/*
 * Declares the nodes that give particles their position as they pass through the graph. Most of
 * them supply only apply(): the pass-through base calls it for a single particle or for each one
 * in a run, then hands the particles to "out". The point positioner instead takes over the
 * single-particle entry, because it may stop a particle. Node settings, generators and the list
 * cursor belong to the graph node, so instances running the same system share them.
 */
#pragma once

#include "ZylEngine/Math/RandomGenerator.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylParticleSystem/PassThroughAffector.h"

namespace ZylParticleSystem {

/// Common part of the positioners: cyan boxes, 100 × 30, a position of their own.
class Positioner : public PassThroughAffector {
public:
    // The border, box size and position flag are defaults for the whole family; the spline
    // positioner replaces the latter two.
    std::string getFlowBorder() const override { return "cyan"; }
    ZylEngine::Math::Vector2 getFlowRectangleSize() const override { return ZylEngine::Math::Vector2(100.0f, 30.0f); }
    bool hasPosition() override { return true; }

protected:
    /// The Vector3 on "position" when linked, else the node's own position.
    ZylEngine::Math::Vector3 basePosition(ParticleSystemInstance* instance);
};

class BoxPositioner : public Positioner {
    // The macro begins with "public:", so the members after it are public up to the next label. It
    // only declares the attribute and stream functions: a new stored field must be added to the
    // definitions of all five, with reading and writing in the same order.
    ZYL_PARTICLE_NODE_COMMON(BoxPositioner)
    BatchRole getBatchRole() const override { return roleOf<BoxPositioner>(BatchRole::PassesOn); }
    std::string getClassName() const override { return "BoxPositioner"; }
    std::string getName() const override { return "Box Positioner"; }
    void getValueInputs(AffectorPortList& out) const override;
    // Seeding restarts the node's sequence, so a repeatable run needs it before the first particle
    // arrives.
    void seedRandom(unsigned int seed) override { mRandom.seed(seed); }

    void setSize(const ZylEngine::Math::Vector3& size) { mSize = size; }
    const ZylEngine::Math::Vector3& getSize() const { return mSize; }
    void setHollow(bool hollow) { mHollow = hollow; }
    bool getHollow() const { return mHollow; }

protected:
    void apply(ParticleSystemInstance* instance, Particle& particle, float dt) override;

private:
    ZylEngine::Math::Vector3 mSize{10.0f, 10.0f, 10.0f};
    bool mHollow = true;
    // One generator serves the node, not each instance, so the order in which instances are
    // updated affects which numbers each receives. Within a run, applyToAll goes through the
    // particles in order, which keeps the draws in the same order as single calls.
    ZylEngine::Math::RandomGenerator mRandom;
};

class DiskPositioner : public Positioner {
    ZYL_PARTICLE_NODE_COMMON(DiskPositioner)
    BatchRole getBatchRole() const override { return roleOf<DiskPositioner>(BatchRole::PassesOn); }
    std::string getClassName() const override { return "DiskPositioner"; }
    std::string getName() const override { return "Disk Positioner"; }
    void getValueInputs(AffectorPortList& out) const override;
    void seedRandom(unsigned int seed) override { mRandom.seed(seed); }

    void setRadius(float r) { mRadius = r; }
    float getRadius() const { return mRadius; }
    void setHollow(bool hollow) { mHollow = hollow; }
    bool getHollow() const { return mHollow; }
    // Stores the number unchanged, without a range check, so the caller must pass an axis that
    // apply() handles.
    void setAxis(int axis) { mAxis = axis; }
    int getAxis() const { return mAxis; }

protected:
    void apply(ParticleSystemInstance* instance, Particle& particle, float dt) override;

private:
    float mRadius = 10.0f;
    bool mHollow = true;
    int mAxis = 0;
    ZylEngine::Math::RandomGenerator mRandom;
};

// Takes the same settings as the disk apart from the axis, which a sphere has no use for.
class SpherePositioner : public Positioner {
    ZYL_PARTICLE_NODE_COMMON(SpherePositioner)
    BatchRole getBatchRole() const override { return roleOf<SpherePositioner>(BatchRole::PassesOn); }
    std::string getClassName() const override { return "SpherePositioner"; }
    std::string getName() const override { return "Sphere Positioner"; }
    void getValueInputs(AffectorPortList& out) const override;
    void seedRandom(unsigned int seed) override { mRandom.seed(seed); }

    void setRadius(float r) { mRadius = r; }
    float getRadius() const { return mRadius; }
    void setHollow(bool hollow) { mHollow = hollow; }
    bool getHollow() const { return mHollow; }

protected:
    void apply(ParticleSystemInstance* instance, Particle& particle, float dt) override;

private:
    float mRadius = 10.0f;
    bool mHollow = true;
    ZylEngine::Math::RandomGenerator mRandom;
};

// Declares no batch role of its own, and must not claim PassesOn while it relies on the inherited
// onParticleBatch: that would run the empty apply() and pass on the whole run, skipping the list
// and the deactivation. A particle stopped here during emission frees its slot at once. With three
// to emit, slot 0 free and an empty list, emitParticles fills slot 0 three times and leaves it
// free.
class PointPositioner : public Positioner {
    ZYL_PARTICLE_NODE_COMMON(PointPositioner)
    std::string getClassName() const override { return "PointPositioner"; }
    std::string getName() const override { return "Point Positioner"; }
    void getValueInputs(AffectorPortList& out) const override;
    /// An empty list deactivates the particle, which then goes no further.
    void onParticleInput(ParticleSystemInstance* instance, const std::string& inputName, Particle* particle,
                         float dt) override;

protected:
    // Empty because the base requires a definition; the placing is done in onParticleInput, where
    // the particle can also be held back.
    void apply(ParticleSystemInstance* instance, Particle& particle, float dt) override {}

private:
    // Survives between calls and is shared by instances of the system. The list may have shrunk
    // since the last call, so the cursor has to be checked against the current size before it
    // serves as an index.
    int mListCursor = 0;
};

// Has no fields or generator of its own, so there is nothing to seed and no state carried from one
// particle to the next.
class LerpPositioner : public Positioner {
    ZYL_PARTICLE_NODE_COMMON(LerpPositioner)
    BatchRole getBatchRole() const override { return roleOf<LerpPositioner>(BatchRole::PassesOn); }
    std::string getClassName() const override { return "LerpPositioner"; }
    std::string getName() const override { return "Lerp Positioner"; }
    void getValueInputs(AffectorPortList& out) const override;

protected:
    void apply(ParticleSystemInstance* instance, Particle& particle, float dt) override;
};

class SplinePositioner : public Positioner {
    ZYL_PARTICLE_NODE_COMMON(SplinePositioner)
    BatchRole getBatchRole() const override { return roleOf<SplinePositioner>(BatchRole::PassesOn); }
    std::string getClassName() const override { return "SplinePositioner"; }
    std::string getName() const override { return "Spline Positioner"; }
    ZylEngine::Math::Vector2 getFlowRectangleSize() const override { return ZylEngine::Math::Vector2(100.0f, 50.0f); }
    // Withdraws the position that the base class announces, as the place comes from the curve.
    // basePosition() is still inherited, but has no meaning for this node.
    bool hasPosition() override { return false; }
    void getValueInputs(AffectorPortList& out) const override;
    void seedRandom(unsigned int seed) override { mRandom.seed(seed); }

protected:
    void apply(ParticleSystemInstance* instance, Particle& particle, float dt) override;

private:
    ZylEngine::Math::RandomGenerator mRandom;
};

} // namespace ZylParticleSystem
