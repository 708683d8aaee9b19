/*
 * Draws the twelve edges of a box as coloured lines; build stores the colour only after
 * buildLineBox has returned, so an exception there leaves the old one.
 */
#include "ZylGraphics/Primitives/LineBoxPrimitive.h"

namespace ZylGraphics {

LineBoxPrimitive::LineBoxPrimitive() : colour(0.0f, 0.0f, 0.0f, 0.0f)
{
    buildLayout(PrimitiveLayout::PositionColor);
    useLineShaderMaterial();
}

LineBoxPrimitive::~LineBoxPrimitive() = default;

void LineBoxPrimitive::build(const ZylEngine::Math::AABB& box, const ZylEngine::Math::Color& newColour)
{
    PrimitiveMesh mesh = startMesh();
    PrimitiveGeometry::buildLineBox(mesh, getLayoutVertexSize(), box, newColour);
    colour = newColour;
    applyMesh(mesh);
}

} // namespace ZylGraphics
