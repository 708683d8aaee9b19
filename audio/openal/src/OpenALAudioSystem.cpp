/*
 * Brings OpenAL up in the order device, context, optional deferred updates, stream thread and
 * distance model, and takes it down through a close() that also cleans up after a half-finished
 * open(). Sources made by createAudioInstance() add themselves to mInstances, while buffers find
 * the back-end through GetOpenAL(). Both lists hold plain pointers, so an object must leave its
 * list before it dies or be detached by close(). The object lock guards the lists; the listener
 * and batch calls do not take it.
 */
#include "ZylOpenALAudio/OpenALAudioSystem.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <atomic>
#include <vector>

#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylOpenALAudio/OpenALAudioBuffer.h"
#include "ZylOpenALAudio/OpenALAudioInstance.h"
#include "ZylOpenALAudio/OpenALStreamer.h"

namespace ZylOpenALAudio {

namespace {
std::atomic<OpenALAudioSystem*> sCurrentOpenAL{nullptr};
}

// The lock is created on first use, so static initialisation order does not matter. It is
// recursive because a source's destructor holds it while removeInstance() takes it again.
std::recursive_mutex& OpenALAudioSystem::getObjectLock()
{
    static std::recursive_mutex lock;
    return lock;
}

OpenALAudioSystem::OpenALAudioSystem()
{
    if (ZylEngine::Core* core = ZylEngine::Core::GetPointer())
        if (auto* factory = dynamic_cast<ZylEngine::Services::ClassFactory*>(core->findService("ClassFactory")))
            factory->addClass<OpenALAudioBuffer>("AudioBuffer", "RefCounted,Resource");
    // The pointer is published only after open() succeeds. If open() throws, the destructor does
    // not run, which is why open() calls close() on its own failures.
    open();
    sCurrentOpenAL.store(this);
}

OpenALAudioSystem::~OpenALAudioSystem()
{
    OpenALAudioSystem* self = this;
    // The pointer is cleared only if it still names this object: when a second back-end has been
    // made since, destroying the first leaves the second current. Doing this before close() keeps
    // new buffers from binding to a back-end that is being torn down.
    sCurrentOpenAL.compare_exchange_strong(self, nullptr);
    close();
}

ZylAudio::AudioSystem* OpenALAudioSystem::factory() { return new OpenALAudioSystem(); }

OpenALAudioSystem* OpenALAudioSystem::GetOpenAL() { return sCurrentOpenAL.load(); }

void OpenALAudioSystem::open()
{
    mDevice = alcOpenDevice(nullptr);
    if (!mDevice)
        throw ZylEngine::Exception("Unable to create OpenAL device");
    mContext = alcCreateContext(mDevice, nullptr);
    if (!mContext) {
        close();
        throw ZylEngine::Exception("Unable to create OpenAL context");
    }
    alGetError();
    const ALCboolean current = alcMakeContextCurrent(mContext);
    if (!current || alGetError() != AL_NO_ERROR) {
        close();
        throw ZylEngine::Exception("Unable to make OpenAL context current");
    }
    // Batches of source changes are held back by the context's deferred updates where it has
    // them; without, every change reaches the mix as it is made.
    if (alIsExtensionPresent("AL_SOFT_deferred_updates")) {
        mDeferUpdates = reinterpret_cast<LPALDEFERUPDATESSOFT>(alGetProcAddress("alDeferUpdatesSOFT"));
        mProcessUpdates = reinterpret_cast<LPALPROCESSUPDATESSOFT>(alGetProcAddress("alProcessUpdatesSOFT"));
        // Both functions or neither: deferring without a way to process would hold source changes
        // back indefinitely.
        if (!mDeferUpdates || !mProcessUpdates)
            mDeferUpdates = mProcessUpdates = nullptr;
    }
    mStreamThread = new OpenALStreamThread();
    try {
        mStreamThread->start();
    } catch (...) {
        close();
        // Passes on the original exception after the device and context are released.
        throw;
    }
    alDistanceModel(AL_LINEAR_DISTANCE_CLAMPED);
}

// Mended: the context used to be destroyed while current and before the stream thread had
// stopped, and buffers still held elsewhere were deleted after the context was gone. Now the
// thread stops first, every source and buffer is freed while the context lives, and only then
// is the context made non-current, destroyed and the device closed.
void OpenALAudioSystem::close()
{
    // The thread ends before the object lock is taken and before any source is detached, so no
    // refill can touch a streamer that detach() frees.
    if (mStreamThread) {
        mStreamThread->signal(true);
        mStreamThread = nullptr;
    }
    std::lock_guard<std::recursive_mutex> lock(getObjectLock());
    // AL calls act on the current context, and another back-end may have made its own current
    // since open().
    if (mContext)
        alcMakeContextCurrent(mContext);
    // Sources go before buffers because OpenAL refuses to delete a buffer still attached to a
    // source. Erasing the entry first and reading begin() afresh each round keeps no iterator
    // across the change.
    while (!mInstances.empty()) {
        OpenALAudioInstance* instance = *mInstances.begin();
        mInstances.erase(mInstances.begin());
        instance->detach();
    }
    while (!mBuffers.empty()) {
        OpenALAudioBuffer* buffer = *mBuffers.begin();
        mBuffers.erase(mBuffers.begin());
        buffer->detach();
    }
    mBatchDepth = 0;
    mDeferUpdates = mProcessUpdates = nullptr;
    if (mContext) {
        // OpenAL does not allow the current context to be destroyed, so it is released first.
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(mContext);
        mContext = nullptr;
    }
    if (mDevice) {
        alcCloseDevice(mDevice);
        mDevice = nullptr;
    }
}

void OpenALAudioSystem::setListenerPosition(const ZylEngine::Math::Vector3& v)
{
    const ALfloat values[3] = {v.x, v.y, v.z};
    alListenerfv(AL_POSITION, values);
}

// A direction of (0, 0, 1) becomes the at-vector (0, 0, -1), which is OpenAL's default facing.
void OpenALAudioSystem::setListenerDirection(const ZylEngine::Math::Vector3& v)
{
    // The at-vector with z negated, and world up as the up-vector.
    const ALfloat values[6] = {v.x, v.y, -v.z, 0.0f, 1.0f, 0.0f};
    alListenerfv(AL_ORIENTATION, values);
}

void OpenALAudioSystem::setListenerVelocity(const ZylEngine::Math::Vector3& v)
{
    const ALfloat values[3] = {v.x, v.y, v.z};
    alListenerfv(AL_VELOCITY, values);
}

ZylAudio::AudioInstance* OpenALAudioSystem::createAudioInstance() { return new OpenALAudioInstance(this); }

// Nested batches only count: begin, begin, commit, commit takes the depth through 1, 2, 1, 0,
// deferring at the first call and processing at the last.
void OpenALAudioSystem::beginBatch()
{
    if (mBatchDepth++ == 0 && mDeferUpdates)
        mDeferUpdates();
}

void OpenALAudioSystem::commitBatch()
{
    // A commit without a matching begin leaves the depth at 0 instead of making it negative, which
    // would keep the next batch from deferring.
    if (mBatchDepth > 0 && --mBatchDepth == 0 && mProcessUpdates)
        mProcessUpdates();
}

// Reached from the instance's constructor with the lock already held, so it depends on the lock
// being recursive.
void OpenALAudioSystem::addInstance(OpenALAudioInstance* instance)
{
    std::lock_guard<std::recursive_mutex> lock(getObjectLock());
    mInstances.insert(instance);
}

void OpenALAudioSystem::removeInstance(OpenALAudioInstance* instance)
{
    std::lock_guard<std::recursive_mutex> lock(getObjectLock());
    mInstances.erase(instance);
}

void OpenALAudioSystem::addBuffer(OpenALAudioBuffer* buffer)
{
    std::lock_guard<std::recursive_mutex> lock(getObjectLock());
    mBuffers.insert(buffer);
}

void OpenALAudioSystem::removeBuffer(OpenALAudioBuffer* buffer)
{
    std::lock_guard<std::recursive_mutex> lock(getObjectLock());
    mBuffers.erase(buffer);
}

size_t OpenALAudioSystem::getInstanceCount()
{
    std::lock_guard<std::recursive_mutex> lock(getObjectLock());
    return mInstances.size();
}

size_t OpenALAudioSystem::getBufferCount()
{
    std::lock_guard<std::recursive_mutex> lock(getObjectLock());
    return mBuffers.size();
}

} // namespace ZylOpenALAudio
