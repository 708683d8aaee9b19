#include "ZylAudio/MusicTrack.h"

#include <algorithm>

#include "ZylAudio/AudioSystem.h"

namespace ZylAudio {

namespace {
float globalMusicVolume()
{
    AudioSystem* system = AudioSystem::GetPointer();
    return system ? system->getGlobalMusicVolume() : 1.0f;
}
} // namespace

MusicTrack::MusicTrack(AudioInstance* instance) : mInstance(instance) {}

MusicTrack::~MusicTrack() = default;

void MusicTrack::applyGain()
{
    if (mInstance)
        mInstance->setGain(globalMusicVolume() * mGain);
}

void MusicTrack::fadeIn(float seconds)
{
    mTargetGain = 1.0f;
    mStartGain = 0.0f;
    mGain = 0.0f;
    applyGain();
    mFadeDuration = seconds;
    mFadeTime = 0.0f;
}

void MusicTrack::fadeOut(float seconds, bool stop)
{
    // Mended: a fade-out began at full gain whatever gain the track had come to, so a track
    // stopped, paused or replaced during its fade-in (or before its first step, while still
    // silent) jumped to full level before it faded: a burst, at the start of the next music.
    // It now fades down from where it is, and a track already silent ends its fade at once.
    mTargetGain = 0.0f;
    mStartGain = mGain;
    applyGain();
    mFadeTime = 0.0f;
    mStopAfterFade = stop ? 1.0f : 0.0f;
    mFadeDuration = seconds;
    if (mGain == 0.0f) {
        if (stop)
            mActive = false;
        else if (mInstance)
            mInstance->pause();
    }
}

void MusicTrack::setMusic(AudioBuffer* buffer)
{
    if (!mInstance)
        return;
    mInstance->setBuffer(buffer);
    mInstance->setGain(mGain);
}

void MusicTrack::update(float seconds)
{
    if (mGain == mTargetGain)
        return;
    // Mended: the step from silence played the instance even while it was playing, and a
    // playing source that is played again starts over from its first sample (the first step of
    // every fade-in after `play`, on a busy machine a whole frame into the sound). Only a
    // paused or ended instance is played again.
    if (mGain == 0.0f && mInstance && !mInstance->getPlaying())
        mInstance->play();
    mFadeTime = std::min(mFadeTime + seconds, mFadeDuration);
    const float progress = mFadeDuration > 0.0f ? mFadeTime / mFadeDuration : 1.0f;
    mGain = mStartGain + progress * (mTargetGain - mStartGain);
    applyGain();
    if (mGain == 0.0f) {
        if (mStopAfterFade != 0.0f)
            mActive = false;
        else if (mInstance)
            mInstance->pause();
    }
}

void MusicTrack::play()
{
    if (mInstance)
        mInstance->play();
    mActive = true;
}

void MusicTrack::stop()
{
    if (mInstance)
        mInstance->pause();
    mActive = false;
}

void MusicTrack::pause()
{
    if (mInstance)
        mInstance->pause();
}

void MusicTrack::resume()
{
    if (mInstance)
        mInstance->play();
}

bool MusicTrack::getPlaying() const { return mInstance && mInstance->getPlaying(); }

float MusicTrack::getLength() const { return mInstance ? mInstance->getLength() : 0.0f; }

float MusicTrack::getPosition() const { return mInstance ? mInstance->getStreamPosition() : 0.0f; }

} // namespace ZylAudio
