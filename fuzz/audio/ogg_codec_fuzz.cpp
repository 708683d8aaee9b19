// The Ogg Vorbis codec on outside bytes.
#include "CodecFuzz.h"
#include "ZylAudioCodecs/OggAudioCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzCodec(ZylAudioCodecs::OggAudioCodec::create(), data, size);
    return 0;
}
