/*
 * Fills a sound buffer from an encoded stream or from a computed tone. Loading has two steps:
 * _loadStream decodes everything into mBuffer and records the format, then _finalize passes both
 * to setData, so it must run second. generate skips mBuffer and calls setData directly.
 */
#include "ZylAudio/AudioBuffer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "ZylAudio/AudioCodec.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Tools/StringTools.h"

namespace ZylAudio {

AudioBuffer::AudioBuffer() : mBuffer(new ZylEngine::Tools::Buffer()) {}

AudioBuffer::~AudioBuffer() = default;

void AudioBuffer::_loadStream(ZylEngine::Base::Stream* stream, void*, bool)
{
    // For a resource ID of several parts the first part's extension picks the codec.
    const std::string extension = ZylEngine::Tools::GetStringFileExtension(getResourceIDParts().empty()
                                                                                ? getResourceID()
                                                                                : getResourceIDParts().front());
    ZylEngine::Tools::RefPointer<AudioCodec> codec(AudioCodec::create(extension));
    codec->prepare(stream);

    ZylEngine::Tools::RefPointer<ZylEngine::IO::MemoryStream> decoded(new ZylEngine::IO::MemoryStream());
    char chunk[DecodeChunkSize];
    // Mended: a codec that keeps failing used to keep this loop running for ever (on a
    // worker for background loads); a bounded run of consecutive failures now ends the load.
    int failures = 0;
    for (;;) {
        const int count = codec->decode(DecodeChunkSize, chunk);
        if (count == 0)
            break;
        // A count above the chunk size cannot be a valid byte count, so it is handled like a
        // decoding error.
        if (count < 0 || count > DecodeChunkSize) {
            if (++failures >= MaxConsecutiveDecodeErrors)
                throw ZylEngine::Exception("Audio decoding of " + getResourceID() + " stopped after " +
                                           std::to_string(failures) + " consecutive decoding errors");
            continue;
        }
        failures = 0;
        // Checked before writing, so the total stays within INT_MAX and the cast to int for mSize
        // is exact.
        if (decoded->getSize() > static_cast<long>(INT_MAX) - count)
            throw ZylEngine::Exception("Decoded audio of " + getResourceID() + " exceeds 2 GiB");
        decoded->writeData(chunk, count);
    }

    // Reached only after complete decoding; an exception above leaves the previous samples and
    // format in place.
    mBuffer->clear();
    mBuffer->setCopy(reinterpret_cast<const unsigned char*>(decoded->getData()),
                     static_cast<unsigned int>(decoded->getSize()));
    mSize = static_cast<int>(mBuffer->getSize());
    mChannels = codec->getChannels();
    mBitsPerSample = codec->getBitRate();
    mSampleRate = codec->getSampleRate();
}

void AudioBuffer::_finalize(ZylEngine::Base::Stream*, void*)
{
    setData(mBuffer->get(), mSize, mChannels, mBitsPerSample, mSampleRate);
}

// The mean of a and b gives the wave over one period, and c scales it over the whole duration.
void AudioBuffer::generate(ZylEngine::Math::Spline2& a, ZylEngine::Math::Spline2& b, ZylEngine::Math::Spline2& c,
                           float, float frequency, float duration, int bitsPerSample, int sampleRate)
{
    a.tessellate(2);
    b.tessellate(2);
    c.tessellate(2);
    const double total = static_cast<double>(sampleRate) * duration;
    // The negated comparisons also refuse NaN. The upper limit keeps count * 2 bytes within an
    // int.
    if (!(total > 0.0) || !(frequency > 0.0f) || total > INT_MAX / 2)
        throw ZylEngine::Exception("Invalid tone to generate");
    const int count = static_cast<int>(total);
    // Any depth other than 8 produces 16-bit samples, and setData is told the depth really used.
    const int bytesPerSample = bitsPerSample == 8 ? 1 : 2;
    std::vector<unsigned char> samples(static_cast<size_t>(count) * bytesPerSample);
    const double period = static_cast<double>(sampleRate) / frequency;
    for (int i = 0; i < count; ++i) {
        // Phase from 0 up to 1: at 44100 Hz and 441 Hz the period is 100 samples, so i = 250 gives
        // 50 / 100 = 0.5.
        const float t = static_cast<float>(std::fmod(static_cast<double>(i), period) / period);
        const float shape = 0.5f * (a.sampleY(t) + b.sampleY(t));
        const float loudness = c.sampleY(static_cast<float>(i) / static_cast<float>(count));
        const float value = std::clamp(shape * loudness, -1.0f, 1.0f);
        if (bytesPerSample == 1) {
            // 8-bit samples are unsigned around 128: -1 becomes 1, 0 becomes 128 and 1 becomes
            // 255.
            samples[i] = static_cast<unsigned char>(std::lround(128.0f + value * 127.0f));
        } else {
            const int16_t s = static_cast<int16_t>(std::lround(value * 32767.0f));
            // Low byte first: -32767 is 0x8001 and is stored as 01 80.
            samples[2 * i] = static_cast<unsigned char>(s & 0xFF);
            samples[2 * i + 1] = static_cast<unsigned char>((s >> 8) & 0xFF);
        }
    }
    setData(samples.data(), count * bytesPerSample, 1, bytesPerSample * 8, sampleRate);
}

} // namespace ZylAudio
