/*
 * Manages four colour textures (position, normal, diffuse, specular) and a depth buffer that are
 * bound together for one rendering pass. Construction creates them, onResize recreates them when
 * the size changes, and prepareRenderTargets binds them and sets a camera rectangle of the same
 * size. The depth buffer is either supplied by the caller or made here through BufferManager.
 */
#include "ZylGraphics/Render/DeferredRenderTarget.h"

#include "../GraphicsServices.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Math/Rectangle.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylGraphics/Render/BufferManager.h"
#include "ZylGraphics/Render/Renderer.h"

using ZylEngine::Tools::RefPointer;

namespace ZylGraphics {

namespace {

Texture* makeTarget(const std::string& name)
{
    auto* texture = dynamic_cast<Texture*>(GraphicsServices::resourceManager().createResource("Texture", name));
    if (!texture)
        throw ZylEngine::Exception("Unable to create the texture " + name);
    return texture;
}

void initializeTarget(Texture& texture, int width, int height, PixelFormat format)
{
    Renderer* renderer = Renderer::Get();
    // The requested format is a wish: an active renderer may substitute one it supports. Without a
    // renderer the request is used unchanged.
    const PixelFormat suitable = renderer ? renderer->getSuitableTextureFormat(format) : format;
    texture.initialize(width, height, 1, 1, suitable, Texture::TextureType2D);
}

} // namespace

DeferredRenderTarget::DeferredRenderTarget(int width, int height, bool useGivenDepthBuffer, DepthBuffer* depthBuffer)
    : mUseGivenDepthBuffer(useGivenDepthBuffer)
{
    // Must be set before createRenderTargets, which leaves the depth buffer alone in this mode.
    // Without the flag, the pointer passed in is ignored.
    if (useGivenDepthBuffer)
        mDepthBuffer = depthBuffer;
    createRenderTargets(width, height);
}

DeferredRenderTarget::~DeferredRenderTarget() = default;

void DeferredRenderTarget::createRenderTargets(int width, int height)
{
    struct Slot {
        RefPointer<Texture>* texture;
        const char* name;
        PixelFormat format;
    };
    // Position gets a 32-bit float format because coordinates exceed the 0 to 1 range that 8-bit
    // channels hold.
    const Slot slots[4] = {{&mPosition, "DeferredPositionTarget", PixelFormat::RGBA32F},
                           {&mNormal, "DeferredNormalTarget", PixelFormat::RGBA8},
                           {&mDiffuse, "DeferredDiffuseTarget", PixelFormat::RGBA8},
                           {&mSpecular, "DeferredSpecularTarget", PixelFormat::RGBA8}};
    for (const Slot& slot : slots) {
        *slot.texture = makeTarget(slot.name);
        initializeTarget(**slot.texture, width, height, slot.format);
    }
    if (!mUseGivenDepthBuffer) {
        RefPointer<DepthBuffer> depth(BufferManager::Get().createDepthBuffer());
        depth->setSize(width, height);
        mDepthBuffer = depth;
    }
}

void DeferredRenderTarget::onResize(int width, int height)
{
    // The position texture stands for all four, since they are created together with one size. An
    // unchanged size keeps the existing textures.
    if (mPosition && mPosition->getWidth() == width && mPosition->getHeight() == height)
        return;
    createRenderTargets(width, height);
}

void DeferredRenderTarget::prepareRenderTargets(Renderer& renderer)
{
    Renderer* active = Renderer::Get();
    Renderer& binder = active ? *active : renderer;
    // The slot numbers 0 to 3 follow the order of the table in createRenderTargets.
    binder.setRenderTarget(0, mPosition.get(), 0, true);
    binder.setRenderTarget(1, mNormal.get(), 0, false);
    binder.setRenderTarget(2, mDiffuse.get(), 0, false);
    binder.setRenderTarget(3, mSpecular.get(), 0, false);
    binder.setDepthBuffer(mDepthBuffer.get());
    ZylEngine::Math::Rectangle rectangle;
    if (mPosition)
        rectangle.setSize(float(mPosition->getWidth()), float(mPosition->getHeight()));
    renderer.setCamera(rectangle);
}

} // namespace ZylGraphics
