/*
 * Builds a line grid in the XZ plane, drawn with the line shader material; the layout holds
 * position and colour only, since buildGrid writes just those two per vertex, and applyMesh
 * receives the finished mesh.
 */
#include "ZylGraphics/Primitives/GridPrimitive.h"

namespace ZylGraphics {

GridPrimitive::GridPrimitive()
{
    buildLayout(PrimitiveLayout::PositionColor);
    useLineShaderMaterial();
}

GridPrimitive::~GridPrimitive() = default;

void GridPrimitive::build(int hx, int hz, float spacing, int majorInterval, const ZylEngine::Math::Color& minorColour,
                          const ZylEngine::Math::Color& majorColour, const ZylEngine::Math::Color& centreColour)
{
    PrimitiveMesh mesh = startMesh();
    PrimitiveGeometry::buildGrid(mesh, getLayoutVertexSize(), hx, hz, spacing, majorInterval, minorColour,
                                 majorColour, centreColour);
    applyMesh(mesh);
}

} // namespace ZylGraphics
