#include "ZylPagedTerrain/TerrainLayerRegistry.h"

namespace ZylPagedTerrain {

void registerGeneratorLayers(ZylEngine::Services::ClassFactory&) {}

} // namespace ZylPagedTerrain
