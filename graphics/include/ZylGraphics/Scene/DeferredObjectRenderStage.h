#pragma once

#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Render/DeferredRenderTarget.h"
#include "ZylGraphics/Scene/RenderStage.h"

namespace ZylGraphics {

class Material;

/// Lights a filled G-buffer into the stage's target: one full-screen luminosity pass, one
/// pass per visible point or directional light clipped to the light's screen rectangle, and
/// one pass for the scene's global light. The passes use the shaders of
/// "core/shaders/deferred/lights/" and read the G-buffer as "positiontex", "normaltex",
/// "diffusetex" and "speculartex".
class DeferredObjectRenderStage : public RenderStage {
public:
    DeferredObjectRenderStage(RenderTarget* target, DeferredRenderTarget* gBuffer);
    ~DeferredObjectRenderStage() override;

    void render(Renderer& renderer, Camera& camera, Scene& scene) override;

    DeferredRenderTarget* getGBuffer() const { return mGBuffer.get(); }
    Material* getLuminosityMaterial() const { return mLuminosityMaterial.get(); }
    Material* getPointLightMaterial() const { return mPointLightMaterial.get(); }
    Material* getDirectionalLightMaterial() const { return mDirectionalLightMaterial.get(); }
    Texture* getAtmosphereTexture() const { return mAtmosphere.get(); }

private:
    void bindGBuffer(Material& material) const;

    ZylEngine::Tools::RefPointer<DeferredRenderTarget> mGBuffer;
    ZylEngine::Tools::RefPointer<Texture> mAtmosphere;
    ZylEngine::Tools::RefPointer<Material> mPointLightMaterial;
    ZylEngine::Tools::RefPointer<Material> mDirectionalLightMaterial;
    ZylEngine::Tools::RefPointer<Material> mLuminosityMaterial;
};

} // namespace ZylGraphics
