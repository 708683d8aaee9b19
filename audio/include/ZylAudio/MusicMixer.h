#pragma once

#include <string>
#include <vector>

#include "ZylAudio/AudioBuffer.h"
#include "ZylAudio/AudioInstance.h"
#include "ZylAudio/AudioSystem.h"
#include "ZylAudio/MusicTrack.h"
#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Math/RandomGenerator.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Tools/RefPointer.h"

namespace ZylAudio {

/// Plays the music and the one-shot sounds on one back-end: a background playlist (read from a
/// ".album" text resource, one track path per line) played track after track with cross-fades,
/// and immediate music that fades the playlist out while it plays. Main thread only; `update`
/// runs once per frame and advances every fade.
class MusicMixer : public ZylEngine::Base::RefCounted {
public:
    explicit MusicMixer(AudioSystem* audioSystem);
    MusicMixer(const MusicMixer&) = delete;
    MusicMixer& operator=(const MusicMixer&) = delete;
    ~MusicMixer() override;

    void startImmediateMusic(const std::string& path, float fadeSeconds);
    void stopImmediateMusic(float fadeSeconds);
    void pauseImmediateMusic(float fadeSeconds);
    void resumeImmediateMusic(float fadeSeconds);

    void setBackgroundPlaylist(const std::string& path, bool random, float fadeSeconds);
    void startBackgroundPlaylist(float fadeSeconds, bool random);
    void pauseBackgroundPlaylist(float fadeSeconds);
    void resumeBackgroundPlaylist(float fadeSeconds);
    void stopBackgroundPlaylist(float fadeSeconds);

    void playSound(AudioBuffer* buffer, const ZylEngine::Math::Vector3& position, float nearDistance,
                   float farDistance);
    void playSound(const std::string& path, const ZylEngine::Math::Vector3& position, float nearDistance,
                   float farDistance);
    void playSound(AudioBuffer* buffer, float gain);
    void playSound(const std::string& path, float gain);

    void update(float seconds);
    /// Drops every sound and track (releasing their instances).
    void clear();

    AudioSystem* getAudioSystem() const { return mAudioSystem.get(); }
    const std::vector<std::string>& getPlaylist() const { return mPlaylist; }
    const std::string& getPlaylistName() const { return mPlaylistName; }
    int getCurrentTrack() const { return mCurrentTrack; }
    bool getRandom() const { return mRandom; }
    float getPlaylistFade() const { return mPlaylistFade; }
    bool getPlaylistPlaying() const { return mPlaylistPlaying; }
    MusicTrack* getImmediateTrack() const { return mImmediateTrack.get(); }
    MusicTrack* getPlaylistTrack() const { return mPlaylistTrack.get(); }
    AudioBuffer* getNextBuffer() const { return mNextBuffer.get(); }
    const std::vector<ZylEngine::Tools::RefPointer<MusicTrack>>& getTracks() const { return mTracks; }
    const std::vector<ZylEngine::Tools::RefPointer<AudioInstance>>& getSounds() const { return mSounds; }
    ZylEngine::Math::RandomGenerator& getRandomGenerator() { return mRandomGenerator; }

protected:
    void cleanup();

private:
    AudioBuffer* loadBuffer(const std::string& path, bool background);
    void requestNextBuffer();
    /// Fades a replaced track out with pause and marks it to be dropped once silent.
    void retireTrack(MusicTrack* track, float fadeSeconds, bool fade);

    ZylEngine::Tools::RefPointer<AudioSystem> mAudioSystem;
    std::vector<ZylEngine::Tools::RefPointer<AudioInstance>> mSounds;
    std::vector<std::string> mPlaylist;
    std::string mPlaylistName;
    int mCurrentTrack = 0;
    ZylEngine::Tools::RefPointer<MusicTrack> mImmediateTrack;
    ZylEngine::Tools::RefPointer<AudioBuffer> mNextBuffer;
    ZylEngine::Tools::RefPointer<MusicTrack> mPlaylistTrack;
    std::vector<ZylEngine::Tools::RefPointer<MusicTrack>> mTracks;
    bool mRandom = false;
    float mPlaylistFade = 0.0f;
    bool mPlaylistPlaying = false;
    ZylEngine::Math::RandomGenerator mRandomGenerator;
};

} // namespace ZylAudio
