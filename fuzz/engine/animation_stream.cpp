// Animation streams: objects, channels and keyframes.
#include <cstdint>

#include "FuzzSupport.h"
#include "ZylEngine/Tools/Animation.h"
#include "ZylEngine/Tools/RefPointer.h"

// Reads an animation from the input and, if that succeeds, writes it to a second stream, so the
// writer meets whatever state the reader accepted. An engine exception from either ends the input
// normally.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ZylEngine::IO::MemoryStream stream = Fuzz::streamOf(data, size);
    try {
        ZylEngine::Tools::RefPointer<ZylEngine::Tools::Animation> animation(new ZylEngine::Tools::Animation());
        animation->readStream(stream);
        ZylEngine::IO::MemoryStream out;
        animation->writeStream(out);
    } catch (const ZylEngine::Exception&) {
    }
    return 0;
}
