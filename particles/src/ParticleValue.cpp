/*
 * Implements the named values that nodes take as linked inputs, plus the registry that builds them
 * from a type name. Editors reach a value by string key: the kinds here answer "value" themselves
 * and hand other keys to the base, which knows "name". Streaming is split the same way, with the
 * base writing the common fields and then calling the kind's payload hook, so reads must mirror
 * writes exactly. Typed setters also call saveDefault, while keyed setters and stream reads only
 * assign the field. A spline can additionally be replaced per system instance.
 */
#include "ZylParticleSystem/ParticleValue.h"

#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Tools/Variant.h"
#include "ZylParticleSystem/ParticleAffector.h"
#include "ZylParticleSystem/ParticleSystemInstance.h"

namespace ZylParticleSystem {

using ZylEngine::Base::Stream;
using ZylEngine::Tools::Variant;
namespace IO = StreamIO;

// The id belongs to this construction: writeStream leaves it out, so a value read back keeps the
// one its own constructor generated.
ParticleValue::ParticleValue() { mID.generate(); }

void ParticleValue::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    entries.emplace_back("name", "text", "Name", "Attributes");
}

void ParticleValue::setValue(const std::string& key, const Variant& value)
{
    if (key == "name")
        mName = value.getAsString();
}

Variant ParticleValue::getValue(const std::string& key) const
{
    if (key == "name")
        return Variant(mName);
    // An unknown key gives an empty Variant here and is ignored in setValue; neither is an error.
    return Variant();
}

// Fixed prefix first, payload last. Sizes and types are not recorded here, so adding or moving a
// field changes the format and needs the same change in readStream.
void ParticleValue::writeStream(Stream& stream)
{
    IO::writeString(stream, mName);
    IO::writeVector2(stream, mNodePosition);
    writePayload(stream);
}

void ParticleValue::readStream(Stream& stream)
{
    mName = IO::readString(stream);
    mNodePosition = IO::readVector2(stream);
    readPayload(stream);
}

ParticleValue::FactoryMap& ParticleValue::getFactoryMap()
{
    // A function-local static is built on first use, so factories can be registered from any
    // initialisation order.
    static FactoryMap factories;
    return factories;
}

void ParticleValue::addFactory(const std::string& typeName, FactoryFunction function)
{
    // Registering a name a second time replaces the earlier function.
    getFactoryMap()[typeName] = function;
}

ParticleValue* ParticleValue::create(const std::string& typeName)
{
    auto entry = getFactoryMap().find(typeName);
    // A name registered with an empty function counts as unknown too, so the call below never runs
    // on nothing.
    if (entry == getFactoryMap().end() || !entry->second)
        throw ZylEngine::Exception("Unknown particle value class '" + typeName + "'.");
    return entry->second();
}

// The kinds: "value" comes before the base's "name".

namespace {
// The kinds call this in place of the base's getValueList, so an attribute added to the base must
// be added here as well.
void listWithValue(std::vector<ZylEngine::Base::Object::ObjectValueEntry>& entries, const std::string& type)
{
    entries.emplace_back("value", type, "Variant", "Attributes");
    entries.emplace_back("name", "text", "Name", "Attributes");
}
} // namespace

void BoolParticleValue::getValueList(std::vector<ObjectValueEntry>& entries) const { listWithValue(entries, "bool"); }

void BoolParticleValue::setValue(const std::string& key, const Variant& value)
{
    if (key == "value")
        mValue = value.getBool();
    else
        ParticleValue::setValue(key, value);
}

Variant BoolParticleValue::getValue(const std::string& key) const
{
    return key == "value" ? Variant(mValue) : ParticleValue::getValue(key);
}

// Overload for code that already holds a bool; unlike the keyed setter, it also stores the new
// value as the default.
void BoolParticleValue::setValue(bool value)
{
    mValue = value;
    saveDefault();
}

void BoolParticleValue::writePayload(Stream& stream) const { IO::writeFlag(stream, mValue); }
void BoolParticleValue::readPayload(const Stream& stream) { mValue = IO::readFlag(stream); }

void FloatParticleValue::getValueList(std::vector<ObjectValueEntry>& entries) const { listWithValue(entries, "float"); }

void FloatParticleValue::setValue(const std::string& key, const Variant& value)
{
    if (key == "value")
        mValue = value.getFloat();
    else
        ParticleValue::setValue(key, value);
}

Variant FloatParticleValue::getValue(const std::string& key) const
{
    return key == "value" ? Variant(mValue) : ParticleValue::getValue(key);
}

void FloatParticleValue::setFloat(float value)
{
    mValue = value;
    saveDefault();
}

void FloatParticleValue::writePayload(Stream& stream) const { IO::writeFloat(stream, mValue); }
void FloatParticleValue::readPayload(const Stream& stream) { mValue = IO::readFloat(stream); }

void ColorParticleValue::getValueList(std::vector<ObjectValueEntry>& entries) const { listWithValue(entries, "color"); }

void ColorParticleValue::setValue(const std::string& key, const Variant& value)
{
    if (key == "value")
        mValue = value.getAsColor();
    else
        ParticleValue::setValue(key, value);
}

Variant ColorParticleValue::getValue(const std::string& key) const
{
    return key == "value" ? Variant(mValue) : ParticleValue::getValue(key);
}

void ColorParticleValue::setColor(const ZylEngine::Math::Color& value)
{
    mValue = value;
    saveDefault();
}

void ColorParticleValue::writePayload(Stream& stream) const { IO::writeColor(stream, mValue); }
void ColorParticleValue::readPayload(const Stream& stream) { mValue = IO::readColor(stream); }

void Vector3ParticleValue::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    listWithValue(entries, "vector3");
}

void Vector3ParticleValue::setValue(const std::string& key, const Variant& value)
{
    if (key == "value")
        mValue = value.getVector3();
    else
        ParticleValue::setValue(key, value);
}

Variant Vector3ParticleValue::getValue(const std::string& key) const
{
    return key == "value" ? Variant(mValue) : ParticleValue::getValue(key);
}

void Vector3ParticleValue::setVector3(const ZylEngine::Math::Vector3& value)
{
    mValue = value;
    saveDefault();
}

void Vector3ParticleValue::writePayload(Stream& stream) const { IO::writeVector3(stream, mValue); }
void Vector3ParticleValue::readPayload(const Stream& stream) { mValue = IO::readVector3(stream); }

// Returns a reference to a curve owned elsewhere, either the instance's or this value's own, so
// callers should use it at once and not keep it. A null instance goes straight to the value's own
// curve.
const ZylEngine::Math::Spline3& SplineParticleValue::getSpline(ParticleSystemInstance* instance) const
{
    // The instance's curve when it holds one under the value's name; the lookup checks the
    // kind instead of catching the error of an empty entry, since positioners ask per particle.
    if (instance) {
        const Variant& held = instance->getAffectorValue(getName(), "Spline");
        if (held.isRefCounted()) {
            // The cast filters out ref-counted objects of another kind, which then fall through to
            // mSpline.
            if (auto* spline = dynamic_cast<ZylEngine::Math::Spline3*>(held.getRefCounted()))
                return *spline;
        }
    }
    return mSpline;
}

} // namespace ZylParticleSystem
