#pragma once

#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Primitives/GizmoGeometry.h"
#include "ZylGraphics/Primitives/SimpleRenderable.h"
#include "ZylGraphics/Render/RenderOp.h"

namespace ZylGraphics {

/// Immediate-mode overlay geometry: between `begin` and `end` the caller adds points, lines,
/// triangles and shapes (see `GizmoGeometry`); `end` uploads them into one fresh vertex
/// buffer and `render` draws points, lines and triangles as three draws. Points and lines use
/// the line material when one is set. The default material draws with the line shader.
class GizmoPrimitive : public SimpleRenderable, public GizmoGeometry {
public:
    GizmoPrimitive();
    GizmoPrimitive(const GizmoPrimitive& other);
    GizmoPrimitive& operator=(const GizmoPrimitive& other);
    ~GizmoPrimitive() override;

    /// Null draws points and lines with the main material again.
    void setLineMaterial(Material* material) { lineMaterial = material; }
    Material* getLineMaterial() const { return lineMaterial.get(); }

    /// Uploads what was collected since `begin`. With nothing collected the previous upload
    /// stays drawn.
    void end();

    void render(Renderer& renderer, Camera& camera) override;

    const RenderOp& getPointRenderOp() const { return pointRenderOp; }
    const RenderOp& getLineRenderOp() const { return lineRenderOp; }
    const RenderOp& getTriangleRenderOp() const { return triangleRenderOp; }

private:
    RenderOp pointRenderOp;
    RenderOp lineRenderOp;
    RenderOp triangleRenderOp;
    ZylEngine::Tools::RefPointer<Material> lineMaterial;
};

} // namespace ZylGraphics
