// Texture and mesh compositor descriptions as the engine's JSON reader delivers them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCore.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "ZylGraphics/Compositing/MeshCompositor.h"
#include "ZylGraphics/Compositing/TextureCompositor.h"

// Parses the input once as JSON, then gives the same value map to a texture compositor and to a
// mesh compositor, each of which reads it and writes it out again. An engine exception is an
// accepted answer at each of these steps, so only a crash or another kind of exception stops the
// run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CompositingFuzz::core();
    ZylEngine::Tools::ValueMap description;
    try {
        ZylEngine::Tools::readValueMapFromJSON(std::string(reinterpret_cast<const char*>(data), size), description);
    } catch (const ZylEngine::Exception&) {
        return 0;
    }
    try {
        ZylEngine::Tools::RefPointer<ZylGraphics::TextureCompositor> textures(
            new ZylGraphics::TextureCompositor("fuzzed", ZylEngine::Math::Vector2(4, 4)));
        textures->readFromValueMap(description);
        std::vector<std::string> order;
        textures->getLayerOrder(order);
        ZylEngine::Tools::ValueMap written;
        textures->writeToValueMap(written);
    } catch (const ZylEngine::Exception&) {
    }
    // A try block of its own lets the mesh compositor see the description even when the texture
    // compositor rejected it.
    try {
        ZylEngine::Tools::RefPointer<ZylGraphics::MeshCompositor> meshes(new ZylGraphics::MeshCompositor());
        meshes->readFromValueMap(description);
        ZylEngine::Tools::ValueMap written;
        meshes->writeToValueMap(written);
    } catch (const ZylEngine::Exception&) {
    }
    // Both compositors' pointers have left scope by now, whether or not an engine exception cut
    // their work short.
    CompositingFuzz::resources().cleanup(true);
    return 0;
}
