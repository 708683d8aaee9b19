/*
 * Sorts particles into a "pass" and a "fail" output by their age, alpha or colour. Each node
 * accepts particles singly or as a run, and both entry points apply the same test, so a particle's
 * route does not depend on how it was delivered. The colour node first settles its reference
 * colour, from a linked value or its own attribute. Stream data starts with the ParticleAffector
 * part, and the fields after it must be read in the order they were written.
 */
#include "ZylParticleSystem/TestNodes.h"

#include <cmath>

#include "ZylEngine/Tools/Variant.h"
#include "ZylParticleSystem/ParticleValue.h"

namespace ZylParticleSystem {

using ZylEngine::Base::Stream;
using ZylEngine::Tools::Variant;
namespace IO = StreamIO;

namespace {
// The colour match node lists "fail" first, the other two "pass" first. The verify methods count
// links by name, so they do not depend on this order.
void passAndFail(AffectorPortList& out, bool failFirst)
{
    if (failFirst) {
        out.push_back(particleOutput("fail"));
        out.push_back(particleOutput("pass"));
    } else {
        out.push_back(particleOutput("pass"));
        out.push_back(particleOutput("fail"));
    }
}
} // namespace

// Age test

void AgeTest::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    entries.emplace_back("maxage", "float", "Max Age", "Attributes");
    entries.emplace_back("variance", "float", "Variance", "Attributes");
}

void AgeTest::setValue(const std::string& key, const Variant& value)
{
    if (key == "maxage")
        mMaxAge = value.getAsFloat();
    else if (key == "variance")
        mVariance = value.getAsFloat();
}

Variant AgeTest::getValue(const std::string& key) const
{
    if (key == "maxage")
        return Variant(mMaxAge);
    if (key == "variance")
        return Variant(mVariance);
    return Variant();
}

// A particle can leave by either output, so the node is valid only when both have at least one
// link.
bool AgeTest::verify() { return getParticleOutputCount("pass") > 0 && getParticleOutputCount("fail") > 0; }
void AgeTest::getParticleInputs(AffectorPortList& out) const { out.push_back(particleInput("in")); }
void AgeTest::getParticleOutputs(AffectorPortList& out) const { passAndFail(out, false); }

void AgeTest::writeStream(Stream& stream)
{
    ParticleAffector::writeStream(stream);
    IO::writeFloat(stream, mMaxAge);
    IO::writeFloat(stream, mVariance);
}

void AgeTest::readStream(Stream& stream)
{
    ParticleAffector::readStream(stream);
    mMaxAge = IO::readFloat(stream);
    mVariance = IO::readFloat(stream);
}

// Single-particle path; a change to the test belongs in passes, which the batch path shares.
void AgeTest::onParticleInput(ParticleSystemInstance* instance, const std::string&, Particle* particle, float dt)
{
    callParticleOutput(instance, passes(*particle) ? PortNames::Pass : PortNames::Fail, particle, dt);
}

// Hands the whole run to splitParticleBatch with the test as a callable, in place of one output
// call per particle here.
void AgeTest::onParticleBatch(ParticleSystemInstance* instance, const std::string&, Particle* const* particles,
                              size_t count, float dt)
{
    splitParticleBatch(instance, PortNames::Pass, PortNames::Fail, particles, count, dt,
                       [this](const Particle& particle) { return passes(particle); });
}

// Alpha test

void AlphaTestAffector::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    entries.emplace_back("alpha", "float", "Alpha Test Variant", "Attributes");
    entries.emplace_back("test", "enum|Greater Than|Less Than", "Test Comparison", "Attributes");
}

void AlphaTestAffector::setValue(const std::string& key, const Variant& value)
{
    if (key == "alpha")
        mAlpha = value.getAsFloat();
    else if (key == "test")
        mTest = value.getAsString() == "Greater Than" ? GreaterThan : LessThan;
}

Variant AlphaTestAffector::getValue(const std::string& key) const
{
    if (key == "alpha")
        return Variant(mAlpha);
    if (key == "test")
        return Variant(std::string(mTest != LessThan ? "Greater Than" : "Less Than"));
    return Variant();
}

bool AlphaTestAffector::verify() { return getParticleOutputCount("pass") > 0 && getParticleOutputCount("fail") > 0; }
void AlphaTestAffector::getParticleInputs(AffectorPortList& out) const { out.push_back(particleInput("in")); }
void AlphaTestAffector::getParticleOutputs(AffectorPortList& out) const { passAndFail(out, false); }

void AlphaTestAffector::writeStream(Stream& stream)
{
    ParticleAffector::writeStream(stream);
    IO::writeFloat(stream, mAlpha);
    // Writes an explicit 0 or 1 and not the enum's own number, so reordering the enumerators
    // leaves stored streams readable.
    IO::writeU32(stream, mTest == LessThan ? 0u : 1u);
}

void AlphaTestAffector::readStream(Stream& stream)
{
    ParticleAffector::readStream(stream);
    mAlpha = IO::readFloat(stream);
    // Mended: a stored test other than 0 and 1 stopped every particle, each keeping its slot
    // for ever; it reads as "Greater Than", as the attribute already reported it.
    mTest = IO::readU32(stream) == 0 ? LessThan : GreaterThan;
}

void AlphaTestAffector::onParticleInput(ParticleSystemInstance* instance, const std::string&, Particle* particle,
                                        float dt)
{
    callParticleOutput(instance, passes(*particle) ? PortNames::Pass : PortNames::Fail, particle, dt);
}

void AlphaTestAffector::onParticleBatch(ParticleSystemInstance* instance, const std::string&,
                                        Particle* const* particles, size_t count, float dt)
{
    splitParticleBatch(instance, PortNames::Pass, PortNames::Fail, particles, count, dt,
                       [this](const Particle& particle) { return passes(particle); });
}

// Colour match

void ColorMatchTestAffector::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    entries.emplace_back("color", "color", "Test Color", "Attributes");
    // The key is "variance", but it edits mTolerance, the largest difference allowed per channel.
    entries.emplace_back("variance", "float", "Variance", "Attributes");
}

void ColorMatchTestAffector::setValue(const std::string& key, const Variant& value)
{
    if (key == "color")
        mColor = value.getColor();
    else if (key == "variance")
        mTolerance = value.getFloat();
}

Variant ColorMatchTestAffector::getValue(const std::string& key) const
{
    if (key == "color")
        return Variant(mColor);
    if (key == "variance")
        return Variant(mTolerance);
    return Variant();
}

bool ColorMatchTestAffector::verify()
{
    return getParticleOutputCount("pass") > 0 && getParticleOutputCount("fail") > 0;
}
void ColorMatchTestAffector::getParticleInputs(AffectorPortList& out) const { out.push_back(particleInput("in")); }
void ColorMatchTestAffector::getParticleOutputs(AffectorPortList& out) const { passAndFail(out, true); }
// The input shares its name with the "color" attribute; when linked, it takes precedence over it
// in reference.
void ColorMatchTestAffector::getValueInputs(AffectorPortList& out) const { out.push_back(valueInput("color", "Color")); }

void ColorMatchTestAffector::writeStream(Stream& stream)
{
    ParticleAffector::writeStream(stream);
    IO::writeColor(stream, mColor);
    IO::writeFloat(stream, mTolerance);
}

void ColorMatchTestAffector::readStream(Stream& stream)
{
    ParticleAffector::readStream(stream);
    mColor = IO::readColor(stream);
    mTolerance = IO::readFloat(stream);
}

// Returns a copy, so the batch path can hold one colour for a whole run. The attribute serves as
// the fallback when nothing is linked.
ZylEngine::Math::Color ColorMatchTestAffector::reference(ParticleSystemInstance* instance)
{
    if (const auto* linked = getLinkedValue<ColorParticleValue>(instance, "color"))
        return linked->getColor();
    return mColor;
}

// Compares the four channels separately, alpha included, and one channel out of range is enough to
// fail. With a tolerance of 0.1 and a reference red of 0.5, a red of 0.58 is within range, while
// 0.65 fails even if the other channels are equal. The limit itself still passes, so a tolerance
// of 0 demands an exact match, and a negative one rejects even that.
bool ColorMatchTestAffector::matches(const Particle& particle, const ZylEngine::Math::Color& reference) const
{
    const auto& c = particle.getColor();
    const float differences[4] = {c.r - reference.r, c.g - reference.g, c.b - reference.b, c.a - reference.a};
    bool pass = true;
    for (float difference : differences)
        if (float(std::fabs(double(difference))) > mTolerance)
            pass = false;
    return pass;
}

void ColorMatchTestAffector::onParticleInput(ParticleSystemInstance* instance, const std::string&, Particle* particle,
                                             float dt)
{
    // The reference is fetched anew for each particle here, so a linked colour that changes
    // between two particles is picked up.
    const bool pass = matches(*particle, reference(instance));
    callParticleOutput(instance, pass ? PortNames::Pass : PortNames::Fail, particle, dt);
}

void ColorMatchTestAffector::onParticleBatch(ParticleSystemInstance* instance, const std::string&,
                                             Particle* const* particles, size_t count, float dt)
{
    // Only value nodes feed a node that takes runs, so the reference holds for the whole run.
    const ZylEngine::Math::Color color = reference(instance);
    // The callable holds the colour by reference to a local, so it must not be kept after this
    // call returns.
    splitParticleBatch(instance, PortNames::Pass, PortNames::Fail, particles, count, dt,
                       [this, &color](const Particle& particle) { return matches(particle, color); });
}

} // namespace ZylParticleSystem
