/*
 * Emits particles into a set that belongs to the running system instance, and hands each one to
 * the nodes linked to "out". In plain mode `update` creates particles at the emission rate; in
 * advanced mode it creates none, and particles arriving at "sample in" or "inherit" are copied
 * into the set instead. Starting the emitter sizes the set, which has to happen before slots can
 * be found in it. Settings live in the emitter itself, while the particles and the carried
 * emission fraction live in the set. The key-based value helpers take the settings as arguments,
 * so the members reach them from outside.
 */
#include "ZylParticleSystem/Emitter.h"

#include <algorithm>

#include "ZylEngine/Core.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Tools/Variant.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylParticleSystem/ParticleSystemInstance.h"
#include "ZylParticleSystem/ParticleValue.h"

namespace ZylParticleSystem {

using ZylEngine::Base::Stream;
using ZylEngine::Tools::Variant;
namespace IO = StreamIO;

// Returns a new material that nobody owns yet; the constructor puts it straight into `mMaterial`.
ZylGraphics::Material* Emitter::newDefaultMaterial()
{
    auto* material = new ZylGraphics::Material();
    material->setShader("shaders/particles.shader");
    // A reference cast throws `std::bad_cast` when the service is of another type, whereas the
    // texture's pointer cast below yields null.
    auto& resources = dynamic_cast<ZylEngine::Services::ResourceManager&>(
        *ZylEngine::Core::Get().getService("ResourceManager"));
    auto* texture = dynamic_cast<ZylGraphics::Texture*>(
        resources.getFileResource("Texture", "textures/pollen.png", false, ZylEngine::Base::TaskPriorityAverage));
    material->setTexture("Base", texture);
    material->setActiveTechnique("Additive");
    return material;
}

void Emitter::getEmissionValueList(std::vector<ObjectValueEntry>& entries)
{
    entries.emplace_back("render", "bool", "Render Particles", "Attributes");
    entries.emplace_back("rate", "float", "Particle Rate", "Attributes");
    entries.emplace_back("maxcount", "int", "Max Particle Count", "Attributes");
    entries.emplace_back("material", "material", "Material", "Attributes");
    entries.emplace_back("technique", "enum|Alpha|Additive|Modulative", "Material Technique", "Attributes");
}

// Returns whether the key is one of the shared emission keys, so a caller can go on to its own
// keys after false. A key that is known but carries an unusable value still counts as handled.
bool Emitter::setEmissionValue(const std::string& key, const Variant& value, bool& render, float& rate, int& maxCount,
                               ZylEngine::Tools::RefPointer<ZylGraphics::Material>& material)
{
    if (key == "render")
        render = value.getAsBool();
    else if (key == "rate")
        rate = value.getAsFloat();
    else if (key == "maxcount")
        // Counts come from files and editors: below 1 means no slots, and the top is bounded so
        // that 6 vertices per slot never overflow.
        maxCount = std::clamp(value.getAsInteger(), 0, MaxParticleCountLimit);
    else if (key == "material") {
        // An object that is not a material leaves the present one in place, so this path never
        // stores null, which the technique key and the streams rely on.
        if (auto* given = dynamic_cast<ZylGraphics::Material*>(value.getObject()))
            material = given;
    } else if (key == "technique")
        material->setActiveTechnique(value.getAsString());
    else
        return false;
    return true;
}

// Leaves `value` untouched for an unknown key and returns false, which lets the caller try further
// keys.
bool Emitter::getEmissionValue(const std::string& key, bool render, float rate, int maxCount,
                               const ZylEngine::Tools::RefPointer<ZylGraphics::Material>& material, Variant& value)
{
    if (key == "render")
        value = Variant(render);
    else if (key == "rate")
        value = Variant(rate);
    else if (key == "maxcount")
        value = Variant(maxCount);
    else if (key == "material")
        value = Variant(static_cast<ZylEngine::Base::Object*>(material.get()));
    else if (key == "technique")
        value = Variant(material->getActiveTechnique());
    else
        return false;
    return true;
}

Emitter::Emitter() : mMaterial(newDefaultMaterial()) {}

// The reference count starts afresh, because holders of the original do not hold the copy. The
// material pointer is copied, not the material, so a technique set through one emitter shows in
// the other.
Emitter::Emitter(const Emitter& other)
    : ZylEngine::Base::RefCounted(), ParticleAffector(other), mRender(other.mRender), mVertexSize(other.mVertexSize),
      mMaxParticleCount(other.mMaxParticleCount), mUseParticleInputs(other.mUseParticleInputs),
      mUseWorldSpace(other.mUseWorldSpace), mEmissionRate(other.mEmissionRate), mMaterial(other.mMaterial)
{
}

// The reference count is left out on purpose: whoever holds this emitter still holds it after the
// assignment.
Emitter& Emitter::operator=(const Emitter& other)
{
    ParticleAffector::operator=(other);
    mRender = other.mRender;
    mVertexSize = other.mVertexSize;
    mMaxParticleCount = other.mMaxParticleCount;
    mUseParticleInputs = other.mUseParticleInputs;
    mUseWorldSpace = other.mUseWorldSpace;
    mEmissionRate = other.mEmissionRate;
    mMaterial = other.mMaterial;
    return *this;
}

Emitter::~Emitter() = default;

// Goes through the keyed setter so that code, editors and streams share one clamp: -5 becomes 0.
// It does not resize a set that is already prepared; `initialize` does that.
void Emitter::setMaxParticleCount(int count)
{
    setEmissionValue("maxcount", Variant(count), mRender, mEmissionRate, mMaxParticleCount, mMaterial);
}

void Emitter::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    getEmissionValueList(entries);
    entries.emplace_back("space", "enum|Local Space|World Space", "Particle Space", "Attributes");
    entries.emplace_back("advanced", "bool", "Enable Advanced Mode", "Attributes");
}

void Emitter::setValue(const std::string& key, const Variant& value)
{
    // The shared keys come first; only a key they refuse is compared with the emitter's own two.
    if (setEmissionValue(key, value, mRender, mEmissionRate, mMaxParticleCount, mMaterial))
        return;
    if (key == "space")
        mUseWorldSpace = value.getAsString() == "World Space";
    else if (key == "advanced")
        mUseParticleInputs = value.getAsBool();
}

Variant Emitter::getValue(const std::string& key) const
{
    Variant value;
    if (getEmissionValue(key, mRender, mEmissionRate, mMaxParticleCount, mMaterial, value))
        return value;
    if (key == "space")
        return Variant(std::string(mUseWorldSpace ? "World Space" : "Local Space"));
    if (key == "advanced")
        return Variant(mUseParticleInputs);
    return Variant();
}

// Only "out" must be linked. An unlinked "sample out" is a valid setup, which `onParticleInput`
// handles by retiring the particle.
bool Emitter::verify() { return getParticleOutputCount("out") > 0; }

ZylEngine::Math::Vector2 Emitter::getFlowRectangleSize() const
{
    return mUseParticleInputs ? ZylEngine::Math::Vector2(130.0f, 30.0f) : ZylEngine::Math::Vector2(80.0f, 30.0f);
}

// The inputs exist only in advanced mode, so switching the mode changes the list of ports.
void Emitter::getParticleInputs(AffectorPortList& out) const
{
    if (mUseParticleInputs) {
        out.push_back(particleInput("sample in"));
        out.push_back(particleInput("inherit"));
    }
}

void Emitter::getParticleOutputs(AffectorPortList& out) const
{
    if (mUseParticleInputs)
        out.push_back(particleOutput("sample out"));
    out.push_back(particleOutput("out"));
}

void Emitter::getValueInputs(AffectorPortList& out) const { out.push_back(valueInput("rate", "Float")); }

// The order is the format: `readStream` must take the same fields in the same order, with the
// base's data first and the material last.
void Emitter::writeStream(Stream& stream)
{
    ParticleAffector::writeStream(stream);
    IO::writeFloat(stream, mEmissionRate);
    IO::writeFlag(stream, mRender);
    IO::writeFlag(stream, mUseParticleInputs);
    IO::writeFlag(stream, mUseWorldSpace);
    IO::writeI32(stream, mMaxParticleCount);
    mMaterial->writeStream(stream);
}

void Emitter::readStream(Stream& stream)
{
    ParticleAffector::readStream(stream);
    mEmissionRate = IO::readFloat(stream);
    mRender = IO::readFlag(stream);
    mUseParticleInputs = IO::readFlag(stream);
    mUseWorldSpace = IO::readFlag(stream);
    // Uses the setter so that a count read from a stream is clamped like any other.
    setMaxParticleCount(IO::readI32(stream));
    mMaterial->readStream(static_cast<const Stream&>(stream));
}

ParticleSetInstance& Emitter::getParticleSetInstance(ParticleSystemInstance* instance)
{
    return instance->getParticleSet(getID());
}

// Finds the first free slot by a linear scan and returns null when the set is full or has no
// slots. It does not claim the slot, so a second call before the particle is activated returns the
// same one.
Particle* Emitter::getInactiveParticle(ParticleSetInstance& set)
{
    for (Particle& particle : set.mParticles)
        if (!particle.getActive())
            return &particle;
    return nullptr;
}

void Emitter::initialize(ParticleSystemInstance* instance)
{
    mVertexSize = getParticleSetInstance(instance).prepareBillboards(mMaxParticleCount);
}

void Emitter::onStart(ParticleSystemInstance* instance) { initialize(instance); }

// A linked "rate" value replaces the emitter's own rate for this call. At 25 particles a second, a
// step of 0.1 asks for 2.5, and the set keeps the fraction.
int Emitter::takeEmissionCount(ParticleSystemInstance* instance, ParticleSetInstance& set, float dt)
{
    float rate = mEmissionRate;
    if (const auto* linked = getLinkedValue<FloatParticleValue>(instance, "rate"))
        rate = linked->getFloat();
    // Mended: the carried fraction is the instance's own, so two instances of one system emit
    // independently of each other and of their update order.
    return set.takeEmissionCount(rate, dt);
}

void Emitter::update(ParticleSystemInstance* instance, ZylEngine::Math::AABB& bounds, float dt)
{
    ParticleSetInstance& set = getParticleSetInstance(instance);
    // Set before the mode check, so the set has its material in advanced mode too, and refreshed
    // on each update so that a replaced material is taken up.
    set.mMaterial = mMaterial;
    if (mUseParticleInputs)
        return;

    set.emitParticles(
        takeEmissionCount(instance, set, dt), [](int) { return true; },
        [&](Particle& particle) {
            // Chosen before the particle goes out, so the linked nodes already see which space it
            // is in.
            particle.setInWorldSpace(mUseWorldSpace);
            callParticleOutput(instance, PortNames::Out, &particle, dt);
        });
    // The bounds of every set's living particles are taken once all nodes of the step have run
    // (ParticleSystem::simulate), which includes what this emitter holds.
}

void Emitter::onParticleInput(ParticleSystemInstance* instance, const std::string& inputName, Particle* particle,
                              float dt)
{
    // In plain mode an arriving particle is left as it is: neither copied, passed on nor retired.
    if (!mUseParticleInputs)
        return;
    ParticleSetInstance& set = getParticleSetInstance(instance);
    if (inputName == "sample in") {
        const int count = takeEmissionCount(instance, set, dt);
        for (int i = 0; i < count; ++i) {
            Particle* copy = getInactiveParticle(set);
            // A full set ends the round, and the copies still due are dropped.
            if (!copy)
                break;
            copy->reset(set.getRandom());
            copy->setActive(true);
            *copy = *particle;
            callParticleOutput(instance, PortNames::Out, copy, dt);
        }
        // With nobody linked to take the source on, it is retired here so that its slot can be
        // used again.
        if (getParticleOutputCount("sample out") > 0)
            callParticleOutput(instance, "sample out", particle, dt);
        else
            particle->setActive(false);
    } else if (inputName == "inherit") {
        if (Particle* copy = getInactiveParticle(set)) {
            *copy = *particle;
            callParticleOutput(instance, PortNames::Out, copy, dt);
        }
        // The source is retired whether or not a slot was free, so with a full set the particle
        // simply ends. Doing this after the search keeps an active source in this same set from
        // being picked as its own copy.
        particle->setActive(false);
    }
}

} // namespace ZylParticleSystem
