#pragma once

// One input through an audio codec: prepare, decode everything (with a cap on the output and
// on a run of failed calls), rewind, decode a little again. Bad bytes may end in the engine's
// exception; anything else is a fault.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ZylAudio/AudioCodec.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Tools/RefPointer.h"

inline void fuzzCodec(ZylAudio::AudioCodec* made, const uint8_t* data, size_t size)
{
    ZylEngine::Tools::RefPointer<ZylAudio::AudioCodec> codec(made);
    ZylEngine::Tools::RefPointer<ZylEngine::IO::MemoryStream> stream(
        new ZylEngine::IO::MemoryStream(data, static_cast<long>(size)));
    try {
        codec->prepare(stream);
        codec->getChannels();
        codec->getSampleRate();
        codec->getBitRate();
        std::vector<char> chunk(4096);
        long total = 0;
        int failures = 0;
        while (total < (64L << 20) && failures < 64) {
            const int count = codec->decode(static_cast<int>(chunk.size()), chunk.data());
            if (count == 0)
                break;
            if (count < 0) {
                ++failures;
                continue;
            }
            if (count > static_cast<int>(chunk.size()))
                __builtin_trap(); // wrote past what it was given
            failures = 0;
            total += count;
        }
        codec->reset();
        codec->decode(static_cast<int>(chunk.size()), chunk.data());
    } catch (const ZylEngine::Exception&) {
    }
}
