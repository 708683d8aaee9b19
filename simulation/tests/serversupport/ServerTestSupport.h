#pragma once
// The server tests' core: log, message service, class factory and thread pool, the library and
// the synthetic component registered; a locked log and a locked record of the packets sent to
// sessions; and helpers that inject client packets as the connection pool does.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Serkala/GameSimulationLibrary.h"
#include "Serkala/SimulationObjectComponent.h"
#include "SyntheticComponent.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/IO/FileStream.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/LogListener.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Services/ThreadPool.h"
#include "ZylEngine/Tools/ValueMapJSON.h"

namespace ZylEngine::Math {
/// A place in a test's failure message.
inline void PrintTo(const Vector3& v, std::ostream* out) { *out << "(" << v.x << ", " << v.y << ", " << v.z << ")"; }
} // namespace ZylEngine::Math

namespace ServerTest {

/// Log lines under a lock: simulation threads and pool workers write while the test reads.
class Log : public ZylEngine::Services::LogListener {
public:
    std::vector<std::string> lines() const
    {
        std::lock_guard lock(mMutex);
        return mLines;
    }
    int count(const std::string& part) const
    {
        std::lock_guard lock(mMutex);
        int n = 0;
        for (const std::string& line : mLines)
            n += line.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
    void clear()
    {
        std::lock_guard lock(mMutex);
        mLines.clear();
    }

protected:
    void logMessage(const std::string& message, ZylEngine::Services::LogLevel, const std::string&, const std::string&,
                    const std::string&) override
    {
        std::lock_guard lock(mMutex);
        mLines.push_back(message);
    }

private:
    mutable std::mutex mMutex;
    std::vector<std::string> mLines;
};

/// A packet the server sent: the session, the packet name and its values.
struct Sent {
    std::string session;
    std::string packet;
    ZylEngine::Tools::ValueMap values;
};

/// Records "ClientConnectionPoolService.Connection.<session>.Send.<packet>" from any thread.
class Outbox : public ZylEngine::Base::MessageListener2 {
public:
    void onMessage(const std::string& name, const ZylEngine::Tools::ValueMap& values) override
    {
        static const std::string prefix = "ClientConnectionPoolService.Connection.";
        const auto send = name.find(".Send.", prefix.size());
        if (name.rfind(prefix, 0) != 0 || send == std::string::npos)
            return;
        std::lock_guard lock(mMutex);
        mSent.push_back({name.substr(prefix.size(), send - prefix.size()), name.substr(send + 6), values});
        mChanged.notify_all();
    }
    std::vector<Sent> take(const std::string& packet)
    {
        std::lock_guard lock(mMutex);
        std::vector<Sent> out;
        for (auto it = mSent.begin(); it != mSent.end();) {
            if (it->packet == packet) {
                out.push_back(*it);
                it = mSent.erase(it);
            } else {
                ++it;
            }
        }
        return out;
    }
    std::vector<Sent> all()
    {
        std::lock_guard lock(mMutex);
        return mSent;
    }
    void clear()
    {
        std::lock_guard lock(mMutex);
        mSent.clear();
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<Sent> mSent;
};

class Environment {
public:
    explicit Environment(int poolThreads = 2)
    {
        dir = std::filesystem::temp_directory_path() /
              ("serkala-server-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        ZylEngine::Platform::Timer::getTime();
        core.reset(new ZylEngine::Core("ServerTest"));
        log = new Log();
        auto* logService = new ZylEngine::Services::LogService();
        logService->addListener(log.get());
        core->addService("LogService", logService);
        messages = new ZylEngine::Services::MessageService();
        core->addService("MessageService", messages.get());
        core->addService("ClassFactory", new ZylEngine::Services::ClassFactory());
        pool = new ZylEngine::Services::ThreadPool(static_cast<unsigned>(poolThreads));
        core->addService("ThreadPool", pool.get());
        ZylEngine::Tools::RefPointer<Serkala::GameSimulationLibrary> library(new Serkala::GameSimulationLibrary());
        const bool prepared = !Serkala::SimulationObjectComponent::Everyone.empty();
        library->initialize(*core, ZylEngine::Tools::ValueMap());
        if (prepared) {
            Serkala::SimulationObjectComponent::Everyone.resize(3);
            Serkala::SimulationObjectComponent::Owner.resize(2);
            Serkala::SimulationObjectComponent::Server.resize(1);
        }
        ServerHost::SyntheticComponent::registerClass();
        outbox = new Outbox();
        messages->addListener("ClientConnectionPoolService.Connection.*", outbox.get());
    }
    ~Environment()
    {
        if (std::getenv("SERVER_TEST_LOG"))
            for (const std::string& line : log->lines())
                std::fprintf(stderr, "log: %s\n", line.c_str());
        messages->removeListener("ClientConnectionPoolService.Connection.*", outbox.get());
        pool->shutdown(*core);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    /// Delivers a client packet as the pool does for an authorized connection.
    void inject(const std::string& session, const std::string& packet, ZylEngine::Tools::ValueMap values,
                const std::string& login = "")
    {
        using ZylEngine::Tools::Variant;
        if (values.count("_SESSIONID_") || values.count("_PERMISSIONS_") || values.count("_CLIENTVLAUES_"))
            return;
        ZylEngine::Tools::ValueMap clientData{{"sessionid", Variant(session)}};
        if (!login.empty())
            clientData["username"] = Variant(login);
        values["_SESSIONID_"] = Variant(session);
        values["_CLIENTDATA_"] = Variant(clientData);
        values["_PERMISSIONS_"] = Variant(ZylEngine::Tools::ValueList{Variant("Authorized")});
        messages->broadcastMessage("ClientConnectionPoolService.Permission.Authorized.OnPacket." + packet, values);
    }
    void authorize(const std::string& login, const std::string& session)
    {
        using ZylEngine::Tools::Variant;
        messages->broadcastMessage("AuthorizationService.OnClientAuthorized",
                                   {{"login-id", Variant(login)}, {"session-id", Variant(session)}});
    }

    /// Runs frames (the thread pool's and the given hook) until the condition holds or the time
    /// runs out; true when it held.
    bool runUntil(const std::function<bool()>& condition, const std::function<void()>& frame, double seconds = 20.0)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until) {
            pool->onFrameStart(*core, 0.001f);
            if (frame)
                frame();
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return condition();
    }

    std::filesystem::path dir;
    std::unique_ptr<ZylEngine::Core> core;
    ZylEngine::Tools::RefPointer<Log> log;
    ZylEngine::Tools::RefPointer<ZylEngine::Services::MessageService> messages;
    ZylEngine::Tools::RefPointer<ZylEngine::Services::ThreadPool> pool;
    ZylEngine::Tools::RefPointer<Outbox> outbox;
};

/// A template file gains a component: its name and its class.
inline void addTemplateComponent(const std::filesystem::path& path, const std::string& name,
                                 const std::string& className)
{
    using ZylEngine::Tools::ValueMap;
    using ZylEngine::Tools::Variant;
    std::string text;
    ZylEngine::IO::FileStream::readFileIntoString(path.string(), text);
    ValueMap values;
    ZylEngine::Tools::readValueMapFromJSON(text, values);
    ValueMap components = values.at("components").getMap();
    components[name] = Variant(className);
    values["components"] = Variant(components);
    text.clear();
    ZylEngine::Tools::writeValueMapToJSON(values, text);
    ZylEngine::IO::FileStream::writeStringToFile(path.string(), text);
}

/// In a copy of the server fixture at root: the player's and the npc's templates (both copies
/// of the npc's) gain a movement component, so alice's "abc" and x7, which no login owns, take
/// the moves a client reports.
inline void giveTheFixtureMovement(const std::filesystem::path& root)
{
    for (const char* file : {"media/serkala/simulationobjects/player.simulationobject.json",
                             "media/serkala/simulationobjects/npc.simulationobject.json",
                             "export/simulationobjects/npc.simulationobject.json"})
        addTemplateComponent(root / file, "movement", "InertialMovementComponent");
}

/// In a copy of the server fixture at root: the player template gains an inventory, alice's
/// "abc" carries the 3 × 2 "small" bag "bag1" and, when given, the items (the JSON text of the
/// inventory's items map); the bag and item templates come from the generated building media.
inline void equipPlayerWithBag(const std::filesystem::path& root, const std::filesystem::path& generatedMedia,
                               const std::string& items = "{}")
{
    using ZylEngine::Tools::ValueList;
    using ZylEngine::Tools::ValueMap;
    using ZylEngine::Tools::Variant;
    auto read = [](const std::filesystem::path& path) {
        std::string text;
        ZylEngine::IO::FileStream::readFileIntoString(path.string(), text);
        ValueMap values;
        ZylEngine::Tools::readValueMapFromJSON(text, values);
        return values;
    };
    const auto templates = root / "media" / "serkala" / "simulationobjects";
    for (const char* name : {"smallbag.simulationobject.json", "berries.simulationobject.json"})
        std::filesystem::copy_file(generatedMedia / "simulationobjects" / name, templates / name,
                                   std::filesystem::copy_options::overwrite_existing);
    ValueMap player = read(templates / "player.simulationobject.json");
    ValueMap components = player.at("components").getMap();
    components["inventory"] = Variant("InventoryComponent");
    player["components"] = Variant(components);
    std::string text;
    ZylEngine::Tools::writeValueMapToJSON(player, text);
    ZylEngine::IO::FileStream::writeStringToFile((templates / "player.simulationobject.json").string(), text);

    // The bag and the items are objects, written in the save files' ClassName({...}) form.
    const auto saved = root / "save" / "simulationobjectinstances" / "abc.sceneobjectinstance.json";
    ValueMap abc = read(saved);
    ValueMap values = abc.at("values").getMap();
    values["inventory.group-order"] = Variant(ValueList{Variant(ValueList{Variant("bag1")})});
    values["inventory.groups"] = Variant("@GROUPS@");
    values["inventory.items"] = Variant("@ITEMS@");
    abc["values"] = Variant(values);
    text.clear();
    ZylEngine::Tools::writeValueMapToJSON(abc, text);
    auto put = [&text](const std::string& mark, const std::string& json) {
        const std::string quoted = "\"" + mark + "\"";
        text.replace(text.find(quoted), quoted.size(), json);
    };
    put("@GROUPS@", R"({"bag1": SimulationObjectInstance({"instance-id": "bag1", "template-id": )"
                    R"("smallbag.simulationobject.json", "state": "default", "values": {}})})");
    put("@ITEMS@", items);
    ZylEngine::IO::FileStream::writeStringToFile(saved.string(), text);
}

/// In a copy of the server fixture at root: the player template gains a movement component, so
/// a move a client reports is taken and its save flagged 3 s ahead.
inline void givePlayerMovement(const std::filesystem::path& root)
{
    using ZylEngine::Tools::ValueMap;
    using ZylEngine::Tools::Variant;
    const auto path = root / "media" / "serkala" / "simulationobjects" / "player.simulationobject.json";
    std::string text;
    ZylEngine::IO::FileStream::readFileIntoString(path.string(), text);
    ValueMap player;
    ZylEngine::Tools::readValueMapFromJSON(text, player);
    ValueMap components = player.at("components").getMap();
    components["movement"] = Variant("InertialMovementComponent");
    player["components"] = Variant(components);
    text.clear();
    ZylEngine::Tools::writeValueMapToJSON(player, text);
    ZylEngine::IO::FileStream::writeStringToFile(path.string(), text);
}

/// In a copy of the server fixture at root (whose player carries a bag, see equipPlayerWithBag):
/// a dispenser template handing out berries, and the dispenser `id` in yastel beside alice's
/// "abc" holding `count` of them and producing no more. Written again, it is refilled.
inline void placeDispenser(const std::filesystem::path& root, const std::string& id, int count)
{
    using ZylEngine::Tools::ValueList;
    using ZylEngine::Tools::ValueMap;
    using ZylEngine::Tools::Variant;
    auto write = [](const std::filesystem::path& path, const ValueMap& values) {
        std::string text;
        ZylEngine::Tools::writeValueMapToJSON(values, text);
        ZylEngine::IO::FileStream::writeStringToFile(path.string(), text);
    };
    write(root / "media" / "serkala" / "simulationobjects" / "dispenser.simulationobject.json",
          ValueMap{{"components", Variant(ValueMap{{"dispenser", Variant("DispenserComponent")}})},
                   {"states", Variant(ValueMap{{"default", Variant(ValueMap{{"values", Variant(ValueMap{
                                                    {"dispenser.produceobjecttemplateid",
                                                     Variant("berries.simulationobject.json")},
                                                    {"dispenser.accumulatemax", Variant(10)}})}})}})},
                   {"tags", Variant(ValueList{Variant("npc")})}});
    // Its last production lies far in the world's future: it produces nothing while a test runs.
    write(root / "save" / "simulationobjectinstances" / (id + ".sceneobjectinstance.json"),
          ValueMap{{"instance-id", Variant(id)},
                   {"template-id", Variant("dispenser.simulationobject.json")},
                   {"state", Variant("default")},
                   {"values", Variant(ValueMap{{"dispenser.accumulated", Variant(count)},
                                               {"dispenser.lastproduceworldtime", Variant(1.0e9)}})},
                   {"position", Variant(ValueMap{{"scene-id", Variant("yastel")},
                                                 {"position", Variant(ZylEngine::Math::Vector3(12.0f, 1.0f, 22.0f))},
                                                 {"values", Variant(ValueMap{{"lod", Variant(0)},
                                                                             {"page-x", Variant(0)},
                                                                             {"page-z", Variant(0)}})}})}});
}

} // namespace ServerTest
