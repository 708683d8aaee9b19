// The stream form of each layer the terrain library registers, read into a layer of the class
// the first byte picks; the layer is then sampled.
#include <cstddef>
#include <cstdint>

#include "TerrainFuzzSupport.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylPagedTerrain/FractalNoiseLayer.h"
#include "ZylPagedTerrain/ImageLayers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ZylPagedTerrain;
    using ZylEngine::Tools::RefPointer;
    TerrainFuzz::core();
    if (size < 1)
        return 0;
    RefPointer<TerrainGeneratorLayer> layer;
    switch (data[0] % 3) {
    case 0:
        layer = new FractalNoiseTerrainGeneratorLayer();
        break;
    case 1:
        layer = new HeightMapTerrainGeneratorLayer();
        break;
    default:
        layer = new ColorMapTerrainGeneratorLayer();
        break;
    }
    ZylEngine::IO::MemoryStream stream(data + 1, long(size - 1));
    try {
        layer->readStream(stream);
    } catch (const ZylEngine::Exception&) {
        return 0; // a clear error is the answer to damaged bytes
    }
    ZylEngine::IO::MemoryStream out;
    layer->writeStream(out);
    float height = 0.0f;
    ZylEngine::Math::Color colour;
    for (double x : {0.0, 0.37, -12.5}) {
        if (auto* heights = dynamic_cast<TerrainGeneratorHeightLayer*>(layer.get()))
            heights->sample(x, x * 0.5, height);
        if (auto* colours = dynamic_cast<TerrainGeneratorColorLayer*>(layer.get()))
            colours->sample(0.0f, ZylEngine::Math::Vector3(0, 1, 0), x, x * 0.5, colour);
    }
    return 0;
}
