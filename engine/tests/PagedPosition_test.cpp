/*
 * Checks positions stored as page indices at a level of detail plus a small offset inside the
 * page, which keeps precision far from the origin. A page is unitSize times base to the power of
 * the level wide, so with 1 and 2 level 3 has pages of 8. The first tests cover the arithmetic:
 * splitting, stepping, changing level, adding and measuring. The later ones cover the same values
 * as named properties, value maps, streams and JSON. Those that create objects by name run on a
 * fixture that sets up a Core with its services.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ZylEngine/Core.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Math/PagedPosition.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Tools/ValueMapJSON.h"

using namespace ZylEngine;
using namespace ZylEngine::Math;
using Tools::RefPointer;
using Tools::ValueMap;
using Tools::Variant;

namespace {

// In the 2D form y has no page index, so local.y carries the full height.
struct Pages2D {
    int lod, x, z;
    Vector3 local;
};

// Compares floats exactly. This works because the expected offsets are sums of powers of two, such
// as 4.5 or 0.25, which single precision holds without rounding.
void expectPosition(const PagedPosition2D& p, const Pages2D& expected)
{
    int lod, x, z;
    p.getPage(lod, x, z);
    EXPECT_EQ(lod, expected.lod);
    EXPECT_EQ(x, expected.x);
    EXPECT_EQ(z, expected.z);
    EXPECT_EQ(p.getPagePosition().x, expected.local.x);
    EXPECT_EQ(p.getPagePosition().y, expected.local.y);
    EXPECT_EQ(p.getPagePosition().z, expected.local.z);
}

// Compares page indices alone, so callers check the offsets they care about themselves.
void expectPages3D(const PagedPosition3D& p, int x, int y, int z)
{
    int px, py, pz;
    p.getPage(px, py, pz);
    EXPECT_EQ(px, x);
    EXPECT_EQ(py, y);
    EXPECT_EQ(pz, z);
}

TEST(PagedPosition, SplitsAbsolutePositionsIntoPages)
{
    struct Case {
        const char* what;
        int lod;
        double x, y, z;
        Pages2D expected;
    };
    // Pages are found by rounding down, so offsets are never negative. At level 3, 20.5 is page 2
    // with 4.5 left, and -3 is page -1 with 5 left, since -8 + 5 = -3. At level -1 the extent is
    // 0.5, so 1.25 is page 2 with 0.25 left.
    const Case cases[] = {
        {"positive and negative", 3, 20.5, 7, -3, {3, 2, -1, {4.5f, 7, 5}}},
        // An offset that rounds onto the far edge in single precision is the next page's start.
        {"tiny negative rounds onto the edge", 3, -0.000000001, 0, 0, {3, 0, 0, {0, 0, 0}}},
        {"exact negative multiple", 3, -16, 0, 8, {3, -2, 1, {0, 0, 0}}},
        {"level zero is the unit size", 0, 2.5, 1, -0.5, {0, 2, -1, {0.5f, 1, 0.5f}}},
        {"negative levels are fractions", -1, 1.25, 0, 0.75, {-1, 2, 1, {0.25f, 0, 0.25f}}},
        {"far beyond float precision", 0, 30000000.5, 0, -30000000.25, {0, 30000000, -30000001, {0.5f, 0, 0.75f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PagedPosition2D p;
        p.setPositionDouble(1.0f, 2, c.lod, c.x, c.y, c.z);
        expectPosition(p, c.expected);
    }

    // Pages of extent 100: a coordinate just below 200 rounds to an offset of 100 in single
    // precision and so starts page 2.
    PagedPosition2D edge;
    // The z value is -0.000001, which would be page -1 with offset 99.999999. That rounds to 100
    // in single precision, so it becomes page 0 with offset 0.
    edge.setPositionDouble(100.0f, 2, 0, 199.9999999, 0, 1e-6 - 2e-6);
    expectPosition(edge, {0, 2, 0, {0, 0, 0}});
    PagedPosition3D edge3;
    // The 3D form pages y as well, so here the tiny negative value is put there to run through the
    // same rounding.
    edge3.setPositionDouble(100.0f, 2, 0, 199.9999999, 1e-6 - 2e-6, 0);
    expectPages3D(edge3, 2, 0, 0);
    EXPECT_EQ(edge3.getPagePosition().x, 0.0f);
    EXPECT_EQ(edge3.getPagePosition().y, 0.0f);

    PagedPosition2D p;
    p.setPositionDouble(1.0f, 2, 3, 20.5, 7, -3);
    double x, y, z;
    // Joins the parts again: 2 * 8 + 4.5 = 20.5 and -1 * 8 + 5 = -3, while y passes through
    // unpaged.
    p.getPositionDouble(1.0f, 2, x, y, z);
    EXPECT_EQ(x, 20.5);
    EXPECT_EQ(y, 7.0);
    EXPECT_EQ(z, -3.0);

    // Positions far from the origin come back with the precision of their offset.
    p.setPositionDouble(1.0f, 2, 0, 30000000.5, 0, 0);
    // Around 30 million neighbouring floats are 2 apart, so the half survives just because it sits
    // in the offset and the sum is made in double.
    p.getPositionDouble(1.0f, 2, x, y, z);
    EXPECT_EQ(x, 30000000.5);

    PagedPosition3D q;
    q.setPositionDouble(1.0f, 2, 3, -8, 0, 16);
    expectPages3D(q, -1, 0, 2);
    EXPECT_EQ(q.getPagePosition().x, 0.0f);
    EXPECT_EQ(q.getPagePosition().z, 0.0f);
    // With pages of 8, y = -0.5 falls into page -1 at offset 7.5, and z = 9 into page 1 at offset
    // 1.
    q.setPositionDouble(1.0f, 2, 3, 20.5, -0.5, 9);
    expectPages3D(q, 2, -1, 1);
    EXPECT_EQ(q.getPagePosition().y, 7.5f);
    q.getPositionDouble(1.0f, 2, x, y, z);
    EXPECT_EQ(x, 20.5);
    EXPECT_EQ(y, -0.5);
    EXPECT_EQ(z, 9.0);
}

TEST(PagedPosition, SteppingMovesOffsetsIntoTheirPage)
{
    PagedPosition2D p("scene", 3, 0, 0, Vector3());
    // The offset is taken relative to the current page, and the result tells whether a page index
    // changed. Here 17 is two pages of 8 and 1 over, and -1 steps back one page to offset 7.
    EXPECT_TRUE(p.setPagePosition(1.0f, 2, Vector3(17, 5, -1)));
    expectPosition(p, {3, 2, -1, {1, 5, 7}});
    // x and z already lie within 0 to 8, so the indices stay and false is returned, however large
    // y is.
    EXPECT_FALSE(p.setPagePosition(1.0f, 2, Vector3(3, 100, 3))); // y is never paged
    expectPosition(p, {3, 2, -1, {3, 100, 3}});
    // An offset just below zero rounds onto the far edge of the page before: it stays here.
    EXPECT_FALSE(p.setPagePosition(1.0f, 2, Vector3(-0.000000001f, 0, 0)));
    expectPosition(p, {3, 2, -1, {0, 0, 0}});


    // Offsets of more pages than a float can count one by one end in one step.
    PagedPosition2D far("scene", 0, 0, 0, Vector3());
    // One billion pages still fit an int index, and 1e9 is exact as a float, so the remaining
    // offset is exactly 0.
    EXPECT_TRUE(far.translate(1.0f, 2, Vector3(1e9f, 0, -1e9f)));
    expectPosition(far, {0, 1000000000, -1000000000, {0, 0, 0}});

    PagedPosition3D q("scene", 1, 0, 0, 0, Vector3());
    // Level 1 has pages of 2: 5 moves two pages on, -3 moves two back, and 1 stays, each leaving
    // an offset of 1.
    EXPECT_TRUE(q.translate(1.0f, 2, Vector3(5, -3, 1)));
    expectPages3D(q, 2, -2, 0);
    EXPECT_EQ(q.getPagePosition().x, 1.0f);
    EXPECT_EQ(q.getPagePosition().y, 1.0f);
    EXPECT_EQ(q.getPagePosition().z, 1.0f);

    // A NaN offset stays as it is and moves no page.
    PagedPosition2D odd("scene", 0, 4, 4, Vector3(std::nanf(""), 0, 0.5f));
    // Adding a zero vector still runs the paging step, so this shows that step passing over a NaN
    // without converting it to an index.
    EXPECT_FALSE(odd.translate(1.0f, 2, Vector3()));
    EXPECT_TRUE(std::isnan(odd.getPagePosition().x));
}

TEST(PagedPosition, BadPageSizesAndRangesAreErrorsThatChangeNothing)
{
    struct Case {
        const char* what;
        float unitSize;
        Vector3 offset;
    };
    // The first three rows spoil the page size and the last one the offset, as 1e30 pages do not
    // fit an int index.
    const Case cases[] = {
        {"zero page size", 0.0f, Vector3(1, 0, 1)},
        {"negative page size", -1.0f, Vector3(1, 0, 1)},
        {"NaN page size", std::nanf(""), Vector3(1, 0, 1)},
        {"pages beyond the index range", 1.0f, Vector3(1e30f, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PagedPosition2D p("scene", 0, 1, 1, Vector3(0.5f, 0, 0.5f));
        PagedPosition2D before(p);
        EXPECT_THROW(p.setPagePosition(c.unitSize, 2, c.offset), Exception);
        // Puts the starting offset back, so the comparison that follows is about the scene, the
        // level and the page indices.
        p.setPagePosition(before.getPagePosition());
        EXPECT_TRUE(p == before);
        EXPECT_THROW(p.setPositionDouble(c.unitSize, 2, 0, c.offset.x * 2.0, 0, 0), Exception);
        // No offset is put back this time: a refused setPositionDouble has to leave the whole
        // position as it was.
        EXPECT_TRUE(p == before);

        PagedPosition3D q("scene", 0, 1, 1, 1, Vector3());
        PagedPosition3D before3(q);
        // The large value goes into y, which is an index in the 3D form and so has to pass the
        // same range check.
        EXPECT_THROW(q.setPositionDouble(c.unitSize, 2, 0, 0, c.offset.x * 2.0, 0), Exception);
        EXPECT_TRUE(q == before3);
    }
    PagedPosition2D p;
    // Infinity has no page, so it is refused even with a valid page size.
    EXPECT_THROW(p.setPositionDouble(1.0f, 2, 0, std::numeric_limits<double>::infinity(), 0, 0), Exception);
}

TEST(PagedPosition, ChangingLevelKeepsTheAbsolutePosition)
{
    PagedPosition2D p("scene", 0, 5, -1, Vector3(0.5f, 2, 0.25f));
    // At level 0 the position is x = 5.5 and z = -0.75. Level 2 has pages of 4, which gives page 1
    // with offset 1.5 and page -1 with offset 3.25.
    p.changeLOD(1.0f, 2, 2);
    expectPosition(p, {2, 1, -1, {1.5f, 2, 3.25f}});

    // These are multiples of 0.25, so they survive the split and the sum unrounded and can be
    // compared exactly. The value -4 lies right on a page edge.
    const double coordinates[][3] = {{5.5, -3.25, 13}, {-0.5, 0, -9.75}, {7.75, 8, -4}};
    for (const auto& c : coordinates) {
        PagedPosition3D q;
        q.setPositionDouble(1.0f, 2, 0, c[0], c[1], c[2]);
        q.changeLOD(1.0f, 2, 2);
        // The floor is needed for negative values: -3.25 / 4 is about -0.8, which belongs to page
        // -1, while a bare cast would cut it to 0.
        expectPages3D(q, static_cast<int>(std::floor(c[0] / 4)), static_cast<int>(std::floor(c[1] / 4)),
                      static_cast<int>(std::floor(c[2] / 4)));
        double x, y, z;
        q.getPositionDouble(1.0f, 2, x, y, z);
        EXPECT_EQ(x, c[0]);
        EXPECT_EQ(y, c[1]);
        EXPECT_EQ(z, c[2]);
    }
}

TEST(PagedPosition, TranslatingByAnotherPositionAddsAbsolutePositions)
{
    PagedPosition2D p("mine", 1, 1, 1, Vector3(0.5f, 0, 0.5f));
    PagedPosition2D other("theirs", 0, 3, 0, Vector3(0.25f, 1, 0));
    // The levels differ, so absolute positions are added: 2.5 + 3.25 = 5.75, which is page 2 with
    // offset 1.75 in pages of 2. The level and the scene of the left side are kept, and a
    // different scene name is no error.
    EXPECT_TRUE(p.translate(1.0f, 2, other));
    expectPosition(p, {1, 2, 1, {1.75f, 1, 0.5f}});
    EXPECT_EQ(p.getSceneID(), "mine");

    PagedPosition2D still("mine", 1, 0, 0, Vector3(0.5f, 0, 0.5f));
    // 0.5 + 0.25 stays inside a page of 2, so no index changes and the result is false.
    EXPECT_FALSE(still.translate(1.0f, 2, PagedPosition2D("", 0, 0, 0, Vector3(0.25f, 0, 0.25f))));

    PagedPosition3D q("mine", 1, 1, 1, 1, Vector3(0.5f, 0.5f, 0.5f));
    // The other position lies at z = -1, so 2.5 - 1 = 1.5 moves z back to page 0, while x ends up
    // as in the 2D case.
    EXPECT_TRUE(q.translate(1.0f, 2, PagedPosition3D("", 0, 3, 0, -1, Vector3(0.25f, 0, 0))));
    expectPages3D(q, 2, 1, 0);
    EXPECT_EQ(q.getPagePosition().x, 1.75f);
    EXPECT_EQ(q.getPagePosition().z, 1.5f);
}

TEST(PagedPosition, DistancesAndEquality)
{
    PagedPosition2D a("s", 0, 0, 0, Vector3(0, 0, 0));
    PagedPosition2D b("s", 1, 1, 2, Vector3(1, 4, 0)); // absolute (3, 4, 4)
    // The differences are 3, 4 and 4, and 9 + 16 + 16 = 41.
    EXPECT_EQ(a.squaredDistance(1.0f, 2, b), 41.0);
    // The expected root is taken in single precision and then widened. A root computed in double
    // would differ in the last digits and fail the exact comparison.
    EXPECT_EQ(a.distance(1.0f, 2, b), static_cast<double>(std::sqrt(41.0f)));
    PagedPosition3D c("s", 0, 3, 0, 0, Vector3(0, 4, 0));
    EXPECT_EQ(PagedPosition3D("s", 0, 0, 0, 0, Vector3()).distance(1.0f, 2, c), 5.0);

    PagedPosition2D far("s", 0, 100, 100, Vector3(0, 0, 0));
    // The overload taking a plain vector measures from the offset inside the page and ignores the
    // page indices, so page 100 still gives 0.
    EXPECT_EQ(far.squaredDistance(Vector3(0, 0, 0)), 0.0f);
    EXPECT_EQ(PagedPosition2D("s", 0, 0, 0, Vector3(3, 4, 0)).distance(Vector3()), 5.0f);

    // The same place at another level or with other pages is not equal; neither is another scene.
    const PagedPosition2D base("s", 0, 2, 0, Vector3(0, 0, 0));
    EXPECT_TRUE(base == PagedPosition2D("s", 0, 2, 0, Vector3()));
    EXPECT_TRUE(base != PagedPosition2D("t", 0, 2, 0, Vector3()));
    EXPECT_TRUE(base != PagedPosition2D("s", 1, 1, 0, Vector3()));
    // With a unit of 1 and base 2, this and the line before both describe x = 2, like base.
    // Equality compares the stored parts, so bring both sides to the same form before comparing
    // places.
    EXPECT_TRUE(base != PagedPosition2D("s", 0, 1, 0, Vector3(1, 0, 0)));
    const PagedPosition2D notANumber("s", 0, 0, 0, Vector3(std::nanf(""), 0, 0));
    // A position with a NaN offset is not even equal to itself, so equality must not be used to
    // recognise such a value.
    EXPECT_FALSE(notANumber == notANumber);
}

TEST(PagedPosition, ReflectedValuesAndValueMapForm)
{
    PagedPosition2D p("scene", 2, 3, 4, Vector3(1, 2, 3));
    std::vector<Base::Object::ObjectValueEntry> entries;
    p.getValueList(entries);
    std::vector<std::string> names;
    for (const auto& entry : entries)
        names.push_back(entry.name + "|" + entry.type + "|" + entry.label);
    EXPECT_EQ(names, (std::vector<std::string>{"sceneid|text|Scene ID", "page-lod|integer|Page LOD",
                                               "page-x|integer|Page X", "page-z|integer|Page Z",
                                               "position|vector3|Position"}));
    entries.clear();
    PagedPosition3D().getValueList(entries);
    ASSERT_EQ(entries.size(), 6u);
    // The 3D form puts page-y between page-x and page-z, which moves the later entries by one.
    EXPECT_EQ(entries[3].name, "page-y");

    // The scene has two keys: "sceneid" as a reflected property and "scene-id" in a value map. The
    // map key is unknown to getValue and setValue, which return an empty value and ignore the call
    // instead of throwing.
    EXPECT_EQ(p.getValue("scene-id").getType(), Variant::ValueType::None);
    p.setValue("scene-id", Variant("ignored"));
    EXPECT_EQ(p.getSceneID(), "scene");
    // Setting a property converts where it can: text becomes a vector and the float 2.0 the
    // integer 2. A bool cannot become a vector and throws before anything is stored.
    p.setValue("position", Variant("4 5 6"));
    EXPECT_EQ(p.getPagePosition().y, 5.0f);
    p.setValue("page-x", Variant(2.0f));
    EXPECT_EQ(p.getValue("page-x").getInteger(), 2);
    EXPECT_THROW(p.setValue("position", Variant(true)), Exception);
    EXPECT_EQ(p.getPagePosition().x, 4.0f); // unchanged by the failed conversion

    ValueMap map{{"other", Variant(1)}};
    // Writing adds its keys to the map and leaves the unrelated "other" alone.
    p.writeToValueMap(map);
    std::vector<std::string> keys;
    for (const auto& [key, value] : map)
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"other", "page-lod", "page-x", "page-z", "position", "scene-id"}));
    EXPECT_EQ(map["scene-id"].getString(), "scene");
    EXPECT_EQ(map["position"].getVector3().z, 6.0f);

    PagedPosition2D read("old", 9, 9, 9, Vector3(9, 9, 9));
    // Keys that are absent from the map reset their fields to zero or empty, so old values do not
    // survive a read.
    read.readFromValueMap(ValueMap());
    expectPosition(read, {0, 0, 0, {0, 0, 0}});
    EXPECT_EQ(read.getSceneID(), "");

    PagedPosition2D strict;
    try {
        // Reading from a map is stricter than setValue: the text "1 2 3" is refused as a vector
        // here. page-x is read before position, so its 5 stays after the exception and the object
        // is left partly filled.
        strict.readFromValueMap(ValueMap{{"page-x", Variant(5)}, {"position", Variant("1 2 3")}});
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), "Variant is not a vector3");
    }
    EXPECT_EQ(strict.getValue("page-x").getInteger(), 5);
}

TEST(PagedPosition, CopiesLeaveSavedDefaultsBehind)
{
    PagedPosition2D p("scene", 1, 2, 3, Vector3(1, 2, 3));
    p.saveDefault();
    PagedPosition2D copy(p);
    EXPECT_TRUE(copy == p);
    // The copy takes the position but starts without saved defaults.
    EXPECT_TRUE(copy.getSavedDefaults().empty());
    PagedPosition2D assigned;
    assigned.saveDefault();
    assigned = p;
    EXPECT_TRUE(assigned == p);
    // Assignment leaves the target's own defaults in place: page-x is still the 0 saved before it,
    // not the 2 of the source.
    EXPECT_EQ(assigned.getSavedDefaults().at("page-x").getInteger(), 0);
}

// Sets up what creation by class name needs. GoogleTest builds a new fixture for each test, so
// every one gets its own Core and services.
struct PagedFactoryTest : ::testing::Test {
    RefPointer<Core> core{new Core("PagedTest")};

    PagedFactoryTest()
    {
        core->addService("MessageService", new Services::MessageService());
        auto* factory = new Services::ClassFactory();
        core->addService("ClassFactory", factory);
        // Must run before a test asks for a class by name, since this is where the engine's
        // classes are entered in the factory.
        Services::registerEngineFactories(*factory);
    }
};

TEST_F(PagedFactoryTest, CreatedByNameFilledByReflectionAndStreamedUnchanged)
{
    auto& factory = Services::ClassFactory::Get();
    RefPointer<Base::Object> made(factory.createAs<Base::Object>("PagedPosition2D", ValueMap()));
    ASSERT_TRUE(made.isValid());
    // Filling goes through the reflected names, hence "sceneid" and not the map key "scene-id".
    made->setValue("sceneid", Variant("world"));
    made->setValue("page-lod", Variant(3));
    made->setValue("page-x", Variant(-7));
    made->setValue("page-z", Variant(12));
    made->setValue("position", Variant(Vector3(1.5f, -2.25f, 7.75f)));

    IO::MemoryStream stream;
    // Writes the form that createFromStream can turn back into an object of the right class
    // without being told which. The stream has to be rewound before it is read.
    made->writeStreamCreatable(stream);
    stream.seek(0);
    RefPointer<Base::Serializable> back(Base::Serializable::createFromStream(stream));
    auto* position = dynamic_cast<PagedPosition2D*>(back.get());
    ASSERT_NE(position, nullptr);
    EXPECT_TRUE(*position == *dynamic_cast<PagedPosition2D*>(made.get()));
    // Reading must use up exactly what was written, or data following in the same stream would be
    // misread.
    EXPECT_TRUE(stream.getEndOfStream());

    // The payload is the reflected form: the count of descriptors, then name and value each.
    IO::MemoryStream payload;
    PagedPosition3D("w", 0, 1, 2, 3, Vector3()).writeStream(payload);
    payload.seek(0);
    int count = 0;
    ReadStream<int>(payload, count);
    // The six are the scene, the level, three page indices and the offset. Adding or removing a
    // reflected property therefore changes the stored form.
    EXPECT_EQ(count, 6);

    RefPointer<Base::Serializable> cloned(PagedPosition3D("w", 1, 1, 2, 3, Vector3(1, 1, 1)).clone());
    EXPECT_TRUE(*dynamic_cast<PagedPosition3D*>(cloned.get()) == PagedPosition3D("w", 1, 1, 2, 3, Vector3(1, 1, 1)));
}

TEST_F(PagedFactoryTest, JSONObjectFormRoundTrips)
{
    const PagedPosition2D original("world", 2, -3, 5, Vector3(0.5f, 10, 1.25f));
    // The cast makes the Variant hold the position as an engine object. It is given a heap copy,
    // because original is a const local.
    ValueMap map{{"where", Variant(static_cast<Base::Object*>(new PagedPosition2D(original)))}};
    std::string text;
    Tools::writeValueMapToJSON(map, text, true);
    // The class name is written into the text, which is how reading knows what to create.
    EXPECT_NE(text.find("PagedPosition2D("), std::string::npos);

    ValueMap read;
    Tools::readValueMapFromJSON(text, read, true);
    auto* position = dynamic_cast<PagedPosition2D*>(read["where"].getSerializable());
    // The cast gives null when the entry came back as another kind of value, so it is asserted
    // before use. The object is held by the map, so read must stay alive meanwhile.
    ASSERT_NE(position, nullptr);
    EXPECT_TRUE(*position == original);
}

TEST_F(PagedFactoryTest, FactoryReadsValuesOnlyWhenGiven)
{
    RefPointer<Base::RefCounted> empty(static_cast<PagedPosition2D*>(PagedPosition2D::factory(ValueMap())));
    auto* p = dynamic_cast<PagedPosition2D*>(empty.get());
    EXPECT_EQ(p->getSceneID(), "");
    EXPECT_EQ(p->getPagePosition().x, 0.0f);

    // The factory takes the value map keys, so the scene is "scene-id" here. page-x and page-z are
    // absent and become 0.
    RefPointer<Base::Object> filled(Services::ClassFactory::Get().createAs<Base::Object>(
        "PagedPosition3D", ValueMap{{"scene-id", Variant("s")}, {"page-y", Variant(4)}}));
    auto* q = dynamic_cast<PagedPosition3D*>(filled.get());
    expectPages3D(*q, 0, 4, 0);
    EXPECT_EQ(q->getSceneID(), "s");

    // An integer is not a vector, and the error from reading the map passes out of the factory, so
    // the caller gets no half-filled object.
    EXPECT_THROW(PagedPosition3D::factory(ValueMap{{"position", Variant(7)}}), Exception);
}

} // namespace
