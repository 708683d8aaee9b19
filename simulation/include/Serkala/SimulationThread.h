#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Serkala/SimulationObjectComponent.h"
#include "Serkala/SimulationObjectInstance.h"
#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Platform/Mutex.h"
#include "ZylEngine/Platform/Thread.h"
#include "ZylEngine/Tools/MessageQueue.h"
#include "ZylEngine/Tools/RefPointer.h"

namespace Serkala {

class ServerCallbackFunctions;

/// An instance's new file, written whole beside its file and not yet moved over it.
struct PendingInstanceFile {
    std::string id;
    std::string temporary; ///< the new file, "<path>.<11 letters and digits>.tmp"
    std::string path;      ///< the instance's file
    ZylEngine::Tools::RefPointer<SimulationObjectInstance> instance;
};

/// The name, inside the instance folder, of the record a stop writes once every instance file
/// it writes is on disk beside its old file, and removes once all are moved into place.
constexpr const char* InstanceFilesRecordName = "instancefiles.commit";

/// Moves the new files into place together: first the record naming every one of them (itself
/// written beside and renamed into place), then the files, then the record is removed. A kill
/// before the record is in place leaves every old file, one after it leaves a record that the
/// next load finishes (`finishRecordedInstanceFiles`). Clears the save flag of each instance
/// moved into place; logs each that is not. Returns how many were moved into place.
int moveInstanceFilesIntoPlace(const std::string& instanceFolder, std::vector<PendingInstanceFile>& files);
/// Before a load reads the instance folder (ending with a slash): moves the files a stop's
/// record names into place and removes the record, then removes the new files of interrupted
/// writes that no record names (only names of the host's own pattern, "<instance file or record
/// name>.<11 letters and digits>.tmp"). Logs what it does; a record it refuses is kept.
void finishRecordedInstanceFiles(const std::string& instanceFolder);
/// Reads a record's text: each instance file's name and the name of its new file, both inside
/// the instance folder. False, with the reason, when the text is no such record.
bool readInstanceFilesRecord(const std::string& text, std::vector<std::pair<std::string, std::string>>& files,
                             std::string& error);
/// Whether a file name is one the host gives the new file of an instance file or of the record.
bool isInstanceTemporaryName(const std::string& name);

struct SimulationSetStatistics {
    uint32_t objectCount = 0;
    uint32_t updateCount = 0;
};

struct SimulationThreadStatistics {
    SimulationSetStatistics sets[6];
    float waitTime = 0.0f;
    float criticalTime = 0.0f;
    uint32_t cycleCount = 0;
    uint32_t totalObjects = 0;
    uint32_t totalUpdates = 0;
    float saveTime = 0.0f;
    uint32_t savedCount = 0;
};

/// The objects of one priority on one simulation thread: updated round robin within a budget,
/// with locked pending lists and message queues through which other threads reach them. The
/// instance map and the round-robin position are touched only by the owning thread.
class SimulationUpdateSet : public ZylEngine::Base::RefCounted {
public:
    /// The cycles in a row in which an instance sends itself a message while one is delivered to
    /// it, after which the loop is logged (once for each instance).
    static constexpr int MessageLoopCycles = 60;

    explicit SimulationUpdateSet(double fraction);
    ~SimulationUpdateSet() override = default;

    void addSimulationObjectInstance(const std::string& id, SimulationObjectInstance* instance);
    void removeSimulationObjectInstance(const std::string& id);
    void sendMessageFromServer(const std::string& id, const std::string& type,
                               const ZylEngine::Tools::ValueMap& values);
    void sendMessageFromClient(const std::string& id, const std::string& type,
                               const ZylEngine::Tools::ValueMap& values);

    /// Updates every instance once, then drains both queues: delivers the messages waiting when
    /// the drain began, each once; what the deliveries post waits for the next drain.
    void processAll(ServerCallbackFunctions& callbacks);
    /// Steps round robin while fraction × budget seconds last (at least one step, at most one
    /// round), then drains both queues as `processAll` does.
    void process(double budget, ServerCallbackFunctions& callbacks);
    /// Applies the pending additions, then the pending removals.
    void updateLists();
    /// Writes the instances whose save is due into the folder (ending with a slash); returns
    /// how many were written. An instance whose save failed is tried again only after a pause:
    /// 0.1 s after the first failure, twice as long after each further one, 3.2 s at most; a
    /// save that succeeds ends the pauses.
    int saveChangedInstances(const std::string& directory);
    /// Writes the new file of every instance whose save is flagged, whatever its countdown and
    /// pause, beside its file in the folder (for a stopped thread, at shutdown) and adds it to
    /// `files`; logs each that cannot be written.
    void writeFlaggedInstanceFiles(const std::string& directory, std::vector<PendingInstanceFile>& files);
    /// For a stopped thread: delivers the messages waiting in both queues, each once; what the
    /// deliveries post waits for the next call. Returns how many were waiting.
    int deliverWaitingMessages(ServerCallbackFunctions& callbacks);
    /// For a stopped thread: logs every message still waiting and drops it; returns how many.
    int dropWaitingMessages();

    void getStatistics(SimulationSetStatistics& statistics) const;
    void clearStatistics() { mUpdateCount.store(0); }
    double getFraction() const { return mFraction; }

    /// The ids of the instance map, in key order (owning thread, or a stopped thread).
    std::vector<std::string> getInstanceIDs() const;

private:
    void updateAt(std::map<std::string, ZylEngine::Tools::RefPointer<SimulationObjectInstance>>::iterator it,
                  ServerCallbackFunctions& callbacks);
    void drainQueues(ServerCallbackFunctions& callbacks);
    /// Delivers the queue's messages until it is empty, or `limit` of them.
    void drainQueue(ZylEngine::Tools::MessageQueue& queue, bool fromServer, ServerCallbackFunctions& callbacks,
                    size_t limit = SIZE_MAX);
    bool isPendingAddition(const std::string& id);
    /// Notes a message the owning thread posts to the instance it is delivering to.
    void noteSelfPost(const std::string& id, const std::string& type);
    void reportFailure(const std::string& id, const char* kind, const std::string& message);
    /// Writes one instance's file and clears its flag; a failure is reported, starts or lengthens
    /// the instance's pause and is returned as its message (empty on success).
    std::string saveInstance(const std::string& id, SimulationObjectInstance& instance, const std::string& directory);

    using InstanceMap = std::map<std::string, ZylEngine::Tools::RefPointer<SimulationObjectInstance>>;
    InstanceMap mInstances;
    InstanceMap::iterator mPosition;
    InstanceMap mPendingAdditions;
    ZylEngine::Platform::Mutex mAdditionsLock;
    std::vector<std::string> mPendingRemovals;
    ZylEngine::Platform::Mutex mRemovalsLock;
    double mFraction;
    std::atomic<uint32_t> mUpdateCount{0};
    std::atomic<uint32_t> mInstanceCount{0};
    ZylEngine::Tools::MessageQueue mServerQueue;
    ZylEngine::Tools::MessageQueue mClientQueue;
    /// (instance, kind) failures already logged: each is logged once, a failed save again after a
    /// save of the instance has succeeded.
    std::set<std::pair<std::string, std::string>> mReportedFailures;
    /// An instance whose last save failed: the pause before its next try and when that try is
    /// due (owning thread only).
    struct FailedSave {
        std::chrono::steady_clock::duration pause{};
        std::chrono::steady_clock::time_point next;
    };
    std::map<std::string, FailedSave> mFailedSaves;
    /// The instances that sent themselves a message during this drain, with its type; the cycles
    /// in a row in which each did; those logged as a loop (owning thread only).
    std::map<std::string, std::string> mSelfPosts;
    std::map<std::string, int> mSelfPostCycles;
    std::set<std::string> mReportedLoops;
};

/// A thread of the server simulation: six update sets by priority, run in fixed cycles.
class SimulationThread : public ZylEngine::Platform::Thread {
public:
    static constexpr double Fractions[6] = {1.0, 0.7, 0.2, 0.1, 0.05, 0.0};

    SimulationThread(ServerCallbackFunctions* callbacks, double cycleLength, double share);
    ~SimulationThread() override;

    void addSimulationObjectInstance(const std::string& id, SimulationObjectInstance* instance);
    void removeSimulationObjectInstance(const std::string& id);
    void sendMessageFromServer(const std::string& id, const std::string& type,
                               const ZylEngine::Tools::ValueMap& values);
    void sendMessageFromClient(const std::string& id, const std::string& type,
                               const ZylEngine::Tools::ValueMap& values);

    void getStatistics(SimulationThreadStatistics& statistics) const;
    void clearStatistics();

    /// The save folder of the loaded simulation; nothing is saved while it is empty.
    void setSourceDirectory(const std::string& directory);
    std::string getSourceDirectory() const;
    /// Whether the thread's index holds the id, and at which priority.
    bool holdsInstance(const std::string& id, SimulationPriority* priority = nullptr) const;
    SimulationUpdateSet& getUpdateSet(SimulationPriority priority) { return *mSets[priority]; }

    /// One cycle of `run`, for a caller that drives the thread's sets itself (the thread must
    /// not be running).
    void runCycle();
    /// After the thread has stopped: applies the sets' pending lists, then writes every instance
    /// whose save is flagged, whatever its countdown or pause, into the source folder (nothing
    /// while it is empty), all moved into place together (`moveInstanceFilesIntoPlace`). Logs
    /// each instance that cannot be written; returns how many were.
    int saveFlaggedInstances();
    /// After the thread has stopped: applies the sets' pending lists and writes the new file of
    /// every instance whose save is flagged beside its file in the source folder, for the caller
    /// to move into place with other threads' (nothing while the folder is empty).
    void writeFlaggedInstanceFiles(std::vector<PendingInstanceFile>& files);
    /// After the thread has stopped: applies the sets' pending lists, then delivers the messages
    /// waiting in their queues, each once; what the deliveries post, to this thread or another,
    /// waits for the next call. Returns how many messages were waiting.
    int deliverWaitingMessages();
    /// After the thread has stopped: logs each message still waiting in its sets and drops it;
    /// returns how many there were.
    int dropWaitingMessages();

protected:
    void run() override;

private:
    static SimulationPriority clampPriority(SimulationPriority priority);

    ZylEngine::Tools::RefPointer<SimulationUpdateSet> mSets[6];
    double mCycleLength;
    double mShare;
    std::atomic<double> mWaitTime{0.0};
    std::atomic<double> mCriticalTime{0.0};
    std::atomic<uint32_t> mCycleCount{0};
    std::map<std::string, SimulationPriority> mIndex;
    mutable ZylEngine::Platform::Mutex mIndexLock;
    ZylEngine::Tools::RefPointer<ServerCallbackFunctions> mCallbacks;
    std::atomic<uint32_t> mSavedCount{0};
    std::atomic<float> mSaveTime{0.0f};
    mutable std::mutex mDirectoryLock;
    std::string mSourceDirectory;
};

} // namespace Serkala
