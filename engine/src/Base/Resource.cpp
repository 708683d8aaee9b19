/*
 * Loads a resource from a stream in three steps, _prepare, _loadStream and _finalize, which must
 * run in that order over the same stream. A direct load runs them in one call and rethrows
 * failures; a background load spreads them over a task's prepare, run and cleanup, and reports
 * failures through the log and the failed flag. Each load begins by unloading, and the resource is
 * marked loaded only after _finalize has succeeded.
 */
#include "ZylEngine/Base/Resource.h"

#include "ResourceLog.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/FileStream.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylEngine/Tools/ValueMap.h"

namespace ZylEngine::Base {

namespace {

const char* const BackgroundFailure = "ERROR: Failure loading resource in background thread: ";
const char* const InvalidStream = "ERROR: Failure loading resource in background thread.  Stream is not Valid.";

Services::ResourceManager& getManagerService()
{
    auto* manager = dynamic_cast<Services::ResourceManager*>(Core::Get().getService("ResourceManager"));
    if (!manager)
        throw Exception("The service ResourceManager is not a resource manager");
    return *manager;
}

/// The saved-resource header: a value map and 4 bytes, both unused.
void skipSavedHeader(const Stream& stream)
{
    // Neither part is used, but both must be read: the resource's own data starts right behind
    // them.
    Tools::ValueMap header;
    Tools::readValueMapFromStream(stream, header);
    char reserved[4];
    stream.readExact(reserved, 4, "the saved resource header");
}

void logFailure(const std::string& message)
{
    Detail::resourceLog(message, Services::Error);
}

} // namespace

// Load tasks

Resource::ResourceLoadTask::ResourceLoadTask(Resource* resource, void* userData)
    : Task(""), mResource(resource), mUserData(userData)
{
}

Tools::RefPointer<Stream> Resource::ResourceLoadTask::openStream()
{
    return getManagerService().getResourceStream(mResource->getFileName());
}

// Exceptions stop here and are kept as the task's own mFailed, which run and cleanup test. The
// stream is stored in the task because the later steps read on from where this one left it.
void Resource::ResourceLoadTask::prepare()
{
    mFailed = false;
    try {
        mStream = openStream();
        mResource->_prepare(mStream, mUserData);
    } catch (const Exception& e) {
        logFailure(BackgroundFailure + e.getMessage());
        mFailed = true;
    }
}

void Resource::ResourceLoadTask::run()
{
    // After a failed prepare this logs a second message and leaves the resource untouched.
    if (mStream.isNull() || mFailed) {
        logFailure(InvalidStream);
        mFailed = true;
        return;
    }
    try {
        // The last argument is true for a background load; the direct loads pass false.
        mResource->_loadStream(mStream, mUserData, true);
    } catch (const Exception& e) {
        logFailure(BackgroundFailure + e.getMessage());
        mFailed = true;
    }
}

void Resource::ResourceLoadTask::cleanup()
{
    // _finalize runs only if both earlier steps succeeded. The resource learns the outcome last,
    // so its loaded flag is never set by this task before _finalize has returned.
    if (!mFailed) {
        try {
            mResource->_finalize(mStream, mUserData);
        } catch (const Exception& e) {
            logFailure(BackgroundFailure + e.getMessage());
            mFailed = true;
        }
    }
    if (mFailed)
        mResource->setFailed(true);
    else
        mResource->setLoaded(true);
}

Resource::ResourceLoadTask2::ResourceLoadTask2(Resource* resource) : ResourceLoadTask(resource, nullptr) {}

// Differs from the base task only in the source: the file is named by the whole resource ID plus
// ".resource", and its header is skipped. This happens within prepare, whose catch also covers a
// damaged header.
Tools::RefPointer<Stream> Resource::ResourceLoadTask2::openStream()
{
    Tools::RefPointer<Stream> stream = getManagerService().getResourceStream(mResource->getResourceID() + ".resource");
    skipSavedHeader(*stream);
    return stream;
}

// Resource

Resource::Resource() = default;

// The state flags are carried over with the ID, so a copy of a loaded resource starts out marked
// as loaded.
Resource::Resource(const Resource& other)
    : RefCounted(other), mResourceID(other.mResourceID), mResourceIDParts(other.mResourceIDParts),
      mFile(other.mFile.load()), mLoaded(other.mLoaded.load()), mFailed(other.mFailed.load())
{
}

Resource& Resource::operator=(const Resource& other)
{
    mResourceID = other.mResourceID;
    mResourceIDParts = other.mResourceIDParts;
    mFile.store(other.mFile.load());
    mLoaded.store(other.mLoaded.load());
    mFailed.store(other.mFailed.load());
    return *this;
}

Resource::~Resource()
{
    // By now the derived part is already destroyed, so the call names this class's own version
    // outright.
    Resource::setLoaded(false);
}

// Splits the ID at "|" and drops empty parts: "tree.png||big" gives "tree.png" and "big". The
// first part serves as the file name in getFileName. The old parts are cleared first, so an empty
// ID leaves none.
void Resource::setResourceID(const std::string& id)
{
    mResourceID = id;
    mResourceIDParts.clear();
    if (id.empty())
        return;
    for (std::string& part : Tools::SplitString(id, "|", false, true, false))
        if (!part.empty())
            mResourceIDParts.push_back(std::move(part));
}

// Throws when the ID is empty or holds nothing but separators.
const std::string& Resource::getFileName() const
{
    if (mResourceIDParts.empty())
        throw Exception("The resource has no file name in its ID '" + mResourceID + "'");
    return mResourceIDParts.front();
}

void Resource::beginLoad()
{
    // This runs before a first load too, so unload must cope with a resource that holds nothing
    // yet. The flags are set after it, so nothing it does to them can last.
    unload();
    mFile.store(true);
    mFailed.store(false);
}

void Resource::load(Services::ResourceManager& manager, bool background, TaskPriority priority, void* userData)
{
    beginLoad();
    if (background) {
        // Returns with the load still pending; the task's cleanup sets the loaded or failed flag
        // later.
        manager.queueBackgroundTask(new ResourceLoadTask(this, userData), priority, this);
        return;
    }
    try {
        Tools::RefPointer<Stream> stream(manager.getResourceStream(getFileName()));
        _prepare(stream, userData);
        _loadStream(stream, userData, false);
        _finalize(stream, userData);
        mLoaded.store(true);
    } catch (...) {
        // Catches everything, not just Exception, so that the flag is set whatever was thrown; the
        // caller still gets the original exception.
        mFailed.store(true);
        throw;
    }
}

// Follows the same course as load, but opens the saved form, whose name uses the whole ID rather
// than its first part, and passes no user data.
void Resource::load2(Services::ResourceManager& manager, bool background, TaskPriority priority)
{
    beginLoad();
    if (background) {
        manager.queueBackgroundTask(new ResourceLoadTask2(this), priority, this);
        return;
    }
    try {
        Tools::RefPointer<Stream> stream(manager.getResourceStream(getResourceID() + ".resource"));
        skipSavedHeader(*stream);
        _prepare(stream, nullptr);
        _loadStream(stream, nullptr, false);
        _finalize(stream, nullptr);
        mLoaded.store(true);
    } catch (...) {
        mFailed.store(true);
        throw;
    }
}

void Resource::import(const std::string& path, void* userData)
{
    beginLoad();
    try {
        // The counted pointer lets go of the file when a step throws and close is never reached.
        Tools::RefPointer<IO::FileStream> file(new IO::FileStream());
        file->open(path, "rb");
        _prepare(file, userData);
        _loadStream(file, userData, false);
        _finalize(file, userData);
        mLoaded.store(true);
        file->close();
    } catch (...) {
        mFailed.store(true);
        throw;
    }
}

void Resource::reload(Services::ResourceManager& manager)
{
    // Only a resource that has been through beginLoad can be loaded again. That includes one whose
    // load failed, as mFile is not cleared on failure there.
    if (!mFile.load())
        return;
    unload();
    // The load is direct, so failures are thrown to the caller. The steps get null user data,
    // whatever the earlier load was given.
    load(manager, false, TaskPriorityAverage, nullptr);
}

} // namespace ZylEngine::Base
