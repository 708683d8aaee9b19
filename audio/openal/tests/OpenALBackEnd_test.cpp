// The OpenAL back-end on OpenAL Soft's null device: buffers, sources, playing a decoded
// sound, streams from missing files, and the teardown order.

#include <gtest/gtest.h>

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "../../tests/support/AudioTestSupport.h"
#include "ZylAudioCodecs/ZylAudioCodecsExtension.h"
#include "ZylEngine/Exception.h"
#include "ZylOpenALAudio/OpenALAudioBuffer.h"
#include "ZylOpenALAudio/OpenALAudioInstance.h"
#include "ZylOpenALAudio/OpenALAudioSystem.h"
#include "ZylOpenALAudio/OpenALStreamer.h"
#include "ZylOpenALAudio/ZylOpenALAudioExtension.h"

using namespace AudioTest;
using ZylOpenALAudio::OpenALAudioBuffer;
using ZylOpenALAudio::OpenALAudioInstance;
using ZylOpenALAudio::OpenALAudioSystem;

namespace {

// Gives each test its own core environment and audio system, with the back-end and the codecs
// registered in the order an application would need: the class "AudioBuffer" and the file
// extensions must be known before a test loads a sound.
class OpenALTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first because constructing the OpenALAudioSystem below opens the device.
        useNullDevice();
        ZylOpenALAudio::OpenALAudioLibrary_Initialize(*env.core);
        ZylAudioCodecs::ZylAudioCodecsLibrary_Initialize(*env.core);
        // Constructed directly and not through the "OpenAL" factory; the AudioSystem base
        // constructor makes it the current one, so AudioSystem::Get() finds it.
        system = new OpenALAudioSystem();
    }

    OpenALAudioInstance* newInstance()
    {
        // The system hands back a base class pointer; the cast yields null if it is of another
        // type. Tests put the result in a RefPointer to hold it.
        return dynamic_cast<OpenALAudioInstance*>(system->createAudioInstance());
    }

    OpenALAudioBuffer* loadBuffer(const std::string& path)
    {
        return dynamic_cast<OpenALAudioBuffer*>(env.manager->getFileResource("AudioBuffer", path));
    }

    CoreEnvironment env;
    // Declared after env so that it is destroyed first, while the core still exists.
    RefPointer<OpenALAudioSystem> system;
};

} // namespace

TEST_F(OpenALTest, OpensTheDeviceAndRegistersTheBufferClass)
{
    EXPECT_NE(system->getDevice(), nullptr);
    EXPECT_EQ(alcGetCurrentContext(), system->getContext());
    EXPECT_EQ(&ZylAudio::AudioSystem::Get(), system.get());
    ALint model = 0;
    model = alGetInteger(AL_DISTANCE_MODEL);
    // In this model a source's gain falls in a straight line from its reference distance to its
    // maximum distance and stays constant outside that range.
    EXPECT_EQ(model, AL_LINEAR_DISTANCE_CLAMPED);
    // The system makes no buffers itself; they come from the class factory, as further down, or
    // from new.
    EXPECT_EQ(system->createAudioBuffer(), nullptr);

    // The listener: the direction's z is negated into OpenAL's at-vector, world up is up.
    system->setListenerPosition({1.0f, 2.0f, 3.0f});
    system->setListenerVelocity({0.5f, 0.0f, 0.0f});
    system->setListenerDirection({0.0f, 0.0f, 1.0f});
    // OpenAL returns the orientation as six floats, the at-vector followed by the up-vector.
    ALfloat position[3], velocity[3], orientation[6];
    alGetListenerfv(AL_POSITION, position);
    alGetListenerfv(AL_VELOCITY, velocity);
    alGetListenerfv(AL_ORIENTATION, orientation);
    EXPECT_EQ(std::vector<float>(position, position + 3), (std::vector<float>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(velocity[0], 0.5f);
    EXPECT_EQ(std::vector<float>(orientation, orientation + 6),
              (std::vector<float>{0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f}));
    RefPointer<OpenALAudioBuffer> buffer(env.factory().createAs<OpenALAudioBuffer>("AudioBuffer", {}));
    EXPECT_NE(buffer->getID(), 0u);
    EXPECT_EQ(buffer->getType(), "AudioBuffer");
    EXPECT_EQ(buffer->getClassName(), "AudioBuffer");
}

TEST_F(OpenALTest, SetDataGivesTheLengthOfEachFormat)
{
    struct Case {
        int size, channels, bits, rate;
        float seconds;
        ALint alBits;
    };
    // The length is size / (channels * bytes per sample * rate): 88200 / (1 * 2 * 44100) = 1 s,
    // 44100 / (2 * 1 * 22050) = 1 s and 44100 / (2 * 2 * 44100) = 0.25 s.
    const Case cases[] = {
        {88200, 1, 16, 44100, 1.0f, 16},
        {44100, 2, 8, 22050, 1.0f, 8},
        {22050, 1, 8, 22050, 1.0f, 8},
        {44100, 2, 16, 44100, 0.25f, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        RefPointer<OpenALAudioBuffer> buffer(new OpenALAudioBuffer());
        std::vector<char> data(static_cast<size_t>(c.size));
        buffer->setData(data.data(), c.size, c.channels, c.bits, c.rate);
        EXPECT_FLOAT_EQ(buffer->getLength(), c.seconds);
        ALint size = 0, bits = 0, channels = 0, frequency = 0;
        alGetBufferi(buffer->getID(), AL_SIZE, &size);
        alGetBufferi(buffer->getID(), AL_BITS, &bits);
        alGetBufferi(buffer->getID(), AL_CHANNELS, &channels);
        alGetBufferi(buffer->getID(), AL_FREQUENCY, &frequency);
        // Every size in the table is a whole number of frames, so OpenAL must report it unchanged.
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(bits, c.alBits);
        EXPECT_EQ(channels, c.channels);
        EXPECT_EQ(frequency, c.rate);
    }

    RefPointer<OpenALAudioBuffer> buffer(new OpenALAudioBuffer());
    std::vector<char> data(300);
    // Pairs of channels and bits. The first two fail on the channel count with a valid depth, the
    // last two on the depth with a valid channel count. The same buffer takes them all and is
    // filled afterwards, so a refusal must leave it usable.
    const std::pair<int, int> refused[] = {{3, 16}, {0, 16}, {2, 24}, {1, 32}};
    for (const auto& [channels, bits] : refused) {
        try {
            buffer->setData(data.data(), 300, channels, bits, 44100);
            ADD_FAILURE() << channels << " channels of " << bits << " bits accepted";
        } catch (const ZylEngine::Exception& e) {
            EXPECT_EQ(e.getMessage(), "Invalid sound format");
        }
    }
    // Data cut inside a frame keeps its whole frames instead of failing.
    buffer->setData(data.data(), 299, 2, 16, 44100);
    ALint size = 0;
    alGetBufferi(buffer->getID(), AL_SIZE, &size);
    // A stereo 16-bit frame has 4 bytes, so 299 bytes hold 74 whole frames, 74 * 4 = 296, and the
    // last 3 bytes are dropped.
    EXPECT_EQ(size, 296);
}

TEST_F(OpenALTest, ALoadedWavPlaysForItsLengthAndStops)
{
    RefPointer<OpenALAudioBuffer> buffer(loadBuffer("tone1s.wav"));
    // An assertion that ends the test, since the lengths and the playback below mean nothing
    // without loaded data.
    ASSERT_TRUE(buffer->isLoaded());
    EXPECT_FLOAT_EQ(buffer->getLength(), 1.0f);
    EXPECT_EQ(buffer->getChannels(), 1);
    EXPECT_EQ(buffer->getBitRate(), 16);

    RefPointer<OpenALAudioInstance> instance(newInstance());
    instance->setBuffer(buffer);
    EXPECT_EQ(instance->getBuffer(), buffer.get());
    EXPECT_FLOAT_EQ(instance->getLength(), 1.0f);
    instance->setGain(0.5f);
    instance->setPitch(1.0f);
    instance->setRange(1.0f, 50.0f);
    instance->setPosition({1.0f, 2.0f, 3.0f});
    instance->setVelocity({0.0f, 0.0f, 0.0f});
    instance->setDirection({0.0f, 0.0f, 1.0f});
    // Read back from the OpenAL source itself, to show that the setters reach it and do not just
    // store their values.
    ALfloat gain = 0, reference = 0, maximum = 0, rolloff = 0;
    alGetSourcef(instance->getID(), AL_GAIN, &gain);
    alGetSourcef(instance->getID(), AL_REFERENCE_DISTANCE, &reference);
    alGetSourcef(instance->getID(), AL_MAX_DISTANCE, &maximum);
    alGetSourcef(instance->getID(), AL_ROLLOFF_FACTOR, &rolloff);
    // Exact comparison works here because 0.5, 1 and 50 have exact float representations.
    EXPECT_EQ(gain, 0.5f);
    EXPECT_EQ(reference, 1.0f);
    EXPECT_EQ(maximum, 50.0f);
    // With a rolloff of 1 the linear model reaches silence at the maximum distance, here 50.
    EXPECT_EQ(rolloff, 1.0f);

    const auto start = std::chrono::steady_clock::now();
    instance->play();
    EXPECT_TRUE(instance->getPlaying());
    // Watched until it ends (a generous deadline for a loaded machine): its position moves on
    // while it plays, and the device, which plays in real time, cannot end its second of sound
    // sooner than a second after it began. How much later depends on the machine's load.
    float furthest = 0.0f;
    // The position is sampled inside the loop because it has to be seen while the source plays;
    // the largest value is kept.
    while (instance->getPlaying() && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        furthest = std::max(furthest, instance->getStreamPosition());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const double played = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(instance->getPlaying());
    EXPECT_GT(furthest, 0.0f);
    EXPECT_LE(furthest, 1.0f);
    // A tenth of a second below the nominal length, as tolerance for the timing of the device.
    EXPECT_GE(played, 0.9);

    // Pausing and stopping a source that has already ended must be accepted and must not start it
    // again.
    instance->pause();
    instance->stop();
    EXPECT_FALSE(instance->getPlaying());
}

TEST_F(OpenALTest, ABufferStillLoadingDoesNotStart)
{
    RefPointer<OpenALAudioBuffer> buffer(new OpenALAudioBuffer());
    buffer->setResourceID("pending.wav");
    // Puts the buffer in the state of a load that has not finished, without needing a real
    // background load.
    buffer->setLoaded(false);
    RefPointer<OpenALAudioInstance> instance(newInstance());
    instance->setBuffer(buffer);
    instance->play();
    EXPECT_FALSE(instance->getPlaying());

    // A null buffer, or one without an OpenAL name, leaves the source without a buffer.
    instance->setBuffer(nullptr);
    EXPECT_EQ(instance->getBuffer(), nullptr);
    // Starts at -1, so that a 0 can only have come from OpenAL, where buffer name 0 means no
    // buffer.
    ALint attached = -1;
    alGetSourcei(instance->getID(), AL_BUFFER, &attached);
    EXPECT_EQ(attached, 0);
}

TEST_F(OpenALTest, LoopingIsOpenALsForBuffersAndTheStreamersForStreams)
{
    RefPointer<OpenALAudioInstance> instance(newInstance());
    // Reads the flag of the OpenAL source, which can differ from what getLooping() reports.
    auto looping = [&] {
        ALint value = -1;
        alGetSourcei(instance->getID(), AL_LOOPING, &value);
        return value;
    };
    instance->setLooping(true);
    EXPECT_EQ(looping(), AL_TRUE);
    instance->setStream("vbr_stereo.ogg");
    // OpenAL never marks the queued buffers of a looping source as processed, so a stream with
    // this flag set could not be refilled. The flag is therefore off while the instance still
    // reports looping.
    EXPECT_EQ(looping(), AL_FALSE);
    EXPECT_TRUE(instance->getLooping());
    RefPointer<OpenALAudioBuffer> buffer(loadBuffer("beep.wav"));
    instance->setBuffer(buffer);
    // The remembered wish is applied to the source again once a plain buffer replaces the stream.
    EXPECT_EQ(looping(), AL_TRUE);
}

TEST_F(OpenALTest, StreamOfAMissingFileNamesThePath)
{
    RefPointer<OpenALAudioInstance> instance(newInstance());
    try {
        instance->setStream("music/missing.ogg");
        ADD_FAILURE() << "opened";
    } catch (const ZylEngine::Exception& e) {
        // Searching backwards from position 0 can match only at the start, so this tests a prefix
        // and leaves the wording of the reason open.
        EXPECT_EQ(e.getMessage().rfind("Error while opening audio stream from file music/missing.ogg: ", 0), 0u)
            << e.getMessage();
    }
    // A failed setStream leaves the instance without a streamer, and the same instance is used for
    // the further attempts below.
    EXPECT_EQ(instance->getStreamer(), nullptr);

    // A file no codec reads, and one the codec refuses, say why in the same form.
    const std::pair<const char*, const char*> cases[] = {
        {"mix.album", "Error while opening audio stream from file mix.album: No audio codec is registered for "
                      "the extension 'album'."},
        {"managed.ogg", "Error while opening audio stream from file managed.ogg: Ogg file does not use a fixed "
                        "bitrate"},
        {"float.wav", "Error while opening audio stream from file float.wav: Invalid PCM format type in WAV "
                      "stream (Is this a compressed stream?)"},
    };
    for (const auto& [path, message] : cases) {
        try {
            instance->setStream(path);
            ADD_FAILURE() << path << " opened";
        } catch (const ZylEngine::Exception& e) {
            EXPECT_EQ(e.getMessage(), message);
        }
    }
}

// Sets up one source with a buffer and one with a stream, both started, because the teardown has
// to release each kind while callers still hold references.
TEST_F(OpenALTest, TeardownFreesSourcesAndHeldBuffersWhileTheContextLives)
{
    RefPointer<OpenALAudioBuffer> buffer(loadBuffer("tone1s.wav"));
    RefPointer<OpenALAudioInstance> instance(newInstance());
    instance->setBuffer(buffer);
    instance->play();
    RefPointer<OpenALAudioInstance> streaming(newInstance());
    streaming->setStream("track3s.ogg");
    streaming->play();
    EXPECT_EQ(system->getInstanceCount(), 2u);

    // Kept only for the comparison with null below; the context must not be used once the system
    // is gone.
    ALCcontext* context = system->getContext();
    // Drops the fixture's reference, which destroys the system while buffer, instance and
    // streaming are still alive.
    system = nullptr;

    // Every OpenAL object was freed and the context is gone; what callers still hold is inert.
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    EXPECT_NE(context, nullptr);
    EXPECT_EQ(ZylAudio::AudioSystem::GetPointer(), nullptr);
    EXPECT_EQ(OpenALAudioSystem::GetOpenAL(), nullptr);
    // OpenAL never generates the name 0, so it serves as the mark of an object that has been
    // freed.
    EXPECT_EQ(buffer->getID(), 0u);
    EXPECT_EQ(instance->getID(), 0u);
    EXPECT_FALSE(instance->getPlaying());
    EXPECT_EQ(streaming->getStreamer(), nullptr);
    // From here on the calls must return without throwing and without effect: setBuffer does not
    // even keep the buffer it is given.
    instance->setGain(1.0f);
    instance->play();
    instance->setBuffer(buffer);
    EXPECT_EQ(instance->getBuffer(), nullptr);
    std::vector<char> data(100);
    // One channel of 16 bits is a valid format, so nothing may be thrown although there is no
    // OpenAL buffer to fill.
    buffer->setData(data.data(), 100, 1, 16, 44100);

    // Without a back-end, buffers have no OpenAL name and sources cannot be made.
    RefPointer<OpenALAudioBuffer> orphan(new OpenALAudioBuffer());
    EXPECT_EQ(orphan->getID(), 0u);
    EXPECT_THROW(OpenALAudioInstance{nullptr}, ZylEngine::Exception);
}
