// Streaming sources and the stream thread on OpenAL Soft's null device.

#include <gtest/gtest.h>

#include <AL/al.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "../../tests/support/AudioTestSupport.h"
#include "ZylAudio/AudioCodec.h"
#include "ZylAudioCodecs/ZylAudioCodecsExtension.h"
#include "ZylEngine/Exception.h"
#include "ZylOpenALAudio/OpenALAudioBuffer.h"
#include "ZylOpenALAudio/OpenALAudioInstance.h"
#include "ZylOpenALAudio/OpenALAudioSystem.h"
#include "ZylOpenALAudio/OpenALStreamer.h"
#include "ZylOpenALAudio/ZylOpenALAudioExtension.h"

using namespace AudioTest;
using ZylOpenALAudio::OpenALAudioInstance;
using ZylOpenALAudio::OpenALAudioSystem;
using ZylOpenALAudio::OpenALStreamer;
using ZylOpenALAudio::OpenALStreamThread;

namespace {

/// A codec of 16-bit stereo that fails every decode.
class FailingCodec : public ZylAudio::AudioCodec {
public:
    static ZylAudio::AudioCodec* create() { return new FailingCodec(); }
    int getChannels() const override { return 2; }
    int getBitRate() const override { return 16; }
    int getSampleRate() const override { return 44100; }
    int decode(int, char*) override
    {
        ++calls;
        return -1;
    }
    static inline std::atomic<int> calls{0};
};

/// A codec of 3 channels, which OpenAL cannot stream.
class SurroundCodec : public ZylAudio::AudioCodec {
public:
    static ZylAudio::AudioCodec* create() { return new SurroundCodec(); }
    int getChannels() const override { return 3; }
    int getBitRate() const override { return 16; }
    int getSampleRate() const override { return 44100; }
};

class StreamingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        useNullDevice();
        ZylOpenALAudio::OpenALAudioLibrary_Initialize(*env.core);
        ZylAudioCodecs::ZylAudioCodecsLibrary_Initialize(*env.core);
        system = new OpenALAudioSystem();
    }

    RefPointer<OpenALAudioInstance> newInstance()
    {
        return RefPointer<OpenALAudioInstance>(dynamic_cast<OpenALAudioInstance*>(system->createAudioInstance()));
    }

    OpenALStreamThread& thread() { return *system->getStreamThread(); }

    /// One refill step of the streamer with the thread held off.
    bool updateHeld(OpenALStreamer* streamer)
    {
        std::lock_guard<ZylEngine::Platform::Mutex> lock(thread().getLock());
        return streamer->update(0.0f);
    }

    bool waitUntil(const std::function<bool()>& done, double seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    CoreEnvironment env;
    RefPointer<OpenALAudioSystem> system;
};

std::vector<ALint> queuedSizes(OpenALStreamer* streamer)
{
    std::vector<ALint> sizes;
    for (int i = 0; i < OpenALStreamer::BufferCount; ++i) {
        ALint size = -1;
        alGetBufferi(streamer->getBufferNames()[i], AL_SIZE, &size);
        sizes.push_back(size);
    }
    return sizes;
}

} // namespace

TEST_F(StreamingTest, AThreeSecondOggPlaysOutThroughTheQueue)
{
    auto instance = newInstance();
    instance->setStream("track3s.ogg");
    OpenALStreamer* streamer = instance->getStreamer();
    ASSERT_NE(streamer, nullptr);
    ALint queued = 0;
    alGetSourcei(instance->getID(), AL_BUFFERS_QUEUED, &queued);
    EXPECT_EQ(queued, 4);
    EXPECT_EQ(queuedSizes(streamer), std::vector<ALint>(4, OpenALStreamer::BufferSize));
    EXPECT_FALSE(thread().hasStreamer(streamer)); // registered by play only

    const auto start = std::chrono::steady_clock::now();
    instance->play();
    instance->play();
    EXPECT_TRUE(thread().hasStreamer(streamer));
    EXPECT_EQ(thread().getStreamerCount(), 1u);
    // Well past what the first four buffers hold (0.37 s): the thread refilled them.
    EXPECT_TRUE(waitUntil(
        [&] {
            std::lock_guard<ZylEngine::Platform::Mutex> lock(thread().getLock());
            return streamer->getStreamPosition() > 0.8f;
        },
        20.0));

    // The device plays in real time: the three seconds cannot end sooner (how much later
    // depends on the machine's load, and the deadline is generous).
    ASSERT_TRUE(waitUntil([&] { return !instance->getPlaying(); }, 30.0));
    const double played = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(played, 2.7);
    EXPECT_TRUE(streamer->getEndOfStream());
    EXPECT_TRUE(updateHeld(streamer));

    instance->stop();
    EXPECT_EQ(thread().getStreamerCount(), 0u);
}

TEST_F(StreamingTest, AStreamShorterThanOneBufferQueuesOnePartFilledAndThreeEmpty)
{
    auto instance = newInstance();
    instance->setStream("short.ogg");
    OpenALStreamer* streamer = instance->getStreamer();
    ASSERT_NE(streamer, nullptr);
    const auto sizes = queuedSizes(streamer);
    EXPECT_EQ(sizes[0], 2205 * 4);
    EXPECT_EQ(sizes[1], 0);
    EXPECT_EQ(sizes[2], 0);
    EXPECT_EQ(sizes[3], 0);
    EXPECT_TRUE(streamer->getEndOfStream());
    EXPECT_FALSE(updateHeld(streamer)); // nothing played yet

    instance->play();
    ASSERT_TRUE(waitUntil([&] { return !instance->getPlaying(); }, 20.0));
    EXPECT_TRUE(updateHeld(streamer));
}

TEST_F(StreamingTest, ALoopingStreamStartsAgainAfterItsEnd)
{
    auto instance = newInstance();
    instance->setStream("short.ogg");
    instance->setLooping(true);
    EXPECT_TRUE(instance->getLooping());
    instance->play();
    // The 0.05 s stream passes its end again and again: its position falls back to the start
    // (rewound on every loop) and it plays on. Under a slow stream thread the source may run dry
    // for a moment between refills, so playing is asked for once the loops are seen.
    int rewinds = 0;
    float last = 0.0f;
    ASSERT_TRUE(waitUntil(
        [&] {
            const float position = instance->getStreamer()->getStreamPosition();
            rewinds += position < last;
            last = position;
            return rewinds >= 2 && instance->getPlaying();
        },
        20.0));
    EXPECT_LT(instance->getStreamer()->getStreamPosition(), 0.2f);
    instance->setLooping(false);
    ASSERT_TRUE(waitUntil([&] { return !instance->getPlaying(); }, 20.0));
}

TEST_F(StreamingTest, StreamersRegisterOnceAndAdvanceTogether)
{
    auto first = newInstance();
    auto second = newInstance();
    first->setStream("track3s.ogg");
    second->setStream("vbr_stereo.ogg");
    OpenALStreamer* a = first->getStreamer();
    OpenALStreamer* b = second->getStreamer();
    {
        // Both join in one cycle.
        std::lock_guard<ZylEngine::Platform::Mutex> lock(thread().getLock());
        thread().addStreamer(a);
        thread().addStreamer(b);
        thread().addStreamer(a);
        EXPECT_EQ(thread().getStreamerCount(), 2u);
    }
    // Each cycle refills both under the thread's lock: seen under it, they are always level.
    EXPECT_TRUE(waitUntil(
        [&] {
            std::lock_guard<ZylEngine::Platform::Mutex> lock(thread().getLock());
            EXPECT_EQ(a->getStreamPosition(), b->getStreamPosition());
            return a->getStreamPosition() > 0.1f && thread().getCycleCount() > 5u;
        },
        20.0));
    thread().removeStreamer(a);
    thread().removeStreamer(a);
    EXPECT_EQ(thread().getStreamerCount(), 1u);
    EXPECT_TRUE(thread().hasStreamer(b));
    second->stop();
    EXPECT_EQ(thread().getStreamerCount(), 0u);
    EXPECT_GT(thread().getCycleCount(), 5u);
}

TEST_F(StreamingTest, ACodecThatKeepsFailingEndsTheStreamInsteadOfSpinning)
{
    ZylAudio::AudioCodec::addFactory("broken", &FailingCodec::create);
    ZylAudio::AudioCodec::addFactory("surround", &SurroundCodec::create);
    RefPointer<ZylEngine::IO::MemoryStream> stream(new ZylEngine::IO::MemoryStream());
    auto instance = newInstance();
    FailingCodec::calls = 0;
    instance->setStream(stream, "broken");
    OpenALStreamer* streamer = instance->getStreamer();
    ASSERT_NE(streamer, nullptr);
    EXPECT_TRUE(streamer->getDecodeFailed());
    EXPECT_EQ(FailingCodec::calls, OpenALStreamer::MaxConsecutiveDecodeErrors);
    instance->setLooping(true);
    instance->play();
    // The empty queue plays out at once; a looping stream whose codec failed does not rewind.
    ASSERT_TRUE(waitUntil([&] { return !instance->getPlaying(); }, 20.0));
    // A few more cycles of the stream thread pass without a further decode.
    const unsigned long cycles = thread().getCycleCount();
    ASSERT_TRUE(waitUntil([&] { return thread().getCycleCount() >= cycles + 3; }, 20.0));
    EXPECT_EQ(FailingCodec::calls, OpenALStreamer::MaxConsecutiveDecodeErrors);
    EXPECT_TRUE(updateHeld(streamer));
    instance->stop();

    try {
        instance->setStream(stream, "surround");
        ADD_FAILURE() << "streamed 3 channels";
    } catch (const ZylEngine::Exception& e) {
        EXPECT_EQ(e.getMessage(), "Invalid stream format");
    }
    EXPECT_EQ(instance->getStreamer(), nullptr);
}

TEST_F(StreamingTest, ReplacingAndClosingStreamsWhileTheThreadRuns)
{
    // Streams are swapped and dropped while the thread refills them; nothing is touched after
    // it is freed (checked by the sanitizers).
    auto instance = newInstance();
    for (int i = 0; i < 20; ++i) {
        instance->setStream(i % 2 ? "track3s.ogg" : "vbr_stereo.ogg");
        instance->play();
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        instance->setGain(0.5f);
        instance->pause();
        instance->play();
    }
    RefPointer<ZylOpenALAudio::OpenALAudioBuffer> buffer(dynamic_cast<ZylOpenALAudio::OpenALAudioBuffer*>(
        env.manager->getFileResource("AudioBuffer", "beep.wav")));
    instance->setBuffer(buffer);
    EXPECT_EQ(instance->getStreamer(), nullptr);
    EXPECT_EQ(thread().getStreamerCount(), 0u);
    instance->play();
    EXPECT_TRUE(instance->getPlaying());
}
