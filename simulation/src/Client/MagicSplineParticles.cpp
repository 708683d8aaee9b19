/*
 * Emits particles along a magic spline for a particle system instance. The renderable publishes
 * itself on the instance as the value "MagicSpline"; MagicSplineParticleValue looks it up, and the
 * emitter's update asks it for the emission length and for a place and colour for each new
 * particle. Without a reachable spline the emitter falls back to plain emission at its own rate.
 * Rate, pool size and material live in the emitter, while particles and the carried emission
 * fraction live in the instance's particle set.
 */
#include "Serkala/Client/MagicSplineParticles.h"

#include <algorithm>
#include <cmath>

#include "Serkala/Client/MagicSplineRenderable.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Tools/Variant.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylParticleSystem/Emitter.h"
#include "ZylParticleSystem/ParticleSystemInstance.h"

namespace Serkala {

using ZylEngine::Tools::Variant;
using ZylParticleSystem::ParticleSetInstance;
using ZylParticleSystem::ParticleSystemInstance;
namespace IO = ZylParticleSystem::StreamIO;

// Returns null for a missing instance, a value of another type or a failed lookup, and update then
// emits without a spline. The lookup uses this affector's own name, which has to be the one that
// startInstance publishes under.
MagicSplineRenderable* MagicSplineParticleValue::getMagicSplineRenderable(ParticleSystemInstance* instance) const
{
    if (!instance)
        return nullptr;
    try {
        const Variant& value = instance->getAffectorValue(getName(), "MagicSpline");
        return dynamic_cast<MagicSplineRenderable*>(value.getRefCounted());
    } catch (...) {
        return nullptr;
    }
}

MagicSplineParticleEmitter::MagicSplineParticleEmitter()
    : mMaterial(ZylParticleSystem::Emitter::newDefaultMaterial())
{
}

MagicSplineParticleEmitter::MagicSplineParticleEmitter(const MagicSplineParticleEmitter& other)
    : ZylEngine::Base::RefCounted(), ZylParticleSystem::ParticleAffector(other), mRender(other.mRender),
      mVertexSize(other.mVertexSize), mMaxParticleCount(other.mMaxParticleCount),
      mEmissionRate(other.mEmissionRate), mMaterial(other.mMaterial)
{
}

MagicSplineParticleEmitter& MagicSplineParticleEmitter::operator=(const MagicSplineParticleEmitter& other)
{
    ZylParticleSystem::ParticleAffector::operator=(other);
    mRender = other.mRender;
    mVertexSize = other.mVertexSize;
    mMaxParticleCount = other.mMaxParticleCount;
    mEmissionRate = other.mEmissionRate;
    mMaterial = other.mMaterial;
    return *this;
}

MagicSplineParticleEmitter::~MagicSplineParticleEmitter() = default;

void MagicSplineParticleEmitter::setMaxParticleCount(int count)
{
    // Mended: counts from files were taken as they came, so a negative or huge count made a
    // pool (and a vertex buffer of six vertices a slot) of any size; they are bounded as the
    // plain emitter's are.
    setValue("maxcount", Variant(count));
}

void MagicSplineParticleEmitter::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    ZylParticleSystem::Emitter::getEmissionValueList(entries);
}

void MagicSplineParticleEmitter::setValue(const std::string& key, const Variant& value)
{
    ZylParticleSystem::Emitter::setEmissionValue(key, value, mRender, mEmissionRate, mMaxParticleCount, mMaterial);
}

Variant MagicSplineParticleEmitter::getValue(const std::string& key) const
{
    Variant value;
    ZylParticleSystem::Emitter::getEmissionValue(key, mRender, mEmissionRate, mMaxParticleCount, mMaterial, value);
    return value;
}

bool MagicSplineParticleEmitter::verify() { return getParticleOutputCount("out") > 0; }

void MagicSplineParticleEmitter::getParticleOutputs(ZylParticleSystem::AffectorPortList& out) const
{
    out.emplace_back("out", "particle", 0, 1);
}

void MagicSplineParticleEmitter::getValueInputs(ZylParticleSystem::AffectorPortList& out) const
{
    out.emplace_back("spline", "MagicSpline", 1, 0);
}

// The order of the fields is the format: readStream has to take them back in exactly this
// sequence.
void MagicSplineParticleEmitter::writeStream(ZylEngine::Base::Stream& stream)
{
    ZylParticleSystem::ParticleAffector::writeStream(stream);
    IO::writeFloat(stream, mEmissionRate);
    IO::writeFlag(stream, mRender);
    IO::writeI32(stream, mMaxParticleCount);
    mMaterial->writeStream(stream);
}

void MagicSplineParticleEmitter::readStream(ZylEngine::Base::Stream& stream)
{
    ZylParticleSystem::ParticleAffector::readStream(stream);
    mEmissionRate = IO::readFloat(stream);
    mRender = IO::readFlag(stream);
    // Goes through the setter so that a count from a stream meets the same bounds as one set by
    // hand.
    setMaxParticleCount(IO::readI32(stream));
    mMaterial->readStream(static_cast<const ZylEngine::Base::Stream&>(stream));
}

// Clears the fraction carried over from an earlier run, so a restart does not begin with part of a
// particle already owed.
void MagicSplineParticleEmitter::onStart(ParticleSystemInstance* instance)
{
    instance->getParticleSet(getID()).mEmissionAccumulator = 0.0f;
    initialize(instance);
}

void MagicSplineParticleEmitter::initialize(ParticleSystemInstance* instance)
{
    mVertexSize = instance->getParticleSet(getID()).prepareBillboards(mMaxParticleCount);
}

int MagicSplineParticleEmitter::takeEmissionCount(ParticleSetInstance& set, float perSecond, float dt)
{
    // The carried fraction belongs to the instance, so two instances of one system (the idle and
    // the activation effect of two tubes) emit independently.
    return std::max(set.takeEmissionCount(perSecond, dt), 0);
}

void MagicSplineParticleEmitter::update(ParticleSystemInstance* instance, ZylEngine::Math::AABB& bounds, float dt)
{
    ParticleSetInstance& set = instance->getParticleSet(getID());
    // Assigned on each update, so a changed material reaches instances already running.
    set.mMaterial = mMaterial;

    // The emission step is the plain emitter's (ParticleSetInstance::emitParticles); on a spline
    // each particle starts at its place along the tube, in the tube's colour.
    auto handOn = [&](ZylParticleSystem::Particle& particle) { callParticleOutput(instance, "out", &particle, dt); };
    bool usedSpline = false;
    try {
        const auto* value = dynamic_cast<const MagicSplineParticleValue*>(getConnectionValue(instance, "spline"));
        MagicSplineRenderable* spline = value ? value->getMagicSplineRenderable(instance) : nullptr;
        if (spline) {
            // Set before emitting: if the work below throws, the plain emission is not run on top
            // of what was already emitted.
            usedSpline = true;
            // The rate here counts particles per second and unit of length: rate 2 on a visible
            // length of 30 asks for 60 a second. While the renderable updates its activation
            // effect, getLength returns 1, which turns it into a plain rate per second.
            const int count = takeEmissionCount(set, mEmissionRate * spline->getLength(), dt);
            MagicSplineParticlePoint point;
            set.emitParticles(
                count,
                [&](int e) {
                    // The first callback computes the point for slot e and the second applies it,
                    // with point carrying it across; an invalid point refuses the particle.
                    point = spline->_getNewParticleValues(e, count);
                    return point.valid;
                },
                [&](ZylParticleSystem::Particle& particle) {
                    particle.setPosition(point.position);
                    particle.setColor(point.colour);
                    handOn(particle);
                });
        }
    } catch (...) {
    }
    if (!usedSpline)
        set.emitParticles(takeEmissionCount(set, mEmissionRate, dt), [](int) { return true; }, handOn);
    // Inactive pool slots are left out, as their positions would stretch the bounds to places
    // where nothing is shown.
    for (const ZylParticleSystem::Particle& particle : set.mParticles)
        if (particle.getActive())
            bounds.extend(particle.getPosition());
}

} // namespace Serkala
