// Back-end and codec factories, and the whole-file load of an audio buffer through a codec.

#include <gtest/gtest.h>

#include <deque>

#include "support/AudioTestSupport.h"
#include "ZylAudio/AudioCodec.h"
#include "ZylEngine/Exception.h"

using namespace AudioTest;
using ZylAudio::AudioCodec;
using ZylAudio::AudioSystem;

namespace {

/// A codec that answers `decode` from a script (the last answer repeats); it writes the
/// byte value 7 into what it claims to have written.
class ScriptedCodec : public AudioCodec {
public:
    // Static because the factory is a plain function pointer and the load creates the codec
    // itself, so a test can reach it only through these. Set the script before each load: `front`
    // on an empty deque is undefined.
    static std::deque<int> script;
    static int prepared;
    static AudioCodec* create() { return new ScriptedCodec(); }
    void prepare(ZylEngine::Base::Stream*) override { ++prepared; }
    int getChannels() const override { return 2; }
    int getBitRate() const override { return 16; }
    int getSampleRate() const override { return 22050; }
    int decode(int maxBytes, char* out) override
    {
        const int answer = script.front();
        if (script.size() > 1)
            script.pop_front();
        // Bounded by both counts: an answer of 5000 is returned as it is but writes no more than
        // `maxBytes`, and a negative answer writes nothing.
        for (int i = 0; i < answer && i < maxBytes; ++i)
            out[i] = 7;
        return answer;
    }
};
std::deque<int> ScriptedCodec::script;
int ScriptedCodec::prepared = 0;

// Runs the three load stages by hand, in order and on this thread, so an exception from any of
// them reaches the test. The stream stays empty because the scripted codec never reads it; the
// extension in `id` decides which codec is made.
RefPointer<RecordingBuffer> loadWith(const std::string& id)
{
    RefPointer<RecordingBuffer> buffer(new RecordingBuffer());
    buffer->setResourceID(id);
    RefPointer<ZylEngine::IO::MemoryStream> stream(new ZylEngine::IO::MemoryStream());
    buffer->_prepare(stream, nullptr);
    buffer->_loadStream(stream, nullptr, true);
    buffer->_finalize(stream, nullptr);
    return buffer;
}

AudioSystem* makeFirst() { return new AudioSystem(); }
AudioSystem* makeSecond()
{
    // The volume of 7 marks systems from this factory, as a plain one starts at 2.
    AudioSystem* system = new AudioSystem();
    system->setGlobalSoundVolume(7.0f);
    return system;
}

} // namespace

TEST(AudioBufferLoad, DecodesTheWholeStreamThroughTheCodecOfTheLowerCaseExtension)
{
    AudioCodec::addFactory("ogg", &ScriptedCodec::create);
    // The three chunks add up to 4096 + 4096 + 100 = 8292 bytes, and the 0 ends the stream.
    ScriptedCodec::script = {4096, 4096, 100, 0};
    ScriptedCodec::prepared = 0;
    auto buffer = loadWith("music/Theme.OGG");
    EXPECT_EQ(ScriptedCodec::prepared, 1);
    EXPECT_EQ(buffer->getSize(), 8292);
    EXPECT_EQ(buffer->getBuffer().getSize(), 8292u);
    EXPECT_EQ(buffer->getBuffer().get()[8291], 7);
    EXPECT_EQ(buffer->getChannels(), 2);
    EXPECT_EQ(buffer->getBitRate(), 16);
    EXPECT_EQ(buffer->getSampleRate(), 22050);
    EXPECT_EQ(buffer->dataSize, 8292);
    // One second takes 22050 frames of 2 channels at 2 bytes, 88200 bytes, so 8292 bytes last
    // about 0.094 s.
    EXPECT_FLOAT_EQ(buffer->getLength(), 8292.0f / (22050 * 4));

    // A few failures between good chunks are skipped.
    ScriptedCodec::script = {-1, 100, -3, -3, 50, 0};
    // The longest run of failures here is two, far below the 64 that end a load; only 100 + 50
    // bytes count.
    EXPECT_EQ(loadWith("a.ogg")->getSize(), 150);
}

TEST(AudioBufferLoad, CodecThatKeepsFailingEndsTheLoadWithAClearError)
{
    AudioCodec::addFactory("ogg", &ScriptedCodec::create);
    // The last answer repeats, so after 100 good bytes every call fails and the run of errors
    // reaches the limit.
    ScriptedCodec::script = {100, -1};
    try {
        loadWith("broken.ogg");
        ADD_FAILURE() << "loaded";
    } catch (const ZylEngine::Exception& e) {
        EXPECT_EQ(e.getMessage(), "Audio decoding of broken.ogg stopped after 64 consecutive decoding errors");
    }
    // A count larger than asked for is a failure too, not a copy past the chunk.
    ScriptedCodec::script = {5000};
    EXPECT_THROW(loadWith("liar.ogg"), ZylEngine::Exception);
}

TEST(AudioCodecFactories, UnknownExtensionIsAClearError)
{
    try {
        RefPointer<AudioCodec> codec(AudioCodec::create("mp3"));
        ADD_FAILURE() << "made a codec";
    } catch (const ZylEngine::Exception& e) {
        EXPECT_EQ(e.getMessage(), "No audio codec is registered for the extension 'mp3'.");
    }
    // The same error must come through the buffer's load unchanged, not only from a direct
    // `create`.
    try {
        loadWith("sound.mp3");
        ADD_FAILURE() << "loaded";
    } catch (const ZylEngine::Exception& e) {
        EXPECT_EQ(e.getMessage(), "No audio codec is registered for the extension 'mp3'.");
    }
}

TEST(AudioSystemFactories, VolumesLatestBackEndAndReplacedFactories)
{
    {
        RefPointer<AudioSystem> first(new AudioSystem());
        EXPECT_EQ(first->getGlobalMusicVolume(), 2.0f);
        EXPECT_EQ(first->getGlobalSoundVolume(), 2.0f);
        EXPECT_EQ(&AudioSystem::Get(), first.get());
        {
            // The newest system takes over `Get` while the older one is still alive. Once it is
            // destroyed the pointer is null: it does not fall back to `first`.
            RefPointer<AudioSystem> second(new AudioSystem());
            EXPECT_EQ(&AudioSystem::Get(), second.get());
        }
        // The back-end that went is not answered any more.
        EXPECT_EQ(AudioSystem::GetPointer(), nullptr);
    }
    EXPECT_THROW(AudioSystem::Get(), ZylEngine::Exception);

    AudioSystem::addFactory("OpenAL", &makeFirst);
    // Registering a name again replaces its factory: the volume of 7 shows that the second one
    // ran. The count of 1 also needs every other test in this process to leave no factory under
    // another name.
    AudioSystem::addFactory("OpenAL", &makeSecond);
    RefPointer<AudioSystem> made(AudioSystem::create("OpenAL"));
    EXPECT_EQ(made->getGlobalSoundVolume(), 7.0f);
    EXPECT_EQ(AudioSystem::getFactories().size(), 1u);

    try {
        RefPointer<AudioSystem> none(AudioSystem::create("DirectSound"));
        ADD_FAILURE() << "made a back-end";
    } catch (const ZylEngine::Exception& e) {
        EXPECT_EQ(e.getMessage(), "No audio system is registered under the name DirectSound.");
    }
}

TEST(AudioBufferGenerate, MakesAMonoToneOfTheDurationAndWidth)
{
    ZylEngine::Math::Spline2 a, b, c;
    // a and b: a rising ramp over the period; c: full loudness throughout.
    for (auto* spline : {&a, &b}) {
        // The first coordinate is the curve's value and the second its place from 0 to 1, so this
        // ramp runs from -1 to 1, while `c` stays at 1.
        spline->addPoint({-1.0f, 0.0f});
        spline->addPoint({1.0f, 1.0f});
    }
    c.addPoint({1.0f, 0.0f});
    c.addPoint({1.0f, 1.0f});
    for (int bits : {8, 16}) {
        SCOPED_TRACE(bits);
        RefPointer<RecordingBuffer> buffer(new RecordingBuffer());
        buffer->generate(a, b, c, 0.0f, 100.0f, 0.5f, bits, 8000);
        // Half a second at 8000 Hz is 4000 samples: 4000 bytes at 8 bits, 8000 at 16.
        EXPECT_EQ(buffer->dataSize, 4000 * bits / 8);
        EXPECT_FLOAT_EQ(buffer->getLength(), 0.5f);
    }
    RefPointer<RecordingBuffer> buffer(new RecordingBuffer());
    // Only the fifth argument differs from the 16-bit call above, 0 instead of 100, and that alone
    // must make `generate` throw.
    EXPECT_THROW(buffer->generate(a, b, c, 0.0f, 0.0f, 0.5f, 16, 8000), ZylEngine::Exception);
}
