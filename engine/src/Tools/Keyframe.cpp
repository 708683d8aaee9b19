/*
 * Stores a value at a point in time and converts it to and from a tagged binary form. writeStream
 * puts out the time, the interpolation and two ease flags, ten bytes in all, then hands the value
 * to writeLegacyValue, which writes a one-byte code and a payload that depends on it. Lists and
 * maps call writeLegacyValue again for their elements, so values can nest. readStream takes the
 * fields back in the same order and leaves the value to Variant::readLegacy. The selection flag is
 * copied between keyframes but not written.
 */
#include "ZylEngine/Tools/Keyframe.h"

#include <string>

#include "ZylEngine/Base/Serializable.h"
#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Quaternion.h"
#include "ZylEngine/Math/Rectangle.h"
#include "ZylEngine/Math/UnitOfMeasure.h"
#include "ZylEngine/Math/Vector2.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Tools/Buffer.h"
#include "ZylEngine/Tools/ValueMap.h"

namespace ZylEngine::Tools {

using VT = Variant::ValueType;

namespace {

// Codes of the older value table.
enum LegacyCode : uint8_t {
    // These numbers go into the stream as the first byte of a value, so changing one means that
    // data already written is misread. They are kept apart from the numbers of Variant::ValueType.
    LegacyNone = 0,
    LegacyString = 1,
    LegacyFloat = 2,
    LegacyInteger = 3,
    LegacyVector3 = 7,
    LegacyVector2 = 8,
    LegacyRectangle = 9,
    LegacyColor = 10,
    LegacyBool = 11,
    LegacyList = 12,
    LegacyQuaternion = 13,
    LegacyObject = 15,
    LegacyMap = 16,
    LegacyDouble = 19,
    LegacyLong = 21,
    LegacySerializable = 90,
    LegacyBuffer = 92,
};

void writeCode(Base::Stream& stream, uint8_t code)
{
    stream.writeData(&code, 1);
}

// The cast keeps the bits, so a count above 2147483647 goes out as a negative int.
void writeU32(Base::Stream& stream, uint32_t value)
{
    WriteStream<int>(stream, static_cast<int>(value));
}

// No length is written; the code in front of the floats has to tell a reader how many follow.
template <size_t N>
void writeFloats(Base::Stream& stream, const float (&values)[N])
{
    stream.writeData(values, static_cast<long>(sizeof(values)));
}

// The size goes out even when it is 0, so a reader can tell where the payload ends.
void writeBytes(Base::Stream& stream, const void* data, uint32_t size)
{
    writeU32(stream, size);
    if (size > 0)
        stream.writeData(data, static_cast<long>(size));
}

std::string unsavable(VT type, const char* detail = "")
{
    return "Unable to save value type: " + std::to_string(static_cast<int>(type)) + detail;
}

// Writes the code, the class name, the payload size and the payload, in that order. A null object
// is refused before anything reaches the stream.
void writeEmbedded(Base::Stream& stream, uint8_t code, VT type, const Base::Serializable* object)
{
    if (!object)
        throw Exception(unsavable(type, " (the value holds no object)"));
    // The object is written to memory first because its size has to precede it. An object that
    // throws while being written therefore leaves nothing of itself in the target stream.
    IO::MemoryStream payload;
    object->writeStream(payload);
    writeCode(stream, code);
    WriteStream<std::string>(stream, object->getClassName());
    writeBytes(stream, payload.getData(), static_cast<uint32_t>(payload.getSize()));
}

} // namespace

Keyframe::Keyframe(float time, const Variant& value, KeyframeInterpolationType interpolation, bool easeIn,
                   bool easeOut)
    : time(time), interpolation(interpolation), easeIn(easeIn), easeOut(easeOut), value(value)
{
}

// The RefCounted base starts fresh, so the new keyframe takes over none of the other's counting
// state.
Keyframe::Keyframe(const Keyframe& other)
    : RefCounted(), time(other.time), interpolation(other.interpolation), easeIn(other.easeIn),
      easeOut(other.easeOut), value(other.value), mSelected(other.mSelected)
{
}

Keyframe& Keyframe::operator=(const Keyframe& other)
{
    if (this != &other) {
        time = other.time;
        interpolation = other.interpolation;
        easeIn = other.easeIn;
        easeOut = other.easeOut;
        value = other.value;
        mSelected = other.mSelected;
    }
    return *this;
}

void Keyframe::writeStream(Base::Stream& stream) const
{
    stream.writeData(&time, 4);
    const uint32_t type = static_cast<uint32_t>(interpolation);
    stream.writeData(&type, 4);
    // Each flag takes one byte, 0 or 1; readStream accepts any nonzero byte as set.
    const uint8_t flags[2] = {static_cast<uint8_t>(easeIn ? 1 : 0), static_cast<uint8_t>(easeOut ? 1 : 0)};
    stream.writeData(flags, 2);
    writeLegacyValue(stream, value);
}

void Keyframe::readStream(const Base::Stream& stream)
{
    // The fields are read into locals, so the members change only after all three reads have
    // returned.
    float t = 0.0f;
    stream.readExact(&t, 4, "keyframe time");
    uint32_t type = 0;
    stream.readExact(&type, 4, "keyframe interpolation");
    uint8_t flags[2] = {0, 0};
    stream.readExact(flags, 2, "keyframe ease flags");
    time = t;
    interpolation = static_cast<KeyframeInterpolationType>(type);
    easeIn = flags[0] != 0;
    easeOut = flags[1] != 0;
    value.readLegacy(stream);
}

// Throws for a type that has no code and for an object type that holds nothing. If this happens
// inside a list or map, the count and the elements before it are already in the stream.
void Keyframe::writeLegacyValue(Base::Stream& stream, const Variant& value)
{
    switch (value.getType()) {
    case VT::None:
        writeCode(stream, LegacyNone);
        break;
    case VT::String:
        writeCode(stream, LegacyString);
        WriteStream<std::string>(stream, value.getString());
        break;
    case VT::Float: {
        writeCode(stream, LegacyFloat);
        const float f = value.getFloat();
        stream.writeData(&f, 4);
        break;
    }
    case VT::Integer:
        writeCode(stream, LegacyInteger);
        WriteStream<int>(stream, value.getInteger());
        break;
    case VT::Long:
        // Uses the same int writer as Integer, so only the code tells the two apart.
        writeCode(stream, LegacyLong);
        WriteStream<int>(stream, static_cast<int>(value.getLong()));
        break;
    case VT::Double: {
        writeCode(stream, LegacyDouble);
        const double d = value.getDouble();
        stream.writeData(&d, 8);
        break;
    }
    case VT::Bool: {
        writeCode(stream, LegacyBool);
        const uint8_t flag = value.getBool() ? 1 : 0;
        stream.writeData(&flag, 1);
        break;
    }
    case VT::Vector2: {
        writeCode(stream, LegacyVector2);
        const Math::Vector2& v = value.getVector2();
        const float f[2] = {v.x, v.y};
        writeFloats(stream, f);
        break;
    }
    case VT::Vector3: {
        writeCode(stream, LegacyVector3);
        const Math::Vector3& v = value.getVector3();
        const float f[3] = {v.x, v.y, v.z};
        writeFloats(stream, f);
        break;
    }
    case VT::Quaternion: {
        writeCode(stream, LegacyQuaternion);
        const Math::Quaternion& q = value.getQuaternion();
        const float f[4] = {q.x, q.y, q.z, q.w};
        writeFloats(stream, f);
        break;
    }
    case VT::Rectangle: {
        writeCode(stream, LegacyRectangle);
        const Math::Rectangle& r = value.getRectangle();
        // Left and right come before top and bottom, and a reader has to follow that order.
        const float f[4] = {r.left, r.right, r.top, r.bottom};
        writeFloats(stream, f);
        break;
    }
    case VT::Color: {
        writeCode(stream, LegacyColor);
        const Math::Color& c = value.getColor();
        const float f[4] = {c.r, c.g, c.b, c.a};
        writeFloats(stream, f);
        break;
    }
    case VT::List:
        writeCode(stream, LegacyList);
        // A list of two true flags becomes code 12, the count 2, then 11 and 1 twice.
        writeU32(stream, static_cast<uint32_t>(value.getList().size()));
        for (const Variant& element : value.getList())
            writeLegacyValue(stream, element);
        break;
    case VT::Map:
        writeCode(stream, LegacyMap);
        writeU32(stream, static_cast<uint32_t>(value.getMap().size()));
        for (const auto& [key, element] : value.getMap()) {
            // Keys are plain strings and carry no code, unlike the elements.
            WriteStream<std::string>(stream, key);
            writeLegacyValue(stream, element);
        }
        break;
    case VT::Buffer: {
        writeCode(stream, LegacyBuffer);
        const Buffer& buffer = value.getBuffer();
        writeBytes(stream, buffer.get(), buffer.getSize());
        break;
    }
    case VT::Object:
        writeEmbedded(stream, LegacyObject, value.getType(), value.getSerializable());
        break;
    case VT::Serializable:
        writeEmbedded(stream, LegacySerializable, value.getType(), value.getSerializable());
        break;
    case VT::UnitOfMeasure:
        // Shares its code with Serializable; the class name written after it tells them apart.
        writeEmbedded(stream, LegacySerializable, value.getType(), value.getUnitOfMeasure());
        break;
    case VT::SerializableStream: {
        const Variant::SerializableStream* holder = value.getSerializableStream();
        if (!holder)
            throw Exception(unsavable(value.getType(), " (the value holds no object)"));
        // The holder already has the class name and the serialised bytes, so they go out unchanged
        // in the same layout as writeEmbedded uses. A stored type equal to the number of Variant's
        // Object selects code 15, and anything else gets 90.
        const bool asObject = holder->getStoredType() == static_cast<int32_t>(VT::Object);
        writeCode(stream, asObject ? LegacyObject : LegacySerializable);
        WriteStream<std::string>(stream, holder->getClassName());
        const Buffer& bytes = holder->getBuffer();
        writeBytes(stream, bytes.get(), bytes.getSize());
        break;
    }
    default:
        throw Exception(unsavable(value.getType()));
    }
}

} // namespace ZylEngine::Tools
