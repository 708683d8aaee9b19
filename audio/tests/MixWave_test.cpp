// The mix as OpenAL Soft's wave writer records it: a playlist of two tones cross-fades, and
// immediate music fades in.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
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

// Stalls planted in front of OpenAL: this executable's own alSourcePlay and alSourcef run first
// for every caller (the back-end library included) and hand on to OpenAL Soft's. Each can hold
// the calling thread for a while first (a play also right after it), as a main thread that a
// loaded machine stops inside one mixer update; OpenAL's mixer thread goes on mixing meanwhile:
// before or after every play, before a silent source's first gain above zero, after the first
// play only, or in the first gain change of the first source played that comes 0.3 s (of the
// wall clock, which the writer keeps to) or more after its play, a step of its fade-in. Every
// play of a source that is playing already (which starts it over) is counted.
namespace Planted {

enum Stall { None, BeforeEveryPlay, BeforeFirstAudibleGain, AfterEveryPlay, AfterFirstPlay, InFirstFadeIn };

std::atomic<int> stall{None};
std::atomic<double> stallSeconds{0.0};
std::mutex mutex;
std::map<ALuint, int> restarts;
std::map<ALuint, ALfloat> gains;
// The first source played and when; whether a stall of the first play's kinds has been taken.
ALuint firstSource = 0;
std::chrono::steady_clock::time_point firstPlay;
bool played = false, stalledOnce = false;

void reset(Stall kind, double seconds)
{
    std::lock_guard<std::mutex> lock(mutex);
    restarts.clear();
    gains.clear();
    played = stalledOnce = false;
    stallSeconds.store(seconds);
    stall.store(kind);
}

void hold() { std::this_thread::sleep_for(std::chrono::duration<double>(stallSeconds.load())); }

std::string restartText()
{
    std::lock_guard<std::mutex> lock(mutex);
    std::ostringstream out;
    for (const auto& [source, count] : restarts)
        out << " source " << source << ": " << count;
    return out.str();
}

template <typename Function>
Function next(const char* name)
{
    auto* function = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
    if (!function)
        std::abort();
    return function;
}

} // namespace Planted

extern "C" __attribute__((visibility("default"))) void AL_APIENTRY alSourcePlay(ALuint source)
{
    static const auto play = Planted::next<void (*)(ALuint)>("alSourcePlay");
    ALint state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(Planted::mutex);
        if (state == AL_PLAYING)
            ++Planted::restarts[source];
        first = !Planted::played;
        if (first) {
            Planted::played = true;
            Planted::firstSource = source;
            Planted::firstPlay = std::chrono::steady_clock::now();
        }
    }
    if (Planted::stall.load() == Planted::BeforeEveryPlay)
        Planted::hold();
    play(source);
    if (Planted::stall.load() == Planted::AfterEveryPlay || (first && Planted::stall.load() == Planted::AfterFirstPlay))
        Planted::hold();
}

extern "C" __attribute__((visibility("default"))) void AL_APIENTRY alSourcef(ALuint source, ALenum parameter,
                                                                            ALfloat value)
{
    static const auto set = Planted::next<void (*)(ALuint, ALenum, ALfloat)>("alSourcef");
    if (parameter == AL_GAIN) {
        bool firstAudible = false, fadingIn = false;
        {
            std::lock_guard<std::mutex> lock(Planted::mutex);
            auto it = Planted::gains.find(source);
            firstAudible = it != Planted::gains.end() && it->second == 0.0f && value > 0.0f;
            Planted::gains[source] = value;
            fadingIn = Planted::stall.load() == Planted::InFirstFadeIn && Planted::played && !Planted::stalledOnce &&
                       source == Planted::firstSource &&
                       std::chrono::steady_clock::now() - Planted::firstPlay >= std::chrono::milliseconds(300);
            if (fadingIn)
                Planted::stalledOnce = true;
        }
        // A silent source about to be heard: its track's first fade step.
        if ((firstAudible && Planted::stall.load() == Planted::BeforeFirstAudibleGain) || fadingIn)
            Planted::hold();
    }
    set(source, parameter, value);
}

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

/// The amplitude of one frequency over the `length` samples up to each sample (zero before the
/// first whole window). A window of 2205 samples at 44.1 kHz holds whole periods of every
/// multiple of 20 Hz, so a steady 440 Hz tone reads as its amplitude and 880 Hz reads as nothing.
std::vector<double> envelope(const std::vector<float>& samples, double frequency, int rate, size_t length)
{
    std::vector<double> out(samples.size(), 0.0);
    std::complex<double> sum = 0.0;
    std::vector<std::complex<double>> terms(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        const double phase = -2.0 * M_PI * frequency * static_cast<double>(i) / rate;
        terms[i] = static_cast<double>(samples[i]) * std::polar(1.0, phase);
        sum += terms[i];
        if (i >= length)
            sum -= terms[i - length];
        if (i + 1 >= length)
            out[i] = 2.0 * std::abs(sum) / static_cast<double>(length);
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

namespace {

/// The writer's file, one for the whole process: OpenAL Soft reads its driver and its
/// configuration once, at its first call, so every case's device writes the same path.
const fs::path& mixFile()
{
    static const struct Folder {
        Folder() : path(fs::temp_directory_path() / ("zyl-mixwave-" + std::to_string(::getpid())))
        {
            fs::create_directories(path);
            useWaveWriter(path / "mix.wav");
        }
        ~Folder() { fs::remove_all(path); }
        fs::path path;
    } folder;
    static const fs::path file = folder.path / "mix.wav";
    return file;
}

/// The wave writer's clock, in seconds of sound it has mixed (ALC_SOFT_device_clock), or an
/// empty function without it.
std::function<double()> writerClock(ZylAudio::AudioSystem& system)
{
    auto* openal = dynamic_cast<ZylOpenALAudio::OpenALAudioSystem*>(&system);
    if (!openal)
        return {};
    ALCdevice* device = openal->getDevice();
    auto clock = reinterpret_cast<LPALCGETINTEGER64VSOFT>(alcGetProcAddress(device, "alcGetInteger64vSOFT"));
    if (!clock)
        return {};
    return [device, clock] {
        ALCint64SOFT nanoseconds = 0;
        clock(device, ALC_DEVICE_CLOCK_SOFT, 1, &nanoseconds);
        return static_cast<double>(nanoseconds) / 1e9;
    };
}

/// One mixer update by the writer's clock: when it began and when it ended, and the gain it left
/// the music at (the immediate track's; the playlist's tracks keep their own record).
struct Update {
    double begin = 0.0, end = 0.0;
    float gain = 0.0f;
};

/// How many of the updates have their changes all in the file by its second `at`: a change lands
/// at the start of the first mixing period after it was made, no later than a period after the
/// clock read when its update ended (the period under way then may have begun just before the
/// change), and is spread over that period.
size_t updatesMixedBy(const std::vector<Update>& updates, double at, double period)
{
    size_t count = 0;
    while (count < updates.size() && updates[count].end + 2.0 * period <= at)
        ++count;
    return count;
}

/// How many of the updates had begun by the file's second `at`: nothing a later one changed is
/// in the file before it (a change lands no earlier than the clock read when its update began).
size_t updatesBegunBy(const std::vector<Update>& updates, double at)
{
    size_t count = 0;
    while (count < updates.size() && updates[count].begin <= at)
        ++count;
    return count;
}

struct StallCase {
    Planted::Stall stall;
    const char* name;
    double seconds = 0.14;
};

void PrintTo(const StallCase& stallCase, std::ostream* out) { *out << stallCase.name; }

class MixWave : public ::testing::TestWithParam<StallCase> {};

} // namespace

// A playlist of two tones cross-fades, as the writer records it: the frames run as they come,
// with the main thread stopped inside a mixer update before or after every play of a source,
// before a silent source's first gain above zero (the first fade step of a track that fades in),
// long after the first track's play (its fade-in then starts 0.4 s into its sound), or long in
// its fade-in (its last step then comes more than 0.75 s after its first, or in the update that
// starts the second track).
TEST_P(MixWave, PlaylistOfTwoTonesCrossFadesThroughTheWaveWriter)
{
    const fs::path output = mixFile();
    CoreEnvironment env;
    Planted::reset(GetParam().stall, GetParam().seconds);
    // Each playlist track as the writer's clock saw it: the clock when the update that started
    // it began and when it ended, that update's step, the clock at the first sample of the
    // track's sound, the clock when the update that first gave the track a gain above zero
    // began and when it ended (its change to the mix lands between the two), the same for the
    // update that ended its fade-in (the first at full gain) and the one that began its
    // fade-out (the first below full gain after it), and the clock when the update that made it
    // silent again began.
    struct TrackStart {
        RefPointer<ZylAudio::MusicTrack> track;
        double update = 0.0, updated = 0.0, step = 0.0, sound = -1.0, heard = -1.0, heardBy = -1.0;
        double full = -1.0, fullBy = -1.0, fading = -1.0, fadingBy = -1.0, silent = -1.0;
        double length = 0.0; // of its sound
    };
    std::vector<TrackStart> starts;
    std::vector<Update> updates; // every update, by the writer's clock
    auto progress = [&] {
        std::ostringstream out;
        out << starts.size() << " tracks started";
        for (const TrackStart& start : starts)
            out << "; one at " << start.update << " s, heard at " << start.heard << " s, full at " << start.full
                << " s, fading out at " << start.fading << " s, silent at " << start.silent << " s";
        return out.str();
    };
    double recordedTo = 0.0; // the clock when the frame loop ended
    ZylOpenALAudio::OpenALAudioLibrary_Initialize(*env.core);
    ZylAudioCodecs::ZylAudioCodecsLibrary_Initialize(*env.core);
    {
        RefPointer<ZylAudio::AudioSystem> system(ZylAudio::AudioSystem::create("OpenAL"));
        system->setGlobalMusicVolume(0.5f);
        RefPointer<ZylAudio::MusicMixer> mixer(new ZylAudio::MusicMixer(system));
        mixer->setBackgroundPlaylist("mix.album", false, 0.5f);
        mixer->startBackgroundPlaylist(0.0f, false);
        // The frame loop steps by the writer's own clock (the samples it has mixed), so the
        // playlist's time is the file's time however late a loaded machine runs a frame.
        // (Stepped by the wall clock, the two drifted apart under load.) It runs until the update
        // that began the second track's fade-out has ended, and 0.1 s of sound after it, where
        // the readings below end: however late the first track starts (its sound loads in the
        // background), the file holds the second's fade-in and its time at full gain.
        const std::function<double()> seconds = writerClock(*system);
        ASSERT_TRUE(seconds) << "OpenAL Soft without ALC_SOFT_device_clock";
        // A source's offset and the clock read together: the clock at the source's first
        // sample. The track plays its instance at gain 0 in the update that starts it, and its
        // first fade step makes it heard.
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
        auto recorded = [&] {
            return starts.size() >= 2 && starts[1].fadingBy >= 0.0 && last - starts[1].fadingBy >= 0.1;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        for (double mixed = 0.0; !recorded();) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline)
                << "the writer mixed " << mixed << " s in 120 s, and the second track did not begin to fade out: "
                << progress();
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
            const double updated = seconds();
            updates.push_back({now, updated});
            for (TrackStart& start : starts) {
                const float gain = start.track->getGain();
                if (start.heard < 0.0 && gain > 0.0f) {
                    start.heard = now;
                    start.heardBy = updated;
                }
                if (start.full < 0.0 && gain == 1.0f) {
                    start.full = now;
                    start.fullBy = updated;
                } else if (start.full >= 0.0 && start.fading < 0.0 && gain < 1.0f) {
                    start.fading = now;
                    start.fadingBy = updated;
                }
                if (start.heard >= 0.0 && start.silent < 0.0 && gain == 0.0f)
                    start.silent = now;
            }
            // Read after every update after the one that started the track, the one that
            // replaces it too: the source plays on from its first sample.
            if (playing)
                soundStart(playing, starts.back().sound);
            if (mixer->getPlaylistTrack() != playing) {
                playing = mixer->getPlaylistTrack();
                starts.push_back({playing, now, updated, step});
                starts.back().length = playing->getLength();
            }
        }
        recordedTo = last;
        mixer->clear();
    }
    // No fade step started a playing source over: the tracks' sources played once each.
    EXPECT_EQ(Planted::restartText(), "") << "plays of a playing source";
    Planted::reset(Planted::None, 0.0);
    ASSERT_GE(starts.size(), 2u);
    ASSERT_GE(starts[0].sound, 0.0);
    ASSERT_GE(starts[1].sound, 0.0);
    ASSERT_GE(starts[0].heard, 0.0);
    ASSERT_GE(starts[1].heard, 0.0);
    ASSERT_GE(starts[0].full, 0.0) << progress();
    // The device is closed: the file is complete.
    int rate = 0;
    const std::vector<float> left = readLeftChannel(output, rate);
    fs::remove(output);
    ASSERT_EQ(rate, 44100);
    ASSERT_GT(left.size(), static_cast<size_t>(2.0 * rate));
    float peak = 0;
    for (float s : left)
        peak = std::max(peak, std::fabs(s));
    EXPECT_GT(peak, 0.05f);
    // Places in the file: the writer's clock counts the samples it has written. A change an
    // update makes lands at the start of the first mixing period after it, which begins no
    // earlier than the clock read when the update began and no later than a period after the
    // one read when it ended (the period under way then may have begun before the change), and
    // is spread over that period: from `end + 2 periods` the whole of it is in the file.
    const double period = 1024.0 / rate;
    auto place = [&](double at) {
        return std::min(left.size(), static_cast<size_t>(std::max(0.0, std::ceil(at * rate))));
    };
    const size_t recordedEnd = place(recordedTo);

    // The new track's full level: the loudest 20 ms from where the update that ended its fade-in
    // began (and a period past the end of the one that made it heard) to where the one that
    // began its fade-out ended: that holds the whole of its time at full gain, and besides only
    // the last fade-in step and the first fade-out step, which are not as loud.
    const size_t window = static_cast<size_t>(rate / 50); // 20 ms
    const TrackStart& second = starts[1];
    ASSERT_GE(second.fading, 0.0) << "the second track faded out before it came to full gain: " << progress();
    const size_t fullFrom = place(std::max(second.full, second.heardBy + period));
    const size_t fullTo = place(second.fadingBy);
    ASSERT_LE(fullFrom + window, fullTo) << "less than 20 ms of the file from the end of the second track's "
                                         << "fade-in to its fade-out: " << progress();
    // (Every 5 ms, as the 880 Hz tone's amplitude reads a little differently in each 20 ms.)
    auto loudestIn = [&](size_t from, size_t to) {
        double out = 0.0;
        for (size_t start = from; start + window <= to; start += window / 4)
            out = std::max(out, amplitude(left, start, window, 880.0, rate));
        return out;
    };
    const double full = loudestIn(fullFrom, fullTo);
    ASSERT_GT(full, 0.02);

    // The first track at its full gain alone: from where the update that ended its fade-in has
    // all reached the file to where the one that began the cross-fade (the first that made the
    // second track heard) began. Its level there is read through the same 50 ms window as the
    // cross-fade below: that window holds whole periods of every multiple of 20 Hz, so a steady
    // 440 Hz tone reads as its amplitude and 880 Hz as nothing, and a gain step rings through
    // the notch below for a few milliseconds only. A frame so long that the first track's fade-in
    // has not all reached the file 50 ms before the cross-fade begins (it ended in the update that
    // started the second track, or the one before) leaves its last step where the cross-fade's
    // first may be: the file cannot tell them apart then, and their timing is not read.
    const size_t span = static_cast<size_t>(rate / 20);
    const std::vector<double> low440 = envelope(left, 440.0, rate, span);
    const std::vector<double> high880 = envelope(left, 880.0, rate, span);
    const size_t steadyFrom = place(starts[0].fullBy + 2.0 * period);
    const size_t steadyTo = place(second.heard);
    const bool firstSteady = starts[0].full < second.heard && steadyFrom + span <= steadyTo;
    double full440 = 0.0;
    for (size_t i = steadyFrom + span - 1; firstSteady && i < steadyTo; ++i)
        full440 = std::max(full440, low440[i]);
    if (firstSteady) {
        ASSERT_GT(full440, 0.02);
    }

    // The delay is read from the mixed samples, not from how fast the fades ran by the clock (a
    // slow machine reaches a tenth of full volume later): the 440 Hz track starts at the first
    // non-silent frame of the file, the cross-fade at the first frame that is not silent once
    // 440 Hz is taken out (the 880 Hz track's first sound, and the 440 Hz track's first step
    // down, which the notch lets through), searched from where the first track plays alone at
    // full gain. Mended: it was searched from a fixed 0.75 s after the first sound, which a frame
    // held up in the first track's fade-in put before that fade's last step (taken for the
    // cross-fade then), and one held up after its play put after the cross-fade's start.
    const long firstSound = firstSampleAbove(left, 0, 1e-5f);
    ASSERT_GE(firstSound, 0);
    const std::vector<float> rest = withoutFrequency(left, 440.0, rate);
    const size_t settled = steadyFrom + span;
    float restPeak = 0;
    for (size_t i = settled; i < rest.size(); ++i)
        restPeak = std::max(restPeak, std::fabs(rest[i]));
    const long secondSound = firstSampleAbove(rest, settled, 0.01f * restPeak);
    // The file's sound starts where the updates that made each track heard say it does: a
    // change lands at the start of the first mixing period after the update made it, which
    // begins no earlier than the update did and no later than the clock read after it; the
    // cross-fade's first step reaches the level within that period (23 ms).
    // That takes a cross-fade: the first track still sounding when the second is first heard.
    // A frame longer than what is left of it when the second starts (half a second; on a loaded
    // machine, or while the writer mixes in one go what it could not while starved) lets it end
    // on its own first; the two halves below are then its end and the second's first step.
    const double firstEnds = starts[0].sound + starts[0].length;
    const bool crossFaded = firstEnds > second.heardBy + period;
    if (crossFaded && firstSteady) {
        ASSERT_GT(secondSound, firstSound);
        const double delay = static_cast<double>(secondSound - firstSound) / rate;
        EXPECT_GE(delay, second.heard - starts[0].heardBy - 0.001)
            << "the 440 Hz track starts at " << double(firstSound) / rate << " s, the cross-fade at "
            << double(secondSound) / rate << " s";
        EXPECT_LE(delay, second.heardBy + period - starts[0].heard + 0.001)
            << "the 440 Hz track starts at " << double(firstSound) / rate << " s, the cross-fade at "
            << double(secondSound) / rate << " s";
    }
    // ...and the mixer started the second track at its first update once the first had played
    // a second (a fade of 0.5 s before the end of the 1.5 s track). The position the mixer
    // reads is the writer's clock since the first track's first sample: the update that read a
    // second ended after it, and the update before, which read less, began one step before the
    // one that started the second track. Mended: the time was counted from the update that
    // started the first track, which its sound follows by a whole frame, as long as a loaded
    // machine makes one.
    EXPECT_GE(second.updated - starts[0].sound, 1.0 - 0.001) << "the first track's sound began at "
                                                             << starts[0].sound << " s";
    EXPECT_LE(second.update - starts[0].sound, 1.0 + second.step + 0.001)
        << "the first track's sound began at " << starts[0].sound << " s";

    // The two halves of the cross-fade start in the same mixing period however the update that
    // makes them is held up: the 440 Hz tone's amplitude leaves its full level where the 880 Hz
    // tone's leaves silence, both searched from where the first track plays alone at full gain.
    // Both are read through the same 50 ms window and cross the same share (2 %) of their full
    // level, so a later start of either shows as a later crossing, by a period (23 ms) for each
    // period it comes late. A gain change is spread over the period it lands in, except in a
    // source's first mixed period, which starts at its gain; so the 880 Hz track, which may be
    // heard from its first period, may cross up to half a period sooner. Mended: the full levels
    // were the loudest readings of the whole file, and the crossings searched from its start: a
    // frame held up in the first track's fade-in let its last step (or the 880 Hz track's first
    // long step, read a little through the 440 Hz window) stand for them.
    if (crossFaded && firstSteady) {
        size_t falls = steadyFrom + span - 1;
        while (falls < low440.size() && low440[falls] > 0.98 * full440)
            ++falls;
        size_t rises = steadyFrom + span - 1;
        while (rises < high880.size() && high880[rises] < 0.02 * full)
            ++rises;
        ASSERT_LT(falls, low440.size());
        ASSERT_LT(rises, high880.size());
        const double lead = (static_cast<double>(falls) - static_cast<double>(rises)) / rate;
        EXPECT_GT(lead, -period / 2) << "the 440 Hz tone falls from " << double(falls) / rate
                                     << " s, the 880 Hz tone rises from " << double(rises) / rate << " s";
        EXPECT_LT(lead, period) << "the 440 Hz tone falls from " << double(falls) / rate
                                << " s, the 880 Hz tone rises from " << double(rises) / rate << " s";
    }

    // During the cross-fade 880 Hz rises while 440 Hz falls, each as far as the fade has come by
    // the clock (0.5 s from the update that started the second track, in the steps the frames
    // gave it), read where the fade has come a quarter and three quarters of the way: in the
    // 50 ms from where the first update to come that far has all reached the file, the tone is
    // at least as loud as that update made it and no louder than the last update begun by the
    // window's end made it (the 440 Hz tone the other way round, while the first track still
    // sounds and was at full gain when its fade-out began). Mended: the levels were read at a
    // fixed 0.1 s and 0.4 s after the 880 Hz tone first reached a tenth of its loudest, and only
    // where no frame took more than 0.2 s.
    auto fadeAfter = [&](size_t update) {
        return std::clamp((updates[update].begin - second.update) / 0.5, 0.0, 1.0);
    };
    const double tolerance = 0.03; // of the full level: a window's reading of the other tone's steps
    for (const double share : {0.25, 0.75}) {
        size_t update = 0;
        while (update < updates.size() && fadeAfter(update) < share)
            ++update;
        ASSERT_LT(update, updates.size());
        const double from = updates[update].end + 2.0 * period;
        const double to = from + static_cast<double>(span) / rate;
        const size_t reading = place(from) + span - 1;
        ASSERT_LT(reading, recordedEnd) << "the fade's reading at " << share << " of it lies past the recording";
        const double least = fadeAfter(updatesMixedBy(updates, from, period) - 1);
        const double most = fadeAfter(updatesBegunBy(updates, to) - 1);
        EXPECT_GE(high880[reading], (least - tolerance) * full)
            << "the 880 Hz tone at " << to << " s, where its fade had come to between " << least << " and " << most;
        EXPECT_LE(high880[reading], (most + tolerance) * full)
            << "the 880 Hz tone at " << to << " s, where its fade had come to between " << least << " and " << most;
        if (firstSteady && to < firstEnds) {
            EXPECT_GE(low440[reading], (1.0 - most - tolerance) * full440)
                << "the 440 Hz tone at " << to << " s, where its fade had come to between " << 1.0 - most << " and "
                << 1.0 - least;
            EXPECT_LE(low440[reading], (1.0 - least + tolerance) * full440)
                << "the 440 Hz tone at " << to << " s, where its fade had come to between " << 1.0 - most << " and "
                << 1.0 - least;
        }
    }

    // ...and never above its full level while it fades in: the new track is silent until its
    // fade makes it heard, however long the update that plays it is held up after the play.
    const double loudest = loudestIn(0, fullFrom);
    EXPECT_LE(loudest, full * 1.1) << "the 880 Hz track is heard above its full level (read from "
                                   << double(fullFrom) / rate << " s to " << double(fullTo) / rate
                                   << " s) before it has come to it";
}

INSTANTIATE_TEST_SUITE_P(Frames, MixWave,
                         ::testing::Values(StallCase{Planted::None, "AsTheyCome"},
                                           StallCase{Planted::BeforeEveryPlay, "StalledBeforeEveryPlay"},
                                           StallCase{Planted::BeforeFirstAudibleGain, "StalledBeforeATrackIsHeard"},
                                           StallCase{Planted::AfterEveryPlay, "StalledAfterEveryPlay"},
                                           StallCase{Planted::AfterFirstPlay, "StalledLongAfterTheFirstPlay", 0.4},
                                           StallCase{Planted::InFirstFadeIn, "StalledInTheFirstFadeIn", 0.45},
                                           StallCase{Planted::InFirstFadeIn, "StalledIntoTheCrossFade", 0.8}),
                         [](const ::testing::TestParamInfo<StallCase>& info) { return info.param.name; });

namespace {

/// Immediate music on OpenAL at music volume 0.5: `start` begins it (the first update recorded:
/// the writer's clock before and after it, and the gain it left the immediate track at), and
/// the frames then step by the writer's clock, each update recorded the same way, until `done`
/// holds.
void mixImmediateMusic(CoreEnvironment& env, const std::function<void(ZylAudio::MusicMixer&)>& start,
                       const std::function<bool(const std::vector<Update>&)>& done, std::vector<Update>& updates)
{
    ZylOpenALAudio::OpenALAudioLibrary_Initialize(*env.core);
    ZylAudioCodecs::ZylAudioCodecsLibrary_Initialize(*env.core);
    RefPointer<ZylAudio::AudioSystem> system(ZylAudio::AudioSystem::create("OpenAL"));
    system->setGlobalMusicVolume(0.5f);
    RefPointer<ZylAudio::MusicMixer> mixer(new ZylAudio::MusicMixer(system));
    const std::function<double()> seconds = writerClock(*system);
    ASSERT_TRUE(seconds) << "OpenAL Soft without ALC_SOFT_device_clock";
    auto gain = [&] { return mixer->getImmediateTrack() ? mixer->getImmediateTrack()->getGain() : 0.0f; };
    double last = seconds();
    start(*mixer);
    updates.push_back({last, seconds(), gain()});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done(updates)) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline)
            << "the writer mixed " << last - updates.front().begin << " s in 120 s";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const double now = seconds();
        if (now <= last)
            continue;
        const auto step = static_cast<float>(now - last);
        last = now;
        env.frame();
        system->update(step);
        mixer->update(step);
        updates.push_back({now, seconds(), gain()});
    }
    mixer->clear();
}

class ImmediateMusicWave : public ::testing::TestWithParam<StallCase> {};

} // namespace

// Immediate music with the music volume turned down fades in from silence, as the writer records
// it: the first mixing period that is heard is no louder than the fade has come by then, and
// never louder than the volume, also when the main thread is stopped right after the play that
// starts the track's source (OpenAL's mixer then mixes the source with the gain it was played
// with for as long as the stop lasts), or its first frame comes 0.6 s late.
TEST_P(ImmediateMusicWave, FadeInStartsFromSilenceAtTheMusicVolume)
{
    const fs::path output = mixFile();
    CoreEnvironment env;
    Planted::reset(GetParam().stall, GetParam().seconds);
    constexpr double fade = 0.5;
    const double period = 1024.0 / 44100;
    // The update that brought the music to its full gain.
    auto fullAt = [](const std::vector<Update>& updates) {
        return std::find_if(updates.begin(), updates.end(), [](const Update& update) { return update.gain == 1.0f; });
    };
    // Recorded until 0.1 s of sound after that update has all reached the file, where its
    // full level is read.
    std::vector<Update> updates;
    ASSERT_NO_FATAL_FAILURE(mixImmediateMusic(
        env, [&](ZylAudio::MusicMixer& mixer) { mixer.startImmediateMusic("tone440.wav", static_cast<float>(fade)); },
        [&](const std::vector<Update>& updates) {
            const auto full = fullAt(updates);
            return full != updates.end() && updates.back().begin - full->end >= 2.0 * period + 0.1;
        },
        updates));
    EXPECT_EQ(Planted::restartText(), "") << "plays of a playing source";
    Planted::reset(Planted::None, 0.0);
    int rate = 0;
    const std::vector<float> left = readLeftChannel(output, rate);
    fs::remove(output);
    ASSERT_EQ(rate, 44100);
    const long firstSound = firstSampleAbove(left, 0, 1e-5f);
    ASSERT_GE(firstSound, 0);
    auto peak = [&](size_t from, size_t to) {
        float out = 0.0f;
        for (size_t i = from; i < std::min(to, left.size()); ++i)
            out = std::max(out, std::fabs(left[i]));
        return out;
    };
    // The music's full level: from where the update that brought it to full gain has all
    // reached the file (its change lands at the start of the first mixing period after it,
    // which begins no later than a period after the clock read when it ended, and is spread
    // over that period) to where the recording ended. The writer's clock counts the samples it
    // has written, so its times are places in the file. Mended: it was read at a fixed 0.7 s to
    // 0.9 s after the first sound, which a first frame 0.6 s late put past the recording.
    const auto fullUpdate = fullAt(updates);
    const auto fullFrom = static_cast<size_t>(std::ceil((fullUpdate->end + 2.0 * period) * rate));
    const auto recordedTo = static_cast<size_t>(updates.back().begin * rate);
    ASSERT_LT(fullFrom, recordedTo);
    const float full = peak(fullFrom, recordedTo);
    ASSERT_GT(full, 0.05f);
    // The first period heard has only the changes of the updates begun by its end (none lands
    // before its update began), and the fade had come no further than the last of those took it
    // by the clock: the steps from the start, over the fade's 0.5 s. Mended: it was bounded by
    // the first three steps, which a recording of two long frames did not have.
    const size_t start = static_cast<size_t>(firstSound);
    const size_t heard = 1024;
    const float first = peak(start, start + heard);
    double reached = 0.0;
    for (const Update& update : updates)
        if (update.begin * rate <= static_cast<double>(start + heard))
            reached = std::min(1.0, (update.begin - updates.front().begin) / fade);
    EXPECT_LE(first, full * reached * 1.05 + 1e-4)
        << "the first " << heard << " samples peak at " << first / full
        << " of the music's full level; its fade had come to " << reached << " of it";
    EXPECT_LE(peak(0, fullFrom), full * 1.02) << "the fade-in is louder than the music's full level";
}

INSTANTIATE_TEST_SUITE_P(Frames, ImmediateMusicWave,
                         ::testing::Values(StallCase{Planted::None, "AsTheyCome"},
                                           StallCase{Planted::AfterEveryPlay, "StalledAfterEveryPlay"},
                                           StallCase{Planted::AfterEveryPlay, "FirstFrameLate", 0.6}),
                         [](const ::testing::TestParamInfo<StallCase>& info) { return info.param.name; });

// Immediate music replaced before its first fade step has not been heard, and stays unheard: its
// fade-out starts from the silence it had come to, and only the music replacing it fades in.
TEST(ImmediateMusicMix, MusicReplacedBeforeItIsHeardStaysSilent)
{
    const fs::path output = mixFile();
    CoreEnvironment env;
    Planted::reset(Planted::None, 0.0);
    std::vector<Update> updates;
    ASSERT_NO_FATAL_FAILURE(mixImmediateMusic(
        env,
        [](ZylAudio::MusicMixer& mixer) {
            mixer.startImmediateMusic("tone440.wav", 0.5f);
            mixer.startImmediateMusic("tone880.wav", 0.5f);
        },
        [](const std::vector<Update>& updates) { return updates.back().begin - updates.front().begin >= 1.0; },
        updates));
    int rate = 0;
    const std::vector<float> left = readLeftChannel(output, rate);
    fs::remove(output);
    ASSERT_EQ(rate, 44100);
    const size_t span = static_cast<size_t>(rate / 20);
    const std::vector<double> low440 = envelope(left, 440.0, rate, span);
    const std::vector<double> high880 = envelope(left, 880.0, rate, span);
    const auto loudest = [](const std::vector<double>& values) {
        return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
    };
    ASSERT_GT(loudest(high880), 0.05);
    // Heard, the replaced tone would fade out from the full level; what the 440 Hz window reads
    // of the other tone's steps (a step of a frame that a loaded machine runs late) stays within
    // a few hundredths of it.
    EXPECT_LT(loudest(low440), 0.1 * loudest(high880)) << "the replaced 440 Hz tone was heard";
}
