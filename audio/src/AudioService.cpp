/*
 * Owns the audio system and the music mixer, and forwards the playback calls to the mixer.
 * initialize must run before any of those calls; until then, and again after shutdown, they throw.
 * Each frame updates the audio system first and the mixer second, and does nothing while neither
 * exists. The newest service constructed is the one Get returns.
 */
#include "ZylAudio/AudioService.h"

#include <atomic>

#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"

namespace ZylAudio {

namespace {
// Holds no reference, so it does not keep the service alive.
std::atomic<AudioService*> sCurrent{nullptr};
}

AudioService::AudioService() { sCurrent.store(this); }

AudioService::~AudioService()
{
    // Covers a service destroyed without shutdown; after a shutdown both members are null and this
    // does nothing more.
    teardown();
    AudioService* self = this;
    // Clears the pointer only if it still names this service, so destroying an older one leaves a
    // newer one current.
    sCurrent.compare_exchange_strong(self, nullptr);
}

AudioService& AudioService::Get()
{
    AudioService* current = sCurrent.load();
    if (!current)
        throw ZylEngine::Exception("No audio service exists.");
    return *current;
}

void AudioService::initialize(ZylEngine::Core&)
{
    // An unregistered back-end name is a clear exception from the factory map, never a call
    // through an empty entry.
    mAudioSystem = AudioSystem::create("OpenAL");
    // Needs the audio system from the line above.
    mMixer = new MusicMixer(mAudioSystem);
}

void AudioService::teardown()
{
    // The mixer is cleared and released before the audio system it was built on.
    if (mMixer)
        mMixer->clear();
    mMixer = nullptr;
    mAudioSystem = nullptr;
}

void AudioService::shutdown(ZylEngine::Core&) { teardown(); }

void AudioService::onFrameStart(ZylEngine::Core&, float seconds)
{
    if (mAudioSystem)
        mAudioSystem->update(seconds);
    if (mMixer)
        mMixer->update(seconds);
}

MusicMixer& AudioService::mixer() const
{
    // Every forwarded call passes through this check, so none reaches a null mixer.
    if (!mMixer)
        throw ZylEngine::Exception("The audio service has not been initialized.");
    return *mMixer;
}

void AudioService::startImmediateMusic(const std::string& path, float fadeSeconds)
{
    mixer().startImmediateMusic(path, fadeSeconds);
}
void AudioService::stopImmediateMusic(float fadeSeconds) { mixer().stopImmediateMusic(fadeSeconds); }
void AudioService::pauseImmediateMusic(float fadeSeconds) { mixer().pauseImmediateMusic(fadeSeconds); }
void AudioService::resumeImmediateMusic(float fadeSeconds) { mixer().resumeImmediateMusic(fadeSeconds); }
void AudioService::setBackgroundPlaylist(const std::string& path, bool random, float fadeSeconds)
{
    mixer().setBackgroundPlaylist(path, random, fadeSeconds);
}
void AudioService::startBackgroundPlaylist(float, bool) { mixer().startBackgroundPlaylist(0.0f, false); }
void AudioService::pauseBackgroundPlaylist(float) { mixer().pauseBackgroundPlaylist(0.0f); }
void AudioService::resumeBackgroundPlaylist(float) { mixer().resumeBackgroundPlaylist(0.0f); }
void AudioService::stopBackgroundPlaylist(float fadeSeconds) { mixer().stopBackgroundPlaylist(fadeSeconds); }
void AudioService::playSound(const std::string& path, float gain) { mixer().playSound(path, gain); }
void AudioService::playSound(const std::string& path, const ZylEngine::Math::Vector3& position, float nearDistance,
                             float farDistance)
{
    mixer().playSound(path, position, nearDistance, farDistance);
}
void AudioService::playSound(AudioBuffer* buffer, float gain) { mixer().playSound(buffer, gain); }
void AudioService::playSound(AudioBuffer* buffer, const ZylEngine::Math::Vector3& position, float nearDistance,
                             float farDistance)
{
    mixer().playSound(buffer, position, nearDistance, farDistance);
}

} // namespace ZylAudio
