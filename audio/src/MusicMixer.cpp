#include "ZylAudio/MusicMixer.h"

#include <algorithm>

#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Tools/StringTools.h"

namespace ZylAudio {

using ZylEngine::Tools::RefPointer;

namespace {

ZylEngine::Services::ResourceManager& resourceManager()
{
    auto* manager =
        dynamic_cast<ZylEngine::Services::ResourceManager*>(ZylEngine::Core::Get().getService("ResourceManager"));
    if (!manager)
        throw ZylEngine::Exception("The service ResourceManager is not a resource manager");
    return *manager;
}

void logEvent(const std::string& message)
{
    if (ZylEngine::Core* core = ZylEngine::Core::GetPointer())
        core->log(message, ZylEngine::Services::Event);
}

} // namespace

MusicMixer::MusicMixer(AudioSystem* audioSystem) : mAudioSystem(audioSystem) {}

MusicMixer::~MusicMixer() { clear(); }

AudioBuffer* MusicMixer::loadBuffer(const std::string& path, bool background)
{
    ZylEngine::Base::Resource* resource =
        resourceManager().getFileResource("AudioBuffer", path, background, ZylEngine::Base::TaskPriorityAverage, nullptr);
    return dynamic_cast<AudioBuffer*>(resource);
}

void MusicMixer::retireTrack(MusicTrack* track, float fadeSeconds, bool fade)
{
    if (!track)
        return;
    if (fade)
        track->fadeOut(fadeSeconds, false);
    track->retire();
}

void MusicMixer::startImmediateMusic(const std::string& path, float fadeSeconds)
{
    // Mended: the sound is loaded before anything changes, so a file that cannot be loaded
    // leaves the playlist and the current immediate music playing as they were instead of
    // fading them out for a track that never starts.
    RefPointer<AudioBuffer> buffer(loadBuffer(path, false));
    if (mPlaylistTrack)
        mPlaylistTrack->fadeOut(fadeSeconds, false);
    // Mended: the replaced immediate track used to stay in the track list, paused but holding
    // its source and its decoded sound until `clear`; it is now dropped once it is silent.
    if (mImmediateTrack)
        retireTrack(mImmediateTrack, fadeSeconds, mImmediateTrack->getPlaying());
    RefPointer<MusicTrack> track(new MusicTrack(mAudioSystem->createAudioInstance()));
    mImmediateTrack = track;
    track->setMusic(buffer);
    // Mended: the source was played before its fade-in set the gain to silence, so every mixing
    // period the back-end began between the two calls (a main thread held up there) mixed it at
    // the unscaled gain its buffer was set with: a burst at full level, louder than the music
    // volume, at the start of a fade-in. It now plays from silence, as a playlist track does.
    track->fadeIn(fadeSeconds);
    track->play();
    mPlaylistPlaying = false;
    mTracks.push_back(track);
}

void MusicMixer::stopImmediateMusic(float fadeSeconds)
{
    if (mImmediateTrack) {
        mImmediateTrack->fadeOut(fadeSeconds, true);
        mImmediateTrack = nullptr;
    }
    mPlaylistPlaying = true;
    if (mPlaylistTrack)
        mPlaylistTrack->fadeIn(fadeSeconds);
}

void MusicMixer::pauseImmediateMusic(float fadeSeconds)
{
    if (mImmediateTrack)
        mImmediateTrack->fadeOut(fadeSeconds, false);
    mPlaylistPlaying = true;
    if (mPlaylistTrack)
        mPlaylistTrack->fadeIn(fadeSeconds);
}

void MusicMixer::resumeImmediateMusic(float fadeSeconds)
{
    mPlaylistPlaying = false;
    if (mPlaylistTrack)
        mPlaylistTrack->fadeOut(fadeSeconds, false);
    if (mImmediateTrack)
        mImmediateTrack->fadeIn(fadeSeconds);
}

void MusicMixer::setBackgroundPlaylist(const std::string& path, bool random, float fadeSeconds)
{
    if (path == mPlaylistName)
        return;
    // Mended: the name used to be taken before the file was read, so a playlist that failed
    // to read could never be tried again under the same path. The mixer now changes only
    // once the whole file has been read.
    std::vector<std::string> playlist;
    {
        RefPointer<ZylEngine::Base::Stream> stream(resourceManager().getResourceStream(path));
        while (!stream->getEndOfStream()) {
            std::string line = ZylEngine::Tools::TrimString(stream->readLine(), " \t\r\n");
            if (!line.empty())
                playlist.push_back(std::move(line));
        }
    }
    mCurrentTrack = 0;
    mPlaylistName = path;
    mPlaylist = std::move(playlist);
    mRandom = random;
    mPlaylistFade = fadeSeconds;
    mNextBuffer = nullptr;
}

void MusicMixer::startBackgroundPlaylist(float, bool) { mPlaylistPlaying = true; }

void MusicMixer::pauseBackgroundPlaylist(float) { mPlaylistPlaying = false; }

void MusicMixer::resumeBackgroundPlaylist(float) { mPlaylistPlaying = true; }

void MusicMixer::stopBackgroundPlaylist(float fadeSeconds)
{
    mPlaylistPlaying = false;
    mCurrentTrack = 0;
    if (mPlaylistTrack) {
        mPlaylistTrack->fadeOut(fadeSeconds, true);
        mPlaylistTrack = nullptr;
        mNextBuffer = nullptr;
    }
}

void MusicMixer::playSound(AudioBuffer* buffer, const ZylEngine::Math::Vector3& position, float nearDistance,
                           float farDistance)
{
    try {
        RefPointer<AudioInstance> instance(mAudioSystem->createAudioInstance());
        if (!instance)
            return;
        instance->setBuffer(buffer);
        instance->setPosition(position);
        instance->setRange(nearDistance, farDistance);
        instance->setGain(1.0f);
        instance->play();
        mSounds.push_back(instance);
    } catch (const ZylEngine::Exception& e) {
        logEvent("Exception in MusicMixer::playSound - " + e.getMessage());
    }
}

void MusicMixer::playSound(const std::string& path, const ZylEngine::Math::Vector3& position, float nearDistance,
                           float farDistance)
{
    try {
        playSound(loadBuffer(path, false), position, nearDistance, farDistance);
    } catch (const ZylEngine::Exception& e) {
        logEvent("Exception in MusicMixer::playSound - " + e.getMessage());
    }
}

void MusicMixer::playSound(AudioBuffer* buffer, float gain)
{
    try {
        RefPointer<AudioInstance> instance(mAudioSystem->createAudioInstance());
        if (!instance)
            return;
        instance->setBuffer(buffer);
        instance->setGain(gain);
        instance->play();
        mSounds.push_back(instance);
    } catch (const ZylEngine::Exception& e) {
        logEvent("Exception in MusicMixer::playSound - " + e.getMessage());
    }
}

void MusicMixer::playSound(const std::string& path, float gain)
{
    try {
        playSound(loadBuffer(path, false), gain);
    } catch (const ZylEngine::Exception& e) {
        logEvent("Exception in MusicMixer::playSound - " + e.getMessage());
    }
}

void MusicMixer::requestNextBuffer()
{
    const int count = static_cast<int>(mPlaylist.size());
    int index;
    if (mRandom && count > 1) {
        do {
            index = static_cast<int>(mRandomGenerator.randomRange(0.0f, static_cast<float>(count)));
        } while (index == mCurrentTrack || index >= count || index < 0);
        mCurrentTrack = index;
    } else {
        index = mCurrentTrack;
        if (++mCurrentTrack >= count)
            mCurrentTrack = 0;
    }
    // A track that cannot be opened is logged and skipped: the next update asks for the one
    // after it instead of ending the frame with the exception.
    try {
        mNextBuffer = loadBuffer(mPlaylist[index], true);
    } catch (const ZylEngine::Exception& e) {
        logEvent("Exception in MusicMixer::update - " + e.getMessage());
        mNextBuffer = nullptr;
    }
}

void MusicMixer::update(float seconds)
{
    // Mended: one update's changes to the sources (every track's fade step, the start of the
    // next playlist track) were separate back-end calls that its mixer could mix between, so a
    // main thread held up inside the update let the old track fade for several mixing periods
    // before the new one was heard. They now reach the mix together.
    AudioSystem::Batch batch(mAudioSystem);
    // The list may grow while it is walked (nothing here starts a track, but stay safe).
    for (size_t i = 0; i < mTracks.size(); ++i) {
        RefPointer<MusicTrack> track = mTracks[i];
        track->update(seconds);
    }

    if (mPlaylistPlaying) {
        bool startNext = false;
        if (!mPlaylistTrack) {
            startNext = true;
        } else if (!mPlaylistTrack->getPlaying()) {
            mPlaylistTrack->fadeOut(mPlaylistFade, false);
            startNext = true;
        } else if (mPlaylistTrack->getRemainingPlaytime() < mPlaylistFade && !mPlaylistTrack->getFading()) {
            mPlaylistTrack->fadeOut(mPlaylistFade, false);
            startNext = true;
        }

        // A track whose load failed would keep the playlist waiting for ever; the next one is asked for.
        if (mNextBuffer && mNextBuffer->hasFailed())
            mNextBuffer = nullptr;
        if (!mNextBuffer && !mPlaylist.empty())
            requestNextBuffer();

        if (startNext && mNextBuffer && mNextBuffer->isLoaded()) {
            // A back-end out of sources is logged; the loaded track waits for a later update.
            RefPointer<AudioInstance> instance;
            try {
                instance = mAudioSystem->createAudioInstance();
            } catch (const ZylEngine::Exception& e) {
                logEvent("Exception in MusicMixer::update - " + e.getMessage());
            }
            if (instance) {
                RefPointer<MusicTrack> track(new MusicTrack(instance));
                track->setMusic(mNextBuffer);
                track->fadeIn(mPlaylistFade);
                track->play();
                // Mended: the replaced playlist track is dropped once its fade-out has ended
                // instead of holding its source and decoded sound until `clear`.
                retireTrack(mPlaylistTrack, mPlaylistFade, false);
                mPlaylistTrack = track;
                mTracks.push_back(track);
                mNextBuffer = nullptr;
            }
        }
    }

    cleanup();
}

void MusicMixer::cleanup()
{
    mTracks.erase(std::remove_if(mTracks.begin(), mTracks.end(),
                                 [](const RefPointer<MusicTrack>& track) {
                                     if (!track->getActive())
                                         return true;
                                     return track->getRetired() && !track->getFading() &&
                                            (track->getGain() == 0.0f || !track->getPlaying());
                                 }),
                  mTracks.end());
    mSounds.erase(std::remove_if(mSounds.begin(), mSounds.end(),
                                 [](const RefPointer<AudioInstance>& sound) { return !sound->getPlaying(); }),
                  mSounds.end());
}

void MusicMixer::clear()
{
    mSounds.clear();
    mImmediateTrack = nullptr;
    mPlaylistTrack = nullptr;
    mTracks.clear();
}

} // namespace ZylAudio
