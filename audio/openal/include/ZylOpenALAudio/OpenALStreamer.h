#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "ZylAudio/AudioCodec.h"
#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Platform/Mutex.h"
#include "ZylEngine/Platform/Thread.h"
#include "ZylEngine/Tools/RefPointer.h"

namespace ZylOpenALAudio {

class OpenALAudioInstance;

/// Keeps four OpenAL buffers queued on a streaming source and refills each one from the
/// codec once OpenAL has played it. Updated by the stream thread under its lock.
class OpenALStreamer : public ZylEngine::Base::RefCounted {
public:
    static constexpr int BufferCount = 4;
    /// Bytes of one buffer's fill.
    static constexpr int BufferSize = 16192;
    /// Consecutive failed decode calls after which a fill treats the stream as ended.
    static constexpr int MaxConsecutiveDecodeErrors = 64;

    /// Fills and queues the four buffers; throws "Invalid stream format" for a codec that
    /// does not give 1 or 2 channels of 8 or 16 bits.
    OpenALStreamer(OpenALAudioInstance* instance, ZylAudio::AudioCodec* codec);
    ~OpenALStreamer() override;

    /// One refill step; true once a stream that does not loop has played out.
    bool update(float seconds);
    float getStreamPosition() const { return mStreamPosition.load(); }
    bool getEndOfStream() const { return mEndOfStream; }
    /// True when the last fill ended because the codec kept failing.
    bool getDecodeFailed() const { return mDecodeFailed; }
    const unsigned int* getBufferNames() const { return mBuffers; }

private:
    int fillBuffers(const unsigned int* names, int count, char* data, int format, bool& endOfStream);

    unsigned int mBuffers[BufferCount] = {0, 0, 0, 0};
    OpenALAudioInstance* mInstance;
    ZylEngine::Tools::RefPointer<ZylAudio::AudioCodec> mCodec;
    std::vector<char> mData;
    int mFormat = 0;
    int mFrameSize = 1;
    bool mEndOfStream = false;
    bool mDecodeFailed = false;
    std::atomic<float> mStreamPosition{0.0f};
};

/// The one thread of the audio back-end: every 10 ms it refills every registered streamer
/// under its lock. The main thread registers and unregisters streamers under the same lock.
class OpenALStreamThread : public ZylEngine::Platform::Thread {
public:
    OpenALStreamThread() = default;
    /// Stops the thread and waits for it.
    ~OpenALStreamThread() override;

    /// Appends the streamer unless it is already registered.
    void addStreamer(OpenALStreamer* streamer);
    /// Removes the streamer if it is registered.
    void removeStreamer(OpenALStreamer* streamer);
    bool hasStreamer(OpenALStreamer* streamer);
    size_t getStreamerCount();
    /// Held by the thread for each cycle; re-entrant.
    ZylEngine::Platform::Mutex& getLock() { return mLock; }
    /// Seconds the last cycle spent refilling (under the lock).
    double getLastCycleSeconds() const { return mLastCycleSeconds.load(); }
    unsigned long getCycleCount() const { return mCycles.load(); }

protected:
    void run() override;

private:
    ZylEngine::Platform::Mutex mLock;
    std::vector<OpenALStreamer*> mStreamers;
    std::atomic<double> mLastCycleSeconds{0.0};
    std::atomic<unsigned long> mCycles{0};
};

} // namespace ZylOpenALAudio
