// Texture and mesh compositors in their binary form: the first byte picks which, the rest is
// the stream; what was read is written again in both forms.
#include <cstddef>
#include <cstdint>

#include "FuzzCore.h"
#include "FuzzSupport.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Compositing/MeshCompositor.h"
#include "ZylGraphics/Compositing/TextureCompositor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    CompositingFuzz::core();
    ZylEngine::IO::MemoryStream stream = Fuzz::streamOf(data + 1, size - 1);
    try {
        ZylEngine::IO::MemoryStream out;
        ZylEngine::Tools::ValueMap written;
        if (data[0] % 2 == 0) {
            ZylEngine::Tools::RefPointer<ZylGraphics::TextureCompositor> textures(
                new ZylGraphics::TextureCompositor("fuzzed", ZylEngine::Math::Vector2(4, 4)));
            textures->read(stream);
            textures->write(out);
            textures->writeToValueMap(written);
        } else {
            ZylEngine::Tools::RefPointer<ZylGraphics::MeshCompositor> meshes(new ZylGraphics::MeshCompositor());
            meshes->read(stream);
            meshes->write(out);
            meshes->writeToValueMap(written);
        }
    } catch (const ZylEngine::Exception&) {
    }
    CompositingFuzz::resources().cleanup(true);
    return 0;
}
