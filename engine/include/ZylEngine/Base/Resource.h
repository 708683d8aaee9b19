#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Base/Task.h"
#include "ZylEngine/Tools/RefPointer.h"

namespace ZylEngine::Services {
class ResourceManager;
}

namespace ZylEngine::Base {

/// Base of every asset read from a resource file. A resource is filled from a byte stream that
/// the resource manager finds in its sources, either at once on the calling thread or in the
/// background: the stream is fetched and prepared on the calling thread, decoded on a worker
/// and finished on the main thread at a later frame start.
///
/// A load that fails leaves the resource not loaded and failed (`hasFailed`); a new load
/// clears the failure.
///
/// The reference count's own `release` drops a reference, so the hooks that give up and
/// rebuild device objects are named `releaseResource` and `restoreResource`.
class Resource : public virtual RefCounted {
public:
    /// Background load of the file named by the first ID part.
    class ResourceLoadTask : public Task {
    public:
        ResourceLoadTask(Resource* resource, void* userData);
        ResourceLoadTask(const ResourceLoadTask& other) = default;
        ResourceLoadTask& operator=(const ResourceLoadTask& other) = default;
        ~ResourceLoadTask() override = default;

        void run() override;
        void prepare() override;
        void cleanup() override;

        Resource* getResource() const { return mResource.get(); }
        bool getFailed() const { return mFailed; }

    protected:
        /// The stream the resource is read from: its file in the manager's sources.
        virtual Tools::RefPointer<Stream> openStream();

        Tools::RefPointer<Resource> mResource;
        void* mUserData;
        Tools::RefPointer<Stream> mStream;
        bool mFailed = false;
    };

    /// Background load of the saved form: the whole ID followed by ".resource".
    class ResourceLoadTask2 : public ResourceLoadTask {
    public:
        explicit ResourceLoadTask2(Resource* resource);

    protected:
        Tools::RefPointer<Stream> openStream() override;
    };

    Resource();
    Resource(const Resource& other);
    Resource& operator=(const Resource& other);
    ~Resource() override;

    virtual std::string getClassName() const = 0;
    /// Decodes the resource from the stream; background is true on a worker thread.
    virtual void _loadStream(Stream* stream, void* userData, bool background) = 0;

    /// Stores the ID and splits it at every '|' (empty pieces dropped) into its parts.
    virtual void setResourceID(const std::string& id);
    virtual const std::string& getResourceID() const { return mResourceID; }

    /// Fills the resource from the file named by the first ID part, through the manager.
    virtual void load(Services::ResourceManager& manager, bool background = false,
                      TaskPriority priority = TaskPriorityAverage, void* userData = nullptr);
    /// Fills the resource from its saved form, the file named by the ID followed by ".resource".
    virtual void load2(Services::ResourceManager& manager, bool background = false,
                       TaskPriority priority = TaskPriorityAverage);
    /// Fills the resource from a file on disk, on the calling thread.
    virtual void import(const std::string& path, void* userData = nullptr);
    /// Writes the saved form; nothing in the base class.
    virtual void _saveStream(Stream* stream) {}
    /// When filled from a file: unload, then load in the foreground at average priority.
    virtual void reload(Services::ResourceManager& manager);
    virtual void unload() { setLoaded(false); }
    virtual void setLoaded(bool loaded) { mLoaded.store(loaded); }
    /// Loaded, not failed, and every resource it depends on loaded.
    virtual bool isLoaded() const { return areResourcesLoaded() && mLoaded.load() && !mFailed.load(); }
    /// Gives up device objects; nothing in the base class.
    virtual void releaseResource() {}
    /// Rebuilds device objects; nothing in the base class.
    virtual void restoreResource() {}
    virtual bool isFile() const { return mFile.load(); }
    /// Runs before `_loadStream`, on the thread that starts the load.
    virtual void _prepare(Stream* stream, void* userData) {}
    /// Runs after `_loadStream`; on the main thread for background loads.
    virtual void _finalize(Stream* stream, void* userData) {}

    /// True after a load that did not complete; cleared when a new load starts.
    bool hasFailed() const { return mFailed.load(); }

protected:
    virtual bool areResourcesLoaded() const { return true; }
    const std::vector<std::string>& getResourceIDParts() const { return mResourceIDParts; }
    void setFailed(bool failed) { mFailed.store(failed); }

private:
    /// The common start of every load: unload, mark as a file, clear an earlier failure.
    void beginLoad();
    const std::string& getFileName() const;

    std::string mResourceID;
    std::vector<std::string> mResourceIDParts;
    std::atomic<bool> mFile{false};
    std::atomic<bool> mLoaded{false};
    std::atomic<bool> mFailed{false};

    friend class ResourceLoadTask;
    friend class ResourceLoadTask2;
    friend class Services::ResourceManager;
};

} // namespace ZylEngine::Base
