#pragma once

#include <list>
#include <vector>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Math/AABB.h"
#include "ZylEngine/Math/Ray.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Scene/Scene.h"
#include "ZylGraphics/Scene/SceneObject.h"

namespace ZylGraphics {

class Camera;

/// A node of an octree scene: four children over X and Z (each spanning the node's height)
/// or none, and the objects filed here by the position of their matrix.
class OctreeNode : public ZylEngine::Base::RefCounted {
public:
    using ObjectList = std::vector<ZylEngine::Tools::RefPointer<SceneObject>>;
    using NodeList = std::list<ZylEngine::Tools::RefPointer<OctreeNode>>;

    OctreeNode(const ZylEngine::Math::AABB& bounds, int depth);

    const ZylEngine::Math::AABB& getOriginalBounds() const { return mOriginalBounds; }
    /// True when the node's content or that of a descendant changed since its bounds were made.
    bool getBoundsDirty() const;
    /// The union of the world bounds of the subtree's objects, recomputed when stale.
    const ZylEngine::Math::AABB& getActualBounds();
    void updateBounds();

    void addObject(SceneObject* object);
    bool removeObject(SceneObject* object);
    unsigned getObjectCount() const;
    void getSceneObjects(Scene::ObjectList& out) const;
    void clearObjects();
    void getVisibleSceneObjects(Scene::ObjectList& out) const;
    void flagVisible(Camera& camera);
    SceneObject* rayIntersectSelect(const ZylEngine::Math::Ray& ray, ZylEngine::Math::Vector3& hitPoint,
                                    float& distance, float unused, bool nearest, bool precise);

    const NodeList& getChildren() const { return mChildren; }
    const ObjectList& getObjects() const { return mObjects; }
    bool getVisible() const { return mVisible; }

private:
    ObjectList mObjects;
    NodeList mChildren;
    ZylEngine::Math::AABB mOriginalBounds;
    ZylEngine::Math::AABB mActualBounds;
    bool mBoundsStale = false;
    bool mVisible = false;
};

/// A scene that files its objects in a tree of nodes for culling and ray picks.
class OctreeScene : public Scene {
public:
    OctreeScene();
    OctreeScene(const OctreeScene& other) = default;
    OctreeScene& operator=(const OctreeScene& other) = default;

    static Scene* factory();
    /// A new tree over the bounds with the number of subdivision levels; every object filed
    /// in the old one is released.
    void initializeOctree(const ZylEngine::Math::AABB& bounds, int depth);
    OctreeNode* getRoot() const { return mRoot.get(); }
    int getDepth() const { return mDepth; }

    void addObject(SceneObject* object) override;
    void getSceneObjects(ObjectList& out) override;
    void removeObject(SceneObject* object) override;
    /// Files the object again where it now is, with its new bounds.
    void onSceneObjectBoundsChanged(SceneObject* object) override;
    void onSceneObjectMoved(SceneObject* object) override { onSceneObjectBoundsChanged(object); }
    unsigned int getObjectCount() const override;
    void clearObjects() override;
    void getVisibleSceneObjects(ObjectList& out) override;
    virtual void flagVisible(Camera& camera);
    virtual SceneObject* rayIntersectSelect(const ZylEngine::Math::Ray& ray, ZylEngine::Math::Vector3& hitPoint,
                                            float& distance, float unused, bool nearest, bool precise);
    using Scene::rayIntersectSelect;

private:
    ZylEngine::Tools::RefPointer<OctreeNode> mRoot;
    ZylEngine::Math::AABB mBounds;
    int mDepth = 0;
};

} // namespace ZylGraphics
