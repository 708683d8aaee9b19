#pragma once

#include "ZylAudio/AudioInstance.h"
#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Tools/RefPointer.h"

namespace ZylAudio {

/// One piece of music: a back-end instance with a linear gain fade. Every gain handed to
/// the instance during a fade is multiplied by the global music volume of the back-end.
class MusicTrack : public ZylEngine::Base::RefCounted {
public:
    explicit MusicTrack(AudioInstance* instance);
    MusicTrack(const MusicTrack&) = delete;
    MusicTrack& operator=(const MusicTrack&) = delete;
    ~MusicTrack() override;

    void fadeIn(float seconds);
    void fadeOut(float seconds, bool stop);
    void setMusic(AudioBuffer* buffer);
    /// One fade step.
    void update(float seconds);
    void play();
    /// Pauses the instance and makes the track inactive, so the mixer drops it.
    void stop();
    void pause();
    void resume();
    bool getPlaying() const;
    bool getFading() const { return mGain != mTargetGain; }
    float getLength() const;
    float getPosition() const;
    float getRemainingPlaytime() const { return getLength() - getPosition(); }
    bool getActive() const { return mActive; }
    float getGain() const { return mGain; }
    AudioInstance* getInstance() const { return mInstance.get(); }

    /// Marks a track the mixer has replaced: it is dropped once it is silent.
    void retire() { mRetired = true; }
    bool getRetired() const { return mRetired; }

private:
    void applyGain();

    ZylEngine::Tools::RefPointer<AudioInstance> mInstance;
    float mFadeTime = 0.0f;
    float mFadeDuration = 0.0f;
    float mTargetGain = 1.0f;
    float mStartGain = 0.0f;
    float mStopAfterFade = 0.0f;
    float mGain = 1.0f;
    bool mActive = false;
    bool mRetired = false;
};

} // namespace ZylAudio
