/*
 * Keeps loaded resources in a map by class name and ID, and finds their data through an ordered
 * set of sources in which the last added is asked first. A request returns the registered resource
 * or creates, registers and then loads it, removing the entry again if loading throws. The map
 * holds one reference to each resource, and cleanup drops those nobody else holds. Public calls
 * nest freely through the re-entrant Lock, and background tasks requested inside such a call reach
 * the thread pool only after the outermost Lock has let go.
 */
#include "ZylEngine/Services/ResourceManager.h"

#include <algorithm>
#include <set>
#include <unistd.h>

#include "../Base/ResourceLog.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/FileStream.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Platform/Guid.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/SchedulerService.h"
#include "ZylEngine/Services/ThreadPool.h"

namespace ZylEngine::Services {

using Base::Detail::resourceLog;
using Base::Resource;
using Base::ResourceManagerSource;
using Base::Stream;
using Tools::RefPointer;

/// Holds the manager's lock; the outermost holder on a thread queues the background tasks
/// requested meanwhile once the lock is released.
class ResourceManager::Lock {
public:
    explicit Lock(const ResourceManager& manager) : mManager(manager)
    {
        // The mutex comes first because it guards mLockDepth. Only the step from 0 to 1 records
        // the owner, so nested calls on the same thread just raise the depth.
        mManager.mMutex.lock();
        if (mManager.mLockDepth++ == 0)
            mManager.mLockOwner.store(std::this_thread::get_id());
    }

    ~Lock()
    {
        // Filled under the lock but worked through after it is released, so the pool is never
        // called from here with the manager locked. An inner Lock, whose depth does not reach 0,
        // leaves the tasks for the outer one.
        std::vector<QueuedTask> queued;
        if (--mManager.mLockDepth == 0) {
            // The owner must be cleared before unlocking; done afterwards, it could wipe out the
            // ID that the next thread has just stored.
            mManager.mLockOwner.store(std::thread::id());
            queued.swap(mManager.mQueuedTasks);
        }
        mManager.mMutex.unlock();
        for (QueuedTask& entry : queued) {
            // Each entry has its own try block: nothing may escape a destructor, and one task that
            // cannot be queued must not stop those after it.
            try {
                auto* pool = dynamic_cast<ThreadPool*>(Core::Get().getService("ThreadPool"));
                if (!pool)
                    throw Exception("The service ThreadPool is not a thread pool");
                pool->addTask(entry.task, entry.priority);
            } catch (const Exception& e) {
                fail(entry, e.getMessage());
            } catch (const std::exception& e) {
                fail(entry, e.what());
            } catch (...) {
                fail(entry, "unknown exception");
            }
        }
    }

    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    static void fail(QueuedTask& entry, const std::string& message)
    {
        // By now the call that requested the load may have handed the resource to its user, so the
        // failure is recorded on the resource and in the log instead of being thrown.
        entry.resource->setFailed(true);
        resourceLog("Failure queuing background load of resource " + entry.resource->getResourceID() + ": " + message,
                    Error, "ZylEngine", "ResourceManager", "queueBackgroundTask");
    }

    const ResourceManager& mManager;
};

ResourceManager::ResourceManager() : mOwnerThreadID(static_cast<int>(::gettid()))
{
    // Periodic cleanup is set up only if a core and a scheduler already exist at this point;
    // without them, cleanup still happens in onFrameEnd and shutdown.
    if (Core* core = Core::GetPointer())
        if (auto* scheduler = dynamic_cast<SchedulerService*>(core->findService("SchedulerService")))
            scheduler->schedule(new MemberFunctionSchedulerCallback<ResourceManager>(this, &ResourceManager::onCleanup),
                                3.0f, true);
}

ResourceManager::~ResourceManager() = default;

void ResourceManager::onCleanup()
{
    cleanup(true);
}

void ResourceManager::onFrameEnd(Core&, float)
{
    Lock lock(*this);
    // A single pass keeps the work per frame small. Resources freed up by this pass may wait for a
    // later one.
    cleanup(false);
}

void ResourceManager::shutdown(Core&)
{
    Lock lock(*this);
    // The defaults must go first: each holds a reference that would keep its resource above the
    // cleanup limit. Whatever remains after cleanup is held from outside, and is logged, not
    // freed.
    mDefaults.clear();
    cleanup(true);
    for (const auto& [className, resources] : mResources)
        for (const auto& [id, resource] : resources)
            resourceLog("Resource " + id + " (" + className + ") is still being referenced.", Error, "ZylEngine",
                        "ResourceManager", "shutdown");
}

// Erases the resources that only the manager still holds. With repeat set, it runs until a pass
// erases nothing, because a dying resource can drop the last outside reference to another one that
// the pass has already gone by.
void ResourceManager::cleanup(bool repeat)
{
    Lock lock(*this);
    bool erased = true;
    while (erased) {
        erased = false;
        for (auto& [className, resources] : mResources) {
            for (auto it = resources.begin(); it != resources.end();) {
                // The map's own reference counts as one, so a count of 1 means no outside user and
                // 2 or more means somebody still needs it. Null entries are erased as well.
                if (it->second.isValid() && it->second->getReferenceCount() >= 2) {
                    ++it;
                    continue;
                }
                // This extra reference keeps the resource alive while its map entry is erased, so
                // its destruction cannot begin in the middle of the erase.
                RefPointer<Resource> dying = it->second;
                it = resources.erase(it);
                dying.release();
                erased = true;
            }
        }
        if (!repeat)
            break;
    }
}

void ResourceManager::reportFiles()
{
    Lock lock(*this);
    const std::string line(40, '-');
    resourceLog(line, Event);
    resourceLog("Resource Report:", Event);
    resourceLog(line, Event);
    // A class whose resources are all gone still shows up with 0, since cleanup empties the inner
    // maps but keeps their class entries.
    for (const auto& [className, resources] : mResources)
        resourceLog("   " + className + ": " + std::to_string(resources.size()), Event);
    resourceLog(line, Event);
}

void ResourceManager::releaseResources()
{
    Lock lock(*this);
    // Entries stay registered, so restoreResources can later go over the same map.
    for (auto& [className, resources] : mResources)
        for (auto& [id, resource] : resources)
            resource->releaseResource();
}

void ResourceManager::restoreResources()
{
    Lock lock(*this);
    for (auto& [className, resources] : mResources)
        for (auto& [id, resource] : resources)
            resource->restoreResource();
}

// Sources

template <class Fn>
void ResourceManager::forEachSourceFromLast(Fn&& fn) const
{
    // Newest source first, so a source added later overrides earlier ones for the same file or
    // key. The callback returns true to stop the walk and false to go on to the next source.
    for (auto it = mSourceOrder.rbegin(); it != mSourceOrder.rend(); ++it) {
        auto found = mSources.find(*it);
        if (found != mSources.end() && fn(*found->second))
            return;
    }
}

void ResourceManager::addSource(ResourceManagerSource* source)
{
    Lock lock(*this);
    // Holds the source for the whole call, whatever happens to its map entry meanwhile. The
    // pointer must not be null, as it is dereferenced on the next line.
    RefPointer<ResourceManagerSource> held(source);
    mSources[source->getSourceID()] = source;
    mSourceOrder.push_back(source->getSourceID());
    source->loadMetaData();
    source->loadIndex();
}

void ResourceManager::removeSource(const std::string& id)
{
    Lock lock(*this);
    // An unknown ID is ignored. Only the manager's own reference is dropped, so a source held
    // elsewhere lives on.
    mSources.erase(id);
    auto it = std::find(mSourceOrder.begin(), mSourceOrder.end(), id);
    if (it != mSourceOrder.end())
        mSourceOrder.erase(it);
}

ResourceManagerSource* ResourceManager::getSource(const std::string& id) const
{
    Lock lock(*this);
    auto it = mSources.find(id);
    if (it == mSources.end()) {
        const std::string text = "A source named " + id + " could not be found.";
        resourceLog(text, Error, "ZylEngine", "ResourceManager", "getSource");
        throw Exception("Error in ResourceManager::getSource - " + text);
    }
    // Returns a plain pointer with no reference added for the caller; keep a RefPointer if the
    // source may be removed while in use.
    return it->second;
}

const Tools::ValueMap& ResourceManager::getSourceMetaData(const std::string& id) const
{
    Lock lock(*this);
    auto it = mSources.find(id);
    if (it == mSources.end()) {
        const std::string text = "A source named " + id + " could not be found.";
        resourceLog(text, Error, "ZylEngine", "ResourceManager", "getSourceMetaData");
        throw Exception("Error in ResourceManager::getSourceMetaData - " + text);
    }
    // The reference points into the source's own data and is valid only as long as that source
    // lives.
    return it->second->getMetaData();
}

bool ResourceManager::getMetaValue(const std::string& key, Tools::Variant& value) const
{
    bool found = false;
    forEachSourceFromLast([&](const ResourceManagerSource& source) {
        // The first source that reports the key ends the walk, so the value comes from the most
        // recently added one that has it.
        found = source.getMetaDataValue(key, value);
        return found;
    });
    return found;
}

void ResourceManager::getMetaValueList(const std::string& key, std::vector<Tools::Variant>& values) const
{
    forEachSourceFromLast([&](const ResourceManagerSource& source) {
        const Tools::ValueMap& meta = source.getMetaData();
        auto it = meta.find(key);
        // Unlike getMetaValue, this merges: with [1, 2] in the older source and [3] in the newer,
        // 3, 1, 2 is appended. Values that are not lists are skipped.
        if (it != meta.end() && it->second.getType() == Tools::Variant::ValueType::List)
            for (const Tools::Variant& element : it->second.getList())
                values.push_back(element);
        return false;
    });
}

void ResourceManager::getIndexesAt(std::vector<std::string>& out, const std::string& text) const
{
    forEachSourceFromLast([&](const ResourceManagerSource& source) {
        source.getIndexesAt(text, out);
        return false;
    });
    // Sorts all of out, including what the caller had put there before. An index found in two
    // sources appears twice.
    std::sort(out.begin(), out.end());
}

void ResourceManager::searchIndexes(std::vector<std::string>& out, const std::string& text) const
{
    forEachSourceFromLast([&](const ResourceManagerSource& source) {
        source.searchIndex(text, out);
        return false;
    });
    std::sort(out.begin(), out.end());
}

std::string ResourceManager::getResourceSourceID(const std::string& file)
{
    Lock lock(*this);
    std::string id;
    // Asks in the same order as getResourceStream, so the ID normally names the source that would
    // supply the file.
    forEachSourceFromLast([&](const ResourceManagerSource& source) {
        if (!source.resourceFileExists(file))
            return false;
        id = source.getSourceID();
        return true;
    });
    if (id.empty()) {
        const std::string text = "Resource could not be found.  ResourceID: " + file;
        resourceLog(text, Error, "ZylEngine", "ResourceManager", "getResourceSourceID");
        throw Exception(text);
    }
    return id;
}

// Files

Stream* ResourceManager::getResourceStream(const std::string& file) const
{
    Lock lock(*this);
    Stream* stream = nullptr;
    forEachSourceFromLast([&](const ResourceManagerSource& source) {
        // A null stream means this source does not have the file, and the next older one is tried.
        // Only when all have been asked does the call log and throw.
        stream = source.getResourceStream(file);
        return stream != nullptr;
    });
    if (!stream) {
        const std::string text = "A resource file for " + file + " could not be found.";
        resourceLog(text, Error, "ZylEngine", "ResourceManager", "getResourceStream");
        throw Exception(text);
    }
    return stream;
}

void ResourceManager::getTextResourceContents(const std::string& file, std::string& contents) const
{
    Lock lock(*this);
    // The RefPointer gives the stream back when the function ends, also if reading throws. Other
    // callers of getResourceStream have to hold the result in the same way.
    RefPointer<Stream> stream(getResourceStream(file));
    stream->getContents(contents);
}

bool ResourceManager::resourceFileExists(const std::string& file) const
{
    Lock lock(*this);
    // Order does not matter here, as one source with the file is enough.
    for (const auto& [id, source] : mSources)
        if (source->resourceFileExists(file))
            return true;
    return false;
}

void ResourceManager::getFileList(std::vector<std::string>& out, const std::string& folder,
                                  const std::string& sourceName, bool includeUnderscored) const
{
    Lock lock(*this);
    // A named source is asked alone and its list is passed on as it comes, with no merging or
    // sorting; an unknown name throws.
    if (!sourceName.empty()) {
        auto it = mSources.find(sourceName);
        if (it == mSources.end())
            throw Exception("Invalid Source Name provided to ResourceManager::getFileList");
        it->second->getFileList(out, folder, includeUnderscored);
        return;
    }
    // The set removes duplicates and sorts: a.png and b.png from one source with b.png and c.png
    // from another give a.png, b.png, c.png. These are appended after what out already holds.
    std::set<std::string> merged;
    for (const std::string& id : mSourceOrder) {
        auto it = mSources.find(id);
        if (it == mSources.end())
            continue;
        std::vector<std::string> files;
        it->second->getFileList(files, folder, includeUnderscored);
        merged.insert(files.begin(), files.end());
    }
    out.insert(out.end(), merged.begin(), merged.end());
}

void ResourceManager::getDirectoryList(std::vector<std::string>& out, const std::string& folder,
                                       const std::string& sourceName, bool includeUnderscored) const
{
    Lock lock(*this);
    if (!sourceName.empty()) {
        auto it = mSources.find(sourceName);
        if (it == mSources.end())
            throw Exception("Invalid Source Name provided to ResourceManager::getDirectoryList");
        it->second->getDirectoryList(out, folder, includeUnderscored);
    } else {
        std::set<std::string> merged;
        for (const std::string& id : mSourceOrder) {
            auto it = mSources.find(id);
            if (it == mSources.end())
                continue;
            std::vector<std::string> folders;
            it->second->getDirectoryList(folders, folder, includeUnderscored);
            merged.insert(folders.begin(), folders.end());
        }
        out.insert(out.end(), merged.begin(), merged.end());
    }
    // In contrast to getFileList, this sorts the whole of out, for a named source too, so earlier
    // entries get mixed in with the new ones.
    std::sort(out.begin(), out.end());
}

// Resources

Resource* ResourceManager::findResource(const std::string& className, const std::string& resourceID) const
{
    // Uses find, not operator[], so a failed lookup leaves no empty class entry behind. It takes
    // no lock; callers must already hold one.
    auto classIt = mResources.find(className);
    if (classIt == mResources.end())
        return nullptr;
    auto it = classIt->second.find(resourceID);
    return it == classIt->second.end() ? nullptr : it->second.get();
}

// Undoes the registration made by createResource when a load fails, so the next request starts
// afresh and does not return a half-loaded resource. A missing entry is no error.
void ResourceManager::removeResource(const std::string& className, const std::string& resourceID)
{
    auto classIt = mResources.find(className);
    if (classIt != mResources.end())
        classIt->second.erase(resourceID);
}

Resource* ResourceManager::createResource(const std::string& className, const std::string& resourceID)
{
    Lock lock(*this);
    // An empty ID gets a generated one, which the caller can read back with getResourceID.
    const std::string id = resourceID.empty() ? Platform::Guid::generateString() : resourceID;
    RefPointer<Resource> resource(ClassFactory::Get().createAs<Resource>(className, Tools::ValueMap()));
    if (!resource)
        throw Exception("The class factory made no object for the resource class " + className);
    resource->setResourceID(id);
    resource->setLoaded(true);
    // Registered before any data is loaded, and an entry with the same ID is replaced. Once the
    // local RefPointer goes, the map's reference may be the only one, so the caller must take its
    // own before the next cleanup or the resource is dropped.
    mResources[className][id] = resource;
    return resource;
}

Resource* ResourceManager::getResource(const std::string& className, const std::string& resourceID, bool autoLoad,
                                       bool background, Base::TaskPriority priority)
{
    Lock lock(*this);
    // A registered resource is returned as it is, even if its background load is still under way.
    if (Resource* found = findResource(className, resourceID))
        return found;
    if (!autoLoad)
        throw Exception("Error in ResourceManager::getResource - Resource " + resourceID + " (" + className +
                        ") is not loaded or does not exist. (AutoLoad: false)");
    // Kept outside the try block so the handlers know which entry to remove: for an empty
    // resourceID it is replaced by the generated ID after creation.
    std::string id = resourceID;
    try {
        Resource* resource = createResource(className, resourceID);
        id = resource->getResourceID();
        resourceLog("   Loading Resource " + className + ":" + id + (background ? " (background)" : " (foreground)"),
                    Event);
        // Background tasks requested in here on this thread wait for the outermost Lock to end.
        // Errors in those tasks come later and do not reach the handlers below.
        resource->load2(*this, background, priority);
        return resource;
    } catch (const Exception& e) {
        const std::string text =
            "Error in ResourceManager::getResource - Exception loading resource " + id + ".  Message: " + e.getMessage();
        resourceLog(text, Error);
        // The entry is removed before throwing, and callers see one exception type whatever was
        // thrown inside.
        removeResource(className, id);
        throw Exception(text);
    } catch (...) {
        const std::string text = "Error in ResourceManager::getResource - A resource file for " + id + " does not exist.";
        resourceLog(text, Error);
        removeResource(className, id);
        throw Exception(text);
    }
}

Resource* ResourceManager::getFileResource(const std::string& className, const std::string& file, bool background,
                                           Base::TaskPriority priority, void* userData)
{
    Lock lock(*this);
    // The file name doubles as the resource ID. One file requested under two class names gives two
    // separate resources, while a repeated request for the same pair ignores the new priority and
    // userData.
    if (Resource* found = findResource(className, file))
        return found;
    try {
        Resource* resource = createResource(className, file);
        resourceLog("   Loading Resource " + className + ":" + file + (background ? " (background)" : " (foreground)"),
                    Event);
        resource->load(*this, background, priority, userData);
        return resource;
    } catch (const Exception& e) {
        const std::string text =
            "Error in ResourceManager::getFileResource - Exception Encountered loading resource.  File: " + file +
            ",  Message: " + e.getMessage();
        resourceLog(text, Error);
        removeResource(className, file);
        throw Exception(text);
    } catch (...) {
        const std::string text = "Error in ResourceManager::getFileResource - File does not exist: " + file;
        resourceLog(text, Error);
        removeResource(className, file);
        throw Exception(text);
    }
}

Resource* ResourceManager::importFile(const std::string& className, const std::string& file, bool background,
                                      Base::TaskPriority, const Tools::ValueMap&)
{
    Lock lock(*this);
    // A file already registered under this class is returned without being imported again.
    if (Resource* found = findResource(className, file))
        return found;
    try {
        Resource* resource = createResource(className, file);
        resourceLog("   Loading Resource " + className + ":" + file + (background ? " (background)" : " (foreground)"),
                    Event);
        resource->import(file, nullptr);
        return resource;
    } catch (const Exception& e) {
        const std::string text = "Error in ResourceManager::importFile - Exception Encountered importing resource.  File: " +
                                 file + ",  Message: " + e.getMessage();
        resourceLog(text, Error);
        removeResource(className, file);
        throw Exception(text);
    } catch (...) {
        const std::string text = "Error in ResourceManager::importFile - File does not exist: " + file;
        resourceLog(text, Error);
        removeResource(className, file);
        throw Exception(text);
    }
}

Resource* ResourceManager::cloneResource(const std::string& className, const std::string& sourceID,
                                         const std::string& newID, bool)
{
    Lock lock(*this);
    // Loads the original in the foreground if it is not registered yet, as its data must be
    // complete before it can be saved.
    RefPointer<Resource> original(getFileResource(className, sourceID, false, Base::TaskPriorityAverage, nullptr));
    RefPointer<IO::MemoryStream> stream(new IO::MemoryStream());
    original->_saveStream(stream);
    // Saving leaves the stream position at the end, so it must be rewound before the copy reads
    // the same bytes.
    stream->seek(0);
    Resource* copy = createResource(className, newID);
    // The copy goes through prepare, load and finalize directly on the memory stream, so no source
    // is asked for newID.
    copy->_prepare(stream, nullptr);
    copy->_loadStream(stream, nullptr, false);
    copy->_finalize(stream, nullptr);
    return copy;
}

Resource* ResourceManager::getResourceByIndex(const std::string&, const std::string&, bool, bool,
                                              Base::TaskPriority) const
{
    Lock lock(*this);
    return nullptr;
}

bool ResourceManager::isResourceLoaded(const std::string& className, const std::string& resourceID) const
{
    Lock lock(*this);
    const std::string prefix = "getResourceLoaded for " + className + ":" + resourceID;
    // Tells whether the resource is registered, not whether its data has arrived: one still
    // loading in the background counts as found.
    auto classIt = mResources.find(className);
    if (classIt == mResources.end()) {
        resourceLog(prefix + " - Invalid Class Name.", Event);
        return false;
    }
    if (!classIt->second.count(resourceID)) {
        resourceLog(prefix + " - Invalid Resource Name.", Event);
        return false;
    }
    resourceLog(prefix + " - Found.", Event);
    return true;
}

const ResourceManager::ResourceMap& ResourceManager::getResourcesByClassName(const std::string& className) const
{
    Lock lock(*this);
    auto it = mResources.find(className);
    if (it == mResources.end())
        throw Exception("Error in ResourceManager::getResourcesByClassName - No resources of class " + className +
                        " were ever registered.");
    // This is the live map, not a copy, and the lock ends with the call, so later loads and
    // cleanups change what the caller sees. A class whose resources are all gone gives an empty
    // map, not an exception.
    return it->second;
}

void ResourceManager::reloadResourcesByClassName(const std::string& className)
{
    Lock lock(*this);
    // Iterates over a copy because a reload may call back into the manager and change the map; the
    // copy also holds a reference to each resource meanwhile. For an unknown class, operator[]
    // adds an empty entry.
    const ResourceMap resources = mResources[className];
    for (const auto& [id, resource] : resources)
        resource->reload(*this);
}

void ResourceManager::saveResource(Resource* resource, const std::string& sourceName) const
{
    Lock lock(*this);
    auto it = mSources.find(sourceName);
    if (it == mSources.end())
        throw Exception("A source named " + sourceName + " could not be found.");
    resourceLog("   Saving Resource " + resource->getClassName() + ":" + resource->getResourceID() + " to " + sourceName,
                Event);
    it->second->saveResource(*resource);
}

void ResourceManager::saveResourceToPath(Resource*, const std::string&) const
{
    Lock lock(*this);
}

void ResourceManager::exportFile(Resource* resource, const std::string& path) const
{
    Lock lock(*this);
    RefPointer<IO::FileStream> file(new IO::FileStream());
    file->open(path, "wb");
    // Writes the same data that cloneResource works from, but straight to the given path, with no
    // source involved.
    resource->_saveStream(file);
    file->close();
}

void ResourceManager::setDefaultResource(const std::string& className, Resource* resource)
{
    Lock lock(*this);
    // For a registered resource this adds a second reference to the map's own, so cleanup sees 2
    // and keeps it for as long as it is the default.
    mDefaults[className] = resource;
}

void ResourceManager::setDefaultResource(const std::string& className, const std::string& file)
{
    Lock lock(*this);
    // Loaded before mDefaults is touched, so if loading throws, the previous default stays.
    Resource* resource = getFileResource(className, file, false, Base::TaskPriorityAverage, nullptr);
    mDefaults[className] = resource;
}

Resource* ResourceManager::getDefaultResource(const std::string& className)
{
    Lock lock(*this);
    auto it = mDefaults.find(className);
    // A default set to null counts as none, so passing null to setDefaultResource takes a default
    // away.
    if (it == mDefaults.end() || it->second.isNull())
        throw Exception("No default resource was specified for type " + className + ".");
    return it->second;
}

void ResourceManager::queueBackgroundTask(Base::Task* task, Base::TaskPriority priority, Resource* resource)
{
    // Both references are taken first, so the task and resource stay alive through the lookups
    // below, and a new task is not leaked if one of them throws.
    RefPointer<Base::Task> held(task);
    RefPointer<Resource> heldResource(resource);
    // Looked up even when the task will only be deferred, so a missing pool is reported to the
    // requester now and not as a logged failure in the Lock destructor.
    auto* pool = dynamic_cast<ThreadPool*>(Core::Get().getService("ThreadPool"));
    if (!pool)
        throw Exception("The service ThreadPool is not a thread pool");
    // Can be read without the lock: only this thread ever stores its own ID, so no other thread
    // can make the comparison come out true. Deferring keeps the pool from being called while the
    // manager is locked.
    if (mLockOwner.load() == std::this_thread::get_id()) {
        // Inside a manager call on this thread: mLockDepth > 0 and the lock is ours.
        mQueuedTasks.push_back({held, priority, heldResource});
        return;
    }
    // Without the lock the task goes straight to the pool, and an error from addTask reaches the
    // caller.
    pool->addTask(task, priority);
}

} // namespace ZylEngine::Services
