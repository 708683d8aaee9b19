// Terrain page height files, as the page loading tasks read them, and the collision geometry
// built from the grid that comes out.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylPagedTerrain/TerrainPage.h"
#include "ZylPagedTerrain/TerrainPageCollisionGeometry.h"
#include "ZylPagedTerrain/TerrainPageFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ZylPagedTerrain;
    ZylEngine::IO::MemoryStream stream(data, long(size));
    std::vector<float> heights;
    int resolution = 0;
    try {
        readHeightFile(stream, heights, resolution);
    } catch (const ZylEngine::Exception&) {
        return 0; // a clear error is the answer to damaged bytes
    }
    if (heights.size() != size_t(resolution) * size_t(resolution))
        __builtin_trap();
    std::vector<TerrainPageVertex> vertices(heights.size());
    for (int z = 0; z < resolution; ++z)
        for (int x = 0; x < resolution; ++x)
            vertices[z * resolution + x].position = TerrainPage::calculatePosition(heights.data(), resolution, 100.0f, x, z);
    ZylEngine::Tools::RefPointer<TerrainPageCollisionGeometry> geometry(new TerrainPageCollisionGeometry());
    geometry->initialize(vertices.data(), resolution);
    ZylEngine::Math::Vector3 hit, normal;
    geometry->intersects(ZylEngine::Math::Matrix(true),
                         ZylEngine::Math::Ray(ZylEngine::Math::Vector3(50, 1e6f, 50), ZylEngine::Math::Vector3(0, -1, 0)),
                         hit, normal, true);
    return 0;
}
