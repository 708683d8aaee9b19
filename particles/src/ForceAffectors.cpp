/*
 * Nodes that change a particle's velocity, color or scale in proportion to the step time `dt`. The
 * work is done in `apply`, one particle at a time; friction and linear force also have a loop for
 * whole runs that computes the shared part once. Where a node has a value input, a linked value
 * takes the place of its own setting for that call and the setting stays unchanged. Settings are
 * reached by key or by stream, and each stream reader must mirror its writer field for field.
 */
#include "ZylParticleSystem/ForceAffectors.h"

#include "ZylEngine/Tools/Variant.h"
#include "ZylParticleSystem/ParticleValue.h"

namespace ZylParticleSystem {

using ZylEngine::Base::Stream;
using ZylEngine::Math::Color;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::Variant;
namespace IO = StreamIO;

// Attract-repel

void AttractRepel::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    entries.emplace_back("strength", "float", "Strength", "Attributes");
    entries.emplace_back("range", "float", "Range", "Attributes");
    entries.emplace_back("position", "vector3", "Position", "Attributes");
}

// An unknown key is ignored without a sign, and `getValue` answers one with an empty `Variant`.
// The other nodes here do the same.
void AttractRepel::setValue(const std::string& key, const Variant& value)
{
    if (key == "strength")
        mStrength = value.getAsFloat();
    else if (key == "range")
        mRange = value.getAsFloat();
    else if (key == "position")
        setPosition(value.getAsVector3());
}

Variant AttractRepel::getValue(const std::string& key) const
{
    if (key == "strength")
        return Variant(mStrength);
    if (key == "range")
        return Variant(mRange);
    if (key == "position")
        return Variant(getPosition());
    return Variant();
}

// A linked "list in" takes precedence: `apply` then looks at neither the linked nor the stored
// position.
void AttractRepel::getValueInputs(AffectorPortList& out) const
{
    out.push_back(valueInput("list in", "ParticleList"));
    out.push_back(valueInput("position", "Vector3"));
}

void AttractRepel::writeStream(Stream& stream)
{
    ParticleAffector::writeStream(stream);
    IO::writeFloat(stream, mStrength);
    IO::writeFloat(stream, mRange);
}

void AttractRepel::readStream(Stream& stream)
{
    ParticleAffector::readStream(stream);
    mStrength = IO::readFloat(stream);
    mRange = IO::readFloat(stream);
}

void AttractRepel::apply(ParticleSystemInstance* instance, Particle& particle, float dt)
{
    const Vector3 p = particle.getPosition();
    // Asks whether a link exists, not whether it delivers. A linked list that is missing or empty
    // therefore means no force, instead of a fall back to the position.
    if (getValueInputCount("list in") > 0) {
        const auto* list = getLinkedValue<ParticleListParticleValue>(instance, "list in");
        const std::vector<Particle*>* others = list ? list->getParticleList() : nullptr;
        if (!others || others->empty())
            return;
        Vector3 sum;
        for (const Particle* other : *others) {
            Vector3 d = other->getPosition() - p;
            // Measured before normalizing, since the falloff needs the true distance and `d` has
            // length 1 afterwards.
            const float len = d.length();
            d.normalize();
            // Also guards the division: a length is never negative, so a range of 0 or less never
            // gets past this test.
            if (mRange > len)
                sum = sum + d * ((1.0f - len / mRange) * (-mStrength));
        }
        // Applied once after the loop, so the pushes of all neighbours in range add up. With range
        // 10 and strength 5, one neighbour 4 away gives (1 - 0.4) * -5 = -3, a push of 3 a second
        // away from it; a negative strength attracts.
        particle.setVelocity(particle.getVelocity() + sum * dt);
        return;
    }
    Vector3 target = getPosition();
    if (const auto* linked = getLinkedValue<Vector3ParticleValue>(instance, "position"))
        target = linked->getVector3();
    const Vector3 d = target - p;
    const float len = d.length();
    // Here `d` keeps its length, unlike in the list branch, so the push grows as distance times
    // falloff and peaks at half the range. With range 10 and strength 1 it is 0.9 at distance 1,
    // 2.5 at 5 and 0.9 again at 9.
    if (mRange > len)
        particle.setVelocity(particle.getVelocity() + d * ((1.0f - len / mRange) * (-mStrength) * dt));
}

// Colour

void ColorAffector::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    entries.emplace_back("color", "color", "Color", "Attributes");
    entries.emplace_back("strength", "float", "Strength", "Attributes");
}

void ColorAffector::setValue(const std::string& key, const Variant& value)
{
    if (key == "color")
        mColor = value.getColor();
    else if (key == "strength")
        mStrength = value.getFloat();
}

Variant ColorAffector::getValue(const std::string& key) const
{
    if (key == "color")
        return Variant(mColor);
    if (key == "strength")
        return Variant(mStrength);
    return Variant();
}

void ColorAffector::getValueInputs(AffectorPortList& out) const { out.push_back(valueInput("color", "Color")); }

void ColorAffector::writeStream(Stream& stream)
{
    ParticleAffector::writeStream(stream);
    // Strength goes before the color, the reverse of the order in the value list; the reader
    // depends on this order.
    IO::writeFloat(stream, mStrength);
    IO::writeColor(stream, mColor);
}

void ColorAffector::readStream(Stream& stream)
{
    ParticleAffector::readStream(stream);
    mStrength = IO::readFloat(stream);
    mColor = IO::readColor(stream);
}

void ColorAffector::apply(ParticleSystemInstance* instance, Particle& particle, float dt)
{
    Color target = mColor;
    if (const auto* linked = getLinkedValue<ColorParticleValue>(instance, "color"))
        target = linked->getColor();
    // The share of the target mixed in during this step. Strength 2 and a step of 0.1 give 0.2, so
    // the particle keeps 80 percent of its color and takes 20 percent of the target. Alpha is part
    // of the color that is blended.
    const float t = mStrength * dt;
    particle.setColor(particle.getColor() * (1.0f - t) + target * t);
}

// Friction

void Friction::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    entries.emplace_back("strength", "float", "strength", "Attributes");
}

void Friction::setValue(const std::string& key, const Variant& value)
{
    if (key == "strength")
        mStrength = value.getAsFloat();
}

Variant Friction::getValue(const std::string& key) const
{
    return key == "strength" ? Variant(mStrength) : Variant();
}

void Friction::writeStream(Stream& stream)
{
    ParticleAffector::writeStream(stream);
    IO::writeFloat(stream, mStrength);
}

void Friction::readStream(Stream& stream)
{
    ParticleAffector::readStream(stream);
    mStrength = IO::readFloat(stream);
}

namespace {
// Works out to v * (1 - strength * dt), because `keep` is 1 - strength. With strength 0.5 and a
// step of 0.1, a speed of 10 becomes 10 + (5 - 10) * 0.1 = 9.5. Only the length changes, in equal
// proportion on each axis.
inline void slowDown(Particle& particle, float keep, float dt)
{
    const Vector3 v = particle.getVelocity();
    const Vector3 a = v * keep;
    const Vector3 b = a - v;
    particle.setVelocity(v + b * dt);
}
} // namespace

void Friction::apply(ParticleSystemInstance*, Particle& particle, float dt) { slowDown(particle, 1.0f - mStrength, dt); }

void Friction::applyToAll(ParticleSystemInstance* instance, Particle* const* particles, size_t count, float dt)
{
    // A derived class may have its own rule.
    if (typeid(*this) != typeid(Friction)) {
        // The direct loop below would bypass an `apply` overridden in a derived class, so such
        // objects are left to the base version.
        PassThroughAffector::applyToAll(instance, particles, count, dt);
        return;
    }
    // The same for the whole run, so it is worked out once; sharing `slowDown` with `apply` keeps
    // both paths to one formula.
    const float keep = 1.0f - mStrength;
    for (size_t i = 0; i < count; ++i)
        slowDown(*particles[i], keep, dt);
}

// Linear force

void LinearForce::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    entries.emplace_back("direction", "vector3", "Sirection", "Attributes");
    entries.emplace_back("strength", "float", "Strength", "Attributes");
    entries.emplace_back("normalize", "bool", "Normalize", "Attributes");
}

void LinearForce::setValue(const std::string& key, const Variant& value)
{
    if (key == "direction")
        mDirection = value.getVector3();
    else if (key == "strength")
        mStrength = value.getFloat();
    else if (key == "normalize")
        mNormalize = value.getBool();
}

Variant LinearForce::getValue(const std::string& key) const
{
    if (key == "direction")
        return Variant(mDirection);
    if (key == "strength")
        return Variant(mStrength);
    if (key == "normalize")
        return Variant(mNormalize);
    return Variant();
}

void LinearForce::getValueInputs(AffectorPortList& out) const { out.push_back(valueInput("direction", "Vector3")); }

void LinearForce::writeStream(Stream& stream)
{
    ParticleAffector::writeStream(stream);
    IO::writeVector3(stream, mDirection);
    IO::writeFloat(stream, mStrength);
    IO::writeFlag(stream, mNormalize);
}

void LinearForce::readStream(Stream& stream)
{
    ParticleAffector::readStream(stream);
    mDirection = IO::readVector3(stream);
    mStrength = IO::readFloat(stream);
    mNormalize = IO::readFlag(stream);
}

// Gives the velocity change for one step, which does not depend on the particle. That is what lets
// a run share a single result.
Vector3 LinearForce::push(ParticleSystemInstance* instance, float dt)
{
    Vector3 direction = mDirection;
    if (const auto* linked = getLinkedValue<Vector3ParticleValue>(instance, "direction"))
        direction = linked->getVector3();
    // Comes after the linked value is chosen, so a linked direction is normalized as well. Without
    // the flag, the length of the direction scales the force: (0, 2, 0) with strength 3 adds 6 a
    // second, and normalized it adds 3.
    if (mNormalize)
        direction.normalize();
    return direction * (mStrength * dt);
}

void LinearForce::apply(ParticleSystemInstance* instance, Particle& particle, float dt)
{
    particle.setVelocity(particle.getVelocity() + push(instance, dt));
}

void LinearForce::applyToAll(ParticleSystemInstance* instance, Particle* const* particles, size_t count, float dt)
{
    // An exact type check, not a cast, because a derived object would pass a cast and then miss
    // its own `apply`.
    if (typeid(*this) != typeid(LinearForce)) {
        PassThroughAffector::applyToAll(instance, particles, count, dt);
        return;
    }
    // Only value nodes feed a node that takes runs, so the push holds for the whole run.
    const Vector3 change = push(instance, dt);
    // Each particle gets the same change added to its own velocity, so their speeds relative to
    // each other stay as they were.
    for (size_t i = 0; i < count; ++i)
        particles[i]->setVelocity(particles[i]->getVelocity() + change);
}

// Scale

void ScaleAffector::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    entries.emplace_back("scale", "float", "Scale", "Attributes");
}

void ScaleAffector::setValue(const std::string& key, const Variant& value)
{
    if (key == "scale")
        mScaleOffset = value.getFloat();
}

Variant ScaleAffector::getValue(const std::string& key) const
{
    return key == "scale" ? Variant(mScaleOffset) : Variant();
}

void ScaleAffector::writeStream(Stream& stream)
{
    ParticleAffector::writeStream(stream);
    IO::writeFloat(stream, mScaleOffset);
}

void ScaleAffector::readStream(Stream& stream)
{
    ParticleAffector::readStream(stream);
    mScaleOffset = IO::readFloat(stream);
}

void ScaleAffector::apply(ParticleSystemInstance*, Particle& particle, float dt)
{
    // The setting is a change per second, not a target size. With -2 and a step of 0.1, a scale of
    // 0.5 becomes 0.3.
    float x = mScaleOffset * dt + particle.getScale();
    // Stops shrinking at zero, as a scale of 0.1 would otherwise become -0.1 in that same step.
    // The particle is not retired here, and a positive offset can grow it again.
    if (0.0f > x)
        x = 0.0f;
    particle.setScale(x);
}

} // namespace ZylParticleSystem
