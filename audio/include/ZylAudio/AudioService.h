#pragma once

#include <string>

#include "ZylAudio/AudioSystem.h"
#include "ZylAudio/MusicMixer.h"
#include "ZylEngine/Base/Service.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Tools/RefPointer.h"

namespace ZylEngine {
class Core;
}

namespace ZylAudio {

/// Stand-in for a message handed to `handleMessage`; the service reacts to none.
struct Message;

/// The engine service "AudioService": owns the back-end ("OpenAL") and the music mixer and
/// forwards every music and sound call to the mixer. Main thread only.
class AudioService : public ZylEngine::Base::Service {
public:
    AudioService();
    AudioService(const AudioService&) = delete;
    AudioService& operator=(const AudioService&) = delete;
    /// Mended: `Get` no longer answers a service that is gone. The back-end is torn down here
    /// too when `shutdown` never ran.
    ~AudioService() override;

    /// The most recently constructed service that still exists; throws when there is none.
    static AudioService& Get();

    std::string getClassName() const override { return "AudioService"; }
    /// Creates the back-end registered as "OpenAL" and the mixer on it.
    void initialize(ZylEngine::Core& core) override;
    /// Clears the mixer, then releases the mixer and the back-end.
    void shutdown(ZylEngine::Core& core) override;
    /// The back-end's update, then the mixer's.
    void onFrameStart(ZylEngine::Core& core, float seconds) override;
    virtual void handleMessage(ZylEngine::Core& core, Message& message) {}

    AudioSystem* getAudioSystem() const { return mAudioSystem.get(); }
    MusicMixer* getMixer() const { return mMixer.get(); }

    void startImmediateMusic(const std::string& path, float fadeSeconds);
    void stopImmediateMusic(float fadeSeconds);
    void pauseImmediateMusic(float fadeSeconds);
    void resumeImmediateMusic(float fadeSeconds);
    void setBackgroundPlaylist(const std::string& path, bool random, float fadeSeconds);
    /// Only the playing flag changes; the arguments have no effect.
    void startBackgroundPlaylist(float fadeSeconds, bool random);
    void pauseBackgroundPlaylist(float fadeSeconds);
    void resumeBackgroundPlaylist(float fadeSeconds);
    void stopBackgroundPlaylist(float fadeSeconds);
    void playSound(const std::string& path, float gain);
    void playSound(const std::string& path, const ZylEngine::Math::Vector3& position, float nearDistance,
                   float farDistance);
    void playSound(AudioBuffer* buffer, float gain);
    void playSound(AudioBuffer* buffer, const ZylEngine::Math::Vector3& position, float nearDistance,
                   float farDistance);

private:
    MusicMixer& mixer() const;
    void teardown();

    ZylEngine::Tools::RefPointer<AudioSystem> mAudioSystem;
    ZylEngine::Tools::RefPointer<MusicMixer> mMixer;
};

} // namespace ZylAudio
