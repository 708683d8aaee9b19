/*
 * Builds a flat plane split into sx by sz cells. The layout includes colour because buildPlane
 * writes white into every vertex, and a null rotation leaves the plane unturned in XZ.
 */
#include "ZylGraphics/Primitives/PlanePrimitive.h"

namespace ZylGraphics {

PlanePrimitive::PlanePrimitive()
{
    buildLayout(PrimitiveLayout::PositionNormalTexcoordColor);
}

PlanePrimitive::~PlanePrimitive() = default;

void PlanePrimitive::build(float sizeX, float sizeZ, float uScale, float vScale, int sx, int sz,
                           const ZylEngine::Math::Vector3& position, const ZylEngine::Math::Quaternion* rotation)
{
    PrimitiveMesh mesh = startMesh();
    PrimitiveGeometry::buildPlane(mesh, getLayoutVertexSize(), sizeX, sizeZ, uScale, vScale, sx, sz, position,
                                  rotation);
    applyMesh(mesh);
}

} // namespace ZylGraphics
