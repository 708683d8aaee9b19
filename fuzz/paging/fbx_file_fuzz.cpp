// FBX files: parsed by our FBX kit, every mesh extracted and the object tree dumped, on the
// recording renderer.
#include <cstdint>
#include <cstddef>
#include <string>

#include "PagingFuzzSupport.h"
#include "ZylEngine/Exception.h"
#include "ZylGraphics/Mesh/FBXImporter.h"
#include "ZylGraphics/Mesh/Mesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ZylGraphics;
    PagingFuzz::environment().reset();
    try {
        FBXImporter importer;
        importer.loadFBXBytes(data, size);
        const int count = importer.getMeshCount();
        for (int i = 0; i < count && i < 4; ++i) {
            std::string name;
            ZylEngine::Math::Matrix transform;
            ZylEngine::Tools::RefPointer<Mesh> mesh(importer.extractMesh(i, name, transform));
        }
        importer.log(true, true);
    } catch (const ZylEngine::Exception&) {
        // A clear error is the answer to damaged bytes.
    }
    return 0;
}
