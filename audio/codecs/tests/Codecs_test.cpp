// The WAV and Ogg Vorbis codecs on the generated fixture files.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <vorbis/vorbisfile.h>

#include "../../tests/support/AudioTestSupport.h"
#include "ZylAudioCodecs/OggAudioCodec.h"
#include "ZylAudioCodecs/WAVAudioCodec.h"
#include "ZylEngine/Exception.h"

using namespace AudioTest;
using ZylAudio::AudioCodec;
using ZylAudioCodecs::OggAudioCodec;
using ZylAudioCodecs::WAVAudioCodec;

namespace {

/// Everything the codec decodes, in requests of `chunk` bytes; the count of calls that
/// returned bytes goes to `calls`.
std::vector<unsigned char> decodeAll(AudioCodec& codec, int chunk = 4096, int* calls = nullptr)
{
    std::vector<unsigned char> out;
    std::vector<char> buffer(chunk);
    int n = 0;
    // The bound ends the loop even if a codec never reports its end, so a broken decoder cannot
    // hang the test run.
    for (int guard = 0; guard < 1000000; ++guard) {
        const int count = codec.decode(chunk, buffer.data());
        if (count == 0)
            break;
        EXPECT_GT(count, 0);
        EXPECT_LE(count, chunk);
        // EXPECT records a failure but carries on, so a negative count has to leave here, before
        // it would form an invalid range for the insert.
        if (count < 0)
            break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + count);
        ++n;
    }
    if (calls)
        *calls = n;
    return out;
}

// Gives the message `prepare` throws, or an empty string when the stream is accepted, so an
// unexpected success shows up as a mismatch with the expected message.
std::string prepareError(AudioCodec& codec, const std::string& fixture)
{
    auto stream = fixtureStream(fixture);
    try {
        codec.prepare(stream);
    } catch (const ZylEngine::Exception& e) {
        return e.getMessage();
    }
    return "";
}

} // namespace

TEST(WavCodec, ReadsPcmFilesOfEveryAcceptedShape)
{
    // The canonical file's data follows its 44-byte header.
    const auto canonical = readFile(fixtureDir() / "canonical.wav");
    const std::vector<unsigned char> canonicalData(canonical.begin() + 44, canonical.end());

    // `sameDataAsCanonical` picks the check: byte equality with the canonical samples, or only the
    // decoded size where the fixture holds different audio.
    struct Case {
        const char* file;
        int channels, rate, bits;
        bool sameDataAsCanonical;
    };
    const Case cases[] = {
        {"canonical.wav", 2, 44100, 16, true},
        {"list.wav", 2, 44100, 16, true},     // a LIST chunk between fmt and data changes nothing
        {"oddchunk.wav", 2, 44100, 16, true}, // an odd-sized chunk and its pad byte are skipped
        {"fmt18.wav", 2, 44100, 16, true},    // fmt bytes beyond 16 are skipped
        {"mono8.wav", 1, 22050, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        RefPointer<AudioCodec> codec(WAVAudioCodec::create());
        auto stream = fixtureStream(c.file);
        codec->prepare(stream);
        EXPECT_EQ(codec->getChannels(), c.channels);
        EXPECT_EQ(codec->getSampleRate(), c.rate);
        EXPECT_EQ(codec->getBitRate(), c.bits);
        int calls = 0;
        const auto data = decodeAll(*codec, 4096, &calls);
        if (c.sameDataAsCanonical) {
            EXPECT_EQ(data, canonicalData);
            // Rounds up: 17640 bytes in requests of 4096 take five calls, four full ones and a
            // last one of 1256. A codec that returns short blocks before the end fails here.
            EXPECT_EQ(calls, (17640 + 4095) / 4096);
        } else {
            // One channel of 8 bits makes one-byte frames, so 2205 bytes are a tenth of a second
            // at 22050 Hz.
            EXPECT_EQ(data.size(), 2205u);
        }
        char byte;
        EXPECT_EQ(codec->decode(1, &byte), 0); // stays at the end
    }
}

TEST(WavCodec, RefusesFilesItCannotReadWithTheirMessage)
{
    const std::pair<const char*, const char*> cases[] = {
        {"float.wav", "Invalid PCM format type in WAV stream (Is this a compressed stream?)"},
        {"rifx.wav", "Invalid RIFF descriptor in WAV stream"},
        {"vbr_stereo.ogg", "Invalid RIFF descriptor in WAV stream"},
        {"shortfmt.wav", "WAV fmt chunk is shorter than 16 bytes"},
    };
    for (const auto& [file, message] : cases) {
        SCOPED_TRACE(file);
        RefPointer<AudioCodec> codec(WAVAudioCodec::create());
        EXPECT_EQ(prepareError(*codec, file), message);
        char byte;
        // After a refused `prepare` the codec has to act as if at the end, returning 0 rather than
        // an error.
        EXPECT_EQ(codec->decode(1, &byte), 0);
    }

    // Headers cut short, and a chunk size that would wrap a 32-bit position.
    auto bytes = readFile(fixtureDir() / "canonical.wav");
    struct Cut {
        std::vector<unsigned char> bytes;
        const char* message;
    };
    std::vector<unsigned char> huge = bytes;
    // The `fmt ` payload starts at byte 20, and 20 + 0xFFFFFFFF wraps to 19 in 32 bits, a position
    // that looks valid. The size therefore has to be refused before such a sum is trusted.
    huge[16] = huge[17] = huge[18] = huge[19] = 0xFF; // fmt size 0xFFFFFFFF
    std::vector<unsigned char> notWave = bytes;
    // Byte 8 is the first letter of the "WAVE" format name, after the 4-byte RIFF tag and the
    // 4-byte size.
    notWave[8] = 'X';
    // The cuts fail at successive steps of the parse: no bytes means no RIFF tag, while six bytes
    // hold the tag and half of the size, so the missing format name is what gets reported.
    const Cut cuts[] = {
        {{}, "Invalid RIFF descriptor in WAV stream"},
        {std::vector<unsigned char>(bytes.begin(), bytes.begin() + 6), "Invalid format name in WAV stream"},
        {notWave, "Invalid format name in WAV stream"},
        {huge, "Chunk size past the end of the WAV stream"},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.message);
        RefPointer<ZylEngine::IO::MemoryStream> stream(
            new ZylEngine::IO::MemoryStream(cut.bytes.data(), static_cast<long>(cut.bytes.size())));
        RefPointer<AudioCodec> codec(WAVAudioCodec::create());
        try {
            codec->prepare(stream);
            // Reached only when `prepare` did not throw; without it an accepted bad header would
            // pass unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const ZylEngine::Exception& e) {
            EXPECT_EQ(e.getMessage(), cut.message);
        }
    }

    // A file without a data chunk decodes to nothing.
    std::vector<unsigned char> noData(bytes.begin(), bytes.begin() + 36);
    // The 36 bytes kept are the 12-byte RIFF header and the `fmt ` chunk of 8 + 16 bytes. The RIFF
    // size leaves out its own first 8 bytes, hence 36 - 8 = 28.
    noData[4] = 28;
    noData[5] = noData[6] = noData[7] = 0;
    RefPointer<ZylEngine::IO::MemoryStream> stream(
        new ZylEngine::IO::MemoryStream(noData.data(), static_cast<long>(noData.size())));
    RefPointer<AudioCodec> codec(WAVAudioCodec::create());
    codec->prepare(stream);
    EXPECT_EQ(codec->getChannels(), 2);
    EXPECT_TRUE(decodeAll(*codec).empty());
}

TEST(WavCodec, ADataChunkLongerThanTheStreamDecodesWhatIsThere)
{
    const auto canonical = readFile(fixtureDir() / "canonical.wav");
    const std::vector<unsigned char> data(canonical.begin() + 44, canonical.end());
    std::vector<unsigned char> streaming = canonical;
    streaming[40] = streaming[41] = streaming[42] = streaming[43] = 0xFF; // a streaming writer's size
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        size_t expected;
    };
    const auto truncated = readFile(fixtureDir() / "truncated.wav");
    // Expected sizes count whole 4-byte frames only (two channels of 16 bits). With 1003 bytes of
    // data, 1003 / 4 gives 250 frames, so 1000 bytes come out and the last 3 are dropped.
    const Case cases[] = {
        {"data size 0xFFFFFFFF", streaming, data.size()},
        {"cut download", truncated, (truncated.size() - 44) / 4 * 4},
        {"cut inside a sample frame", std::vector<unsigned char>(canonical.begin(), canonical.begin() + 44 + 1003), 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RefPointer<ZylEngine::IO::MemoryStream> stream(
            new ZylEngine::IO::MemoryStream(c.bytes.data(), static_cast<long>(c.bytes.size())));
        RefPointer<AudioCodec> codec(WAVAudioCodec::create());
        codec->prepare(stream);
        EXPECT_EQ(codec->getChannels(), 2);
        const auto decoded = decodeAll(*codec, 4096);
        // This has to be an ASSERT: the comparison below reads as many bytes from `data` as were
        // decoded, and would run past its end if the codec returned too many.
        ASSERT_EQ(decoded.size(), c.expected);
        EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), data.begin()));
        // The second pass shows that `reset` also leaves the end state reached by a stream shorter
        // than its header claims.
        codec->reset();
        EXPECT_EQ(decodeAll(*codec, 4096).size(), c.expected);
    }
}

TEST(WavCodec, ResetReturnsTheFirstBytesAgain)
{
    RefPointer<AudioCodec> codec(WAVAudioCodec::create());
    auto stream = fixtureStream("list.wav");
    codec->prepare(stream);
    const auto first = decodeAll(*codec, 1000);
    codec->reset();
    // 333 is not a multiple of the 4-byte frame, unlike 1000, so this also checks that the joined
    // output does not depend on the request size.
    EXPECT_EQ(decodeAll(*codec, 333), first);
}

TEST(OggCodec, DecodesVariableBitrateFilesTo16BitFrames)
{
    struct Case {
        const char* file;
        int channels, rate;
        double seconds;
    };
    const Case cases[] = {{"vbr_stereo.ogg", 2, 44100, 0.5}, {"vbr_mono.ogg", 1, 22050, 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        RefPointer<AudioCodec> codec(OggAudioCodec::create());
        auto stream = fixtureStream(c.file);
        codec->prepare(stream);
        EXPECT_EQ(codec->getChannels(), c.channels);
        EXPECT_EQ(codec->getSampleRate(), c.rate);
        // This is the sample width of the decoded PCM, not the bitrate of the compressed file.
        EXPECT_EQ(codec->getBitRate(), 16);
        const auto data = decodeAll(*codec);
        const size_t frameBytes = 2u * c.channels;
        EXPECT_EQ(data.size() % frameBytes, 0u);
        // Half a second is 22050 frames (88200 bytes) for the stereo file and 11025 frames (22050
        // bytes) for the mono one.
        EXPECT_EQ(data.size() / frameBytes, static_cast<size_t>(c.rate * c.seconds));
        // A tone at half scale, not silence.
        int16_t peak = 0;
        // Joins each low and high byte into a signed sample; the cast restores the sign, so 0x00
        // 0x80 becomes -32768 and cannot count as a peak. Testing `i + 1` keeps the pair inside
        // the data, even when it is empty.
        for (size_t i = 0; i + 1 < data.size(); i += 2)
            peak = std::max<int16_t>(peak, static_cast<int16_t>(data[i] | (data[i + 1] << 8)));
        // Half of full scale is about 16384; the wide limits leave room for the changes lossy
        // coding makes to the samples.
        EXPECT_GT(peak, 12000);
        EXPECT_LT(peak, 20000);

        // Back to the start: the same samples again, past the first block that vorbisfile
        // laps against the last samples played.
        codec->reset();
        const auto again = decodeAll(*codec);
        ASSERT_EQ(again.size(), data.size());
        // Skips 4096 frames, which is 16384 bytes in stereo and 8192 in mono. Both are well below
        // the decoded sizes checked above, so the comparison still covers most of the sound.
        const size_t lap = 4096 * frameBytes;
        EXPECT_TRUE(std::equal(again.begin() + lap, again.end(), data.begin() + lap));
    }
}

TEST(OggCodec, RefusesOtherStreamsWithTheirMessage)
{
    // The managed file is a valid Vorbis stream, so its refusal rests on its bitrate bounds; the
    // last test in this file pins those at 64000 and 128000.
    const std::pair<const char*, const char*> cases[] = {
        {"canonical.wav", "Stream is not in vorbis format"},
        {"managed.ogg", "Ogg file does not use a fixed bitrate"},
    };
    for (const auto& [file, message] : cases) {
        SCOPED_TRACE(file);
        RefPointer<AudioCodec> codec(OggAudioCodec::create());
        EXPECT_EQ(prepareError(*codec, file), message);
        char bytes[16];
        EXPECT_EQ(codec->decode(16, bytes), 0);
        // Nothing is asserted afterwards: the call only has to return normally on a codec that was
        // never readied.
        codec->reset();
    }

    // An Ogg file cut inside its headers, and an empty stream, are clear errors too.
    auto bytes = readFile(fixtureDir() / "vbr_stereo.ogg");
    // An Ogg page header takes at least 27 bytes, so 30 bytes end inside the first page, while 200
    // reach into the Vorbis headers that follow it.
    for (size_t size : {size_t(0), size_t(30), size_t(200)}) {
        SCOPED_TRACE(size);
        RefPointer<ZylEngine::IO::MemoryStream> stream(
            new ZylEngine::IO::MemoryStream(bytes.data(), static_cast<long>(size)));
        RefPointer<AudioCodec> codec(OggAudioCodec::create());
        // Any message will do here, since the failing step depends on where the cut falls.
        EXPECT_THROW(codec->prepare(stream), ZylEngine::Exception);
    }
}

TEST(OggCodec, FixtureBitrateBoundsAreWhatTheEncoderModesWrite)
{
    // Variable bitrate leaves both bounds unset; managed bitrate writes its two bounds.
    const std::tuple<const char*, long, long> cases[] = {
        {"vbr_stereo.ogg", 0, 0}, {"vbr_mono.ogg", 0, 0}, {"managed.ogg", 64000, 128000}};
    for (const auto& [file, lower, upper] : cases) {
        SCOPED_TRACE(file);
        OggVorbis_File vf;
        // Opens the file with vorbisfile directly, so the bounds are checked independently of the
        // codec. A failed open must end the test, because `vf` is not usable then.
        ASSERT_EQ(ov_fopen((fixtureDir() / file).c_str(), &vf), 0);
        const vorbis_info* info = ov_info(&vf, -1);
        // An unset bound may be stored as zero or as a negative number, so both are folded to 0
        // before comparing.
        EXPECT_EQ(info->bitrate_lower <= 0 ? 0 : info->bitrate_lower, lower);
        EXPECT_EQ(info->bitrate_upper <= 0 ? 0 : info->bitrate_upper, upper);
        // Closes the file that `ov_fopen` opened and frees the data `info` points to, so it has to
        // come after the last read of `info`.
        ov_clear(&vf);
    }
}
