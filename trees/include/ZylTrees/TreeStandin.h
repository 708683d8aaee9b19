#pragma once

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Math/AABB.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Render/IndexBuffer.h"
#include "ZylGraphics/Render/Material.h"
#include "ZylGraphics/Render/RenderOp.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Render/VertexBuffer.h"
#include "ZylGraphics/Render/VertexDeclaration.h"

namespace ZylTrees {

class Tree;

/// Edge of the square stand-in picture, in pixels.
constexpr int StandinPictureSize = 2048;

/// The billboard stand-in of a baked tree: one instanced quad drawn with a four-view picture.
class TreeStandin : public ZylEngine::Base::RefCounted {
public:
    TreeStandin();
    TreeStandin(const TreeStandin& other) = default;
    TreeStandin& operator=(const TreeStandin& other) = default;

    /// Writes the quad from the tree's bounds, then renders the picture.
    void generate(ZylGraphics::Renderer& renderer, Tree* tree);
    /// Renders the picture again.
    void updateTexture(ZylGraphics::Renderer& renderer, Tree* tree);
    /// Writes the quad for a tree with these bounds.
    void writeQuad(const ZylEngine::Math::AABB& bounds);
    void render(ZylGraphics::Renderer& renderer);
    ZylGraphics::Texture* getRenderTexture() const { return mTexture.get(); }
    ZylGraphics::Material* getMaterial() const { return mMaterial.get(); }
    ZylGraphics::VertexBuffer* getVertexBuffer() const { return mVertexBuffer.get(); }
    ZylGraphics::IndexBuffer* getIndexBuffer() const { return mIndexBuffer.get(); }
    ZylGraphics::VertexDeclaration* getDeclaration() const { return mDeclaration.get(); }

    /// The picture as a PNG data stream.
    void writeStream(ZylEngine::Base::Stream& stream);
    void readStream(ZylEngine::Base::Stream& stream);

private:
    void initialize();

    ZylGraphics::VertexDeclarationRef mDeclaration;
    ZylEngine::Tools::RefPointer<ZylGraphics::VertexBuffer> mVertexBuffer;
    ZylEngine::Tools::RefPointer<ZylGraphics::IndexBuffer> mIndexBuffer;
    ZylGraphics::RenderOp mOp;
    ZylEngine::Tools::RefPointer<ZylGraphics::Material> mMaterial;
    ZylEngine::Tools::RefPointer<ZylGraphics::Texture> mTexture;
};

} // namespace ZylTrees
