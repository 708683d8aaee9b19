// Compositor descriptions as the composite mesh component reads them: parameters, constants,
// compositors, the skeleton section and the parameter links, which are then applied.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Serkala/CompositeMeshComponent.h"
#include "SimulationFuzzCore.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Tools/ValueMapJSON.h"

using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {
// Gives the map stored under the key, or an empty one when the key is absent, so a description may
// leave out sections and the component is still driven through each reader. The empty map is
// static because a reference to it is returned; a local one would be gone by the time the caller
// reads it.
const ValueMap& section(const ValueMap& values, const char* key)
{
    static const Variant empty{ValueMap()};
    auto it = values.find(key);
    return (it == values.end() ? empty : it->second).getMap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SimulationFuzz::core();
    ValueMap description;
    try {
        ZylEngine::Tools::readValueMapFromJSON(std::string(reinterpret_cast<const char*>(data), size), description);
    } catch (const ZylEngine::Exception&) {
        return 0;
    }
    RefPointer<Serkala::CompositeMeshComponent> component(new Serkala::CompositeMeshComponent());
    try {
        component->readInterfaceParametersFromMap(section(description, "parameters"));
        component->readConstantsFromMap(section(description, "constants"));
        component->readTextureCompositorsFromMap(section(description, "texturecompositors"));
        component->readMeshCompositorsFromMap(section(description, "meshcompositors"));
        component->readSkeletonFromMap(section(description, "skeleton"));
        // Links are looked for in the whole description rather than in a section of it. They are
        // read after the parameters and compositors and applied last.
        component->readParameterLinksFromMap(description, "");
        component->applyParameterLinks();
        // Each parameter gets the same string, whatever it held before. A throw ends the loop and
        // also skips the three writers below.
        for (const auto& parameter : component->getInterfaceParameters())
            component->setValue(parameter.first, Variant("male"));
        ValueMap written;
        component->writeInterfaceParametersToMap(written);
        component->writeTextureCompositorsToMap(written);
        component->writeMeshCompositorsToMap(written);
    } catch (const ZylEngine::Exception&) {
    }
    // The component lets go of its resources before the cleanup, which could not release them
    // while it still held them.
    component = nullptr;
    CompositingFuzz::resources().cleanup(true);
    return 0;
}
