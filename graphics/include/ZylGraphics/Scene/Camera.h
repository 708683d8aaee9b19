#pragma once

#include <string>

#include "ZylEngine/Math/AABB.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/Ray.h"
#include "ZylEngine/Math/Rectangle.h"
#include "ZylEngine/Math/Vector2.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylEngine/Tools/Variant.h"
#include "ZylGraphics/Scene/Frustum.h"
#include "ZylGraphics/Scene/Renderable.h"

namespace ZylGraphics {

class Projection;
class Scene;
class SceneNode;

/// A renderable that hangs on a scene node and looks through a projection. Before a scene
/// is drawn through it, `prepare` loads the renderer's projection and view transforms and
/// places the frustum.
class Camera : public Renderable {
public:
    /// Null takes a default perspective projection.
    explicit Camera(Projection* projection = nullptr);
    ~Camera() override;

    void render(Renderer& renderer, Camera& camera) override {}
    const ZylEngine::Math::AABB& getBounds() const override { return mBounds; }
    bool isReady() const override { return true; }

    /// A world-space picking ray through the screen position ((0, 0) is the top-left).
    virtual ZylEngine::Math::Ray castScreenRay(float screenWidth, float screenHeight, float x, float y);

    void setProjection(Projection* projection) { mFrustum.setProjection(projection); }
    Projection* getProjection() const { return mFrustum.getProjection(); }
    Frustum& getFrustum() { return mFrustum; }
    const Frustum& getFrustum() const { return mFrustum; }

    /// From now on the camera is placed by this matrix instead of its node.
    void setFixedViewMatrix(const ZylEngine::Math::Matrix& matrix);
    /// The camera's world-side matrix (the inverse of the view): the fixed matrix when set,
    /// else the node's render matrix. Throws without a node.
    void getViewMatrix(ZylEngine::Math::Matrix& out) const;
    /// Sets the renderer's projection and view transforms and places the frustum.
    void prepare(Renderer& renderer);

    /// Throws when the camera hangs on no node.
    SceneNode* getParentSceneNode() const;
    /// The node's scene. Throws when the camera hangs on no node.
    Scene* getScene() const;

    /// The point's position in the view, (0, 0) top-left to (1, 1) bottom-right, as of the
    /// last `prepare`; true when the point is before the far limit.
    bool getScreenPosition(const ZylEngine::Math::Vector3& world, ZylEngine::Math::Vector2& out) const;
    /// The screen rectangle around the box's corners; true at once (rectangle left at
    /// left 1, right 0, top 1, bottom 0) when the box holds the camera.
    bool getScreenPosition(const ZylEngine::Math::AABB& box, ZylEngine::Math::Rectangle& out) const;

    void setSceneSetting(const std::string& name, const ZylEngine::Tools::Variant& value);
    ZylEngine::Tools::ValueMap& getSceneSettings() { return mSceneSettings; }
    const ZylEngine::Tools::ValueMap& getSceneSettings() const { return mSceneSettings; }

private:
    ZylEngine::Math::AABB mBounds{ZylEngine::Math::Vector3(), ZylEngine::Math::Vector3()};
    Frustum mFrustum;
    ZylEngine::Math::Matrix mFixedViewMatrix{true};
    bool mFixedViewMatrixSet = false;
    ZylEngine::Tools::ValueMap mSceneSettings;
};

} // namespace ZylGraphics
