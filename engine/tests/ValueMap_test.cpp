#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <utility>

#include "ZylEngine/Base/Object.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Math/UnitOfMeasure.h"
#include "ZylEngine/Tools/Buffer.h"
#include "ZylEngine/Tools/ValueHooks.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "CopyingStream.h"

using namespace ZylEngine;
using namespace ZylEngine::Tools;
using VT = Variant::ValueType;

namespace {

std::vector<uint8_t> bytesOf(const IO::MemoryStream& stream)
{
    const auto* data = reinterpret_cast<const uint8_t*>(stream.getData());
    return std::vector<uint8_t>(data, data + stream.getSize());
}

std::vector<uint8_t> hex(const std::string& text)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < text.size(); i += 3)
        out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

std::string messageOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Exception& e) {
        return e.getMessage();
    }
    return "<no exception>";
}

// A serialisable class that stores one integer, and one that is a Serializable but no Object.
struct Counter : Base::Object {
    int count = 0;
    std::string getClassName() const override { return "Test.Counter"; }
    void writeStream(Base::Stream& stream) const override { WriteStream<int>(stream, count); }
    void readStream(const Base::Stream& stream) override { ReadStream<int>(stream, count); }
    void getValueList(std::vector<ObjectValueEntry>& entries) const override
    {
        entries.emplace_back("count", "int", "Count", "");
    }
    void setValue(const std::string&, const Variant& value) override { count = value.getInteger(); }
    Variant getValue(const std::string&) const override { return Variant(count); }
    void writeToValueMap(ValueMap& out) const override { out["count"] = Variant(count); }
};

struct Plain : Base::Serializable {
    std::string getClassName() const override { return "Test.Plain"; }
    void writeStream(Base::Stream&) const override {}
    void readStream(const Base::Stream&) override {}
};

class TestFactory {
public:
    TestFactory()
    {
        ValueHooks hooks;
        hooks.factoryExists = [](const std::string& name) { return name == "Test.Counter" || name == "Test.Plain"; };
        hooks.createSerializable = [](const std::string& name, const ValueMap&) -> Base::Serializable* {
            if (name == "Test.Counter")
                return new Counter();
            if (name == "Test.Plain")
                return new Plain();
            throw Exception("A Factory has not been provided for type " + name);
        };
        setValueHooks(hooks);
    }
    ~TestFactory() { setValueHooks(ValueHooks()); }
};

} // namespace

TEST(ValueMapBinary, WritesTheExactBytesAndReadsBack)
{
    ValueMap map;
    map["b"] = Variant(true);
    map["i"] = Variant(1);
    map["l"] = Variant(ValueList{Variant(1), Variant("ab")});
    map["m"] = Variant(ValueMap());
    map["s"] = Variant("ab");
    map["v"] = Variant(Math::Vector3(1, 2, 3));

    IO::MemoryStream stream;
    writeValueMapToStream(map, stream);
    const std::vector<uint8_t> expected = hex(
        "06 00 00 00 "
        "01 00 00 00 62 0A 01 "
        "01 00 00 00 69 14 01 00 00 00 "
        "01 00 00 00 6C 46 02 00 00 00 14 01 00 00 00 28 02 00 00 00 61 62 "
        "01 00 00 00 6D 47 00 00 00 00 "
        "01 00 00 00 73 28 02 00 00 00 61 62 "
        "01 00 00 00 76 33 00 00 80 3F 00 00 00 40 00 00 40 40 ");
    EXPECT_EQ(bytesOf(stream), expected);

    stream.seek(0);
    ValueMap back;
    readValueMapFromStream(stream, back);
    ASSERT_EQ(back.size(), map.size());
    EXPECT_TRUE(back["b"].getBool());
    EXPECT_EQ(back["i"].getInteger(), 1);
    EXPECT_EQ(back["l"][1u].getString(), "ab");
    EXPECT_TRUE(back["m"].getMap().empty());
    EXPECT_EQ(back["s"].getString(), "ab");
    EXPECT_EQ(back["v"].getVector3(), Math::Vector3(1, 2, 3));
}

// Text entries are written in one or two writes: the bytes stay those of the key and the value
// written one after the other, at every size around the writer's limits.
TEST(ValueMapBinary, TextEntriesWriteTheBytesOfKeyAndValue)
{
    ValueMap map;
    map["a"] = Variant("");
    map["b"] = Variant(std::string(118, 'b')); // with its key and lengths exactly 128 bytes
    map["c"] = Variant(std::string(119, 'c'));
    map["d"] = Variant(std::string(5000, 'd'));
    map[std::string(119, 'k')] = Variant("key of 119");
    map[std::string(120, 'l')] = Variant("key of 120");
    map["m"] = Variant(7);
    map["n"] = Variant(ValueMap{{"inner", Variant(std::string(300, 'i'))}});
    map["\xc3\xbc"] = Variant("\xc3\xa9");
    IO::MemoryStream written;
    writeValueMapToStream(map, written);
    IO::MemoryStream expected;
    WriteStream<int>(expected, static_cast<int>(map.size()));
    for (const auto& [key, value] : map) {
        WriteStream<std::string>(expected, key);
        value.write(expected);
    }
    EXPECT_EQ(bytesOf(written), bytesOf(expected));
}

TEST(ValueMapBinary, EveryKindWithAFormRoundTrips)
{
    Tools::Buffer bytes;
    const unsigned char raw[] = {0, 1, 2, 255};
    bytes.setCopy(raw, 4);
    const Variant values[] = {
        Variant(),
        Variant(-5L),
        Variant(2.5f),
        Variant(0.1),
        Variant(Math::Vector2(1, 2)),
        Variant(Math::Quaternion(1, 2, 3, 4)),
        Variant(Math::Rectangle(1, 2, 3, 4)),
        Variant(Math::Color(0.1f, 0.2f, 0.3f, 0.4f)),
        Variant(bytes),
    };
    for (const Variant& value : values) {
        IO::MemoryStream stream;
        value.write(stream);
        stream.seek(0);
        Variant back;
        back.read(stream);
        ASSERT_EQ(back.getType(), value.getType());
        if (value.getType() == VT::Long)
            EXPECT_EQ(back.getLong(), value.getLong());
        else if (value.getType() == VT::Buffer)
            EXPECT_EQ(std::memcmp(back.getBuffer().get(), raw, 4), 0);
        else
            EXPECT_EQ(back.getAsString(), value.getAsString());
        EXPECT_TRUE(stream.getEndOfStream());
    }
    // Rectangles are stored left, right, top, bottom.
    IO::MemoryStream stream;
    Variant(Math::Rectangle(1, 2, 3, 4)).write(stream);
    float stored[4];
    std::memcpy(stored, stream.getData() + 1, 16);
    EXPECT_EQ(stored[1], 3.0f);
}

TEST(ValueMapBinary, KindsWithoutAFormAreRefused)
{
    Variant vector4;
    vector4.setVector4(Math::Vector4(1, 2, 3, 4));
    const std::pair<Variant, const char*> cases[] = {
        {vector4, "Unable to save value type: 52"},
        {Variant(Math::Matrix(true)), "Unable to save value type: 55"},
    };
    for (const auto& [value, text] : cases) {
        ValueMap map;
        map["x"] = value;
        IO::MemoryStream stream;
        EXPECT_EQ(messageOf([&] { writeValueMapToStream(map, stream); }), text);
    }
}

TEST(ValueMapBinary, ReadingKeepsUnnamedEntriesAndFailsCleanlyOnShortInput)
{
    ValueMap source;
    source["a"] = Variant(1);
    IO::MemoryStream stream;
    writeValueMapToStream(source, stream);

    ValueMap target;
    target["keep"] = Variant("x");
    stream.seek(0);
    readValueMapFromStream(stream, target);
    EXPECT_EQ(target.size(), 2u);

    // Cut inside the integer.
    IO::MemoryStream cut(stream.getData(), stream.getSize() - 2);
    ValueMap partial;
    EXPECT_THROW(readValueMapFromStream(cut, partial), Exception);

    // A list that claims far more elements than there are bytes.
    const std::vector<uint8_t> huge = hex("46 FF FF FF 7F ");
    IO::MemoryStream hugeStream(huge.data(), static_cast<long>(huge.size()));
    Variant value(3);
    EXPECT_THROW(value.read(hugeStream), Exception);
    EXPECT_EQ(value.getInteger(), 3);
}

// Bytes from other writers may hold keys out of order or twice: every key is still found and
// the last of a repeated key wins, both at the top and inside a nested map.
TEST(ValueMapBinary, KeysOutOfOrderOrRepeatedReadLikeAssignments)
{
    const std::string entries = "01 00 00 00 63 14 01 00 00 00 "  // c = 1
                                "01 00 00 00 61 14 02 00 00 00 "  // a = 2
                                "01 00 00 00 63 28 01 00 00 00 7A " // c = "z"
                                "01 00 00 00 62 14 03 00 00 00 "; // b = 3
    const std::vector<uint8_t> top = hex("04 00 00 00 " + entries);
    IO::MemoryStream topStream(top.data(), static_cast<long>(top.size()));
    ValueMap map;
    map["b"] = Variant(9);
    map["d"] = Variant(4);
    readValueMapFromStream(topStream, map);
    ASSERT_EQ(map.size(), 4u);
    EXPECT_EQ(map["a"].getInteger(), 2);
    EXPECT_EQ(map["b"].getInteger(), 3);
    EXPECT_EQ(map["c"].getString(), "z");
    EXPECT_EQ(map["d"].getInteger(), 4);

    const std::vector<uint8_t> nested = hex("47 04 00 00 00 " + entries);
    IO::MemoryStream nestedStream(nested.data(), static_cast<long>(nested.size()));
    Variant value;
    value.read(nestedStream);
    const ValueMap& inner = value.getMap();
    ASSERT_EQ(inner.size(), 3u);
    EXPECT_EQ(inner.at("a").getInteger(), 2);
    EXPECT_EQ(inner.at("b").getInteger(), 3);
    EXPECT_EQ(inner.at("c").getString(), "z");
}

// Text entries are taken straight from memory; at every cut of mixed input (text beside other
// kinds, a nested map, keys repeated and out of order) that must give the same entries, the
// same position and the same error as the ordinary reader.
TEST(ValueMapBinary, TextReadInPlaceMatchesTheOrdinaryReader)
{
    ValueMap nested;
    nested["n"] = Variant("inner");
    ValueMap source;
    source["a"] = Variant("x");
    source["b"] = Variant(std::string(300, 'b'));
    source["c"] = Variant(7);
    source["d"] = Variant("");
    source["e"] = Variant(nested);
    source["f"] = Variant("last");
    IO::MemoryStream written;
    writeValueMapToStream(source, written);
    std::vector<uint8_t> mixed = bytesOf(written);
    mixed.push_back(0xEE); // a byte after the map stays unread
    const std::vector<uint8_t> repeated = hex("03 00 00 00 01 00 00 00 63 28 01 00 00 00 7A "
                                              "01 00 00 00 61 28 01 00 00 00 79 "
                                              "01 00 00 00 63 28 02 00 00 00 77 77 ");
    for (const std::vector<uint8_t>* input : {&std::as_const(mixed), &repeated}) {
        for (size_t cut = 0; cut <= input->size(); ++cut) {
            SCOPED_TRACE(cut);
            IO::MemoryStream inPlace(input->data(), static_cast<long>(cut));
            CopyingStream copying(input->data(), static_cast<long>(cut));
            ValueMap fromMemory, fromCopies;
            fromMemory["keep"] = fromCopies["keep"] = Variant(1);
            const std::string memoryError = messageOf([&] { readValueMapFromStream(inPlace, fromMemory); });
            const std::string copyError = messageOf([&] { readValueMapFromStream(copying, fromCopies); });
            EXPECT_EQ(memoryError, copyError);
            IO::MemoryStream a, b;
            writeValueMapToStream(fromMemory, a);
            writeValueMapToStream(fromCopies, b);
            EXPECT_EQ(bytesOf(a), bytesOf(b));
            if (memoryError == "<no exception>") {
                EXPECT_EQ(inPlace.getPosition(), copying.getPosition());
            }
        }
    }
    IO::MemoryStream whole(mixed.data(), static_cast<long>(mixed.size()));
    ValueMap back;
    readValueMapFromStream(whole, back);
    EXPECT_EQ(back["b"].getString(), std::string(300, 'b'));
    EXPECT_EQ(back["e"]["n"].getString(), "inner");
    EXPECT_EQ(whole.getBytesLeft(), 1);
}

// Reading a map a few values per call must give what one whole read gives, for nested lists
// and maps, repeated keys inside an inner map, empty containers and cut input (the same error),
// and no call may read more values than it is given.
TEST(ValueMapBinary, SliceReaderMatchesTheWholeReader)
{
    ValueMap leaf;
    leaf["t"] = Variant("text");
    leaf["n"] = Variant(3.5f);
    ValueList inner{Variant(1), Variant("two"), Variant(leaf), Variant(ValueList{}), Variant(ValueMap{})};
    ValueMap source;
    source["a"] = Variant("x");
    source["list"] = Variant(inner);
    source["map"] = Variant(leaf);
    source["deep"] = Variant(ValueList{Variant(ValueList{Variant(ValueList{Variant(leaf)})})});
    source["z"] = Variant(7);
    IO::MemoryStream written;
    writeValueMapToStream(source, written);
    const std::vector<uint8_t> mixed = bytesOf(written);
    // An inner map whose key repeats: the later value wins, as in the whole reader.
    const std::vector<uint8_t> repeated = hex("02 00 00 00 01 00 00 00 6D 47 03 00 00 00 "
                                              "01 00 00 00 63 46 01 00 00 00 14 01 00 00 00 "
                                              "01 00 00 00 61 14 02 00 00 00 "
                                              "01 00 00 00 63 28 01 00 00 00 7A "
                                              "01 00 00 00 62 14 03 00 00 00 ");
    for (const std::vector<uint8_t>* input : {&mixed, &repeated}) {
        for (int slice : {1, 2, 3, 1000}) {
            for (size_t cut = 4; cut <= input->size(); ++cut) {
                SCOPED_TRACE(testing::Message() << "slice " << slice << " cut " << cut);
                IO::MemoryStream whole(input->data(), static_cast<long>(cut));
                ValueMap expected;
                const std::string wholeError = messageOf([&] { readValueMapFromStream(whole, expected); });
                IO::MemoryStream sliced(input->data(), static_cast<long>(cut));
                int count = 0;
                ReadStream<int>(sliced, count);
                ValueMap actual;
                ValueMapSliceReader reader(actual, count);
                int calls = 0;
                const std::string slicedError = messageOf([&] {
                    while (!reader.read(sliced, slice))
                        ASSERT_LT(++calls, 1000);
                });
                EXPECT_EQ(slicedError, wholeError);
                if (wholeError != "<no exception>")
                    continue;
                EXPECT_TRUE(reader.isDone());
                EXPECT_EQ(sliced.getPosition(), whole.getPosition());
                IO::MemoryStream a, b;
                writeValueMapToStream(expected, a);
                writeValueMapToStream(actual, b);
                EXPECT_EQ(bytesOf(a), bytesOf(b));
                if (input == &mixed && slice == 1) {
                    // 19 values in all (5 entries, 14 inside them), each in a call of its own.
                    EXPECT_EQ(calls + 1, 19);
                }
            }
        }
    }
}

// The slice reader refuses what the whole reader refuses, with the same words: too deep a
// nesting, and containers the payload's budget cannot pay for.
TEST(ValueMapBinary, SliceReaderKeepsTheLimits)
{
    IO::MemoryStream deep;
    const uint8_t head[] = {1, 0, 0, 0, 1, 0, 0, 0, 'd'};
    deep.writeData(head, sizeof head);
    for (int i = 0; i < 300; ++i) {
        const uint8_t level[] = {0x46, 1, 0, 0, 0};
        deep.writeData(level, 5);
    }
    deep.seek(4);
    ValueMap target;
    ValueMapSliceReader reader(target, 1);
    EXPECT_EQ(messageOf([&] {
                  while (!reader.read(deep, 16)) {
                  }
              }),
              "Unable to read value: lists and maps nested too deeply");

    // A list announcing a million slots inside a payload of a few bytes.
    const std::vector<uint8_t> slots = hex("01 00 00 00 6C 46 40 42 0F 00 ");
    IO::MemoryStream stream(slots.data(), static_cast<long>(slots.size()));
    long long budget = 1 << 20;
    ValueReadBudget limit(budget);
    ValueMap big;
    ValueMapSliceReader greedy(big, 1);
    EXPECT_EQ(messageOf([&] { greedy.read(stream, 16); }),
              "Unable to read value: the values would take more memory than their bytes allow");
}

TEST(ValueMapBinary, DeepNestingIsRefused)
{
    IO::MemoryStream stream;
    for (int i = 0; i < 100000; ++i) {
        const uint8_t level[] = {0x46, 1, 0, 0, 0};
        stream.writeData(level, 5);
    }
    stream.seek(0);
    Variant value;
    EXPECT_THROW(value.read(stream), Exception);
}

TEST(ValueMapBinary, NestingLimitSpansEmbeddedObjects)
{
    // An object whose stream holds one value, which may itself be such an object: the nesting
    // count once restarted inside every object, so 100 KB of them overflowed the stack.
    struct Holder : Base::Object {
        Variant held;
        std::string getClassName() const override { return "Test.Holder"; }
        void writeStream(Base::Stream& stream) const override { held.write(stream); }
        void readStream(const Base::Stream& stream) override { held.read(stream); }
        void getValueList(std::vector<ObjectValueEntry>&) const override {}
        void setValue(const std::string&, const Variant&) override {}
        Variant getValue(const std::string&) const override { return held; }
        void writeToValueMap(ValueMap&) const override {}
    };
    ValueHooks hooks;
    hooks.factoryExists = [](const std::string& name) { return name == "Test.Holder"; };
    hooks.createSerializable = [](const std::string&, const ValueMap&) -> Base::Serializable* { return new Holder(); };
    setValueHooks(hooks);

    const auto nested = [](int levels) {
        IO::MemoryStream inner;
        Variant(7).write(inner);
        std::string bytes(inner.getData(), static_cast<size_t>(inner.getSize()));
        for (int i = 0; i < levels; ++i) {
            IO::MemoryStream level;
            const uint8_t code = 100;
            level.writeData(&code, 1);
            WriteStream<std::string>(level, std::string("Test.Holder"));
            WriteStream<uint32_t>(level, static_cast<uint32_t>(bytes.size()));
            level.writeData(bytes.data(), static_cast<long>(bytes.size()));
            bytes.assign(level.getData(), static_cast<size_t>(level.getSize()));
        }
        return bytes;
    };
    const auto readBack = [](const std::string& bytes) {
        IO::MemoryStream in(bytes.data(), static_cast<long>(bytes.size()));
        Variant value;
        value.read(in);
        return value;
    };

    Variant value = readBack(nested(200));
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(value.getType(), VT::Object);
        value = static_cast<Holder*>(value.getObject())->held;
    }
    EXPECT_EQ(value.getInteger(), 7);
    EXPECT_NE(messageOf([&] { readBack(nested(5000)); }).find("nested too deeply"), std::string::npos);

    // Lists inside objects inside lists count as one nesting.
    std::string mixed = nested(0);
    for (int i = 0; i < 5000; ++i) {
        IO::MemoryStream level;
        const uint8_t list[] = {0x46, 1, 0, 0, 0};
        level.writeData(list, 5);
        level.writeData(mixed.data(), static_cast<long>(mixed.size()));
        mixed.assign(level.getData(), static_cast<size_t>(level.getSize()));
        if (i % 2 == 0) {
            IO::MemoryStream object;
            const uint8_t code = 100;
            object.writeData(&code, 1);
            WriteStream<std::string>(object, std::string("Test.Holder"));
            WriteStream<uint32_t>(object, static_cast<uint32_t>(mixed.size()));
            object.writeData(mixed.data(), static_cast<long>(mixed.size()));
            mixed.assign(object.getData(), static_cast<size_t>(object.getSize()));
        }
    }
    EXPECT_NE(messageOf([&] { readBack(mixed); }).find("nested too deeply"), std::string::npos);
    setValueHooks(ValueHooks());
}

TEST(ValueMapBinary, UnknownObjectsKeepTheirBytes)
{
    // Code 100, class name, payload of 3 bytes; no factory is connected.
    const std::vector<uint8_t> bytes = hex("64 08 00 00 00 41 2E 55 6E 6B 6E 6F 77 03 00 00 00 01 02 03 ");
    IO::MemoryStream in(bytes.data(), static_cast<long>(bytes.size()));
    Variant value;
    value.read(in);
    ASSERT_EQ(value.getType(), VT::SerializableStream);
    EXPECT_EQ(value.getSerializableStream()->getClassName(), "A.Unknow");
    Variant copy(value);
    IO::MemoryStream out;
    copy.write(out);
    EXPECT_EQ(bytesOf(out), bytes);
}

TEST(ValueMapBinary, ObjectsAreCreatedOnlyAsTheirExpectedBase)
{
    TestFactory factory;
    // Write a Counter holding 42 as an Object value.
    RefPointer<Counter> counter(new Counter());
    counter->count = 42;
    IO::MemoryStream stream;
    Variant(static_cast<Base::Object*>(counter.get())).write(stream);
    const std::vector<uint8_t> written = bytesOf(stream);
    EXPECT_EQ(written, hex("64 0C 00 00 00 54 65 73 74 2E 43 6F 75 6E 74 65 72 04 00 00 00 2A 00 00 00 "));

    stream.seek(0);
    Variant back;
    back.read(stream);
    ASSERT_EQ(back.getType(), VT::Object);
    EXPECT_EQ(static_cast<Counter*>(back.getObject())->count, 42);

    // With creation switched off the same bytes stay bytes and write back unchanged.
    stream.seek(0);
    Variant kept;
    kept.read(stream, false);
    ASSERT_EQ(kept.getType(), VT::SerializableStream);
    IO::MemoryStream again;
    kept.write(again);
    EXPECT_EQ(bytesOf(again), written);

    // A registered class that is no Object cannot be read as one, nor as a unit.
    for (const char* code : {"64 ", "3D "}) {
        const std::vector<uint8_t> plain = hex(std::string(code) + "0A 00 00 00 54 65 73 74 2E 50 6C 61 69 6E 00 00 00 00 ");
        IO::MemoryStream in(plain.data(), static_cast<long>(plain.size()));
        Variant value(1);
        EXPECT_THROW(value.read(in), Exception) << code;
        EXPECT_EQ(value.getInteger(), 1);
    }
}

// Bytes from outside (read without creating objects) still create the classes registered as
// safe, and inside one of those every other class stays bytes, whatever its reading asks for.
TEST(ValueMapBinary, OutsideBytesCreateOnlySafeClassesAndNothingInsideThem)
{
    struct Safe : Base::Object {
        Variant held;
        std::string getClassName() const override { return "Test.Safe"; }
        void writeStream(Base::Stream& stream) const override { held.write(stream); }
        void readStream(const Base::Stream& stream) override { held.read(stream); } // asks to create
        void getValueList(std::vector<ObjectValueEntry>&) const override {}
        void setValue(const std::string&, const Variant& value) override { held = value; }
        Variant getValue(const std::string&) const override { return held; }
        void writeToValueMap(ValueMap& out) const override { out["held"] = held; }
    };
    ValueHooks hooks;
    hooks.factoryExists = [](const std::string& name) { return name == "Test.Counter" || name == "Test.Safe"; };
    hooks.createSerializable = [](const std::string& name, const ValueMap& values) -> Base::Serializable* {
        if (name == "Test.Counter")
            return new Counter();
        auto* safe = new Safe();
        if (values.count("held"))
            safe->held = values.at("held");
        return safe;
    };
    setValueHooks(hooks);
    registerSafeValueClass("Test.Safe");
    EXPECT_TRUE(isSafeValueClass("Test.Safe"));
    EXPECT_FALSE(isSafeValueClass("Test.Counter"));

    RefPointer<Counter> counter(new Counter());
    counter->count = 5;
    RefPointer<Safe> safe(new Safe());
    safe->held = Variant(static_cast<Base::Object*>(counter.get()));
    ValueMap map;
    map["safe"] = Variant(static_cast<Base::Object*>(safe.get()));
    map["counter"] = Variant(static_cast<Base::Object*>(counter.get()));
    IO::MemoryStream stream;
    writeValueMapToStream(map, stream);

    for (const bool create : {false, true}) {
        SCOPED_TRACE(create ? "creating" : "from outside");
        stream.seek(0);
        ValueMap back;
        readValueMapFromStream(stream, back, create);
        ASSERT_EQ(back["safe"].getType(), VT::Object);
        const Variant& inner = static_cast<Safe*>(back["safe"].getObject())->held;
        EXPECT_EQ(inner.getType(), create ? VT::Object : VT::SerializableStream);
        EXPECT_EQ(back["counter"].getType(), create ? VT::Object : VT::SerializableStream);
        // An object's own reading asks to create again afterwards: the rule holds only inside.
        if (!create) {
            stream.seek(0);
            ValueMap again;
            readValueMapFromStream(stream, again, true);
            EXPECT_EQ(static_cast<Safe*>(again["safe"].getObject())->held.getType(), VT::Object);
        }
    }

    // Text from outside: the safe class is made from its values, any other class is left out,
    // also inside it.
    std::string text;
    map["three"] = Variant(static_cast<Base::Object*>(new Safe()));
    static_cast<Safe*>(map["three"].getObject())->held = Variant(3);
    writeValueMapToJSON(map, text);
    ValueMap json;
    readValueMapFromJSON(text, json, false, false, false);
    ASSERT_EQ(json["three"].getType(), VT::Serializable) << text;
    EXPECT_EQ(dynamic_cast<Safe*>(json["three"].getSerializable())->held.getInteger(), 3);
    ASSERT_EQ(json["safe"].getType(), VT::Serializable);
    EXPECT_EQ(dynamic_cast<Safe*>(json["safe"].getSerializable())->held.getType(), VT::None);
    EXPECT_EQ(json["counter"].getType(), VT::None);
    setValueHooks(ValueHooks());
}

TEST(ValueMapBinary, UnitsNeedAFactory)
{
    const std::vector<uint8_t> bytes = hex("3D 10 00 00 00 5A 79 6C 45 6E 67 69 6E 65 2E 4D 65 74 65 72 73 04 00 00 00 00 00 C0 3F ");
    IO::MemoryStream in(bytes.data(), static_cast<long>(bytes.size()));
    Variant value;
    EXPECT_THROW(value.read(in), Exception);
}

TEST(ValueMapBinary, LegacyCodes)
{
    const std::vector<uint8_t> bytes = hex(
        "10 03 00 00 00 "
        "01 00 00 00 63 0A 00 00 80 3F 00 00 00 00 00 00 00 00 00 00 80 3F "
        "01 00 00 00 66 0B 02 "
        "01 00 00 00 6C 0C 02 00 00 00 03 07 00 00 00 01 01 00 00 00 78 ");
    IO::MemoryStream in(bytes.data(), static_cast<long>(bytes.size()));
    Variant value;
    value.readLegacy(in);
    ASSERT_EQ(value.getType(), VT::Map);
    EXPECT_EQ(value["c"].getColor(), Math::Color(1, 0, 0, 1));
    EXPECT_TRUE(value["f"].getBool());
    EXPECT_EQ(value["l"][0u].getInteger(), 7);
    EXPECT_EQ(value["l"][1u].getString(), "x");
}

TEST(ValueMapLookup, DottedNamesAndDefaults)
{
    ValueMap map;
    map["a"]["b"] = Variant(1);
    map["a"]["b2"]["c"] = Variant(2);
    map["n"] = Variant(5);
    EXPECT_EQ(getValueFromMap(map, "a.b").getInteger(), 1);
    map["a.b"] = Variant(9);
    EXPECT_EQ(getValueFromMap(map, "a.b").getInteger(), 9);
    EXPECT_EQ(getValueFromMap(map, "a.b2.c").getInteger(), 2);

    EXPECT_EQ(messageOf([&] { getValueFromMap(map, "n.x"); }), "A value named n.x was not included in the VariantMap.");
    EXPECT_EQ(messageOf([&] { getValueFromMap(map, "a.b2.d"); }), "A value named d was not included in the VariantMap.");

    const Variant fallback("default");
    EXPECT_EQ(&getValueFromMap(map, "missing", fallback), &fallback);
    EXPECT_EQ(map.count("missing"), 0u);
}

TEST(ValueMapLookup, Merging)
{
    ValueMap target;
    target["a"] = Variant(5);
    target["l"] = Variant(ValueList{Variant(3)});
    target["m"]["y"] = Variant(2);
    target["s"] = Variant(3);

    ValueMap source;
    source["a"] = Variant();
    source["b"] = Variant(1);
    source["l"] = Variant(ValueList{Variant(1), Variant(2)});
    source["m"]["x"] = Variant(1);
    source["s"] = Variant("t");

    mergeVariantMaps(source, target);
    EXPECT_EQ(target["a"].getInteger(), 5);
    EXPECT_EQ(target["b"].getInteger(), 1);
    ASSERT_EQ(target["l"].getList().size(), 3u);
    EXPECT_EQ(target["l"][0u].getInteger(), 3);
    EXPECT_EQ(target["l"][2u].getInteger(), 2);
    EXPECT_EQ(target["m"].getMap().size(), 2u);
    EXPECT_EQ(target["s"].getString(), "t");
}

TEST(ValueMapLookup, Conversions)
{
    EXPECT_EQ(convertValueListToStringList(convertStringListToValueList({"a", "b"})), (std::vector<std::string>{"a", "b"}));
    std::vector<std::string> texts;
    EXPECT_THROW(convertValueListToStringList(ValueList{Variant(1), Variant(5L)}, texts), Exception);
    EXPECT_EQ(texts, std::vector<std::string>{"1"});
    EXPECT_EQ(messageOf([] { convertValueListToVector2List(ValueList{Variant(1)}); }), "Variant is not a vector2");
    std::map<std::string, std::string> strings;
    convertValueMapToStringMap(ValueMap{{"f", Variant(1.5f)}}, strings);
    EXPECT_EQ(strings["f"], "1.500000");
}

// Entry blocks are kept per thread for reuse. Maps cross threads, so a block taken on one
// thread may be given back on another, and a thread's kept blocks must be freed when it ends,
// even where a map of the thread outlives the store (AddressSanitizer and its leak check see
// every block here).
namespace {
ValueMap filledMap(int entries)
{
    ValueMap map;
    for (int i = 0; i < entries; ++i)
        map["key" + std::to_string(i)] = std::string(40, static_cast<char>('a' + i % 26));
    return map;
}
} // namespace

TEST(ValueMapNodes, KeysKeepTheOrderOfStrings)
{
    // Every pair both ways: lengths around the eight-byte steps, bytes above 0x7f, embedded NULs,
    // keys that begin others, and keys equal up to their last byte.
    const std::vector<std::string> keys = {
        "", "a", "b", "ab", "abcdefg", "abcdefgh", "abcdefgi", "abcdefgh\x01", "abcdefghabcdefgh",
        "abcdefghabcdefgi", "abcdefghabcdefgh\x7f", "abcdefghabcdefgh\x80", std::string("ab\0c", 4),
        std::string("ab\0", 3), "\xff", std::string("\x80\0", 2), "zzzzzzzzz", "entry10", "entry9", "Entry9"};
    const KeyOrder order;
    for (const std::string& a : keys) {
        for (const std::string& b : keys)
            EXPECT_EQ(order(a, b), std::less<std::string>()(a, b)) << testing::PrintToString(a) << " < " << testing::PrintToString(b);
    }
}

TEST(ValueMapNodes, BlocksCrossThreadsAndOutliveTheirStore)
{
    // A block given back is the next one taken, on the thread that gave it.
    void* block = Detail::takeMapNode(104);
    Detail::giveMapNode(block, 104);
    EXPECT_EQ(Detail::takeMapNode(104), block);
    Detail::giveMapNode(block, 104);

    // Built on a worker, used and dropped here; built here, dropped on a worker that then ends.
    ValueMap fromWorker;
    std::thread([&] { fromWorker = filledMap(3000); }).join();
    EXPECT_EQ(fromWorker.size(), 3000u);
    EXPECT_EQ(fromWorker["key2999"].getString(), std::string(40, 'a' + 2999 % 26));
    fromWorker.clear();
    ValueMap toWorker = filledMap(3000);
    std::thread([moved = std::move(toWorker)]() mutable { moved.clear(); }).join();

    // A map of the thread itself, made before the store opened, is destroyed after the store
    // has closed: its blocks go straight back to the heap.
    std::thread([] {
        thread_local ValueMap lasting;
        lasting = filledMap(10);
        ValueMap passing = filledMap(10000); // more blocks than a thread keeps
        passing.clear();
        lasting["late"] = 1;
    }).join();

    // Many maps at once on several threads, each dropping what another built.
    std::vector<ValueMap> maps(4);
    std::vector<std::thread> builders;
    for (ValueMap& map : maps)
        builders.emplace_back([&map] { map = filledMap(2000); });
    for (std::thread& builder : builders)
        builder.join();
    std::vector<std::thread> droppers;
    for (ValueMap& map : maps)
        droppers.emplace_back([&map] { ValueMap gone = std::move(map); });
    for (std::thread& dropper : droppers)
        dropper.join();
}

TEST(ValueMapText, WritesLinesAndSkipsWhatItCannotRead)
{
    ValueMap map;
    map["flag"] = Variant(true);
    map["n"] = Variant(3);
    map["s"] = Variant("hi");
    map["z"] = Variant(5L);
    std::string text;
    writeValueMapToString(map, text);
    EXPECT_EQ(text, "flag|BOOL|true\r\nn|INTEGER|3\r\ns|STRING|hi\r\nz|\r\n");

    ValueMap back;
    back["keep"] = Variant(1);
    readValueMapFromString(text + "empty|STRING|\r\npipe|STRING|a|b\r\nodd|WHAT|1\r\nv|VECTOR3|1,2,3\r\n", back);
    EXPECT_TRUE(back["flag"].getBool());
    EXPECT_EQ(back["n"].getInteger(), 3);
    EXPECT_EQ(back["s"].getString(), "hi");
    EXPECT_EQ(back.count("z"), 0u);
    EXPECT_EQ(back.count("empty"), 0u);
    EXPECT_EQ(back.count("pipe"), 0u);
    EXPECT_EQ(back["odd"].getType(), VT::None);
    EXPECT_EQ(back["v"].getVector3(), Math::Vector3(1, 2, 3));
    EXPECT_EQ(back["keep"].getInteger(), 1);
}
