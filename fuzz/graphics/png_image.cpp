// PNG files through the engine's codec.
#include <cstdint>

#include "FuzzSupport.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Images/PNGImageCodec.h"

// Decodes each input as a PNG into a fresh image with a fresh codec, so no state carries over; a
// file refused with an engine exception counts as handled.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ZylEngine::IO::MemoryStream stream = Fuzz::streamOf(data, size);
    try {
        ZylGraphics::Image image;
        ZylGraphics::PNGImageCodec codec;
        codec.decode(image, stream);
    } catch (const ZylEngine::Exception&) {
    }
    return 0;
}
