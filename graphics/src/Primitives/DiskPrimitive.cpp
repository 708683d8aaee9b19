/*
 * Builds a flat disk mesh: the constructor declares 32-byte vertices without colour, the stride
 * buildDisk writes, and build passes the filled mesh to applyMesh.
 */
#include "ZylGraphics/Primitives/DiskPrimitive.h"

namespace ZylGraphics {

DiskPrimitive::DiskPrimitive()
{
    buildLayout(PrimitiveLayout::PositionNormalTexcoord);
}

DiskPrimitive::~DiskPrimitive() = default;

void DiskPrimitive::build(float radius, int segments, int rings, float height)
{
    PrimitiveMesh mesh = startMesh();
    PrimitiveGeometry::buildDisk(mesh, getLayoutVertexSize(), radius, segments, rings, height);
    applyMesh(mesh);
}

} // namespace ZylGraphics
