/*
 * Pins down how Variant, a value that carries its own kind tag, behaves from the outside:
 * construction, strict getters, looser conversions, comparison, arithmetic and indexing. Later
 * tests turn to ownership, checking that text, containers and reference-counted objects survive
 * being copied, moved and replaced. Each test builds its own values, so none depends on another
 * having run. Many checks compare exception texts verbatim, so rewording a message in the engine
 * breaks them.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <cmath>
#include <limits>

#include "ZylEngine/Base/Object.h"
#include "ZylEngine/Tools/Buffer.h"
#include "ZylEngine/Tools/ValueMap.h"

using namespace ZylEngine;
using namespace ZylEngine::Tools;
using VT = Variant::ValueType;

namespace {

// Turns the outcome of a call into a string, so a wrong message and a missing throw both show up
// as a readable mismatch. Exceptions that don't derive from Exception pass through and fail the
// test by themselves.
template <class F>
std::string messageOf(F&& call)
{
    try {
        call();
    } catch (const Exception& e) {
        return e.getMessage();
    }
    return "<no exception>";
}

// The counter lives outside the object because it is read after the object is gone, so the int
// must outlive every reference.
struct Tracked : Base::RefCounted {
    explicit Tracked(int* deaths) : deaths(deaths) {}
    ~Tracked() override { ++*deaths; }
    int* deaths;
};

} // namespace

TEST(Variant, ConstructorsGiveTheirKinds)
{
    EXPECT_EQ(Variant().getType(), VT::None);
    EXPECT_EQ(Variant(true).getType(), VT::Bool);
    EXPECT_EQ(Variant(5).getType(), VT::Integer);
    EXPECT_EQ(Variant(5L).getType(), VT::Long);
    EXPECT_EQ(Variant(5.0f).getType(), VT::Float);
    EXPECT_EQ(Variant(5.0).getType(), VT::Double);
    EXPECT_EQ(Variant("x").getType(), VT::String);
    EXPECT_EQ(Variant(Math::Rectangle(1, 2, 3, 4)).getType(), VT::Rectangle);
    EXPECT_EQ(Variant(ValueMap()).getType(), VT::Map);
}

TEST(Variant, LongKeepsA32BitRange)
{
    EXPECT_EQ(Variant(static_cast<long>(INT32_MIN)).getLong(), INT32_MIN);
    // The cast comes before the + 1 so the sum is formed in long; in a 64-bit long that is
    // 2147483648, one past the accepted range.
    EXPECT_THROW(Variant(static_cast<long>(INT32_MAX) + 1), VariantErrorException);
    Variant value(7L);
    EXPECT_THROW(value.setLong(-3000000000L), VariantErrorException);
    // A rejected set must leave the previous value untouched.
    EXPECT_EQ(value.getLong(), 7);
}

TEST(Variant, GettersRefuseOtherKindsWithTheirText)
{
    Variant integer(3);
    Variant none;
    // The lambdas capture by reference, so both values must outlive the table. An empty value has
    // its own message in the three pointer getters, distinct from the wrong-kind one.
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[&] { integer.getFloat(); }, "Variant is not a float"},
        {[&] { integer.getString(); }, "Variant is not a string"},
        {[&] { integer.getVector4(); }, "Variant is not a Vector4"},
        {[&] { integer.getMatrix(); }, "Value is not a Matrix"},
        {[&] { integer.getUnitOfMeasure(); }, "Variant is not a unit of measure."},
        {[&] { integer.getRefCounted(); }, "Variant is not refcounted"},
        {[&] { integer.getSerializable(); }, "Variant is not serializable"},
        {[&] { integer.getObject(); }, "Variant is not an object"},
        {[&] { none.getRefCounted(); }, "Variant is null"},
        {[&] { none.getSerializable(); }, "Variant is null"},
        {[&] { none.getObject(); }, "Variant is null"},
    };
    for (const auto& [call, text] : cases)
        EXPECT_EQ(messageOf(call), text);
    // messageOf accepts any Exception, so the more specific type is checked separately.
    EXPECT_THROW(integer.getFloat(), VariantErrorException);
}

TEST(Variant, Conversions)
{
    EXPECT_EQ(Variant().getAsString(), "");
    EXPECT_EQ(Variant().getAsFloat(), 0.0f);
    EXPECT_FALSE(Variant().getAsBool());

    for (const char* text : {"true", "1"})
        EXPECT_TRUE(Variant(text).getAsBool()) << text;
    // Matching is exact and case-sensitive: "True" and "yes" count as false.
    for (const char* text : {"True", "yes", "0", ""})
        EXPECT_FALSE(Variant(text).getAsBool()) << text;
    EXPECT_TRUE(Variant(std::nanf("")).getAsBool());

    // Text is read as a leading number, then cut toward zero: "  3.9x" gives 3 and "-2.7" gives
    // -2. Values beyond int clamp to its limits and NaN becomes 0, since a plain C++ cast of
    // either would be undefined.
    const std::pair<Variant, int> integers[] = {
        {Variant("-2.7"), -2}, {Variant("abc"), 0}, {Variant("1e3"), 1000}, {Variant("  3.9x"), 3},
        {Variant(7L), 7},      {Variant(true), 1},  {Variant(-2.9f), -2},   {Variant(1e20), INT_MAX},
        {Variant(-1e20f), INT_MIN}, {Variant(std::nan("")), 0}, {Variant("1e99"), INT_MAX},
    };
    for (const auto& [value, expected] : integers)
        EXPECT_EQ(value.getAsInteger(), expected) << static_cast<int>(value.getType());

    EXPECT_EQ(Variant(0.1f).getAsString(), "0.100000");
    EXPECT_EQ(Variant(ValueMap()).getAsString(), "<map>");
    EXPECT_EQ(Variant(Math::Vector3(1, 2, 3)).getAsString(), "1.000000,2.000000,3.000000");
    EXPECT_EQ(Variant("1,2,3").getAsVector3(), Math::Vector3(1, 2, 3));

    // Having one conversion doesn't imply the others: a Long converts to an integer above, yet
    // throws for float and string.
    EXPECT_EQ(messageOf([] { Variant(7L).getAsFloat(); }), "Unable to convert value to number");
    EXPECT_EQ(messageOf([] { Variant(7L).getAsString(); }), "Unable to convert value to string");
    EXPECT_EQ(messageOf([] { Variant(1.0).getAsBool(); }), "Unable to convert value to bool");
    EXPECT_EQ(messageOf([] { Variant("0,0,0,1").getAsQuaternion(); }), "Unable to convert value to quaternion");
    EXPECT_EQ(messageOf([] { Variant(3).getAsColor(); }), "Unable to convert value to color");
}

TEST(Variant, EqualityFollowsKindRules)
{
    // Braces are needed here, because Variant map(ValueMap()) would declare a function.
    Variant map{ValueMap()};
    Variant copy(map);
    EXPECT_TRUE(map == map);
    // Maps with the same content are still unequal; only the very same value matches. Two Longs
    // holding 5 differ as well, so compare those through getLong().
    EXPECT_FALSE(map == copy);
    EXPECT_FALSE(Variant(5L) == Variant(5L));
    EXPECT_TRUE(Variant(0.0f) == Variant(-0.0f));
    EXPECT_FALSE(Variant(std::nanf("")) == Variant(std::nanf("")));
    EXPECT_FALSE(Variant(1) == Variant(1.0f));
    EXPECT_TRUE(Variant("a") == Variant("a"));
}

TEST(Variant, AdditionAndInterpolation)
{
    // Integer addition wraps around, so it can't rely on plain signed overflow, which is undefined
    // in C++.
    EXPECT_EQ((Variant(INT_MAX) + Variant(1)).getInteger(), INT_MIN);
    // Strings are not joined; the left operand comes back.
    EXPECT_EQ((Variant("a") + Variant("b")).getString(), "a");
    EXPECT_EQ((Variant(Math::Vector2(1, 2)) + Variant(Math::Vector2(3, 4))).getVector2(), Math::Vector2(4, 6));

    // Two integers blend into a Float, so 0 to 3 at 0.5 keeps its fraction as 1.5.
    Variant half = Variant(0).lerp(Variant(3), 0.5f);
    EXPECT_EQ(half.getType(), VT::Float);
    EXPECT_EQ(half.getFloat(), 1.5f);
    // Strings can't blend, so they switch from left to right at 0.5. Mixed kinds behave
    // differently: at 0.5 the left value is still returned.
    EXPECT_EQ(Variant("a").lerp(Variant("b"), 0.5f).getString(), "b");
    EXPECT_EQ(Variant("a").lerp(Variant("b"), 0.49f).getString(), "a");
    EXPECT_EQ(Variant(1).lerp(Variant(2.0f), 0.5f).getInteger(), 1);
    Variant rect = Variant(Math::Rectangle(0, 0, 2, 2)).lerp(Variant(Math::Rectangle(2, 2, 4, 4)), 0.5f);
    EXPECT_EQ(rect.getRectangle(), Math::Rectangle(1, 1, 3, 3));
}

TEST(Variant, SelfAssignmentAndOwnPayload)
{
    Variant text("hello");
    text = text;
    EXPECT_EQ(text.getString(), "hello");
    // The argument may refer to the text stored in this same value, so the setter must not discard
    // the old text before it has taken the new.
    text.setString(text.getString());
    EXPECT_EQ(text.getString(), "hello");

    Variant map;
    map["inner"]["x"] = Variant(1);
    map.setMap(map.getMap());
    EXPECT_EQ(map["inner"]["x"].getInteger(), 1);
    // A value replaced by one of its own elements.
    map = map["inner"];
    EXPECT_EQ(map["x"].getInteger(), 1);
}

TEST(Variant, CopiesOfContainersAreDeep)
{
    Variant outer;
    outer["list"].setList(ValueList{Variant(1), Variant("two")});
    Variant copy(outer);
    // The write passes through the copied map into its nested list; a copy that shared either
    // level would change outer too.
    copy["list"][1u] = Variant("changed");
    EXPECT_EQ(outer["list"][1u].getString(), "two");
}

// Text is held inside the value itself; short text even inside the string object. Every way a
// value is copied, moved or replaced must carry it over intact and leave the source sound.
TEST(Variant, TextSurvivesCopiesMovesAndReplacement)
{
    // Covers empty text, text short enough for typical in-object storage, and 300 characters,
    // which need a heap buffer.
    for (const std::string& text : {std::string(), std::string("short"), std::string(300, 'L')}) {
        SCOPED_TRACE(text.size());
        Variant original(text);
        Variant copied(original);
        Variant moved(std::move(copied));
        // Reading the moved-from value is deliberate: a move leaves the source as None.
        EXPECT_EQ(copied.getType(), VT::None);
        EXPECT_EQ(moved.getString(), text);
        EXPECT_EQ(original.getString(), text);

        // The target starts as another kind, so assignment has to replace a vector with a string
        // rather than assign string to string.
        Variant assigned(Math::Vector3(1, 2, 3));
        assigned = original;
        EXPECT_EQ(assigned.getString(), text);
        Variant moveAssigned(ValueList{Variant(1)});
        moveAssigned = std::move(assigned);
        EXPECT_EQ(moveAssigned.getString(), text);
        EXPECT_EQ(assigned.getType(), VT::None);
        // Self-move must keep the text, unlike an ordinary move, which empties the source.
        moveAssigned = std::move(moveAssigned);
        EXPECT_EQ(moveAssigned.getString(), text);
        std::swap(moved, original);
        EXPECT_EQ(moved.getString(), text);
        EXPECT_EQ(original.getString(), text);

        // Elements moved as their list grows, and a value replaced by one of its own elements.
        ValueList list;
        // Strings sit at odd positions and integers at even ones, so regrowth has to move both
        // kinds correctly.
        for (int i = 0; i < 40; ++i)
            list.push_back(i % 2 ? Variant(text + std::to_string(i)) : Variant(i));
        for (int i = 1; i < 40; i += 2)
            EXPECT_EQ(list[static_cast<size_t>(i)].getString(), text + std::to_string(i));
        Variant holder(list);
        // The source element lives inside the list being replaced, so it must be secured before
        // that list is released.
        holder = holder[3u];
        EXPECT_EQ(holder.getString(), text + "3");
        holder.setInteger(5);
        EXPECT_EQ(holder.getInteger(), 5);
        EXPECT_TRUE(Variant(text) == original);
    }
}

TEST(Variant, ReferencesAreCountedAndWeakValuesGoNull)
{
    int deaths = 0;
    auto* object = new Tracked(&deaths);
    {
        // The object starts without an owner; this value takes the first strong reference.
        Variant strong(static_cast<Base::RefCounted*>(object));
        EXPECT_EQ(object->getReferenceCount(), 1u);
        Variant weak;
        weak.setWeakRefCounted(object);
        ValueList list;
        for (int i = 0; i < 20; ++i) // reallocations move the weak slot around
            list.push_back(weak);
        Variant weakCopy(weak);
        // Releasing the old reference before taking the new one would drop the count to zero and
        // delete the object.
        strong.setRefCounted(object); // same object again: stays alive
        EXPECT_EQ(deaths, 0);
        // 22 is weak, its 20 copies in the list, and weakCopy. Slots left behind by reallocation
        // must have unregistered themselves.
        EXPECT_EQ(object->getWeakReferenceCount(), 22u);
        // Drops the last strong reference, so object dangles from here on and only deaths may be
        // read.
        strong.setNone();
        EXPECT_EQ(deaths, 1);
        // An expired weak value keeps its kind and yields a null pointer instead of throwing.
        EXPECT_EQ(weak.getType(), VT::WeakRefCounted);
        EXPECT_EQ(weak.getRefCounted(), nullptr);
        EXPECT_EQ(list.back().getRefCounted(), nullptr);
        Variant afterDeath(weakCopy);
        EXPECT_EQ(afterDeath.getRefCounted(), nullptr);
    }
    // Destroying the expired weak values must not delete the object a second time.
    EXPECT_EQ(deaths, 1);
}

TEST(Variant, Indexing)
{
    Variant none;
    // Indexing an empty value by number first turns it into an empty List, then throws; the new
    // kind remains after the failure.
    EXPECT_EQ(messageOf([&] { none[0u]; }), "List Index out of bounds in Variant [] operator.");
    EXPECT_EQ(none.getType(), VT::List);

    Variant map;
    // The bare index expression has an effect: it makes the value a Map and inserts the key.
    map["a"];
    EXPECT_EQ(map.getType(), VT::Map);
    EXPECT_EQ(map.getMap().count("a"), 1u);

    const Variant& constMap = map;
    // Const indexing can't insert, so a missing key throws.
    EXPECT_EQ(messageOf([&] { constMap["b"]; }), "Map Index not defined for const Variant [] operator.");
    EXPECT_EQ(messageOf([&] { constMap[0u]; }), "Variant is not a List in const Variant [] operator.");
    Variant integer(1);
    EXPECT_EQ(messageOf([&] { integer[0u]; }), "Variant is not a List in Variant [] operator.");
    EXPECT_THROW(integer["x"], Exception);
}

TEST(Variant, SerializableKinds)
{
    // Smallest concrete Object; the bodies stay empty because only pointers, kinds and counts are
    // examined.
    struct Thing : Base::Object {
        std::string getClassName() const override { return "Test.Thing"; }
        void writeStream(Base::Stream&) const override {}
        void readStream(const Base::Stream&) override {}
        void getValueList(std::vector<ObjectValueEntry>&) const override {}
        void setValue(const std::string&, const Variant&) override {}
        Variant getValue(const std::string&) const override { return Variant(); }
        void writeToValueMap(ValueMap&) const override {}
    };
    RefPointer<Thing> thing(new Thing());
    // The casts choose which kind each value stores for the same object.
    Variant asObject(static_cast<Base::Object*>(thing.get()));
    Variant asSerializable(static_cast<Base::Serializable*>(thing.get()));
    Variant asRef(static_cast<Base::RefCounted*>(thing.get()));
    EXPECT_TRUE(asObject.isSerializable());
    EXPECT_TRUE(asSerializable.isSerializable());
    // The answer follows the stored kind, not the object's real type, so this is false although
    // Thing is serializable.
    EXPECT_FALSE(asRef.isSerializable());
    EXPECT_FALSE(Variant(1).isSerializable());
    EXPECT_EQ(asObject.getObject(), thing.get());
    EXPECT_EQ(asObject.getSerializable(), static_cast<Base::Serializable*>(thing.get()));
    EXPECT_EQ(asRef.getRefCounted(), static_cast<Base::RefCounted*>(thing.get()));
    // One reference from thing plus one from each of the three values.
    EXPECT_EQ(thing->getReferenceCount(), 4u);
}
