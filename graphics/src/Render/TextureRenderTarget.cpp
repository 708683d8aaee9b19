/*
 * Directs rendering into a texture, with an optional depth buffer. When built from a size and
 * name, it obtains the texture from the resource manager through createRenderTargets, which
 * onResize uses again for a new size. That path needs a current renderer and a ResourceManager
 * service, and throws without them. When built from an existing texture, it just keeps what it is
 * given.
 */
#include "ZylGraphics/Render/TextureRenderTarget.h"

#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Math/Rectangle.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylGraphics/Render/BufferManager.h"
#include "ZylGraphics/Render/Renderer.h"

using ZylEngine::Services::ResourceManager;

namespace ZylGraphics {

namespace {
ResourceManager& resourceManager()
{
    auto* manager = dynamic_cast<ResourceManager*>(ZylEngine::Core::Get().getService("ResourceManager"));
    if (!manager)
        throw ZylEngine::Exception("Error - A service named ResourceManager does not exist.");
    return *manager;
}
} // namespace

// Passing no depth buffer makes this target create its own. That choice is fixed here and a later
// set call does not change it.
TextureRenderTarget::TextureRenderTarget(int width, int height, const std::string& name, DepthBuffer* depthBuffer)
    : mName(name), mDepthBuffer(depthBuffer), mOwnDepthBuffer(depthBuffer == nullptr)
{
    createRenderTargets(width, height);
}

TextureRenderTarget::TextureRenderTarget(Texture* texture, DepthBuffer* depthBuffer)
    : mTexture(texture), mDepthBuffer(depthBuffer), mOwnDepthBuffer(false)
{
}

void TextureRenderTarget::set(Texture* texture, DepthBuffer* depthBuffer)
{
    mTexture = texture;
    mDepthBuffer = depthBuffer;
}

void TextureRenderTarget::prepareRenderTargets(Renderer& renderer)
{
    renderer.setRenderTarget(0, mTexture.get(), 0, true);
    renderer.setDepthBuffer(mDepthBuffer.get());
    ZylEngine::Math::Rectangle rectangle;
    // The camera must match the surface being drawn to, so the display size serves only when there
    // is no texture.
    if (mTexture)
        rectangle.setSize(float(mTexture->getWidth()), float(mTexture->getHeight()));
    else
        rectangle.setSize(float(renderer.getDisplayMode().width), float(renderer.getDisplayMode().height));
    renderer.setCamera(rectangle);
}

void TextureRenderTarget::onResize(int width, int height)
{
    // An unchanged size returns early and keeps the present texture and depth buffer.
    if (mTexture && mTexture->getWidth() == width && mTexture->getHeight() == height)
        return;
    createRenderTargets(width, height);
}

void TextureRenderTarget::createRenderTargets(int width, int height)
{
    Renderer* renderer = Renderer::Get();
    if (!renderer)
        throw ZylEngine::Exception("No renderer to create render target '" + mName + "'");
    const PixelFormat format = renderer->getSuitableTextureFormat(PixelFormat::BGRA8);
    ResourceManager& manager = resourceManager();

    // A failed lookup, a resource of another type and a failed initialize all end in the catch
    // block, which creates a texture under the same name. Errors thrown there reach the caller.
    try {
        mTexture = dynamic_cast<Texture*>(
            manager.getResource("Texture", mName, true, false, ZylEngine::Base::TaskPriorityAverage));
        if (!mTexture)
            throw ZylEngine::Exception("Not a texture: " + mName);
        mTexture->initialize(width, height, 1, 1, format, Texture::TextureType2D);
    } catch (...) {
        mTexture = dynamic_cast<Texture*>(manager.createResource("Texture", mName));
        if (!mTexture)
            throw ZylEngine::Exception("Unable to create the render target texture '" + mName + "'");
        mTexture->initialize(width, height, 1, 1, format, Texture::TextureType2D);
    }

    // An own depth buffer is rebuilt to the texture's size; one supplied from outside is left
    // untouched.
    if (mOwnDepthBuffer) {
        mDepthBuffer = BufferManager::Get().createDepthBuffer();
        mDepthBuffer->setSize(width, height);
    }
}

} // namespace ZylGraphics
