#pragma once

#include "ZylAudio/AudioCodec.h"

struct OggVorbis_File;

namespace ZylAudioCodecs {

/// Ogg Vorbis through vorbisfile, read from an engine stream; decodes to signed 16-bit
/// little-endian PCM. Streams whose lower and upper bitrate bounds differ are refused.
class OggAudioCodec : public ZylAudio::AudioCodec {
public:
    OggAudioCodec() = default;
    ~OggAudioCodec() override;

    static ZylAudio::AudioCodec* create();

    void prepare(ZylEngine::Base::Stream* stream) override;
    int getChannels() const override { return mChannels; }
    int getBitRate() const override { return 16; }
    int getSampleRate() const override { return mSampleRate; }
    int decode(int maxBytes, char* out) override;
    void reset() override;

private:
    OggVorbis_File* mFile = nullptr;
    int mChannels = 0;
    int mSampleRate = 0;
    int mSection = 0;
    bool mReady = false;
};

} // namespace ZylAudioCodecs
