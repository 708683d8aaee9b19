/*
 * Holds plain per-vertex data that MeshLODMorph stores by value in its vertices list, so copying
 * the list copies every record. The five-argument constructor stores its arguments unchecked.
 */
#pragma once

#include "ZylEngine/Math/Vector3.h"

namespace ZylGraphics {

/// One vertex of a morph: the position offsets and normals at weights -1 and +1.
class MeshLODMorphVertex {
public:
    MeshLODMorphVertex() = default;
    MeshLODMorphVertex(int index, const ZylEngine::Math::Vector3& positionMinus,
                       const ZylEngine::Math::Vector3& normalMinus, const ZylEngine::Math::Vector3& positionPlus,
                       const ZylEngine::Math::Vector3& normalPlus)
        : index(index), positionMinus(positionMinus), normalMinus(normalMinus), positionPlus(positionPlus),
          normalPlus(normalPlus)
    {
    }

    // Stays -1, which is no valid array position, until an index is given.
    int index = -1;
    ZylEngine::Math::Vector3 positionMinus;
    ZylEngine::Math::Vector3 normalMinus;
    ZylEngine::Math::Vector3 positionPlus;
    ZylEngine::Math::Vector3 normalPlus;
};

} // namespace ZylGraphics
