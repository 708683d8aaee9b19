// Audio decoding and streaming.
//
// OggWholeFileDecode: a 30 s stereo 44.1 kHz Ogg Vorbis file decoded whole into memory through
// the codec plug-in and the audio buffer's load step, against ov_read called directly into a
// growing block; the same bytes in and the same PCM out, both in every iteration with their
// order alternating. Reported: the median of each, the codec's speed as a share of the direct
// one's (goal >= 0.9), the spread of the per-round ratios and the real-time factor (seconds of
// sound per second of decoding). Both sides are timed by the thread's CPU clock (the decode runs
// on the calling thread), and after every round, untimed, the PCM of both is compared byte for
// byte (support/Check.h).
//
// StreamThreadCycle: eight 30 s streams playing on OpenAL Soft's null device; the stream
// thread's cycle time (refilling every streamer under its lock), median and maximum. Afterwards
// every stream must still be registered, updated in every cycle and playing.
//
// A check that fails stops its benchmark, and the program exits with status 1.

#include <benchmark/benchmark.h>

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "../../tools/audiofixtures/AudioFixtures.h"
#include "../support/Check.h"
#include "../support/ThreadClock.h"
#include "ZylAudio/AudioBuffer.h"
#include "ZylAudio/AudioCodec.h"
#include "ZylAudioCodecs/OggAudioCodec.h"
#include "ZylAudioCodecs/WAVAudioCodec.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylOpenALAudio/OpenALAudioInstance.h"
#include "ZylOpenALAudio/OpenALAudioSystem.h"
#include "ZylOpenALAudio/OpenALStreamer.h"

namespace {

using ZylEngine::Tools::RefPointer;

constexpr double TrackSeconds = 30.0;

const AudioFixtures::Bytes& track()
{
    static const AudioFixtures::Bytes bytes = AudioFixtures::oggTone(2, 44100, TrackSeconds, 440.0, 0.4f);
    return bytes;
}

/// The buffer's load step without a device: the decoded bytes stay in the buffer.
class MemoryBuffer : public ZylAudio::AudioBuffer {
public:
    std::string getClassName() const override { return "AudioBuffer"; }
    void setData(const void*, int, int, int, int) override {}
};

/// The track decoded whole through the codec plug-in; the PCM is in the buffer.
RefPointer<MemoryBuffer> throughCodec()
{
    RefPointer<ZylEngine::IO::MemoryStream> stream(
        new ZylEngine::IO::MemoryStream(track().data(), static_cast<long>(track().size())));
    RefPointer<MemoryBuffer> buffer(new MemoryBuffer());
    buffer->setResourceID("music/track.ogg");
    buffer->_loadStream(stream, nullptr, false);
    return buffer;
}

struct Memory {
    const unsigned char* data;
    size_t size;
    size_t position;
};

size_t memoryRead(void* out, size_t size, size_t count, void* source)
{
    auto* m = static_cast<Memory*>(source);
    const size_t n = std::min(size * count, m->size - m->position);
    std::memcpy(out, m->data + m->position, n);
    m->position += n;
    return n;
}

int memorySeek(void* source, ogg_int64_t offset, int whence)
{
    auto* m = static_cast<Memory*>(source);
    const ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->position : m->size;
    const ogg_int64_t target = base + offset;
    if (target < 0 || target > static_cast<ogg_int64_t>(m->size))
        return -1;
    m->position = static_cast<size_t>(target);
    return 0;
}

long memoryTell(void* source) { return static_cast<long>(static_cast<Memory*>(source)->position); }

/// The track decoded by ov_read into a growing block, which ends up in `out`.
void direct(std::vector<char>& out)
{
    Memory memory{track().data(), track().size(), 0};
    OggVorbis_File file;
    const ov_callbacks callbacks = {memoryRead, memorySeek, nullptr, memoryTell};
    if (ov_open_callbacks(&memory, &file, nullptr, 0, callbacks) < 0)
        std::abort();
    std::vector<char> pcm;
    char chunk[4096];
    int section = 0;
    for (;;) {
        const long count = ov_read(&file, chunk, sizeof chunk, 0, 2, 1, &section);
        if (count == 0)
            break;
        if (count > 0)
            pcm.insert(pcm.end(), chunk, chunk + count);
    }
    ov_clear(&file);
    out.swap(pcm);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

void oggWholeFileDecode(benchmark::State& state)
{
    ZylAudio::AudioCodec::addFactory("ogg", &ZylAudioCodecs::OggAudioCodec::create);
    track();
    const size_t expected = static_cast<size_t>(44100 * TrackSeconds) * 4;
    std::vector<double> codecTimes, directTimes;
    RefPointer<MemoryBuffer> fromCodec;
    std::vector<char> fromDirect;
    bool codecFirst = true;
    for (auto _ : state) {
        // The last round's results are let go before either side's clock starts.
        fromCodec = nullptr;
        std::vector<char>().swap(fromDirect);
        for (int side = 0; side < 2; ++side) {
            const bool codec = (side == 0) == codecFirst;
            const double start = ZylBench::threadSeconds();
            if (codec)
                fromCodec = throughCodec();
            else
                direct(fromDirect);
            const double seconds = ZylBench::threadSeconds() - start;
            (codec ? codecTimes : directTimes).push_back(seconds);
        }
        codecFirst = !codecFirst;
        // Untimed: both decoded the whole track, to the same PCM.
        const auto codecBytes = static_cast<size_t>(fromCodec->getSize());
        if (!ZylBench::expectEqual(state, "decoded size (bytes)", codecBytes, fromDirect.size()) ||
            !ZylBench::expectValue(state, "decoded size against the track's length (bytes)", codecBytes, expected))
            return;
        if (std::memcmp(fromCodec->getBuffer().get(), fromDirect.data(), codecBytes) != 0) {
            ZylBench::fail(state, "the codec's PCM differs from ov_read's");
            return;
        }
    }
    const double codecMedian = median(codecTimes);
    const double directMedian = median(directTimes);
    std::vector<double> ratios;
    for (size_t i = 0; i < codecTimes.size(); ++i)
        ratios.push_back(directTimes[i] / codecTimes[i]);
    state.counters["round_ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["round_ratio_median"] = median(ratios);
    state.counters["round_ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
    state.counters["goal_met"] = codecMedian > 0 && directMedian / codecMedian >= 0.9 ? 1.0 : 0.0;
    state.counters["codec_ms"] = codecMedian * 1000.0;
    state.counters["ov_read_ms"] = directMedian * 1000.0;
    state.counters["speed_vs_ov_read"] = codecMedian > 0 ? directMedian / codecMedian : 0.0;
    state.counters["realtime_factor"] = codecMedian > 0 ? TrackSeconds / codecMedian : 0.0;
}
void OggWholeFileDecode(benchmark::State& state)
{
    try {
        oggWholeFileDecode(state);
    } catch (const ZylEngine::Exception& error) {
        ZylBench::fail(state, error.getMessage());
    }
}
BENCHMARK(OggWholeFileDecode)->Iterations(30)->Unit(benchmark::kMillisecond);

void StreamThreadCycle(benchmark::State& state)
{
    setenv("ALSOFT_DRIVERS", "null", 1);
    ZylAudio::AudioCodec::addFactory("ogg", &ZylAudioCodecs::OggAudioCodec::create);
    const int streams = static_cast<int>(state.range(0));
    RefPointer<ZylOpenALAudio::OpenALAudioSystem> system(new ZylOpenALAudio::OpenALAudioSystem());
    std::vector<RefPointer<ZylEngine::IO::MemoryStream>> sources;
    std::vector<RefPointer<ZylOpenALAudio::OpenALAudioInstance>> instances;
    for (int i = 0; i < streams; ++i) {
        sources.emplace_back(new ZylEngine::IO::MemoryStream(track().data(), static_cast<long>(track().size())));
        instances.emplace_back(
            dynamic_cast<ZylOpenALAudio::OpenALAudioInstance*>(system->createAudioInstance()));
        instances.back()->setStream(sources.back(), "ogg");
        instances.back()->play();
    }
    ZylOpenALAudio::OpenALStreamThread& thread = *system->getStreamThread();
    const auto deadline = [](double seconds) {
        return std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                      std::chrono::duration<double>(seconds));
    };
    std::vector<double> cycles;
    const auto playing = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const unsigned long before = thread.getCycleCount();
        const auto stop = deadline(5.0);
        while (thread.getCycleCount() == before && std::chrono::steady_clock::now() < stop)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (thread.getCycleCount() == before) {
            ZylBench::fail(state, "the stream thread ran no cycle in 5 s");
            break;
        }
        cycles.push_back(thread.getLastCycleSeconds());
    }
    const double played = std::chrono::duration<double>(std::chrono::steady_clock::now() - playing).count();
    // The cycles timed did the refilling: every stream stayed registered and was updated in
    // every cycle (a streamer's position advances by each update's seconds, so one left out of
    // cycles falls behind the time played), none ended or failed to decode, and every source
    // plays on its refilled queue (one that ran dry is restarted by its next refill, so a source
    // gets a second to show it plays).
    if (!state.error_occurred() &&
        ZylBench::expectValue(state, "streams on the stream thread", thread.getStreamerCount(), size_t(streams))) {
        for (int i = 0; i < streams; ++i) {
            const ZylOpenALAudio::OpenALStreamer* streamer = instances[size_t(i)]->getStreamer();
            const std::string name = "stream " + std::to_string(i);
            if (!ZylBench::expect(state, streamer && !streamer->getDecodeFailed() && !streamer->getEndOfStream(),
                                  name + " ended or failed to decode"))
                break;
            const double position = streamer->getStreamPosition();
            if (!ZylBench::expect(state, position >= 0.97 * played - 0.05,
                                  name + " was updated for " + std::to_string(position) + " s of " +
                                      std::to_string(played) + " s played"))
                break;
            const auto stop = deadline(1.0);
            while (!instances[size_t(i)]->getPlaying() && std::chrono::steady_clock::now() < stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (!ZylBench::expect(state, instances[size_t(i)]->getPlaying(), name + " stopped playing"))
                break;
        }
    }
    instances.clear();
    state.counters["cycle_median_us"] = median(cycles) * 1e6;
    state.counters["cycle_max_us"] = cycles.empty() ? 0.0 : *std::max_element(cycles.begin(), cycles.end()) * 1e6;
}
BENCHMARK(StreamThreadCycle)->Arg(1)->Arg(8)->Iterations(300)->Unit(benchmark::kMillisecond);

} // namespace

ZYL_BENCHMARK_MAIN();
