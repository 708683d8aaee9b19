#pragma once

#include <string>
#include <vector>

#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Render/DepthBuffer.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Scene/RenderStage.h"

namespace ZylGraphics {

/// One cascade of a shadow stage: the shadow texture drawn into with its depth buffer, a
/// cache texture and second depth buffer kept beside it, and what the last frame placed.
struct CascadingShadowLayer {
    CascadingShadowLayer() = default;
    CascadingShadowLayer(Texture* shadowTexture, Texture* cacheTexture, DepthBuffer* depthBuffer,
                         DepthBuffer* secondDepthBuffer, float distance)
        : cacheTexture(cacheTexture), shadowTexture(shadowTexture), secondDepthBuffer(secondDepthBuffer),
          depthBuffer(depthBuffer), distance(distance)
    {
    }

    ZylEngine::Tools::RefPointer<Texture> cacheTexture;
    ZylEngine::Tools::RefPointer<Texture> shadowTexture;
    ZylEngine::Tools::RefPointer<DepthBuffer> secondDepthBuffer;
    ZylEngine::Tools::RefPointer<DepthBuffer> depthBuffer;
    /// Rows: right, up, light direction; no translation.
    ZylEngine::Math::Matrix lightMatrix;
    ZylEngine::Math::Vector3 center;
    float distance = 0.0f;
};

/// Draws cascaded shadow maps of the scene's global light, each over a square of twice its
/// distance around the viewer snapped to the map's texel grid, with the stage's name as the
/// technique override, and publishes them in the renderer's shadow state. The maps are the
/// texture resources "__Auto_Shadow_" followed by the cascade number.
class ShadowRenderStage : public RenderStage {
public:
    /// The renderer keeps shadow state for this many cascades.
    static constexpr int MaxLayers = 4;

    /// Same as ("Shadow", 1024, 1000, 1, 4).
    ShadowRenderStage();
    /// Cascade n has the distance firstDistance x multiplier^n. Throws for a layer count
    /// outside 1 to 4 or a size below 1.
    ShadowRenderStage(const std::string& name, int size, int firstDistance, int layerCount, int multiplier);
    ~ShadowRenderStage() override;

    void render(Renderer& renderer, Camera& camera, Scene& scene) override;
    /// Clears every shadow map to (0, 0, 0, 0), whatever the colour.
    void clearTargets(Renderer& renderer, const ZylEngine::Math::Color& color, int flags) override;

    const std::vector<CascadingShadowLayer>& getLayers() const { return mLayers; }
    const std::string& getName() const { return mName; }

    /// The light's rotation for a global light direction: rows right, up and the direction
    /// toward the light (minus the global direction, as given). A vertical light takes the X
    /// axis in place of the Y axis to build the basis.
    static ZylEngine::Math::Matrix buildLightBasis(const ZylEngine::Math::Vector3& globalLightDirection);
    /// Each coordinate truncated toward zero to a multiple of the step.
    static ZylEngine::Math::Vector3 snap(const ZylEngine::Math::Vector3& p, float step);

private:
    std::vector<CascadingShadowLayer> mLayers;
    std::string mName;
};

} // namespace ZylGraphics
