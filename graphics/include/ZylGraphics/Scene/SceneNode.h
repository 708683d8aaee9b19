#pragma once

#include <string>
#include <vector>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Math/AABB.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/Quaternion.h"
#include "ZylEngine/Math/Ray.h"
#include "ZylEngine/Math/Transform.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylGraphics/Scene/Renderable.h"

namespace ZylGraphics {

class Camera;
class GizmoPrimitive;
class Material;
class RenderBatch;
class Scene;

/// A node of a scene's tree: a local transform, renderables drawn with the node's matrix
/// and child nodes placed relative to it. The world matrix, bounds, render opacity and
/// render material are cached behind stale flags that the setters raise (bounds upward,
/// the others downward) and the getters clear by recomputing.
class SceneNode : public ZylEngine::Base::RefCounted {
public:
    using RenderableList = std::vector<ZylEngine::Tools::RefPointer<Renderable>>;
    using NodeList = std::vector<ZylEngine::Tools::RefPointer<SceneNode>>;
    using StringList = std::vector<std::string>;

    SceneNode();
    /// Shares children, renderables and materials; links to the same parent and scene.
    SceneNode(const SceneNode& other);
    SceneNode& operator=(const SceneNode& other);
    ~SceneNode() override;

    virtual void _notifyParentSceneNode(SceneNode* parent);
    virtual SceneNode* getParentSceneNode() const;
    /// Sets the scene link of this node and of its whole subtree.
    virtual void _notifyScene(Scene* scene);
    virtual Scene* getScene() const;

    virtual void addRenderable(Renderable* renderable);
    virtual void removeRenderable(Renderable* renderable);
    /// Appends to out without clearing it.
    virtual void getRenderables(RenderableList& out) const;
    virtual unsigned int getRenderableCount() const;
    virtual void clearRenderables();

    /// Takes the child off its former parent first. Throws when the child is this node or
    /// one of its ancestors.
    virtual void addChildNode(SceneNode* child);
    virtual void removeChildNode(SceneNode* child);
    /// Appends to out without clearing it.
    virtual void getChildNodes(NodeList& out) const;
    virtual unsigned int getChildNodeCount() const;
    virtual void clearChildNodes();

    virtual void flagBoundsDirty();
    /// The union of the children's and the ready renderables' bounds, in this node's space.
    virtual const ZylEngine::Math::AABB& getBounds() const;
    virtual const ZylEngine::Math::AABB& getWorldBounds() const;
    virtual void getRenderBounds(const Camera& camera, ZylEngine::Math::AABB& out) const;

    virtual void setPosition(const ZylEngine::Math::Vector3& position);
    virtual void setTransformValues(const ZylEngine::Math::Vector3& position,
                                    const ZylEngine::Math::Quaternion& orientation,
                                    const ZylEngine::Tools::ValueMap& values, const ZylEngine::Math::Vector3& scale);
    virtual const ZylEngine::Math::Vector3& getPosition() const;
    virtual void translate(const ZylEngine::Math::Vector3& offset);
    virtual void setOrientation(const ZylEngine::Math::Quaternion& orientation);
    virtual const ZylEngine::Math::Quaternion& getOrientation() const;
    virtual void setScale(const ZylEngine::Math::Vector3& scale);
    virtual const ZylEngine::Math::Vector3& getScale() const;
    virtual void setTranform(const ZylEngine::Math::Transform& transform);
    virtual const ZylEngine::Math::Transform& getTransform() const;
    virtual void setMatrix(const ZylEngine::Math::Matrix& matrix);
    virtual void flagMatrixDirty();
    /// The local matrix.
    virtual const ZylEngine::Math::Matrix& getMatrix() const;
    /// local × parent's world matrix.
    virtual const ZylEngine::Math::Matrix& getWorldMatrix() const;
    virtual void getRenderMatrix(const Camera& camera, ZylEngine::Math::Matrix& out) const;

    virtual void flagOpacityDirty();
    virtual void setOpacity(float opacity);
    virtual float getOpacity() const;
    /// Own opacity × the parent's render opacity.
    virtual float getRenderOpacity() const;

    virtual void flagMaterialDrity();
    virtual void setOverrideMaterial(Material* material);
    virtual Material* getOverrideMaterial() const;
    virtual void setMaterialOverridePriority(MaterialOvreridePriority priority, bool recursive);
    virtual MaterialOvreridePriority getMaterialOverridePriority() const;
    virtual Material* getRenderMaterial() const;

    /// On: a line box around the node's bounds is drawn with the node; off: it is dropped.
    virtual void setRenderAABB(bool on, const ZylEngine::Math::Color& color);

    virtual bool isVisibleInCamera(const Camera& camera) const;
    /// Attaches the bounds box, the whole subtree and then this node's renderables.
    virtual void batchRenderablesInCamera(const Camera& camera, RenderBatch& batch) const;
    /// Appends the renderables of the subtree (children first) that carry any flag of anyOf
    /// (or, when allOf is not empty, every flag of allOf) and no flag of noneOf.
    virtual void searchRenderables(std::vector<Renderable*>& out, const StringList& anyOf, const StringList& allOf,
                                   const StringList& noneOf) const;
    /// The same, visiting only the children visible in the camera; the bounds box comes first.
    virtual void searchRenderablesInCamera(const Camera& camera, std::vector<Renderable*>& out,
                                           const StringList& anyOf, const StringList& allOf,
                                           const StringList& noneOf) const;

    /// The renderable of the subtree that the world-space ray hits: the first one found, or
    /// with nearest the one nearest to the ray's origin. Hit point and distance are in world
    /// space; the distance is the largest float when nothing is hit.
    Renderable* rayIntersectSelect(const ZylEngine::Math::Ray& ray, ZylEngine::Math::Vector3& hitPoint,
                                   float& distance, bool nearest);

    /// The line box drawn around the bounds, or null.
    GizmoPrimitive* getBoundsBox() const;

protected:
    virtual void updateMaterialCache() const;
    virtual void updateOpacityCache() const;
    virtual void updateBoundsCache() const;
    virtual void updateMatrixCache() const;

    bool matchesFlags(const Renderable& renderable, const StringList& anyOf, const StringList& allOf,
                      const StringList& noneOf) const;
    void updateWorldBounds() const;

    ZylEngine::Tools::WeakPointer<SceneNode> mParent;
    ZylEngine::Tools::WeakPointer<Scene> mScene;
    NodeList mChildren;
    RenderableList mRenderables;
    mutable bool mBoundsStale = true;
    mutable ZylEngine::Math::AABB mBounds;
    mutable ZylEngine::Math::AABB mWorldBounds;
    /// World bounds follow the world matrix even when the node's own bounds did not change.
    mutable bool mWorldBoundsStale = true;
    ZylEngine::Math::Transform mTransform;
    mutable bool mMatrixStale = true;
    mutable ZylEngine::Math::Matrix mWorldMatrix{true};
    float mOpacity = 1.0f;
    mutable bool mOpacityStale = true;
    mutable float mRenderOpacity = 1.0f;
    ZylEngine::Tools::RefPointer<Material> mOverrideMaterial;
    MaterialOvreridePriority mMaterialOverridePriority = MaterialPriorityOverride;
    mutable bool mMaterialStale = true;
    mutable ZylEngine::Tools::RefPointer<Material> mRenderMaterial;
    ZylEngine::Tools::RefPointer<GizmoPrimitive> mBoundsBox;
    ZylEngine::Math::Color mBoundsBoxColor{1.0f, 0.5f, 0.0f, 1.0f};
};

} // namespace ZylGraphics
