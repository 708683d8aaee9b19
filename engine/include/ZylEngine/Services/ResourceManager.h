#pragma once

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ZylEngine/Base/Resource.h"
#include "ZylEngine/Base/ResourceManagerSource.h"
#include "ZylEngine/Base/Service.h"
#include "ZylEngine/Base/Task.h"
#include "ZylEngine/Platform/Mutex.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylEngine/Tools/Variant.h"

namespace ZylEngine::Services {

/// Finds resource files in an ordered set of sources (the source added last wins) and keeps a
/// registry of the resources it created, by class name and resource ID, so that each file
/// resource is loaded once and shared. Resources nobody else holds are dropped at the end of
/// every frame and every 3 seconds.
///
/// Every operation holds the manager's re-entrant lock, except where noted. Background load
/// tasks are never handed to the thread pool while the lock is held: a task requested inside
/// a manager call is queued when that thread's outermost manager call returns, so the pool's
/// lock is always taken before the manager's and a worker requesting resources cannot
/// deadlock against the finish steps of the main thread.
class ResourceManager : public Base::Service {
public:
    using ResourceMap = std::map<std::string, Tools::RefPointer<Base::Resource>>;
    using SourceMap = std::map<std::string, Tools::RefPointer<Base::ResourceManagerSource>>;

    /// Schedules the periodic clean-up with the core's "SchedulerService" when there is one.
    ResourceManager();
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;
    ~ResourceManager() override;

    static std::string getClassNameStatic() { return "ResourceManager"; }
    std::string getClassName() const override { return getClassNameStatic(); }
    /// Drops the defaults and everything unreferenced, then reports each resource still held.
    void shutdown(Core& core) override;
    void onFrameEnd(Core& core, float deltaTime) override;

    /// Drops resources only the registry holds; with repeat, walks again while a walk dropped one.
    void cleanup(bool repeat);
    void reportFiles();
    /// Calls `releaseResource` / `restoreResource` on every registered resource.
    void releaseResources();
    void restoreResources();
    int getOwnerThreadID() const { return mOwnerThreadID; }

    // Sources

    /// Registers the source (replacing one of the same ID) and reads its meta data and index.
    void addSource(Base::ResourceManagerSource* source);
    void removeSource(const std::string& id);
    Base::ResourceManagerSource* getSource(const std::string& id) const;
    /// A copy of the sources, without taking the lock.
    SourceMap getSources() const { return mSources; }
    const Tools::ValueMap& getSourceMetaData(const std::string& id) const;
    bool getMetaValue(const std::string& key, Tools::Variant& value) const;
    void getMetaValueList(const std::string& key, std::vector<Tools::Variant>& values) const;
    void getIndexesAt(std::vector<std::string>& out, const std::string& text) const;
    void searchIndexes(std::vector<std::string>& out, const std::string& text) const;
    std::string getResourceSourceID(const std::string& file);

    // Files

    /// A new stream (no reference taken) from the last-added source that has the file.
    Base::Stream* getResourceStream(const std::string& file) const;
    void getTextResourceContents(const std::string& file, std::string& contents) const;
    bool resourceFileExists(const std::string& file) const;
    void getFileList(std::vector<std::string>& out, const std::string& folder = "",
                     const std::string& sourceName = "", bool includeUnderscored = false) const;
    void getDirectoryList(std::vector<std::string>& out, const std::string& folder = "",
                          const std::string& sourceName = "", bool includeUnderscored = false) const;

    // Resources

    Base::Resource* createResource(const std::string& className, const std::string& resourceID);
    Base::Resource* getResource(const std::string& className, const std::string& resourceID, bool autoLoad = true,
                                bool background = false, Base::TaskPriority priority = Base::TaskPriorityAverage);
    Base::Resource* getFileResource(const std::string& className, const std::string& file, bool background = false,
                                    Base::TaskPriority priority = Base::TaskPriorityAverage,
                                    void* userData = nullptr);
    Base::Resource* importFile(const std::string& className, const std::string& file, bool background = false,
                               Base::TaskPriority priority = Base::TaskPriorityAverage,
                               const Tools::ValueMap& options = Tools::ValueMap());
    Base::Resource* cloneResource(const std::string& className, const std::string& sourceID,
                                  const std::string& newID, bool flag = false);
    /// Looks nothing up; always null.
    Base::Resource* getResourceByIndex(const std::string& className, const std::string& index, bool autoLoad,
                                       bool background, Base::TaskPriority priority) const;
    /// True when a resource is registered under the pair, loaded or not; logs what it found.
    bool isResourceLoaded(const std::string& className, const std::string& resourceID) const;
    const ResourceMap& getResourcesByClassName(const std::string& className) const;
    void reloadResourcesByClassName(const std::string& className);
    void saveResource(Base::Resource* resource, const std::string& sourceName) const;
    /// Saves nothing.
    void saveResourceToPath(Base::Resource* resource, const std::string& path) const;
    void exportFile(Base::Resource* resource, const std::string& path) const;
    void setDefaultResource(const std::string& className, Base::Resource* resource);
    void setDefaultResource(const std::string& className, const std::string& file);
    Base::Resource* getDefaultResource(const std::string& className);

    /// Hands a background load task to the core's "ThreadPool" at the priority, at once or,
    /// when the calling thread is inside a manager call, when that call returns. A task that
    /// cannot be queued then marks its resource failed and is logged.
    void queueBackgroundTask(Base::Task* task, Base::TaskPriority priority, Base::Resource* resource);

private:
    class Lock;
    struct QueuedTask {
        Tools::RefPointer<Base::Task> task;
        Base::TaskPriority priority;
        Tools::RefPointer<Base::Resource> resource;
    };

    void onCleanup();
    Base::Resource* findResource(const std::string& className, const std::string& resourceID) const;
    void removeResource(const std::string& className, const std::string& resourceID);
    template <class Fn>
    void forEachSourceFromLast(Fn&& fn) const;

    SourceMap mSources;
    std::vector<std::string> mSourceOrder;
    std::map<std::string, ResourceMap> mResources;
    std::map<std::string, Tools::RefPointer<Base::Resource>> mDefaults;
    int mOwnerThreadID = 0;
    mutable Platform::Mutex mMutex;

    // Guarded by mMutex.
    mutable int mLockDepth = 0;
    mutable std::vector<QueuedTask> mQueuedTasks;
    mutable std::atomic<std::thread::id> mLockOwner{};
};

} // namespace ZylEngine::Services
