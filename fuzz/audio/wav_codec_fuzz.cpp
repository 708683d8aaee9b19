// The WAV codec on outside bytes.
#include "CodecFuzz.h"
#include "ZylAudioCodecs/WAVAudioCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzCodec(ZylAudioCodecs::WAVAudioCodec::create(), data, size);
    return 0;
}
