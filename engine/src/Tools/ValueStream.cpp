#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "ZylEngine/Base/Object.h"
#include "ZylEngine/Base/Serializable.h"
#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Math/UnitOfMeasure.h"
#include "ZylEngine/Tools/Buffer.h"
#include "ZylEngine/Tools/ValueHooks.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ValueInternal.h"

namespace ZylEngine::Tools {

using VT = Variant::ValueType;

// The text of values, read and written where it lies: the entry readers and writers below use it.
class VariantStreamAccess {
public:
    static void setText(Variant& value, const char* text, uint32_t size)
    {
        std::string fresh(text, size);
        if (value.mType != VT::None) // a fresh entry holds nothing to release
            value.clear();
        new (&value.mPayload.string) std::string(std::move(fresh));
        value.mType = VT::String;
    }
    static const std::string& text(const Variant& value) { return value.mPayload.string; }
    static void readCurrent(Variant& value, const Base::Stream& stream, bool createObjects, int depth)
    {
        value.readCurrent(stream, createObjects, depth);
    }
    // Makes value an empty list (room for reserve elements) or map and hands it out to be filled.
    static ValueList& startList(Variant& value, uint32_t reserve)
    {
        Variant fresh;
        fresh.mPayload.list = new ValueList();
        fresh.mType = VT::List;
        fresh.mPayload.list->reserve(reserve);
        value.clear();
        value.takeFrom(fresh);
        return *value.mPayload.list;
    }
    static ValueMap& startMap(Variant& value)
    {
        Variant fresh;
        fresh.mPayload.map = new ValueMap();
        fresh.mType = VT::Map;
        value.clear();
        value.takeFrom(fresh);
        return *value.mPayload.map;
    }
    static ValueList& list(Variant& value) { return *value.mPayload.list; }
    static ValueMap& map(Variant& value) { return *value.mPayload.map; }
};

namespace {

void writeCode(Base::Stream& stream, int8_t code)
{
    stream.writeData(&code, 1);
}

void writeU32(Base::Stream& stream, uint32_t value)
{
    WriteStream<int>(stream, static_cast<int>(value));
}

int8_t readCode(const Base::Stream& stream)
{
    if (const char* byte = stream.readInPlace(1))
        return static_cast<int8_t>(*byte);
    int8_t code = 0;
    stream.readExact(&code, 1, "value type");
    return code;
}

uint32_t readU32(const Base::Stream& stream)
{
    int value = 0;
    ReadStream<int>(stream, value);
    return static_cast<uint32_t>(value);
}

template <size_t N>
void writeFloats(Base::Stream& stream, const float (&values)[N])
{
    stream.writeData(values, static_cast<long>(sizeof(values)));
}

template <size_t N>
void readFloats(const Base::Stream& stream, float (&values)[N])
{
    stream.readExact(values, static_cast<long>(sizeof(values)), "value");
}

// The entry for a key just read, made when missing. Maps are written in key order, so the
// entry almost always belongs at the end: the hint makes that insertion constant time, and a
// key out of order (or already present) is still found by the ordinary search.
// The key is made in the entry itself from what is given (a string, or bytes and their count).
template <class... Key>
ValueMap::iterator insertReadEntry(ValueMap& map, Key&&... key)
{
    // emplace_hint compares the key with the last entry once; try_emplace would search for the
    // place twice. A key already present keeps its entry (the new node is dropped).
    return map.emplace_hint(map.end(), std::piecewise_construct, std::forward_as_tuple(std::forward<Key>(key)...),
                            std::forward_as_tuple());
}

std::string codeText(VT type)
{
    return std::to_string(static_cast<int>(type));
}

// An embedded object: class name, u32 byte count, what its writeStream wrote.
void writeEmbedded(Base::Stream& stream, VT type, const Base::Serializable* object)
{
    if (!object)
        throw Exception("Unable to save value type: " + codeText(type) + " (the value holds no object)");
    IO::MemoryStream payload;
    object->writeStream(payload);
    writeCode(stream, static_cast<int8_t>(type));
    WriteStream<std::string>(stream, object->getClassName());
    writeU32(stream, static_cast<uint32_t>(payload.getSize()));
    if (payload.getSize() > 0)
        stream.writeData(payload.getData(), payload.getSize());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Writing

void Variant::write(Base::Stream& stream) const
{
    const int8_t code = static_cast<int8_t>(mType);
    switch (mType) {
    case VT::None:
        writeCode(stream, code);
        break;
    case VT::Bool: {
        writeCode(stream, code);
        const uint8_t flag = mPayload.flag ? 1 : 0;
        stream.writeData(&flag, 1);
        break;
    }
    case VT::Integer:
    case VT::Long:
        writeCode(stream, code);
        WriteStream<int>(stream, mPayload.integer);
        break;
    case VT::Float:
        writeCode(stream, code);
        stream.writeData(&mPayload.real, 4);
        break;
    case VT::Double:
        writeCode(stream, code);
        stream.writeData(&mPayload.real64, 8);
        break;
    case VT::String:
        writeCode(stream, code);
        WriteStream<std::string>(stream, mPayload.string);
        break;
    case VT::Vector2: {
        writeCode(stream, code);
        const float v[2] = {mPayload.vector2.x, mPayload.vector2.y};
        writeFloats(stream, v);
        break;
    }
    case VT::Vector3: {
        writeCode(stream, code);
        const float v[3] = {mPayload.vector3.x, mPayload.vector3.y, mPayload.vector3.z};
        writeFloats(stream, v);
        break;
    }
    case VT::Quaternion: {
        writeCode(stream, code);
        const Math::Quaternion& q = mPayload.quaternion;
        const float v[4] = {q.x, q.y, q.z, q.w};
        writeFloats(stream, v);
        break;
    }
    case VT::Rectangle: {
        writeCode(stream, code);
        const Math::Rectangle& r = mPayload.rectangle;
        const float v[4] = {r.left, r.right, r.top, r.bottom};
        writeFloats(stream, v);
        break;
    }
    case VT::Color: {
        writeCode(stream, code);
        const Math::Color& c = mPayload.color;
        const float v[4] = {c.r, c.g, c.b, c.a};
        writeFloats(stream, v);
        break;
    }
    case VT::UnitOfMeasure:
        writeEmbedded(stream, mType, getUnitOfMeasure());
        break;
    case VT::Serializable:
    case VT::Object:
        writeEmbedded(stream, mType, getSerializable());
        break;
    case VT::SerializableStream: {
        const SerializableStream* holder = getSerializableStream();
        if (!holder)
            throw Exception("Unable to save value type: " + codeText(mType) + " (the value holds no object)");
        writeCode(stream, static_cast<int8_t>(holder->getStoredType() & 0xFF));
        WriteStream<std::string>(stream, holder->getClassName());
        const Tools::Buffer& bytes = holder->getBuffer();
        writeU32(stream, bytes.getSize());
        if (bytes.getSize() > 0)
            stream.writeData(bytes.get(), bytes.getSize());
        break;
    }
    case VT::List:
        writeCode(stream, code);
        writeU32(stream, static_cast<uint32_t>(mPayload.list->size()));
        for (const Variant& element : *mPayload.list)
            element.write(stream);
        break;
    case VT::Map:
        writeCode(stream, code);
        writeValueMapToStream(*mPayload.map, stream);
        break;
    case VT::Buffer:
        writeCode(stream, code);
        writeU32(stream, mPayload.buffer->getSize());
        if (mPayload.buffer->getSize() > 0)
            stream.writeDataInPlace(mPayload.buffer->get(), mPayload.buffer->getSize());
        break;
    default:
        throw Exception("Unable to save value type: " + codeText(mType));
    }
}

namespace {

void putU32At(unsigned char* at, uint32_t value)
{
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
    at[2] = static_cast<unsigned char>(value >> 16);
    at[3] = static_cast<unsigned char>(value >> 24);
}

} // namespace

void writeValueMapToStream(const ValueMap& map, Base::Stream& stream)
{
    writeU32(stream, static_cast<uint32_t>(map.size()));
    // A text entry (the usual content of a message) goes to the stream in one write, or two
    // when its text is long: key length, key, kind and text length together, then the text.
    // The bytes are those of the key and the value written one after the other.
    constexpr size_t Room = 128;
    unsigned char head[Room];
    for (const auto& [key, value] : map) {
        if (value.getType() != VT::String || key.size() + 9 > Room) {
            WriteStream<std::string>(stream, key);
            value.write(stream);
            continue;
        }
        const std::string& text = VariantStreamAccess::text(value);
        putU32At(head, static_cast<uint32_t>(key.size()));
        std::memcpy(head + 4, key.data(), key.size());
        head[4 + key.size()] = static_cast<unsigned char>(VT::String);
        putU32At(head + 5 + key.size(), static_cast<uint32_t>(text.size()));
        const size_t used = key.size() + 9;
        if (used + text.size() <= Room) {
            std::memcpy(head + used, text.data(), text.size());
            stream.writeData(head, static_cast<long>(used + text.size()));
            continue;
        }
        stream.writeData(head, static_cast<long>(used));
        stream.writeDataInPlace(text.data(), static_cast<long>(text.size()));
    }
}

// ---------------------------------------------------------------------------------------------
// Reading

namespace {

// Nesting of the values being read on this thread, carried across embedded objects: an
// object's own readStream reads its values through Variant::read, which starts from here.
thread_local int tEmbeddedDepth = 0;

class EmbeddedDepthScope {
public:
    explicit EmbeddedDepthScope(int depth) : mSaved(tEmbeddedDepth) { tEmbeddedDepth = depth; }
    ~EmbeddedDepthScope() { tEmbeddedDepth = mSaved; }
    EmbeddedDepthScope(const EmbeddedDepthScope&) = delete;
    EmbeddedDepthScope& operator=(const EmbeddedDepthScope&) = delete;

private:
    int mSaved;
};

// Set while a safe class reads its own bytes from outside: the values inside it obey the same
// rule as the bytes around it, whatever its readStream asks for.
thread_local bool tOutsideBytes = false;

class OutsideBytesScope {
public:
    OutsideBytesScope() : mSaved(tOutsideBytes) { tOutsideBytes = true; }
    ~OutsideBytesScope() { tOutsideBytes = mSaved; }
    OutsideBytesScope(const OutsideBytesScope&) = delete;
    OutsideBytesScope& operator=(const OutsideBytesScope&) = delete;

private:
    bool mSaved;
};

// The budget of the payload being read on this thread (null when none is in force).
thread_local long long* tReadBudget = nullptr;

// What one entry of a map takes: the entry with its key and value, and the tree's links.
constexpr long long MapEntryCost = static_cast<long long>(sizeof(ValueMap::value_type)) + 48;
constexpr long long ListSlotCost = static_cast<long long>(sizeof(Variant));
constexpr long long ContainerCost = 64;
constexpr long long ObjectCost = 256;
// Texts up to this long live inside their string; longer ones take a block of their own.
constexpr uint32_t InlineText = 15;

[[noreturn]] void refuseRead()
{
    throw Exception("Unable to read value: the values would take more memory than their bytes allow");
}

void chargeRead(long long count, long long each)
{
    if (!tReadBudget)
        return;
    // Checked before it is taken, so no product can overflow: counts come from the bytes.
    if (count <= 0)
        return;
    if (count > *tReadBudget / each)
        refuseRead();
    *tReadBudget -= count * each;
}

// What a text of this size takes beyond its string.
long long textCost(uint64_t size)
{
    return size > InlineText ? static_cast<long long>(size) + 1 : 0;
}

void chargeText(uint64_t size)
{
    if (size > InlineText)
        chargeRead(static_cast<long long>(size) + 1, 1);
}

} // namespace

ValueReadBudget::ValueReadBudget(long long& bytesLeft) : mSaved(tReadBudget)
{
    tReadBudget = &bytesLeft;
}

ValueReadBudget::~ValueReadBudget()
{
    tReadBudget = mSaved;
}

long long ValueReadBudget::forPayload(unsigned long long payloadBytes)
{
    constexpr long long Least = 1ll << 20;
    const long long threeTimes = static_cast<long long>(std::min<unsigned long long>(payloadBytes, 1ull << 40)) * 3;
    return std::max(threeTimes, Least);
}

void ValueReadBudget::checkMapEntries(long long count)
{
    if (!tReadBudget)
        return;
    long long left = *tReadBudget;
    ValueReadBudget trial(left);
    chargeRead(count, MapEntryCost);
}

void Variant::read(const Base::Stream& stream, bool createObjects)
{
    readCurrent(stream, createObjects && !tOutsideBytes, tEmbeddedDepth);
}

void Variant::readLegacy(const Base::Stream& stream, bool createObjects)
{
    readOlder(stream, createObjects && !tOutsideBytes, tEmbeddedDepth);
}

void Variant::readEmbeddedObject(const Base::Stream& stream, ValueType kind, bool createObjects, int depth)
{
    // Mended: the nesting count restarted inside every embedded object, so objects holding
    // objects recursed without limit; the one limit now spans them.
    if (depth >= MaxValueNesting)
        throw Exception("Unable to read value: objects nested too deeply");
    std::string className;
    ReadStream<std::string>(stream, className);
    const uint32_t size = readU32(stream);
    if (static_cast<long>(size) > stream.getBytesLeft())
        throw Exception("Unable to read object of type " + className + ": the stream ends inside it");

    chargeText(className.size());
    chargeRead(static_cast<long long>(size) + ObjectCost, 1);
    // Units are created without asking first, so an unknown unit class reports the factory's
    // own error; objects of unknown classes are kept as their bytes. Bytes from outside create
    // only the classes registered as safe.
    const bool safe = !createObjects && isSafeValueClass(className);
    const bool create =
        (createObjects || safe) && (kind == ValueType::UnitOfMeasure || valueFactoryExists(className));
    if (!create) {
        RefPointer<SerializableStream> holder(new SerializableStream());
        holder->setClassName(className);
        holder->setStoredType(static_cast<int32_t>(kind));
        holder->getBuffer().allocate(size);
        if (size > 0)
            stream.readExact(holder->getBuffer().get(), size, "object");
        setSerializableStream(holder.get());
        return;
    }

    RefPointer<Base::Serializable> object(valueCreateSerializable(className, ValueMap()));
    if (!object)
        throw Exception("Unable to create object of type " + className);
    if (kind == ValueType::Object && !dynamic_cast<Base::Object*>(object.get()))
        throw Exception("Unable to read object of type " + className + ": the class is not an Object");
    if (kind == ValueType::UnitOfMeasure && !dynamic_cast<Math::UnitOfMeasure*>(object.get()))
        throw Exception("Unable to read object of type " + className + ": the class is not a unit of measure");

    // The bytes are read once, straight into the stream the object reads from.
    IO::MemoryStream payload(static_cast<long>(size));
    if (size > 0)
        stream.readExact(payload.getData(), size, "object");
    {
        EmbeddedDepthScope scope(depth + 1);
        std::optional<OutsideBytesScope> outside;
        if (!createObjects)
            outside.emplace();
        object->readStream(payload);
    }

    Variant fresh;
    fresh.setReference(kind, object.get());
    clear();
    takeFrom(fresh);
}

// The bytes are read straight into the value's own buffer rather than into one that is copied.
void Variant::setReadBuffer(const Base::Stream& stream, uint32_t size)
{
    chargeRead(static_cast<long long>(size) + ContainerCost, 1);
    Variant fresh;
    fresh.mPayload.buffer = new Tools::Buffer(size);
    fresh.mType = VT::Buffer;
    if (size > 0)
        stream.readExact(fresh.mPayload.buffer->get(), size, "buffer");
    clear();
    takeFrom(fresh);
}

// The text is read once and moved into the value's own string: no copy, no temporary value.
void Variant::setReadString(const Base::Stream& stream)
{
    std::string text;
    ReadStream<std::string>(stream, text);
    chargeText(text.size());
    clear();
    new (&mPayload.string) std::string(std::move(text));
    mType = VT::String;
}

void Variant::readCurrent(const Base::Stream& stream, bool createObjects, int depth)
{
    const int8_t code = readCode(stream);
    switch (static_cast<ValueType>(code)) {
    case VT::Bool: {
        uint8_t flag = 0;
        stream.readExact(&flag, 1, "value");
        setBool(flag != 0);
        break;
    }
    case VT::Integer: {
        int value = 0;
        setInteger(ReadStream<int>(stream, value));
        break;
    }
    case VT::Long: {
        int value = 0;
        setLong(ReadStream<int>(stream, value));
        break;
    }
    case VT::Float: {
        float value = 0.0f;
        stream.readExact(&value, 4, "value");
        setFloat(value);
        break;
    }
    case VT::Double: {
        double value = 0.0;
        stream.readExact(&value, 8, "value");
        setDouble(value);
        break;
    }
    case VT::String:
        setReadString(stream);
        break;
    case VT::Vector2: {
        float v[2];
        readFloats(stream, v);
        setVector2(Math::Vector2(v[0], v[1]));
        break;
    }
    case VT::Vector3: {
        float v[3];
        readFloats(stream, v);
        setVector3(Math::Vector3(v[0], v[1], v[2]));
        break;
    }
    case VT::Quaternion: {
        float v[4];
        readFloats(stream, v);
        setQuaternion(Math::Quaternion(v[0], v[1], v[2], v[3]));
        break;
    }
    case VT::Rectangle: {
        float v[4]; // left, right, top, bottom
        readFloats(stream, v);
        setRectangle(Math::Rectangle(v[0], v[2], v[1], v[3]));
        break;
    }
    case VT::Color: {
        float v[4];
        readFloats(stream, v);
        setColor(Math::Color(v[0], v[1], v[2], v[3]));
        break;
    }
    case VT::List: {
        if (depth >= MaxValueNesting)
            throw Exception("Unable to read value: lists and maps nested too deeply");
        const uint32_t count = readU32(stream);
        ValueList list;
        if (tReadBudget) {
            // Charged and made whole at once: a list never grows past what it was allowed.
            chargeRead(count, ListSlotCost);
            chargeRead(1, ContainerCost);
            list.reserve(count);
        }
        for (uint32_t i = 0; i < count; ++i) {
            list.emplace_back();
            list.back().readCurrent(stream, createObjects, depth + 1);
        }
        Variant fresh;
        fresh.mPayload.list = new ValueList(std::move(list));
        fresh.mType = VT::List;
        clear();
        takeFrom(fresh);
        break;
    }
    case VT::Map: {
        if (depth >= MaxValueNesting)
            throw Exception("Unable to read value: lists and maps nested too deeply");
        const uint32_t count = readU32(stream);
        chargeRead(count, MapEntryCost);
        chargeRead(1, ContainerCost);
        ValueMap map;
        for (uint32_t i = 0; i < count; ++i) {
            std::string key;
            ReadStream<std::string>(stream, key);
            chargeText(key.size());
            Variant value;
            value.readCurrent(stream, createObjects, depth + 1);
            insertReadEntry(map, std::move(key))->second = std::move(value);
        }
        Variant fresh;
        fresh.mPayload.map = new ValueMap(std::move(map));
        fresh.mType = VT::Map;
        clear();
        takeFrom(fresh);
        break;
    }
    case VT::Serializable:
    case VT::Object:
    case VT::UnitOfMeasure:
        readEmbeddedObject(stream, static_cast<ValueType>(code), createObjects, depth);
        break;
    case VT::Buffer: {
        const uint32_t size = readU32(stream);
        if (static_cast<long>(size) > stream.getBytesLeft())
            throw Exception("Unable to read buffer value: the stream ends inside it");
        setReadBuffer(stream, size);
        break;
    }
    default:
        // None and codes without a binary form: nothing more is read.
        break;
    }
}

void Variant::readOlder(const Base::Stream& stream, bool createObjects, int depth)
{
    const int8_t code = readCode(stream);
    switch (code) {
    case 1:
        setReadString(stream);
        break;
    case 2: {
        float value = 0.0f;
        stream.readExact(&value, 4, "value");
        setFloat(value);
        break;
    }
    case 3: {
        int value = 0;
        setInteger(ReadStream<int>(stream, value));
        break;
    }
    case 7: {
        float v[3];
        readFloats(stream, v);
        setVector3(Math::Vector3(v[0], v[1], v[2]));
        break;
    }
    case 8: {
        float v[2];
        readFloats(stream, v);
        setVector2(Math::Vector2(v[0], v[1]));
        break;
    }
    case 9: {
        float v[4];
        readFloats(stream, v);
        setRectangle(Math::Rectangle(v[0], v[2], v[1], v[3]));
        break;
    }
    case 10: {
        float v[4];
        readFloats(stream, v);
        setColor(Math::Color(v[0], v[1], v[2], v[3]));
        break;
    }
    case 11: {
        uint8_t flag = 0;
        stream.readExact(&flag, 1, "value");
        setBool(flag != 0);
        break;
    }
    case 12: {
        if (depth >= MaxValueNesting)
            throw Exception("Unable to read value: lists and maps nested too deeply");
        const uint32_t count = readU32(stream);
        ValueList list;
        if (tReadBudget) {
            // Charged and made whole at once: a list never grows past what it was allowed.
            chargeRead(count, ListSlotCost);
            chargeRead(1, ContainerCost);
            list.reserve(count);
        }
        for (uint32_t i = 0; i < count; ++i) {
            list.emplace_back();
            list.back().readOlder(stream, createObjects, depth + 1);
        }
        Variant fresh;
        fresh.mPayload.list = new ValueList(std::move(list));
        fresh.mType = VT::List;
        clear();
        takeFrom(fresh);
        break;
    }
    case 13: {
        float v[4];
        readFloats(stream, v);
        setQuaternion(Math::Quaternion(v[0], v[1], v[2], v[3]));
        break;
    }
    case 15:
        readEmbeddedObject(stream, VT::Object, createObjects, depth);
        break;
    case 16: {
        if (depth >= MaxValueNesting)
            throw Exception("Unable to read value: lists and maps nested too deeply");
        const uint32_t count = readU32(stream);
        chargeRead(count, MapEntryCost);
        chargeRead(1, ContainerCost);
        ValueMap map;
        for (uint32_t i = 0; i < count; ++i) {
            std::string key;
            ReadStream<std::string>(stream, key);
            chargeText(key.size());
            Variant value;
            value.readOlder(stream, createObjects, depth + 1);
            insertReadEntry(map, std::move(key))->second = std::move(value);
        }
        Variant fresh;
        fresh.mPayload.map = new ValueMap(std::move(map));
        fresh.mType = VT::Map;
        clear();
        takeFrom(fresh);
        break;
    }
    case 19: {
        double value = 0.0;
        stream.readExact(&value, 8, "value");
        setDouble(value);
        break;
    }
    case 21: {
        int value = 0;
        setLong(ReadStream<int>(stream, value));
        break;
    }
    case 90:
        readEmbeddedObject(stream, VT::Serializable, createObjects, depth);
        break;
    case 92: {
        const uint32_t size = readU32(stream);
        if (static_cast<long>(size) > stream.getBytesLeft())
            throw Exception("Unable to read buffer value: the stream ends inside it");
        setReadBuffer(stream, size);
        break;
    }
    default:
        break;
    }
}

namespace {

uint32_t u32At(const char* bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

} // namespace

// Text entries (the usual content of a message) are read straight from a stream over memory.
// Anything else (another kind, a length past the end or over the limit) is left to the
// ordinary reader, which reads it or reports it exactly as it always does.
namespace {

// Reads the text entries; charged says whether each entry is charged to the budget here (the
// entries of a counted map were charged with their count).
int readTextEntries(const Base::Stream& stream, ValueMap& map, int count, bool charged)
{
    const char* const start = stream.readInPlace(0);
    if (!start)
        return 0;
    const char* at = start;
    const char* const end = start + stream.getBytesLeft();
    long long* const budget = tReadBudget;
    int done = 0;
    while (done < count && end - at >= 4) {
        const uint32_t keySize = u32At(at);
        if (keySize > Base::MaxStreamStringLength || static_cast<uint64_t>(end - at) < uint64_t(keySize) + 9)
            break;
        const char* const key = at + 4;
        const char* const code = key + keySize;
        if (static_cast<VT>(*code) != VT::String)
            break;
        const uint32_t textSize = u32At(code + 1);
        const char* const text = code + 5;
        if (textSize > Base::MaxStreamStringLength || static_cast<uint64_t>(end - text) < textSize)
            break;
        // One charge for the entry, its key and its text: refused exactly when the three
        // charged in turn would be, the budget looked up once for all the entries.
        if (budget) {
            const long long cost = (charged ? MapEntryCost : 0) + textCost(keySize) + textCost(textSize);
            if (cost > *budget)
                refuseRead();
            *budget -= cost;
        }
        VariantStreamAccess::setText(insertReadEntry(map, key, static_cast<size_t>(keySize))->second, text, textSize);
        at = text + textSize;
        ++done;
    }
    stream.readInPlace(at - start);
    return done;
}

} // namespace

int readValueMapTextEntries(const Base::Stream& stream, ValueMap& map, int count)
{
    return readTextEntries(stream, map, count, true);
}

void readValueMapFromStream(const Base::Stream& stream, ValueMap& map, bool createObjects)
{
    int count = 0;
    ReadStream<int>(stream, count);
    readValueMapEntries(stream, map, count, createObjects);
}

void readValueMapEntries(const Base::Stream& stream, ValueMap& map, int count, bool createObjects)
{
    chargeRead(count, MapEntryCost);
    for (int i = 0; i < count; ++i) {
        i += readTextEntries(stream, map, count - i, false);
        if (i == count)
            break;
        std::string key;
        ReadStream<std::string>(stream, key);
        chargeText(key.size());
        insertReadEntry(map, std::move(key))->second.read(stream, createObjects);
    }
}

ValueMapSliceReader::ValueMapSliceReader(ValueMap& target, int count, bool createObjects)
    : mTarget(&target), mEntriesLeft(std::max(count, 0)), mCreateObjects(createObjects)
{
}

// A list or a map gets its count read and charged here, as the whole-value reader charges it,
// and becomes a level whose elements later calls read; any other value is read at once.
void ValueMapSliceReader::readValue(Variant& slot, const Base::Stream& stream, bool createObjects, int depth)
{
    const char* next = stream.getBytesLeft() > 0 ? stream.readInPlace(0) : nullptr;
    const VT code = next ? static_cast<VT>(*next) : VT::None;
    if (code != VT::List && code != VT::Map) {
        VariantStreamAccess::readCurrent(slot, stream, createObjects, depth);
        return;
    }
    if (depth >= MaxValueNesting)
        throw Exception("Unable to read value: lists and maps nested too deeply");
    stream.readInPlace(1);
    const uint32_t count = readU32(stream);
    if (code == VT::List) {
        uint32_t room = 0;
        if (tReadBudget) {
            chargeRead(count, ListSlotCost);
            chargeRead(1, ContainerCost);
            room = count;
        }
        VariantStreamAccess::startList(slot, room);
    } else {
        chargeRead(count, MapEntryCost);
        chargeRead(1, ContainerCost);
        VariantStreamAccess::startMap(slot);
    }
    mLevels.push_back({&slot, count, depth});
}

bool ValueMapSliceReader::read(const Base::Stream& stream, int values)
{
    const bool createObjects = mCreateObjects && !tOutsideBytes;
    int done = 0;
    while (done < values) {
        if (mLevels.empty()) {
            if (mEntriesLeft <= 0)
                break;
            const int texts = readTextEntries(stream, *mTarget, std::min(mEntriesLeft, values - done), true);
            mEntriesLeft -= texts;
            done += texts;
            if (mEntriesLeft <= 0 || done >= values)
                break;
            std::string key;
            ReadStream<std::string>(stream, key);
            chargeRead(1, MapEntryCost);
            chargeText(key.size());
            --mEntriesLeft;
            ++done;
            readValue(insertReadEntry(*mTarget, std::move(key))->second, stream, createObjects, tEmbeddedDepth);
            continue;
        }
        Level& level = mLevels.back();
        if (level.left == 0) {
            mLevels.pop_back();
            continue;
        }
        --level.left;
        ++done;
        Variant& container = *level.container;
        const int depth = level.depth + 1;
        // The level may be moved by the push of an inner one: nothing of it is used below.
        if (container.getType() == VT::List) {
            ValueList& list = VariantStreamAccess::list(container);
            list.emplace_back();
            readValue(list.back(), stream, createObjects, depth);
        } else {
            std::string key;
            ReadStream<std::string>(stream, key);
            chargeText(key.size());
            readValue(insertReadEntry(VariantStreamAccess::map(container), std::move(key))->second, stream,
                      createObjects, depth);
        }
    }
    while (!mLevels.empty() && mLevels.back().left == 0)
        mLevels.pop_back();
    return isDone();
}

} // namespace ZylEngine::Tools
