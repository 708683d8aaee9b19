#pragma once

#include <map>
#include <string>
#include <vector>

#include "ZylEngine/Base/Object.h"
#include "ZylEngine/Math/AABB.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/Ray.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylEngine/Tools/Variant.h"
#include "ZylGraphics/Scene/Renderable.h"

namespace ZylGraphics {

class Brush;
class Camera;
class Frustum;
class GizmoPrimitive;
class Material;
class RenderBatch;
class Renderer;
class Scene;

/// An object placed in a scene with a world matrix of its own: renderables, bounds computed
/// from them, an opacity with timed fades, distance fading and levels of detail driven by a
/// cull distance, and custom data. Objects form no hierarchy.
class SceneObject : public ZylEngine::Base::Object {
public:
    enum FadeState { FadeNone = 0, FadeIn = 1, FadeOut = 2 };

    SceneObject();
    /// Shares the renderables, material and bounds box; links to the same scene.
    SceneObject(const SceneObject& other);
    SceneObject& operator=(const SceneObject& other);
    ~SceneObject() override;

    static void* factory(const ZylEngine::Tools::ValueMap& values = ZylEngine::Tools::ValueMap());

    std::string getClassName() const override { return "SceneObject"; }
    /// "position", "orientation", "vector_rotation" and "scale", category "Scene".
    void getValueList(std::vector<ObjectValueEntry>& entries) const override;
    void setValue(const std::string& name, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant getValue(const std::string& name) const override;

    void setVisible(bool visible) { mVisible = visible; }
    bool getVisible() const { return mVisible; }
    void setCullDistance(float distance) { mCullDistance = distance; }
    float getCullDistance() const { return mCullDistance; }
    void setFadeOpacity(float opacity) { mFadeOpacity = opacity; }
    float getFadeOpacity() const { return mFadeOpacity; }
    void setManualUpdate(bool manual) { mManualUpdate = manual; }
    bool getManualUpdate() const { return mManualUpdate; }
    void setInFrustum(bool inFrustum) { mInFrustum = inFrustum; }
    /// True while in the frustum or while a fade runs.
    bool getInFrustum() const { return mInFrustum || mFadeState != FadeNone; }
    void setAutoFadeByDistance(bool on) { mAutoFadeByDistance = on; }
    void setCullFactorValueName(const std::string& name) { mCullFactorValueName = name; }
    void setMaterial(Material* material);
    Material* getMaterial() const;
    void setScene(Scene* scene);
    Scene* getScene() const;
    /// Clamped to 0..1.
    void setOpacity(float opacity);
    float getOpacity() const { return mOpacity; }
    /// Fade opacity × opacity.
    float getRenderOpacity() const { return mFadeOpacity * mOpacity; }
    int getFadeState() const { return mFadeState; }

    const ZylEngine::Math::Matrix& getMatrix() const { return mMatrix; }
    const ZylEngine::Math::AABB& getLocalBounds() const { return mLocalBounds; }
    const ZylEngine::Math::AABB& getWorldBounds() const { return mWorldBounds; }

    /// Moves the object, recomputes its bounds and lets its scene file it anew.
    void setPosition(const ZylEngine::Math::Vector3& position);
    /// Replaces the matrix and recomputes the bounds.
    void setMatrix(const ZylEngine::Math::Matrix& matrix);
    /// matrix := m × matrix, then the bounds are recomputed.
    void translate(const ZylEngine::Math::Matrix& m);
    /// Local bounds: union of the renderables' bounds; world bounds: those under the matrix.
    /// When they or the position changed, the scene is told (Scene::onSceneObjectBoundsChanged).
    void updateBounds();
    void updateTransforms() { updateBounds(); }

    /// Adds the renderable unless it is already listed.
    void attach(Renderable* renderable);
    void detach(Renderable* renderable);
    void clear();
    const std::vector<ZylEngine::Tools::RefPointer<Renderable>>& getRenderables() const { return mRenderables; }
    void removeFromScene();

    void batchRenderables(RenderBatch& batch);
    void batchRenderablesBG(RenderBatch& batch) {}
    void batchShadowRenderables(RenderBatch& batch, bool flag1, bool flag2) {}
    void renderOverlays(Renderer& renderer, Camera& camera, Brush& brush) {}
    /// On: a line box around the current world bounds (not refreshed later); off: dropped.
    void setRenderBounds(bool on, const ZylEngine::Math::Color& color);
    /// The line box drawn around the bounds, or null.
    GizmoPrimitive* getBoundsBox() const;

    /// The first renderable the (untransformed) ray hits.
    bool rayIntersect(const ZylEngine::Math::Ray& ray, ZylEngine::Math::Vector3& hit, ZylEngine::Math::Vector3& normal,
                      float& distance);

    /// Starts a fade from 0 (in) or 1 (out) unless one in the same direction runs.
    void fadeIn(float time);
    void fadeOut(float time);

    void setCustomData(const std::string& name, const ZylEngine::Tools::Variant& value);
    /// Null when nothing is stored under the name.
    ZylEngine::Tools::Variant getCustomData(const std::string& name) const;

    /// Runs doUpdate at most once per frame number, and not under manual update.
    void update(float delta, int frame);
    void doUpdate(float delta);
    /// Distance fading and the renderables' levels of detail.
    void updateLOD(const Frustum& frustum, Camera& camera);

private:
    /// Recomputes both bounds; true when they or the matrix position changed since last time.
    bool recomputeBounds();

    std::vector<ZylEngine::Tools::RefPointer<Renderable>> mRenderables;
    ZylEngine::Tools::RefPointer<Material> mMaterial;
    ZylEngine::Tools::RefPointer<GizmoPrimitive> mBoundsBox;
    ZylEngine::Math::Matrix mMatrix{true};
    ZylEngine::Math::AABB mLocalBounds;
    ZylEngine::Math::AABB mWorldBounds;
    /// The matrix position the bounds were last computed at.
    ZylEngine::Math::Vector3 mBoundsPosition;
    ZylEngine::Tools::WeakPointer<Scene> mScene;
    bool mVisible = true;
    float mOpacity = 1.0f;
    float mFadeOpacity = 1.0f;
    float mCullDistance = 0.0f;
    bool mInFrustum = false;
    int mFadeState = FadeNone;
    float mFadeTime = 0.0f;
    float mFadeElapsed = 0.0f;
    bool mAutoFadeByDistance = true;
    bool mManualUpdate = false;
    std::string mCullFactorValueName = "objectcullbias";
    int mLastUpdateFrame = -1;
    std::map<std::string, ZylEngine::Tools::Variant> mCustomData;
};

} // namespace ZylGraphics
