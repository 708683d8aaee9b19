#pragma once

#include <cstdint>

#include "ZylAudio/AudioCodec.h"

namespace ZylAudioCodecs {

/// Uncompressed PCM WAV (the RIFF "WAVE" form): finds the format and the sample data and
/// hands the samples out unchanged.
class WAVAudioCodec : public ZylAudio::AudioCodec {
public:
    WAVAudioCodec() = default;
    ~WAVAudioCodec() override = default;

    static ZylAudio::AudioCodec* create();

    void prepare(ZylEngine::Base::Stream* stream) override;
    int getChannels() const override { return mChannels; }
    int getBitRate() const override { return mBitsPerSample; }
    int getSampleRate() const override { return mSampleRate; }
    int decode(int maxBytes, char* out) override;
    void reset() override;

    int getDataStart() const { return mDataStart; }
    int getDataSize() const { return mDataSize; }

private:
    ZylEngine::Base::Stream* mStream = nullptr;
    int32_t mChannels = 0;
    int32_t mSampleRate = 0;
    int32_t mBitsPerSample = 0;
    int32_t mDataStart = 0;
    int32_t mDataSize = 0;
    int32_t mRemaining = 0;
};

} // namespace ZylAudioCodecs
