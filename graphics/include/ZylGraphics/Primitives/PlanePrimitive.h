#pragma once

#include "ZylGraphics/Primitives/SimpleRenderable.h"

namespace ZylGraphics {

/// A white plane in the XZ plane split into sx x sz cells.
class PlanePrimitive : public SimpleRenderable {
public:
    PlanePrimitive();
    PlanePrimitive(const PlanePrimitive& other) = default;
    PlanePrimitive& operator=(const PlanePrimitive& other) = default;
    ~PlanePrimitive() override;

    /// Replaces the mesh: (sx+1)(sz+1) vertices facing +Y before the rotation (null: none).
    void build(float sizeX, float sizeZ, float uScale, float vScale, int sx, int sz,
               const ZylEngine::Math::Vector3& position, const ZylEngine::Math::Quaternion* rotation);
};

} // namespace ZylGraphics
