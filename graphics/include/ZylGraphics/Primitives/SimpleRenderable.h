#pragma once

#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Math/AABB.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Quaternion.h"
#include "ZylEngine/Math/Rectangle.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Primitives/PrimitiveGeometry.h"
#include "ZylGraphics/Render/IndexBuffer.h"
#include "ZylGraphics/Render/Material.h"
#include "ZylGraphics/Render/RenderOp.h"
#include "ZylGraphics/Render/VertexBuffer.h"
#include "ZylGraphics/Render/VertexDeclaration.h"
#include "ZylGraphics/Scene/Renderable.h"

namespace ZylGraphics {

/// A renderable with one vertex buffer, at most one 16-bit index buffer, their declaration,
/// one material, local bounds and one draw record, drawn with a single renderer draw.
/// Subclasses build the declaration in their constructor and fill the buffers.
class SimpleRenderable : public Renderable {
public:
    static constexpr const char* LineShader = "core/shaders/gizmo_lines_partially_occluded.shader";

    SimpleRenderable();
    /// The copy shares the declaration, buffers and material.
    SimpleRenderable(const SimpleRenderable& other);
    SimpleRenderable& operator=(const SimpleRenderable& other);
    ~SimpleRenderable() override;

    /// Binds the declaration, no instance buffer, the vertex and index buffers, then draws the
    /// record with the material. Nothing when invisible.
    void render(Renderer& renderer, Camera& camera) override;
    const ZylEngine::Math::AABB& getBounds() const override { return bounds; }
    bool isReady() const override { return true; }

    void setMaterial(Material* newMaterial) { material = newMaterial; }
    Material* getMaterial() const { return material.get(); }
    const RenderOp& getRenderOp() const { return renderOp; }
    VertexDeclaration* getVertexDeclaration() const { return vertexDeclaration.get(); }
    VertexBuffer* getVertexBuffer() const { return vertexBuffer.get(); }
    IndexBuffer* getIndexBuffer() const { return indexBuffer.get(); }

protected:
    /// A new declaration from the active renderer with the layout's components.
    void buildLayout(PrimitiveLayout layout);
    /// The declaration's vertex size; throws when no declaration was built.
    int getLayoutVertexSize() const;
    /// A mesh seeded with the current draw record, for a builder to fill.
    PrimitiveMesh startMesh() const;
    /// Takes the built buffers, bounds and draw record and tells the owner node that the
    /// bounds changed.
    void applyMesh(PrimitiveMesh& mesh);
    /// material := a new material with the line shader the grid, line box and gizmo draw with.
    void useLineShaderMaterial();
    /// Tells the owner node, if any, that the bounds changed.
    void notifyBoundsChanged();

    /// One plane (4 vertices, 6 indices) into the object's locked buffers.
    void writePlane(float sizeX, float sizeZ, ZylEngine::Math::Rectangle uvRect,
                    const ZylEngine::Math::Vector3& position, const ZylEngine::Math::Quaternion& rotation,
                    int& vertexIndex, bool flip, const ZylEngine::Math::Color& colour);
    /// A box of six planes (24 vertices, 36 indices) into the object's locked buffers.
    void writeCube(float sizeX, float sizeY, float sizeZ, bool atlas, const ZylEngine::Math::Vector3& position,
                   const ZylEngine::Math::Quaternion& rotation, int& vertexIndex, bool flip,
                   const ZylEngine::Math::Color& colour);
    static void writePlane(ZylEngine::Base::Stream& vertexStream, ZylEngine::Base::Stream& indexStream,
                           int& vertexIndex, int& indexCount, ZylEngine::Math::AABB& bounds, float sizeX, float sizeZ,
                           ZylEngine::Math::Rectangle uvRect, const ZylEngine::Math::Vector3& position,
                           const ZylEngine::Math::Quaternion& rotation, bool flip,
                           const ZylEngine::Math::Color& colour);
    static void writeCube(ZylEngine::Base::Stream& vertexStream, ZylEngine::Base::Stream& indexStream,
                          int& vertexIndex, int& indexCount, ZylEngine::Math::AABB& bounds, float sizeX, float sizeY,
                          float sizeZ, bool atlas, const ZylEngine::Math::Vector3& position,
                          const ZylEngine::Math::Quaternion& rotation, bool flip,
                          const ZylEngine::Math::Color& colour);

private:
    void requireBuffers() const;

protected:
    // Released in the reverse order: material, index buffer, vertex buffer, declaration.
    VertexDeclarationRef vertexDeclaration;
    ZylEngine::Tools::RefPointer<VertexBuffer> vertexBuffer;
    ZylEngine::Tools::RefPointer<IndexBuffer> indexBuffer;
    ZylEngine::Tools::RefPointer<Material> material;
    ZylEngine::Math::AABB bounds;
    RenderOp renderOp;
};

} // namespace ZylGraphics
