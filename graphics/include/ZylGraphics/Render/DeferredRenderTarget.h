#pragma once

#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Render/DepthBuffer.h"
#include "ZylGraphics/Render/RenderTarget.h"
#include "ZylGraphics/Render/Texture.h"

namespace ZylGraphics {

/// The G-buffer of deferred lighting: four screen-sized textures bound together as render
/// targets 0 to 3 (positions, normals, diffuse colours, specular values) with one depth
/// buffer. The textures are the resources "DeferredPositionTarget", "DeferredNormalTarget",
/// "DeferredDiffuseTarget" and "DeferredSpecularTarget".
class DeferredRenderTarget : public RenderTarget {
public:
    /// With useGivenDepthBuffer the depth buffer given is kept for good; otherwise the target
    /// makes its own and the argument is ignored.
    DeferredRenderTarget(int width, int height, bool useGivenDepthBuffer, DepthBuffer* depthBuffer);
    ~DeferredRenderTarget() override;

    void prepareRenderTargets(Renderer& renderer) override;
    /// Null: the target has no single texture.
    Texture* getTarget() const override { return nullptr; }
    /// Makes everything again when the size differs from the position texture's.
    void onResize(int width, int height) override;

    Texture* getPositionTexture() const { return mPosition.get(); }
    Texture* getNormalTexture() const { return mNormal.get(); }
    Texture* getDiffuseTexture() const { return mDiffuse.get(); }
    Texture* getSpecularTexture() const { return mSpecular.get(); }
    DepthBuffer* getDepthBuffer() const { return mDepthBuffer.get(); }

protected:
    void createRenderTargets(int width, int height);

private:
    ZylEngine::Tools::RefPointer<Texture> mPosition;
    ZylEngine::Tools::RefPointer<Texture> mNormal;
    ZylEngine::Tools::RefPointer<Texture> mDiffuse;
    ZylEngine::Tools::RefPointer<Texture> mSpecular;
    ZylEngine::Tools::RefPointer<DepthBuffer> mDepthBuffer;
    bool mUseGivenDepthBuffer;
};

} // namespace ZylGraphics
