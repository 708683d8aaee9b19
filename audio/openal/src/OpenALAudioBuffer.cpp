/*
 * Keeps the samples of one sound in an OpenAL buffer object and maps channel and bit counts onto
 * OpenAL's formats. A buffer binds to the current back-end when it is constructed and registers
 * there. Its OpenAL name is then deleted by the destructor or by detach() in the back-end's
 * teardown, whichever comes first. Those steps and the upload hold the shared object lock, so the
 * back-end cannot vanish halfway.
 */
#include "ZylOpenALAudio/OpenALAudioBuffer.h"

#include <AL/al.h>

#include <climits>
#include <mutex>

#include "ZylEngine/Exception.h"
#include "ZylOpenALAudio/OpenALAudioSystem.h"

namespace ZylOpenALAudio {

// False leaves both outputs untouched, while an unusable rate still returns true, so callers must
// also test bytesPerSecond. Stereo 16 bit at 44100 Hz gives 44100 * 4 = 176400.
bool getOpenALFormat(int channels, int bitsPerSample, int sampleRate, int& format, int& bytesPerSecond)
{
    int bytesPerFrame = 0;
    if (channels == 1 && bitsPerSample == 8) {
        format = AL_FORMAT_MONO8;
        bytesPerFrame = 1;
    } else if (channels == 1 && bitsPerSample == 16) {
        format = AL_FORMAT_MONO16;
        bytesPerFrame = 2;
    } else if (channels == 2 && bitsPerSample == 8) {
        format = AL_FORMAT_STEREO8;
        bytesPerFrame = 2;
    } else if (channels == 2 && bitsPerSample == 16) {
        format = AL_FORMAT_STEREO16;
        bytesPerFrame = 4;
    } else {
        return false;
    }
    // A rate no device plays (0, negative, or one whose byte rate overflows) gives a byte rate of 0.
    bytesPerSecond = (sampleRate > 0 && sampleRate <= INT_MAX / 4) ? sampleRate * bytesPerFrame : 0;
    return true;
}

OpenALAudioBuffer::OpenALAudioBuffer()
{
    std::lock_guard<std::recursive_mutex> lock(OpenALAudioSystem::getObjectLock());
    mSystem = OpenALAudioSystem::GetOpenAL();
    if (!mSystem)
        return;
    alGetError();
    alGenBuffers(1, &mID);
    // A failed generation still registers the buffer, but with name 0, which makes setData()
    // return without uploading.
    if (alGetError() != AL_NO_ERROR)
        mID = 0;
    mSystem->addBuffer(this);
}

OpenALAudioBuffer::~OpenALAudioBuffer()
{
    std::lock_guard<std::recursive_mutex> lock(OpenALAudioSystem::getObjectLock());
    if (!mSystem)
        return;
    if (mID != 0)
        alDeleteBuffers(1, &mID);
    mSystem->removeBuffer(this);
}

void* OpenALAudioBuffer::factory(const ZylEngine::Tools::ValueMap&) { return new OpenALAudioBuffer(); }

// OpenALAudioSystem::close() has already taken this buffer off its list, so nothing is removed
// here.
void OpenALAudioBuffer::detach()
{
    std::lock_guard<std::recursive_mutex> lock(OpenALAudioSystem::getObjectLock());
    if (mSystem && mID != 0)
        alDeleteBuffers(1, &mID);
    mID = 0;
    mSystem = nullptr;
}

void OpenALAudioBuffer::setData(const void* data, int size, int channels, int bitsPerSample, int sampleRate)
{
    std::lock_guard<std::recursive_mutex> lock(OpenALAudioSystem::getObjectLock());
    if (mID == 0)
        return;
    int format = 0;
    int bytesPerSecond = 0;
    if (!getOpenALFormat(channels, bitsPerSample, sampleRate, format, bytesPerSecond) || bytesPerSecond <= 0)
        throw ZylEngine::Exception("Invalid sound format");
    if (size < 0 || (size > 0 && !data))
        throw ZylEngine::Exception("Error setting OpenAL audio buffer data");
    mLength = static_cast<float>(size) / static_cast<float>(bytesPerSecond);
    // OpenAL refuses data that ends inside a sample frame; a file cut short keeps its whole frames.
    const int frameSize = channels * bitsPerSample / 8;
    // With 4-byte frames, 10 bytes are cut to 8.
    size -= size % frameSize;
    alGetError();
    alBufferData(mID, format, data, size, sampleRate);
    if (alGetError() != AL_NO_ERROR)
        throw ZylEngine::Exception("Error setting OpenAL audio buffer data");
}

} // namespace ZylOpenALAudio
