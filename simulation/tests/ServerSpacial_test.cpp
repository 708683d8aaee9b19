// The server's spacial service: scene loading, queued changes applied once a frame, listener
// tables, sends and broadcasts by place, and statistics; concurrent finds against changes.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <chrono>
#include <thread>

#include "Serkala/ServerSimulationService.h"
#include "Serkala/ServerSpacialService.h"
#include "serversupport/ServerTestSupport.h"
#include "ZylEngine/Exception.h"

using namespace Serkala;
using ServerTest::Environment;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

// Page Z stays 0, so the tests spread objects and listeners along X alone. With the scenes' page
// size of 100, page 1 with a local x of 10 lies at x = 110.
SimulationPosition at(const std::string& scene, int pageX, Vector3 local, int lod = 0)
{
    SimulationPosition p;
    p.setSceneID(scene);
    p.setLOD(lod);
    p.setPageX(pageX);
    p.setPageZ(0);
    p.setPosition(local);
    return p;
}

// The checksum is built from the scene id, so an object in scene "a" carries "c-a", which the
// digest test looks for in the packet.
RefPointer<SimulationObjectInstanceDigest> digestAt(const SimulationPosition& p)
{
    RefPointer<SimulationObjectInstanceDigest> d(new SimulationObjectInstanceDigest());
    d->mPosition = p;
    d->mChecksum = "c-" + p.getSceneID();
    return d;
}

// The engine's reader ends a number at a blank or a comma, so one stands before each bracket.
const char* const SceneText = R"({"server-class-name": "PagedServerSimulationScene",
  "client-class-name": "PagedClientSimulationScene", "settings": {"page-size": 100.0 },
  "geometry": {"g": 1 } })";

// The order of the members matters: env is built before spacial and destroyed after it, so the
// service lives wholly within its environment.
struct SpacialFixture : ::testing::Test {
    Environment env;
    ServerSpacialService spacial;

    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // load begins. Opening it truncates, so writing a name a second time replaces the old text.
    void writeScene(const std::string& name, const std::string& text)
    {
        std::filesystem::create_directories(env.dir / "scenes");
        std::ofstream(env.dir / "scenes" / name) << text;
    }
    void loadTwoScenes()
    {
        writeScene("a.scene.json", SceneText);
        writeScene("b.scene.json", SceneText);
        spacial.loadSimulationScenes((env.dir / "scenes").string());
    }
    // Only queues the add; find does not see the object until processChanges has run. The
    // temporary RefPointer lets go of the digest when this call returns, so the digest outlasts it
    // only through a reference held elsewhere.
    void addObject(const std::string& id, const SimulationPosition& p)
    {
        spacial.addSimulationObjectInstance(id, p, digestAt(p).get());
    }
    // Reads the scene as it stands and does not apply queued changes first. Tests compare the ids
    // as a plain vector, so their order counts too.
    std::vector<std::string> find(const SimulationPosition& p, float range)
    {
        std::vector<std::string> ids;
        spacial.findSimulationObjectIDsInRange(ids, p, range, {}, {});
        return ids;
    }
    // Gives one session per packet sent, in sending order and with repeats kept, so a double
    // delivery shows up as a repeated name. Taking also empties the outbox of that packet, which
    // later checks for an empty outbox rely on.
    std::vector<std::string> recipients(const std::string& packet)
    {
        std::vector<std::string> sessions;
        for (const auto& sent : env.outbox->take(packet))
            sessions.push_back(sent.session);
        return sessions;
    }
};

} // namespace

TEST_F(SpacialFixture, LoadsEveryReadableSceneFileAndLogsTheOthers)
{
    writeScene("a.scene.json", R"({"server-class-name": "PagedServerSimulationScene", "client-class-name": "first",
                                   "settings": {}, "geometry": {}})");
    loadTwoScenes(); // a.scene.json replaced with SceneText, b added
    writeScene("a.other", SceneText);
    // Three different failures: c has no server class name, d is not valid JSON, and e names a
    // class that cannot be created.
    writeScene("c.scene.json", R"({"client-class-name": "x", "settings": {}, "geometry": {}})");
    writeScene("d.scene.json", "{ broken");
    writeScene("e.scene.json", R"({"server-class-name": "Nothing", "settings": {}, "geometry": {}})");
    // Drops the lines of the first load, so the counts below belong to the second load alone.
    env.log->clear();
    spacial.loadSimulationScenes((env.dir / "scenes").string());
    // a.other loads as well, but shares the id "a" with a.scene.json, so the two files make one
    // scene and the total stays at two.
    EXPECT_EQ(spacial.getSceneCount(), 2) << "a and b; the broken files are skipped";
    EXPECT_EQ(env.log->count("Error reading Server Simulation Scene file: "), 3);
    // The extension does not filter files: a.scene.json, a.other, b, c, d and e are all tried,
    // which makes six lines, three of them followed by an error.
    EXPECT_EQ(env.log->count("Loading Server Simulation Scene: "), 6);
    EXPECT_GT(spacial.getSceneLoadTime(), 0.0f);
}

TEST_F(SpacialFixture, ChangesTakeEffectAtTheNextProcessingOnly)
{
    loadTwoScenes();
    addObject("o", at("a", 0, Vector3(5, 0, 5)));
    EXPECT_TRUE(find(at("a", 0, Vector3(5, 0, 5)), 1.0f).empty());
    spacial.processChanges();
    EXPECT_EQ(find(at("a", 0, Vector3(5, 0, 5)), 1.0f), std::vector<std::string>{"o"});
    EXPECT_EQ(spacial.getPendingChangeCount(), 0) << "each change runs once";

    // Moves: inside a scene, to another scene, to a scene that is not loaded.
    spacial.addObjectListener("o", at("a", 0, Vector3(5, 0, 5)), "s1");
    // s1 listens to the object and s2 to the object's scene. The two kinds are kept in separate
    // tables, and the removal further down treats them differently.
    spacial.addObjectSceneListener("o", at("a", 0, Vector3(5, 0, 5)), "s2");
    spacial.moveSimulationObjectInstance("o", at("a", 0, Vector3(5, 0, 5)), at("a", 3, Vector3(5, 0, 5)));
    spacial.processChanges();
    EXPECT_EQ(find(at("a", 3, Vector3(5, 0, 5)), 1.0f), std::vector<std::string>{"o"});
    // The origin passed to a move has to be where the object now is, page 3 after the last move,
    // because the service looks the object up by that page.
    spacial.moveSimulationObjectInstance("o", at("a", 3, Vector3(5, 0, 5)), at("b", 0, Vector3(1, 0, 1)));
    spacial.processChanges();
    EXPECT_TRUE(find(at("a", 3, Vector3(5, 0, 5)), 1.0f).empty());
    EXPECT_EQ(find(at("b", 0, Vector3(1, 0, 1)), 1.0f), std::vector<std::string>{"o"});
    SimulationPosition listened;
    ASSERT_TRUE(spacial.hasObjectListenerSet("o", &listened));
    EXPECT_EQ(listened.getSceneID(), "b") << "the object listeners follow the object";

    // A failing change is logged and the changes after it still run.
    spacial.removeSimulationObjectInstance("o", at("b", 40, Vector3()));
    addObject("p", at("b", 0, Vector3(2, 0, 1)));
    env.log->clear();
    spacial.processChanges();
    EXPECT_EQ(env.log->count("Object origin page is not loaded"), 1);
    EXPECT_EQ(find(at("b", 0, Vector3(1, 0, 1)), 2.0f), (std::vector<std::string>{"o", "p"}));
    EXPECT_TRUE(spacial.getObjectListeners("o").empty()) << "removing an object drops its object listeners";
    EXPECT_EQ(spacial.getObjectSceneListeners("o"), std::vector<std::string>{"s2"});

    // A move to a scene that is not loaded still takes the object out of its old scene, so "p" is
    // then found nowhere and only "o" is left.
    spacial.moveSimulationObjectInstance("p", at("b", 0, Vector3(2, 0, 1)), at("nowhere", 0, Vector3()));
    spacial.processChanges();
    EXPECT_EQ(find(at("b", 0, Vector3(1, 0, 1)), 2.0f), std::vector<std::string>{"o"});
}

TEST_F(SpacialFixture, ListenersAreKeptOncePerSessionAndForgottenWithTheSession)
{
    loadTwoScenes();
    const auto here = at("a", 0, Vector3(5, 0, 5));
    spacial.addObjectListener("o", here, "s1");
    spacial.addObjectListener("o", here, "s1");
    spacial.addObjectListener("o", here, "s2");
    spacial.addPositionListener("L", here, "s1");
    spacial.addPositionListener("L", here, "s2"); // the same id by another session: its own listener
    // Session s3 owns no listener "L", so this removes nothing: a position listener is matched by
    // session as well as by id.
    spacial.removePositionListener("L", here, "s3");
    spacial.processChanges();
    EXPECT_EQ(spacial.getObjectListeners("o"), (std::vector<std::string>{"s1", "s2"}));
    EXPECT_EQ(spacial.getPositionListenerSessions("a"), (std::vector<std::string>{"s1", "s2"}));

    spacial.removeObjectListener("o", "s2");
    // Clears s1 from both tables. With s2 already taken off the object, "o" has no listener set
    // left, while the position listener of s2 stays because removeObjectListener touches object
    // listeners only.
    spacial.removeSession("s1");
    spacial.processChanges();
    EXPECT_FALSE(spacial.hasObjectListenerSet("o"));
    EXPECT_EQ(spacial.getPositionListenerSessions("a"), std::vector<std::string>{"s2"});

    // The limit counts the different objects one session listens to, so each pass uses a new
    // object id; a repeated id would be merged and not reach the limit.
    for (int i = 0; i < ServerSpacialService::MaxObjectListenersPerSession + 5; ++i)
        spacial.addObjectListener("obj" + std::to_string(i), here, "greedy");
    // Cleared after the queueing, so the five refusals counted below are shown to come from
    // processChanges and not from the add calls.
    env.log->clear();
    spacial.processChanges();
    EXPECT_EQ(env.log->count("Object listener refused"), 5);
}

TEST_F(SpacialFixture, BroadcastsReachEachListeningSessionOnce)
{
    loadTwoScenes();
    const auto here = at("a", 0, Vector3(50, 0, 50));
    // At 100 units a page, near is at x = 110, near2 at 120, and far, like the listener on q, at
    // 910. A broadcast from x = 50 reaches the first two and not the others.
    spacial.addPositionListener("near", at("a", 1, Vector3(10, 0, 10)), "p1");
    spacial.addPositionListener("near2", at("a", 1, Vector3(20, 0, 10)), "p1");
    spacial.addPositionListener("far", at("a", 9, Vector3(10, 0, 10)), "p2");
    spacial.addObjectSceneListener("o", here, "p1");
    spacial.addObjectSceneListener("o", here, "o1");
    spacial.addObjectListener("q", at("a", 9, Vector3(10, 0, 10)), "o2");
    spacial.processChanges();

    spacial.broadcastToListeners("T.List", ValueMap(), here);
    // p1 also listens to the scene of "o", but has already been reached through its position
    // listeners, so the object step adds only o1.
    EXPECT_EQ(recipients("T.List"), (std::vector<std::string>{"p1", "p1", "o1"}))
        << "two position listeners of one session both pass; step B adds each session once";
    spacial.broadcastToAllSceneListeners("T.Scene", ValueMap(), "a");
    // The object listener o2 is reached by a broadcast to the whole scene, while o1, which holds
    // only an object scene listener, is not.
    EXPECT_EQ(recipients("T.Scene"), (std::vector<std::string>{"p1", "p1", "p2", "o2"}));
    // The centre is x = 912, so far and q at 910 are 2 units away and inside the range of 3.
    spacial.broadcastToListenersInRange("T.Range", ValueMap(), at("a", 9, Vector3(12, 0, 10)), 3.0f);
    EXPECT_EQ(recipients("T.Range"), (std::vector<std::string>{"p2", "o2"}));
    // The box spans x from 100 to 115 and z from 0 to 15. It holds near at x = 110 but not near2
    // at 120, so p1 gets one packet here, not two.
    spacial.broadcastToListenersInside("T.Box", ValueMap(), at("a", 1, Vector3(0, -1, 0)),
                                       at("a", 1, Vector3(15, 1, 15)));
    EXPECT_EQ(recipients("T.Box"), std::vector<std::string>{"p1"});

    env.log->clear();
    spacial.broadcastToListenersInside("T.Box", ValueMap(), at("a", 0, Vector3()), at("b", 0, Vector3()));
    spacial.broadcastToListeners("T.List", ValueMap(), at("zz", 0, Vector3()));
    EXPECT_EQ(env.log->count("The SceneID does not match across positions."), 1);
    EXPECT_EQ(env.log->count("broadcastToListeners - The Specified SceneID is not recognized. SceneID: zz"), 1);
    // Holds only because each earlier broadcast was taken out through recipients; what it proves
    // is that the two refused broadcasts sent nothing.
    EXPECT_TRUE(env.outbox->all().empty());
    EXPECT_EQ(spacial.getRowCount(ServerSpacialService::RowBroadcastListInside), 2u) << "failures are counted too";
}

TEST_F(SpacialFixture, SendsSceneSettingsAndDigests)
{
    loadTwoScenes();
    addObject("o", at("a", 0, Vector3(5, 0, 5)));
    spacial.processChanges();
    RefPointer<ServerSimulationService> service(new ServerSimulationService(1));
    spacial.sendSceneSettingsToClient(*service, "a", "s");
    auto settings = env.outbox->take("ClientSimulation.SimulationSceneSettings");
    ASSERT_EQ(settings.size(), 1u);
    EXPECT_EQ(settings[0].values.at("scene-class-name").getString(), "PagedClientSimulationScene");
    EXPECT_EQ(settings[0].values.at("scene-geometry").getMap().at("g").getAsInteger(), 1);

    spacial.sendSceneSettingsToClient(*service, "nope", "s");
    EXPECT_EQ(env.log->count("Error in ServerSpacialService::sendSceneToClient - The Specified SceneID is not "
                             "recognized. SceneID: nope"),
              1);

    spacial.sendSceneObjectDigestsToClient(at("a", 0, Vector3()), "s");
    // Nothing is stored on page 50, yet a packet still goes out with an empty list, so the client
    // gets an answer either way.
    spacial.sendSceneObjectDigestsToClient(at("a", 50, Vector3()), "s");
    auto digests = env.outbox->take("ClientSimulation.SceneObjectDigests");
    ASSERT_EQ(digests.size(), 2u);
    const auto& list = digests[0].values.at("object-digests").getList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["object-id"].getString(), "o");
    EXPECT_EQ(list[0]["checksum"].getString(), "c-a");
    EXPECT_TRUE(dynamic_cast<SimulationPosition*>(list[0]["position"].getRefCounted()));
    EXPECT_TRUE(digests[1].values.at("object-digests").getList().empty());
}

TEST_F(SpacialFixture, StatisticsTableHas85CharacterRows)
{
    loadTwoScenes();
    for (int i = 0; i < 7; ++i)
        spacial.addPositionListener("l" + std::to_string(i), at("a", 0, Vector3()), "s");
    spacial.processChanges();
    find(at("zz", 0, Vector3()), 1.0f);
    // Cleared last, after the find in the unknown scene, so the checks by line index below start
    // at the table's title.
    env.log->clear();
    spacial.displayStatistics();
    const auto lines = env.log->lines();
    ASSERT_GE(lines.size(), 30u);
    EXPECT_EQ(lines[0], "Spacial Service Statistics:");
    EXPECT_EQ(lines[2], "Scenes: 2");
    EXPECT_EQ(lines[4], "Processing Cycles: 1.000000");
    int rows = 0;
    for (const std::string& line : lines) {
        if (line.rfind("| ", 0) == 0) {
            EXPECT_EQ(line.size(), 85u) << line;
            ++rows;
        }
    }
    EXPECT_EQ(rows, 21);
    // The label must start the line, since rfind with position 0 tests only the beginning.
    const auto add = std::find_if(lines.begin(), lines.end(),
                                  [](const std::string& l) { return l.rfind("| Add Position Listener:", 0) == 0; });
    ASSERT_NE(add, lines.end());
    // The value is right-aligned: 25 blanks from column 29 put the 7 at column 54, followed by a
    // blank and the closing bar, 28 characters in all.
    EXPECT_EQ(add->substr(29, 28), std::string(25, ' ') + "7 |");
    // Seven position listeners on page 0 do not load that page; the page count stays at 0.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "a - Loaded Pages: 0, Simulation Objects: 0"), lines.end());

    const float loadTime = spacial.getSceneLoadTime();
    spacial.resetStatisticCounters();
    EXPECT_EQ(spacial.getReadLockCount(), 0u);
    EXPECT_EQ(spacial.getRowCount(ServerSpacialService::RowAddPositionListener), 0u);
    // A reset clears the counters but keeps the load time, which belongs to the scenes still
    // loaded.
    EXPECT_EQ(spacial.getSceneLoadTime(), loadTime);
}

TEST_F(SpacialFixture, FindsAndBroadcastsRunBesideTheFramesChanges)
{
    loadTwoScenes();
    std::atomic<bool> stop{false};
    std::atomic<int> found{0};
    // Use no ASSERT between starting these threads and joining them: it would return early, and
    // destroying a joinable std::thread ends the process.
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&, t] {
            // Finds and broadcasts run at once on this thread, while the listener add is only
            // queued, to be applied by a processChanges call on the main thread.
            while (!stop.load()) {
                std::vector<std::string> ids;
                spacial.findSimulationObjectIDsInRange(ids, at("a", 0, Vector3(50, 0, 50)), 80.0f, {}, {});
                found.fetch_add(static_cast<int>(ids.size()));
                spacial.broadcastToListeners("T.Busy", ValueMap{{"t", Variant(t)}}, at("a", 0, Vector3(5, 0, 5)));
                spacial.addObjectListener("x" + std::to_string(t), at("a", 0, Vector3()), "r" + std::to_string(t));
            }
        });
    for (int frame = 0; frame < 200; ++frame) {
        // x runs from 0 to 89 at z = 50, so an object is at most 50 units from the search centre
        // (50, 50). The range of 80 therefore covers all 200 of them, as the last check expects.
        addObject("o" + std::to_string(frame), at("a", 0, Vector3(static_cast<float>(frame % 90), 0, 50)));
        spacial.addPositionListener("l", at("a", 0, Vector3(5, 0, 5)), "main");
        spacial.processChanges();
    }
    // On a loaded machine the readers may not have had a turn during the frames: let them find
    // the objects now present before they stop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (found.load() == 0 && std::chrono::steady_clock::now() < deadline) {
        spacial.processChanges();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Has to come before the joins, since the readers loop until they see it.
    stop.store(true);
    for (auto& reader : readers)
        reader.join();
    // Applies what the readers queued after the main thread's previous processing.
    spacial.processChanges();
    EXPECT_GT(found.load(), 0);
    EXPECT_EQ(find(at("a", 0, Vector3(50, 0, 50)), 80.0f).size(), 200u);
}
