#pragma once

#include <cstdint>
#include <string>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/Quaternion.h"
#include "ZylEngine/Math/Rectangle.h"
#include "ZylEngine/Math/Vector2.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Math/Vector4.h"
#include "ZylEngine/Tools/RefPointer.h"

namespace ZylEngine::Base {
class Stream;
class Serializable;
class Object;
} // namespace ZylEngine::Base

namespace ZylEngine::Math {
class UnitOfMeasure;
}

namespace ZylEngine::Tools {

class Buffer;
class ValueList;
class ValueMap;

/// Thrown by the typed getters and the getAs conversions of Variant.
class VariantErrorException : public Exception {
public:
    explicit VariantErrorException(std::string message) : Exception(std::move(message)) {}
    VariantErrorException(const VariantErrorException&) = default;
    VariantErrorException& operator=(const VariantErrorException&) = default;
    ~VariantErrorException() override = default;
};

/// The engine's tagged value: one value of one of the kinds of ValueType. Small values and the
/// string object live inside the Variant; matrices, lists, maps and buffers are owned on the
/// heap and copied deeply; objects are shared by reference. A plain value type: nothing derives
/// from it, so it carries no table of virtual functions (40 bytes).
class Variant final {
public:
    /// Kind codes. They are written to streams and files as they stand.
    enum class ValueType : int8_t {
        None = 0,
        Bool = 10,
        Integer = 20,
        Long = 21,
        Float = 30,
        Double = 31,
        String = 40,
        Vector2 = 50,
        Vector3 = 51,
        Vector4 = 52,
        Quaternion = 53,
        Rectangle = 54,
        Matrix = 55,
        Color = 60,
        UnitOfMeasure = 61,
        List = 70,
        Map = 71,
        RefCounted = 80,
        WeakRefCounted = 81,
        Serializable = 90,
        SerializableStream = 91,
        Buffer = 92,
        Object = 100,
    };

    /// An object read from a stream whose class could not be created: its class name, the
    /// kind code it was written under and its bytes, written back unchanged.
    class SerializableStream;

    Variant() = default;
    Variant(const Variant& other);
    /// Moving hands the payload over; a weak value re-registers its slot with its object.
    Variant(Variant&& other) noexcept;
    Variant(bool value);
    Variant(int value);
    /// Long values keep a 32-bit range; a value outside it throws VariantErrorException.
    Variant(long value);
    Variant(float value);
    Variant(double value);
    Variant(const char* value);
    Variant(const std::string& value);
    Variant(std::string&& value);
    Variant(const Math::Vector2& value);
    Variant(const Math::Vector3& value);
    Variant(const Math::Quaternion& value);
    Variant(const Math::Rectangle& value);
    Variant(const Math::Color& value);
    Variant(const Math::Matrix& value);
    Variant(Base::RefCounted* value);
    Variant(Base::Serializable* value);
    Variant(Base::Object* value);
    Variant(Math::UnitOfMeasure* value);
    Variant(const ValueList& value);
    Variant(const ValueMap& value);
    /// Containers handed over without copying their elements.
    Variant(ValueList&& value);
    Variant(ValueMap&& value);
    Variant(const Tools::Buffer& value);
    /// Text, the most common kind in bulk, is released right here; every other kind by clear.
    ~Variant()
    {
        if (mType == ValueType::String)
            mPayload.string.~basic_string();
        else if (mType != ValueType::None)
            clear();
    }

    Variant& operator=(const Variant& other);
    Variant& operator=(Variant&& other) noexcept;
    void set(const Variant& other);

    ValueType getType() const { return mType; }
    bool isRefCounted() const;
    bool isSerializable() const;
    bool isObject() const;

    void setNone();
    void setBool(bool value);
    void setInteger(int value);
    void setLong(long value);
    void setFloat(float value);
    void setDouble(double value);
    void setString(const std::string& value);
    void setVector2(const Math::Vector2& value);
    void setVector3(const Math::Vector3& value);
    void setVector4(const Math::Vector4& value);
    void setQuaternion(const Math::Quaternion& value);
    void setRectangle(const Math::Rectangle& value);
    void setMatrix(const Math::Matrix& value);
    void setColor(const Math::Color& value);
    void setUnitOfMeasure(Math::UnitOfMeasure* value);
    void setList(const ValueList& value);
    void setMap(const ValueMap& value);
    void setRefCounted(Base::RefCounted* value);
    void setWeakRefCounted(Base::RefCounted* value);
    void setSerializable(Base::Serializable* value);
    void setObject(Base::Object* value);
    void setBuffer(const Tools::Buffer& value);
    /// Takes a holder made by the binary reader.
    void setSerializableStream(SerializableStream* value);

    bool getBool() const;
    int getInteger() const;
    long getLong() const;
    float getFloat() const;
    double getDouble() const;
    const std::string& getString() const;
    const Math::Vector2& getVector2() const;
    const Math::Vector3& getVector3() const;
    const Math::Vector4& getVector4() const;
    const Math::Quaternion& getQuaternion() const;
    const Math::Rectangle& getRectangle() const;
    Math::Matrix getMatrix() const;
    const Math::Color& getColor() const;
    Math::UnitOfMeasure* getUnitOfMeasure() const;
    const ValueList& getList() const;
    ValueMap& getMap() const;
    Base::RefCounted* getRefCounted() const;
    Base::Serializable* getSerializable() const;
    Base::Object* getObject() const;
    Tools::Buffer& getBuffer() const;
    SerializableStream* getSerializableStream() const;

    bool getAsBool() const;
    int getAsInteger() const;
    float getAsFloat() const;
    std::string getAsString() const;
    Math::Vector2 getAsVector2() const;
    Math::Vector3 getAsVector3() const;
    Math::Vector4 getAsVector4() const;
    Math::Quaternion getAsQuaternion() const;
    Math::Rectangle getAsRectangle() const;
    Math::Color getAsColor() const;

    bool operator==(const Variant& other) const;
    Variant operator+(const Variant& other) const;
    Variant lerp(const Variant& other, float t) const;

    const Variant& operator[](unsigned int index) const;
    Variant& operator[](unsigned int index);
    const Variant& operator[](const std::string& key) const;
    Variant& operator[](const std::string& key);
    const Variant& operator[](const char* key) const { return (*this)[std::string(key)]; }
    Variant& operator[](const char* key) { return (*this)[std::string(key)]; }
    const Variant& operator[](int index) const { return (*this)[static_cast<unsigned int>(index)]; }
    Variant& operator[](int index) { return (*this)[static_cast<unsigned int>(index)]; }

    /// Binary form. Throws "Unable to save value type: " + code for kinds without one.
    void write(Base::Stream& stream) const;
    /// Reads one value in the binary form. With createObjects false, embedded objects are
    /// never created: they are kept as SerializableStream holders (for data from outside).
    void read(const Base::Stream& stream, bool createObjects = true);
    /// Reads one value in the older binary form.
    void readLegacy(const Base::Stream& stream, bool createObjects = true);

    void writeJSON(std::string& out, const std::string& name, const std::string& indent, bool typed) const;
    void writeXML(std::string& out, const std::string& name, const std::string& indent) const;

private:
    union Payload {
        Payload() : pointer(nullptr) {}
        ~Payload() {}
        bool flag;
        int32_t integer;
        float real;
        double real64;
        Math::Vector2 vector2;
        Math::Vector3 vector3;
        Math::Vector4 vector4;
        Math::Quaternion quaternion;
        Math::Rectangle rectangle;
        Math::Color color;
        void* pointer; // referenced object (as its RefCounted part) or weak slot
        std::string string; // constructed and destroyed by Variant as its type says
        Math::Matrix* matrix;
        ValueList* list;
        ValueMap* map;
        Tools::Buffer* buffer;
    };

    void clear();
    void copyFrom(const Variant& other);
    void takeFrom(Variant& other) noexcept;
    void setReference(ValueType type, Base::RefCounted* object);
    Base::RefCounted* referencedObject() const { return static_cast<Base::RefCounted*>(mPayload.pointer); }
    void readCurrent(const Base::Stream& stream, bool createObjects, int depth);
    void setReadBuffer(const Base::Stream& stream, uint32_t size);
    void setReadString(const Base::Stream& stream);
    void readOlder(const Base::Stream& stream, bool createObjects, int depth);
    void readEmbeddedObject(const Base::Stream& stream, ValueType kind, bool createObjects, int depth);
    void writeXMLInto(std::string& out, const std::string& name, const std::string& indent) const;
    /// name is null for a list element; a map entry's key is written even when it is empty.
    /// On a failure the text is cut back so that nothing of this value stays.
    void writeJSONEntry(std::string& out, const std::string* name, const std::string& indent, bool typed) const;
    void writeJSONTo(std::string& out, const std::string* name, std::string& indent, bool typed) const;

    ValueType mType = ValueType::None;
    Payload mPayload;

    friend class VariantStreamAccess;
    friend void writeValueMapToJSON(const ValueMap& map, std::string& text, bool typed);
};

class Variant::SerializableStream : public Base::RefCounted {
public:
    SerializableStream();
    ~SerializableStream() override;

    Tools::Buffer& getBuffer() const { return *mBuffer; }
    const std::string& getClassName() const { return mClassName; }
    void setClassName(const std::string& name) { mClassName = name; }
    int32_t getStoredType() const { return mStoredType; }
    void setStoredType(int32_t type) { mStoredType = type; }

private:
    RefPointer<Tools::Buffer> mBuffer;
    std::string mClassName;
    int32_t mStoredType = static_cast<int32_t>(ValueType::Serializable);
};

} // namespace ZylEngine::Tools

#include "ZylEngine/Tools/ValueMap.h"
