#pragma once

#include <string>

#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Render/DepthBuffer.h"
#include "ZylGraphics/Render/RenderTarget.h"
#include "ZylGraphics/Render/Texture.h"

namespace ZylGraphics {

/// Draws into a texture, with a given depth buffer, one of its own, or (null) the window's.
class TextureRenderTarget : public RenderTarget {
public:
    /// Makes the texture resource of that name and, when no depth buffer is given, a depth
    /// buffer of its own.
    TextureRenderTarget(int width, int height, const std::string& name, DepthBuffer* depthBuffer);
    /// Uses an existing texture; makes nothing, and never makes a depth buffer of its own.
    TextureRenderTarget(Texture* texture, DepthBuffer* depthBuffer);

    void prepareRenderTargets(Renderer& renderer) override;
    Texture* getTarget() const override { return mTexture.get(); }
    /// Rebuilds the texture (and an own depth buffer) when the size differs.
    void onResize(int width, int height) override;

    void set(Texture* texture, DepthBuffer* depthBuffer);
    Texture* getTexture() const { return mTexture.get(); }
    DepthBuffer* getDepthBuffer() const { return mDepthBuffer.get(); }
    const std::string& getName() const { return mName; }
    bool getOwnDepthBuffer() const { return mOwnDepthBuffer; }

protected:
    virtual void createRenderTargets(int width, int height);

    std::string mName;
    ZylEngine::Tools::RefPointer<Texture> mTexture;
    ZylEngine::Tools::RefPointer<DepthBuffer> mDepthBuffer;
    bool mOwnDepthBuffer = false;
};

} // namespace ZylGraphics
