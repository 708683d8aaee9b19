/*
 * Shows text as a textured triangle list. When the dirty flag is set, a render call first lets the
 * font lay out the text and write its vertices to memory, copies them to a vertex buffer and sets
 * up the render operation; the base class then draws it. The font texture goes into the material,
 * so the constructor makes a default one up front.
 */
#include "ZylGraphics/Brush/TextRenderable.h"

#include <vector>

#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylGraphics/Render/BufferManager.h"
#include "ZylGraphics/Shading/Material.h"

namespace ZylGraphics {

TextRenderable::TextRenderable()
{
    if (!hasRenderFlag("translucent"))
        addRenderFlag("translucent");
    buildLayout(PrimitiveLayout::PositionColorTexcoord);
    initalizeDefaultMaterial();
    bounds.reset();
    bounds.extend(ZylEngine::Math::Vector3(-10.0f, -10.0f, -10.0f));
    bounds.extend(ZylEngine::Math::Vector3(10.0f, 10.0f, 10.0f));
}

void TextRenderable::initalizeDefaultMaterial()
{
    setMaterial(new Material());
    material->setShader("core/shaders/default.shader");
}

void TextRenderable::setTexture(Texture* texture) { material->setTexture("image", texture); }

void TextRenderable::render(Renderer& renderer, Camera& camera)
{
    // The flag is cleared only after the build has returned, so a build that throws is tried again
    // at the next render.
    if (mDirty) {
        buildGeometry();
        mDirty = false;
    }
    SimpleRenderable::render(renderer, camera);
}

void TextRenderable::buildGeometry()
{
    ZylEngine::IO::MemoryStream stream;
    mVertexCount = 0;
    if (!mFont)
        throw ZylEngine::Exception("TextRenderable::buildGeometry() called without a font");
    setTexture(mFont->getTexture());

    std::vector<LineInfo> lines;
    mFont->processText(mText, mWrap, mRectangle.getWidth(), lines);
    mFont->buildGeometry(stream, mVertexCount, lines, mRectangle, mHorizontalAlignment, mVerticalAlignment, mColor);

    if (mVertexCount > 0) {
        int stride = 0;
        // The stride comes from the declaration and has to match the bytes per vertex that the
        // font writes to the stream.
        for (const VertexComponent& component : vertexDeclaration->getVertexComponentList())
            stride += VertexDeclaration::getComponentSize(component.type);
        vertexBuffer = BufferManager::Get().createVertexBuffer(stride, mVertexCount, 1);
        vertexBuffer->lockStream(LockNormal);
        vertexBuffer->write(stream.getData(), int(stream.getSize()));
        vertexBuffer->unlockStream();
    }
    renderOp.vertexStart = 0;
    // Text that makes no vertices gives zero here, so a buffer left from earlier text is not
    // drawn.
    renderOp.vertexCount = mVertexCount;
    renderOp.indexed = false;
    renderOp.primitiveType = PrimitiveTriangleList;
}

} // namespace ZylGraphics
