/*
 * Tests how objects describe their values by name and tag, and how that description drives
 * streams, value maps, defaults, cloning and creation by class name. Small sample classes each
 * provoke one behaviour, such as a rejected value or a reader that stops early. The fixture sets
 * up a core with log, message and class factory services and registers the sample classes, since
 * creation from a stream looks classes up by name. Helpers turn a stream back into names or raw
 * bytes, so the tests compare the written form itself as well as the restored fields.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZylEngine/Base/Object.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/LogListener.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Tools/Buffer.h"

using namespace ZylEngine;
using Base::Object;
using Services::ClassFactory;
using Tools::RefPointer;
using Tools::ValueMap;
using Tools::Variant;

namespace {

// Three values: "a" (tag net), "b" (tags net and secret, rejects the text "bad"), "c" (untagged).
class Sample : public Object {
public:
    std::string getClassName() const override { return "Test.Sample"; }
    // The order of these entries is the order of the values in a stream, which the tests compare
    // exactly.
    void getValueList(std::vector<ObjectValueEntry>& entries) const override
    {
        entries.emplace_back("a", "int", "A", "General", std::vector<std::string>{"net"});
        entries.emplace_back("b", "text", "B", "General", std::vector<std::string>{"net", "secret"});
        // Given no tags, so a filter by included tag passes it over, while the unfiltered form
        // still writes it.
        entries.emplace_back("c", "float", "C", "");
    }
    void setValue(const std::string& name, const Variant& value) override
    {
        if (name == "a")
            a = value.getAsInteger();
        else if (name == "b") {
            // Throws before assigning, so a rejected text leaves the old value of b in place.
            if (value.getAsString() == "bad")
                throw Exception("rejected");
            b = value.getAsString();
        } else if (name == "c")
            c = value.getAsFloat();
    }
    Variant getValue(const std::string& name) const override
    {
        if (name == "a")
            return Variant(a);
        if (name == "b")
            return Variant(b);
        if (name == "c")
            return Variant(c);
        return Variant();
    }
    static void* factory(const ValueMap&) { return new Sample(); }

    int a = 1;
    std::string b = "two";
    float c = 3.5f;
};

class Empty : public Object {
public:
    std::string getClassName() const override { return "Test.Empty"; }
    void getValueList(std::vector<ObjectValueEntry>&) const override {}
    // Fails the test when called, which turns reading an empty object into a check that no value
    // is set.
    void setValue(const std::string&, const Variant&) override { FAIL() << "nothing to set"; }
    Variant getValue(const std::string&) const override { return Variant(); }
};

// Writes 8 bytes and reads only the first 4 back.
class HalfReader : public Base::Serializable {
public:
    std::string getClassName() const override { return "Test.HalfReader"; }
    void writeStream(Base::Stream& stream) const override
    {
        WriteStream<int>(stream, first);
        WriteStream<int>(stream, 99);
    }
    // Leaves the second int unread, so a caller that relied on the object to use up its data would
    // end up 4 bytes short.
    void readStream(const Base::Stream& stream) override { ReadStream<int>(stream, first); }
    static void* factory(const ValueMap&) { return new HalfReader(); }
    int first = 0;
};

class Plain : public Base::RefCounted {
public:
    // Returns an untyped pointer. Registered through addFactory without a type, as one test does
    // under another name, nothing tells the reader what it points to.
    static void* factory(const ValueMap&) { return new Plain(); }
};

class LogRecorder : public Services::LogListener {
public:
    std::vector<std::string> lines;

protected:
    void logMessage(const std::string& message, Services::LogLevel level, const std::string& library,
                    const std::string& className, const std::string& function) override
    {
        // Checked for each line logged while the fixture is active, so a message with another
        // level or a named origin fails the test too.
        EXPECT_EQ(level, Services::Event);
        EXPECT_EQ(library + className + function, "");
        lines.push_back(message);
    }
};

// The names a stream in Object form holds, in order.
std::vector<std::string> namesIn(IO::MemoryStream& stream)
{
    // The layout is an int count followed by that many pairs of name and Variant. Rewinding first
    // lets callers pass a stream they have just written.
    stream.seek(0);
    int count = -1;
    ReadStream<int>(stream, count);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        std::string name;
        ReadStream<std::string>(stream, name);
        Variant value;
        // The value is not returned, but it must be read to bring the stream to the next name.
        value.read(stream);
        names.push_back(name);
    }
    // Bytes left over would mean that the count and the written entries disagree.
    EXPECT_TRUE(stream.getEndOfStream());
    return names;
}

std::string bytesOf(const IO::MemoryStream& stream)
{
    // The length is passed explicitly because the data contains zero bytes, which would cut a
    // plain C string short.
    return std::string(stream.getData(), static_cast<size_t>(stream.getSize()));
}

struct ReflectionTest : ::testing::Test {
    RefPointer<Core> core{new Core("ReflectionTest")};
    ClassFactory* factory = new ClassFactory();
    RefPointer<LogRecorder> log{new LogRecorder()};

    ReflectionTest()
    {
        auto* logService = new Services::LogService();
        core->addService("LogService", logService);
        logService->addListener(log.get());
        core->addService("MessageService", new Services::MessageService());
        core->addService("ClassFactory", factory);
        factory->addClass<Sample>("Test.Sample", "RefCounted,Object");
        factory->addClass<HalfReader>("Test.HalfReader", "RefCounted");
        // Registered with its type but not serialisable, so the factory can make it while creation
        // from a stream must refuse it.
        factory->addClass<Plain>("Test.Plain", "RefCounted");
    }
};

TEST_F(ReflectionTest, StreamFormHoldsTheSelectedValuesInDescriptorOrder)
{
    struct Case {
        const char* what;
        std::vector<std::string> include;
        std::vector<std::string> exclude;
        std::vector<std::string> expected;
    };
    // With "net" included and "secret" excluded, "a" stays, "b" has both tags and is dropped, and
    // "c" has none and is not picked. An empty include list therefore selects nothing, which
    // differs from calling the form without filters.
    const Case cases[] = {
        {"no included tags keep nothing", {}, {"secret"}, {}},
        {"one included tag", {"net"}, {}, {"a", "b"}},
        {"an excluded tag wins", {"net"}, {"secret"}, {"a"}},
        {"any included tag is enough", {"secret", "none"}, {}, {"b"}},
    };
    Sample sample;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IO::MemoryStream stream;
        sample.writeStream(stream, c.include, c.exclude);
        EXPECT_EQ(namesIn(stream), c.expected);
        ValueMap map;
        sample.writeToValueMap(map, c.include, c.exclude);
        // The map form uses the same selection, so its size must match the number of names in the
        // stream.
        EXPECT_EQ(map.size(), c.expected.size());
    }

    IO::MemoryStream all, tagged, empty;
    sample.writeStream(all);
    // Passing one tag as a plain string acts like an include list with that single tag, so only
    // "b" is written.
    sample.writeStream(tagged, "secret");
    Empty().writeStream(empty);
    EXPECT_EQ(namesIn(all), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(namesIn(tagged), std::vector<std::string>{"b"});
    // An object without values still writes its count, an int zero of four bytes.
    EXPECT_EQ(bytesOf(empty), std::string(4, '\0'));

    empty.seek(0);
    Empty reader;
    reader.readStream(empty); // sets nothing
}

TEST_F(ReflectionTest, ReadingGoesOnPastARejectedValueAndLogsIt)
{
    Sample source;
    source.a = 10;
    // Set directly on the field, past the check in setValue, so the stream holds a text that the
    // target will refuse.
    source.b = "bad";
    source.c = 0.25f;
    IO::MemoryStream stream;
    source.writeStream(stream);
    stream.seek(0);

    Sample target;
    target.readStream(stream);
    EXPECT_EQ(target.a, 10);
    EXPECT_EQ(target.b, "two");
    // "c" comes after the refused "b", so getting it right shows that the bad value was fully read
    // before the error. 0.25 is exact in binary, so comparing with == is fine.
    EXPECT_EQ(target.c, 0.25f);
    EXPECT_EQ(log->lines, std::vector<std::string>{"Error in Object::readStream.  A value named b could not be "
                                                   "set on object of type Test.Sample"});
}

TEST_F(ReflectionTest, ValueMapFormsAndDefaults)
{
    Sample sample;
    ValueMap map{{"a", Variant(-5)}, {"other", Variant("kept")}};
    sample.writeToValueMap(map);
    // "a" is overwritten, "b" and "c" are added and the unrelated "other" stays, which makes four.
    EXPECT_EQ(map.size(), 4u);
    EXPECT_EQ(map["a"].getInteger(), 1);
    EXPECT_EQ(map["other"].getString(), "kept");

    // Without a saved default, restoring must leave the object as it is.
    sample.restoreDefault(); // nothing saved yet
    EXPECT_EQ(sample.a, 1);
    sample.saveDefault();
    sample.readFromValueMap(ValueMap{{"a", Variant(8)}, {"b", Variant("changed")}});
    EXPECT_EQ(sample.a, 8);
    // Unlike reading from a stream, which logs a refused value and goes on, reading from a map
    // lets the exception through.
    EXPECT_THROW(sample.readFromValueMap(ValueMap{{"b", Variant("bad")}}), Exception);
    sample.restoreDefault();
    EXPECT_EQ(sample.a, 1);
    EXPECT_EQ(sample.b, "two");
}

TEST_F(ReflectionTest, CloneMakesTheSameClassWithTheSameBytes)
{
    Sample sample;
    sample.a = 77;
    sample.b = "cloned";
    RefPointer<Base::Serializable> copy(sample.clone());
    ASSERT_TRUE(copy.isValid());
    EXPECT_EQ(copy->getClassName(), "Test.Sample");
    IO::MemoryStream original, copied;
    sample.writeStream(original);
    copy->writeStream(copied);
    // Comparing bytes covers the values of the copy without naming the fields one by one.
    EXPECT_EQ(bytesOf(copied), bytesOf(original));
}

TEST_F(ReflectionTest, CreatableFormGivesTheObjectOnlyItsOwnBytes)
{
    HalfReader half;
    half.first = 5;
    IO::MemoryStream stream;
    half.writeStreamCreatable(stream);
    // The object's block is 8 bytes, 5 and 99, of which it reads 4. If reading resumed where the
    // object stopped, the next int would be 99; the stored size takes the stream on to 1234.
    WriteStream<int>(stream, 1234);
    stream.seek(0);

    RefPointer<Base::Serializable> made(Base::Serializable::createFromStream(stream));
    EXPECT_EQ(dynamic_cast<HalfReader*>(made.get())->first, 5);
    int after = 0;
    ReadStream<int>(stream, after);
    EXPECT_EQ(after, 1234);
}

TEST_F(ReflectionTest, CreatableFormRejectsBadInput)
{
    struct Case {
        const char* what;
        std::string className;
        uint32_t size;
        // Null means that throwing is enough and the text is not compared.
        const char* message;
    };
    const Case cases[] = {
        {"unregistered", "Test.Missing", 0, "A Factory has not been provided for type Test.Missing"},
        {"not serialisable", "Test.Plain", 0, nullptr},
        {"size beyond the stream", "Test.Sample", 1000, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IO::MemoryStream stream;
        WriteStream<std::string>(stream, c.className);
        // The creatable form is class name, block size, then the data. The int zero written next
        // is a valid empty value list for Test.Sample, so in the last case the size of 1000 is
        // what is wrong.
        WriteStream<uint32_t>(stream, c.size);
        WriteStream<int>(stream, 0);
        stream.seek(0);
        try {
            RefPointer<Base::Serializable> made(Base::Serializable::createFromStream(stream));
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            if (c.message) {
                EXPECT_EQ(e.getMessage(), c.message);
            }
        }
    }
}

TEST_F(ReflectionTest, UnknownClassesInValuesAreKeptAsBytesAndWrittenBackUnchanged)
{
    IO::MemoryStream stream;
    stream.write<int8_t>(90);
    WriteStream<std::string>(stream, "Elsewhere.Thing");
    WriteStream<uint32_t>(stream, 5);
    // The length is given separately and matches the size written before it; these bytes belong to
    // a class the factory does not know.
    stream.writeData("\x01\x02\x03\x04\x05", 5);
    stream.seek(0);

    Variant value;
    value.read(stream);
    ASSERT_EQ(value.getType(), Variant::ValueType::SerializableStream);
    EXPECT_EQ(value.getSerializableStream()->getClassName(), "Elsewhere.Thing");

    IO::MemoryStream written;
    // Writing must reproduce type, class name, size and data byte for byte, so data of an unknown
    // class survives a load and save.
    value.write(written);
    EXPECT_EQ(bytesOf(written), bytesOf(stream));

    // So does a class registered without its type: its untyped pointer is never guessed at.
    factory->addFactory("Elsewhere.Thing", "RefCounted", &Plain::factory, "", ValueMap());
    stream.seek(0);
    Variant untyped;
    untyped.read(stream);
    EXPECT_EQ(untyped.getType(), Variant::ValueType::SerializableStream);

    // A known class read with creation switched off stays bytes as well.
    IO::MemoryStream known;
    // The cast to Object* picks the Variant constructor for objects, so reading the value back
    // gives the Object type.
    Variant(static_cast<Object*>(new Sample())).write(known);
    known.seek(0);
    Variant kept;
    kept.read(known, false);
    EXPECT_EQ(kept.getType(), Variant::ValueType::SerializableStream);
    // Reads the same bytes again with creation left on, so the flag is the one difference between
    // the two results.
    known.seek(0);
    Variant made;
    made.read(known);
    ASSERT_EQ(made.getType(), Variant::ValueType::Object);
    EXPECT_EQ(dynamic_cast<Sample*>(made.getObject())->b, "two");
}

} // namespace
