#pragma once

#include "ZylEngine/Math/Vector2.h"
#include "ZylEngine/Math/Vector3.h"

namespace ZylPagedTerrain {

/// One grid sample of a page: 32 bytes, as the vertex buffer and the physics mesh take it.
struct TerrainPageVertex {
    ZylEngine::Math::Vector3 position;
    ZylEngine::Math::Vector3 normal;
    ZylEngine::Math::Vector2 uv;
};
static_assert(sizeof(TerrainPageVertex) == 32, "a page vertex is 32 bytes");

} // namespace ZylPagedTerrain
