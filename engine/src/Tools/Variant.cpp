/*
 * Implements a tagged value: mType names the kind and mPayload holds the data, either inline
 * (numbers, vectors, strings) or as a pointer to an owned heap copy or a reference-counted object.
 * Ownership runs through three methods: copyFrom and takeFrom fill a value that is None, and clear
 * brings a value back to None. Constructors, assignments and setters are built on these. The typed
 * getters check the kind and throw on a mismatch, while the getAs methods convert where a
 * conversion is defined. Comparison, addition and lerp look at the payloads just when both kinds
 * match.
 */
#include "ZylEngine/Tools/Variant.h"

#include <clocale>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <utility>

#include "ZylEngine/Base/Object.h"
#include "ZylEngine/Base/Serializable.h"
#include "ZylEngine/Math/UnitOfMeasure.h"
#include "ZylEngine/Tools/Buffer.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ValueInternal.h"

namespace ZylEngine::Tools {

using VT = Variant::ValueType;

namespace {

// Being noreturn, this can end a function that must return a value, and a switch case that calls
// it does not run on into the next one.
[[noreturn]] void fail(const char* message)
{
    throw VariantErrorException(message);
}

// A Long is kept in the same field as an Integer, so where long has 64 bits a wider value is
// refused instead of being cut: 2147483647 passes, 2147483648 throws.
int32_t checkedLong(long value)
{
    if (value < INT32_MIN || value > INT32_MAX)
        fail("Long value does not fit in 32 bits");
    return static_cast<int32_t>(value);
}

} // namespace

// Reads the longest number at the start of the text and ignores what follows, so "12.5px" gives
// 12.5 and "abc" gives 0. The end position is not asked for, so the result cannot tell a real 0
// from text without a number. The text must not be null.
double parseDoublePrefix(const char* text)
{
    // Plain strtod follows the process locale and would stop at the point in "1.5" where the
    // decimal mark is a comma. A fixed "C" locale keeps results the same everywhere; the static is
    // created once, on the first call.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return strtod_l(text, nullptr, cLocale);
}

// Going through c_str() means that a null character inside the string also ends the number.
double parseDoublePrefix(const std::string& text)
{
    return parseDoublePrefix(text.c_str());
}

// Truncates toward zero, so -2.7 becomes -2, and clamps what an int cannot hold. The tests have to
// come before the cast, because casting a NaN or an out-of-range double to int is undefined
// behaviour.
int saturateToInt(double value)
{
    // NaN compares false with everything, so it would slip through both range tests below.
    if (std::isnan(value))
        return 0;
    // Both limits are exact as doubles, so no rounding blurs the boundary: 3e9 gives INT_MAX,
    // while 2147483646.9 goes on to the cast and gives 2147483646.
    if (value >= 2147483647.0)
        return INT_MAX;
    if (value <= -2147483648.0)
        return INT_MIN;
    return static_cast<int>(value);
}

// ---------------------------------------------------------------------------------------------
// Construction, copying, releasing

Variant::Variant(const Variant& other)
{
    copyFrom(other);
}

Variant::Variant(Variant&& other) noexcept
{
    takeFrom(other);
}

Variant::Variant(bool value) : mType(VT::Bool) { mPayload.flag = value; }
Variant::Variant(int value) : mType(VT::Integer) { mPayload.integer = value; }
Variant::Variant(long value) { mPayload.integer = checkedLong(value); mType = VT::Long; }
Variant::Variant(float value) : mType(VT::Float) { mPayload.real = value; }
Variant::Variant(double value) : mType(VT::Double) { mPayload.real64 = value; }
// The string member of the payload does not exist until placement new constructs it, so a plain
// assignment would act on raw bytes. A null pointer becomes an empty String, not a None value.
Variant::Variant(const char* value)
{
    new (&mPayload.string) std::string(value ? value : "");
    mType = VT::String;
}
Variant::Variant(const std::string& value)
{
    new (&mPayload.string) std::string(value);
    mType = VT::String;
}
Variant::Variant(std::string&& value)
{
    new (&mPayload.string) std::string(std::move(value));
    mType = VT::String;
}
Variant::Variant(const Math::Vector2& value) : mType(VT::Vector2) { new (&mPayload.vector2) Math::Vector2(value); }
Variant::Variant(const Math::Vector3& value) : mType(VT::Vector3) { new (&mPayload.vector3) Math::Vector3(value); }
Variant::Variant(const Math::Quaternion& value) : mType(VT::Quaternion)
{
    new (&mPayload.quaternion) Math::Quaternion(value);
}
Variant::Variant(const Math::Rectangle& value) : mType(VT::Rectangle)
{
    new (&mPayload.rectangle) Math::Rectangle(value);
}
Variant::Variant(const Math::Color& value) : mType(VT::Color) { new (&mPayload.color) Math::Color(value); }
// Matrices, lists, maps and buffers sit on the heap with this value as their one owner: copyFrom
// duplicates them and clear deletes them.
Variant::Variant(const Math::Matrix& value)
{
    mPayload.matrix = new Math::Matrix(value);
    mType = VT::Matrix;
}
// The four pointer constructors share ownership, with setReference adding a reference that clear
// later releases. A null pointer still sets the kind, so the result is a RefCounted value holding
// null, not a None.
Variant::Variant(Base::RefCounted* value) { setReference(VT::RefCounted, value); }
Variant::Variant(Base::Serializable* value) { setReference(VT::Serializable, value); }
Variant::Variant(Base::Object* value) { setReference(VT::Object, value); }
Variant::Variant(Math::UnitOfMeasure* value) { setReference(VT::UnitOfMeasure, value); }
Variant::Variant(const ValueList& value)
{
    mPayload.list = new ValueList(value);
    mType = VT::List;
}
Variant::Variant(const ValueMap& value)
{
    mPayload.map = new ValueMap(value);
    mType = VT::Map;
}
// Allocates a new list object but moves the contents into it, so the elements are not copied one
// by one.
Variant::Variant(ValueList&& value)
{
    mPayload.list = new ValueList(std::move(value));
    mType = VT::List;
}
Variant::Variant(ValueMap&& value)
{
    mPayload.map = new ValueMap(std::move(value));
    mType = VT::Map;
}
Variant::Variant(const Tools::Buffer& value)
{
    auto* buffer = new Tools::Buffer();
    buffer->setCopy(value);
    mPayload.buffer = buffer;
    mType = VT::Buffer;
}

Variant& Variant::operator=(const Variant& other)
{
    set(other);
    return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept
{
    if (this != &other) {
        // The other value may live inside this one's payload (an element of its own list):
        // take it over first, then drop the old payload.
        Variant taken(std::move(other));
        clear();
        takeFrom(taken);
    }
    return *this;
}

// Copies, then clears, then adopts the copy. In value.set(value.getList()[0]) the source sits
// inside the list that clear deletes, so clearing first would read freed memory. If the copy
// throws, this value still has its old payload.
void Variant::set(const Variant& other)
{
    if (this == &other)
        return;
    Variant copy(other);
    clear();
    takeFrom(copy);
}

// Sets the reference kinds; the reference is taken before anything else happens.
void Variant::setReference(ValueType type, Base::RefCounted* object)
{
    // The value must hold nothing at this point, because the old pointer is overwritten without a
    // release. For a null object just the kind is recorded.
    if (object)
        object->addRef();
    mPayload.pointer = object;
    mType = type;
}

// Gives this value a payload of its own: heap kinds are duplicated, including the elements of
// lists and maps, reference kinds share the object and add a reference, and weak kinds register a
// new slot. The kind is written after the payload is in place.
void Variant::copyFrom(const Variant& other)
{
    // Called on a None value only.
    switch (other.mType) {
    case VT::None:
        return;
    case VT::String:
        new (&mPayload.string) std::string(other.mPayload.string);
        break;
    case VT::Matrix:
        mPayload.matrix = new Math::Matrix(*other.mPayload.matrix);
        break;
    case VT::List:
        mPayload.list = new ValueList(*other.mPayload.list);
        break;
    case VT::Map:
        mPayload.map = new ValueMap(*other.mPayload.map);
        break;
    case VT::Buffer: {
        auto* buffer = new Tools::Buffer();
        buffer->setCopy(*other.mPayload.buffer);
        mPayload.buffer = buffer;
        break;
    }
    case VT::RefCounted:
    case VT::Serializable:
    case VT::Object:
    case VT::UnitOfMeasure:
    case VT::SerializableStream:
        // setReference also writes mType, so this case returns instead of breaking to the
        // assignment at the end.
        setReference(other.mType, other.referencedObject());
        return;
    case VT::WeakRefCounted:
        // A weak reference is registered by the address of the payload slot, so the copy needs its
        // own registration; copying the bytes would leave the object unaware of this slot. addRef
        // is not called, so the copy does not share ownership.
        if (other.mPayload.pointer)
            other.referencedObject()->addWeakReference(&mPayload.pointer);
        mPayload.pointer = other.mPayload.pointer;
        break;
    default:
        // Inline kinds: the payload is plain bytes.
        std::memcpy(static_cast<void*>(&mPayload), &other.mPayload, sizeof(Payload));
        break;
    }
    mType = other.mType;
}

// Hands the payload over without changing reference counts. For heap and reference kinds the
// pointer bytes are copied and other becomes None, so what other owned now belongs to this value.
void Variant::takeFrom(Variant& other) noexcept
{
    // Called on a None value only; leaves other None.
    if (other.mType == VT::WeakRefCounted) {
        auto* object = other.referencedObject();
        if (object) {
            // The slot address changes with the move, so the registration has to follow it: this
            // slot is added and the old one removed while other still holds the pointer.
            object->addWeakReference(&mPayload.pointer);
            object->removeWeakReference(&other.mPayload.pointer);
        }
        mPayload.pointer = object;
    } else if (other.mType == VT::String) {
        // The string may keep its text inside itself: it is moved, never copied as bytes.
        new (&mPayload.string) std::string(std::move(other.mPayload.string));
        // A union does not destroy its members, and once other is None its clear will skip the
        // string case, so the moved-from string has to be destroyed here.
        other.mPayload.string.~basic_string();
    } else {
        std::memcpy(static_cast<void*>(&mPayload), &other.mPayload, sizeof(Payload));
    }
    mType = other.mType;
    // With None set here, a later clear of other finds nothing to delete or release, which keeps
    // the payload from having two owners.
    other.mPayload.pointer = nullptr;
    other.mType = VT::None;
}

// Gives up what the kind owns and leaves None with a null pointer, the state that copyFrom and
// takeFrom require. A second call finds None and just resets the same two fields.
void Variant::clear()
{
    switch (mType) {
    case VT::String:
        mPayload.string.~basic_string();
        break;
    case VT::Matrix:
        delete mPayload.matrix;
        break;
    case VT::List:
        delete mPayload.list;
        break;
    case VT::Map:
        delete mPayload.map;
        break;
    case VT::Buffer:
        delete mPayload.buffer;
        break;
    case VT::RefCounted:
    case VT::Serializable:
    case VT::Object:
    case VT::UnitOfMeasure:
    case VT::SerializableStream:
        if (mPayload.pointer) {
            auto* object = referencedObject();
            // The pointer is nulled before release because release may destroy the object. If that
            // destruction reaches back into this value, a nested clear finds null and does not
            // release a second time.
            mPayload.pointer = nullptr;
            object->release();
        }
        break;
    case VT::WeakRefCounted:
        // The registration has to go while the slot still holds the weak pointer; otherwise the
        // object would keep the address of a slot that is about to be used for something else.
        if (mPayload.pointer)
            referencedObject()->removeWeakReference(&mPayload.pointer);
        break;
    // Inline kinds such as Integer or Vector3 own nothing outside the payload, so resetting the
    // two fields below is enough.
    default:
        break;
    }
    mPayload.pointer = nullptr;
    mType = VT::None;
}

// ---------------------------------------------------------------------------------------------
// Kind queries and setters

bool Variant::isRefCounted() const
{
    // These are the kinds that getRefCounted accepts. UnitOfMeasure and SerializableStream are
    // held by reference too, but they are not listed here, so getRefCounted throws for them.
    return mType == VT::RefCounted || mType == VT::WeakRefCounted || mType == VT::Serializable ||
           mType == VT::Object;
}

bool Variant::isSerializable() const
{
    // An Object value also passes as Serializable, so getSerializable accepts both kinds, while
    // getObject takes Object alone.
    return mType == VT::Serializable || mType == VT::Object;
}

bool Variant::isObject() const
{
    return mType == VT::Object;
}

// Every setter builds the new value first and only then lets go of the old payload, so a
// setter handed something that lives inside this value works on a copy.
#define ZYL_VARIANT_SET(expression)                                                            \
    do {                                                                                       \
        Variant fresh(expression);                                                             \
        clear();                                                                               \
        takeFrom(fresh);                                                                       \
    } while (false)

void Variant::setNone() { clear(); }
void Variant::setBool(bool value) { ZYL_VARIANT_SET(value); }
void Variant::setInteger(int value) { ZYL_VARIANT_SET(value); }
// The argument type selects the Variant constructor and with it the kind. When that constructor
// throws, as it does for a long beyond 32 bits, clear has not run yet and the old value stays.
void Variant::setLong(long value) { ZYL_VARIANT_SET(value); }
void Variant::setFloat(float value) { ZYL_VARIANT_SET(value); }
void Variant::setDouble(double value) { ZYL_VARIANT_SET(value); }
void Variant::setString(const std::string& value) { ZYL_VARIANT_SET(value); }
void Variant::setVector2(const Math::Vector2& value) { ZYL_VARIANT_SET(value); }
void Variant::setVector3(const Math::Vector3& value) { ZYL_VARIANT_SET(value); }
void Variant::setVector4(const Math::Vector4& value)
{
    clear();
    new (&mPayload.vector4) Math::Vector4(value);
    mType = VT::Vector4;
}
void Variant::setQuaternion(const Math::Quaternion& value) { ZYL_VARIANT_SET(value); }
void Variant::setRectangle(const Math::Rectangle& value) { ZYL_VARIANT_SET(value); }
void Variant::setMatrix(const Math::Matrix& value) { ZYL_VARIANT_SET(value); }
void Variant::setColor(const Math::Color& value) { ZYL_VARIANT_SET(value); }
void Variant::setUnitOfMeasure(Math::UnitOfMeasure* value) { ZYL_VARIANT_SET(value); }
void Variant::setList(const ValueList& value) { ZYL_VARIANT_SET(value); }
void Variant::setMap(const ValueMap& value) { ZYL_VARIANT_SET(value); }
void Variant::setRefCounted(Base::RefCounted* value) { ZYL_VARIANT_SET(value); }
void Variant::setSerializable(Base::Serializable* value) { ZYL_VARIANT_SET(value); }
void Variant::setObject(Base::Object* value) { ZYL_VARIANT_SET(value); }
void Variant::setBuffer(const Tools::Buffer& value) { ZYL_VARIANT_SET(value); }

// Variant(RefCounted*) would make an owning value, so the weak one is put together by hand. The
// slot registered first is the one inside fresh; takeFrom then moves the registration to this
// value's slot.
void Variant::setWeakRefCounted(Base::RefCounted* value)
{
    Variant fresh;
    if (value)
        value->addWeakReference(&fresh.mPayload.pointer);
    fresh.mPayload.pointer = value;
    fresh.mType = VT::WeakRefCounted;
    clear();
    takeFrom(fresh);
}

void Variant::setSerializableStream(SerializableStream* value)
{
    Variant fresh;
    // The new reference is taken before clear drops the old one, so setting the stream that is
    // already held does not let its count reach zero in between.
    fresh.setReference(VT::SerializableStream, value);
    clear();
    takeFrom(fresh);
}

#undef ZYL_VARIANT_SET

// ---------------------------------------------------------------------------------------------
// Typed getters

bool Variant::getBool() const
{
    if (mType != VT::Bool)
        fail("Variant is not a bool");
    return mPayload.flag;
}

// The getters in this group do not convert: a Float holding 3 throws here, while getAsInteger
// returns 3 for it.
int Variant::getInteger() const
{
    if (mType != VT::Integer)
        fail("Variant is not an integer");
    return mPayload.integer;
}

// A Long lives in the integer field and was range-checked when it was stored, so the result always
// fits in 32 bits.
long Variant::getLong() const
{
    if (mType != VT::Long)
        fail("Variant is not a long");
    return mPayload.integer;
}

float Variant::getFloat() const
{
    if (mType != VT::Float)
        fail("Variant is not a float");
    return mPayload.real;
}

double Variant::getDouble() const
{
    if (mType != VT::Double)
        fail("Variant is not a double");
    return mPayload.real64;
}

// The reference points into the payload and is good until this value is set, cleared or moved
// from. The same holds for the other getters that return references.
const std::string& Variant::getString() const
{
    if (mType != VT::String)
        fail("Variant is not a string");
    return mPayload.string;
}

const Math::Vector2& Variant::getVector2() const
{
    if (mType != VT::Vector2)
        fail("Variant is not a vector2");
    return mPayload.vector2;
}

const Math::Vector3& Variant::getVector3() const
{
    if (mType != VT::Vector3)
        fail("Variant is not a vector3");
    return mPayload.vector3;
}

const Math::Vector4& Variant::getVector4() const
{
    if (mType != VT::Vector4)
        fail("Variant is not a Vector4");
    return mPayload.vector4;
}

const Math::Quaternion& Variant::getQuaternion() const
{
    if (mType != VT::Quaternion)
        fail("Variant is not a quaternion");
    return mPayload.quaternion;
}

const Math::Rectangle& Variant::getRectangle() const
{
    if (mType != VT::Rectangle)
        fail("Variant is not a rectangle");
    return mPayload.rectangle;
}

// Returns a copy of the heap matrix, so unlike the vector getters the result does not depend on
// this value staying unchanged.
Math::Matrix Variant::getMatrix() const
{
    if (mType != VT::Matrix)
        fail("Value is not a Matrix");
    return *mPayload.matrix;
}

const Math::Color& Variant::getColor() const
{
    if (mType != VT::Color)
        fail("Variant is not a color");
    return mPayload.color;
}

Math::UnitOfMeasure* Variant::getUnitOfMeasure() const
{
    if (mType != VT::UnitOfMeasure)
        fail("Variant is not a unit of measure.");
    // The payload keeps the object by its base class, so the cast leads back to the concrete one,
    // and null stays null. The caller gets no reference of its own.
    return dynamic_cast<Math::UnitOfMeasure*>(referencedObject());
}

const ValueList& Variant::getList() const
{
    if (mType != VT::List)
        fail("Variant is not a list");
    return *mPayload.list;
}

// The map is mutable even though the method is const: edits through the result change this value's
// map. Copies of the value are not affected, because copyFrom duplicates the map.
ValueMap& Variant::getMap() const
{
    if (mType != VT::Map)
        fail("Variant is not a map");
    return *mPayload.map;
}

// A weak value is accepted as well. The pointer comes without an added reference, so a caller that
// keeps it longer than this value does must call addRef itself.
Base::RefCounted* Variant::getRefCounted() const
{
    if (isRefCounted())
        return referencedObject();
    if (mType == VT::None)
        fail("Variant is null");
    fail("Variant is not refcounted");
}

Base::Serializable* Variant::getSerializable() const
{
    if (isSerializable())
        return dynamic_cast<Base::Serializable*>(referencedObject());
    if (mType == VT::None)
        fail("Variant is null");
    fail("Variant is not serializable");
}

Base::Object* Variant::getObject() const
{
    if (mType == VT::Object)
        return dynamic_cast<Base::Object*>(referencedObject());
    if (mType == VT::None)
        fail("Variant is null");
    fail("Variant is not an object");
}

Tools::Buffer& Variant::getBuffer() const
{
    if (mType != VT::Buffer)
        fail("Variant is not a buffer");
    return *mPayload.buffer;
}

Variant::SerializableStream* Variant::getSerializableStream() const
{
    if (mType != VT::SerializableStream)
        fail("Variant is not a serializable stream");
    return static_cast<SerializableStream*>(referencedObject());
}

// ---------------------------------------------------------------------------------------------
// Conversions

bool Variant::getAsBool() const
{
    switch (mType) {
    case VT::None:
        return false;
    case VT::Bool:
        return mPayload.flag;
    case VT::Integer:
        return mPayload.integer != 0;
    case VT::Float:
        return mPayload.real != 0.0f;
    case VT::String:
        // Just the exact texts "true" and "1" count as true; "True", "yes" or " 1" give false and
        // no error.
        return mPayload.string == "true" || mPayload.string == "1";
    default:
        fail("Unable to convert value to bool");
    }
}

float Variant::getAsFloat() const
{
    switch (mType) {
    case VT::None:
        return 0.0f;
    case VT::Bool:
        return mPayload.flag ? 1.0f : 0.0f;
    case VT::Integer:
        return static_cast<float>(mPayload.integer);
    case VT::Float:
        return mPayload.real;
    case VT::Double:
        return static_cast<float>(mPayload.real64);
    // Text without a leading number gives 0 rather than an exception, because parseDoublePrefix
    // reports no failure.
    case VT::String:
        return static_cast<float>(parseDoublePrefix(mPayload.string));
    default:
        fail("Unable to convert value to number");
    }
}

// Floating kinds and text saturate instead of overflowing: the string "1e12" gives INT_MAX, "-7.9"
// gives -7 and a NaN gives 0.
int Variant::getAsInteger() const
{
    switch (mType) {
    case VT::None:
        return 0;
    case VT::Bool:
        return mPayload.flag ? 1 : 0;
    case VT::Integer:
    case VT::Long:
        return mPayload.integer;
    case VT::Float:
        return saturateToInt(mPayload.real);
    case VT::Double:
        return saturateToInt(mPayload.real64);
    case VT::String:
        return saturateToInt(parseDoublePrefix(mPayload.string));
    default:
        fail("Unable to convert value to number");
    }
}

std::string Variant::getAsString() const
{
    switch (mType) {
    case VT::None:
        return std::string();
    case VT::Bool:
        return BoolToString(mPayload.flag);
    case VT::Integer:
        return IntToString(mPayload.integer);
    case VT::Float:
        return FloatToString(mPayload.real, 6);
    case VT::Double:
        return DoubleToString(mPayload.real64);
    case VT::String:
        return mPayload.string;
    case VT::Vector2:
        return Vector2ToString(mPayload.vector2);
    case VT::Vector3:
        return Vector3ToString(mPayload.vector3);
    case VT::Quaternion:
        return QuaternionToString(mPayload.quaternion);
    case VT::Rectangle:
        return RectangleToString(mPayload.rectangle);
    case VT::Color:
        return ColorToString(mPayload.color);
    case VT::UnitOfMeasure:
        // A unit of measure holding null has no text, so it ends in the exception below.
        if (auto* unit = getUnitOfMeasure())
            return unit->toLongString();
        fail("Unable to convert value to string");
    // Containers, buffers and object references give a fixed marker, not their contents, so the
    // value cannot be rebuilt from this text.
    case VT::List:
        return "<list>";
    case VT::Map:
        return "<map>";
    case VT::RefCounted:
        return "<refcounted>";
    case VT::WeakRefCounted:
        return "<weak refcounted>";
    case VT::Serializable:
        return "<serializable>";
    case VT::Buffer:
        return "<buffer>";
    case VT::Object:
        return "<object>";
    default:
        fail("Unable to convert value to string");
    }
}

// Takes the vector itself or text that StringToVector2 parses. A single number is not spread over
// the components; an Integer or Float throws.
Math::Vector2 Variant::getAsVector2() const
{
    if (mType == VT::Vector2)
        return mPayload.vector2;
    if (mType == VT::String)
        return StringToVector2(mPayload.string);
    fail("Unable to convert value to vector2");
}

Math::Vector3 Variant::getAsVector3() const
{
    if (mType == VT::Vector3)
        return mPayload.vector3;
    if (mType == VT::String)
        return StringToVector3(mPayload.string);
    fail("Unable to convert value to vector3");
}

Math::Vector4 Variant::getAsVector4() const
{
    if (mType == VT::Vector4)
        return mPayload.vector4;
    if (mType == VT::String)
        return StringToVector4(mPayload.string);
    fail("Unable to convert value to vector4");
}

Math::Quaternion Variant::getAsQuaternion() const
{
    if (mType == VT::Quaternion)
        return mPayload.quaternion;
    fail("Unable to convert value to quaternion");
}

Math::Rectangle Variant::getAsRectangle() const
{
    if (mType == VT::Rectangle)
        return mPayload.rectangle;
    if (mType == VT::String)
        return StringToRectangle(mPayload.string);
    fail("Unable to convert value to rectangle");
}

Math::Color Variant::getAsColor() const
{
    if (mType == VT::Color)
        return mPayload.color;
    if (mType == VT::String)
        return StringToColor(mPayload.string);
    fail("Unable to convert value to color");
}

// ---------------------------------------------------------------------------------------------
// Comparison and arithmetic

bool Variant::operator==(const Variant& other) const
{
    // The kinds must match before the values are looked at, so Integer 1 differs from Float 1.0,
    // and a RefCounted value differs from a Serializable one that holds the same object.
    if (mType != other.mType)
        return false;
    const Payload& a = mPayload;
    const Payload& b = other.mPayload;
    switch (mType) {
    case VT::None:
        return true;
    case VT::Bool:
        return a.flag == b.flag;
    case VT::Integer:
        return a.integer == b.integer;
    // Floating values compare exactly, with no tolerance, and a NaN is unequal even to itself.
    case VT::Float:
        return a.real == b.real;
    case VT::Double:
        return a.real64 == b.real64;
    case VT::String:
        return a.string == b.string;
    case VT::Vector2:
        return a.vector2 == b.vector2;
    case VT::Vector3:
        return a.vector3 == b.vector3;
    case VT::Quaternion:
        return a.quaternion == b.quaternion;
    case VT::Rectangle:
        return a.rectangle == b.rectangle;
    case VT::Color:
        return a.color == b.color;
    case VT::Matrix:
        return *a.matrix == *b.matrix;
    // Each value owns a separate heap list or map, so a copy is unequal to its source even when
    // the elements are the same.
    case VT::List:
    case VT::Map:
        // Containers compare by identity.
        return a.pointer == b.pointer;
    case VT::RefCounted:
    case VT::WeakRefCounted:
    case VT::Serializable:
    case VT::Object:
        return a.pointer == b.pointer;
    default:
        return false;
    }
}

// When the kinds differ, or have no sum here, as with String, the left value comes back unchanged
// and nothing is thrown.
Variant Variant::operator+(const Variant& other) const
{
    if (mType != other.mType)
        return *this;
    const Payload& a = mPayload;
    const Payload& b = other.mPayload;
    switch (mType) {
    case VT::Integer:
        // Adding as unsigned makes an overflow wrap, where signed overflow would be undefined:
        // 2147483647 + 1 gives -2147483648.
        return Variant(static_cast<int>(static_cast<uint32_t>(a.integer) + static_cast<uint32_t>(b.integer)));
    case VT::Float:
        return Variant(a.real + b.real);
    case VT::Double:
        return Variant(a.real64 + b.real64);
    case VT::Vector2:
        return Variant(a.vector2 + b.vector2);
    case VT::Vector3:
        return Variant(a.vector3 + b.vector3);
    case VT::Color:
        return Variant(a.color + b.color);
    case VT::Quaternion:
        // Rotations combine by multiplication, where order counts: the right operand becomes the
        // left factor, so a + b and b + a generally differ.
        return Variant(b.quaternion * a.quaternion);
    default:
        return *this;
    }
}

// Goes from this value at t = 0 to other at t = 1. t is not clamped, so numbers run on past the
// ends: 2.0 to 4.0 at t = 1.5 gives 5.0. Differing kinds, and kinds without a case here such as
// Bool, return this value for every t.
Variant Variant::lerp(const Variant& other, float t) const
{
    if (mType != other.mType)
        return *this;
    const Payload& a = mPayload;
    const Payload& b = other.mPayload;
    switch (mType) {
    case VT::Integer: {
        const int difference = static_cast<int>(static_cast<uint32_t>(b.integer) - static_cast<uint32_t>(a.integer));
        // The result is a Float, not an Integer: 0 to 10 at t = 0.25 gives 2.5, which getInteger
        // would refuse.
        return Variant(static_cast<float>(a.integer) + static_cast<float>(difference) * t);
    }
    case VT::Float:
        return Variant(a.real + (b.real - a.real) * t);
    case VT::Double:
        return Variant(a.real64 + (b.real64 - a.real64) * static_cast<double>(t));
    case VT::String:
        // Text cannot be mixed, so it switches halfway: t = 0.49 still gives this value, t = 0.5
        // already the other.
        return t < 0.5f ? *this : other;
    case VT::Vector2:
        return Variant(a.vector2 + (b.vector2 - a.vector2) * t);
    case VT::Vector3:
        return Variant(a.vector3 + (b.vector3 - a.vector3) * t);
    case VT::Color:
        return Variant(a.color + (b.color - a.color) * t);
    case VT::Rectangle: {
        const Math::Rectangle& ra = a.rectangle;
        const Math::Rectangle& rb = b.rectangle;
        return Variant(Math::Rectangle(ra.left + (rb.left - ra.left) * t, ra.top + (rb.top - ra.top) * t,
                                       ra.right + (rb.right - ra.right) * t,
                                       ra.bottom + (rb.bottom - ra.bottom) * t));
    }
    case VT::Quaternion: {
        Math::Quaternion result;
        // Slerp follows the arc between the two rotations; mixing the components one by one would
        // not keep unit length.
        result.slerp(a.quaternion, b.quaternion, t);
        return Variant(result);
    }
    default:
        return *this;
    }
}

// ---------------------------------------------------------------------------------------------
// Indexing

const Variant& Variant::operator[](unsigned int index) const
{
    if (mType != VT::List)
        throw Exception("Variant is not a List in const Variant [] operator.");
    if (index >= mPayload.list->size())
        throw Exception("List Index out of bounds in const Variant [] operator.");
    return (*mPayload.list)[index];
}

Variant& Variant::operator[](unsigned int index)
{
    if (mType == VT::None)
        setList(ValueList());
    if (mType != VT::List)
        throw Exception("Variant is not a List in Variant [] operator.");
    if (index >= mPayload.list->size())
        throw Exception("List Index out of bounds in Variant [] operator.");
    return (*mPayload.list)[index];
}

// A const value cannot gain entries, so a missing key throws here, where the overload below
// inserts it.
const Variant& Variant::operator[](const std::string& key) const
{
    if (mType != VT::Map)
        throw Exception("Variant is not a Map in const Variant [] operator.");
    auto it = mPayload.map->find(key);
    if (it == mPayload.map->end())
        throw Exception("Map Index not defined for const Variant [] operator.");
    return it->second;
}

// A None value turns into a map on first use and a missing key is inserted as a None entry, so
// v["a"]["b"] = Variant(1) builds both maps on the way. Merely reading an absent key through this
// overload adds it too.
Variant& Variant::operator[](const std::string& key)
{
    if (mType == VT::None)
        setMap(ValueMap());
    if (mType != VT::Map)
        throw Exception("Variant is not a Map in Variant [] operator.");
    return (*mPayload.map)[key];
}

// ---------------------------------------------------------------------------------------------

Variant::SerializableStream::SerializableStream() : mBuffer(new Tools::Buffer()) {}

Variant::SerializableStream::~SerializableStream() = default;

} // namespace ZylEngine::Tools
