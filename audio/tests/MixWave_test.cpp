// The mix as OpenAL Soft's wave writer records it: a playlist of two tones cross-fades, and
// immediate music fades in.

#include <gtest/gtest.h>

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
// the calling thread 140 ms first (a play also right after it), as a main thread that a loaded
// machine stops for a while inside one mixer update; OpenAL's mixer thread goes on mixing
// meanwhile. Every play of a source that is playing already (which starts it over) is counted.
namespace Planted {

enum Stall { None, BeforeEveryPlay, BeforeFirstAudibleGain, AfterEveryPlay };
constexpr auto StallTime = std::chrono::milliseconds(140);

std::atomic<int> stall{None};
std::mutex mutex;
std::map<ALuint, int> restarts;
std::map<ALuint, ALfloat> gains;

void reset(Stall kind)
{
    std::lock_guard<std::mutex> lock(mutex);
    restarts.clear();
    gains.clear();
    stall.store(kind);
}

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
    if (state == AL_PLAYING) {
        std::lock_guard<std::mutex> lock(Planted::mutex);
        ++Planted::restarts[source];
    }
    if (Planted::stall.load() == Planted::BeforeEveryPlay)
        std::this_thread::sleep_for(Planted::StallTime);
    play(source);
    if (Planted::stall.load() == Planted::AfterEveryPlay)
        std::this_thread::sleep_for(Planted::StallTime);
}

extern "C" __attribute__((visibility("default"))) void AL_APIENTRY alSourcef(ALuint source, ALenum parameter,
                                                                            ALfloat value)
{
    static const auto set = Planted::next<void (*)(ALuint, ALenum, ALfloat)>("alSourcef");
    if (parameter == AL_GAIN) {
        bool firstAudible = false;
        {
            std::lock_guard<std::mutex> lock(Planted::mutex);
            auto it = Planted::gains.find(source);
            firstAudible = it != Planted::gains.end() && it->second == 0.0f && value > 0.0f;
            Planted::gains[source] = value;
        }
        // A silent source about to be heard: its track's first fade step.
        if (firstAudible && Planted::stall.load() == Planted::BeforeFirstAudibleGain)
            std::this_thread::sleep_for(Planted::StallTime);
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

struct StallCase {
    Planted::Stall stall;
    const char* name;
};

void PrintTo(const StallCase& stallCase, std::ostream* out) { *out << stallCase.name; }

class MixWave : public ::testing::TestWithParam<StallCase> {};

} // namespace

// A playlist of two tones cross-fades, as the writer records it: the frames run as they come,
// with the main thread stopped inside a mixer update before every play of a source, or before a
// silent source's first gain above zero (the first fade step of a track that fades in).
TEST_P(MixWave, PlaylistOfTwoTonesCrossFadesThroughTheWaveWriter)
{
    const fs::path output = mixFile();
    CoreEnvironment env;
    Planted::reset(GetParam().stall);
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
    auto progress = [&] {
        std::ostringstream out;
        out << starts.size() << " tracks started";
        for (const TrackStart& start : starts)
            out << "; one at " << start.update << " s, heard at " << start.heard << " s, full at " << start.full
                << " s, fading out at " << start.fading << " s, silent at " << start.silent << " s";
        return out.str();
    };
    // The longest step the frame loop took while the second track faded in (0.5 s).
    double crossFadeStep = 0.0;
    double crossFadeFrom = -1.0;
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
        // that began the second track's fade-out has ended, and half a second after the one that
        // made it heard (the cross-fade's shape is read for 0.4 s from there), and 0.1 s of sound
        // after both: however late the first track starts (its sound loads in the background),
        // the file holds the second's fade-in and its time at full gain.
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
            return starts.size() >= 2 && starts[1].fadingBy >= 0.0 &&
                   last - std::max(starts[1].fadingBy, starts[1].heardBy + 0.5) >= 0.1;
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
            if (crossFadeFrom >= 0.0 && mixed - crossFadeFrom <= 0.5 + step)
                crossFadeStep = std::max(crossFadeStep, double(step));
            env.frame();
            system->update(step);
            mixer->update(step);
            const double updated = seconds();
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
                if (starts.size() == 2) {
                    crossFadeFrom = mixed;
                    crossFadeStep = step;
                }
            }
        }
        mixer->clear();
    }
    // No fade step started a playing source over: the tracks' sources played once each.
    EXPECT_EQ(Planted::restartText(), "") << "plays of a playing source";
    Planted::reset(Planted::None);
    ASSERT_GE(starts.size(), 2u);
    ASSERT_GE(starts[0].sound, 0.0);
    ASSERT_GE(starts[1].sound, 0.0);
    ASSERT_GE(starts[0].heard, 0.0);
    ASSERT_GE(starts[1].heard, 0.0);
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
    const int highStart = firstAbove(high, 0.1 * maxHigh);
    ASSERT_GE(highStart, 0);

    // The delay is read from the mixed samples, not from how fast the fades ran by the clock (a
    // slow machine reaches a tenth of full volume later): the 440 Hz track starts at the first
    // non-silent frame of the file, the cross-fade at the first frame that is not silent once
    // 440 Hz is taken out (the 880 Hz track's first sound, and the 440 Hz track's first step
    // down, which the notch lets through).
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
    // The file's sound starts where the updates that made each track heard say it does: a
    // change lands at the start of the first mixing period after the update made it, which
    // begins no earlier than the update did and no later than the clock read after it; the
    // cross-fade's first step reaches the level within that period (23 ms).
    // That takes a cross-fade: the first track still sounding when the second is first heard.
    // A frame longer than what is left of it when the second starts (half a second; on a loaded
    // machine, or while the writer mixes in one go what it could not while starved) lets it end
    // on its own first; the two halves below are then its end and the second's first step.
    const double period = 1024.0 / rate;
    const double firstEnds = starts[0].sound + starts[0].length;
    const bool crossFaded = firstEnds > starts[1].heardBy + period;
    if (crossFaded) {
        EXPECT_GE(delay, starts[1].heard - starts[0].heardBy - 0.001)
            << "the 440 Hz track starts at " << double(firstSound) / rate << " s, the cross-fade at "
            << double(secondSound) / rate << " s";
        EXPECT_LE(delay, starts[1].heardBy + period - starts[0].heard + 0.001)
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
    EXPECT_GE(starts[1].updated - starts[0].sound, 1.0 - 0.001) << "the first track's sound began at "
                                                                << starts[0].sound << " s";
    EXPECT_LE(starts[1].update - starts[0].sound, 1.0 + starts[1].step + 0.001)
        << "the first track's sound began at " << starts[0].sound << " s";

    // The two halves of the cross-fade start in the same mixing period however the update that
    // makes them is held up: the 440 Hz tone's amplitude leaves its full level where the 880 Hz
    // tone's leaves silence. Both are read through the same 50 ms window and cross the same
    // share (2 %) of their full level, so a later start of either shows as a later crossing,
    // by a period (23 ms) for each period it comes late. A gain change is spread over the
    // period it lands in, except in a source's first mixed period, which starts at its gain;
    // so the 880 Hz track, which may be heard from its first period, may cross up to half a
    // period sooner.
    const size_t span = static_cast<size_t>(rate / 20);
    const std::vector<double> low440 = envelope(left, 440.0, rate, span);
    const std::vector<double> high880 = envelope(left, 880.0, rate, span);
    const double full440 = *std::max_element(low440.begin(), low440.end());
    const double full880 = *std::max_element(high880.begin(), high880.end());
    size_t reached = 0;
    while (reached < low440.size() && low440[reached] < 0.995 * full440)
        ++reached;
    size_t falls = reached;
    while (falls < low440.size() && low440[falls] > 0.98 * full440)
        ++falls;
    size_t rises = 0;
    while (rises < high880.size() && high880[rises] < 0.02 * full880)
        ++rises;
    ASSERT_LT(falls, low440.size());
    ASSERT_LT(rises, high880.size());
    const double lead = (static_cast<double>(falls) - static_cast<double>(rises)) / rate;
    if (crossFaded) {
        EXPECT_GT(lead, -period / 2) << "the 440 Hz tone falls from " << double(falls) / rate
                                     << " s, the 880 Hz tone rises from " << double(rises) / rate << " s";
        EXPECT_LT(lead, period) << "the 440 Hz tone falls from " << double(falls) / rate
                                << " s, the 880 Hz tone rises from " << double(rises) / rate << " s";
    }

    // During the cross-fade 880 Hz rises while 440 Hz falls. Read at 0.1 s and 0.4 s in, that
    // takes a fade of several steps: the fade follows the frames, and on a machine so busy that
    // a frame took more than 0.2 s (the planted stalls take 0.14 s) the 0.5 s fade is made in
    // two or three jumps, nearly over by 0.1 s in. The lead above holds its halves together
    // then, and the level below bounds it.
    const int early = highStart + 5;  // 0.1 s in
    const int late = highStart + 20;  // 0.4 s in
    ASSERT_LT(late, static_cast<int>(high.size()));
    if (crossFadeStep <= 0.2) {
        EXPECT_GT(high[late], high[early] * 1.5) << "frames of up to " << crossFadeStep << " s";
        EXPECT_LT(low[late], low[early] / 1.5) << "frames of up to " << crossFadeStep << " s";
    }
    // ...and never above its full level while it fades in: the new track is silent until its
    // fade makes it heard, however long the update that plays it is held up after the play. Its
    // full level is the loudest 20 ms from where the update that ended its fade-in began (and a
    // period past the end of the one that made it heard) to where the one that began its
    // fade-out ended: that holds the whole of its time at full gain, and besides only the last
    // fade-in step and the first fade-out step, which are not as loud. The writer's clock counts
    // the samples it has written, so its times are places in the file. Mended: the level was
    // read at a fixed 0.7 s after the track was first heard, which for a track heard late (a
    // first fade step 0.4 s into its sound, on a loaded machine) lay in its fade-out.
    const TrackStart& second = starts[1];
    ASSERT_GE(second.fading, 0.0) << "the second track faded out before it came to full gain: " << progress();
    const auto fullFrom = static_cast<size_t>(std::ceil(std::max(second.full, second.heardBy + period) * rate));
    const size_t fullTo = std::min(left.size(), static_cast<size_t>(second.fadingBy * rate));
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
    const double loudest = loudestIn(0, std::max(static_cast<size_t>(late) * window, fullFrom));
    EXPECT_LE(loudest, full * 1.1) << "the 880 Hz track is heard above its full level (read from "
                                   << double(fullFrom) / rate << " s to " << double(fullTo) / rate
                                   << " s) before it has come to it";
}

INSTANTIATE_TEST_SUITE_P(Frames, MixWave,
                         ::testing::Values(StallCase{Planted::None, "AsTheyCome"},
                                           StallCase{Planted::BeforeEveryPlay, "StalledBeforeEveryPlay"},
                                           StallCase{Planted::BeforeFirstAudibleGain, "StalledBeforeATrackIsHeard"},
                                           StallCase{Planted::AfterEveryPlay, "StalledAfterEveryPlay"}),
                         [](const ::testing::TestParamInfo<StallCase>& info) { return info.param.name; });

namespace {

/// Immediate music on OpenAL at music volume 0.5: `start` begins it, and the frames then step by
/// the writer's clock for `length` seconds of sound; `steps` gets every update's step.
void mixImmediateMusic(CoreEnvironment& env, const std::function<void(ZylAudio::MusicMixer&)>& start,
                       double length, std::vector<double>& steps)
{
    ZylOpenALAudio::OpenALAudioLibrary_Initialize(*env.core);
    ZylAudioCodecs::ZylAudioCodecsLibrary_Initialize(*env.core);
    RefPointer<ZylAudio::AudioSystem> system(ZylAudio::AudioSystem::create("OpenAL"));
    system->setGlobalMusicVolume(0.5f);
    RefPointer<ZylAudio::MusicMixer> mixer(new ZylAudio::MusicMixer(system));
    const std::function<double()> seconds = writerClock(*system);
    ASSERT_TRUE(seconds) << "OpenAL Soft without ALC_SOFT_device_clock";
    double last = seconds();
    start(*mixer);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (double mixed = 0.0; mixed < length;) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the writer mixed " << mixed << " s in 120 s";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const double now = seconds();
        if (now <= last)
            continue;
        steps.push_back(now - last);
        mixed += now - last;
        last = now;
        env.frame();
        system->update(static_cast<float>(steps.back()));
        mixer->update(static_cast<float>(steps.back()));
    }
    mixer->clear();
}

class ImmediateMusicWave : public ::testing::TestWithParam<StallCase> {};

} // namespace

// Immediate music with the music volume turned down fades in from silence, as the writer records
// it: the first mixing period that is heard is no louder than the fade has come by then, and
// never louder than the volume, also when the main thread is stopped right after the play that
// starts the track's source (OpenAL's mixer then mixes the source with the gain it was played
// with for as long as the stop lasts).
TEST_P(ImmediateMusicWave, FadeInStartsFromSilenceAtTheMusicVolume)
{
    const fs::path output = mixFile();
    CoreEnvironment env;
    Planted::reset(GetParam().stall);
    constexpr double fade = 0.5;
    std::vector<double> steps; // every update's step, by the writer's clock
    // 1.3 s of the 1.5 s tone.
    ASSERT_NO_FATAL_FAILURE(mixImmediateMusic(
        env, [&](ZylAudio::MusicMixer& mixer) { mixer.startImmediateMusic("tone440.wav", static_cast<float>(fade)); },
        1.3, steps));
    EXPECT_EQ(Planted::restartText(), "") << "plays of a playing source";
    Planted::reset(Planted::None);
    ASSERT_GE(steps.size(), 3u);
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
    // The music's full level: the fade is over (by the clock) before 0.7 s of it have played.
    const size_t start = static_cast<size_t>(firstSound);
    const float full = peak(start + static_cast<size_t>(0.7 * rate), start + static_cast<size_t>(0.9 * rate));
    ASSERT_GT(full, 0.05f);
    // The first period heard takes the gain of the first or of the second fade step (whichever
    // update was the last before the period began), and the period's length of samples from its
    // first sound runs a little into the next one, which ramps toward the step after: the fade
    // had come no further than three steps.
    const size_t period = 1024;
    const float first = peak(start, start + period);
    const double reached = std::min(1.0, (steps[0] + steps[1] + steps[2]) / fade);
    EXPECT_LE(first, full * reached * 1.05 + 1e-4)
        << "the first " << period << " samples peak at " << first / full
        << " of the music's full level; its fade had come to " << reached << " of it";
    EXPECT_LE(peak(start, start + static_cast<size_t>(0.7 * rate)), full * 1.02)
        << "the fade-in is louder than the music's full level";
}

INSTANTIATE_TEST_SUITE_P(Frames, ImmediateMusicWave,
                         ::testing::Values(StallCase{Planted::None, "AsTheyCome"},
                                           StallCase{Planted::AfterEveryPlay, "StalledAfterEveryPlay"}),
                         [](const ::testing::TestParamInfo<StallCase>& info) { return info.param.name; });

// Immediate music replaced before its first fade step has not been heard, and stays unheard: its
// fade-out starts from the silence it had come to, and only the music replacing it fades in.
TEST(ImmediateMusicMix, MusicReplacedBeforeItIsHeardStaysSilent)
{
    const fs::path output = mixFile();
    CoreEnvironment env;
    Planted::reset(Planted::None);
    std::vector<double> steps;
    ASSERT_NO_FATAL_FAILURE(mixImmediateMusic(
        env,
        [](ZylAudio::MusicMixer& mixer) {
            mixer.startImmediateMusic("tone440.wav", 0.5f);
            mixer.startImmediateMusic("tone880.wav", 0.5f);
        },
        1.0, steps));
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
