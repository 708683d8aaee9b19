#pragma once

#include <mutex>
#include <set>

#include "ZylAudio/AudioSystem.h"
#include "ZylEngine/Tools/RefPointer.h"

typedef struct ALCdevice_struct ALCdevice;
typedef struct ALCcontext_struct ALCcontext;

namespace ZylOpenALAudio {

class OpenALAudioBuffer;
class OpenALAudioInstance;
class OpenALStreamThread;

/// The audio back-end on OpenAL: the default device with one context, the listener, the
/// linear clamped distance model and the stream thread that refills streaming sources.
///
/// The back-end knows every source and buffer made on it, so that its teardown can free
/// them while its context still exists: the stream thread is stopped first, every source is
/// stopped and deleted, every buffer still held (resources outlive the audio service) is
/// deleted, then the context is made non-current and destroyed and the device closed. The
/// sources and buffers are inert afterwards.
class OpenALAudioSystem : public ZylAudio::AudioSystem {
public:
    /// Registers the class "AudioBuffer" (bases "RefCounted,Resource") with the class factory
    /// when a core has one, then opens the device.
    OpenALAudioSystem();
    ~OpenALAudioSystem() override;

    static ZylAudio::AudioSystem* factory();
    /// The most recently constructed OpenAL back-end that still exists, or null.
    static OpenALAudioSystem* GetOpenAL();

    void setListenerPosition(const ZylEngine::Math::Vector3& position) override;
    void setListenerDirection(const ZylEngine::Math::Vector3& direction) override;
    void setListenerVelocity(const ZylEngine::Math::Vector3& velocity) override;
    ZylAudio::AudioInstance* createAudioInstance() override;
    /// A batch defers the context's updates (AL_SOFT_deferred_updates) until the outermost
    /// commit; without the extension every change is applied as it is made. Main thread only.
    void beginBatch() override;
    void commitBatch() override;

    OpenALStreamThread* getStreamThread() const { return mStreamThread.get(); }
    ALCdevice* getDevice() const { return mDevice; }
    ALCcontext* getContext() const { return mContext; }

    // Bookkeeping of the sources and buffers made on this back-end.
    void addInstance(OpenALAudioInstance* instance);
    void removeInstance(OpenALAudioInstance* instance);
    void addBuffer(OpenALAudioBuffer* buffer);
    void removeBuffer(OpenALAudioBuffer* buffer);
    /// Guards every back-end's lists and every source's and buffer's link to its back-end, so a
    /// buffer released on a worker never races a teardown on the main thread.
    static std::recursive_mutex& getObjectLock();
    size_t getInstanceCount();
    size_t getBufferCount();

protected:
    void open();
    void close();

private:
    ZylEngine::Tools::RefPointer<OpenALStreamThread> mStreamThread;
    ALCcontext* mContext = nullptr;
    ALCdevice* mDevice = nullptr;
    void (*mDeferUpdates)() = nullptr;
    void (*mProcessUpdates)() = nullptr;
    int mBatchDepth = 0;
    std::set<OpenALAudioInstance*> mInstances;
    std::set<OpenALAudioBuffer*> mBuffers;
};

} // namespace ZylOpenALAudio
