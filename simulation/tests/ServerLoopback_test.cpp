// The test host as a child process on loopback: scripted clients log in and use the simulation
// packets, a character created over the wire is back after a restart, so are a move and a
// hand-off the host read just before SIGTERM, also when SIGKILL follows during the stop's
// writes, content that sends itself messages for ever neither holds its thread nor the stop, and
// a stress run with synthetic objects, broadcasts every cycle and changes every frame ends
// cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Serkala/ClientSimulationScene.h"
#include "Serkala/ClientSimulationService.h"
#include "Serkala/Client/ClientWorldTimeSync.h"
#include "Serkala/GameSimulationLibrary.h"
#include "Serkala/SimulationObjectInstance.h"
#include "Serkala/SimulationObjectTemplate.h"
#include "Serkala/ServerSimulationService.h"
#include "Serkala/SimulationOwnershipService.h"
#include "serversupport/ServerTestSupport.h"
#include "support/ClientSide.h"
#include "support/LoopbackClient.h"
#include "support/NetTestSupport.h"
#include "support/RawPeer.h"
#include "HostProcess.h"
#include "SyntheticComponent.h"
#include "ZylEngine/IO/FileStream.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "ZylGraphics/Scene/Scene.h"

using namespace Serkala;
using NetTest::RawPeer;
using ServerHost::Host;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

// A scripted client: frames in and out, waiting for a named packet.
struct Client {
    explicit Client(int port) : peer(port) {}
    bool await(const std::string& packet, ValueMap& values, double seconds = 20.0)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        std::string name;
        while (std::chrono::steady_clock::now() < until) {
            while (peer.nextFrame(name, values))
                if (name == packet)
                    return true;
            if (peer.closedByServer())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    bool login(const std::string& name, const std::string& password = "pw")
    {
        peer.sendFrame("Authorization.Login", ValueMap{{"name", Variant(name)}, {"password", Variant(password)}});
        ValueMap answer;
        return await("Authorization.LoginResponse", answer) && answer["authorized"].getAsBool();
    }
    bool waitLoaded()
    {
        for (int i = 0; i < 400; ++i) {
            peer.sendFrame("ServerSimulation.GetStatus", ValueMap());
            ValueMap status;
            if (!await("ClientSimulation.Status", status))
                return false;
            if (status["load-complete"].getAsBool())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    /// Logs in as alice, takes her ownership list and waits until the simulation is loaded.
    bool aliceReady(ValueMap& owned)
    {
        return login("alice") && await("ClientSimulation.OwnershipInformation", owned) && waitLoaded();
    }
    /// Whether the object answers a request for its data.
    bool loads(const std::string& id, double seconds = 20.0)
    {
        peer.sendFrame("ServerSimulation.RequestObjectData", ValueMap{{"object-id", Variant(id)}});
        ValueMap data;
        return await("ClientSimulation.InstanceData", data, seconds) && data["objectid"].getAsString() == id;
    }
    RawPeer peer;
};

ValueMap createCharacterPacket(const std::string& name)
{
    return ValueMap{{"character-instance",
                     Variant(ValueMap{{"values", Variant(ValueMap{{"character.name", Variant(name)}})}})}};
}

struct LoopbackFixture : ::testing::Test {
    std::filesystem::path root;

    void SetUp() override
    {
        root = std::filesystem::temp_directory_path() /
               ("serkala-loopback-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        std::filesystem::copy(SERKALA_SERVER_FIXTURE, root, std::filesystem::copy_options::recursive);
        std::ofstream accounts(root / "accounts.json");
        accounts << "{ \"alice\" : \"pw\"";
        for (int i = 0; i < 50; ++i)
            accounts << ", \"user" << i << "\" : \"pw\"";
        accounts << " }";
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    /// Alice creates "Bob" while the host's disk is full (its file size limit set to 0, so every
    /// write to a file fails as with ENOSPC, without a mount); `id` is the new character's.
    static void createWhileTheDiskIsFull(Host& host, Client& alice, std::string& id)
    {
        ValueMap owned;
        ASSERT_TRUE(alice.aliceReady(owned));
        ASSERT_TRUE(host.setFileSizeLimit(0));
        alice.peer.sendFrame("ServerSimulation.CreateCharacter", createCharacterPacket("Bob"));
        ASSERT_TRUE(alice.await("ClientSimulation.OwnershipInformation", owned)) << host.output().substr(0, 3000);
        ASSERT_EQ(owned["characters"].getList().size(), 2u);
        id = owned["characters"].getList()[1].getAsString();
    }

    /// A host started anew on the save lists alice's two characters, the second `id`, and loads it.
    void ownedAfterARestart(const std::string& id)
    {
        Host again(SERKALA_SERVER_HOST, root);
        Client alice(again.port);
        ValueMap owned;
        ASSERT_TRUE(alice.aliceReady(owned));
        ASSERT_EQ(owned["characters"].getList().size(), 2u);
        EXPECT_EQ(owned["characters"].getList()[1].getAsString(), id);
        EXPECT_TRUE(alice.loads(id));
    }
};

} // namespace

TEST_F(LoopbackFixture, FiftyClientsAreServedAndAKilledClientLeavesNothingBehind)
{
    Host host(SERKALA_SERVER_HOST, root);
    ASSERT_GT(host.port, 0);
    {
        Client first(host.port);
        ASSERT_TRUE(first.login("alice"));
        ValueMap owned;
        ASSERT_TRUE(first.await("ClientSimulation.OwnershipInformation", owned));
        EXPECT_EQ(owned["characters"].getList()[0].getAsString(), "abc");
        ASSERT_TRUE(first.waitLoaded());
        Client refused(host.port);
        EXPECT_FALSE(refused.login("alice", "wrong"));
    }

    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 50; ++i) {
        clients.emplace_back(new Client(host.port));
        clients.back()->peer.sendFrame("Authorization.Login", ValueMap{{"name", Variant("user" + std::to_string(i))},
                                                                       {"password", Variant("pw")}});
    }
    int served = 0;
    for (auto& client : clients) {
        ValueMap answer;
        if (!client->await("Authorization.LoginResponse", answer) || !answer["authorized"].getAsBool())
            continue;
        client->peer.sendFrame("ServerSimulation.RequestSceneData", ValueMap{{"scene-id", Variant("yastel")}});
        client->peer.sendFrame("ServerSimulation.RequestObjectData", ValueMap{{"object-id", Variant("abc")}});
        ValueMap scene, data;
        if (client->await("ClientSimulation.SimulationSceneSettings", scene) &&
            client->await("ClientSimulation.InstanceData", data) &&
            scene["scene-id"].getAsString() == "yastel" && data["objectid"].getAsString() == "abc")
            ++served;
    }
    // (How fast they are served is the server benchmark's business; each answer has its own deadline.)
    EXPECT_EQ(served, 50);

    // A client that listens and is then cut off: its session goes with it.
    {
        Client listener(host.port);
        ASSERT_TRUE(listener.login("user0"));
        listener.peer.sendFrame("ServerSimulation.AddObjectListeners",
                                ValueMap{{"object-ids", Variant(ValueList{Variant("abc")})}});
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::shutdown(listener.peer.fd(), SHUT_RDWR);
    }
    clients.clear();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (host.count("Network Connection Destroyed") < 53 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(host.count("Network Connection Destroyed"), 53) << "every connection, the cut one too, is gone";
    EXPECT_EQ(host.count("Exception in"), 0) << host.output().substr(0, 4000);
}

TEST_F(LoopbackFixture, ACharacterCreatedByAClientIsOnDiskOwnedAndBackAfterARestart)
{
    std::string id;
    {
        Host host(SERKALA_SERVER_HOST, root);
        ASSERT_GT(host.port, 0);
        Client alice(host.port);
        ValueMap owned;
        ASSERT_TRUE(alice.aliceReady(owned));
        alice.peer.sendFrame("ServerSimulation.CreateCharacter", createCharacterPacket("Bob"));
        ASSERT_TRUE(alice.await("ClientSimulation.OwnershipInformation", owned));
        ASSERT_EQ(owned["characters"].getList().size(), 2u);
        id = owned["characters"].getList()[1].getAsString();
        const auto file = root / "save" / "simulationobjectinstances" / (id + ".sceneobjectinstance.json");
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (!std::filesystem::exists(file) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(std::filesystem::exists(file)) << "saved within a second";
        std::ifstream in(file);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("yastel"), std::string::npos);
        EXPECT_NE(text.find("Bob"), std::string::npos);

        // Hostile packets: each refused with a log line, and the host runs on.
        alice.peer.sendFrame("ServerSimulation.CreateCharacter", ValueMap());
        alice.peer.sendFrame("ServerSimulation.AddPositionListener", ValueMap{{"position", Variant("nowhere")}});
        alice.peer.sendFrame("ServerSimulation.RequestSceneData", ValueMap{{"scene-id", Variant("yastel")}});
        ValueMap scene;
        EXPECT_TRUE(alice.await("ClientSimulation.SimulationSceneSettings", scene));
        EXPECT_EQ(host.count("Exception in ServerSimulationService::"), 2);
        host.kill(SIGTERM);
        EXPECT_TRUE(WIFEXITED(host.exitStatus) && WEXITSTATUS(host.exitStatus) == 0) << host.exitStatus;
    }
    Host again(SERKALA_SERVER_HOST, root);
    Client alice(again.port);
    ASSERT_TRUE(alice.login("alice"));
    ASSERT_TRUE(alice.waitLoaded());
    EXPECT_TRUE(alice.loads(id));
}

namespace {

// The characters each ownership file on disk lists, by login file. Only the records the server
// reads count: a host killed during a save leaves the new file it was writing beside the record
// (its name ends in ".tmp", and it may be empty), which the server never reads.
std::map<std::string, std::vector<std::string>> ownedOnDisk(const std::filesystem::path& save)
{
    std::map<std::string, std::vector<std::string>> owned;
    for (const auto& entry : std::filesystem::directory_iterator(save / "ownership")) {
        if (SimulationOwnershipService::getLoginFromFileName(entry.path().filename().string()).empty())
            continue;
        std::string text;
        ZylEngine::IO::FileStream::readFileIntoString(entry.path().string(), text);
        ValueMap values;
        ZylEngine::Tools::readValueMapFromJSON(text, values);
        for (const Variant& id : values["characters"].getList())
            owned[entry.path().filename().string()].push_back(id.getAsString());
    }
    return owned;
}

bool instanceFileExists(const std::filesystem::path& save, const std::string& id)
{
    return std::filesystem::exists(save / "simulationobjectinstances" / (id + ".sceneobjectinstance.json"));
}

} // namespace

TEST_F(LoopbackFixture, CharactersCreatedWhileTheHostIsKilledAreOwnedOnlyWithTheirFiles)
{
    // Rounds of 15 creations, the host killed with SIGKILL right after the k-th answer. A kill
    // between the creation of a save's new file and its first write leaves that file empty, as
    // here for a login the rounds do not use.
    std::ofstream(root / "save" / "ownership" / "alice.ownership.json.tmp").flush();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    int requested = 0;
    for (int round = 0; requested < 90 && std::chrono::steady_clock::now() < deadline; ++round) {
        Host host(SERKALA_SERVER_HOST, root);
        ASSERT_GT(host.port, 0);
        Client client(host.port);
        ASSERT_TRUE(client.login("user" + std::to_string(round)));
        ASSERT_TRUE(client.waitLoaded());
        for (int i = 0; i < 15; ++i)
            client.peer.sendFrame("ServerSimulation.CreateCharacter",
                                  createCharacterPacket("Hero " + std::to_string(round) + "-" + std::to_string(i)));
        requested += 15;
        const int answers = 1 + (round * 5) % 15;
        ValueMap owned;
        for (int i = 0; i < answers; ++i)
            ASSERT_TRUE(client.await("ClientSimulation.OwnershipInformation", owned)) << host.output().substr(0, 3000);
        host.kill(SIGKILL);
    }
    EXPECT_GE(requested, 90);

    const auto save = root / "save";
    int owned = 0;
    for (const auto& [file, ids] : ownedOnDisk(save))
        for (const std::string& id : ids) {
            ++owned;
            EXPECT_TRUE(instanceFileExists(save, id)) << file << " owns " << id << ", which has no file";
        }
    EXPECT_GT(owned, 6) << "at least the answered characters of each round are owned";

    // After a restart every owned character loads.
    Host again(SERKALA_SERVER_HOST, root);
    ASSERT_GT(again.port, 0);
    Client client(again.port);
    ASSERT_TRUE(client.login("user0"));
    ASSERT_TRUE(client.waitLoaded());
    for (const auto& [file, ids] : ownedOnDisk(save))
        for (const std::string& id : ids)
            EXPECT_TRUE(client.loads(id, 5.0)) << id << " does not load";
    EXPECT_EQ(again.count("Error Loading Simulation Object Instance"), 1) << "only the fixture's broken file";
    EXPECT_EQ(again.count("Owned character without a file dropped"), 0);
    EXPECT_EQ(again.count("Exception in SimulationOwnershipService"), 0);
}

TEST_F(LoopbackFixture, AFullDiskIsLoggedAndRetriedAndTheNewCharacterIsOwnedAfterARestart)
{
    // Raising the host's file size limit again is the disk's space returning.
    const auto save = root / "save";
    std::string id;
    {
        Host host(SERKALA_SERVER_HOST, root);
        ASSERT_GT(host.port, 0);
        Client alice(host.port);
        ASSERT_NO_FATAL_FAILURE(createWhileTheDiskIsFull(host, alice, id));

        // One line for each file, while both saves are retried for two statistics reports.
        const std::string instanceFailed = "Save of instance " + id + " failed";
        const std::string ownershipFailed = "Exception in SimulationOwnershipService::saveOwnershipFile";
        const int reports = host.count("Simulation Service Statistics:");
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while ((host.count(instanceFailed) == 0 || host.count(ownershipFailed) == 0 ||
                host.count("Simulation Service Statistics:") < reports + 2) &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(host.count(instanceFailed), 1) << host.output().substr(0, 3000);
        EXPECT_EQ(host.count(ownershipFailed), 1);
        // Each try of the instance's save has its line: after a pause that doubles from 0.1 s,
        // about ten in 20 s, not one every 33 ms cycle.
        EXPECT_LE(host.count("Saving changes to instance.  InstanceID: " + id), 12);
        EXPECT_FALSE(instanceFileExists(save, id));
        EXPECT_EQ(ownedOnDisk(save)["alice.ownership.json"], std::vector<std::string>{"abc"}) << "the old file is kept";

        ASSERT_TRUE(host.setFileSizeLimit(RLIM_INFINITY));
        while (ownedOnDisk(save)["alice.ownership.json"].size() < 2 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(ownedOnDisk(save)["alice.ownership.json"], (std::vector<std::string>{"abc", id}));
        EXPECT_TRUE(instanceFileExists(save, id));
        for (const auto& entry : std::filesystem::recursive_directory_iterator(save))
            EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
        host.kill(SIGKILL);
    }
    ownedAfterARestart(id);
}

TEST_F(LoopbackFixture, AHostStoppedRightAfterAFullDiskKeepsTheNewCharacterOwned)
{
    // The disk is full while a character is created, space comes back and SIGTERM follows at
    // once: the stop writes the character's file and then the record listing it.
    const auto save = root / "save";
    std::string id;
    {
        Host host(SERKALA_SERVER_HOST, root);
        ASSERT_GT(host.port, 0);
        Client alice(host.port);
        ASSERT_NO_FATAL_FAILURE(createWhileTheDiskIsFull(host, alice, id));
        const std::string instanceFailed = "Save of instance " + id + " failed";
        const std::string ownershipFailed = "Exception in SimulationOwnershipService::saveOwnershipFile";
        // A few retries of both saves, so the record's pause has grown.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while ((host.count(instanceFailed) == 0 || host.count(ownershipFailed) == 0 ||
                host.count("Saving changes to instance.  InstanceID: " + id) < 4) &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(host.count(ownershipFailed), 1) << host.output().substr(0, 3000);
        ASSERT_TRUE(host.setFileSizeLimit(RLIM_INFINITY));
        host.kill(SIGTERM);
        EXPECT_TRUE(WIFEXITED(host.exitStatus) && WEXITSTATUS(host.exitStatus) == 0) << host.exitStatus;
        EXPECT_EQ(host.count("not saved at shutdown"), 0) << host.output().substr(0, 3000);
    }
    EXPECT_TRUE(instanceFileExists(save, id));
    EXPECT_EQ(ownedOnDisk(save)["alice.ownership.json"], (std::vector<std::string>{"abc", id}));
    ownedAfterARestart(id);
}

namespace {

// The user a host runs as where a test makes a file unreadable: root reads every file whatever
// its mode, so a test run by root gives the save folder to this user and runs the host as it.
constexpr int Unprivileged = 65534;

void giveToUnprivileged(const std::filesystem::path& save)
{
    if (::geteuid() != 0)
        return;
    ASSERT_EQ(::lchown(save.c_str(), Unprivileged, Unprivileged), 0);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(save))
        ASSERT_EQ(::lchown(entry.path().c_str(), Unprivileged, Unprivileged), 0) << entry.path();
}

} // namespace

// After a restore with wrong modes the host cannot read a part of the save for one start: the
// part is named with the reason and nothing is dropped or written over; with the modes put back,
// the record and its character are back. A character's file it cannot read keeps the character
// owned; a folder or a record it cannot read ends the host with status 1.
TEST_F(LoopbackFixture, APartOfTheSaveTheHostCannotReadForOneStartLosesNothing)
{
    const auto save = root / "save";
    const std::string kept = "Owned character whose file cannot be read kept.  LoginID: alice, InstanceID: abc, "
                             "File: save/simulationobjectinstances/abc.sceneobjectinstance.json, "
                             "Reason: Permission denied";
    struct Case {
        const char* name;
        std::filesystem::path unreadable;
        bool ends;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a character's file", save / "simulationobjectinstances" / "abc.sceneobjectinstance.json", false,
         {kept, "Skipped simulation object instance file save/simulationobjectinstances/abc.sceneobjectinstance.json: "
                "Permission denied"}},
        {"the instance folder", save / "simulationobjectinstances", true,
         {kept, "The simulation cannot be loaded.  Message: The folder save/simulationobjectinstances cannot be "
                "listed: Permission denied"}},
        {"the ownership folder", save / "ownership", true,
         {"The simulation cannot be loaded.  Message: The folder save/ownership cannot be listed: Permission denied"}},
        {"an ownership record", save / "ownership" / "alice.ownership.json", true,
         {"The simulation cannot be loaded.  Message: The ownership record save/ownership/alice.ownership.json "
          "cannot be read: Permission denied"}},
        {"the record of a stop's moves", save / "simulationobjectinstances" / "instancefiles.commit", true,
         {"The simulation cannot be loaded.  Message: The record of instance files a stop had written "
          "save/simulationobjectinstances/instancefiles.commit cannot be read: Permission denied"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(save);
        std::filesystem::copy(std::filesystem::path(SERKALA_SERVER_FIXTURE) / "save", save,
                              std::filesystem::copy_options::recursive);
        // A stop killed during its moves: abc's new file and the record naming it wait for the
        // next start, which must neither remove them nor load the old file in their place.
        const auto instances = save / "simulationobjectinstances";
        const std::string pending = "abc.sceneobjectinstance.json.K1lledStop0.tmp";
        const bool recorded = c.unreadable.filename() == "instancefiles.commit";
        if (recorded) {
            std::filesystem::copy_file(instances / "abc.sceneobjectinstance.json", instances / pending);
            std::ofstream(instances / "instancefiles.commit")
                << "{\"files\": {\"abc.sceneobjectinstance.json\": \"" << pending << "\"}}";
        }
        ASSERT_NO_FATAL_FAILURE(giveToUnprivileged(save));
        const std::filesystem::perms modes = std::filesystem::status(c.unreadable).permissions();
        std::filesystem::permissions(c.unreadable, std::filesystem::perms::none);
        {
            Host host(SERKALA_SERVER_HOST, root, {}, Unprivileged);
            ASSERT_GT(host.port, 0);
            if (c.ends) {
                EXPECT_TRUE(host.waitForExit(60.0)) << "the host runs on a part of the save";
                EXPECT_TRUE(WIFEXITED(host.exitStatus) && WEXITSTATUS(host.exitStatus) == 1) << host.exitStatus;
            } else {
                Client alice(host.port);
                ValueMap owned;
                ASSERT_TRUE(alice.aliceReady(owned)) << host.output().substr(0, 3000);
                EXPECT_EQ(ZylEngine::Tools::convertValueListToStringList(owned["characters"].getList()),
                          std::vector<std::string>{"abc"});
                host.kill(SIGTERM);
                EXPECT_TRUE(WIFEXITED(host.exitStatus) && WEXITSTATUS(host.exitStatus) == 0) << host.exitStatus;
            }
            for (const std::string& line : c.lines)
                EXPECT_EQ(host.count(line), 1) << line << "\n" << host.output().substr(0, 3000);
            EXPECT_EQ(host.count("Owned character without a file dropped"), 0);
        }
        std::filesystem::permissions(c.unreadable, modes);
        EXPECT_EQ(ownedOnDisk(save)["alice.ownership.json"], std::vector<std::string>{"abc"});
        if (recorded) {
            EXPECT_TRUE(std::filesystem::exists(instances / pending)) << "the stop's new file was removed";
        }
        Host again(SERKALA_SERVER_HOST, root, {}, Unprivileged);
        Client alice(again.port);
        ValueMap owned;
        ASSERT_TRUE(alice.aliceReady(owned)) << again.output().substr(0, 3000);
        if (recorded) {
            EXPECT_EQ(again.count("Finished the moves of instance files a stop had written: 1 moved into place, "
                                  "0 in place already."),
                      1)
                << again.output().substr(0, 3000);
            EXPECT_FALSE(std::filesystem::exists(instances / pending));
            EXPECT_FALSE(std::filesystem::exists(instances / "instancefiles.commit"));
        }
        EXPECT_EQ(ZylEngine::Tools::convertValueListToStringList(owned["characters"].getList()),
                  std::vector<std::string>{"abc"});
        EXPECT_TRUE(alice.loads("abc"));
    }
}

namespace {

SimulationPosition yastelAt(float x, float z)
{
    SimulationPosition position;
    position.setSceneID("yastel");
    position.setPosition(ZylEngine::Math::Vector3(x, 1.0f, z));
    return position;
}

// A position as a client reads it off the wire: the object, or its stored bytes.
bool readPosition(const Variant& value, SimulationPosition& position)
{
    if (value.getType() == Variant::ValueType::SerializableStream) {
        const Variant::SerializableStream* holder = value.getSerializableStream();
        if (!holder || holder->getClassName() != SimulationPosition::getClassNameStatic())
            return false;
        ZylEngine::IO::MemoryStream stream(holder->getBuffer());
        position.readStream(stream);
        return true;
    }
    auto* object = value.isRefCounted() ? dynamic_cast<SimulationPosition*>(value.getRefCounted()) : nullptr;
    if (object)
        position = *object;
    return object != nullptr;
}

std::string instanceText(const std::filesystem::path& save, const std::string& id)
{
    std::string text;
    ZylEngine::IO::FileStream::readFileIntoString(
        (save / "simulationobjectinstances" / (id + ".sceneobjectinstance.json")).string(), text);
    return text;
}

// The sum of the counts of a saved instance's inventory items: every "item.count" in its file.
int itemCountIn(const std::string& text)
{
    int sum = 0;
    const std::string key = "\"item.count\"";
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + key.size())) {
        const size_t colon = text.find(':', at + key.size());
        sum += colon == std::string::npos ? 0 : std::atoi(text.c_str() + colon + 1);
    }
    return sum;
}

} // namespace

TEST_F(LoopbackFixture, AHostStoppedRightAfterAMoveAndAHandOffItHasReadKeepsThemAfterARestart)
{
    // Each round alice's abc moves and takes the 3 berries of the dispenser abd, which its own
    // thread hands on to abc's: the move, the interaction and a status request go in one write,
    // and SIGTERM follows the status answer, so the host has read the two messages while their
    // threads may not have taken them yet. A round's host is the restart of the one before it.
    ServerTest::equipPlayerWithBag(root, SERKALA_GENERATED_MEDIA);
    ServerTest::givePlayerMovement(root);
    const char* configured = std::getenv("SERKALA_STOP_ROUNDS");
    const int rounds = configured ? std::max(1, std::atoi(configured)) : 3;
    const auto save = root / "save";
    auto target = [](int round) {
        return yastelAt(14.0f + static_cast<float>(round % 8), 26.0f + static_cast<float>(round / 8));
    };
    auto positionOfAbc = [](Client& alice, SimulationPosition& position) {
        alice.peer.sendFrame("ServerSimulation.RequestObjectData", ValueMap{{"object-id", Variant("abc")}});
        ValueMap data;
        return alice.await("ClientSimulation.InstanceData", data) && data["objectid"].getAsString() == "abc" &&
               readPosition(data["instancevalues"]["position"], position);
    };
    int kept = 0;
    for (int round = 0; round <= rounds; ++round) {
        ServerTest::placeDispenser(root, "abd", 3);
        Host host(SERKALA_SERVER_HOST, root);
        ASSERT_GT(host.port, 0);
        Client alice(host.port);
        ValueMap owned;
        ASSERT_TRUE(alice.aliceReady(owned)) << host.output().substr(0, 3000);
        if (round > 0) {
            SimulationPosition position;
            ASSERT_TRUE(positionOfAbc(alice, position));
            EXPECT_EQ(position.getPosition().x, target(round - 1).getPosition().x) << "round " << round - 1;
            EXPECT_EQ(position.getPosition().z, target(round - 1).getPosition().z) << "round " << round - 1;
        }
        if (round == rounds)
            break;
        const Variant to(static_cast<ZylEngine::Base::Object*>(new SimulationPosition(target(round))));
        alice.peer.sendRaw(
            RawPeer::frame("ServerSimulation.SendMessageToInstance",
                           ValueMap{{"instance-id", Variant("abc")},
                                    {"message-type", Variant("OnMoved")},
                                    {"values", Variant(ValueMap{{"position", to}})}}) +
            RawPeer::frame("ServerSimulation.SendMessageToInstance",
                           ValueMap{{"instance-id", Variant("abd")},
                                    {"message-type", Variant("Interact")},
                                    {"values", Variant(ValueMap{{"sourceobjectid", Variant("abc")}})}}) +
            RawPeer::frame("ServerSimulation.GetStatus", ValueMap()));
        ValueMap status;
        ASSERT_TRUE(alice.await("ClientSimulation.Status", status));
        host.kill(SIGTERM);
        EXPECT_TRUE(WIFEXITED(host.exitStatus) && WEXITSTATUS(host.exitStatus) == 0) << host.exitStatus;
        EXPECT_EQ(host.count("Exception in"), 0) << host.output().substr(0, 3000);
        EXPECT_EQ(host.count("Error in SimulationThread"), 0) << host.output().substr(0, 3000);
        EXPECT_EQ(host.count("at shutdown"), 0) << host.output().substr(0, 3000);

        // Every berry is in exactly one place: all in the bag, none left in the dispenser.
        ValueMap dispenser;
        ZylEngine::Tools::readValueMapFromJSON(instanceText(save, "abd"), dispenser);
        const int inDispenser = dispenser["values"]["dispenser.accumulated"].getAsInteger();
        const int inBag = itemCountIn(instanceText(save, "abc"));
        EXPECT_EQ(inDispenser, 0) << "round " << round;
        EXPECT_EQ(inBag, 3 * (round + 1)) << "round " << round;
        kept += inDispenser == 0 && inBag == 3 * (round + 1) ? 1 : 0;
    }
    EXPECT_EQ(kept, rounds) << "rounds whose hand-off was kept whole";
}

TEST_F(LoopbackFixture, AStressRunEndsWithoutDeadlock)
{
    const char* configured = std::getenv("SERKALA_STRESS_SECONDS");
    const std::string seconds = configured ? configured : "4";
    Host host(SERKALA_SERVER_HOST, root, {"--seconds", seconds, "--synthetic", "5000", "--priority", "2", "--fanout", "1", "--churn"});
    ASSERT_GT(host.port, 0);
    Client watcher(host.port);
    ASSERT_TRUE(watcher.login("alice"));
    // The host ends by itself after its run time; a deadlock would keep it alive.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(std::stoi(seconds) + 120);
    int ended = 0;
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::string name;
        ValueMap values;
        while (watcher.peer.nextFrame(name, values)) {
        }
        if (host.count("Server host stopping.") > 0 && host.count("All Simulation Threads Stopped.") > 0) {
            ended = 1;
            break;
        }
    }
    EXPECT_EQ(ended, 1) << host.output().substr(0, 2000);
    EXPECT_GE(host.count("Synthetic objects added: 5000"), 1);
    EXPECT_GE(host.count("Simulation Service Statistics:"), 1);
}

namespace {

// Counts the object messages a client copy hears.
struct TickCounter : ZylEngine::Base::RefCounted {
    void onTick(const std::string&, const ValueMap&, SimulationObjectInstance&, ClientCallbackFunctions&) { ++heard; }
    int heard = 0;
};

RefPointer<SimulationObjectTemplate> readTemplate(const std::filesystem::path& path)
{
    std::string text;
    ZylEngine::IO::FileStream::readFileIntoString(path.string(), text);
    ValueMap values;
    ZylEngine::Tools::readValueMapFromJSON(text, values);
    return new SimulationObjectTemplate(values);
}

} // namespace

TEST_F(LoopbackFixture, TheClientServiceLoadsItsCharacterTheDigestsAndTheWorldTime)
{
    // The client's login owns x7; its scene is drawn by a plain client scene.
    std::ofstream(root / "save" / "ownership" / "player.ownership.json")
        << "{ \"characters\" : [ \"x7\" ] }";
    {
        std::string scene;
        ZylEngine::IO::FileStream::readFileIntoString((root / "save" / "scenes" / "yastel.scene.json").string(), scene);
        const auto at = scene.find("PagedClientSimulationScene");
        ASSERT_NE(at, std::string::npos);
        scene.replace(at, std::string("PagedClientSimulationScene").size(), "LoopbackClientScene");
        std::ofstream(root / "save" / "scenes" / "yastel.scene.json") << scene;
        std::ofstream accounts(root / "accounts.json");
        accounts << "{ \"player\" : \"secret\" }";
        // x7 updates and broadcasts a tick to its listeners every cycle.
        const auto x7 = root / "save" / "simulationobjectinstances" / "x7.sceneobjectinstance.json";
        std::string text;
        ZylEngine::IO::FileStream::readFileIntoString(x7.string(), text);
        ValueMap instance;
        ZylEngine::Tools::readValueMapFromJSON(text, instance);
        ValueMap values = instance["values"].getMap();
        values["synthetic.priority"] = Variant(2);
        values["synthetic.fan-out"] = Variant(1);
        instance["values"] = Variant(values);
        text.clear();
        ZylEngine::Tools::writeValueMapToJSON(instance, text);
        std::ofstream(x7) << text;
    }
    Host host(SERKALA_SERVER_HOST, root);
    ASSERT_GT(host.port, 0);

    NetTest::ClientSide client;
    auto& bus = *client.env.bus;
    RefPointer<GameSimulationLibrary> library;
    RefPointer<ClientSimulationService> service = SimulationTest::startClientSimulation(
        client, library, [] { ServerHost::SyntheticComponent::registerClass(); });
    // The client's templates are the server's, installed once the service has made its own.
    SimulationObjectInstance::TemplateMap templates;
    templates["player.simulationobject.json"] =
        readTemplate(root / "media" / "serkala" / "simulationobjects" / "player.simulationobject.json");
    templates["npc.simulationobject.json"] = readTemplate(root / "export" / "simulationobjects" / "npc.simulationobject.json");
    SimulationObjectInstance::setSimulationObjectTemplates(templates);
    const auto [out, in] = SimulationTest::bridgeServerConnection(bus);

    client.connect(host.port, "secret");
    ASSERT_TRUE(client.waitFor("Services.ServerConnection.OnConnected", 20.0));
    auto runUntil = [&](auto done) {
        return client.runUntil([&] {
            service->onFrameUpdate(*client.env.core, 0.016f);
            return done();
        }, 20.0);
    };
    ASSERT_TRUE(runUntil([&] { return service->getServerLoaded(); }));
    service->loadSimulationScene("yastel");
    ASSERT_TRUE(runUntil([&] { return service->getSimulationScene("yastel") != nullptr; }));
    ASSERT_TRUE(runUntil([&] { return service->getOwnedCharacterIDs() == std::vector<std::string>{"x7"}; }));
    service->requestOwnedObjectsFromServer();
    ASSERT_TRUE(runUntil([&] { return service->getSimulationObjectInstance("x7") != nullptr; })) << [&] {
        std::string lines;
        for (const auto& line : client.env.lines->lines())
            lines += line.message + "\n";
        return lines;
    }();
    EXPECT_EQ(service->getSimulationObjectInstance("x7")->getValue("character.name").getAsString(), "Keeper");

    // Listening to x7, the client hears its ticks, delivered to its client copy. The owned
    // objects may be sent twice (on login and on request): the copy held now takes the listener.
    RefPointer<TickCounter> ticks(new TickCounter());
    SimulationObjectInstance* listening = nullptr;
    service->addObjectListener("x7");
    EXPECT_TRUE(runUntil([&] {
        SimulationObjectInstance* held = service->getSimulationObjectInstance("x7");
        if (held != listening) {
            listening = held;
            held->addServerToClientListener(
                "Synthetic.Tick", new MemberFunctionClientComponentMessageListener<TickCounter>(&TickCounter::onTick,
                                                                                                ticks.get()));
        }
        return ticks->heard > 0;
    })) << "an object message reached x7";
    EXPECT_TRUE(service->getSimulationObjectInstance("x7")->isActiveClient()) << "the owned character is placed";
    EXPECT_EQ(service->getOwnedCharacters().count("x7"), 1u);

    SimulationPosition near;
    near.setSceneID("yastel");
    near.setPosition(ZylEngine::Math::Vector3(20.0f, 1.0f, 30.0f));
    service->requestSceneObjectDigests(near);
    EXPECT_TRUE(runUntil([&] { return service->getSimulationObjectInstance("abc") != nullptr; }))
        << "the digests name abc, which the client then asks for";

    bus.broadcastMessage("Application.GameState.OnWorldLoaded", ValueMap());
    EXPECT_TRUE(runUntil([&] { return service->getWorldTimeSync().getWorldTime() > 1000.0; }));
    in->detach();
    out->detach();
    EXPECT_EQ(host.count("Exception in"), 0);
}

// alice's "abc" carries a bag with two stacks. A move from another login's session is refused;
// alice's own splits a stack, and the new contents reach her connection only.
TEST_F(LoopbackFixture, OnlyTheOwnersClientMovesInventoryItemsAndHearsTheContents)
{
    auto item = [](const std::string& id, int slot, int count) {
        return "SimulationObjectInstance({\"instance-id\": \"" + id +
               "\", \"template-id\": \"berries.simulationobject.json\", \"state\": \"default\", \"values\": "
               "{\"item.group-id\": \"bag1\", \"item.slot-index\": " +
               std::to_string(slot) + ", \"item.count\": " + std::to_string(count) + "}})";
    };
    ServerTest::equipPlayerWithBag(root, SERKALA_GENERATED_MEDIA,
                                   "{\"k1\": " + item("i1", 0, 10) + ", \"k2\": " + item("i2", 1, 5) + "}");
    Host host(SERKALA_SERVER_HOST, root);
    ASSERT_GT(host.port, 0);
    Client alice(host.port), other(host.port);
    ASSERT_TRUE(alice.login("alice"));
    ASSERT_TRUE(alice.waitLoaded());
    ASSERT_TRUE(other.login("user0"));
    auto move = [](Client& client, int slot) {
        client.peer.sendFrame(
            "ServerSimulation.SendMessageToInstance",
            ValueMap{{"instance-id", Variant("abc")},
                     {"message-type", Variant("Inventory.MoveItem")},
                     {"values", Variant(ValueMap{{"item-instance-id", Variant("k1")}, {"group-id", Variant("bag1")},
                                                 {"slot-index", Variant(slot)}, {"count", Variant(4)}})}});
    };
    // The other session's move is handled (its status answer follows it) before alice's.
    move(other, 4);
    ASSERT_TRUE(other.waitLoaded());
    move(alice, 3);
    // A move onto a slot the bag does not have changes nothing and resends the contents, after
    // every earlier notice of abc.
    move(alice, 99);

    for (int notice = 0; notice < 2; ++notice) {
        ValueMap values;
        ASSERT_TRUE(alice.await("ClientSimulation.SendMessageToInstance", values));
        EXPECT_EQ(values["message-type"].getAsString(), "Inventory.NotifyContents");
        EXPECT_EQ(values["instance-id"].getAsString(), "abc");
        const ValueMap items = values["values"]["items"].getMap();
        EXPECT_EQ(items.size(), 3u) << "alice's split alone, in notice " << notice;
        EXPECT_EQ(items.count("k1") + items.count("k2"), 2u);
        EXPECT_EQ(values["values"]["groups"].getMap().count("bag1"), 1u);
    }

    // A notice for the other session would have been sent before its next status answer.
    other.peer.sendFrame("ServerSimulation.GetStatus", ValueMap());
    std::vector<std::string> heard;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string name;
    ValueMap values;
    while ((heard.empty() || heard.back() != "ClientSimulation.Status") && std::chrono::steady_clock::now() < until) {
        if (other.peer.nextFrame(name, values))
            heard.push_back(name);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), "ClientSimulation.Status");
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "ClientSimulation.SendMessageToInstance"), 0)
        << "no contents for another session";
    EXPECT_EQ(host.count("Exception in"), 0) << host.output().substr(0, 4000);
}

// Another login's client reports a move of alice's "abc": the host refuses it with a line naming
// that login and abc. alice's own report moves abc, and the other's moves x7, which no login owns.
TEST_F(LoopbackFixture, AClientMovesOnlyItsOwnCharacterAndObjectsNobodyOwns)
{
    ServerTest::giveTheFixtureMovement(root);
    Host host(SERKALA_SERVER_HOST, root);
    ASSERT_GT(host.port, 0);
    Client alice(host.port), other(host.port);
    ASSERT_TRUE(alice.login("alice"));
    ASSERT_TRUE(alice.waitLoaded());
    ASSERT_TRUE(other.login("user0"));
    auto move = [](Client& client, const std::string& id, ZylEngine::Math::Vector3 to) {
        auto* position = new SimulationPosition();
        position->setSceneID("yastel");
        position->setPosition(to);
        client.peer.sendFrame(
            "ServerSimulation.SendMessageToInstance",
            ValueMap{{"instance-id", Variant(id)},
                     {"message-type", Variant("OnMoved")},
                     {"values", Variant(ValueMap{{"position", Variant(static_cast<ZylEngine::Base::Object*>(position))}})}});
    };
    // Where the host holds the object now, as its data answers.
    auto place = [](Client& client, const std::string& id) {
        client.peer.sendFrame("ServerSimulation.RequestObjectData", ValueMap{{"object-id", Variant(id)}});
        ValueMap data;
        SimulationPosition position;
        if (!client.await("ClientSimulation.InstanceData", data) || data["objectid"].getAsString() != id ||
            !readPosition(data["instancevalues"]["position"], position))
            return ZylEngine::Math::Vector3(-1, -1, -1);
        return position.getPosition();
    };
    const std::string refused = "Refused a move of abc by login user0: login alice owns it.";
    move(other, "abc", ZylEngine::Math::Vector3(14, 1, 26));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (host.count(refused) == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(host.count(refused), 1) << host.output().substr(0, 4000);
    EXPECT_EQ(place(alice, "abc"), ZylEngine::Math::Vector3(10, 1, 20));

    move(alice, "abc", ZylEngine::Math::Vector3(14, 1, 26));
    move(other, "x7", ZylEngine::Math::Vector3(33, 1, 44));
    const auto taken = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto placedBy = [&](Client& client, const std::string& id, ZylEngine::Math::Vector3 at) {
        while (!(place(client, id) == at))
            if (std::chrono::steady_clock::now() >= taken)
                return false;
        return true;
    };
    EXPECT_TRUE(placedBy(alice, "abc", ZylEngine::Math::Vector3(14, 1, 26))) << "alice's move was not taken";
    EXPECT_TRUE(placedBy(other, "x7", ZylEngine::Math::Vector3(33, 1, 44))) << "the move of x7 was not taken";
    EXPECT_EQ(host.count("Refused a move of"), 1);
    EXPECT_EQ(host.count("Exception in"), 0) << host.output().substr(0, 4000);
}

namespace {

/// In a copy of the server fixture at root: "acb", an object on the thread of alice's "abc" that
/// nobody owns, moves and hears creatures moving, and answers the news of a move with the news
/// of its own move, sent to itself: once moved, it sends itself that message for ever.
void placeSelfNotifyingTrap(const std::filesystem::path& root)
{
    auto write = [](const std::filesystem::path& path, const ValueMap& values) {
        std::string text;
        ZylEngine::Tools::writeValueMapToJSON(values, text);
        ZylEngine::IO::FileStream::writeStringToFile(path.string(), text);
    };
    write(root / "media" / "serkala" / "simulationobjects" / "looptrap.simulationobject.json",
          ValueMap{{"components", Variant(ValueMap{{"movement", Variant("InertialMovementComponent")},
                                                   {"trap", Variant("ProximityTriggerComponent")}})},
                   {"states", Variant(ValueMap{{"default", Variant(ValueMap{{"values", Variant(ValueMap())}})}})},
                   {"tags", Variant(ValueList{Variant("Movement.OnCreatureMoved")})}});
    write(root / "save" / "simulationobjectinstances" / "acb.sceneobjectinstance.json",
          ValueMap{{"instance-id", Variant("acb")},
                   {"template-id", Variant("looptrap.simulationobject.json")},
                   {"state", Variant("default")},
                   {"values", Variant(ValueMap{{"trap.messagetype", Variant("Movement.OnCreatureMoved")},
                                               {"trap.messagevalues",
                                                Variant(ValueMap{{"instance-id", Variant("acb")}})}})},
                   {"position", Variant(ValueMap{{"scene-id", Variant("yastel")},
                                                 {"position", Variant(ZylEngine::Math::Vector3(16.0f, 1.0f, 24.0f))},
                                                 {"values", Variant(ValueMap{{"lod", Variant(0)},
                                                                             {"page-x", Variant(0)},
                                                                             {"page-z", Variant(0)}})}})}});
}

std::string moveFrame(const std::string& id, float x, float z)
{
    const Variant to(static_cast<ZylEngine::Base::Object*>(new SimulationPosition(yastelAt(x, z))));
    return RawPeer::frame("ServerSimulation.SendMessageToInstance",
                          ValueMap{{"instance-id", Variant(id)},
                                   {"message-type", Variant("OnMoved")},
                                   {"values", Variant(ValueMap{{"position", to}})}});
}

} // namespace

TEST_F(LoopbackFixture, AHostWhoseContentSendsItselfMessagesForEverServesItsThreadAndEndsOnSIGTERM)
{
    ServerTest::givePlayerMovement(root);
    placeSelfNotifyingTrap(root);
    ASSERT_EQ(ServerSimulationService::getSimulationThread("acb", 16), ServerSimulationService::getSimulationThread("abc", 16));
    Host host(SERKALA_SERVER_HOST, root);
    ASSERT_GT(host.port, 0);
    Client alice(host.port);
    ValueMap owned;
    ASSERT_TRUE(alice.aliceReady(owned)) << host.output().substr(0, 3000);
    ASSERT_TRUE(alice.loads("acb"));
    alice.peer.sendRaw(moveFrame("acb", 16.5f, 24.0f) + moveFrame("abc", 14.0f, 26.0f));

    const std::string loop = "Message loop: ";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (host.count(loop) == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(host.count(loop), 1) << host.output().substr(0, 3000);
    EXPECT_EQ(host.count("InstanceID: acb, MessageType: Movement.OnCreatureMoved"), 1) << "the line names the loop";
    EXPECT_TRUE(alice.loads("abc", 5.0)) << "abc, on the loop's thread, answers within 5 s";
    // abc's move is saved 3 s after it was taken.
    const auto saved = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (instanceText(root / "save", "abc").find("14.000000") == std::string::npos &&
           std::chrono::steady_clock::now() < saved)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(instanceText(root / "save", "abc").find("14.000000"), std::string::npos) << "abc's move is saved";

    EXPECT_TRUE(host.stopWithin(SIGTERM, 5.0)) << "SIGTERM ends the host within 5 s";
    EXPECT_TRUE(WIFEXITED(host.exitStatus) && WEXITSTATUS(host.exitStatus) == 0) << host.exitStatus;
    EXPECT_EQ(host.count("Message not delivered at shutdown.  InstanceID: acb, MessageType: Movement.OnCreatureMoved"),
              1)
        << "the stop says what it left";
}

namespace {

// Sets an environment variable of this process, and of the hosts it starts, for its scope.
struct ScopedEnvironment {
    ScopedEnvironment(const char* variable, const char* value) : name(variable) { ::setenv(name, value, 1); }
    ~ScopedEnvironment() { ::unsetenv(name); }
    const char* name;
};

} // namespace

TEST_F(LoopbackFixture, AHostKilledDuringItsStopsWritesLeavesNoItemInTwoPlacesAfterARestart)
{
    // Each round alice's abc moves six times and takes the berry of each of two dispensers of its
    // own (spread over the threads; the bag holds them all), in one write; SIGTERM follows the
    // status answer, and SIGKILL lands during the stop's writes: the host pauses after each line
    // it logs once its threads have stopped (ZYL_SERVERHOST_STOP_PAUSE_MS), and the kill follows
    // the k-th of those lines, k going round 1 to 5. A round's host is the restart of the one
    // before it: no berry is ever in two places, and when the stop held the round's hand-offs
    // whole, every berry is in the bag or in its dispenser. (A round whose threads wrote a giving
    // dispenser before they stopped had that hand-off split across two writes of the running
    // host, which the stop cannot join again: a berry may be in neither then.)
    ServerTest::equipPlayerWithBag(root, SERKALA_GENERATED_MEDIA);
    ServerTest::givePlayerMovement(root);
    const char* configured = std::getenv("SERKALA_KILL_ROUNDS");
    const int rounds = configured ? std::max(1, std::atoi(configured)) : 23;
    std::vector<std::string> dispensers;
    for (int i = 0; i < 2 * rounds; ++i) {
        dispensers.push_back((i < 10 ? "d0" : "d") + std::to_string(i));
        ServerTest::placeDispenser(root, dispensers.back(), 1);
    }
    const auto save = root / "save";
    const auto instances = save / "simulationobjectinstances";
    auto inDispensers = [&] {
        int sum = 0;
        for (const std::string& id : dispensers) {
            ValueMap dispenser;
            ZylEngine::Tools::readValueMapFromJSON(instanceText(save, id), dispenser);
            sum += dispenser["values"]["dispenser.accumulated"].getAsInteger();
        }
        return sum;
    };
    // The berries on disk after each restart, as the round before left them: whatever a round
    // breaks is counted in that round only.
    int expected = static_cast<int>(dispensers.size());
    int broken = 0, whole = 0, lostWhileRunning = 0;
    bool split = false;
    ScopedEnvironment pause("ZYL_SERVERHOST_STOP_PAUSE_MS", "150");
    const std::string stopped = "All Simulation Threads Stopped.";
    for (int round = 0; round <= rounds; ++round) {
        Host host(SERKALA_SERVER_HOST, root);
        ASSERT_GT(host.port, 0);
        Client alice(host.port);
        ValueMap owned;
        ASSERT_TRUE(alice.aliceReady(owned)) << host.output().substr(0, 3000);
        // What the restart loaded, with what it finished of the stop before.
        const int bag = itemCountIn(instanceText(save, "abc"));
        const int left = inDispensers();
        if (split) {
            EXPECT_LE(bag + left, expected) << "after round " << round - 1 << ": dispensers " << left << ", bag " << bag;
            broken += bag + left <= expected ? 0 : 1;
            lostWhileRunning += expected - (bag + left);
        } else {
            EXPECT_EQ(bag + left, expected) << "after round " << round - 1 << ": dispensers " << left << ", bag " << bag;
            broken += bag + left == expected ? 0 : 1;
        }
        expected = bag + left;
        for (const auto& entry : std::filesystem::directory_iterator(instances))
            EXPECT_NE(entry.path().extension(), ".tmp") << "after round " << round - 1 << ": " << entry.path();
        if (round == rounds)
            break;

        const std::string first = dispensers[2 * round], second = dispensers[2 * round + 1];
        std::string storm;
        for (int step = 0; step < 6; ++step) {
            storm += moveFrame("abc", 10.0f + 0.15f * static_cast<float>(step), 20.0f + 0.01f * static_cast<float>(round));
            if (step == 1 || step == 4)
                storm += RawPeer::frame(
                    "ServerSimulation.SendMessageToInstance",
                    ValueMap{{"instance-id", Variant(step == 1 ? first : second)},
                             {"message-type", Variant("Interact")},
                             {"values", Variant(ValueMap{{"sourceobjectid", Variant("abc")}})}});
        }
        alice.peer.sendRaw(storm + RawPeer::frame("ServerSimulation.GetStatus", ValueMap()));
        ValueMap status;
        ASSERT_TRUE(alice.await("ClientSimulation.Status", status));
        host.send(SIGTERM);
        // Waits until the output shows what is awaited, or the host has ended (its output read
        // to the end then).
        auto waitFor = [&](const std::function<bool(const std::string&)>& seen) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!seen(host.output()) && std::chrono::steady_clock::now() < until) {
                if (host.ended()) {
                    host.kill();
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return seen(host.output());
        };
        ASSERT_TRUE(waitFor([&](const std::string& out) { return out.find(stopped) != std::string::npos; }))
            << host.output().substr(0, 3000);
        const std::string running = host.output().substr(0, host.output().find(stopped));
        split = running.find("InstanceID: " + first + ",") != std::string::npos ||
                running.find("InstanceID: " + second + ",") != std::string::npos;
        whole += split ? 0 : 1;
        const size_t k = 1 + static_cast<size_t>(round % 5);
        waitFor([&](const std::string& out) {
            const size_t at = out.find(stopped);
            return static_cast<size_t>(std::count(out.begin() + static_cast<long>(at), out.end(), '\n')) > k;
        });
        host.kill(SIGKILL);
    }
    EXPECT_EQ(broken, 0) << "rounds that left a berry in two places, or whole hand-offs that left one in none";
    EXPECT_GE(whole, std::max(1, rounds / 6)) << "rounds whose hand-offs the stop held whole";
    std::fprintf(stderr, "rounds whose hand-offs the stop held whole: %d of %d; berries lost in the others: %d\n",
                 whole, rounds, lostWhileRunning);
}
