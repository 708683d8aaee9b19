#pragma once

#include <vector>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylGraphics/Mesh/MeshLODMorphVertex.h"

namespace ZylGraphics {

/// A named shape change of a level of detail: the vertices it moves, in file order.
class MeshLODMorph : public ZylEngine::Base::RefCounted {
public:
    std::vector<MeshLODMorphVertex> vertices;
};

} // namespace ZylGraphics
