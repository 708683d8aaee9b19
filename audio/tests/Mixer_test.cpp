// The music mixer on a recording back-end: fades, playlists, immediate music and sounds.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "support/AudioTestSupport.h"
#include "ZylAudio/AudioCodec.h"
#include "ZylAudio/MusicMixer.h"
#include "ZylAudio/MusicTrack.h"
#include "ZylAudioCodecs/ZylAudioCodecsExtension.h"
#include "ZylEngine/Exception.h"

using namespace AudioTest;
using ZylAudio::MusicMixer;
using ZylAudio::MusicTrack;

namespace {

std::vector<float> gains(const RecordingInstance& instance)
{
    std::vector<float> out;
    for (const Call& call : instance.calls)
        if (call.name == "setGain")
            out.push_back(call.value);
    return out;
}

std::vector<std::string> names(const RecordingInstance& instance)
{
    std::vector<std::string> out;
    for (const Call& call : instance.calls)
        out.push_back(call.name);
    return out;
}

class MixerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.factory().addClass<RecordingBuffer>("AudioBuffer", "RefCounted,Resource");
        ZylAudioCodecs::ZylAudioCodecsLibrary_Initialize(*env.core);
        system = new RecordingSystem();
        mixer = new MusicMixer(system);
    }

    void TearDown() override
    {
        mixer = nullptr;
        system = nullptr;
    }

    /// Updates until the playlist track changes (loading the next buffer in the background).
    RecordingInstance* nextPlaylistTrack()
    {
        RefPointer<MusicTrack> before(mixer->getPlaylistTrack());
        if (before) {
            before->update(10.0f); // its fade-in is over
            dynamic_cast<RecordingInstance*>(before->getInstance())->playing = false; // and it ended
        }
        EXPECT_TRUE(env.runFramesUntil([&] {
            mixer->update(0.01f);
            return mixer->getPlaylistTrack() != before;
        }));
        return mixer->getPlaylistTrack() ? dynamic_cast<RecordingInstance*>(mixer->getPlaylistTrack()->getInstance())
                                         : nullptr;
    }

    CoreEnvironment env;
    RefPointer<RecordingSystem> system;
    RefPointer<MusicMixer> mixer;
};

} // namespace

TEST_F(MixerTest, FadesAreLinearInGainTimesTheGlobalMusicVolume)
{
    system->setGlobalMusicVolume(0.5f);
    RefPointer<RecordingInstance> instance(new RecordingInstance());
    MusicTrack track(instance);
    EXPECT_FALSE(track.getActive());
    EXPECT_FALSE(track.getFading());

    track.play();
    track.fadeIn(2.0f);
    for (int i = 0; i < 6; ++i)
        track.update(0.5f);
    EXPECT_EQ(gains(*instance), (std::vector<float>{0.0f, 0.125f, 0.25f, 0.375f, 0.5f}));
    EXPECT_FALSE(track.getFading());
    // The fade-in of a playing instance never plays it again: a playing source played again
    // starts over.
    const std::vector<std::string> fadeInCalls = names(*instance);
    EXPECT_EQ(std::count(fadeInCalls.begin(), fadeInCalls.end(), "play"), 1);

    // Fade out with pause: paused and still active at the end.
    instance->calls.clear();
    track.fadeOut(1.0f, false);
    track.update(0.5f);
    track.update(0.5f);
    track.update(0.5f);
    EXPECT_EQ(names(*instance), (std::vector<std::string>{"setGain", "setGain", "setGain", "pause"}));
    EXPECT_EQ(gains(*instance), (std::vector<float>{0.5f, 0.25f, 0.0f}));
    EXPECT_TRUE(track.getActive());

    // A fade in from silence starts the instance again; a 0 s fade lands at once.
    instance->calls.clear();
    track.fadeIn(0.0f);
    track.update(0.01f);
    EXPECT_EQ(names(*instance), (std::vector<std::string>{"setGain", "play", "setGain"}));
    EXPECT_EQ(instance->gain, 0.5f);
    track.fadeOut(0.0f, true);
    track.update(0.01f);
    EXPECT_EQ(instance->gain, 0.0f);
    EXPECT_FALSE(track.getActive());
    EXPECT_TRUE(instance->playing); // silent until the mixer drops it
}

TEST_F(MixerTest, StoppedImmediateMusicLeavesTheTrackListInTheUpdateItEnds)
{
    mixer->startImmediateMusic("beep.wav", 0.0f);
    MusicTrack* track = mixer->getImmediateTrack();
    ASSERT_NE(track, nullptr);
    auto* instance = dynamic_cast<RecordingInstance*>(track->getInstance());
    EXPECT_EQ(instance->bufferName(), "beep.wav");
    // Silent before it plays: the back-end may mix a playing source before the next call
    // reaches it, so a play ahead of the fade-in's first gain is heard at the buffer's gain.
    EXPECT_EQ(names(*instance), (std::vector<std::string>{"setBuffer", "setGain", "setGain", "play"}));
    EXPECT_EQ(gains(*instance).back(), 0.0f);
    EXPECT_FALSE(mixer->getPlaylistPlaying());
    mixer->update(0.1f);
    EXPECT_EQ(instance->gain, 2.0f); // the global music volume after construction

    mixer->stopImmediateMusic(1.0f);
    EXPECT_EQ(mixer->getImmediateTrack(), nullptr);
    EXPECT_TRUE(mixer->getPlaylistPlaying());
    mixer->update(0.5f);
    EXPECT_EQ(mixer->getTracks().size(), 1u);
    mixer->update(0.5f);
    EXPECT_TRUE(mixer->getTracks().empty());
}

TEST_F(MixerTest, SequentialPlaylistPlaysInFileOrderAndWrapsAround)
{
    mixer->setBackgroundPlaylist("three.album", false, 0.25f);
    EXPECT_EQ(mixer->getPlaylist(), (std::vector<std::string>{"beep.wav", "tone1s.wav", "mono8.wav"}));
    mixer->update(0.01f);
    EXPECT_EQ(mixer->getNextBuffer(), nullptr); // nothing happens until the playlist plays
    mixer->startBackgroundPlaylist(0.0f, false);
    std::vector<std::string> order;
    for (int i = 0; i < 5; ++i) {
        RecordingInstance* instance = nextPlaylistTrack();
        ASSERT_NE(instance, nullptr);
        order.push_back(instance->bufferName());
        EXPECT_EQ(gains(*instance).at(1), 0.0f); // each fades in (after its buffer was set)
    }
    EXPECT_EQ(order, (std::vector<std::string>{"beep.wav", "tone1s.wav", "mono8.wav", "beep.wav", "tone1s.wav"}));
    // Replaced tracks are dropped once their fade-out has ended.
    mixer->update(0.3f);
    EXPECT_EQ(mixer->getTracks().size(), 1u);
}

TEST_F(MixerTest, CrossFadeBeginsWhenTheRemainingTimeIsBelowTheFade)
{
    mixer->setBackgroundPlaylist("two.album", false, 0.5f);
    mixer->startBackgroundPlaylist(0.0f, false);
    RecordingInstance* first = nextPlaylistTrack();
    ASSERT_EQ(first->bufferName(), "beep.wav");
    // Let the next buffer load while the first one plays.
    ASSERT_TRUE(env.runFramesUntil([&] {
        mixer->update(0.01f);
        return mixer->getNextBuffer() && mixer->getNextBuffer()->isLoaded();
    }));
    mixer->getPlaylistTrack()->update(1.0f); // fade-in done
    first->position = 0.05f - 0.51f;         // 0.51 s left of a 0.05 s sound: no change yet
    mixer->update(0.0f);
    EXPECT_EQ(dynamic_cast<RecordingInstance*>(mixer->getPlaylistTrack()->getInstance()), first);
    first->position = 0.05f - 0.49f;
    mixer->update(0.0f);
    auto* second = dynamic_cast<RecordingInstance*>(mixer->getPlaylistTrack()->getInstance());
    ASSERT_NE(second, first);
    EXPECT_EQ(second->bufferName(), "tone1s.wav");
    mixer->update(0.25f);
    EXPECT_FLOAT_EQ(first->gain, 2.0f * 0.5f);
    EXPECT_FLOAT_EQ(second->gain, 2.0f * 0.5f);
    mixer->update(0.25f);
    EXPECT_EQ(first->gain, 0.0f);
    EXPECT_FALSE(first->playing);
    EXPECT_EQ(second->gain, 2.0f);
    EXPECT_EQ(mixer->getTracks().size(), 1u);
}

TEST_F(MixerTest, RandomOrderNeverStartsWithTheFirstLineAndAlternatesBetweenTwo)
{
    for (int run = 0; run < 10; ++run) {
        RefPointer<MusicMixer> mixer(new MusicMixer(system));
        mixer->getRandomGenerator().seed(static_cast<unsigned>(run * 7919 + 1));
        mixer->setBackgroundPlaylist("three.album", true, 0.0f);
        mixer->startBackgroundPlaylist(0.0f, true);
        mixer->update(0.0f);
        ASSERT_NE(mixer->getNextBuffer(), nullptr);
        EXPECT_NE(mixer->getNextBuffer()->getResourceID(), "beep.wav");
    }

    mixer->setBackgroundPlaylist("two.album", true, 0.0f);
    mixer->startBackgroundPlaylist(0.0f, false);
    std::vector<std::string> order;
    for (int i = 0; i < 6; ++i)
        order.push_back(nextPlaylistTrack()->bufferName());
    EXPECT_EQ(order, (std::vector<std::string>{"tone1s.wav", "beep.wav", "tone1s.wav", "beep.wav", "tone1s.wav",
                                               "beep.wav"}));
}

TEST_F(MixerTest, TheCurrentPlaylistAgainChangesNothingAndAFailedReadKeepsTheOldOne)
{
    mixer->setBackgroundPlaylist("two.album", false, 0.5f);
    mixer->startBackgroundPlaylist(0.0f, false);
    nextPlaylistTrack();
    const int current = mixer->getCurrentTrack();
    mixer->setBackgroundPlaylist("two.album", true, 3.0f);
    EXPECT_FALSE(mixer->getRandom());
    EXPECT_EQ(mixer->getPlaylistFade(), 0.5f);
    EXPECT_EQ(mixer->getCurrentTrack(), current);

    // A playlist that cannot be read leaves the mixer as it was, so the path can be tried again.
    EXPECT_THROW(mixer->setBackgroundPlaylist("later.album", false, 1.0f), ZylEngine::Exception);
    EXPECT_EQ(mixer->getPlaylistName(), "two.album");
    EXPECT_EQ(mixer->getPlaylist().size(), 2u);
    env.writeTemp("later.album", "mono8.wav\n");
    mixer->setBackgroundPlaylist("later.album", false, 1.0f);
    EXPECT_EQ(mixer->getPlaylistName(), "later.album");
    EXPECT_EQ(mixer->getPlaylist(), std::vector<std::string>{"mono8.wav"});
    EXPECT_EQ(mixer->getCurrentTrack(), 0);
}

TEST_F(MixerTest, ImmediateMusicFadesThePlaylistOutAndHandsBack)
{
    env.writeTemp("long.album", "tone1s.wav\nbeep.wav\n");
    mixer->setBackgroundPlaylist("long.album", false, 0.5f);
    mixer->startBackgroundPlaylist(0.0f, false);
    RecordingInstance* playlist = nextPlaylistTrack();
    mixer->getPlaylistTrack()->update(1.0f);
    playlist->position = 0.01f;

    mixer->startImmediateMusic("tone1s.wav", 1.0f);
    EXPECT_FALSE(mixer->getPlaylistPlaying());
    auto* immediate = dynamic_cast<RecordingInstance*>(mixer->getImmediateTrack()->getInstance());
    mixer->update(0.5f);
    mixer->update(0.5f);
    EXPECT_FALSE(playlist->playing);
    EXPECT_EQ(playlist->gain, 0.0f);
    EXPECT_EQ(immediate->gain, 2.0f);
    EXPECT_EQ(mixer->getPlaylistTrack()->getInstance(), playlist); // paused, kept

    playlist->calls.clear();
    mixer->stopImmediateMusic(1.0f);
    mixer->update(0.5f);
    EXPECT_EQ(mixer->getPlaylistTrack()->getInstance(), playlist);
    EXPECT_TRUE(playlist->playing);
    EXPECT_EQ(playlist->position, 0.01f); // resumed where it paused, not restarted
    EXPECT_EQ(names(*playlist), (std::vector<std::string>{"setGain", "play", "setGain"}));
    mixer->update(0.5f);
    EXPECT_EQ(playlist->gain, 2.0f);
    EXPECT_EQ(immediate->gain, 0.0f);
    EXPECT_EQ(mixer->getTracks().size(), 1u);

    // Pause and resume of immediate music move the fades the other way round.
    mixer->startImmediateMusic("beep.wav", 0.0f);
    mixer->pauseImmediateMusic(0.0f);
    EXPECT_TRUE(mixer->getPlaylistPlaying());
    mixer->resumeImmediateMusic(0.0f);
    EXPECT_FALSE(mixer->getPlaylistPlaying());
    mixer->update(0.1f);
    EXPECT_TRUE(dynamic_cast<RecordingInstance*>(mixer->getImmediateTrack()->getInstance())->playing);
    EXPECT_FALSE(playlist->playing);
}

// A fade-out starts from the gain its track has come to: immediate music stopped, paused or
// replaced during its fade-in, or before its first step, is never handed a gain above that on
// its way down (a jump to full level first is heard as a burst), and ends silent.
TEST_F(MixerTest, ImmediateMusicFadesOutFromTheGainItHasReached)
{
    const auto stop = [](MusicMixer& m) { m.stopImmediateMusic(1.0f); };
    const auto pause = [](MusicMixer& m) { m.pauseImmediateMusic(1.0f); };
    const auto replace = [](MusicMixer& m) { m.startImmediateMusic("beep.wav", 1.0f); };
    struct Case {
        const char* name;
        float played; // seconds of its 1 s fade-in before the change
        std::function<void(MusicMixer&)> change;
        bool kept; // paused and kept, or dropped once silent
    };
    const Case cases[] = {
        {"stopped during its fade-in", 0.25f, stop, false},
        {"paused during its fade-in", 0.25f, pause, true},
        {"replaced during its fade-in", 0.25f, replace, false},
        {"stopped before its first step", 0.0f, stop, false},
        {"paused before its first step", 0.0f, pause, true},
        {"replaced before its first step", 0.0f, replace, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefPointer<MusicMixer> mixer(new MusicMixer(system));
        mixer->startImmediateMusic("tone1s.wav", 1.0f);
        RefPointer<MusicTrack> track(mixer->getImmediateTrack());
        auto* instance = dynamic_cast<RecordingInstance*>(track->getInstance());
        if (c.played > 0.0f)
            mixer->update(c.played);
        const float reached = instance->gain;
        EXPECT_EQ(reached, 2.0f * c.played); // the global music volume after construction
        instance->calls.clear();
        c.change(*mixer);
        for (int i = 0; i < 12; ++i)
            mixer->update(0.1f);
        const std::vector<float> handed = gains(*instance);
        ASSERT_FALSE(handed.empty());
        EXPECT_LE(*std::max_element(handed.begin(), handed.end()), reached);
        EXPECT_EQ(instance->gain, 0.0f);
        const auto& tracks = mixer->getTracks();
        EXPECT_EQ(std::find(tracks.begin(), tracks.end(), track) != tracks.end(), c.kept);
        if (c.kept) {
            EXPECT_FALSE(instance->playing);
        }
    }
}

TEST_F(MixerTest, ImmediateMusicThatCannotLoadChangesNothing)
{
    env.writeTemp("long.album", "tone1s.wav\n");
    mixer->setBackgroundPlaylist("long.album", false, 0.5f);
    mixer->startBackgroundPlaylist(0.0f, false);
    RecordingInstance* playlist = nextPlaylistTrack();
    mixer->getPlaylistTrack()->update(1.0f);
    const size_t calls = playlist->calls.size();
    EXPECT_THROW(mixer->startImmediateMusic("missing.wav", 1.0f), ZylEngine::Exception);
    EXPECT_EQ(mixer->getImmediateTrack(), nullptr);
    EXPECT_TRUE(mixer->getPlaylistPlaying());
    EXPECT_EQ(playlist->calls.size(), calls);
    mixer->update(0.5f);
    EXPECT_TRUE(playlist->playing);
    EXPECT_EQ(playlist->gain, 2.0f);
}

TEST_F(MixerTest, ManyTrackChangesHoldABoundedNumberOfTracks)
{
    for (int i = 0; i < 50; ++i) {
        mixer->startImmediateMusic(i % 2 ? "beep.wav" : "mono8.wav", i % 3 ? 0.0f : 0.05f);
        mixer->update(0.02f);
        mixer->update(0.02f);
        mixer->update(0.02f);
        EXPECT_LE(mixer->getTracks().size(), 2u);
    }
    // Replaced tracks are never heard again: every earlier instance ends paused at gain 0.
    for (size_t i = 0; i + 1 < system->instances.size(); ++i) {
        EXPECT_FALSE(system->instances[i]->playing);
        EXPECT_EQ(system->instances[i]->gain, 0.0f);
    }

    mixer->stopBackgroundPlaylist(0.0f);
    mixer->clear();
    EXPECT_TRUE(mixer->getTracks().empty());
    EXPECT_EQ(mixer->getImmediateTrack(), nullptr);
}

TEST_F(MixerTest, SoundsPlayUntilTheirInstanceStopsAndFailuresAreLogged)
{
    mixer->playSound("beep.wav", 0.75f);
    mixer->playSound("beep.wav", {1.0f, 2.0f, 3.0f}, 2.0f, 20.0f);
    ASSERT_EQ(mixer->getSounds().size(), 2u);
    auto* plain = dynamic_cast<RecordingInstance*>(mixer->getSounds()[0].get());
    auto* placed = dynamic_cast<RecordingInstance*>(mixer->getSounds()[1].get());
    EXPECT_EQ(plain->calls, (std::vector<Call>{{"setBuffer", 0.0f, "beep.wav"}, {"setGain", 0.75f}, {"play"}}));
    EXPECT_EQ(placed->calls, (std::vector<Call>{{"setBuffer", 0.0f, "beep.wav"},
                                                {"setPosition", 1.0f},
                                                {"setRange", 2.0f},
                                                {"setGain", 1.0f},
                                                {"play"}}));
    mixer->update(0.01f);
    EXPECT_EQ(mixer->getSounds().size(), 2u);
    plain->playing = false;
    mixer->update(0.01f);
    ASSERT_EQ(mixer->getSounds().size(), 1u);
    EXPECT_EQ(mixer->getSounds()[0].get(), placed);

    mixer->playSound("missing.wav", 1.0f);
    EXPECT_EQ(mixer->getSounds().size(), 1u);
    EXPECT_TRUE(env.log->contains("Exception in MusicMixer::playSound - "));
    EXPECT_TRUE(env.log->contains("missing.wav"));
}

TEST_F(MixerTest, PlaylistTroublesAreLoggedAndPlayingGoesOn)
{
    // A track that fails to load is skipped; a back-end out of sources delays the track.
    env.writeTemp("broken.album", "broken.wav\nmissing.wav\nbeep.wav\n");
    env.writeTemp("broken.wav", "RIFX this is not a sound");
    mixer->setBackgroundPlaylist("broken.album", false, 0.0f);
    mixer->startBackgroundPlaylist(0.0f, false);
    system->refuse = 1;
    RecordingInstance* instance = nextPlaylistTrack();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->bufferName(), "beep.wav");
    EXPECT_TRUE(env.log->contains("Exception in MusicMixer::update - Unable to create audio source"));
    EXPECT_TRUE(env.log->contains("missing.wav"));
}
