#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Serkala/ServerCallbackFunctions.h"
#include "Serkala/ServerSpacialService.h"
#include "Serkala/SimulationObjectInstance.h"
#include "Serkala/SimulationObjectTemplate.h"
#include "Serkala/SimulationOwnershipService.h"
#include "Serkala/SimulationThread.h"
#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Base/Service.h"
#include "ZylEngine/Base/TaskGroup.h"
#include "ZylEngine/Platform/Timer.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"

namespace Serkala {

/// The server simulation: loads a saved simulation in the background, runs its objects on one
/// simulation thread per processor, routes messages to them, answers the clients' packets and
/// reports its statistics to the log once a second. A host program adds it to the core.
class ServerSimulationService : public ZylEngine::Base::Service {
public:
    /// Creates and starts the simulation threads: threadCount of them, or one per processor
    /// when it is 0 or less.
    explicit ServerSimulationService(int threadCount = 0);
    ~ServerSimulationService() override;

    std::string getClassName() const override { return "ServerSimulationService"; }
    void initialize(ZylEngine::Core& core) override;
    /// Stops the simulation threads (a thread still in its cycle after 3 s is left running and
    /// logged), delivers the messages waiting in the stopped threads' queues and what those post
    /// in turn (for a bounded number of rounds; what is left is logged), then writes every
    /// instance of theirs whose save is flagged, whatever its delay, all moved into place
    /// together (`moveInstanceFilesIntoPlace`), and every ownership record still due; logs what
    /// cannot be written.
    void shutdown(ZylEngine::Core& core) override;
    /// How many simulation threads the last stop left running (their content never returned);
    /// the service's destruction waits for them.
    int getSimulationThreadsLeftRunning() const { return mThreadsLeftRunning; }
    void onFrameStart(ZylEngine::Core& core, float seconds) override;
    void onFrameUpdate(ZylEngine::Core& core, float seconds) override;

    ServerWorldTimeSync& getWorldTimeSync() { return *mWorldTimeSync; }
    virtual ServerSpacialService& getSpacialService() { return mSpacialService; }
    SimulationOwnershipService& getOwnershipService() { return *mOwnershipService; }
    /// The save folder of the loaded simulation (a copy: the threads read it while it is set).
    std::string getSourceDirectory() const;
    ServerCallbackFunctions& getCallbackFunctions() { return *mCallbackFunctions; }

    void addSimulationObjectInstance(const std::string& id, SimulationObjectInstance* instance,
                                     const std::string& checksum);
    void removeSimulationObjectInstance(const std::string& id, const SimulationPosition& position);
    /// Queue a message for one object on its thread; virtual so that a test can record them.
    virtual void sendMessageFromServer(const std::string& messageType, const ZylEngine::Tools::ValueMap& values,
                                       const std::string& instanceID);
    virtual void sendMessageFromClient(const std::string& messageType, const ZylEngine::Tools::ValueMap& values,
                                       const std::string& instanceID);

    /// The thread number of an id: the sum of its first three bytes read as signed 8-bit
    /// numbers, taken as unsigned 32-bit, modulo the thread count.
    static int getSimulationThread(const std::string& id, int threadCount);
    int getSimulationThread(const std::string& id) const;
    int getSimulationThreadCount() const { return static_cast<int>(mSimulationThreads.size()); }
    SimulationThread& getSimulationThreadAt(int index) { return *mSimulationThreads[index]; }
    /// The report time format: "2.5m", "30s", "2.5s", "33ms".
    static std::string formatTime(float seconds);
    /// The 44 rows of the statistics report for these per-thread statistics.
    static std::vector<std::string> buildStatisticsReport(const std::vector<SimulationThreadStatistics>& threads);
    /// Reads a saved object's file: its JSON map, the object under the given id and the map's
    /// checksum. Throws the reader's exception when the file or its content is refused.
    static ZylEngine::Tools::RefPointer<SimulationObjectInstance> readSimulationObjectInstanceFile(
        const std::string& path, const std::string& id, std::string& checksum);
    /// Whether both load groups have nothing pending or running.
    bool isLoadComplete() const;
    bool areTemplatesLoaded() const { return mTemplatesPublished.load(); }

private:
    friend class LoadSimulationObjectTemplateTask;
    friend class LoadSimulationObjectInstanceTask;

    void loadSimulationObjectTemplates();
    void loadSimulationObjectInstances();
    void onLoadSimulation(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void onTemplatesLoadComplete(const std::string& groupName);
    void onInstancesLoadComplete(const std::string& groupName);
    void onClientDisconnected(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void writeStatisticsReport();

    void onGetStatusPacket(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void onCreateCharacterPacket(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void onRequestSceneDataPacket(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void onRequestObjectDataPacket(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void onSendMessageToInstancePacket(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void onAddObjectListenersPacket(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void onAddObjectSceneListenersPacket(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void onAddPositionListenerPacket(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void onRemoveObjectListenersPacket(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void onRemoveObjectSceneListenersPacket(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void onRemovePositionListenerPacket(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void onRequestSceneObjectDigestsPacket(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void postToObjects(const ZylEngine::Tools::ValueMap& values, const std::string& messageType);
    /// A client's "position": a SimulationPosition of a loaded scene at a place it can hold (a
    /// scene that is not loaded passes when sceneMustExist is false).
    SimulationPosition readClientPosition(const ZylEngine::Tools::ValueMap& values, bool sceneMustExist = true);

    using Handler = void (ServerSimulationService::*)(const std::string&, const ZylEngine::Tools::ValueMap&);
    class PacketListener;

    std::vector<ZylEngine::Tools::RefPointer<SimulationThread>> mSimulationThreads;
    int mThreadsLeftRunning = 0;
    ServerSpacialService mSpacialService;
    ZylEngine::Platform::Timer mStatisticsTimer;
    std::string mSourceDirectory;
    mutable std::mutex mSourceDirectoryLock;
    ZylEngine::Tools::RefPointer<ServerCallbackFunctions> mCallbackFunctions;
    ZylEngine::Tools::RefPointer<ServerWorldTimeSync> mWorldTimeSync;
    ZylEngine::Tools::RefPointer<SimulationOwnershipService> mOwnershipService;
    SimulationObjectInstance::TemplateMap mSimulationObjectTemplates;
    ZylEngine::Tools::RefPointer<ZylEngine::Base::TaskGroup> mLoadTemplatesTaskGroup;
    ZylEngine::Tools::RefPointer<ZylEngine::Base::TaskGroup> mLoadInstancesTaskGroup;
    std::vector<std::pair<std::string, ZylEngine::Tools::RefPointer<ZylEngine::Base::MessageListener2>>> mListeners;
    std::atomic<bool> mTemplatesPublished{false};
    bool mLoadStarted = false;
    std::atomic<int> mFailedTemplates{0};
    std::atomic<int> mFailedInstances{0};
};

} // namespace Serkala
