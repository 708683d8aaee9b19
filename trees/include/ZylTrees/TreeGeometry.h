#pragma once

#include <vector>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Render/IndexBuffer.h"
#include "ZylGraphics/Render/Material.h"
#include "ZylGraphics/Render/RenderOp.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Render/VertexBuffer.h"
#include "ZylGraphics/Render/VertexDeclaration.h"
#include "ZylTrees/TreeMeshBuffer.h"

namespace ZylTrees {

/// One draw of a tree geometry: a range of its buffers and a material.
class TreeSubmesh : public ZylEngine::Base::RefCounted {
public:
    TreeSubmesh() = default;
    TreeSubmesh(const TreeSubmesh& other) = default;
    TreeSubmesh& operator=(const TreeSubmesh& other) = default;

    ZylGraphics::RenderOp op;
    ZylEngine::Tools::RefPointer<ZylGraphics::Material> material;
};

/// The GPU geometry shared by branch and leaf geometry: one vertex buffer, one 16-bit index
/// buffer and one submesh per material.
class TreeGeometryBase : public ZylEngine::Base::RefCounted {
public:
    explicit TreeGeometryBase(int vertexSize) : mVertexSize(vertexSize) {}
    TreeGeometryBase(const TreeGeometryBase& other) = default;
    TreeGeometryBase& operator=(const TreeGeometryBase& other) = default;

    void render(ZylGraphics::Renderer& renderer);
    void writeStream(ZylEngine::Base::Stream* stream);
    /// Reads a geometry block; counts are checked against the bytes left and every submesh
    /// range against the buffers, so a damaged block throws and changes nothing.
    void readStream(ZylEngine::Base::Stream* stream);

    ZylGraphics::VertexDeclaration* getDeclaration() const { return declaration.get(); }
    ZylGraphics::VertexBuffer* getVertexBuffer() const { return vertexBuffer.get(); }
    ZylGraphics::IndexBuffer* getIndexBuffer() const { return indexBuffer.get(); }
    std::vector<ZylEngine::Tools::RefPointer<TreeSubmesh>>& getSubmeshes() { return submeshes; }
    const std::vector<ZylEngine::Tools::RefPointer<TreeSubmesh>>& getSubmeshes() const { return submeshes; }
    int getVertexSize() const { return mVertexSize; }

protected:
    /// Fills the geometry from (vertices, indices, material) streams.
    template <class List>
    void build(List& buffers);
    void clear() { submeshes.clear(); }

    ZylGraphics::VertexDeclarationRef declaration;
    ZylEngine::Tools::RefPointer<ZylGraphics::VertexBuffer> vertexBuffer;
    ZylEngine::Tools::RefPointer<ZylGraphics::IndexBuffer> indexBuffer;
    std::vector<ZylEngine::Tools::RefPointer<TreeSubmesh>> submeshes;
    int mVertexSize;
};

/// Branch and frond geometry of one level of detail (60-byte vertices).
class TreeGeometry : public TreeGeometryBase {
public:
    TreeGeometry();
    void buildTree(TreeMeshBuffer& meshBuffer);

protected:
    void createDeclaration();
};

/// Leaf geometry of one level of detail (68-byte vertices).
class LeafGeometry : public TreeGeometryBase {
public:
    LeafGeometry();
    void import(TreeMeshBuffer& meshBuffer);
    void createDeclaration();
};

} // namespace ZylTrees
