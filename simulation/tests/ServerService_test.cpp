// The server simulation service in one process: the fixture save folder loaded in the
// background, the clients' packets injected as the connection pool delivers them, the replies
// read from the pool's send messages, hostile packets refused with one log line each, a stop
// that delivers what the threads have waiting and writes what is flagged or due, within a bound
// even beside content that never ends, and a load that finishes what a killed stop recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Serkala/Inventory/InventoryItemComponent.h"
#include "Serkala/ServerSimulationService.h"
#include "serversupport/ServerTestSupport.h"
#include "ZylEngine/IO/FileStream.h"
#include "ZylEngine/IO/Files.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Tools/MD5.h"
#include "ZylEngine/Tools/ValueMapJSON.h"

using namespace Serkala;
using ServerTest::Environment;
using ServerTest::Sent;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

// The defaults give a place on level-0 page 0, 0 of the scene the fixture's objects live in; tests
// pass a page or level to leave it.
SimulationPosition yastel(Vector3 local, int pageX = 0, int pageZ = 0, int lod = 0)
{
    SimulationPosition p;
    p.setSceneID("yastel");
    p.setPosition(local);
    p.setPageX(pageX);
    p.setPageZ(pageZ);
    p.setLOD(lod);
    return p;
}

// The cast to the base class selects the Variant constructor that takes an object. The copy is
// made for the Variant and has no other holder here.
Variant positionValue(const SimulationPosition& p)
{
    return Variant(static_cast<ZylEngine::Base::Object*>(new SimulationPosition(p)));
}

// The values as the pool hands them over after the wire: objects stay as their stored bytes.
ValueMap overTheWire(const ValueMap& values)
{
    ZylEngine::IO::MemoryStream stream;
    ZylEngine::Tools::writeValueMapToStream(values, stream);
    // Writing leaves the stream at its end, so it is rewound before the values are read back.
    stream.seek(0);
    ValueMap out;
    ZylEngine::Tools::readValueMapFromStream(stream, out, false);
    return out;
}

ValueMap readJSON(const std::filesystem::path& path)
{
    std::string text;
    ZylEngine::IO::FileStream::readFileIntoString(path.string(), text);
    ValueMap values;
    ZylEngine::Tools::readValueMapFromJSON(text, values, true, false, true);
    return values;
}

// Every test works on its own copy of the save and plays the host's main loop itself: start()
// makes the service, load() asks for a load in the background, and frames() runs the frame work
// until a condition holds. What the service leaves to its frames does not happen while no frames
// run, and several tests use that to stop it at a chosen moment.
struct ServiceFixture : ::testing::Test {
    Environment env;
    RefPointer<ServerSimulationService> service;
    // Taken when the fixture is constructed, before SetUp changes the working directory, so that
    // TearDown can go back to it.
    std::string previousFolder = ZylEngine::IO::getCurrentWorkingDirectory();

    void SetUp() override
    {
        std::filesystem::copy(SERKALA_SERVER_FIXTURE, env.dir, std::filesystem::copy_options::recursive);
        // The object templates are read from a path relative to the working directory,
        // media/serkala/simulationobjects, so the process has to stand in the copied folder before
        // a load.
        ASSERT_TRUE(ZylEngine::IO::setCurrentWorkingDirectory(env.dir.string()));
        start();
    }
    void TearDown() override
    {
        // The service is stopped while the working directory is still the test's folder, so that
        // relative paths used during the shutdown lead into the copy.
        stop();
        ZylEngine::IO::setCurrentWorkingDirectory(previousFolder);
    }
    void start()
    {
        // The thread of an object follows from its identifier and the number of threads. With 4,
        // "abc" is on thread 2 and "abd" on thread 3, and tests rely on these numbers.
        service = new ServerSimulationService(4);
        service->initialize(*env.core);
    }
    void stop()
    {
        // Tests stop the service themselves and TearDown calls this again, so a service already
        // released must be passed over.
        if (!service)
            return;
        service->shutdown(*env.core);
        service.release();
    }
    void load()
    {
        // This only asks for the load; the files are read in the background, and a test waits for
        // the end with frames().
        env.messages->broadcastMessage("SimulationSerivce.Load",
                                       ValueMap{{"save-path", Variant((env.dir / "save").string())}});
    }
    // Returns whether the condition came true within the time, so callers that need it wrap the
    // call in an ASSERT or EXPECT. A condition that is true at once serves to run a single frame,
    // and one that is never true runs frames for the whole time.
    bool frames(const std::function<bool()>& condition, double seconds = 20.0)
    {
        return env.runUntil(condition, [this] { service->onFrameStart(*env.core, 0.001f); }, seconds);
    }
    void loadFully()
    {
        load();
        // A failed ASSERT leaves only this helper; the calling test goes on with a service that is
        // not fully loaded.
        ASSERT_TRUE(frames([this] { return service->isLoadComplete() && service->areTemplatesLoaded(); }));
        frames([] { return true; }); // the spacial additions of the loaded objects
    }
    // Answers made by the simulation threads arrive some frames later, so packets of this name are
    // gathered over several frames. After a timeout the list is shorter than asked for, which is
    // why callers check its size before indexing.
    std::vector<Sent> await(const std::string& packet, size_t count = 1)
    {
        std::vector<Sent> got;
        frames([&] {
            // Taking the packets removes them from the outbox, so a later await of the same name
            // sees new ones only.
            for (auto& sent : env.outbox->take(packet))
                got.push_back(sent);
            return got.size() >= count;
        });
        return got;
    }
    // The answer is there as soon as the request is injected, without a frame in between, so the
    // status can be sampled inside a frames() condition. If none came, an empty Sent is returned.
    Sent status()
    {
        env.inject("s0", "ServerSimulation.GetStatus", ValueMap());
        auto sent = env.outbox->take("ClientSimulation.Status");
        return sent.empty() ? Sent{} : sent.back();
    }
    // The session matters: the owner's session gets values that others do not. No answer gives an
    // empty map, and the comparisons of the caller then fail instead of the access.
    ValueMap instanceValues(const std::string& id, const std::string& session)
    {
        env.inject(session, "ServerSimulation.RequestObjectData", ValueMap{{"object-id", Variant(id)}});
        auto sent = await("ClientSimulation.InstanceData");
        if (sent.empty())
            return {};
        return sent[0].values.at("instancevalues").getMap().at("values").getMap();
    }
};

} // namespace

TEST_F(ServiceFixture, LoadsTheSaveFolderInTheBackgroundAndReportsItsStatus)
{
    // A service that was never told to load has nothing outstanding and answers that loading is
    // complete, so a client cannot tell "not begun" from "done" by this packet.
    Sent before = status();
    EXPECT_EQ(before.values["status"].getString(), "Loading Complete.");
    EXPECT_EQ(before.values["load-percentage"].getType(), Variant::ValueType::Integer);
    EXPECT_TRUE(before.values["load-complete"].getBool());

    load();
    // The first status is taken before any frame runs, so the beginning of the load is seen
    // however fast the rest goes. After that only changes are recorded, which makes the list the
    // sequence of steps.
    std::vector<std::string> seen{status().values["status"].getString()};
    ASSERT_TRUE(frames([&] {
        const std::string now = status().values["status"].getString();
        if (now != seen.back())
            seen.push_back(now);
        return now == "Loading Complete.";
    }));
    EXPECT_EQ(seen.front(), "Loading Simulation Object Templates...");
    EXPECT_EQ(seen.back(), "Loading Complete.");
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_NE(seen[i], "Loading Simulation Object Templates...") << "the status never goes back";

    EXPECT_EQ(env.log->count("Simulation Object Templates Loaded Successfully."), 1);
    EXPECT_EQ(env.log->count("Simulation Object Instances Loaded Successfully."), 1);
    // One broken file does not end the load: it is logged and counted as failed, while the
    // instances' load still reports success. The file with an additional ".old" in its name is
    // skipped and is not among the failures.
    EXPECT_EQ(env.log->count("Exception loading SimulationObjectInstance.  Filename: "), 1);
    EXPECT_EQ(env.log->count("broken.sceneobjectinstance.json"), 2) << "its error and its skipped addition";
    EXPECT_EQ(env.log->count("Failed files: 1"), 1);
    EXPECT_EQ(env.log->count("x7.old.sceneobjectinstance.json"), 1) << "skipped, not loaded as x7";
    // holdsInstance is asked of the thread the identifier maps to; abc's thread is written as a
    // number, x7's is computed by the service's own function.
    EXPECT_TRUE(service->getSimulationThreadAt(2).holdsInstance("abc"));
    EXPECT_TRUE(service->getSimulationThreadAt(ServerSimulationService::getSimulationThread("x7", 4)).holdsInstance("x7"));

    EXPECT_EQ(instanceValues("x7", "s9")["synthetic.label"].getAsString(), "npc-export")
        << "the export folder's template wins";
    EXPECT_EQ(instanceValues("x7", "s9")["character.name"].getAsString(), "Keeper");

    // A second load is refused.
    env.log->clear();
    // The refusal must leave the loaded state alone, so the status still says complete afterwards.
    load();
    EXPECT_EQ(env.log->count("was refused"), 1);
    EXPECT_EQ(status().values["status"].getString(), "Loading Complete.");
}

// A folder of the save (or of the templates) that cannot be listed is no empty one: the load
// stops there with the reason logged and broadcast, no template is published, the status never
// says complete, and nothing of the save is written. (Here a file takes the folder's place, the
// failure root meets too; an unreadable mode takes another user: the loopback test.)
TEST_F(ServiceFixture, AFolderThatCannotBeListedStopsTheLoad)
{
    struct Recorder : ZylEngine::Base::MessageListener2 {
        std::vector<std::string> reasons;
        void onMessage(const std::string&, const ValueMap& values) override
        {
            reasons.push_back(values.at("reason").getAsString());
        }
    };
    const std::filesystem::path save = env.dir / "save";
    const auto record = save / "ownership" / "alice.ownership.json";
    // The record's modification time stands for "not written". Moving its parent folder away and
    // back changes the name of the folder, not the time of the file inside.
    const auto written = std::filesystem::last_write_time(record);
    // The last folder is the one of the templates and is relative to the working directory; the
    // first three belong to the save.
    for (const std::filesystem::path& folder : {save / "ownership", save / "scenes", save / "simulationobjectinstances",
                                               std::filesystem::path("media/serkala/simulationobjects")}) {
        SCOPED_TRACE(folder);
        // A service takes one load only, so each folder gets a new service. The stop comes first
        // because one is already running from SetUp or the round before.
        stop();
        start();
        env.log->clear();
        RefPointer<Recorder> failures(new Recorder());
        env.messages->addListener("SimulationService.OnLoadFailed", failures.get());
        // The folder is moved aside and a plain file takes its name, so that the name exists but
        // listing it fails with the system's "Not a directory".
        std::filesystem::rename(folder, env.dir / "aside");
        std::ofstream(folder) << "not a folder";
        load();
        // The condition never holds, so frames run for the full half second and give a load that
        // wrongly went on the time to show itself.
        frames([] { return false; }, 0.5);
        const std::string reason = "The folder " + folder.string() + " cannot be listed: Not a directory";
        // Comparing the whole list also proves that the failure is broadcast once, not again with
        // every frame.
        EXPECT_EQ(failures->reasons, std::vector<std::string>{reason});
        EXPECT_EQ(env.log->count("The simulation cannot be loaded.  Message: " + reason), 1);
        EXPECT_FALSE(service->areTemplatesLoaded());
        EXPECT_FALSE(status().values["load-complete"].getBool());
        EXPECT_EQ(env.log->count("Loaded Successfully."), 0);
        // The stop happens while the file still blocks the folder, because the shutdown after a
        // failed load is one of the moments at which nothing of the save may be written.
        stop();
        env.messages->removeListener("SimulationService.OnLoadFailed", failures.get());
        // The file has to go before the folder can have its name back.
        std::filesystem::remove(folder);
        std::filesystem::rename(env.dir / "aside", folder);
        EXPECT_EQ(std::filesystem::last_write_time(record), written) << "the record is not written";
    }
}

TEST_F(ServiceFixture, AnswersAuthorizedClientsAboutTheirObjectsAndScenes)
{
    loadFully();
    env.authorize("alice", "s1");
    // Authorizing the login is enough to make the service send its ownership record; the client
    // does not ask for it.
    auto ownership = env.outbox->take("ClientSimulation.OwnershipInformation");
    ASSERT_EQ(ownership.size(), 1u);
    EXPECT_EQ(ownership[0].values.at("characters").getList()[0].getAsString(), "abc");

    ValueMap owner = instanceValues("abc", "s1");
    EXPECT_EQ(owner["synthetic.secret"].getAsString(), "alice-secret");
    EXPECT_EQ(owner["character.name"].getAsString(), "Alys");
    // s2 has no login. It gets the same object with its public values, but the owner-only value is
    // left out entirely rather than sent empty.
    ValueMap stranger = instanceValues("abc", "s2");
    EXPECT_EQ(stranger.count("synthetic.secret"), 0u);
    EXPECT_EQ(stranger["character.name"].getAsString(), "Alys");

    env.inject("s1", "ServerSimulation.RequestSceneData", ValueMap{{"scene-id", Variant("yastel")}});
    auto scene = env.outbox->take("ClientSimulation.SimulationSceneSettings");
    ASSERT_EQ(scene.size(), 1u);
    EXPECT_EQ(scene[0].values.at("scene-values").getMap().at("name").getAsString(), "Yastel");
    // An unknown scene is answered by a log line that names it; the next request of the session
    // works as before.
    env.inject("s1", "ServerSimulation.RequestSceneData", ValueMap{{"scene-id", Variant("atlantis")}});
    EXPECT_EQ(env.log->count("Error in ServerSpacialService::sendSceneToClient - The Specified SceneID is not "
                             "recognized. SceneID: atlantis"),
              1);

    env.inject("s1", "ServerSimulation.RequestSceneObjectDigests",
               overTheWire(ValueMap{{"position", positionValue(yastel(Vector3(12, 1, 22)))}}));
    auto digests = env.outbox->take("ClientSimulation.SceneObjectDigests");
    ASSERT_EQ(digests.size(), 1u);
    // The checksum is taken over the values read from the file, not over its bytes, so the layout
    // of the JSON has no part in it. Clients compare against such a value, which makes it part of
    // the protocol.
    const std::string expected = ZylEngine::Tools::MD5::getMD5(
        readJSON(env.dir / "save" / "simulationobjectinstances" / "abc.sceneobjectinstance.json"));
    bool listed = false;
    // Other objects near the position may be listed as well, so abc is searched for and the flag
    // catches an answer without it.
    for (const Variant& digest : digests[0].values.at("object-digests").getList())
        if (digest["object-id"].getString() == "abc") {
            listed = true;
            EXPECT_EQ(digest["checksum"].getString(), expected);
        }
    EXPECT_TRUE(listed);

    // Listener packets reach the spacial service through the objects.
    env.inject("s1", "ServerSimulation.AddObjectListeners", ValueMap{{"object-ids", Variant(ValueList{Variant("abc")})}});
    // The listener is registered by the object on its simulation thread, not while the packet is
    // handled, so the test has to wait for it with frames.
    ASSERT_TRUE(frames([&] { return !service->getSpacialService().getObjectListeners("abc").empty(); }));
    // The end of a connection is announced by the session alone, and the service must then drop
    // the listeners this session had left on objects.
    env.messages->broadcastMessage("ClientConnectionPoolService.OnClientDisconnected",
                                   ValueMap{{"_SESSIONID_", Variant("s1")}});
    ASSERT_TRUE(frames([&] { return service->getSpacialService().getObjectListeners("abc").empty(); }));
}

TEST_F(ServiceFixture, CreatesACharacterThatIsSavedOwnedAndBackAfterARestart)
{
    loadFully();
    env.authorize("alice", "s1");
    env.outbox->clear();
    // Only the first two values may reach the new character. The forged secret has to give way to
    // the template's "owner-only", which the saved file is checked for below.
    ValueMap character{{"values", Variant(ValueMap{{"character.name", Variant("Bob")},
                                                   {"compositor.scale", Variant(Vector3(0.03f, 0.03f, 0.03f))},
                                                   {"synthetic.secret", Variant("forged")}})}};
    env.inject("s1", "ServerSimulation.CreateCharacter", ValueMap{{"character-instance", Variant(character)}},
               "alice");
    auto ownership = env.outbox->take("ClientSimulation.OwnershipInformation");
    ASSERT_EQ(ownership.size(), 1u);
    const auto& characters = ownership[0].values.at("characters").getList();
    ASSERT_EQ(characters.size(), 2u);
    // The record lists abc first and appends the new character, so index 1 is Bob.
    const std::string id = characters[1].getAsString();
    EXPECT_EQ(id.size(), 32u) << "a generated identifier, not the name";

    const auto file = env.dir / "save" / "simulationobjectinstances" / (id + ".sceneobjectinstance.json");
    // The file is written after the packet was answered, so its appearance is awaited.
    ASSERT_TRUE(frames([&] { return std::filesystem::exists(file); }, 5.0));
    ValueMap saved = readJSON(file);
    auto* position = dynamic_cast<SimulationPosition*>(saved.at("position").getRefCounted());
    ASSERT_TRUE(position);
    EXPECT_EQ(position->getSceneID(), "yastel");
    EXPECT_EQ(position->getPageX(), 0);
    // Floats are compared exactly here: the start position must survive being written as JSON and
    // read again without a change in any digit that matters.
    EXPECT_EQ(position->getPageZ(), -2);
    EXPECT_EQ(position->getPosition().x, 57.114342f);
    EXPECT_EQ(position->getPosition().y, 1.5012209f);
    EXPECT_EQ(position->getPosition().z, 81.089867f);
    const ValueMap& values = saved.at("values").getMap();
    EXPECT_EQ(values.at("character.name").getAsString(), "Bob");
    EXPECT_EQ(values.at("synthetic.secret").getAsString(), "owner-only") << "only character and compositor values";
    const ValueMap owned = readJSON(env.dir / "save" / "ownership" / "alice.ownership.json");
    EXPECT_EQ(owned.at("characters").getList()[1].getAsString(), id);

    // After the restart Bob can only come from the files. A new session for alice shows that
    // ownership hangs on the login, not on the session that created him.
    stop();
    env.log->clear();
    start();
    loadFully();
    env.authorize("alice", "s5");
    EXPECT_EQ(instanceValues(id, "s5")["character.name"].getAsString(), "Bob");
    EXPECT_TRUE(service->getOwnershipService().isInstanceOwnedByConnection(id, "s5"));
}

TEST_F(ServiceFixture, ALoadWithoutASavePathIsRefusedAndARealLoadStillWorks)
{
    // The set holds names only: it shows files that appear or vanish, not a change inside an
    // existing one.
    auto everything = [this] {
        std::set<std::filesystem::path> paths;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(env.dir))
            paths.insert(entry.path());
        return paths;
    };
    const auto before = everything();
    env.messages->broadcastMessage("SimulationSerivce.Load", ValueMap{{"save-path", Variant("")}});
    EXPECT_EQ(env.log->count("A load without a save path was refused."), 1);
    EXPECT_EQ(env.log->count("Simulation Source Directory Set to"), 0);
    EXPECT_EQ(env.log->count("Loading Ownership Information"), 0);
    EXPECT_EQ(service->getSourceDirectory(), "");

    // Two cycles of every thread and the frames meanwhile: nothing is written anywhere.
    std::vector<uint32_t> cycles;
    // Each thread runs at its own pace, so the cycle count is kept per thread.
    for (int i = 0; i < service->getSimulationThreadCount(); ++i) {
        SimulationThreadStatistics statistics;
        service->getSimulationThreadAt(i).getStatistics(statistics);
        cycles.push_back(statistics.cycleCount);
    }
    EXPECT_TRUE(frames([&] {
        // frames() calls onFrameStart only, so the second half of the frame is driven from inside
        // the condition.
        service->onFrameUpdate(*env.core, 0.001f);
        for (int i = 0; i < service->getSimulationThreadCount(); ++i) {
            SimulationThreadStatistics statistics;
            service->getSimulationThreadAt(i).getStatistics(statistics);
            // The count may stand in the middle of a cycle when it is taken. Two more finished
            // cycles guarantee that at least one began after the refused load.
            if (statistics.cycleCount < cycles[i] + 2)
                return false;
        }
        return true;
    }));
    EXPECT_FALSE(service->areTemplatesLoaded());
    EXPECT_FALSE(std::filesystem::exists("/ownership/alice.ownership.json"));
    EXPECT_EQ(everything(), before) << "nothing written in the working folder";

    // The real load afterwards is the first one.
    loadFully();
    // The log was not cleared, so the single refusal is the one from above: a load without a path
    // does not use up the one load a service accepts.
    EXPECT_EQ(env.log->count("was refused"), 1);
    EXPECT_TRUE(service->getSimulationThreadAt(2).holdsInstance("abc"));
    env.authorize("alice", "s1");
    EXPECT_EQ(instanceValues("abc", "s1")["character.name"].getAsString(), "Alys");
}

TEST_F(ServiceFixture, HostilePacketsAreRefusedWithOneLogLineEach)
{
    // Before the templates are loaded, a character cannot be made.
    ValueMap good{{"values", Variant(ValueMap{{"character.name", Variant("Eve")}})}};
    env.log->clear();
    // The packet itself is well formed and has a login, so the missing templates are the only
    // reason left to refuse it.
    env.inject("s1", "ServerSimulation.CreateCharacter", ValueMap{{"character-instance", Variant(good)}}, "alice");
    EXPECT_EQ(env.log->lines().size(), 1u);
    EXPECT_EQ(env.log->count("is not loaded"), 1);

    loadFully();
    env.authorize("alice", "s1");
    // The entries are counted after the load and alice's login, so files that come with these are
    // already in the number.
    auto before = std::filesystem::recursive_directory_iterator(env.dir);
    const size_t filesBefore = static_cast<size_t>(std::distance(before, {}));

    // Builds a packet in the right shape around a name, so that a case below is refused for the
    // name or the login and not for a missing field.
    auto named = [](const std::string& name) {
        return ValueMap{{"character-instance", Variant(ValueMap{{"values", Variant(ValueMap{{"character.name",
                                                                                              Variant(name)}})}})}};
    };
    // The object is a proper position with a single bad coordinate, which passes a check of the
    // type and has to be caught by a check of the values.
    SimulationPosition nan = yastel(Vector3(std::nanf(""), 0, 0));
    // The login goes along with the packet, and an empty one means that the session has not logged
    // in. "Bob" is a good name refused for that reason alone, while the name of 33 characters is
    // refused in spite of alice's login.
    struct Hostile {
        const char* packet;
        ValueMap values;
        std::string login;
    } hostile[] = {
        {"ServerSimulation.CreateCharacter", ValueMap(), "alice"},
        {"ServerSimulation.CreateCharacter", named("../../x"), "alice"},
        {"ServerSimulation.CreateCharacter", named("Bob"), ""},
        {"ServerSimulation.CreateCharacter", named(std::string(33, 'a')), "alice"},
        {"ServerSimulation.AddPositionListener", ValueMap{{"position", Variant("yastel 1 2 3")}}, ""},
        {"ServerSimulation.AddPositionListener", ValueMap{{"position", Variant(static_cast<ZylEngine::Base::Object*>(
                                                                           new SimulationObjectInstance()))}},
         ""},
        {"ServerSimulation.AddPositionListener", ValueMap{{"position", positionValue(nan)}}, ""},
        {"ServerSimulation.RequestSceneObjectDigests",
         ValueMap{{"position", positionValue(yastel(Vector3(), 0, 0, 99))}}, ""},
        {"ServerSimulation.RemovePositionListener", ValueMap{{"position", positionValue(yastel(Vector3(), 1 << 22))}},
         ""},
        {"ServerSimulation.RequestSceneData", ValueMap(), ""},
        {"ServerSimulation.RequestObjectData", ValueMap{{"object-ids", Variant("abc")}}, ""},
        {"ServerSimulation.SendMessageToInstance",
         ValueMap{{"instance-id", Variant("x7")}, {"message-type", Variant("Interact")},
                  {"values", Variant(ValueMap{{"sourceobjectid", Variant("x7")}})}},
         ""},
        {"ServerSimulation.SendMessageToInstance", ValueMap{{"values", Variant(3)}}, ""},
    };
    for (const Hostile& packet : hostile) {
        env.log->clear();
        env.inject("s2", packet.packet, packet.values, packet.login);
        const auto lines = env.log->lines();
        // Exactly one line is required: a client that sends much of this must not be able to fill
        // the log with several lines per packet, and a refusal without a line would hide it from
        // the operator.
        EXPECT_EQ(lines.size(), 1u) << packet.packet << (lines.empty() ? "" : ": " + lines[0]);
        if (!lines.empty()) {
            // The prefix shows that the packet was stopped in the service's own handler, whose
            // name begins with "on", and did not travel further before it failed.
            EXPECT_EQ(lines[0].rfind("Exception in ServerSimulationService::on", 0), 0u) << lines[0];
        }
    }
    // One frame lets through anything the packets might have queued before the files are counted
    // again.
    frames([] { return true; });
    auto after = std::filesystem::recursive_directory_iterator(env.dir);
    EXPECT_EQ(static_cast<size_t>(std::distance(after, {})), filesBefore) << "nothing was written anywhere";
    EXPECT_FALSE(std::filesystem::exists(env.dir.parent_path() / "x.sceneobjectinstance.json"));

    // The owner's own interaction is passed on.
    env.log->clear();
    // Apart from the session this differs from the refused packet in its source object: abc
    // belongs to alice, so she may act with it on x7.
    env.inject("s1", "ServerSimulation.SendMessageToInstance",
               ValueMap{{"instance-id", Variant("x7")}, {"message-type", Variant("Interact")},
                        {"values", Variant(ValueMap{{"sourceobjectid", Variant("abc")}})}});
    EXPECT_EQ(env.log->count("Exception in"), 0);
}

namespace {

// Gives null both for a value that holds no object instance and for an instance without the
// component, so callers test the result before using it.
InventoryItemComponent* itemOf(const Variant& value)
{
    auto* item = dynamic_cast<SimulationObjectInstance*>(value.getSerializable());
    return item ? dynamic_cast<InventoryItemComponent*>(item->findComponent("InventoryItemComponent")) : nullptr;
}

/// "slot=count" for every stack of the items of an inventory notice, sorted by slot.
std::map<std::string, std::string> stacks(const ValueMap& contents)
{
    // The map is keyed by the item's instance key, so two notices can be compared stack by stack;
    // a full stack in the first slot of the bag reads "bag1:0=10".
    std::map<std::string, std::string> out;
    for (const auto& [key, value] : contents.at("items").getMap()) {
        InventoryItemComponent* item = itemOf(value);
        out[key] = item ? item->getGroupID() + ":" + std::to_string(item->getSlotIndex()) + "=" +
                              std::to_string(item->getCount())
                        : "no item";
    }
    return out;
}

// Instance keys are generated and unknown to the test, so they are dropped for comparisons. A
// multiset keeps equal entries, so a doubled stack would still be noticed.
std::multiset<std::string> values(const std::map<std::string, std::string>& byKey)
{
    std::multiset<std::string> out;
    for (const auto& entry : byKey)
        out.insert(entry.second);
    return out;
}

} // namespace

// alice's player carries a 3 × 2 bag of small slots; items are given server to server, the
// contents reach her session only, are saved, and only her session may move them.
TEST_F(ServiceFixture, InventoryChangesReachTheOwnersSessionAndAreSaved)
{
    // The bag is put into the save folder before the load, since the service reads the player from
    // there.
    ServerTest::equipPlayerWithBag(env.dir, SERKALA_GENERATED_MEDIA);
    const auto saved = env.dir / "save" / "simulationobjectinstances" / "abc.sceneobjectinstance.json";
    loadFully();
    env.authorize("alice", "s1");
    env.authorize("carol", "s2");
    env.outbox->clear();
    // Other instance messages travel in the same packet, so they are filtered out by their type.
    // Since await returns with the first packets that arrive, the result can be empty if those
    // were of another kind.
    auto notices = [&] {
        std::vector<Sent> got;
        for (Sent& sent : await("ClientSimulation.SendMessageToInstance"))
            if (sent.values.at("message-type").getString() == "Inventory.NotifyContents")
                got.push_back(sent);
        return got;
    };

    // 25 berries are more than one slot takes: they are split into stacks of 10, 10 and 5 over the
    // first three slots.
    service->sendMessageFromServer("Inventory.AddItem",
                                   ValueMap{{"template-id", Variant("berries.simulationobject.json")},
                                            {"count", Variant(25)}},
                                   "abc");
    std::vector<Sent> added = notices();
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].session, "s1");
    EXPECT_EQ(added[0].values.at("instance-id").getString(), "abc");
    const ValueMap contents = added[0].values.at("values").getMap();
    EXPECT_EQ(contents.at("groups").getMap().count("bag1"), 1u);
    EXPECT_EQ(contents.at("group-order").getList().size(), 1u);
    const auto before = stacks(contents);
    EXPECT_EQ(values(before), (std::multiset<std::string>{"bag1:0=10", "bag1:1=10", "bag1:2=5"}));

    ASSERT_TRUE(frames(
        [&] {
            // The file is read afresh in each frame until the thread's save has reached it; before
            // that the instance may have no items value at all.
            ValueMap file = readJSON(saved);
            const ValueMap& fileValues = file.at("values").getMap();
            auto items = fileValues.find("inventory.items");
            return items != fileValues.end() && items->second.getMap().size() == 3;
        },
        5.0))
        << "the saved instance holds the items";

    std::string full;
    // The stack to move is found by its place, because its key is different in every run.
    for (const auto& [key, stack] : before)
        if (stack == "bag1:0=10")
            full = key;
    // Moving 3 of the 10 to the free slot 3 leaves 7 behind and makes a second stack of 3.
    auto move = [&](const std::string& session) {
        env.inject(session, "ServerSimulation.SendMessageToInstance",
                   ValueMap{{"instance-id", Variant("abc")},
                            {"message-type", Variant("Inventory.MoveItem")},
                            {"values", Variant(ValueMap{{"item-instance-id", Variant(full)},
                                                        {"group-id", Variant("bag1")},
                                                        {"slot-index", Variant(3)},
                                                        {"count", Variant(3)}})}});
    };
    // carol's move arrives first and changes nothing; alice's then splits the stack.
    move("s2");
    move("s1");
    std::vector<Sent> moved = notices();
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].session, "s1");
    const auto after = stacks(moved[0].values.at("values").getMap());
    EXPECT_EQ(values(after), (std::multiset<std::string>{"bag1:0=7", "bag1:1=10", "bag1:2=5", "bag1:3=3"}));
    // The remainder keeps the old key and the part split off gets a new one, so a client that
    // still holds the key keeps pointing at the same stack.
    EXPECT_EQ(after.at(full), "bag1:0=7");
    for (const auto& [key, stack] : after)
        if (stack == "bag1:3=3") {
            EXPECT_EQ(before.count(key), 0u) << "the split stack has a key of its own";
        }
    for (const Sent& sent : env.outbox->all())
        if (sent.packet == "ClientSimulation.SendMessageToInstance") {
            EXPECT_NE(sent.session, "s2");
        }
}

namespace {

// The characters of a login's record on disk.
std::vector<std::string> ownedOnDisk(const std::filesystem::path& save, const std::string& login)
{
    // The file is read directly rather than through the service, because the tests want to know
    // what a stop left behind.
    const ValueMap record = readJSON(save / "ownership" / (login + ".ownership.json"));
    std::vector<std::string> ids;
    for (const Variant& id : record.at("characters").getList())
        ids.push_back(id.getAsString());
    return ids;
}

} // namespace

// carol's move of alice's "abc" is refused with a line naming carol and abc; alice's own move
// of it is taken, and so is carol's move of x7, which no login owns.
TEST_F(ServiceFixture, AMoveOfAnotherLoginsObjectIsRefused)
{
    // The objects need the movement component to take a move at all, so it is added to the save
    // before the load.
    ServerTest::giveTheFixtureMovement(env.dir);
    loadFully();
    env.authorize("alice", "s1");
    env.authorize("carol", "s2");
    // The message goes over the wire form, in which the position is still stored bytes, as it
    // would be from a real client.
    auto move = [&](const std::string& session, const std::string& id, Vector3 to) {
        env.inject(session, "ServerSimulation.SendMessageToInstance",
                   overTheWire(ValueMap{{"instance-id", Variant(id)},
                                        {"message-type", Variant("OnMoved")},
                                        {"values", Variant(ValueMap{{"position", positionValue(yastel(to))}})}}));
    };
    // Where the server holds the object now, as its data answers.
    auto place = [&](const std::string& id) {
        env.inject("s1", "ServerSimulation.RequestObjectData", ValueMap{{"object-id", Variant(id)}});
        for (const Sent& sent : await("ClientSimulation.InstanceData"))
            if (sent.values.at("objectid").getAsString() == id) {
                const Variant& value = sent.values.at("instancevalues").getMap().at("position");
                if (auto* position = dynamic_cast<SimulationPosition*>(value.getRefCounted()))
                    return position->getPosition();
            }
        return Vector3(-1, -1, -1);
    };
    const std::string refused = "Refused a move of abc by login carol: login alice owns it.";
    move("s2", "abc", Vector3(14, 1, 26));
    // The refusal is awaited before the place is asked for; otherwise the old position would prove
    // nothing, as the move might still be waiting.
    EXPECT_TRUE(frames([&] { return env.log->count(refused) > 0; })) << "carol's move was not refused";
    EXPECT_EQ(place("abc"), Vector3(10, 1, 20));

    move("s1", "abc", Vector3(14, 1, 26));
    move("s2", "x7", Vector3(33, 1, 44));
    // An accepted move shows only after the object's thread has taken it, so the position is asked
    // for again until it changes.
    EXPECT_TRUE(frames([&] { return place("abc") == Vector3(14, 1, 26); })) << "alice's move was not taken";
    EXPECT_TRUE(frames([&] { return place("x7") == Vector3(33, 1, 44); })) << "the move of x7 was not taken";
    // One refusal in total means that neither alice's move nor the one of x7, which has no owner,
    // was first refused.
    EXPECT_EQ(env.log->count("Refused a move of"), 1);
}

TEST_F(ServiceFixture, AStopRightAfterAMoveWritesTheMove)
{
    ServerTest::givePlayerMovement(env.dir);
    loadFully();
    env.authorize("alice", "s1");
    SimulationThread& thread = service->getSimulationThreadAt(service->getSimulationThread("abc"));
    SimulationThreadStatistics statistics;
    thread.getStatistics(statistics);
    // The cycle count from before the packet is the reference for waiting below.
    const uint32_t cycles = statistics.cycleCount;
    env.inject("s1", "ServerSimulation.SendMessageToInstance",
               ValueMap{{"instance-id", Variant("abc")},
                        {"message-type", Variant("OnMoved")},
                        {"values", Variant(ValueMap{{"position", positionValue(yastel(Vector3(14, 1, 26)))}})}});
    // Two cycles of its thread: the move is taken, its save still 3 s ahead.
    ASSERT_TRUE(frames([&] {
        thread.getStatistics(statistics);
        return statistics.cycleCount >= cycles + 2;
    }));
    stop();

    std::string checksum;
    // The file is read with the service's own reader, so a file that a later load could not use
    // would fail here as well.
    const auto saved = ServerSimulationService::readSimulationObjectInstanceFile(
        (env.dir / "save" / "simulationobjectinstances" / "abc.sceneobjectinstance.json").string(), "abc", checksum);
    EXPECT_EQ(saved->getPosition().getPosition().x, 14.0f) << "the move is on disk";
    EXPECT_EQ(saved->getPosition().getPosition().z, 26.0f);
    // The save was not due yet, so only the shutdown can have written it, and it must not report
    // the object as left behind.
    EXPECT_EQ(env.log->count("not saved at shutdown"), 0);
}

TEST_F(ServiceFixture, AStopRightAfterFailedSavesKeepsTheNewCharacterOwned)
{
    const auto save = env.dir / "save";
    // A folder's place taken by a file: nothing in it can be written until it is given back.
    auto block = [&](const std::string& name) {
        // The original folder is kept under another name beside it, so that its files are all
        // there again after unblock.
        std::filesystem::rename(save / name, save / (name + ".kept"));
        std::ofstream(save / name) << "not a folder";
    };
    auto unblock = [&](const std::string& name) {
        std::filesystem::remove(save / name);
        std::filesystem::rename(save / (name + ".kept"), save / name);
    };
    // Gives the identifier of the character just made, the last in the record, or an empty string
    // if there was not exactly one ownership answer. The outbox is cleared first so that an
    // earlier answer is not counted.
    auto create = [&](const std::string& session, const std::string& name) {
        env.outbox->clear();
        env.inject(session, "ServerSimulation.CreateCharacter",
                   ValueMap{{"character-instance",
                             Variant(ValueMap{{"values", Variant(ValueMap{{"character.name", Variant(name)}})}})}},
                   "alice");
        auto ownership = env.outbox->take("ClientSimulation.OwnershipInformation");
        return ownership.size() == 1 ? ownership[0].values.at("characters").getList().back().getAsString()
                                     : std::string();
    };
    const std::string recordFailed = "Exception in SimulationOwnershipService::saveOwnershipFile";

    // Both saves fail, the folders come back, and the host stops before any frame saves the
    // record: the stop writes the character's file and then the record that lists it.
    loadFully();
    env.authorize("alice", "s1");
    // Both places are blocked before the character is made: its own file and the record that lists
    // it fail, and both remain to be written.
    block("simulationobjectinstances");
    block("ownership");
    // The client gets its answer although nothing could be saved; the character exists in memory
    // only at this point.
    const std::string bob = create("s1", "Bob");
    ASSERT_FALSE(bob.empty());
    ASSERT_TRUE(frames([&] { return env.log->count("Save of instance " + bob + " failed") == 1; }));
    EXPECT_EQ(env.log->count(recordFailed), 1);
    // No frame runs between giving the folders back and the stop, so whatever is on disk
    // afterwards was written by the shutdown.
    unblock("simulationobjectinstances");
    unblock("ownership");
    stop();
    EXPECT_TRUE(std::filesystem::exists(save / "simulationobjectinstances" / (bob + ".sceneobjectinstance.json")));
    // The order matters during the stop: a record written before the character's file could name
    // an object that does not exist if the file then failed.
    EXPECT_EQ(ownedOnDisk(save, "alice"), (std::vector<std::string>{"abc", bob}));
    EXPECT_EQ(env.log->count("not saved at shutdown"), 0);

    // Still blocked at the stop: what cannot be written is logged, and the record on disk
    // never owns a character without a file.
    start();
    loadFully();
    env.authorize("alice", "s2");
    block("simulationobjectinstances");
    block("ownership");
    const std::string cy = create("s2", "Cy");
    ASSERT_FALSE(cy.empty());
    ASSERT_TRUE(frames([&] { return env.log->count("Save of instance " + cy + " failed") == 1; }));
    // This time the folders are still blocked, so the shutdown can only report what it could not
    // write.
    stop();
    EXPECT_EQ(env.log->count("Instance not saved at shutdown.  InstanceID: " + cy), 1);
    EXPECT_EQ(env.log->count("Ownership information not saved at shutdown.  LoginID: alice"), 1);
    unblock("simulationobjectinstances");
    unblock("ownership");

    // A third start shows what the disk really holds: abc and Bob. Cy is gone from both places,
    // and the record does not list a character that cannot be loaded.
    start();
    loadFully();
    env.outbox->clear();
    env.authorize("alice", "s3");
    auto ownership = env.outbox->take("ClientSimulation.OwnershipInformation");
    ASSERT_EQ(ownership.size(), 1u);
    const auto& characters = ownership[0].values.at("characters").getList();
    ASSERT_EQ(characters.size(), 2u);
    EXPECT_EQ(characters[1].getAsString(), bob);
    EXPECT_EQ(instanceValues(bob, "s3")["character.name"].getAsString(), "Bob");
}

namespace {

// The berries of the stacks in an inventory as its instance file holds them.
int berriesIn(const ValueMap& saved)
{
    // An inventory without items has no such value in the file and counts as 0, and an entry that
    // is no item adds nothing.
    const ValueMap& values = saved.at("values").getMap();
    auto items = values.find("inventory.items");
    int count = 0;
    if (items != values.end())
        for (const auto& [key, value] : items->second.getMap()) {
            InventoryItemComponent* item = itemOf(value);
            count += item ? item->getCount() : 0;
        }
    return count;
}

// The source is the object that acts and has to belong to the sender; the target is the one acted
// on.
ValueMap interaction(const std::string& target, const std::string& source)
{
    return ValueMap{{"instance-id", Variant(target)},
                    {"message-type", Variant("Interact")},
                    {"values", Variant(ValueMap{{"sourceobjectid", Variant(source)}})}};
}

// The position is placed in the values as an object; callers that want it in the form of a network
// packet pass the result through overTheWire.
ValueMap moveOf(const std::string& id, const SimulationPosition& to)
{
    return ValueMap{{"instance-id", Variant(id)},
                    {"message-type", Variant("OnMoved")},
                    {"values", Variant(ValueMap{{"position", positionValue(to)}})}};
}

} // namespace

// alice's abc (thread 2 of 4) moves and takes the 3 berries of the dispenser abd (thread 3).
// Either the service stops right after the packets, before a cycle of either thread need have
// taken them, or abc's thread has stopped first and abd's hands the berries on to it before
// the stop. Each round starts on what the one before wrote.
TEST_F(ServiceFixture, AStopRightAfterAMoveAndAHandOffDeliversBothAndWritesThem)
{
    ServerTest::equipPlayerWithBag(env.dir, SERKALA_GENERATED_MEDIA);
    ServerTest::givePlayerMovement(env.dir);
    // The test depends on the two objects being on these different threads; should the mapping
    // change, it stops here instead of failing later in a confusing way.
    ASSERT_EQ(service->getSimulationThread("abc"), 2);
    ASSERT_EQ(service->getSimulationThread("abd"), 3);
    const auto folder = env.dir / "save" / "simulationobjectinstances";
    // Reads the count from the dispenser's file, so it changes only once the thread has written
    // the object.
    auto inDispenser = [&] {
        const ValueMap saved = readJSON(folder / "abd.sceneobjectinstance.json");
        return saved.at("values").getMap().at("dispenser.accumulated").getAsInteger();
    };
    const bool takerStoppedFirst[] = {false, true, false, true};
    for (int round = 0; round < 4; ++round) {
        // The dispenser is filled again with 3 before each load, while abc keeps its bag from the
        // round before. In the first round the service is already running but has not loaded yet.
        ServerTest::placeDispenser(env.dir, "abd", 3);
        if (round > 0)
            start();
        loadFully();
        env.authorize("alice", "s1");
        // The target differs in every round, x being 14, 15, 16 and 17, so a move that was lost
        // cannot be mistaken for the one saved a round earlier.
        const SimulationPosition to = yastel(Vector3(14.0f + static_cast<float>(round), 1.0f, 26.0f));
        if (takerStoppedFirst[round]) {
            SimulationThread& taker = service->getSimulationThreadAt(2);
            // The thread is asked to stop and then awaited, so that it certainly takes no message
            // sent from here on.
            taker.signal(false);
            ASSERT_TRUE(frames([&] { return taker.getFinished(); }));
        }
        // The move and the interaction go to different threads, so no order between them is
        // promised; the stop has to deliver each whichever comes first.
        env.inject("s1", "ServerSimulation.SendMessageToInstance", overTheWire(moveOf("abc", to)));
        env.inject("s1", "ServerSimulation.SendMessageToInstance", interaction("abd", "abc"));
        if (takerStoppedFirst[round]) {
            // abd's cycle gives the berries away and writes itself at once.
            ASSERT_TRUE(frames([&] { return inDispenser() == 0; }));
        }
        stop();

        std::string checksum;
        const auto abc = ServerSimulationService::readSimulationObjectInstanceFile(
            (folder / "abc.sceneobjectinstance.json").string(), "abc", checksum);
        EXPECT_EQ(abc->getPosition().getPosition().x, to.getPosition().x) << "round " << round;
        EXPECT_EQ(abc->getPosition().getPosition().z, to.getPosition().z) << "round " << round;
        // The bag grows by 3 each round: 3, 6, 9 and 12. Less means berries lost on the way, more
        // means that a message was delivered twice.
        EXPECT_EQ(berriesIn(readJSON(folder / "abc.sceneobjectinstance.json")), 3 * (round + 1))
            << "round " << round << ": every berry handed out is in the bag";
        EXPECT_EQ(inDispenser(), 0) << "round " << round << ": and no longer in the dispenser";
        EXPECT_EQ(env.log->count("Error in SimulationThread"), 0) << "round " << round;
        EXPECT_EQ(env.log->count("at shutdown"), 0) << "round " << round;
        // The log is emptied so that the counts of the next round speak of that round alone.
        env.log->clear();
    }
}

namespace {

// Hands a "Rally" message on to its partner at once, for ever.
class RallyComponent : public SimulationObjectComponent {
public:
    explicit RallyComponent(std::string partner) : mPartner(std::move(partner)) {}
    std::string getClassName() const override { return "RallyComponent"; }
    void onRegisterMessageListeners(SimulationObjectInstance& instance) override
    {
        // The listener keeps a pointer to this component, so the component has to live as long as
        // messages can reach its instance.
        instance.addServerToServerListener(
            "Rally", new MemberFunctionServerComponentMessageListener<RallyComponent>(&RallyComponent::onRally, this));
    }
    void onRally(const std::string&, const ValueMap&, SimulationObjectInstance&, ServerCallbackFunctions& callbacks)
    {
        hits.fetch_add(1);
        callbacks.sendMessageToServerInstance(mPartner, "Rally", ValueMap());
    }

    // Raised on the simulation threads and read by the test, hence atomic.
    std::atomic<int> hits{0};

private:
    std::string mPartner;
};

} // namespace

// Two objects on two threads hand one message to each other for ever: the stop ends the rally
// after its rounds of delivery, logs the message left, and still writes what is flagged.
TEST_F(ServiceFixture, MessagesThatNeverEndAreDroppedAfterTheStopsRoundsAndLogged)
{
    ServerTest::givePlayerMovement(env.dir);
    loadFully();
    env.authorize("alice", "s1");
    // Plain pointers to components that belong to their instances; they stay valid because the
    // instances are held below.
    std::map<std::string, RallyComponent*> rally;
    std::vector<RefPointer<SimulationObjectInstance>> held; // outlive the service
    for (const auto& [id, partner] : {std::pair<std::string, std::string>{"ping", "pong"}, {"pong", "ping"}}) {
        RefPointer<SimulationObjectInstance> instance(new SimulationObjectInstance());
        instance->setInstanceID(id);
        instance->setInitialPosition(yastel(Vector3(16, 1, 24)));
        rally[id] = new RallyComponent(partner);
        instance->addComponent("rally", rally[id]);
        // The instance is activated before it is handed to the service, while no simulation thread
        // can touch it yet.
        instance->activateServer(service->getCallbackFunctions());
        service->addSimulationObjectInstance(id, instance.get(), "");
        held.push_back(instance);
    }
    // On one thread the message would never change threads, and the case would be a different one.
    ASSERT_NE(service->getSimulationThread("ping"), service->getSimulationThread("pong"));
    auto hits = [&] { return rally["ping"]->hits.load() + rally["pong"]->hits.load(); };
    service->sendMessageFromServer("Rally", ValueMap(), "ping");
    // Four hits mean that the message went back and forth at least twice, so the rally is truly
    // running before the stop.
    ASSERT_TRUE(frames([&] { return hits() >= 4; })) << "the rally goes on while the threads run";
    env.inject("s1", "ServerSimulation.SendMessageToInstance", overTheWire(moveOf("abc", yastel(Vector3(14, 1, 26)))));
    // Taken just before the stop; the hits after it must show that the shutdown went on delivering
    // for several rounds instead of dropping the message at once.
    const int before = hits();
    stop();

    EXPECT_GE(hits() - before, 10) << "the stop delivered the rally for its rounds";
    const auto lines = env.log->lines();
    // Which of the two is left depends on where the message was when the rounds ran out, so either
    // line is accepted. Each hit sends one message, so there is never more than one in flight and
    // exactly one can remain.
    const auto left = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line == "Message not delivered at shutdown.  InstanceID: ping, MessageType: Rally" ||
               line == "Message not delivered at shutdown.  InstanceID: pong, MessageType: Rally";
    });
    EXPECT_EQ(left, 1) << "the one message of the rally is left";
    EXPECT_EQ(env.log->count("Messages still waiting after "), 1);
    EXPECT_EQ(env.log->count("rounds of delivery at shutdown were dropped: 1"), 1);
    std::string checksum;
    const auto abc = ServerSimulationService::readSimulationObjectInstanceFile(
        (env.dir / "save" / "simulationobjectinstances" / "abc.sceneobjectinstance.json").string(), "abc", checksum);
    EXPECT_EQ(abc->getPosition().getPosition().x, 14.0f) << "the move delivered at the stop is written";
}

namespace {

// Answers a "Loop" message by sending its own instance another, while `looping` holds.
class LoopComponent : public SimulationObjectComponent {
public:
    std::string getClassName() const override { return "LoopComponent"; }
    void onRegisterMessageListeners(SimulationObjectInstance& instance) override
    {
        instance.addServerToServerListener(
            "Loop", new MemberFunctionServerComponentMessageListener<LoopComponent>(&LoopComponent::onLoop, this));
    }
    void onLoop(const std::string&, const ValueMap&, SimulationObjectInstance& instance,
                ServerCallbackFunctions& callbacks)
    {
        // Once the flag is cleared the next delivery sends nothing more, so the chain ends by
        // itself.
        if (looping.load())
            callbacks.sendMessageToServerInstance(instance.getInstanceID(), "Loop", ValueMap());
    }

    std::atomic<bool> looping{true};
};

// Holds its thread in its update while `holding` holds.
class HoldingComponent : public SimulationObjectComponent {
public:
    std::string getClassName() const override { return "HoldingComponent"; }
    SimulationPriority getUpdatePriority() override { return Critical; }
    void onUpdateServer(SimulationObjectInstance&, float, ServerCallbackFunctions&) override
    {
        // Set before the wait begins, so the test can tell that the thread is truly caught in the
        // update before it asks for the stop.
        entered.store(true);
        while (holding.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    std::atomic<bool> holding{true};
    std::atomic<bool> entered{false};
};

// Clears a flag when the scope ends, whatever failed before: what a test left looping or
// holding lets go, so that the test ends.
struct LetGo {
    // A reference to a flag inside a component: the guard has to be destroyed before the instance
    // that owns the component.
    std::atomic<bool>& flag;
    ~LetGo() { flag.store(false); }
};

// The instance takes the component, and the caller gets a reference to the instance. Keep it: the
// tests go on using the component's flags after the service has been released.
RefPointer<SimulationObjectInstance> placeTestObject(ServerSimulationService& service, const std::string& id,
                                                     SimulationObjectComponent* component)
{
    RefPointer<SimulationObjectInstance> instance(new SimulationObjectInstance());
    instance->setInstanceID(id);
    instance->setInitialPosition(yastel(Vector3(16, 1, 24)));
    instance->addComponent("test", component);
    instance->activateServer(service.getCallbackFunctions());
    service.addSimulationObjectInstance(id, instance.get(), "");
    return instance;
}

} // namespace

// acb, on abc's thread, answers a message by sending itself another, for ever: abc is still
// updated, answers and is saved, the loop is logged once, and the stop ends within its bound.
TEST_F(ServiceFixture, AnObjectSendingItselfMessagesForEverLeavesItsThreadRunningAndTheStopEnds)
{
    ServerTest::givePlayerMovement(env.dir);
    loadFully();
    env.authorize("alice", "s1");
    // The loop is a threat to abc only if both share a thread; on different ones the test would
    // prove nothing.
    ASSERT_EQ(service->getSimulationThread("acb"), service->getSimulationThread("abc"));
    auto* loop = new LoopComponent();
    RefPointer<SimulationObjectInstance> held = placeTestObject(*service, "acb", loop);
    // Declared after held, so it is destroyed first and clears the flag while the component still
    // exists, also when an ASSERT leaves the test early.
    LetGo letGo{loop->looping};
    SimulationThread& thread = service->getSimulationThreadAt(service->getSimulationThread("abc"));
    SimulationThreadStatistics statistics;
    service->sendMessageFromServer("Loop", ValueMap(), "acb");
    // One frame passes before the reference count is taken, so the loop's message is on its way.
    frames([] { return true; });
    thread.getStatistics(statistics);
    const uint32_t cycles = statistics.cycleCount;

    EXPECT_TRUE(frames(
        [&] {
            thread.getStatistics(statistics);
            // If a cycle went on until no message was left, it would never end here and the count
            // would stand still; 90 more cycles show that messages sent during delivery do not
            // hold the cycle.
            return statistics.cycleCount >= cycles + 90;
        },
        10.0))
        << "the thread's cycles go on: " << statistics.cycleCount - cycles << " in 10 s";
    env.inject("s1", "ServerSimulation.RequestObjectData", ValueMap{{"object-id", Variant("abc")}});
    EXPECT_TRUE(frames([&] { return !env.outbox->take("ClientSimulation.InstanceData").empty(); }, 5.0))
        << "abc, on the loop's thread, answers within 5 s";
    env.inject("s1", "ServerSimulation.SendMessageToInstance", overTheWire(moveOf("abc", yastel(Vector3(14, 1, 26)))));
    const auto file = env.dir / "save" / "simulationobjectinstances" / "abc.sceneobjectinstance.json";
    EXPECT_TRUE(frames(
        [&] {
            std::string checksum;
            return ServerSimulationService::readSimulationObjectInstanceFile(file.string(), "abc", checksum)
                       ->getPosition()
                       .getPosition()
                       .x == 14.0f;
        },
        10.0))
        << "abc's move is saved";
    const auto lines = env.log->lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.rfind("Message loop: ", 0) == 0 &&
                                       line.find("InstanceID: acb, MessageType: Loop") != std::string::npos;
                            }),
              1);
    // Counted twice on purpose: one line names acb and its message, and there is no other loop
    // line, however long the loop ran.
    EXPECT_EQ(env.log->count("Message loop: "), 1);

    // The shutdown runs on a second thread so that the test can measure it. If it were called here
    // and did not return, the test would hang instead of failing.
    auto stopping = std::async(std::launch::async, [this] { service->shutdown(*env.core); });
    const bool ended = stopping.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // The loop is let go before the wait, so the shutdown can return even when it missed its
    // bound; the result was already kept in ended.
    loop->looping.store(false);
    stopping.wait();
    // The shutdown has been run, so the service is released directly; stop() in TearDown then
    // finds none and does not shut down again.
    service.release();
    EXPECT_TRUE(ended) << "the stop ended within 5 s";
    EXPECT_EQ(env.log->count("Message not delivered at shutdown.  InstanceID: acb, MessageType: Loop"), 1)
        << "the stop says what it left";
}

// An update that does not return keeps its thread from stopping: the stop waits a bounded time,
// names the thread it leaves, and delivers to and writes the other threads' objects.
TEST_F(ServiceFixture, AThreadThatDoesNotStopIsLeftAndNamedAndTheStopEndsWithinItsBound)
{
    ServerTest::givePlayerMovement(env.dir);
    loadFully();
    env.authorize("alice", "s1");
    const int stuck = service->getSimulationThread("hold");
    // abc must be on another thread, since the object that is expected on disk may not share the
    // one that is stuck.
    ASSERT_NE(stuck, service->getSimulationThread("abc"));
    auto* holding = new HoldingComponent();
    RefPointer<SimulationObjectInstance> held = placeTestObject(*service, "hold", holding);
    LetGo letGo{holding->holding};
    // Without this wait the stop could come before the update, and the thread would end normally.
    ASSERT_TRUE(frames([&] { return holding->entered.load(); }));
    env.inject("s1", "ServerSimulation.SendMessageToInstance", overTheWire(moveOf("abc", yastel(Vector3(14, 1, 26)))));

    auto stopping = std::async(std::launch::async, [this] { service->shutdown(*env.core); });
    const bool ended = stopping.wait_for(std::chrono::seconds(8)) == std::future_status::ready;
    // The update has to be let go before the wait: the shutdown works with a bound, but the thread
    // left behind must end before the service is released.
    holding->holding.store(false);
    stopping.wait();
    service.release();
    EXPECT_TRUE(ended) << "the stop ended within 8 s";
    // The line names the thread by its number, the only hint an operator gets as to which objects
    // were not written.
    EXPECT_EQ(env.log->count("Simulation thread " + std::to_string(stuck) + " did not stop within "), 1);
    std::string checksum;
    const auto abc = ServerSimulationService::readSimulationObjectInstanceFile(
        (env.dir / "save" / "simulationobjectinstances" / "abc.sceneobjectinstance.json").string(), "abc", checksum);
    EXPECT_EQ(abc->getPosition().getPosition().x, 14.0f) << "the other threads' objects are written";
}

// What a stop killed during its writes leaves: the record of the files it had written whole, one
// still beside its file and one moved into place already, and temporaries of writes killed
// before. A load finishes the record's moves before it reads the objects and removes the host's
// own temporaries, only those; a record it cannot read moves nothing and is kept.
TEST_F(ServiceFixture, ALoadFinishesTheMovesAStopRecordedAndRemovesTheHostsLeftoverTemporaries)
{
    // The service from SetUp has not loaded anything; it is stopped so that the folder can be laid
    // out before a new one reads it.
    stop();
    const auto folder = env.dir / "save" / "simulationobjectinstances";
    const std::string abcFile = "abc.sceneobjectinstance.json";
    const std::string abcNew = abcFile + ".Rn8mQ2xT4aZ.tmp";
    const std::string x7File = "x7.sceneobjectinstance.json";
    const std::string record = "instancefiles.commit";
    // The host's own temporaries are named after the file they replace, followed by a dot, 11
    // letters or digits and ".tmp". Both an instance file and the record itself can leave one.
    const std::vector<std::string> ours = {x7File + ".StrayTemp01.tmp", record + ".Zz9Yy8Xx7Ww.tmp"};
    // Each name misses the pattern in one way: no file name before it, no middle part, a middle
    // part too short, one with a dash, and a beginning that is not an instance file's name.
    const std::vector<std::string> others = {"notes.tmp", abcFile + ".tmp", abcFile + ".short.tmp",
                                             abcFile + ".With-Dash01.tmp", "abc.Rn8mQ2xT4aZ.tmp"};
    std::string abcText;
    ZylEngine::IO::FileStream::readFileIntoString((folder / abcFile).string(), abcText);
    std::string renamedText = abcText;
    // The new text differs from the old in the name alone, so the name a client is told shows
    // which of the two files was loaded.
    renamedText.replace(renamedText.find("Alys"), 4, "Renamed");
    struct Case {
        // In the first case abc's new file is there and gets moved, while x7's is not, which means
        // that its move was already done. The second record names a path outside the folder; it
        // must move nothing, so the name stays Alys and the record is kept.
        std::string record, name, logged;
        bool recordKept;
    } cases[] = {
        {"{ \"files\" : { \"" + abcFile + "\" : \"" + abcNew + "\", \"" + x7File + "\" : \"" + x7File +
             ".Q0w9E8r7T6y.tmp\" } }",
         "Renamed", "Finished the moves of instance files a stop had written: 1 moved into place, 1 in place already.",
         false},
        {"{ \"files\" : { \"" + abcFile + "\" : \"../" + abcNew + "\" } }", "Alys",
         "The record of instance files a stop had written was refused and left in place: ", true},
    };
    for (const Case& c : cases) {
        // The first case leaves the renamed text in abc's file, so the original is written back
        // before each round.
        ZylEngine::IO::FileStream::writeStringToFile((folder / abcFile).string(), abcText);
        ZylEngine::IO::FileStream::writeStringToFile((folder / abcNew).string(), renamedText);
        ZylEngine::IO::FileStream::writeStringToFile((folder / record).string(), c.record);
        for (const auto& names : {ours, others})
            for (const std::string& name : names)
                ZylEngine::IO::FileStream::writeStringToFile((folder / name).string(), "{");
        env.log->clear();
        start();
        loadFully();
        env.authorize("alice", "s1");
        EXPECT_EQ(instanceValues("abc", "s1")["character.name"].getAsString(), c.name) << c.record;
        EXPECT_EQ(env.log->count(c.logged), 1) << c.record;
        EXPECT_EQ(std::filesystem::exists(folder / record), c.recordKept) << c.record;
        // The new file is gone in both cases, for different reasons: once it was moved into place,
        // and once the record was refused and it was removed as a leftover temporary.
        EXPECT_FALSE(std::filesystem::exists(folder / abcNew)) << c.record;
        for (const std::string& name : ours) {
            EXPECT_FALSE(std::filesystem::exists(folder / name)) << name;
            EXPECT_EQ(env.log->count("Removed a temporary file left by an interrupted write: " + (folder / name).string()),
                      1)
                << name;
        }
        for (const std::string& name : others)
            EXPECT_TRUE(std::filesystem::exists(folder / name)) << name << " is not the host's own";
        // The service is stopped before the record is taken away, so that the next round prepares
        // the folder with nothing running on it.
        stop();
        std::filesystem::remove(folder / record);
    }
    start();
}
