/*
 * Turns cube parameters into a renderable mesh: the constructor fixes a vertex layout with normal,
 * texture coordinate and colour, and each build call fills the mesh from startMesh through
 * PrimitiveGeometry and hands it to applyMesh.
 */
#include "ZylGraphics/Primitives/CubePrimitive.h"

namespace ZylGraphics {

CubePrimitive::CubePrimitive()
{
    buildLayout(PrimitiveLayout::PositionNormalTexcoordColor);
}

CubePrimitive::~CubePrimitive() = default;

void CubePrimitive::build(float sizeX, float sizeY, float sizeZ, int n, float uvScale,
                          const ZylEngine::Math::Vector3& position, const ZylEngine::Math::Quaternion& rotation,
                          bool flip, const ZylEngine::Math::Color& colour)
{
    PrimitiveMesh mesh = startMesh();
    PrimitiveGeometry::buildCube(mesh, getLayoutVertexSize(), sizeX, sizeY, sizeZ, n, uvScale, position, rotation,
                                 flip, colour);
    applyMesh(mesh);
}

} // namespace ZylGraphics
