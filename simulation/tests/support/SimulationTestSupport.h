/*
 * Gives simulation tests a ready engine core and a set of recording doubles for the server and
 * client interfaces around a simulation object. The doubles do almost no work: they append a short
 * text line or a message to a public vector, which the test compares afterwards. On the server
 * side they are nested, so a call made through the callbacks ends up in the simulation or in its
 * spatial service. SimulationEnvironment owns the core, the log capture and the message recorders,
 * and must outlive whatever a test takes from it by reference.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Serkala/ClientCallbackFunctions.h"
#include "Serkala/ClientSimulationScene.h"
#include "Serkala/ClientSimulationService.h"
#include "Serkala/ServerCallbackFunctions.h"
#include "Serkala/ServerSimulationService.h"
#include "Serkala/ServerSpacialService.h"
#include "Serkala/SimulationObjectComponent.h"
#include "Serkala/SimulationObjectInstance.h"
#include "Serkala/SimulationPosition.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Services/LogListener.h"
#include "ZylEngine/Services/MessageService.h"

namespace SimulationTest {

/// Every log line written while the environment exists.
class LogCapture : public ZylEngine::Services::LogListener {
public:
    // Message texts in order of arrival; level and the other log details are dropped.
    std::vector<std::string> lines;

protected:
    void logMessage(const std::string& message, ZylEngine::Services::LogLevel, const std::string&, const std::string&,
                    const std::string&) override
    {
        lines.push_back(message);
    }
};

/// A message seen on the message service.
struct HeardMessage {
    // The full name as broadcast, which tells messages apart when the listener was added with a
    // trailing "*". FakeServerCallbacks stores "instance-id type" here instead.
    std::string name;
    ZylEngine::Tools::ValueMap values;
};

/// Records every message broadcast under a name.
class MessageRecorder : public ZylEngine::Base::MessageListener2 {
public:
    std::vector<HeardMessage> heard;
    void onMessage(const std::string& name, const ZylEngine::Tools::ValueMap& values) override
    {
        // Stores a copy of the values, so the record stays readable after the broadcast has ended.
        heard.push_back({name, values});
    }
};

/// A component with one value of each visibility, a priority, a statistic and an interaction
/// answer, that records the hooks the instance calls.
class ProbeComponent : public Serkala::SimulationObjectComponent {
public:
    // Hands out a new object that nobody holds yet; the caller has to put it in a
    // reference-counted pointer.
    static void* factory(const ZylEngine::Tools::ValueMap&) { return new ProbeComponent(); }
    std::string getClassName() const override { return "ProbeComponent"; }

    void getValueList(std::vector<ObjectValueEntry>& entries) const override;
    void setValue(const std::string& name, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant getValue(const std::string& name) const override;

    Serkala::SimulationPriority getUpdatePriority() override { return priority; }
    // Appends to `out` without clearing it, so tags gathered from other components are kept.
    void getTags(std::vector<std::string>& out) const override { out.insert(out.end(), tags.begin(), tags.end()); }
    bool getStatisticAffectors(const std::string& name, float& a, float&, float&, float&) override;
    bool onNotifyInteractClient(Serkala::SimulationObjectInstance&, const std::string&,
                                Serkala::ClientCallbackFunctions&) override;
    void onNotifyValueChanged(Serkala::SimulationObjectInstance&, const std::string& path,
                              const ZylEngine::Tools::Variant&, Serkala::ClientCallbackFunctions*) override;
    void onRegisterMessageListeners(Serkala::SimulationObjectInstance& instance) override;
    void onUnregisterMessageListeners(Serkala::SimulationObjectInstance& instance) override;

    void onPing(const std::string&, const ZylEngine::Tools::ValueMap&, Serkala::SimulationObjectInstance&,
                Serkala::ClientCallbackFunctions&);

    // Backs getValue and setValue, and its keys also extend the list from getValueList. Writing to
    // it directly raises no change notification.
    ZylEngine::Tools::ValueMap values;
    // With this default the probe asks for no updates; a test that needs them sets another
    // priority first.
    Serkala::SimulationPriority priority = Serkala::NoUpdate;
    std::vector<std::string> tags;
    // Statistic name to the first affector; a name missing here makes getStatisticAffectors return
    // false.
    std::map<std::string, float> statistics;
    // The answer to give when asked about an interaction; interactAsked counts the questions
    // whatever the answer.
    bool interacts = false;
    int interactAsked = 0;
    int pings = 0;
    // Paths of changed values in call order, repeats included; the new values are not kept.
    std::vector<std::string> notified;
};

/// Server callbacks, simulation and spatial service that record what they are asked.
class FakeSpacialService : public Serkala::ServerSpacialService {
public:
    void addObjectListener(const std::string& id, const Serkala::SimulationPosition&, const std::string& c) override
    {
        // Lines have the form "method object-id c"; the position is left out, so a test can't
        // check it here.
        calls.push_back("addObjectListener " + id + " " + c);
    }
    void addObjectSceneListener(const std::string& id, const Serkala::SimulationPosition&,
                                const std::string& c) override
    {
        calls.push_back("addObjectSceneListener " + id + " " + c);
    }
    void removeObjectListener(const std::string& id, const std::string& c) override
    {
        calls.push_back("removeObjectListener " + id + " " + c);
    }
    void removeObjectSceneListener(const std::string& id, const std::string& c) override
    {
        calls.push_back("removeObjectSceneListener " + id + " " + c);
    }
    void broadcastToObjectsInRange(Serkala::ServerSimulationService&, const std::string& type,
                                   const ZylEngine::Tools::ValueMap&, const Serkala::SimulationPosition& position,
                                   float, const std::vector<std::string>&,
                                   const std::vector<std::string>&) const override
    {
        // Keeps only the message type and the scene of the position. Range, values and both lists
        // are dropped.
        calls.push_back("broadcastToObjectsInRange " + type + " " + position.getSceneID());
    }
    // Mutable because broadcastToObjectsInRange is const and still has to record.
    mutable std::vector<std::string> calls;
};

// A server simulation that delivers nothing: outgoing messages become "type id" lines in `sent`,
// without their values, and the spatial service it hands out is its own recording one.
class FakeServerSimulation : public Serkala::ServerSimulationService {
public:
    FakeServerSimulation() : Serkala::ServerSimulationService(1) {}
    std::string getClassName() const override { return "FakeServerSimulation"; }
    void sendMessageFromServer(const std::string& type, const ZylEngine::Tools::ValueMap&,
                               const std::string& id) override
    {
        sent.push_back(type + " " + id);
    }
    Serkala::ServerSpacialService& getSpacialService() override { return spacial; }
    FakeSpacialService spacial;
    std::vector<std::string> sent;
};

// Entry point of the server doubles. Messages to client instances are kept here with their values,
// while code that asks for the simulation service gets the member `simulation`, so spatial calls
// are found in `simulation.spacial.calls`.
class FakeServerCallbacks : public Serkala::ServerCallbackFunctions {
public:
    // The base gets a null pointer, and the getServerSimulationService override supplies the
    // service in its place.
    FakeServerCallbacks() : Serkala::ServerCallbackFunctions(nullptr) {}
    void sendMessageToAllClientInstances(const Serkala::SimulationObjectInstance& instance, const std::string& type,
                                         const ZylEngine::Tools::ValueMap& values) override
    {
        sent.push_back({instance.getInstanceID() + " " + type, values});
    }
    Serkala::ServerSimulationService& getServerSimulationService() override { return simulation; }
    FakeServerSimulation simulation;
    std::vector<HeardMessage> sent;
};

// A client scene without graphics or terrain. Placing a node is only recorded, but translating a
// position really changes it, because callers go on to use the result.
class FakeClientScene : public Serkala::ClientSimulationScene {
public:
    void setSceneNodePosition(const std::string& id, ZylGraphics::SceneNode*,
                              const Serkala::SimulationPosition& position) override
    {
        calls.push_back("setSceneNodePosition " + id + " " + position.getSceneID());
    }
    void translateSimulationPosition(const std::string& id, Serkala::SimulationPosition& position,
                                     const ZylEngine::Math::Vector3& offset) override
    {
        calls.push_back("translateSimulationPosition " + id);
        auto p = position.getPosition();
        // Plain addition per axis with no ground check: (1, 2, 3) moved by (0, 5, 0) becomes (1,
        // 7, 3).
        position.setPosition(ZylEngine::Math::Vector3(p.x + offset.x, p.y + offset.y, p.z + offset.z));
    }
    bool intersects(const ZylEngine::Math::Ray&, ZylEngine::Math::Vector3& hit, ZylEngine::Math::Vector3& normal,
                    bool nearest) override
    {
        calls.push_back(nearest ? "intersects nearest" : "intersects first");
        // The ray is ignored: every query hits at the same point with an upward normal, so tests
        // can compare against fixed numbers.
        hit = ZylEngine::Math::Vector3(1, 2, 3);
        normal = ZylEngine::Math::Vector3(0, 1, 0);
        return true;
    }
    std::vector<std::string> calls;
};

// A client service that writes subscriptions down as "add" or "remove" lines instead of keeping
// them, and finds scenes in a map the test fills.
class FakeClientService : public Serkala::ClientSimulationService {
public:
    void addClientMessageSubscription(const std::string& name, const std::string& id,
                                      const std::string& type) override
    {
        calls.push_back("add " + name + " " + id + " " + type);
    }
    void removeClientMessageSubscription(const std::string& name, const std::string& id,
                                         const std::string& type) override
    {
        calls.push_back("remove " + name + " " + id + " " + type);
    }
    Serkala::ClientSimulationScene* getSimulationScene(const std::string& id) const override
    {
        // An id that was not entered gives null. The returned pointer is borrowed; the map keeps
        // the scene alive.
        auto it = scenes.find(id);
        return it == scenes.end() ? nullptr : it->second.get();
    }
    std::map<std::string, ZylEngine::Tools::RefPointer<Serkala::ClientSimulationScene>> scenes;
    std::vector<std::string> calls;
};

/// Enters the library on the core (keeping the process-wide visibility lists filled once) and
/// registers "ProbeComponent".
void registerSimulationLibrary(ZylEngine::Core& core);

/// A core with log, message service, class factory and resource manager, the library
/// registered (with "ProbeComponent"), and a temporary folder removed afterwards.
class SimulationEnvironment {
public:
    SimulationEnvironment();
    ~SimulationEnvironment();
    // The destructor deletes the folder and clears the static templates, so a second copy would
    // pull both from under the first.
    SimulationEnvironment(const SimulationEnvironment&) = delete;
    SimulationEnvironment& operator=(const SimulationEnvironment&) = delete;

    ZylEngine::Core& core() { return *mCore; }
    ZylEngine::Services::MessageService& messages();
    /// Installs templates read from JSON texts, by template id.
    void setTemplates(const std::map<std::string, std::string>& texts);
    /// Records the messages broadcast under the name.
    MessageRecorder& listen(const std::string& name);
    // True if any captured line contains the text.
    bool logged(const std::string& part) const;
    /// Writes a file under the media folder, which is a resource source of the core.
    void writeMedia(const std::string& name, const std::string& text);
    /// Registers a "ConstantsService" read from the media folder's "constants".
    void startConstants();

    // The test's temporary folder; its "media" subfolder is the resource source.
    std::filesystem::path dir;
    // Still alive while the destructor shuts the core down, so lines logged during shutdown have
    // somewhere to go.
    ZylEngine::Tools::RefPointer<LogCapture> log;

private:
    std::unique_ptr<ZylEngine::Core> mCore;
    std::vector<ZylEngine::Tools::RefPointer<MessageRecorder>> mRecorders;
};

} // namespace SimulationTest
