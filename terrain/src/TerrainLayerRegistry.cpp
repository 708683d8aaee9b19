/*
 * Makes the height map, colour map and fractal noise layers known to a class factory, so that they
 * can be created by name.
 */
#include "ZylPagedTerrain/TerrainLayerRegistry.h"

#include "ZylPagedTerrain/FractalNoiseLayer.h"
#include "ZylPagedTerrain/ImageLayers.h"

namespace ZylPagedTerrain {

// Names and base classes are plain strings that the compiler doesn't compare with the types, so
// renaming a layer class means changing its string too. The last base tells height layers from
// colour layers.
void registerGeneratorLayers(ZylEngine::Services::ClassFactory& factory)
{
    factory.addClass<ColorMapTerrainGeneratorLayer>("ColorMapTerrainGeneratorLayer",
                                                    "RefCounted,Object,TerrainGeneratorColorLayer", "",
                                                    ZylEngine::Tools::ValueMap());
    factory.addClass<HeightMapTerrainGeneratorLayer>("HeightMapTerrainGeneratorLayer",
                                                     "RefCounted,Object,TerrainGeneratorHeightLayer", "",
                                                     ZylEngine::Tools::ValueMap());
    factory.addClass<FractalNoiseTerrainGeneratorLayer>("FractalNoiseTerrainGeneratorLayer",
                                                        "RefCounted,Object,TerrainGeneratorHeightLayer", "",
                                                        ZylEngine::Tools::ValueMap());
}

} // namespace ZylPagedTerrain
