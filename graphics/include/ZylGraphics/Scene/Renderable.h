#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Math/AABB.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/Ray.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Tools/RefPointer.h"

namespace ZylGraphics {

class Brush;
class Camera;
class Frustum;
class Material;
class Renderer;
class SceneNode;

/// How a render batch picks the lights of one object.
enum LightSortMode : int32_t {
    LightSortNone = 0,
    /// The lights that reach the object's bounding sphere.
    LightSortBySphere = 1,
    /// The lights nearest to the camera.
    LightSortByPosition = 2,
};

/// Which material a scene node draws with when both it and its parent have one.
enum MaterialOvreridePriority : int32_t {
    /// The parent's render material wins over the node's own override.
    MaterialPriorityParent = 0,
    /// The node's own override wins; without one the parent's is used.
    MaterialPriorityOverride = 1,
};

/// Anything a render batch can draw. A renderable hangs on at most one scene node (its
/// owner, held weakly) and draws with that node's matrix, opacity and material; string
/// render flags ("geometry", "translucent", "light", "camera", ...) decide how batches
/// file it.
class Renderable : public virtual ZylEngine::Base::RefCounted {
public:
    explicit Renderable(const std::string& id = std::string());
    /// Copies everything but the owner: the copy hangs on no node.
    Renderable(const Renderable& other);
    Renderable& operator=(const Renderable& other);
    ~Renderable() override;

    virtual void render(Renderer& renderer, Camera& camera) = 0;
    /// The bounds in the owner's space.
    virtual const ZylEngine::Math::AABB& getBounds() const = 0;
    virtual bool isReady() const = 0;
    virtual void update(float delta) {}
    virtual void renderOverlay(Renderer& renderer, Camera& camera, Brush& brush) {}
    virtual void updateLOD(const Frustum& frustum, Camera& camera, int levelDistance) {}
    virtual float getBoundingRadius() const { return 0.0f; }
    virtual void setRenderFlags(const std::vector<std::string>& flags);
    virtual const std::vector<std::string>& getRenderFlags() const;
    /// Appends the flag unless it is already there (exact match).
    virtual void addRenderFlag(const std::string& flag);
    virtual void removeRenderFlag(const std::string& flag);
    virtual bool hasRenderFlag(const std::string& flag) const;
    virtual bool rayIntersect(const ZylEngine::Math::Ray& ray, ZylEngine::Math::Vector3& hit,
                              ZylEngine::Math::Vector3& normal, float& distance)
    {
        return false;
    }
    /// Stores the priority; with propagate the owner node (and its subtree) takes it too.
    virtual void setMaterialOverridePriority(MaterialOvreridePriority priority, bool propagate);
    virtual MaterialOvreridePriority getMaterialOverridePriority();

    void setOwner(SceneNode* owner);
    SceneNode* getOwner() const;
    /// Takes this renderable off its owner's list (when owned) and drops the link.
    void detachFromOwner();

    void setVisible(bool visible) { mVisible = visible; }
    bool getVisible() const { return mVisible; }
    void setLightSortMode(LightSortMode mode) { mLightSortMode = mode; }
    LightSortMode getLightSortMode() const { return mLightSortMode; }
    void setID(const std::string& id) { mID = id; }
    const std::string& getID() const { return mID; }

    /// The owner's world matrix; the renderable's own (identity) matrix when unowned.
    const ZylEngine::Math::Matrix& getWorldMatrix() const;
    /// The owner's matrix for drawing through the camera; identity when unowned.
    void getRenderMatrix(const Camera& camera, ZylEngine::Math::Matrix& out) const;
    void getWorldBounds(ZylEngine::Math::AABB& out) const;
    void getRenderBounds(const Camera& camera, ZylEngine::Math::AABB& out) const;
    /// The owner's render material; null when unowned.
    Material* getRenderMaterial() const;
    /// The owner's render opacity; 1 when unowned.
    float getRenderOpacity() const;

private:
    ZylEngine::Tools::WeakPointer<SceneNode> mOwner;
    bool mVisible = true;
    std::vector<std::string> mRenderFlags;
    LightSortMode mLightSortMode = LightSortByPosition;
    ZylEngine::Math::Matrix mMatrix{true};
    MaterialOvreridePriority mMaterialOverridePriority = MaterialPriorityOverride;
    std::string mID;
};

} // namespace ZylGraphics
