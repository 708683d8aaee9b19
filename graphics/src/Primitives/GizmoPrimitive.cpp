/*
 * Renders collected gizmo geometry: the add calls of GizmoGeometry fill the lists, end uploads
 * them and announces the new bounds, and render draws points, lines and triangles from one buffer.
 */
#include "ZylGraphics/Primitives/GizmoPrimitive.h"

#include "ZylGraphics/Render/Renderer.h"

namespace ZylGraphics {

GizmoPrimitive::GizmoPrimitive() : GizmoGeometry(bounds)
{
    buildLayout(PrimitiveLayout::PositionColorTexcoord);
    useLineShaderMaterial();
    addRenderFlag("geometry");
    addRenderFlag("translucent");
}

// GizmoGeometry is bound to this object's bounds first and assigned afterwards; its copy
// constructor would collect into its own box instead.
GizmoPrimitive::GizmoPrimitive(const GizmoPrimitive& other)
    : ZylEngine::Base::RefCounted(), SimpleRenderable(other), GizmoGeometry(bounds), pointRenderOp(other.pointRenderOp),
      lineRenderOp(other.lineRenderOp), triangleRenderOp(other.triangleRenderOp), lineMaterial(other.lineMaterial)
{
    GizmoGeometry::operator=(other);
}

GizmoPrimitive& GizmoPrimitive::operator=(const GizmoPrimitive& other)
{
    if (this != &other) {
        SimpleRenderable::operator=(other);
        GizmoGeometry::operator=(other);
        pointRenderOp = other.pointRenderOp;
        lineRenderOp = other.lineRenderOp;
        triangleRenderOp = other.triangleRenderOp;
        lineMaterial = other.lineMaterial;
    }
    return *this;
}

GizmoPrimitive::~GizmoPrimitive() = default;

void GizmoPrimitive::end()
{
    VertexBuffer* uploaded = upload(getLayoutVertexSize(), pointRenderOp, lineRenderOp, triangleRenderOp);
    // An empty set returns before the buffer is replaced, so the earlier one stays in use.
    if (!uploaded)
        return;
    vertexBuffer = uploaded;
    notifyBoundsChanged();
}

void GizmoPrimitive::render(Renderer& renderer, Camera& camera)
{
    if (!getVisible() || vertexBuffer.isNull())
        return;
    renderer.setBufferConfiguration(vertexDeclaration.get(), vertexBuffer.get(), indexBuffer.get(), nullptr);
    // Points and lines fall back to the main material when no line material is set.
    Material* lines = lineMaterial.isNull() ? material.get() : lineMaterial.get();
    renderer.render(pointRenderOp, lines);
    renderer.render(lineRenderOp, lines);
    renderer.render(triangleRenderOp, material.get());
}

} // namespace ZylGraphics
