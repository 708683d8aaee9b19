#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Serkala/ServerSimulationScene.h"
#include "Serkala/SimulationPosition.h"
#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Platform/ReadersWriterMutex.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/TaskQueue.h"
#include "ZylEngine/Tools/ValueMap.h"

namespace Serkala {

class ServerSimulationService;

/// The server's interest management: the scenes by id, the sessions that listen to one object,
/// to the surroundings of one object or at a position, and the answers and broadcasts by place.
/// Changes are queued from any thread and applied once a frame by `processChanges` under the
/// exclusive lock; questions and broadcasts run at once on the asking thread under the shared
/// lock. Held by value by the server simulation service.
class ServerSpacialService {
public:
    /// The sessions that listen to one object, and the object's last known position.
    class ObjectListenerSet : public ZylEngine::Base::RefCounted {
    public:
        SimulationPosition mPosition;
        std::vector<std::string> mListeners;
    };
    /// A session listening at a position.
    class PositionalListener : public ZylEngine::Base::RefCounted {
    public:
        SimulationPosition mPosition;
        std::string mSession;
    };
    /// Object listeners one session may hold (object and object-scene listeners together).
    static constexpr int MaxObjectListenersPerSession = 1000;

    ServerSpacialService();
    ServerSpacialService(const ServerSpacialService&) = delete;
    ServerSpacialService& operator=(const ServerSpacialService&) = delete;
    virtual ~ServerSpacialService();

    // Queued changes: any thread; applied at the next processChanges.
    void addSimulationObjectInstance(const std::string& id, const SimulationPosition& position,
                                     SimulationObjectInstanceDigest* digest);
    void moveSimulationObjectInstance(const std::string& id, const SimulationPosition& from,
                                      const SimulationPosition& to);
    void removeSimulationObjectInstance(const std::string& id, const SimulationPosition& position);
    virtual void addObjectListener(const std::string& id, const SimulationPosition& position,
                                   const std::string& session);
    virtual void removeObjectListener(const std::string& id, const std::string& session);
    virtual void addObjectSceneListener(const std::string& id, const SimulationPosition& position,
                                        const std::string& session);
    virtual void removeObjectSceneListener(const std::string& id, const std::string& session);
    void addPositionListener(const std::string& listenerID, const SimulationPosition& position,
                             const std::string& session);
    void removePositionListener(const std::string& listenerID, const SimulationPosition& position,
                                const std::string& session);
    /// Forgets every listener of a closed session.
    void removeSession(const std::string& session);

    /// Reads every file of the folder as a scene file; the main thread, the lock exclusive.
    void loadSimulationScenes(const std::string& directory);
    /// Runs the changes queued before the call, each once; the main thread, once a frame.
    void processChanges();

    void findSimulationObjectIDsInRange(std::vector<std::string>& ids, const SimulationPosition& position,
                                        float range, const std::vector<std::string>& required,
                                        const std::vector<std::string>& excluded) const;
    void findSimulationObjectIDsInside(std::vector<std::string>& ids, const SimulationPosition& minimum,
                                       const SimulationPosition& maximum, const std::vector<std::string>& required,
                                       const std::vector<std::string>& excluded) const;

    // Sends and broadcasts by place (any thread, the lock shared).
    void sendSceneSettingsToClient(ServerSimulationService& service, const std::string& sceneID,
                                   const std::string& session);
    void sendSceneObjectDigestsToClient(const SimulationPosition& position, const std::string& session);
    virtual void broadcastToObjectsInRange(ServerSimulationService& service, const std::string& messageType,
                                           const ZylEngine::Tools::ValueMap& values,
                                           const SimulationPosition& position, float range,
                                           const std::vector<std::string>& required,
                                           const std::vector<std::string>& excluded) const;
    void broadcastToObjectsInside(ServerSimulationService& service, const std::string& messageType,
                                  const ZylEngine::Tools::ValueMap& values, const SimulationPosition& minimum,
                                  const SimulationPosition& maximum, const std::vector<std::string>& required,
                                  const std::vector<std::string>& excluded) const;
    void broadcastToListeners(const std::string& packet, const ZylEngine::Tools::ValueMap& values,
                              const SimulationPosition& position) const;
    void broadcastToAllSceneListeners(const std::string& packet, const ZylEngine::Tools::ValueMap& values,
                                      const std::string& sceneID) const;
    void broadcastToListenersInRange(const std::string& packet, const ZylEngine::Tools::ValueMap& values,
                                     const SimulationPosition& position, float range) const;
    void broadcastToListenersInside(const std::string& packet, const ZylEngine::Tools::ValueMap& values,
                                    const SimulationPosition& minimum, const SimulationPosition& maximum) const;

    void displayStatistics() const;
    void resetStatisticCounters();

    // Inspection (any thread, the lock shared).
    /// Whether a client's position names a loaded scene and a place that scene can hold.
    bool isValidClientPosition(const SimulationPosition& position) const;
    bool hasScene(const std::string& sceneID) const;
    int getSceneCount() const;
    std::vector<std::string> getObjectListeners(const std::string& id) const;
    std::vector<std::string> getObjectSceneListeners(const std::string& id) const;
    /// The sessions of the position listeners of a scene, in table order.
    std::vector<std::string> getPositionListenerSessions(const std::string& sceneID) const;
    bool hasObjectListenerSet(const std::string& id, SimulationPosition* position = nullptr) const;
    int getPendingChangeCount() const { return mChangeQueue.getPendingTaskCount(); }

    /// Statistics rows, in report order.
    enum Row {
        RowAddObject,
        RowMoveObject,
        RowRemoveObject,
        RowAddObjectListener,
        RowRemoveObjectListener,
        RowAddObjSceneListener,
        RowRemoveObjSceneListener,
        RowAddPositionListener,
        RowRemovePositionListener,
        RowFindInRange,
        RowFindInside,
        RowSendScene,
        RowBroadcastList,
        RowBroadcastListInScene,
        RowBroadcastListInRange,
        RowBroadcastListInside,
        RowBroadcastObjInRange,
        RowBroadcastObjInside,
        RowCount
    };
    uint32_t getRowCount(Row row) const { return mRows[row].count.load(); }
    uint32_t getReadLockCount() const { return mReadLocks.count.load(); }
    uint32_t getWriteLockCount() const { return mWriteLocks.count.load(); }
    uint32_t getProcessingCycles() const { return mProcessingCycles.load(); }
    float getSceneLoadTime() const { return mSceneLoadTime; }

private:
    struct Counter {
        std::atomic<uint32_t> count{0};
        std::atomic<float> time{0.0f};
        void add(double seconds);
        void reset();
    };
    class ReadGuard;
    class WriteGuard;
    class ChangeTask;

    using ListenerTable = std::map<std::string, ZylEngine::Tools::RefPointer<ObjectListenerSet>>;
    /// Position listeners of one scene, keyed by (session, listener id), so one session's id
    /// never replaces another session's listener.
    using PositionListeners =
        std::map<std::pair<std::string, std::string>, ZylEngine::Tools::RefPointer<PositionalListener>>;

    template <class Work>
    void queueChange(Row row, Work&& work);
    void addListener(ListenerTable& table, const std::string& id, const SimulationPosition& position,
                     const std::string& session);
    void removeListener(ListenerTable& table, const std::string& id, const std::string& session);
    ServerSimulationScene* sceneOf(const std::string& sceneID) const;
    using PositionTest = std::function<bool(const SimulationPosition&)>;
    std::vector<std::string> gatherSessions(const std::string& sceneID, const ListenerTable& objects,
                                            const PositionTest& test) const;
    static void sendTo(const std::vector<std::string>& sessions, const std::string& packet,
                       const ZylEngine::Tools::ValueMap& values);

    std::map<std::string, ZylEngine::Tools::RefPointer<ServerSimulationScene>> mScenes;
    ZylEngine::Tools::TaskQueue mChangeQueue;
    mutable ZylEngine::Platform::ReadersWriterMutex mLock;
    ListenerTable mObjectListeners;
    ListenerTable mObjectSceneListeners;
    std::map<std::string, PositionListeners> mPositionListeners;
    /// Object and object-scene listener entries per session (changed under the exclusive lock).
    std::map<std::string, int> mSessionListenerCounts;
    float mSceneLoadTime = 0.0f;
    mutable Counter mWriteLocks;
    mutable Counter mReadLocks;
    std::atomic<float> mChangeProcessingTime{0.0f};
    std::atomic<uint32_t> mProcessingCycles{0};
    mutable Counter mRows[RowCount];
};

} // namespace Serkala
