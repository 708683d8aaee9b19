/*
 * Defines the constants a particle graph reads. An abstract base carries identity, name, node
 * position and the registry of kinds, and each subclass adds one typed payload. New objects come
 * from a subclass's static create function, called directly or through the registry that
 * ParticleValue::create() consults by type name. From there a payload changes by three routes: the
 * keyed setValue, the typed setter, and applyOverride for data supplied by a running instance.
 * Boolean, float, color and vector values store their payload in the file, while the spline and
 * particle list kinds keep the empty payload hooks and take their data at run time.
 */
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ZylEngine/Base/Object.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Spline3.h"
#include "ZylEngine/Math/Vector2.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Platform/Guid.h"

namespace ZylParticleSystem {

// Only pointers to these two classes appear below, so the declarations are enough and the instance
// header with its rendering includes stays out.
class Particle;
class ParticleSystemInstance;

/// A named, typed constant of a particle system that nodes read through value links and that
/// a running instance may override by name.
class ParticleValue : public ZylEngine::Base::Object {
public:
    using FactoryFunction = ParticleValue* (*)();
    using FactoryMap = std::map<std::string, FactoryFunction>;

    ParticleValue();
    // Copies mID along with the name and position. A copy that is to live beside its source in one
    // system needs its own setID, because ParticleSystem looks values up by ID.
    ParticleValue(const ParticleValue&) = default;
    ParticleValue& operator=(const ParticleValue&) = default;
    ~ParticleValue() override = default;

    void getValueList(std::vector<ObjectValueEntry>& entries) const override;
    void setValue(const std::string& key, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant getValue(const std::string& key) const override;

    /// The data block in the particle-system file: name, node position, then the payload.
    using ZylEngine::Base::Object::readStream;
    using ZylEngine::Base::Object::writeStream;
    // The kinds below override the payload hooks and not this pair, which keeps the common header
    // in one place. Reading has to follow the order of writing exactly, so a change to either
    // needs the same change in the other.
    virtual void writeStream(ZylEngine::Base::Stream& stream);
    virtual void readStream(ZylEngine::Base::Stream& stream);
    // Separate from getClassName(): the boolean kind, for instance, has class name "Boolean" but
    // value type "bool". The two strings cannot be used for each other in a comparison.
    virtual std::string getValueType() const = 0;
    /// Takes a running instance's override: converts what it can (a Double or an Integer on a
    /// Float value applies) where `setValue("value", …)` stays strict.
    virtual void applyOverride(const ZylEngine::Tools::Variant& value) { setValue("value", value); }

    // Builds a string from the Guid on each call; getGuid() hands out the stored one by reference
    // and suits comparisons in loops.
    std::string getID() const { return mID.getString(); }
    const ZylEngine::Platform::Guid& getGuid() const { return mID; }
    void setID(const std::string& id) { mID.setString(id); }
    const std::string& getName() const { return mName; }
    void setName(const std::string& name) { mName = name; }
    const ZylEngine::Math::Vector2& getNodePosition() const { return mNodePosition; }
    void setNodePosition(const ZylEngine::Math::Vector2& position) { mNodePosition = position; }

    static void addFactory(const std::string& typeName, FactoryFunction function);
    // Gives out the registry itself, not a copy, so a change made through the reference affects
    // later create() calls.
    static FactoryMap& getFactoryMap();
    /// A new, unreferenced value of the registered kind; throws naming an unknown kind.
    static ParticleValue* create(const std::string& typeName);

protected:
    // Empty by default, so a kind that overrides neither hook stores just the name and node
    // position. Override both or neither: a payload written but not read would leave the stream at
    // the wrong place for whatever follows.
    virtual void writePayload(ZylEngine::Base::Stream& stream) const {}
    virtual void readPayload(const ZylEngine::Base::Stream& stream) {}

private:
    ZylEngine::Platform::Guid mID;
    std::string mName;
    ZylEngine::Math::Vector2 mNodePosition;
};

class BoolParticleValue : public ParticleValue {
public:
    // The default name is not made unique: two new booleans are both "NewBoolean". Rename them
    // before addressing either by name.
    BoolParticleValue() { setName("NewBoolean"); }
    // Returns the base pointer because the function's type must match FactoryFunction exactly; a
    // function returning BoolParticleValue* would not convert to it.
    static ParticleValue* create() { return new BoolParticleValue(); }
    std::string getClassName() const override { return "Boolean"; }
    std::string getValueType() const override { return "bool"; }
    void getValueList(std::vector<ObjectValueEntry>& entries) const override;
    void setValue(const std::string& key, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant getValue(const std::string& key) const override;
    // Writes mValue directly, which avoids the strict type check of the keyed setValue. The former
    // value is not kept, so a caller that needs it again must read it first.
    void applyOverride(const ZylEngine::Tools::Variant& value) override { mValue = value.getAsBool(); }
    using ParticleValue::setValue;
    // Accepts implicit conversions: setValue(0.2f) arrives here as true, and so does a lone string
    // literal, even "false". Pass a real bool.
    void setValue(bool value);
    bool getValue() const { return mValue; }

protected:
    void writePayload(ZylEngine::Base::Stream& stream) const override;
    void readPayload(const ZylEngine::Base::Stream& stream) override;

private:
    bool mValue = false;
};

class FloatParticleValue : public ParticleValue {
public:
    FloatParticleValue() { setName("NewFloat"); }
    static ParticleValue* create() { return new FloatParticleValue(); }
    std::string getClassName() const override { return "Float"; }
    std::string getValueType() const override { return "float"; }
    void getValueList(std::vector<ObjectValueEntry>& entries) const override;
    void setValue(const std::string& key, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant getValue(const std::string& key) const override;
    // An Integer override of 3 is stored as 3.0f, where the keyed setValue would refuse the type.
    void applyOverride(const ZylEngine::Tools::Variant& value) override { mValue = value.getAsFloat(); }
    void setFloat(float value);
    float getFloat() const { return mValue; }

protected:
    void writePayload(ZylEngine::Base::Stream& stream) const override;
    void readPayload(const ZylEngine::Base::Stream& stream) override;

private:
    float mValue = 0.0f;
};

class ColorParticleValue : public ParticleValue {
public:
    ColorParticleValue() { setName("NewColor"); }
    static ParticleValue* create() { return new ColorParticleValue(); }
    std::string getClassName() const override { return "Color"; }
    std::string getValueType() const override { return "color"; }
    void getValueList(std::vector<ObjectValueEntry>& entries) const override;
    void setValue(const std::string& key, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant getValue(const std::string& key) const override;
    void applyOverride(const ZylEngine::Tools::Variant& value) override { mValue = value.getAsColor(); }
    void setColor(const ZylEngine::Math::Color& value);
    const ZylEngine::Math::Color& getColor() const { return mValue; }

protected:
    void writePayload(ZylEngine::Base::Stream& stream) const override;
    void readPayload(const ZylEngine::Base::Stream& stream) override;

private:
    // Has no initialiser here, unlike the bool and float payloads, so a new value starts with
    // whatever Color's default constructor sets.
    ZylEngine::Math::Color mValue;
};

class Vector3ParticleValue : public ParticleValue {
public:
    Vector3ParticleValue() { setName("NewVector3"); }
    static ParticleValue* create() { return new Vector3ParticleValue(); }
    std::string getClassName() const override { return "Vector3"; }
    std::string getValueType() const override { return "vector3"; }
    void getValueList(std::vector<ObjectValueEntry>& entries) const override;
    void setValue(const std::string& key, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant getValue(const std::string& key) const override;
    void applyOverride(const ZylEngine::Tools::Variant& value) override { mValue = value.getAsVector3(); }
    void setVector3(const ZylEngine::Math::Vector3& value);
    const ZylEngine::Math::Vector3& getVector3() const { return mValue; }

protected:
    void writePayload(ZylEngine::Base::Stream& stream) const override;
    void readPayload(const ZylEngine::Base::Stream& stream) override;

private:
    ZylEngine::Math::Vector3 mValue;
};

/// A 3D curve that each running instance may be given by name (its affector value
/// name + "." + "Spline"); without one the value's own (empty) curve serves.
class SplineParticleValue : public ParticleValue {
public:
    // The name is part of the key for the instance's curve: the default leads to "Spline3.Spline".
    // Renaming the value moves the lookup, so curves already set under the old key are no longer
    // found.
    SplineParticleValue() { setName("Spline3"); }
    static ParticleValue* create() { return new SplineParticleValue(); }
    std::string getClassName() const override { return "Spline3"; }
    std::string getValueType() const override { return "spline3"; }
    // Ignores the override on purpose of the class's contract: the base version would forward to
    // setValue("value", …), but a curve arrives through the instance's affector values.
    void applyOverride(const ZylEngine::Tools::Variant&) override {}
    // Returns a reference to a curve owned elsewhere or to mSpline. Use it at once and don't store
    // it, since replacing the instance's curve may invalidate it.
    const ZylEngine::Math::Spline3& getSpline(ParticleSystemInstance* instance) const;

private:
    // The fallback curve. No method declared in this class changes it, so it stays as
    // default-built.
    ZylEngine::Math::Spline3 mSpline;
};

/// A run-time view of particles held elsewhere (a frame queue's list); never stored.
class ParticleListParticleValue : public ParticleValue {
public:
    // There is no static create here as in the other kinds, since a list value is useless until
    // its holder calls setParticleList.
    ParticleListParticleValue() { setName("NewParticleList"); }
    std::string getClassName() const override { return "ParticleList"; }
    std::string getValueType() const override { return "null"; }
    void applyOverride(const ZylEngine::Tools::Variant&) override {}
    // Stores the bare pointer without taking ownership. The vector must outlive this value or be
    // replaced by null before it goes; changes to its contents show through at once, because
    // nothing is copied.
    void setParticleList(std::vector<Particle*>* list) { mList = list; }
    // Null until a list has been set, so check before use. Null and an empty list are different
    // answers.
    std::vector<Particle*>* getParticleList() const { return mList; }

private:
    std::vector<Particle*>* mList = nullptr;
};

} // namespace ZylParticleSystem
