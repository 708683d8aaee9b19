/*
 * Implements particle graph nodes that give a particle its starting colour, orientation, spin or
 * velocity, and one that pushes it step by step. Each node publishes its editable keys, exchanges
 * them as variants, and saves its fields after the base class's part; the reader must take them
 * back in exactly the order the writer put them. The work on a particle happens in apply, which
 * changes that one particle and leaves the node's settings alone. The random nodes draw from their
 * own mRandom, so a seeded run repeats only while the number and order of draws stay the same.
 */
#include "ZylParticleSystem/Initializers.h"

#include <algorithm>

#include "ZylEngine/Math/Quaternion.h"
#include "ZylEngine/Tools/Variant.h"
#include "ZylParticleSystem/ParticleValue.h"

namespace ZylParticleSystem {

using ZylEngine::Base::Stream;
using ZylEngine::Math::Quaternion;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::Variant;
namespace IO = StreamIO;

namespace {
constexpr float Pi = 3.1415927f;
constexpr float TwoPi = 6.2831855f;

/// Components are drawn z first, then y, then x.
Vector3 drawVector(ZylEngine::Math::RandomGenerator& random)
{
    // Each draw has its own statement because C++ does not fix the order in which constructor
    // arguments are evaluated. Drawing inside the Vector3 call could hand the same numbers to
    // different components under another compiler.
    const float z = random.randomFloatPlusMinus(1.0f);
    const float y = random.randomFloatPlusMinus(1.0f);
    const float x = random.randomFloatPlusMinus(1.0f);
    return Vector3(x, y, z);
}
} // namespace

// Colour

void InitColorAffector::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    entries.emplace_back("color", "color", "Color", "Attributes");
}

void InitColorAffector::setValue(const std::string& key, const Variant& value)
{
    // A key the node does not know is ignored here, and getValue answers it with an empty Variant;
    // neither raises an error.
    if (key == "color")
        mColor = value.getColor();
}

Variant InitColorAffector::getValue(const std::string& key) const { return key == "color" ? Variant(mColor) : Variant(); }

void InitColorAffector::getValueInputs(AffectorPortList& out) const { out.push_back(valueInput("color", "Color")); }

void InitColorAffector::writeStream(Stream& stream)
{
    ParticleAffector::writeStream(stream);
    IO::writeColor(stream, mColor);
}

void InitColorAffector::readStream(Stream& stream)
{
    // The base class's part comes first in the stream, as in writeStream. Swapping the two calls
    // would read the wrong bytes into both parts.
    ParticleAffector::readStream(stream);
    mColor = IO::readColor(stream);
}

void InitColorAffector::apply(ParticleSystemInstance* instance, Particle& particle, float)
{
    // The link is looked up for each particle, and the node's own colour is used only when the
    // lookup yields nothing.
    if (const auto* linked = getLinkedValue<ColorParticleValue>(instance, "color"))
        particle.setColor(linked->getColor());
    else
        particle.setColor(mColor);
}

// Scale

void InitScaleAffector::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    entries.emplace_back("scale", "float", "Scale", "Attributes");
}

void InitScaleAffector::setValue(const std::string& key, const Variant& value)
{
    if (key == "scale")
        mScale = value.getFloat();
}

Variant InitScaleAffector::getValue(const std::string& key) const { return key == "scale" ? Variant(mScale) : Variant(); }

void InitScaleAffector::writeStream(Stream& stream)
{
    ParticleAffector::writeStream(stream);
    IO::writeFloat(stream, mScale);
}

void InitScaleAffector::readStream(Stream& stream)
{
    ParticleAffector::readStream(stream);
    mScale = IO::readFloat(stream);
}

// Orientation

void RandomOrientation::getValueList(std::vector<ObjectValueEntry>&) const {}
// This node has no settings, so the key methods do nothing and the stream holds only what the base
// class writes.
void RandomOrientation::setValue(const std::string&, const Variant&) {}
Variant RandomOrientation::getValue(const std::string&) const { return Variant(); }
void RandomOrientation::writeStream(Stream& stream) { ParticleAffector::writeStream(stream); }
void RandomOrientation::readStream(Stream& stream) { ParticleAffector::readStream(stream); }

void RandomOrientation::apply(ParticleSystemInstance*, Particle& particle, float)
{
    // Four numbers are drawn per particle: z, y and x for the orientation, then one for the
    // billboard angle. Adding or moving a draw changes every later particle of a seeded run.
    const float z = mRandom.randomFloatPlusMinus(TwoPi);
    const float y = mRandom.randomFloatPlusMinus(TwoPi);
    const float x = mRandom.randomFloatPlusMinus(TwoPi);
    Quaternion q;
    q.setRotation(Vector3(x, y, z));
    particle.setOrientation(q);
    particle.setBillboardRotation(mRandom.randomFloatPlusMinus(TwoPi));
}

// Spin

void RandomRotationalVelocity::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    entries.emplace_back("variance", "float", "Variance", "Attributes");
}

void RandomRotationalVelocity::setValue(const std::string& key, const Variant& value)
{
    if (key == "variance")
        mBillboardVariance = value.getAsFloat();
}

Variant RandomRotationalVelocity::getValue(const std::string& key) const
{
    // Only the billboard variance can be reached by key. The three-axis mVariance is carried by
    // the stream, so it must stay in writeStream and readStream even though no key shows it.
    return key == "variance" ? Variant(mBillboardVariance) : Variant();
}

void RandomRotationalVelocity::writeStream(Stream& stream)
{
    ParticleAffector::writeStream(stream);
    IO::writeVector3(stream, mVariance);
    IO::writeFloat(stream, mBillboardVariance);
}

void RandomRotationalVelocity::readStream(Stream& stream)
{
    ParticleAffector::readStream(stream);
    mVariance = IO::readVector3(stream);
    mBillboardVariance = IO::readFloat(stream);
}

void RandomRotationalVelocity::apply(ParticleSystemInstance*, Particle& particle, float)
{
    // Each axis has its own bound, taken from the matching component of mVariance. A draw is made
    // even for a bound of zero, so each particle uses up four numbers whatever the settings are.
    const float z = mRandom.randomFloatPlusMinus(mVariance.z);
    const float y = mRandom.randomFloatPlusMinus(mVariance.y);
    const float x = mRandom.randomFloatPlusMinus(mVariance.x);
    particle.setAngularVelocity(Vector3(x, y, z));
    particle.setBillboardRotationVelocity(mRandom.randomFloatPlusMinus(mBillboardVariance));
}

// Velocity

void RandomVelocity::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    entries.emplace_back("strength", "float", "Strength", "Attributes");
    entries.emplace_back("normalize", "bool", "Normalize", "Attributes");
    entries.emplace_back("irregularitycount", "int", "Irregularity Count", "Attributes");
    entries.emplace_back("irregularitystrength", "float", "Irregularity Strength", "Attributes");
}

void RandomVelocity::setValue(const std::string& key, const Variant& value)
{
    // The irregularity count has no field of its own; it is the length of mIrregularities. Setting
    // it must therefore go through setIrregularityCount, while the other keys are plain
    // assignments.
    if (key == "strength")
        mStrength = value.getAsFloat();
    else if (key == "normalize")
        mNormalize = value.getAsBool();
    else if (key == "irregularitycount")
        setIrregularityCount(value.getAsInteger());
    else if (key == "irregularitystrength")
        mIrregularityStrength = value.getAsFloat();
}

Variant RandomVelocity::getValue(const std::string& key) const
{
    if (key == "strength")
        return Variant(mStrength);
    if (key == "normalize")
        return Variant(mNormalize);
    // Reports the directions actually held, so a capped or negative request does not read back as
    // it was given. With a cap of 64, setting 100 reads back as 64, and setting -3 reads back as
    // 0.
    if (key == "irregularitycount")
        return Variant(int(mIrregularities.size()));
    if (key == "irregularitystrength")
        return Variant(mIrregularityStrength);
    return Variant();
}

// Replaces all directions with newly drawn ones, even if the count stays the same. Every direction
// takes three numbers from mRandom, the generator apply also uses, so calling this also shifts the
// velocities drawn afterwards.
void RandomVelocity::setIrregularityCount(int count)
{
    mIrregularities.clear();
    // Mended: the count comes unchecked from files; 64 directions are more than any effect uses.
    count = std::min(count, MaxIrregularityCount);
    // A zero or negative count never enters the loop and leaves the list empty, which turns the
    // boost in apply off.
    for (int i = 0; i < count; ++i)
        mIrregularities.push_back(drawVector(mRandom).normalizedCopy());
}

void RandomVelocity::seedRandom(unsigned int seed)
{
    // Mended: the directions were drawn when the node was made or read, from a generator seeded
    // by the clock, and a seed left them as they were: seeded runs differed from run to run.
    mRandom.seed(seed);
    // The argument is evaluated before the call clears the list, so the old count survives.
    // Seeding has to come first, since the new directions are drawn from the generator.
    setIrregularityCount(int(mIrregularities.size()));
}

void RandomVelocity::writeStream(Stream& stream)
{
    ParticleAffector::writeStream(stream);
    IO::writeFloat(stream, mStrength);
    IO::writeFlag(stream, mNormalize);
    IO::writeFloat(stream, mIrregularityStrength);
    // Only the number of directions is saved, not the directions themselves; readStream draws new
    // ones.
    IO::writeU32(stream, static_cast<uint32_t>(mIrregularities.size()));
}

void RandomVelocity::readStream(Stream& stream)
{
    ParticleAffector::readStream(stream);
    mStrength = IO::readFloat(stream);
    mNormalize = IO::readFlag(stream);
    mIrregularityStrength = IO::readFloat(stream);
    const uint32_t count = IO::readU32(stream);
    // The cap is applied while the count is still unsigned. Converted first, 4294967295 would
    // become -1 and give no directions instead of the maximum.
    setIrregularityCount(int(std::min<uint32_t>(count, uint32_t(MaxIrregularityCount))));
}

// Draws a base velocity, then lengthens it if it points close to one of the irregular directions.
// This gives a burst with a few stronger jets in it.
void RandomVelocity::apply(ParticleSystemInstance*, Particle& particle, float)
{
    Vector3 v;
    if (mNormalize) {
        v = drawVector(mRandom);
        v.normalize();
    } else {
        // Redraws until the vector lies within the unit sphere, so speeds vary and the corners of
        // the cube are not favoured. The number of draws per particle is therefore not fixed.
        do {
            v = drawVector(mRandom);
        } while (v.length() > 1.0f);
    }
    float boost = 0.0f;
    const Vector3 direction = v.normalizedCopy();
    // The strongest match wins; boosts from neighbouring directions are not added up, so
    // overlapping jets do not grow stronger.
    for (const Vector3& w : mIrregularities) {
        const float d = direction.x * w.x + direction.y * w.y + direction.z * w.z;
        // The dot product of two unit vectors is the cosine of the angle between them. Up to 0.7,
        // about 45 degrees, there is no boost; it then rises evenly to 1 at full alignment. A
        // cosine of 0.85 gives 0.15 / 0.3 = 0.5.
        const float f = d > 0.7f ? (d - 0.7f) / 0.3f : 0.0f;
        if (f > boost)
            boost = f;
    }
    // With a boost of 0.5, an irregularity strength of 2 and a strength of 3, the result is (v + v
    // * 0.5 * 2) * 3 = 6v, against 3v without a boost.
    particle.setVelocity((v + v * boost * mIrregularityStrength) * mStrength);
}

// Spray

void SprayInitializer::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    entries.emplace_back("strength", "float", "Strength", "Attributes");
    entries.emplace_back("direction", "vector3", "Direction", "Attributes");
    entries.emplace_back("spread", "float", "Spread", "Attributes");
    entries.emplace_back("normalize", "bool", "Normalize", "Attributes");
}

void SprayInitializer::setValue(const std::string& key, const Variant& value)
{
    if (key == "strength")
        mStrength = value.getAsFloat();
    else if (key == "direction")
        mDirection = value.getVector3();
    else if (key == "spread")
        mSpread = value.getAsFloat();
    else if (key == "normalize")
        mNormalize = value.getAsBool();
}

Variant SprayInitializer::getValue(const std::string& key) const
{
    if (key == "strength")
        return Variant(mStrength);
    if (key == "direction")
        return Variant(mDirection);
    if (key == "spread")
        return Variant(mSpread);
    if (key == "normalize")
        return Variant(mNormalize);
    return Variant();
}

void SprayInitializer::writeStream(Stream& stream)
{
    ParticleAffector::writeStream(stream);
    IO::writeVector3(stream, mDirection);
    IO::writeFloat(stream, mSpread);
    IO::writeFloat(stream, mStrength);
    IO::writeFlag(stream, mNormalize);
}

void SprayInitializer::readStream(Stream& stream)
{
    ParticleAffector::readStream(stream);
    mDirection = IO::readVector3(stream);
    mSpread = IO::readFloat(stream);
    mStrength = IO::readFloat(stream);
    mNormalize = IO::readFlag(stream);
}

void SprayInitializer::apply(ParticleSystemInstance*, Particle& particle, float)
{
    // A random share of the direction's length is kept, which varies the speed unless mNormalize
    // evens it out below.
    Vector3 v = mDirection * mRandom.randomFloat();
    // The vector is turned about x, then y, then z, each turn working on the result of the one
    // before. Rotations do not commute, so the order of the axes is part of the effect.
    for (int axis = 0; axis < 3; ++axis) {
        const float r = mRandom.randomFloatPlusMinus(mSpread);
        const float u = mRandom.randomFloat();
        // Multiplying two draws makes small angles more frequent than large ones. For r = 0.5 and
        // u = 0.5 the angle is 0.5 * Pi * 0.5 * 0.5, about 0.39 radians or 22.5 degrees.
        const float angle = r * Pi * 0.5f * u;
        Quaternion q;
        if (axis == 0)
            q.setRotationX(angle);
        else if (axis == 1)
            q.setRotationY(angle);
        else
            q.setRotationZ(angle);
        v = q.rotate(v);
    }
    if (mNormalize)
        v.normalize();
    particle.setVelocity(v * mStrength);
}

// Random force

void RandomForce::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    entries.emplace_back("strength", "float", "Strength", "Attributes");
}

void RandomForce::setValue(const std::string& key, const Variant& value)
{
    if (key == "strength")
        mStrength = value.getAsFloat();
}

Variant RandomForce::getValue(const std::string& key) const { return key == "strength" ? Variant(mStrength) : Variant(); }

void RandomForce::writeStream(Stream& stream)
{
    ParticleAffector::writeStream(stream);
    IO::writeFloat(stream, mStrength);
}

void RandomForce::readStream(Stream& stream)
{
    ParticleAffector::readStream(stream);
    mStrength = IO::readFloat(stream);
}

void RandomForce::apply(ParticleSystemInstance* instance, Particle& particle, float dt)
{
    // The direction is drawn even if a link replaces it, so linking or unlinking does not change
    // how many numbers a particle uses. A linked vector is not normalized, so its length scales
    // the push.
    Vector3 direction = drawVector(mRandom);
    direction.normalize();
    // A "direction" link can only come from a file or from code; it replaces the drawn push.
    if (const auto* linked = getLinkedValue<Vector3ParticleValue>(instance, "direction"))
        direction = linked->getVector3();
    // Adds to the velocity instead of replacing it, scaled by the time step. A strength of 10 over
    // a step of 0.02 changes the speed by 0.2 along a unit direction.
    particle.setVelocity(particle.getVelocity() + direction * (mStrength * dt));
}

} // namespace ZylParticleSystem
