#pragma once

#include <map>
#include <string>
#include <vector>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Math/Ray.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Tools/Animation.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Scene/BackgroundRenderable.h"
#include "ZylGraphics/Scene/SceneEnvironmentSettings.h"
#include "ZylGraphics/Scene/SceneNode.h"
#include "ZylGraphics/Scene/SceneObject.h"

namespace ZylGraphics {

class Camera;
class RenderBatch;
class Renderable;
class WorldGeometry;

/// What render stages draw: root scene nodes, scene objects, environment settings, an
/// optional background object and named animations of which one advances. Scene types are
/// made by name through a library-wide factory registry.
class Scene : public ZylEngine::Base::RefCounted {
public:
    using ObjectList = std::vector<ZylEngine::Tools::RefPointer<SceneObject>>;
    using NodeList = std::vector<ZylEngine::Tools::RefPointer<SceneNode>>;
    using AnimationMap = std::map<std::string, ZylEngine::Tools::RefPointer<ZylEngine::Tools::Animation>>;
    using StringList = std::vector<std::string>;
    using FactoryFunction = Scene* (*)();
    using FactoryMap = std::map<std::string, FactoryFunction>;

    Scene();
    /// Shares the nodes, objects, settings, background and animations of other.
    Scene(const Scene& other);
    Scene& operator=(const Scene& other);
    ~Scene() override;

    static Scene* factory();
    /// Registers (or replaces) the factory of a scene type.
    static void addFactory(const std::string& name, FactoryFunction function);
    static FactoryMap& getFactoryMap();
    /// A new scene of the registered type; null for an unknown name.
    static Scene* create(const std::string& name);

    virtual void setEnvironmentSettings(SceneEnvironmentSettings* settings);
    virtual SceneEnvironmentSettings* getEnvironmentSettings();
    virtual void setBackgroundObject(BackgroundRenderable* object);
    virtual BackgroundRenderable* getBackgroundObject() const;
    virtual void setAutoPositionBackground(bool on);
    virtual bool getAutoPositionBackground() const;

    virtual void addObject(SceneObject* object);
    /// Replaces the contents of out with the object list.
    virtual void getSceneObjects(ObjectList& out);
    virtual void removeObject(SceneObject* object);
    virtual unsigned int getObjectCount() const;
    virtual void clearObjects();

    virtual void addSceneNode(SceneNode* node);
    virtual void removeSceneNode(SceneNode* node);
    virtual void clearSceneNodes();
    virtual unsigned int getSceneNodeCount() const;

    /// Appends the visible objects to out.
    virtual void getVisibleSceneObjects(ObjectList& out);
    /// Empties the batch and fills it with the subtrees of the root nodes the camera sees.
    virtual void batchRenderablesInCamera(const Camera& camera, RenderBatch& batch) const;
    virtual void searchRenderablesInCamera(const Camera& camera, std::vector<Renderable*>& out,
                                           const StringList& anyOf, const StringList& allOf,
                                           const StringList& noneOf) const;
    virtual void searchRenderables(std::vector<Renderable*>& out, const StringList& anyOf, const StringList& allOf,
                                   const StringList& noneOf) const;
    /// Files a moved object anew (it ends up last in the list).
    virtual void onSceneObjectMoved(SceneObject* object);
    /// An object of this scene has new bounds or a new position (SceneObject::updateBounds);
    /// scenes that file objects by place file it anew. The plain scene keeps no bounds.
    virtual void onSceneObjectBoundsChanged(SceneObject* object) {}

    virtual AnimationMap& getAnimations();
    virtual const std::string& getCurrentAnimation();
    virtual void setCurrentAnimation(const std::string& name);

    /// Moves every scene object by the offset; scene nodes stay where they are.
    virtual void shiftWorldPosition(const ZylEngine::Math::Vector3& offset);
    /// Advances the current animation and the background object.
    virtual void update(float delta);
    virtual void setWorldGeometry(WorldGeometry* geometry);
    virtual WorldGeometry* getWorldGeometry();
    /// The renderable the world-space ray hits: the first root node's hit, or with nearest
    /// the hit nearest to the ray's origin. Null, with the distance at the largest float,
    /// when nothing is hit.
    virtual Renderable* rayIntersectSelect(const ZylEngine::Math::Ray& ray, ZylEngine::Math::Vector3& hitPoint,
                                           float& distance, bool nearest);
    /// A new node of this scene's kind, not added and without a reference taken.
    virtual SceneNode* createSceneNode();

protected:
    ObjectList mObjects;
    NodeList mSceneNodes;
    ZylEngine::Tools::RefPointer<SceneEnvironmentSettings> mEnvironmentSettings;
    ZylEngine::Tools::RefPointer<BackgroundRenderable> mBackgroundObject;
    bool mAutoPositionBackground = false;
    AnimationMap mAnimations;
    std::string mCurrentAnimation;
};

} // namespace ZylGraphics
