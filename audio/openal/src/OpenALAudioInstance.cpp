/*
 * Drives one OpenAL source that plays either an attached whole buffer or a queue fed by a
 * streamer. setBuffer() and both setStream() overloads go through close(), which stops and empties
 * the source, so the two modes never overlap. play() registers the streamer with the stream thread
 * and stop() unregisters it, while pause() touches only the source. A null mSystem marks an
 * instance whose back-end is gone. The object lock is taken before the stream thread's lock, so
 * code that runs under the thread's lock must not ask for the object lock.
 */
#include "ZylOpenALAudio/OpenALAudioInstance.h"

#include <AL/al.h>

#include <cstdio>
#include <mutex>

#include "ZylAudio/AudioCodec.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylOpenALAudio/OpenALAudioBuffer.h"
#include "ZylOpenALAudio/OpenALAudioSystem.h"
#include "ZylOpenALAudio/OpenALStreamer.h"

namespace ZylOpenALAudio {

namespace {
using Lock = std::lock_guard<std::recursive_mutex>;
}

OpenALAudioInstance::OpenALAudioInstance(OpenALAudioSystem* system)
{
    Lock lock(OpenALAudioSystem::getObjectLock());
    if (!system)
        throw ZylEngine::Exception("Unable to create audio source");
    alGetError();
    alGenSources(1, &mSource);
    // A throwing constructor runs no destructor, so the instance is registered only after the
    // source exists; the back-end's list never holds a half-made one.
    if (alGetError() != AL_NO_ERROR) {
        mSource = 0;
        throw ZylEngine::Exception("Unable to create audio source");
    }
    mSystem = system;
    mSystem->addInstance(this);
}

OpenALAudioInstance::~OpenALAudioInstance()
{
    Lock lock(OpenALAudioSystem::getObjectLock());
    if (mSystem) {
        // The streamer has to go while mSource is still valid: its destructor stops the source and
        // empties the queue through getID() before deleting its buffers.
        close();
        if (mSource != 0)
            alDeleteSources(1, &mSource);
        mSource = 0;
        mSystem->removeInstance(this);
        mSystem = nullptr;
    }
    // The streamer is released before the stream its codec decodes from.
    mStreamer = nullptr;
    mStream = nullptr;
}

// Needs the stream thread to have ended already, because the streamer is dropped here without
// being unregistered. The caller has also erased this instance from its list.
void OpenALAudioInstance::detach()
{
    Lock lock(OpenALAudioSystem::getObjectLock());
    if (!mSystem)
        return;
    // OpenAL rejects a buffer change on a playing source, and it will not delete a buffer that is
    // still attached. Stopping and clearing here lets the back-end delete its buffers afterwards.
    alSourceStop(mSource);
    alSourcei(mSource, AL_BUFFER, 0);
    mStreamer = nullptr;
    alDeleteSources(1, &mSource);
    mSource = 0;
    mSystem = nullptr;
}

// alGetError() returns the stored error and clears it. Callers therefore clear an older error
// first, so that the text is printed only for their own calls.
void OpenALAudioInstance::report(const char* text) const
{
    if (alGetError() != AL_NO_ERROR)
        std::printf("%s", text);
}

void OpenALAudioInstance::setRange(float nearDistance, float farDistance)
{
    Lock lock(OpenALAudioSystem::getObjectLock());
    if (!mSystem)
        return;
    alGetError();
    // Under the back-end's linear clamped model a rolloff of 1 gives full gain up to nearDistance
    // and silence from farDistance on. With 10 and 50, a source 30 away gets 1 - (30 - 10) / (50 -
    // 10) = 0.5.
    alSourcef(mSource, AL_REFERENCE_DISTANCE, nearDistance);
    alSourcef(mSource, AL_MAX_DISTANCE, farDistance);
    alSourcef(mSource, AL_ROLLOFF_FACTOR, 1.0f);
    report("OPENAL ERROR: Error in setRange");
}

void OpenALAudioInstance::setBuffer(ZylAudio::AudioBuffer* buffer)
{
    Lock lock(OpenALAudioSystem::getObjectLock());
    close();
    if (!mSystem || !buffer)
        return;
    auto* alBuffer = dynamic_cast<OpenALAudioBuffer*>(buffer);
    // close() has already dropped the old sound, so null, a buffer of another type or one without
    // an OpenAL name leaves the source empty.
    if (!alBuffer || alBuffer->getID() == 0)
        return;
    mBuffer = buffer;
    alGetError();
    alSourcei(mSource, AL_BUFFER, static_cast<ALint>(alBuffer->getID()));
    report("OPENAL ERROR: Error in setBuffer");
    // A stream turns OpenAL's own looping off; a whole buffer loops through it again.
    alSourcei(mSource, AL_LOOPING, mLooping.load() ? AL_TRUE : AL_FALSE);
}

void OpenALAudioInstance::setGain(float gain)
{
    Lock lock(OpenALAudioSystem::getObjectLock());
    if (!mSystem)
        return;
    alGetError();
    alSourcef(mSource, AL_GAIN, gain);
    report("OPENAL ERROR: Error in setGain");
}

void OpenALAudioInstance::setPitch(float pitch)
{
    Lock lock(OpenALAudioSystem::getObjectLock());
    if (!mSystem)
        return;
    alGetError();
    alSourcef(mSource, AL_PITCH, pitch);
    report("OPENAL ERROR: Error in setPitch");
}

void OpenALAudioInstance::setPosition(const ZylEngine::Math::Vector3& v)
{
    Lock lock(OpenALAudioSystem::getObjectLock());
    if (!mSystem)
        return;
    const ALfloat values[3] = {v.x, v.y, v.z};
    alGetError();
    alSourcefv(mSource, AL_POSITION, values);
    report("OPENAL ERROR: Error in setPosition");
}

void OpenALAudioInstance::setDirection(const ZylEngine::Math::Vector3& v)
{
    Lock lock(OpenALAudioSystem::getObjectLock());
    if (!mSystem)
        return;
    const ALfloat values[3] = {v.x, v.y, v.z};
    alSourcefv(mSource, AL_DIRECTION, values);
}

void OpenALAudioInstance::setVelocity(const ZylEngine::Math::Vector3& v)
{
    Lock lock(OpenALAudioSystem::getObjectLock());
    if (!mSystem)
        return;
    const ALfloat values[3] = {v.x, v.y, v.z};
    alGetError();
    alSourcefv(mSource, AL_VELOCITY, values);
    report("OPENAL ERROR: Error in setVelocity");
}

void OpenALAudioInstance::setLooping(bool looping)
{
    Lock lock(OpenALAudioSystem::getObjectLock());
    // Stored even without a back-end, and atomic because the streamer reads it on the stream
    // thread without the object lock.
    mLooping.store(looping);
    if (!mSystem)
        return;
    alGetError();
    // A streaming source loops through its streamer, never through OpenAL's own looping
    // (a queue that loops would replay the four buffers instead of the stream).
    alSourcei(mSource, AL_LOOPING, (looping && !mStreamer) ? AL_TRUE : AL_FALSE);
    report("OPENAL ERROR: Error in setLooping");
}

bool OpenALAudioInstance::getPlaying() const
{
    Lock lock(OpenALAudioSystem::getObjectLock());
    if (!mSystem)
        return false;
    ALint state = 0;
    alGetSourcei(mSource, AL_SOURCE_STATE, &state);
    // A paused source counts as not playing.
    return state == AL_PLAYING;
}

float OpenALAudioInstance::getLength() const { return mBuffer ? mBuffer->getLength() : 0.0f; }

float OpenALAudioInstance::getStreamPosition() const
{
    Lock lock(OpenALAudioSystem::getObjectLock());
    if (!mSystem)
        return 0.0f;
    ALfloat seconds = 0.0f;
    alGetSourcef(mSource, AL_SEC_OFFSET, &seconds);
    return seconds;
}

void OpenALAudioInstance::pause()
{
    Lock lock(OpenALAudioSystem::getObjectLock());
    if (mSystem)
        alSourcePause(mSource);
}

void OpenALAudioInstance::play()
{
    Lock lock(OpenALAudioSystem::getObjectLock());
    if (!mSystem)
        return;
    // The thread refills only registered streamers, so without this the source would fall silent
    // after its queued buffers. Repeated calls are harmless because addStreamer() skips
    // duplicates.
    if (mStreamer && mSystem->getStreamThread())
        mSystem->getStreamThread()->addStreamer(mStreamer);
    // A buffer that is not loaded yet makes this call do nothing to the source; no later start is
    // remembered here.
    if (!mBuffer || mBuffer->isLoaded())
        alSourcePlay(mSource);
}

void OpenALAudioInstance::stop()
{
    Lock lock(OpenALAudioSystem::getObjectLock());
    if (!mSystem)
        return;
    // Unregistering comes before the stop: update() restarts a source it finds stopped, so a
    // streamer still registered could set it playing again. removeStreamer() also waits for a
    // running refill cycle to finish.
    if (mStreamer && mSystem->getStreamThread())
        mSystem->getStreamThread()->removeStreamer(mStreamer);
    alSourceStop(mSource);
}

// Returns the source to its empty state before a new sound or deletion. It also works after
// teardown, when stop() returns early and only the references are dropped.
void OpenALAudioInstance::close()
{
    Lock lock(OpenALAudioSystem::getObjectLock());
    stop();
    // Mended: the source kept the old buffer attached, so a stream could not queue its
    // buffers on it and the old buffer could not be deleted while the source lived.
    if (mSystem)
        alSourcei(mSource, AL_BUFFER, 0);
    mBuffer = nullptr;
    // stop() has normally unregistered the streamer already; removeStreamer() ignores one it does
    // not find.
    if (mStreamer) {
        if (mSystem && mSystem->getStreamThread())
            mSystem->getStreamThread()->removeStreamer(mStreamer);
        mStreamer = nullptr;
    }
}

void OpenALAudioInstance::setStream(const std::string& path)
{
    try {
        const std::string extension = ZylEngine::Tools::GetStringFileExtension(path);
        // Mended: the old stream used to be released while its streamer could still be
        // decoding from it; the old streamer is now stopped and freed first.
        close();
        mStream = nullptr;
        auto* manager = dynamic_cast<ZylEngine::Services::ResourceManager*>(
            ZylEngine::Core::Get().getService("ResourceManager"));
        if (!manager)
            throw ZylEngine::Exception("The service ResourceManager is not a resource manager");
        // mStream holds the resource stream while the codec reads it. The overload called next
        // stores no reference of its own, and its second close() finds nothing left to stop.
        mStream = manager->getResourceStream(path);
        setStream(mStream, extension);
    } catch (const ZylEngine::Exception& e) {
        throw ZylEngine::Exception("Error while opening audio stream from file " + path + ": " + e.getMessage());
    }
}

// Prepares the queue but does not start it; playback waits for play(). If the codec or the
// streamer throws, mStreamer stays null and the source stays empty.
void OpenALAudioInstance::setStream(ZylEngine::Base::Stream* stream, const std::string& extension)
{
    Lock lock(OpenALAudioSystem::getObjectLock());
    close();
    if (!mSystem)
        throw ZylEngine::Exception("The audio system of this source is gone");
    if (!stream)
        throw ZylEngine::Exception("No stream to play");
    ZylEngine::Tools::RefPointer<ZylAudio::AudioCodec> codec(ZylAudio::AudioCodec::create(extension));
    codec->prepare(stream);
    // Only OpenAL's flag is cleared; mLooping keeps the caller's wish for the streamer to read.
    alSourcei(mSource, AL_LOOPING, AL_FALSE);
    mStreamer = new OpenALStreamer(this, codec);
}

} // namespace ZylOpenALAudio
