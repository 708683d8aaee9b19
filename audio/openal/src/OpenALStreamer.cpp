/*
 * Feeds streaming sources from a background thread. A streamer's constructor decodes and queues
 * the first buffers on the calling thread; once play() has registered it, run() calls update()
 * about every 10 ms to take back played buffers, refill them from the codec and queue them again.
 * The thread keeps plain pointers, so a streamer must be removed before it is freed. Because
 * removeStreamer() takes the lock held during a cycle, no update of that streamer is running once
 * it returns.
 */
#include "ZylOpenALAudio/OpenALStreamer.h"

#include <AL/al.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "ZylEngine/Exception.h"
#include "ZylEngine/Platform/Timer.h"
#include "ZylOpenALAudio/OpenALAudioBuffer.h"
#include "ZylOpenALAudio/OpenALAudioInstance.h"

namespace ZylOpenALAudio {

OpenALStreamer::OpenALStreamer(OpenALAudioInstance* instance, ZylAudio::AudioCodec* codec)
    : mInstance(instance), mCodec(codec), mData(BufferSize)
{
    const int channels = codec->getChannels();
    // The value of getBitRate() is used as bits per sample: 2 channels of 16 give a 4-byte frame.
    const int bits = codec->getBitRate();
    int bytesPerSecond = 0;
    if (!getOpenALFormat(channels, bits, codec->getSampleRate(), mFormat, bytesPerSecond) || bytesPerSecond <= 0)
        throw ZylEngine::Exception("Invalid stream format");
    mFrameSize = channels * bits / 8;
    alGetError();
    alGenBuffers(BufferCount, mBuffers);
    if (alGetError() != AL_NO_ERROR) {
        std::fill(std::begin(mBuffers), std::end(mBuffers), 0u);
        throw ZylEngine::Exception("Unable to create audio stream buffers");
    }
    // All four buffers are queued even when the stream ends early, the rest being empty; update()
    // relies on this when it waits for four processed buffers.
    const int filled = fillBuffers(mBuffers, BufferCount, mData.data(), mFormat, mEndOfStream);
    alSourceQueueBuffers(mInstance->getID(), filled, mBuffers);
}

OpenALStreamer::~OpenALStreamer()
{
    const ALuint source = mInstance->getID();
    if (source != 0) {
        // Stopped, every queued buffer counts as processed; detaching the queue returns them all.
        alSourceStop(source);
        alSourcei(source, AL_BUFFER, 0);
    }
    // alGenBuffers gives all the names or none, so the first one speaks for all four.
    if (mBuffers[0] != 0)
        alDeleteBuffers(BufferCount, mBuffers);
}

// Fills the named buffers in order through one scratch block, which can be reused because
// alBufferData copies it. At 176400 bytes per second a buffer of 16192 bytes lasts about 92 ms,
// and four about 367 ms. Once the stream ends, the remaining buffers get zero bytes, yet the
// result is still count.
int OpenALStreamer::fillBuffers(const unsigned int* names, int count, char* data, int format, bool& endOfStream)
{
    endOfStream = false;
    const int sampleRate = mCodec->getSampleRate();
    for (int i = 0; i < count; ++i) {
        int filled = 0;
        // Mended: a codec that kept failing used to keep this loop (on the stream thread, under
        // its lock) running for ever; a bounded run of failures now ends the stream.
        int failures = 0;
        while (!endOfStream && filled < BufferSize) {
            const int got = mCodec->decode(BufferSize - filled, data + filled);
            if (got == 0) {
                endOfStream = true;
                break;
            }
            // A negative result or one larger than the space asked for counts as a failure and
            // adds nothing to filled.
            if (got < 0 || got > BufferSize - filled) {
                if (++failures >= MaxConsecutiveDecodeErrors) {
                    endOfStream = true;
                    mDecodeFailed = true;
                    std::fprintf(stderr, "Audio stream ended after %d consecutive decoding errors\n", failures);
                    break;
                }
                continue;
            }
            // Only an unbroken run ends the stream: 63 failures followed by one good decode start
            // again from 0.
            failures = 0;
            filled += got;
        }
        // Only whole sample frames reach OpenAL.
        alBufferData(names[i], format, data, filled - filled % mFrameSize, sampleRate);
    }
    return count;
}

bool OpenALStreamer::update(float seconds)
{
    mStreamPosition.store(mStreamPosition.load() + seconds);
    const ALuint source = mInstance->getID();
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    if (processed <= 0)
        return false;
    if (mEndOfStream) {
        // Nothing more is queued after the end, so the stream has played out when all four buffers
        // are processed; three still gives false. A codec that kept failing is not rewound even
        // when looping is on.
        if (!mInstance->getLooping() || mDecodeFailed)
            return processed >= BufferCount;
        // The rewind happens as soon as a played buffer comes free, so the new start is queued
        // behind the tail that is still playing.
        mCodec->reset();
        mStreamPosition.store(0.0f);
    }
    processed = std::min<ALint>(processed, BufferCount);
    ALuint names[BufferCount] = {0, 0, 0, 0};
    alSourceUnqueueBuffers(source, processed, names);
    fillBuffers(names, processed, mData.data(), mFormat, mEndOfStream);
    // Buffers come off the queue oldest first and go back in the order they were filled, which
    // keeps the sound in sequence.
    alSourceQueueBuffers(source, processed, names);
    // A source that ran dry before this refill has stopped; a paused one stays paused.
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state == AL_STOPPED)
        alSourcePlay(source);
    return false;
}

// Stopping here, in the derived destructor, ends run() while the lock and the list it uses still
// exist.
OpenALStreamThread::~OpenALStreamThread() { signal(true); }

void OpenALStreamThread::addStreamer(OpenALStreamer* streamer)
{
    std::lock_guard<ZylEngine::Platform::Mutex> lock(mLock);
    if (std::find(mStreamers.begin(), mStreamers.end(), streamer) == mStreamers.end())
        mStreamers.push_back(streamer);
}

void OpenALStreamThread::removeStreamer(OpenALStreamer* streamer)
{
    std::lock_guard<ZylEngine::Platform::Mutex> lock(mLock);
    auto it = std::find(mStreamers.begin(), mStreamers.end(), streamer);
    if (it != mStreamers.end())
        mStreamers.erase(it);
}

bool OpenALStreamThread::hasStreamer(OpenALStreamer* streamer)
{
    std::lock_guard<ZylEngine::Platform::Mutex> lock(mLock);
    return std::find(mStreamers.begin(), mStreamers.end(), streamer) != mStreamers.end();
}

size_t OpenALStreamThread::getStreamerCount()
{
    std::lock_guard<ZylEngine::Platform::Mutex> lock(mLock);
    return mStreamers.size();
}

void OpenALStreamThread::run()
{
    ZylEngine::Platform::Timer timer;
    while (!getSignaled()) {
        // The sleep is outside the lock, so the main thread can register and remove streamers
        // meanwhile. The flag is tested again because the signal may arrive during the wait.
        sleep(10);
        if (getSignaled())
            break;
        std::lock_guard<ZylEngine::Platform::Mutex> lock(mLock);
        const double elapsed = timer.getDeltaSeconds(true);
        const auto start = std::chrono::steady_clock::now();
        for (OpenALStreamer* streamer : mStreamers) {
            // Catching per streamer lets the others still be refilled in this cycle when one
            // throws.
            try {
                streamer->update(static_cast<float>(elapsed));
            } catch (const ZylEngine::Exception& e) {
                std::fprintf(stderr, "Audio stream update failed: %s\n", e.getMessage().c_str());
            }
        }
        mLastCycleSeconds.store(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        mCycles.fetch_add(1);
    }
}

} // namespace ZylOpenALAudio
