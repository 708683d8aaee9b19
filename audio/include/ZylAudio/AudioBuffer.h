#pragma once

#include "ZylEngine/Base/Resource.h"
#include "ZylEngine/Math/Spline2.h"
#include "ZylEngine/Tools/Buffer.h"
#include "ZylEngine/Tools/RefPointer.h"

namespace ZylAudio {

/// A sound decoded whole into memory, loaded as a resource of the class "AudioBuffer".
/// The bytes are PCM as the codec delivers it (interleaved, signed 16-bit little-endian or
/// unsigned 8-bit); the back-end's `setData` hands them to the device on the main thread.
class AudioBuffer : public ZylEngine::Base::Resource {
public:
    /// Consecutive failed decode calls after which a whole-file load gives up.
    static constexpr int MaxConsecutiveDecodeErrors = 64;
    /// Bytes asked of the codec per decode call.
    static constexpr int DecodeChunkSize = 4096;

    AudioBuffer();
    AudioBuffer(const AudioBuffer&) = delete;
    AudioBuffer& operator=(const AudioBuffer&) = delete;
    ~AudioBuffer() override;

    /// Decodes the whole stream with the codec registered for the ID's extension (lower case).
    void _loadStream(ZylEngine::Base::Stream* stream, void* userData, bool background) override;
    void _prepare(ZylEngine::Base::Stream* stream, void* userData) override {}
    /// Hands the decoded bytes to the back-end.
    void _finalize(ZylEngine::Base::Stream* stream, void* userData) override;

    virtual void setData(const void* data, int size, int channels, int bitsPerSample, int sampleRate) = 0;
    /// A mono tone: one period shaped by `a` and `b` (sampled at the phase), its loudness over
    /// the whole sound by `c` (sampled at the position in the sound). The fourth argument is unused.
    virtual void generate(ZylEngine::Math::Spline2& a, ZylEngine::Math::Spline2& b, ZylEngine::Math::Spline2& c,
                          float unused, float frequency, float duration, int bitsPerSample, int sampleRate);

    ZylEngine::Tools::Buffer& getBuffer() const { return *mBuffer; }
    int getSize() const { return mSize; }
    int getChannels() const { return mChannels; }
    int getSampleRate() const { return mSampleRate; }
    /// Bits per sample.
    int getBitRate() const { return mBitsPerSample; }
    /// Seconds; set by the back-end's `setData`.
    float getLength() const { return mLength; }

protected:
    ZylEngine::Tools::RefPointer<ZylEngine::Tools::Buffer> mBuffer;
    int mSize = 0;
    int mChannels = 0;
    int mSampleRate = 0;
    int mBitsPerSample = 0;
    float mLength = 0.0f;
};

} // namespace ZylAudio
