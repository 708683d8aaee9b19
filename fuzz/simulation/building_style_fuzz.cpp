// Building-style files as the structure component reads them: JSON into an empty style, whose
// styles are then looked up as the structure code does.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Serkala/Structures/BuildingStyle.h"
#include "SimulationFuzzCore.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Tools/ValueMapJSON.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SimulationFuzz::core();
    ZylEngine::Tools::ValueMap values;
    try {
        ZylEngine::Tools::readValueMapFromJSON(std::string(reinterpret_cast<const char*>(data), size), values);
    } catch (const ZylEngine::Exception&) {
        return 0;
    }
    ZylEngine::Tools::RefPointer<Serkala::BuildingStyle> style(new Serkala::BuildingStyle(true));
    try {
        style->readFromValueMap(values);
        style->checkedTileSize();
        style->defaultStoryHeight();
    } catch (const ZylEngine::Exception&) {
    }
    size_t elements = 0;
    for (const auto& [name, wall] : style->mWallStyles)
        elements += wall->mWallElements.size() + wall->mCornerElements.size() + name.size();
    for (const auto& layer : style->mRoofStyle->mLayers)
        elements += layer->mExteriorStraightElements.size() + size_t(layer->mMaxLayerIndex != 0);
    return elements == size_t(-1);
}
