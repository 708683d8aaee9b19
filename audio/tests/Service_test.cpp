// The three library entries in binding order, the "AudioService" on OpenAL Soft's null device,
// and its shutdown.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include "support/AudioTestSupport.h"
#include "ZylAudio/AudioCodec.h"
#include "ZylAudio/AudioService.h"
#include "ZylAudio/ZylAudioExtension.h"
#include "ZylAudioCodecs/ZylAudioCodecsExtension.h"
#include "ZylEngine/Exception.h"
#include "ZylOpenALAudio/OpenALAudioBuffer.h"
#include "ZylOpenALAudio/OpenALAudioInstance.h"
#include "ZylOpenALAudio/OpenALAudioSystem.h"
#include "ZylOpenALAudio/ZylOpenALAudioExtension.h"

using namespace AudioTest;
using ZylAudio::AudioService;
using ZylOpenALAudio::OpenALAudioSystem;

namespace {

// Each test gets its own core through env and starts with no audio library bound. A test calls
// bind() for the full service, or runs the library entries itself when one has to be left out.
class ServiceTest : public ::testing::Test {
protected:
    // Runs after env is built but before a test can call bind(), so the driver choice is in the
    // environment before the OpenAL entry runs.
    void SetUp() override { useNullDevice(); }

    /// The application core's audio step.
    AudioService& bind()
    {
        // The OpenAL entry has to come before the ZylAudio one: that last entry looks up a
        // back-end registered as "OpenAL" and throws when there is none.
        ZylOpenALAudio::OpenALAudioLibrary_Initialize(*env.core);
        ZylAudioCodecs::ZylAudioCodecsLibrary_Initialize(*env.core);
        ZylAudio::ZylAudioLibrary_Initialize(*env.core);
        auto& service = dynamic_cast<AudioService&>(*env.core->getService("AudioService"));
        // 0.25 is exact in binary, so a test can compare the volume it reads back with plain
        // equality.
        service.getAudioSystem()->setGlobalMusicVolume(0.25f);
        return service;
    }

    CoreEnvironment env;
};

} // namespace

TEST_F(ServiceTest, EntriesInBindingOrderGiveTheServiceOnTheOpenALBackEnd)
{
    AudioService& service = bind();
    EXPECT_EQ(&AudioService::Get(), &service);
    EXPECT_EQ(service.getClassName(), "AudioService");
    auto* openal = dynamic_cast<OpenALAudioSystem*>(service.getAudioSystem());
    ASSERT_NE(openal, nullptr);
    EXPECT_EQ(openal->getGlobalMusicVolume(), 0.25f);
    EXPECT_EQ(service.getMixer()->getAudioSystem(), openal);
    EXPECT_EQ(ZylAudio::AudioCodec::getFactories().count("ogg"), 1u);
    EXPECT_EQ(ZylAudio::AudioCodec::getFactories().count("wav"), 1u);
    // The back-end replaced the entry's registration of "AudioBuffer" with the resource one.
    EXPECT_NE(dynamic_cast<ZylOpenALAudio::OpenALAudioBuffer*>(
                  env.manager->getFileResource("AudioBuffer", "beep.wav")),
              nullptr);
    std::vector<std::string> resources;
    env.factory().getFactoryList(resources, "Resource");
    EXPECT_NE(std::find(resources.begin(), resources.end(), "AudioBuffer"), resources.end());
    // contains() matches substrings, so the leading spaces of the second line are part of what
    // must be logged.
    for (const char* line : {"Initializing OpenAL Audio Library.", "   Registering Class Factories...",
                             "Initializing AudioCodecs Library."})
        EXPECT_TRUE(env.log->contains(line)) << line;

    // Starting the playlist with any arguments only sets the playing flag.
    service.setBackgroundPlaylist("mix.album", false, 0.5f);
    service.startBackgroundPlaylist(5.0f, true);
    EXPECT_TRUE(service.getMixer()->getPlaylistPlaying());
    EXPECT_FALSE(service.getMixer()->getRandom());
    // The start call passed a fade of 5 and random on, yet the 0.5 and false given to
    // setBackgroundPlaylist still hold.
    EXPECT_EQ(service.getMixer()->getPlaylistFade(), 0.5f);
    EXPECT_TRUE(service.getMixer()->getTracks().empty());
    service.pauseBackgroundPlaylist(3.0f);
    EXPECT_FALSE(service.getMixer()->getPlaylistPlaying());
    service.resumeBackgroundPlaylist(0.0f);
    EXPECT_TRUE(service.getMixer()->getPlaylistPlaying());
    service.stopBackgroundPlaylist(0.0f);
    EXPECT_FALSE(service.getMixer()->getPlaylistPlaying());
}

TEST_F(ServiceTest, ShutdownStopsEverySourceBeforeTheContextGoes)
{
    // This reference keeps the service alive past the core's shutdown, so its state can still be
    // read afterwards.
    RefPointer<AudioService> held(&bind());
    AudioService& service = *held;
    service.startImmediateMusic("tone1s.wav", 0.0f);
    service.playSound("beep.wav", 1.0f);
    service.playSound("beep.wav", ZylEngine::Math::Vector3(1, 0, 0), 1.0f, 10.0f);
    // The frame step runs before the track's instance is fetched and its playing state checked.
    service.onFrameStart(*env.core, 0.01f);
    // Holding the instance and its buffer keeps both objects valid after shutdown, when their IDs
    // are expected to read 0.
    RefPointer<ZylOpenALAudio::OpenALAudioInstance> music(
        dynamic_cast<ZylOpenALAudio::OpenALAudioInstance*>(service.getMixer()->getImmediateTrack()->getInstance()));
    RefPointer<ZylOpenALAudio::OpenALAudioBuffer> buffer(
        dynamic_cast<ZylOpenALAudio::OpenALAudioBuffer*>(music->getBuffer()));
    ASSERT_TRUE(music->getPlaying());
    // The plain and the positioned sound make two; the music is a track and is not counted here.
    EXPECT_EQ(service.getMixer()->getSounds().size(), 2u);

    env.core->shutdown();
    // The source was stopped and deleted, and the buffer the resource manager still held was
    // freed, while the context lived; then the context and device went.
    EXPECT_EQ(music->getID(), 0u);
    EXPECT_FALSE(music->getPlaying());
    EXPECT_EQ(buffer->getID(), 0u);
    EXPECT_EQ(OpenALAudioSystem::GetOpenAL(), nullptr);
    EXPECT_EQ(ZylAudio::AudioSystem::GetPointer(), nullptr);
    EXPECT_EQ(service.getAudioSystem(), nullptr);
    // With its audio system gone, the service must report an error instead of trying to play.
    EXPECT_THROW(service.startImmediateMusic("beep.wav", 0.0f), ZylEngine::Exception);

    EXPECT_EQ(&AudioService::Get(), &service);
    // The last reference goes here, and with it what Get() returns. The local service reference
    // dangles from now on.
    held = nullptr;
    EXPECT_THROW(AudioService::Get(), ZylEngine::Exception);
}

TEST_F(ServiceTest, ManyImmediateMusicStartsNeverRunOutOfSources)
{
    AudioService& service = bind();
    auto* openal = dynamic_cast<OpenALAudioSystem*>(service.getAudioSystem());
    // Even rounds start tone1s.wav and odd ones beep.wav, so each start replaces a different file.
    // If each start left one source behind, the count would pass the limit of 2 within the first
    // few rounds instead of only when the device ran out.
    for (int i = 0; i < 300; ++i) {
        ASSERT_NO_THROW(service.startImmediateMusic(i % 2 ? "beep.wav" : "tone1s.wav", 0.0f)) << i;
        service.onFrameStart(*env.core, 0.02f);
        service.onFrameStart(*env.core, 0.02f);
        ASSERT_LE(openal->getInstanceCount(), 2u) << i;
        ASSERT_LE(service.getMixer()->getTracks().size(), 1u) << i;
    }
    service.stopImmediateMusic(0.0f);
    // The count is read only after one more frame has followed the stop.
    service.onFrameStart(*env.core, 0.02f);
    EXPECT_EQ(openal->getInstanceCount(), 0u);
}

TEST_F(ServiceTest, WithoutTheOpenALEntryTheServiceIsNotRegistered)
{
    // The factory table is static and outlives a test's core, so an earlier test in the same
    // process may have left "OpenAL" in it. A later bind() runs the OpenAL entry again.
    ZylAudio::AudioSystem::getFactories().erase("OpenAL");
    ZylAudioCodecs::ZylAudioCodecsLibrary_Initialize(*env.core);
    // A try block is used instead of EXPECT_THROW so that the message can be compared too.
    try {
        ZylAudio::ZylAudioLibrary_Initialize(*env.core);
        ADD_FAILURE() << "initialised";
    } catch (const ZylEngine::Exception& e) {
        EXPECT_EQ(e.getMessage(), "No audio system is registered under the name OpenAL.");
    }
    // findService gives null for an unknown name, which shows that the failed entry left no
    // service behind.
    EXPECT_EQ(env.core->findService("AudioService"), nullptr);
    EXPECT_THROW(AudioService::Get(), ZylEngine::Exception);
}

TEST(AudioPlugins, EachLibraryReportsItsPluginObject)
{
    const std::pair<const char*, const char*> libraries[] = {
        {"libZylAudio.so", "ZylAudio"},
        {"libZylOpenALAudio.so", "ZylOpenALAudio"},
        {"libZylAudioCodecs.so", "ZylAudioCodecs"},
    };
    for (const auto& [file, name] : libraries) {
        SCOPED_TRACE(file);
        // RTLD_NOW resolves the library's undefined functions at load, so a missing one fails here
        // with a dlerror text and not at a later call.
        void* library = dlopen((std::string(ZYL_TEST_BINARY_DIR) + "/bin/" + file).c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        // dlsym looks the name up as written, so the entry must be exported under an unmangled C
        // name.
        auto create = reinterpret_cast<ZylEngine::Base::Extension* (*)()>(dlsym(library, "ZylCreatePlugin"));
        ASSERT_NE(create, nullptr);
        RefPointer<ZylEngine::Base::Extension> extension(create());
        EXPECT_STREQ(extension->getVersion(), "1.0.0");
        EXPECT_STREQ(extension->getAuthor(), "Halvern Inc");
        EXPECT_STREQ(extension->getName(), name);
        EXPECT_GT(std::string(extension->getDescription()).size(), 10u);
        dlclose(library);
    }
}
