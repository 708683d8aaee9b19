/*
 * Tests a registry that makes objects by class name, from registration with base class lists
 * through change messages and listings to typed creation and JSON input. The fixture joins a Core,
 * a message service and the factory, and a recorder copies each change message into a vector.
 * Tests register functions or classes, then compare the factory's map, that vector and the objects
 * made. The last test leaves the message service out to show at which point registration needs it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Base/Object.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Tools/ValueMapJSON.h"

using namespace ZylEngine;
using Services::ClassFactory;
using Services::MessageService;
using Tools::RefPointer;
using Tools::ValueMap;
using Tools::Variant;

namespace {

// Owns copies, because the listener gets its name and values by reference, for the length of the
// call.
struct Message {
    std::string name;
    ValueMap values;
};

class MessageRecorder : public Base::MessageListener2 {
public:
    explicit MessageRecorder(std::vector<Message>& out) : mOut(out) {}
    void onMessage(const std::string& name, const ValueMap& values) override { mOut.push_back({name, values}); }

private:
    // Refers to the caller's vector, which must exist for as long as messages can arrive.
    std::vector<Message>& mOut;
};

// Factories are plain function pointers without state of their own, so the value received is
// passed out through a global. It keeps its value between tests.
int gLastFactoryArgument = 0;

// Records "x", or 0 when the map has none. It returns null, so callers have no object to free.
void* plainFactory(const ValueMap& values)
{
    gLastFactoryArgument = Tools::getValueFromMap(values, "x", Variant(0)).getAsInteger();
    return nullptr;
}

// Serves only to have an address different from plainFactory, which shows which registration won.
void* otherFactory(const ValueMap&)
{
    return nullptr;
}

// Reference counted but not serialisable; counts its live instances so a leak or a double
// free shows up.
class Plain : public Base::RefCounted {
public:
    Plain() { ++sLive; }
    ~Plain() override { --sLive; }
    // The void pointer carries no type, so a caller cannot find out from it that this is not a
    // Serializable.
    static void* factory(const ValueMap&) { return new Plain(); }
    static int sLive;
};
int Plain::sLive = 0;

// A serialisable class with the single property x. Other names are ignored when set and give an
// empty Variant when read.
class Point : public Base::Object {
public:
    std::string getClassName() const override { return "Test.Point"; }
    void getValueList(std::vector<ObjectValueEntry>& entries) const override
    {
        entries.emplace_back("x", "int", "X", "");
    }
    void setValue(const std::string& name, const Variant& value) override
    {
        if (name == "x")
            x = value.getAsInteger();
    }
    Variant getValue(const std::string& name) const override { return name == "x" ? Variant(x) : Variant(); }
    static void* factory(const ValueMap& values)
    {
        // The object is made with x = 0 and then filled from the map, so a missing "x" leaves 0.
        auto* point = new Point();
        point->readFromValueMap(values);
        return point;
    }
    int x = 0;
};

// Members are built in the order they are declared, so the Core exists before both services. The
// services are handed over with addService and not deleted here; use the raw pointers only while
// core is alive.
struct FactoryTest : ::testing::Test {
    RefPointer<Core> core{new Core("FactoryTest")};
    MessageService* messages = new MessageService();
    ClassFactory* factory = new ClassFactory();
    std::vector<Message> received;

    FactoryTest()
    {
        core->addService("MessageService", messages);
        core->addService("ClassFactory", factory);
        // The part after the last dot is the base class name, so the star catches the message for
        // any base.
        messages->addListener("ClassFactory.OnFactoryListChanged.*", new MessageRecorder(received));
    }

    // Starts from an empty vector, since getFactoryList adds to what is already there.
    std::vector<std::string> list(const std::string& base)
    {
        std::vector<std::string> names;
        factory->getFactoryList(names, base);
        return names;
    }
};

TEST_F(FactoryTest, AnnouncesEachBaseInOrderWithTheWholeList)
{
    // The string form sends one message per base, in list order. Four bases give four messages,
    // and each carries the complete list, not just its own base.
    factory->addFactory("ZylEngine.Meters", "RefCounted,UnitOfMeasure,UnitOfDistance,MetricUnitOfDistance",
                        &plainFactory, "", ValueMap());
    const std::vector<std::string> bases = {"RefCounted", "UnitOfMeasure", "UnitOfDistance", "MetricUnitOfDistance"};
    // Stops the test here on a wrong count, because the loop below indexes the messages.
    ASSERT_EQ(received.size(), 4u);
    for (size_t i = 0; i < bases.size(); ++i) {
        SCOPED_TRACE(bases[i]);
        EXPECT_EQ(received[i].name, "ClassFactory.OnFactoryListChanged." + bases[i]);
        EXPECT_EQ(received[i].values.at("name").getString(), "ZylEngine.Meters");
        EXPECT_EQ(Tools::convertValueListToStringList(received[i].values.at("baseclasses").getList()), bases);
    }
}

TEST_F(FactoryTest, BaseListsAreSplitAtCommasKeepingSpaces)
{
    struct Case {
        const char* bases;
        std::vector<std::string> expected;
    };
    // Empty parts are dropped and spaces are kept: ",,A" gives one base, while "RefCounted,
    // Object" gives a second base that starts with a space.
    const Case cases[] = {
        {",,A", {"A"}},
        {"", {}},
        {"RefCounted, Object", {"RefCounted", " Object"}},
        {"A,,B,", {"A", "B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bases);
        // Every round registers the same class name, so messages of the round before must go. The
        // entry itself is replaced.
        received.clear();
        factory->addFactory("Test.Class", c.bases, &plainFactory, "", ValueMap());
        EXPECT_EQ(factory->getFactoryBaseList().at("Test.Class")->mBaseClasses, c.expected);
        ASSERT_EQ(received.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(received[i].name, "ClassFactory.OnFactoryListChanged." + c.expected[i]);
    }
}

TEST_F(FactoryTest, ListsSelectByExactBaseNameInNameOrder)
{
    // Registered out of order on purpose of the check: the lists below come back sorted by name. "
    // Object" with a space and "object" in lower case do not count as "Object", and an empty base
    // selects everything.
    factory->addFactory("C.Exact", "RefCounted,Object", &plainFactory, "", ValueMap());
    factory->addFactory("B.Spaced", "RefCounted, Object", &plainFactory, "", ValueMap());
    factory->addFactory("A.Lower", "RefCounted,object", &plainFactory, "", ValueMap());
    factory->addFactory("D.Exact", "Object", &plainFactory, "", ValueMap());

    EXPECT_EQ(list("Object"), (std::vector<std::string>{"C.Exact", "D.Exact"}));
    EXPECT_EQ(list(""), (std::vector<std::string>{"A.Lower", "B.Spaced", "C.Exact", "D.Exact"}));
    EXPECT_TRUE(list("Missing").empty());

    std::vector<std::string> names = {"kept"};
    factory->getFactoryList(names, "Object");
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "C.Exact", "D.Exact"}));

    // The map form fills in matches and leaves other keys alone. C.Exact changes from null to its
    // entry, D.Exact is added and Other stays null, which makes three.
    ClassFactory::FactoryMap entries;
    entries["C.Exact"] = nullptr;
    entries["Other"] = nullptr;
    factory->getFactoryList(entries, "Object");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries["C.Exact"], factory->getFactoryBaseList().at("C.Exact"));
    EXPECT_TRUE(entries["Other"].isNull());
}

TEST_F(FactoryTest, RegisteringANameAgainReplacesTheEntry)
{
    factory->addFactory("Test.Twice", std::vector<std::string>{"A"}, &plainFactory, "First", ValueMap());
    factory->addFactory("Test.Twice", std::vector<std::string>{"B"}, &otherFactory, "Second", ValueMap());
    EXPECT_TRUE(received.empty()); // the vector form sends nothing
    const auto& entry = factory->getFactoryBaseList().at("Test.Twice");
    EXPECT_EQ(entry->mFactoryFunction, &otherFactory);
    EXPECT_EQ(entry->mTitle, "Second");
    EXPECT_EQ(entry->mBaseClasses, std::vector<std::string>{"B"});
    // Still one entry: the second registration replaced function, title and bases together instead
    // of merging them.
    EXPECT_EQ(factory->getFactoryBaseList().size(), 1u);
}

TEST_F(FactoryTest, CreatePassesTheValuesAndRejectsUnknownNames)
{
    factory->addFactory("Test.Plain", "", &plainFactory, "", ValueMap());
    EXPECT_TRUE(factory->factoryExists("Test.Plain"));
    // Class names are case-sensitive, unlike file names in an archive.
    EXPECT_FALSE(factory->factoryExists("test.plain"));
    // The result can be dropped because plainFactory returns null; only the value it recorded
    // matters.
    factory->create("Test.Plain", ValueMap{{"x", Variant(42)}});
    EXPECT_EQ(gLastFactoryArgument, 42);

    try {
        factory->create("Test.Unknown", ValueMap());
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), "A Factory has not been provided for type Test.Unknown");
    }
    EXPECT_THROW(factory->createObject("Test.Unknown", ValueMap()), Exception);
}

// addClass keeps the type of the class, so createAs can check the object against the type asked
// for. addFactory with a bare function gives only a void pointer.
TEST_F(FactoryTest, TypedCreationChecksTheRealClass)
{
    factory->addClass<Point>("Test.Point", "RefCounted,Object");
    factory->addClass<Plain>("Test.Plain", "RefCounted");
    // The same class as Test.Plain, but registered without its type.
    factory->addFactory("Test.Untyped", "RefCounted", &Plain::factory, "", ValueMap());

    RefPointer<Base::Serializable> point(
        factory->createAs<Base::Serializable>("Test.Point", ValueMap{{"x", Variant(7)}}));
    ASSERT_TRUE(point.isValid());
    EXPECT_EQ(dynamic_cast<Point*>(point.get())->x, 7);

    // A class of another type is made, found out and freed again; it is never handed back.
    EXPECT_THROW(factory->createAs<Base::Serializable>("Test.Plain", ValueMap()), Exception);
    // Back to 0 means that the rejected object was freed and did not leak.
    EXPECT_EQ(Plain::sLive, 0);
    // Without a typed creator the untyped pointer is never guessed at.
    EXPECT_THROW(factory->createAs<Base::Serializable>("Test.Untyped", ValueMap()), Exception);
    EXPECT_EQ(Plain::sLive, 0);
    // Only a name registered with its type counts as creatable here; a bare function gives false,
    // just as an unknown name does.
    EXPECT_TRUE(factory->canCreateObject("Test.Point"));
    EXPECT_FALSE(factory->canCreateObject("Test.Untyped"));
    EXPECT_FALSE(factory->canCreateObject("Test.Unknown"));
}

TEST_F(FactoryTest, JSONObjectsAreCreatedOnlyAsSerializableAndOnlyWhenAllowed)
{
    factory->addClass<Point>("Test.Point", "RefCounted,Object");
    factory->addClass<Plain>("Test.Plain", "RefCounted");

    ValueMap map;
    // The last argument allows objects. The name before the bracket is looked up in the factory,
    // and the inner map becomes its values, so x is 3.
    Tools::readValueMapFromJSON("{\r\n\"p\" : Test.Point({\r\n\"x\" : 3\r\n})\r\n}\r\n", map, true);
    ASSERT_EQ(map["p"].getType(), Variant::ValueType::Serializable);
    EXPECT_EQ(dynamic_cast<Point*>(map["p"].getSerializable())->x, 3);

    ValueMap untouched;
    // The same text with objects not allowed: reading does not throw, but no object is made.
    Tools::readValueMapFromJSON("{\r\n\"p\" : Test.Point({\r\n\"x\" : 3\r\n})\r\n}\r\n", untouched, false);
    EXPECT_EQ(untouched["p"].getType(), Variant::ValueType::None);

    ValueMap wrong;
    // Test.Plain is registered with its type but is not Serializable, so reading throws, and the
    // count below shows that no instance is left.
    EXPECT_THROW(Tools::readValueMapFromJSON("{\r\n\"p\" : Test.Plain({\r\n})\r\n}\r\n", wrong, true), Exception);
    EXPECT_EQ(Plain::sLive, 0);
}

// Uses no fixture, because that would add a message service. The entry is stored before the
// messages go out, so after the exception the class is registered all the same.
TEST(ClassFactoryAlone, TheStringFormStoresTheEntryBeforeItNeedsTheMessageService)
{
    RefPointer<Core> core(new Core("NoMessages"));
    ClassFactory* factory = new ClassFactory();
    core->addService("ClassFactory", factory);
    EXPECT_THROW(factory->addFactory("Test.Class", "Base", &plainFactory, "", ValueMap()), Exception);
    EXPECT_TRUE(factory->factoryExists("Test.Class"));
    // No bases, no message, no need for the service.
    EXPECT_NO_THROW(factory->addFactory("Test.Bare", "", &plainFactory, "", ValueMap()));
}

} // namespace
