// The mix as OpenAL Soft's wave writer records it: a playlist of two tones cross-fades.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include "support/AudioTestSupport.h"
#include "ZylAudio/MusicMixer.h"
#include "ZylAudioCodecs/ZylAudioCodecsExtension.h"
#include "ZylOpenALAudio/OpenALAudioInstance.h"
#include "ZylOpenALAudio/OpenALAudioSystem.h"
#include "ZylOpenALAudio/ZylOpenALAudioExtension.h"

using namespace AudioTest;

namespace {

/// The left channel of the writer's file: 32-bit float stereo in an extensible-format WAV.
std::vector<float> readLeftChannel(const fs::path& path, int& rate)
{
    const auto bytes = readFile(path);
    std::vector<float> left;
    size_t position = 12;
    int channels = 0, bits = 0;
    while (position + 8 <= bytes.size()) {
        uint32_t size;
        std::memcpy(&size, &bytes[position + 4], 4);
        const unsigned char* body = &bytes[position + 8];
        if (std::memcmp(&bytes[position], "fmt ", 4) == 0) {
            channels = body[2] | (body[3] << 8);
            std::memcpy(&rate, body + 4, 4);
            bits = body[14] | (body[15] << 8);
        } else if (std::memcmp(&bytes[position], "data", 4) == 0) {
            EXPECT_EQ(channels, 2);
            EXPECT_EQ(bits, 32);
            const size_t available = std::min<size_t>(size, bytes.size() - position - 8);
            for (size_t i = 0; i + 8 <= available; i += 8) {
                float sample;
                std::memcpy(&sample, body + i, 4);
                left.push_back(sample);
            }
            break;
        }
        position += 8 + size + (size & 1);
    }
    return left;
}

/// Amplitude of one frequency in samples [start, start + count) (Goertzel).
double amplitude(const std::vector<float>& samples, size_t start, size_t count, double frequency, int rate)
{
    const double w = 2.0 * M_PI * frequency / rate;
    const double coefficient = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = start; i < start + count && i < samples.size(); ++i) {
        const double s = samples[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return 2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(count);
}

/// The signal with the given frequency taken out (a second-order notch, about 90 Hz wide).
std::vector<float> withoutFrequency(const std::vector<float>& samples, double frequency, int rate)
{
    const double w = 2.0 * M_PI * frequency / rate;
    const double alpha = std::sin(w) / (2.0 * 5.0);
    const double a0 = 1.0 + alpha;
    const double b0 = 1.0 / a0, b1 = -2.0 * std::cos(w) / a0, b2 = 1.0 / a0;
    const double a1 = -2.0 * std::cos(w) / a0, a2 = (1.0 - alpha) / a0;
    std::vector<float> out(samples.size());
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const double y = b0 * samples[i] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = samples[i];
        y2 = y1;
        y1 = y;
        out[i] = static_cast<float>(y);
    }
    return out;
}

/// The first sample from `from` on whose magnitude exceeds the level, or -1.
long firstSampleAbove(const std::vector<float>& samples, size_t from, float level)
{
    for (size_t i = from; i < samples.size(); ++i)
        if (std::fabs(samples[i]) > level)
            return static_cast<long>(i);
    return -1;
}

} // namespace

TEST(MixWave, PlaylistOfTwoTonesCrossFadesThroughTheWaveWriter)
{
    CoreEnvironment env;
    const fs::path output = env.temp / "mix.wav";
    useWaveWriter(output);
    // Each playlist track as the writer's clock saw it: the clock when the update that started
    // it began and when it ended, that update's step, and the clock at the first sample of the
    // track's sound.
    struct TrackStart {
        double update = 0.0, updated = 0.0, step = 0.0, sound = -1.0;
    };
    std::vector<TrackStart> starts;
    ZylOpenALAudio::OpenALAudioLibrary_Initialize(*env.core);
    ZylAudioCodecs::ZylAudioCodecsLibrary_Initialize(*env.core);
    {
        RefPointer<ZylAudio::AudioSystem> system(ZylAudio::AudioSystem::create("OpenAL"));
        system->setGlobalMusicVolume(0.5f);
        RefPointer<ZylAudio::MusicMixer> mixer(new ZylAudio::MusicMixer(system));
        mixer->setBackgroundPlaylist("mix.album", false, 0.5f);
        mixer->startBackgroundPlaylist(0.0f, false);
        // The frame loop steps by the writer's own clock (the samples it has mixed), for 2.8 s
        // of sound, so the playlist's time is the file's time however late a loaded machine runs
        // a frame. (Stepped by the wall clock, the two drifted apart under load.)
        auto* openal = dynamic_cast<ZylOpenALAudio::OpenALAudioSystem*>(system.get());
        ASSERT_NE(openal, nullptr);
        ALCdevice* device = openal->getDevice();
        auto clock = reinterpret_cast<LPALCGETINTEGER64VSOFT>(alcGetProcAddress(device, "alcGetInteger64vSOFT"));
        ASSERT_NE(clock, nullptr) << "OpenAL Soft without ALC_SOFT_device_clock";
        auto seconds = [&] {
            ALCint64SOFT nanoseconds = 0;
            clock(device, ALC_DEVICE_CLOCK_SOFT, 1, &nanoseconds);
            return static_cast<double>(nanoseconds) / 1e9;
        };
        // A source's offset and the clock read together: the clock at the source's first
        // sample. The sound does not begin at the update that starts a track: the track's first
        // fade step plays its instance again, which starts the source over, and how much later
        // that is depends on how late the next frame comes.
        auto sourceOffsetAndClock =
            reinterpret_cast<LPALGETSOURCEDVSOFT>(alGetProcAddress("alGetSourcedvSOFT"));
        ASSERT_NE(sourceOffsetAndClock, nullptr) << "OpenAL Soft without AL_SOFT_source_latency";
        auto soundStart = [&](ZylAudio::MusicTrack* track, double& start) {
            auto* instance = dynamic_cast<ZylOpenALAudio::OpenALAudioInstance*>(track->getInstance());
            ASSERT_NE(instance, nullptr);
            ALdouble values[2] = {0.0, 0.0};
            sourceOffsetAndClock(instance->getID(), AL_SEC_OFFSET_CLOCK_SOFT, values);
            if (track->getPlaying() && values[0] > 0.0)
                start = values[1] - values[0];
        };
        double last = seconds();
        ZylAudio::MusicTrack* playing = nullptr;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        for (double mixed = 0.0; mixed < 2.8;) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the writer mixed " << mixed << " s in 120 s";
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const double now = seconds();
            const float step = static_cast<float>(now - last);
            if (step <= 0.0f)
                continue;
            last = now;
            mixed += step;
            env.frame();
            system->update(step);
            mixer->update(step);
            if (mixer->getPlaylistTrack() != playing) {
                playing = mixer->getPlaylistTrack();
                starts.push_back({now, seconds(), step});
            } else if (playing) {
                // Read after every later update: the last reading is taken after the restart.
                soundStart(playing, starts.back().sound);
            }
        }
        mixer->clear();
    }
    ASSERT_GE(starts.size(), 2u);
    ASSERT_GE(starts[0].sound, 0.0);
    ASSERT_GE(starts[1].sound, 0.0);
    // The device is closed: the file is complete.
    int rate = 0;
    const std::vector<float> left = readLeftChannel(output, rate);
    ASSERT_EQ(rate, 44100);
    ASSERT_GT(left.size(), static_cast<size_t>(2.0 * rate));
    float peak = 0;
    for (float s : left)
        peak = std::max(peak, std::fabs(s));
    EXPECT_GT(peak, 0.05f);

    const size_t window = static_cast<size_t>(rate / 50); // 20 ms
    std::vector<double> low, high;
    for (size_t start = 0; start + window <= left.size(); start += window) {
        low.push_back(amplitude(left, start, window, 440.0, rate));
        high.push_back(amplitude(left, start, window, 880.0, rate));
    }
    const double maxLow = *std::max_element(low.begin(), low.end());
    const double maxHigh = *std::max_element(high.begin(), high.end());
    ASSERT_GT(maxLow, 0.02);
    ASSERT_GT(maxHigh, 0.02);
    auto firstAbove = [](const std::vector<double>& values, double level) {
        for (size_t i = 0; i < values.size(); ++i)
            if (values[i] > level)
                return static_cast<int>(i);
        return -1;
    };
    const int lowStart = firstAbove(low, 0.1 * maxLow);
    const int highStart = firstAbove(high, 0.1 * maxHigh);
    ASSERT_GE(lowStart, 0);
    ASSERT_GE(highStart, 0);

    // The delay is read from the mixed samples, not from how fast the fades ran by the clock (a
    // slow machine reaches a tenth of full volume later): the 440 Hz track starts at the first
    // non-silent frame of the file, the 880 Hz track at the first frame that is not silent once
    // 440 Hz is taken out.
    const long firstSound = firstSampleAbove(left, 0, 1e-5f);
    ASSERT_GE(firstSound, 0);
    const std::vector<float> rest = withoutFrequency(left, 440.0, rate);
    // Past the first track's fade-in (half a second, by the clock), whose gain steps the notch
    // lets through; the second track cannot start before a second of the first one has played.
    const size_t settled = static_cast<size_t>(firstSound) + static_cast<size_t>(rate * 3 / 4);
    float restPeak = 0;
    for (size_t i = settled; i < rest.size(); ++i)
        restPeak = std::max(restPeak, std::fabs(rest[i]));
    const long secondSound = firstSampleAbove(rest, settled, 0.01f * restPeak);
    ASSERT_GT(secondSound, firstSound);
    const double delay = static_cast<double>(secondSound - firstSound) / rate;
    // The file's sound starts where the sources say theirs did (within half a mixing period)...
    EXPECT_NEAR(delay, starts[1].sound - starts[0].sound, 0.01)
        << "the 440 Hz track starts at " << double(firstSound) / rate << " s, the 880 Hz track at "
        << double(secondSound) / rate << " s";
    // ...and the mixer started the second track at its first update once the first had played
    // a second (a fade of 0.5 s before the end of the 1.5 s track). The position the mixer
    // reads is the writer's clock since the first track's first sample: the update that read a
    // second ended after it, and the update before, which read less, began one step before the
    // one that started the second track. Mended: the time was counted from the update that
    // started the first track, which its sound follows by a whole frame, as long as a loaded
    // machine makes one.
    EXPECT_GE(starts[1].updated - starts[0].sound, 1.0 - 0.001) << "the first track's sound began at "
                                                                << starts[0].sound << " s";
    EXPECT_LE(starts[1].update - starts[0].sound, 1.0 + starts[1].step + 0.001)
        << "the first track's sound began at " << starts[0].sound << " s";

    // During the cross-fade 880 Hz rises while 440 Hz falls.
    const int early = highStart + 5;  // 0.1 s in
    const int late = highStart + 20;  // 0.4 s in
    ASSERT_LT(late, static_cast<int>(high.size()));
    EXPECT_GT(high[late], high[early] * 1.5);
    EXPECT_LT(low[late], low[early] / 1.5);
}
