// The server's paged scene: page arithmetic, queries in world coordinates, moves and removals,
// listener tests and digests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "Serkala/ServerSimulationScene.h"
#include "support/SimulationTestSupport.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/ClassFactory.h"

using namespace Serkala;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

// The local vector is an offset from the page's corner, and the level decides how large that page
// is, so equal offsets on different pages or levels are different places in the world.
SimulationPosition at(int lod, int pageX, int pageZ, Vector3 local, const std::string& scene = "s")
{
    SimulationPosition p;
    p.setSceneID(scene);
    p.setLOD(lod);
    p.setPageX(pageX);
    p.setPageZ(pageZ);
    p.setPosition(local);
    return p;
}

// The checksum is a fixed marker: the test of the digests handed out changes it in a copy and
// looks for "sum" in the scene's own.
RefPointer<SimulationObjectInstanceDigest> digestAt(const SimulationPosition& p, std::vector<std::string> tags = {})
{
    RefPointer<SimulationObjectInstanceDigest> d(new SimulationObjectInstanceDigest());
    d->mPosition = p;
    d->mTags = std::move(tags);
    d->mChecksum = "sum";
    return d;
}

struct SceneFixture : ::testing::Test {
    SimulationTest::SimulationEnvironment env;
    // With empty settings the scene falls back on its defaults, and the numbers in these tests
    // rest on them: level-0 pages of 1000 units, four times as wide per level, and levels 0 to 3.
    PagedServerSimulationScene scene{"Client", ValueMap(), ValueMap(), ValueMap()};

    void add(const std::string& id, const SimulationPosition& p, std::vector<std::string> tags = {})
    {
        scene.addSimulationObjectInstance(id, p, digestAt(p, std::move(tags)).get());
    }
    // The identifiers come back in the order the scene found them, and the tests compare them as
    // ordered lists.
    std::vector<std::string> inRange(const SimulationPosition& centre, float range,
                                     std::vector<std::string> required = {}, std::vector<std::string> excluded = {})
    {
        std::vector<std::string> ids;
        scene.findSimulationObjectIDsInRange(ids, centre, range, required, excluded);
        return ids;
    }
};

} // namespace

// World x is the page index times the page width of the level plus the local x. On level 1 the
// width is 4000, so page -1 with 3500 gives -500; on level 2 it is 16000.
TEST_F(SceneFixture, WorldCoordinatesAndPageIndicesFollowTheLevel)
{
    struct Case {
        int lod, pageX;
        float local;
        double world;
        int level0Page;
    } cases[] = {
        {1, -1, 3500.0f, -500.0, -1}, {0, 0, 999.0f, 999.0, 0}, {0, -1, 0.0f, -1000.0, -1},
        {2, 1, 0.0f, 16000.0, 16},    {0, 3, 250.0f, 3250.0, 3},
    };
    for (const Case& c : cases) {
        double x, y, z;
        scene.getWorldPosition(at(c.lod, c.pageX, 0, Vector3(c.local, 7.0f, 0.0f)), x, y, z);
        EXPECT_DOUBLE_EQ(x, c.world) << c.lod << "/" << c.pageX;
        EXPECT_DOUBLE_EQ(y, 7.0);
        // The index has to round down, not towards zero: -500 / 1000 is -0.5 and belongs to page
        // -1, not to page 0.
        EXPECT_EQ(scene.getPageIndex(x, 0), c.level0Page);
    }
}

TEST_F(SceneFixture, RangeAndBoxQueriesCompareWorldCoordinatesAcrossPages)
{
    // Two objects near the edge between level-0 pages -1 and 0, and one at the same local
    // offset on a far page: only world distance counts.
    add("west", at(0, -1, 0, Vector3(997.0f, 0, 5)));
    add("east", at(0, 0, 0, Vector3(3.0f, 0, 5)));
    add("far", at(0, 7, 0, Vector3(5.0f, 0, 5)));
    add("big", at(1, 0, 0, Vector3(8.0f, 0, 5)), {"tall"});
    // In world x the centre is 5, west is -1000 + 997 = -3, east 3 and big 8, so they are 8, 2 and
    // 3 away; far is at 7005. Big lies on a level-1 page and must be found by the same query.
    EXPECT_EQ(inRange(at(0, 0, 0, Vector3(5, 0, 5)), 10.0f), (std::vector<std::string>{"west", "east", "big"}));
    EXPECT_EQ(inRange(at(0, 0, 0, Vector3(5, 0, 5)), 10.0f, {"tall"}), std::vector<std::string>{"big"});
    // A required tag keeps only the objects that carry it, an excluded one drops them: "tall"
    // splits the three hits into big and the other two.
    EXPECT_EQ(inRange(at(0, 0, 0, Vector3(5, 0, 5)), 10.0f, {}, {"tall"}),
              (std::vector<std::string>{"west", "east"}));
    // The range is strict.
    EXPECT_EQ(inRange(at(0, 0, 0, Vector3(5, 0, 5)), 2.0f), std::vector<std::string>{});

    std::vector<std::string> ids;
    // The first corner is the larger one on each axis. Sorted, x runs from -10 to 4, which takes
    // in west at -3 and east at 3 and leaves out big at 8.
    scene.findSimulationObjectIDsInside(ids, at(0, 0, 0, Vector3(4, 1, 6)), at(0, -1, 0, Vector3(990, -1, 0)), {},
                                        {});
    EXPECT_EQ(ids, (std::vector<std::string>{"west", "east"})) << "corners in any order, bounds included";
}

TEST_F(SceneFixture, AddingMovingAndRemovingKeepOneDigestPerID)
{
    const auto home = at(0, 0, 0, Vector3(1, 0, 1));
    add("a", home);
    RefPointer<SimulationObjectInstanceDigest> second = digestAt(home);
    // Adding an identifier again on the same page replaces its digest; the pointer comparisons
    // below tell the second digest from the first.
    scene.addSimulationObjectInstance("a", home, second.get());
    EXPECT_EQ(scene.getSimulationObjectInstanceDigest("a", home), second.get());

    // Lookups go by identifier and page and do not compare the local offset, so after a move
    // within the page the old position still finds the digest.
    scene.moveSimulationObjectInstance("a", home, at(0, 0, 0, Vector3(9, 0, 9)));
    EXPECT_EQ(scene.getSimulationObjectInstanceDigest("a", home), second.get()) << "same page: nothing moves";
    const auto away = at(0, 2, 0, Vector3(1, 0, 1));
    // A move to another page takes the digest out of the origin page and puts the same object into
    // the target, so the old position finds nothing.
    scene.moveSimulationObjectInstance("a", home, away);
    EXPECT_EQ(scene.getSimulationObjectInstanceDigest("a", home), nullptr);
    EXPECT_EQ(scene.getSimulationObjectInstanceDigest("a", away), second.get());

    scene.removeSimulationObjectInstance("nobody", away); // an existing page without it: nothing
    scene.removeSimulationObjectInstance("a", away);
    EXPECT_EQ(scene.getSimulationObjectInstanceDigest("a", away), nullptr);

    // Each call must throw an exception with the given text. Removing from a loaded page without
    // the object is quiet, as above, but a page that is not loaded, a move of an unknown object
    // and a level outside 0 to 3 are errors.
    struct Failure {
        std::function<void()> call;
        const char* text;
    } failures[] = {
        {[&] { scene.removeSimulationObjectInstance("a", at(0, 50, 50, Vector3())); }, "origin page is not loaded"},
        {[&] { scene.moveSimulationObjectInstance("a", at(0, 60, 60, Vector3()), home); }, "origin page is not loaded"},
        {[&] { scene.moveSimulationObjectInstance("zz", home, away); }, "Object not found in page"},
        {[&] { add("deep", at(4, 0, 0, Vector3())); }, "outside the scene's levels"},
        {[&] { add("negative", at(-1, 0, 0, Vector3())); }, "outside the scene's levels"},
    };
    for (const Failure& failure : failures) {
        try {
            failure.call();
            // Reached only when the call did not throw; the loop then goes on with the next case.
            ADD_FAILURE() << failure.text;
        } catch (const ZylEngine::Exception& error) {
            EXPECT_NE(error.getMessage().find(failure.text), std::string::npos) << error.getMessage();
        }
    }
}

TEST_F(SceneFixture, ListenerTestsAndDigestsAroundAPosition)
{
    // The object's level-1 page covers 0 to 4000. Level-0 page 7 lies in level-1 page 1, next to
    // it, while page 8 lies in level-1 page 2 and is too far.
    const auto object = at(1, 0, 0, Vector3(10, 0, 10));
    EXPECT_TRUE(scene.isInListenerArea(at(0, 7, 0, Vector3(5, 0, 5)), object));
    EXPECT_FALSE(scene.isInListenerArea(at(0, 8, 0, Vector3(5, 0, 5)), object));
    // The two are exactly 3 apart, so 3.5 contains the listener and 3.0 does not: the limit itself
    // is outside.
    EXPECT_TRUE(scene.isListenerInRange(at(0, 0, 0, Vector3(10, 0, 13)), at(0, 0, 0, Vector3(10, 0, 10)), 3.5f));
    EXPECT_FALSE(scene.isListenerInRange(at(0, 0, 0, Vector3(10, 0, 13)), at(0, 0, 0, Vector3(10, 0, 10)), 3.0f));
    // The listener stands on the box's lower x and upper z bound, and both count as inside.
    EXPECT_TRUE(scene.isListenerInside(at(0, 0, 0, Vector3(5, 0, 5)), at(0, 0, 0, Vector3(5, 0, 0)),
                                       at(0, 0, 0, Vector3(9, 0, 5))));

    add("here", at(0, 0, 0, Vector3(1, 0, 1)));
    add("next", at(0, 1, 1, Vector3(1, 0, 1)));
    add("far", at(0, 3, 0, Vector3(1, 0, 1)));
    DigestMap digests;
    // The position is on page 0, 0. The diagonal neighbour 1, 1 is included and page 3 is not,
    // which leaves two digests.
    scene.getSceneObjectDigests(at(0, 0, 0, Vector3(500, 0, 500)), digests);
    ASSERT_EQ(digests.size(), 2u);
    digests["here"]->mChecksum = "changed";
    EXPECT_EQ(scene.getSimulationObjectInstanceDigest("here", at(0, 0, 0, Vector3()))->mChecksum, "sum")
        << "the digests handed out are copies";
}

TEST_F(SceneFixture, ClientPositionsAreCheckedAndStatisticsCounted)
{
    // Page indices up to 2^20 either way pass and 2^21 does not; an unknown level and a coordinate
    // that is not a number are refused too.
    EXPECT_TRUE(scene.isValidPosition(at(3, -1048576, 1048576, Vector3(1, 2, 3))));
    EXPECT_FALSE(scene.isValidPosition(at(99, 0, 0, Vector3())));
    EXPECT_FALSE(scene.isValidPosition(at(0, 1 << 21, 0, Vector3())));
    EXPECT_FALSE(scene.isValidPosition(at(0, 0, 0, Vector3(std::nanf(""), 0, 0))));

    add("a", at(0, 0, 0, Vector3()));
    add("b", at(0, 0, 0, Vector3(1, 0, 0)));
    add("c", at(0, 1, 0, Vector3()));
    add("d", at(1, 0, 0, Vector3()));
    add("e", at(1, 0, 0, Vector3(2, 0, 0)));
    // Clearing here leaves only the line of displayStatistics to compare. a and b share a page, c
    // has its own, d and e share one on level 1: 3 pages, 5 objects.
    env.log->lines.clear();
    scene.displayStatistics("yastel", "");
    EXPECT_EQ(env.log->lines, std::vector<std::string>{"yastel - Loaded Pages: 3, Simulation Objects: 5"});
}

TEST_F(SceneFixture, FactoryNeedsItsKeysAndIsRegistered)
{
    ValueMap values{{"client-class-name", Variant("C")},
                    {"settings", Variant(ValueMap{{"page-size", Variant(50.0f)}, {"max-lod", Variant(2)}})},
                    {"geometry", Variant(ValueMap())}};
    RefPointer<ServerSimulationScene> made(
        ZylEngine::Services::ClassFactory::Get().createAs<ServerSimulationScene>("PagedServerSimulationScene",
                                                                                values));
    // The class has to be listed under both bases, since callers look for implementations by
    // either name.
    for (const char* base : {"RefCounted", "ServerSimulationScene"}) {
        std::vector<std::string> classes;
        ZylEngine::Services::ClassFactory::Get().getFactoryList(classes, base);
        EXPECT_NE(std::find(classes.begin(), classes.end(), "PagedServerSimulationScene"), classes.end()) << base;
    }
    auto* paged = dynamic_cast<PagedServerSimulationScene*>(made.get());
    ASSERT_TRUE(paged);
    EXPECT_EQ(paged->getPageSize(), 50.0f);
    EXPECT_EQ(paged->getMaxLOD(), 2);
    EXPECT_EQ(paged->getChildPages(), 4);
    EXPECT_EQ(paged->getClientClassName(), "C");
    // Each round starts from the full map and drops one key, so the exception can be put down to
    // that key alone.
    for (const char* key : {"client-class-name", "settings", "geometry"}) {
        ValueMap missing = values;
        missing.erase(key);
        EXPECT_THROW(PagedServerSimulationScene::factory(missing), ZylEngine::Exception) << key;
    }
    // The other keys are still in place, so it is the page size of 0 that has to be refused; page
    // indices are world coordinates divided by it.
    values["settings"] = Variant(ValueMap{{"page-size", Variant(0.0f)}});
    EXPECT_THROW(PagedServerSimulationScene::factory(values), ZylEngine::Exception);
}
