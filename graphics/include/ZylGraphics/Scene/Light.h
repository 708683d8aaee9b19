#pragma once

#include "ZylEngine/Math/AABB.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Render/LightParams.h"
#include "ZylGraphics/Scene/Renderable.h"

namespace ZylGraphics {

class Texture;

/// A renderable that adds a light to the renderer's light list instead of drawing pixels.
/// The local parameters are in the owner node's space; drawing places them with the node's
/// render matrix and scales the colours by the intensity.
class Light : public Renderable {
public:
    Light();
    ~Light() override;

    /// Brings the placed parameters up to date and appends them to the renderer's lights.
    void render(Renderer& renderer, Camera& camera) override;
    /// Centre 0, half-extent (range, range, range).
    const ZylEngine::Math::AABB& getBounds() const override { return mBounds; }
    bool isReady() const override { return true; }

    void transformChanged() { mGlobalDirty = true; }
    bool hasLight() const { return getVisible(); }
    bool hasOverlay() const { return mFlareTexture.isValid(); }

    void setType(LightType type);
    LightType getType() const { return mLocalParams.type; }
    void setPosition(const ZylEngine::Math::Vector3& position);
    const ZylEngine::Math::Vector3& getPosition() const { return mLocalParams.position; }
    void setDirection(const ZylEngine::Math::Vector3& direction);
    const ZylEngine::Math::Vector3& getDirection() const { return mLocalParams.direction; }
    void setDiffuse(const ZylEngine::Math::Color& color);
    const ZylEngine::Math::Color& getDiffuse() const { return mLocalParams.diffuse; }
    void setAmbient(const ZylEngine::Math::Color& color);
    const ZylEngine::Math::Color& getAmbient() const { return mLocalParams.ambient; }
    void setIntensity(float intensity);
    float getIntensity() const { return mIntensity; }
    /// Also resizes the bounds to the range and tells the owner its bounds changed.
    void setRange(float range);
    float getRange() const { return mLocalParams.range; }
    /// Copies the whole local record; the bounds keep the range given to setRange.
    void setParams(const LightParams& params);
    const LightParams& getParams() const { return mLocalParams; }
    /// The record the last render handed to the renderer.
    const LightParams& getGlobalParams() const { return mGlobalParams; }

    /// Flares are not drawn; the settings are ignored.
    void setFlareSettings(Texture* texture, float size) {}

private:
    void updateGlobalParams(const Camera& camera);

    LightParams mLocalParams;
    LightParams mGlobalParams;
    ZylEngine::Tools::RefPointer<Texture> mFlareTexture;
    ZylEngine::Math::AABB mBounds;
    bool mGlobalDirty = true;
    float mIntensity = 1.0f;
};

} // namespace ZylGraphics
