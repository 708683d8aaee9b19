/*
 * Graph nodes that change particles in place while handing them along the particle graph. A node
 * is shared by every instance of its system, so its fields are settings for all of them, a setter
 * acts on every running instance, and nothing belonging to one instance may be kept here. Each
 * class answers PassesOn through roleOf, which yields None for a derived class, so a subclass
 * travels in runs only if it overrides getBatchRole itself. Particles reach the settings one by
 * one through apply, or as a run through applyToAll where a class overrides it.
 */
#pragma once

#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylParticleSystem/PassThroughAffector.h"

namespace ZylParticleSystem {


/// Pushes particles away from the particles of a list or from a point (pulls with a negative
/// strength), fading to nothing at the range.
class AttractRepel : public PassThroughAffector {
    ZYL_PARTICLE_NODE_COMMON(AttractRepel)
    BatchRole getBatchRole() const override { return roleOf<AttractRepel>(BatchRole::PassesOn); }
    std::string getClassName() const override { return "AttractRepel"; }
    std::string getName() const override { return "Attract Repel"; }
    void getValueInputs(AffectorPortList& out) const override;
    // The base class answers false. The position itself is the one ParticleAffector stores through
    // setPosition.
    bool hasPosition() override { return true; }

    void setStrength(float s) { mStrength = s; }
    float getStrength() const { return mStrength; }
    /// A range of exactly 0 is stored as 0.001.
    void setRange(float r) { mRange = r == 0.0f ? 0.001f : r; }
    float getRange() const { return mRange; }

protected:
    // PassesOn forbids reading other particles of the travelling run. When a value input is fed by
    // another node instead of a value node, handsOnInRuns refuses runs and particles arrive
    // singly.
    void apply(ParticleSystemInstance* instance, Particle& particle, float dt) override;

private:
    float mStrength = 0.2f;
    // setRange replaces only an exact 0; tiny or negative values are stored as given.
    float mRange = 100.0f;
};

class ColorAffector : public PassThroughAffector {
    ZYL_PARTICLE_NODE_COMMON(ColorAffector)
    BatchRole getBatchRole() const override { return roleOf<ColorAffector>(BatchRole::PassesOn); }
    std::string getClassName() const override { return "ColorAffector"; }
    std::string getName() const override { return "Color"; }
    void getValueInputs(AffectorPortList& out) const override;

    void setStrength(float s) { mStrength = s; }
    float getStrength() const { return mStrength; }
    void setColor(const ZylEngine::Math::Color& c) { mColor = c; }
    // Returns the node's own field, even while a value link supplies another colour.
    const ZylEngine::Math::Color& getColor() const { return mColor; }

protected:
    void apply(ParticleSystemInstance* instance, Particle& particle, float dt) override;

private:
    float mStrength = 0.1f;
    ZylEngine::Math::Color mColor{1.0f, 1.0f, 1.0f, 1.0f};
};

class Friction : public PassThroughAffector {
    ZYL_PARTICLE_NODE_COMMON(Friction)
    BatchRole getBatchRole() const override { return roleOf<Friction>(BatchRole::PassesOn); }
    std::string getClassName() const override { return "Friction"; }
    std::string getName() const override { return "Friction"; }

    void setStrength(float s) { mStrength = s; }
    float getStrength() const { return mStrength; }

protected:
    void apply(ParticleSystemInstance* instance, Particle& particle, float dt) override;
    // Must leave each particle as apply would: whether particles come singly or as a run depends
    // on how the graph is linked, and the outcome may not differ.
    void applyToAll(ParticleSystemInstance* instance, Particle* const* particles, size_t count, float dt) override;

private:
    float mStrength = 0.2f;
};

class LinearForce : public PassThroughAffector {
    ZYL_PARTICLE_NODE_COMMON(LinearForce)
    BatchRole getBatchRole() const override { return roleOf<LinearForce>(BatchRole::PassesOn); }
    std::string getClassName() const override { return "LinearForce"; }
    std::string getName() const override { return "Linear Force"; }
    void getValueInputs(AffectorPortList& out) const override;

    // Stored as given. Normalising belongs to push, so mNormalize can be switched without losing
    // the vector's length.
    void setForce(const ZylEngine::Math::Vector3& f) { mDirection = f; }
    const ZylEngine::Math::Vector3& getForce() const { return mDirection; }
    void setStrength(float s) { mStrength = s; }
    float getStrength() const { return mStrength; }
    void setNormalize(bool n) { mNormalize = n; }
    bool getNormalize() const { return mNormalize; }

protected:
    void apply(ParticleSystemInstance* instance, Particle& particle, float dt) override;
    // push takes no particle, so one result holds for a whole run; runs are allowed only when
    // value nodes alone feed the inputs.
    void applyToAll(ParticleSystemInstance* instance, Particle* const* particles, size_t count, float dt) override;

private:
    /// The velocity change of one step (the linked or own direction, normalised when asked).
    ZylEngine::Math::Vector3 push(ParticleSystemInstance* instance, float dt);

    ZylEngine::Math::Vector3 mDirection;
    float mStrength = 0.2f;
    bool mNormalize = false;
};

class ScaleAffector : public PassThroughAffector {
    ZYL_PARTICLE_NODE_COMMON(ScaleAffector)
    BatchRole getBatchRole() const override { return roleOf<ScaleAffector>(BatchRole::PassesOn); }
    // Differs from the C++ type name, so a search for "ScaleAffector" does not match this text.
    std::string getClassName() const override { return "Scale"; }
    std::string getName() const override { return "Scale"; }

    void setScaleOffset(float s) { mScaleOffset = s; }
    float getScaleOffset() const { return mScaleOffset; }

protected:
    void apply(ParticleSystemInstance* instance, Particle& particle, float dt) override;

private:
    float mScaleOffset = 0.0f;
};

} // namespace ZylParticleSystem
