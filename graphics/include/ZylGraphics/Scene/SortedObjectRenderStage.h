#pragma once

#include <string>

#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Scene/RenderStage.h"

namespace ZylGraphics {

class Camera;

/// Draws the renderables a camera sees, sorted by distance: the opaque ones front to back,
/// the translucent ones back to front.
class SortedObjectRenderStage : public RenderStage {
public:
    /// With a camera the stage draws that camera's scene instead of the viewport's; the camera
    /// must hang on a node of a scene.
    SortedObjectRenderStage(RenderTarget* target, bool drawOpaque, bool drawTranslucent, bool perObjectLights,
                            const std::string& techniqueOverride, Camera* camera);
    ~SortedObjectRenderStage() override;

    void render(Renderer& renderer, Camera& camera, Scene& scene) override;

    bool getDrawOpaque() const { return mDrawOpaque; }
    bool getDrawTranslucent() const { return mDrawTranslucent; }
    bool getPerObjectLights() const { return mPerObjectLights; }
    const std::string& getTechniqueOverride() const { return mTechniqueOverride; }
    Camera* getCamera() const { return mCamera.get(); }

private:
    bool mDrawTranslucent;
    bool mDrawOpaque;
    bool mPerObjectLights;
    std::string mTechniqueOverride;
    ZylEngine::Tools::RefPointer<Camera> mCamera;
};

} // namespace ZylGraphics
