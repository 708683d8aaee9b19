/*
 * Draws a tree as a flat picture on a single quad. initialize() makes the texture, material,
 * vertex layout and buffers; generate() then sizes the quad from the tree's bounds and has the
 * tree draw itself into the texture. render() needs that quad, so generate() has to come first.
 * Streams carry only the picture, as PNG.
 */
#include "ZylTrees/TreeStandin.h"

#include <cmath>

#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Render/BufferManager.h"
#include "ZylTrees/Tree.h"

namespace ZylTrees {

using ZylEngine::Math::Vector2;
using ZylEngine::Math::Vector3;

TreeStandin::TreeStandin() { initialize(); }

void TreeStandin::initialize()
{
    using namespace ZylGraphics;
    auto& resources =
        dynamic_cast<ZylEngine::Services::ResourceManager&>(*ZylEngine::Core::Get().getService("ResourceManager"));
    // The cast gives null if the resource is not a texture, which the check below turns into an
    // exception.
    mTexture = dynamic_cast<Texture*>(resources.createResource("Texture", ""));
    if (!mTexture)
        throw ZylEngine::Exception("The tree stand-in could not make its picture texture.");
    mTexture->initialize(StandinPictureSize, StandinPictureSize, 1, 1, PixelFormat::RGBA8, Texture::TextureType2D);

    mMaterial = new Material();
    mMaterial->setShader("shaders/tree_billboard.shader");
    mMaterial->setTexture("image", mTexture.get());

    mOp.indexed = true;
    mOp.vertexStart = 0;
    mOp.vertexCount = 4;
    mOp.indexStart = 0;
    mOp.indexCount = 6;

    mDeclaration.create();
    // Stream 0 holds position, picture coordinate and corner offset, 12 + 8 + 8 = 28 bytes, the
    // size given to the vertex buffer below. Stream 1 is a separate layout of four Float4 values,
    // 64 bytes per entry.
    mDeclaration->addComponent(0, SemanticPosition, ComponentFloat3, 0, 0);
    mDeclaration->addComponent(0, SemanticTextureCoordinate, ComponentFloat2, 12, 0);
    mDeclaration->addComponent(0, SemanticTextureCoordinate, ComponentFloat2, 20, 1);
    mDeclaration->addComponent(1, SemanticTextureCoordinate, ComponentFloat4, 0, 4);
    mDeclaration->addComponent(1, SemanticTextureCoordinate, ComponentFloat4, 16, 5);
    mDeclaration->addComponent(1, SemanticTextureCoordinate, ComponentFloat4, 32, 6);
    mDeclaration->addComponent(1, SemanticTextureCoordinate, ComponentFloat4, 48, 7);

    auto& manager = BufferManager::Get();
    mVertexBuffer = manager.createVertexBuffer(28, 4, 1);
    mIndexBuffer = manager.createIndexBuffer(6, Index16, 1);
}

void TreeStandin::writeQuad(const ZylEngine::Math::AABB& bounds)
{
    const Vector3 min = bounds.getMin();
    const Vector3 max = bounds.getMax();
    const Vector3 size = max - min;
    Vector3 top = bounds.getCenter();
    top.y = max.y;
    // With the centre raised to the top, this is the horizontal distance to a corner, half the
    // diagonal of the footprint. A footprint of 6 by 8 gives 5, so the quad is 10 wide and spans
    // the tree from any side.
    const float d = top.distance(max);
    const Vector2 pictures[4] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    const Vector2 corners[4] = {{-d, min.y}, {d, min.y}, {-d, min.y + size.y}, {d, min.y + size.y}};
    mVertexBuffer->lockStream(ZylGraphics::LockDiscard);
    for (int v = 0; v < 4; ++v) {
        // Positions are all zero; the shape lies in the corner offsets. The three writes must keep
        // the order of the declaration.
        mVertexBuffer->writeVector3(Vector3(0.0f, 0.0f, 0.0f));
        mVertexBuffer->writeVector2(pictures[v]);
        mVertexBuffer->writeVector2(corners[v]);
    }
    mVertexBuffer->unlockStream();
    mIndexBuffer->lockStream(ZylGraphics::LockDiscard);
    for (int index : {0, 1, 2, 1, 2, 3})
        mIndexBuffer->writeInt16(index);
    mIndexBuffer->unlockStream();
}

void TreeStandin::generate(ZylGraphics::Renderer& renderer, Tree* tree)
{
    writeQuad(tree->getBoundingBox());
    tree->renderBillboard(renderer, mTexture.get());
}

// Redraws the picture only. The quad keeps its size, so a tree whose bounds have changed needs
// generate() instead.
void TreeStandin::updateTexture(ZylGraphics::Renderer& renderer, Tree* tree)
{
    tree->renderBillboard(renderer, mTexture.get());
}

void TreeStandin::render(ZylGraphics::Renderer& renderer)
{
    renderer.setVertexDeclaration(mDeclaration.get());
    renderer.setVertexBuffer(mVertexBuffer.get());
    renderer.setIndexBuffer(mIndexBuffer.get());
    renderer.render(mOp, mMaterial.get());
}

void TreeStandin::writeStream(ZylEngine::Base::Stream& stream)
{
    ZylGraphics::Image image;
    mTexture->save(image);
    image.write(stream, "png");
}

// Restores the picture but not the quad, whose corners come from writeQuad().
void TreeStandin::readStream(ZylEngine::Base::Stream& stream)
{
    ZylGraphics::Image image;
    image.read(stream, "png");
    mTexture->upload(image, true);
}

} // namespace ZylTrees
