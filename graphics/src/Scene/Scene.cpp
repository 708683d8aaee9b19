/*
 * Owns shared references to scene objects and scene nodes and tells each one which scene it
 * belongs to as it is added. For drawing, it walks the nodes, skips those outside the camera and
 * lets the rest fill a batch or a result list. It also advances the current animation and the
 * background, answers ray picks, and keeps a registry that creates scenes by name.
 */
#include "ZylGraphics/Scene/Scene.h"

#include <cfloat>

#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/RenderBatch.h"

using namespace ZylEngine::Math;

namespace ZylGraphics {

Scene::Scene() : mEnvironmentSettings(new SceneEnvironmentSettings()) {}

// Copies references, not what they point to: both scenes then share the same objects, nodes,
// settings and animations, and a change to one of these shows in both.
Scene::Scene(const Scene& other)
    : ZylEngine::Base::RefCounted(), mObjects(other.mObjects), mSceneNodes(other.mSceneNodes),
      mEnvironmentSettings(other.mEnvironmentSettings), mBackgroundObject(other.mBackgroundObject),
      mAutoPositionBackground(other.mAutoPositionBackground), mAnimations(other.mAnimations),
      mCurrentAnimation(other.mCurrentAnimation)
{
}

Scene& Scene::operator=(const Scene& other)
{
    mObjects = other.mObjects;
    mSceneNodes = other.mSceneNodes;
    mEnvironmentSettings = other.mEnvironmentSettings;
    mBackgroundObject = other.mBackgroundObject;
    mAutoPositionBackground = other.mAutoPositionBackground;
    mAnimations = other.mAnimations;
    mCurrentAnimation = other.mCurrentAnimation;
    return *this;
}

Scene::~Scene() = default;

Scene* Scene::factory() { return new Scene(); }

Scene::FactoryMap& Scene::getFactoryMap()
{
    // Being local to the function, the map is built on first use, so factories may register during
    // static initialisation in whatever order the files run.
    static FactoryMap factories;
    return factories;
}

// Registering a name again replaces the earlier function.
void Scene::addFactory(const std::string& name, FactoryFunction function) { getFactoryMap()[name] = function; }

Scene* Scene::create(const std::string& name)
{
    const FactoryMap& factories = getFactoryMap();
    auto it = factories.find(name);
    // An unknown name gives null, which the caller has to handle.
    return it == factories.end() ? nullptr : it->second();
}

// Null is accepted, so users of getEnvironmentSettings() have to check the result.
void Scene::setEnvironmentSettings(SceneEnvironmentSettings* settings) { mEnvironmentSettings = settings; }

SceneEnvironmentSettings* Scene::getEnvironmentSettings() { return mEnvironmentSettings.get(); }

void Scene::setBackgroundObject(BackgroundRenderable* object) { mBackgroundObject = object; }

BackgroundRenderable* Scene::getBackgroundObject() const { return mBackgroundObject.get(); }

void Scene::setAutoPositionBackground(bool on) { mAutoPositionBackground = on; }

bool Scene::getAutoPositionBackground() const { return mAutoPositionBackground; }

void Scene::addObject(SceneObject* object)
{
    // No check for duplicates: adding an object twice lists it twice.
    mObjects.emplace_back(object);
    object->setScene(this);
}

void Scene::getSceneObjects(ObjectList& out) { out = mObjects; }

void Scene::removeObject(SceneObject* object)
{
    // The link goes first: the list may hold the object's last reference.
    object->setScene(nullptr);
    for (auto it = mObjects.begin(); it != mObjects.end(); ++it) {
        if (it->get() == object) {
            // Erasing invalidates the iterator, so the loop must stop here. Only the first entry
            // goes if the object was listed more than once.
            mObjects.erase(it);
            break;
        }
    }
}

unsigned int Scene::getObjectCount() const { return static_cast<unsigned int>(mObjects.size()); }

void Scene::clearObjects() { mObjects.clear(); }

void Scene::addSceneNode(SceneNode* node)
{
    mSceneNodes.emplace_back(node);
    node->_notifyScene(this);
}

void Scene::removeSceneNode(SceneNode* node)
{
    // The node is notified while it is certainly alive, as erasing the entry may release its last
    // reference.
    node->_notifyScene(nullptr);
    for (auto it = mSceneNodes.begin(); it != mSceneNodes.end(); ++it) {
        if (it->get() == node) {
            mSceneNodes.erase(it);
            break;
        }
    }
}

void Scene::clearSceneNodes()
{
    for (auto& node : mSceneNodes)
        node->_notifyScene(nullptr);
    mSceneNodes.clear();
}

unsigned int Scene::getSceneNodeCount() const { return static_cast<unsigned int>(mSceneNodes.size()); }

// Appends to the list without clearing it, unlike getSceneObjects(), which replaces the content.
void Scene::getVisibleSceneObjects(ObjectList& out)
{
    for (auto& object : mObjects)
        if (object->getVisible())
            out.push_back(object);
}

void Scene::batchRenderablesInCamera(const Camera& camera, RenderBatch& batch) const
{
    // Empties the batch, so it can be reused for each view; background entries must be attached
    // after this call or they are lost.
    batch.begin();
    for (const auto& node : mSceneNodes)
        if (node->isVisibleInCamera(camera))
            node->batchRenderablesInCamera(camera, batch);
}

// Hits are appended to what the caller's list already holds. The camera test comes first, so a
// rejected node is not searched at all.
void Scene::searchRenderablesInCamera(const Camera& camera, std::vector<Renderable*>& out, const StringList& anyOf,
                                      const StringList& allOf, const StringList& noneOf) const
{
    for (const auto& node : mSceneNodes)
        if (node->isVisibleInCamera(camera))
            node->searchRenderablesInCamera(camera, out, anyOf, allOf, noneOf);
}

void Scene::searchRenderables(std::vector<Renderable*>& out, const StringList& anyOf, const StringList& allOf,
                              const StringList& noneOf) const
{
    for (const auto& node : mSceneNodes)
        node->searchRenderables(out, anyOf, allOf, noneOf);
}

void Scene::onSceneObjectMoved(SceneObject* object)
{
    // The list may hold the last reference, which removeObject() drops, so this one keeps the
    // object alive until it is added again. The object ends up at the back of the list.
    ZylEngine::Tools::RefPointer<SceneObject> keep(object);
    removeObject(object);
    addObject(object);
}

Scene::AnimationMap& Scene::getAnimations() { return mAnimations; }

const std::string& Scene::getCurrentAnimation() { return mCurrentAnimation; }

void Scene::setCurrentAnimation(const std::string& name) { mCurrentAnimation = name; }

void Scene::shiftWorldPosition(const Vector3& offset)
{
    Matrix shift(true);
    shift.setPosition(offset);
    // The loop runs over a copy, so it stays valid even if moving an object leads to
    // onSceneObjectMoved(), which rearranges mObjects.
    ObjectList objects;
    getSceneObjects(objects);
    for (auto& object : objects) {
        object->setMatrix(shift * object->getMatrix());
        object->updateBounds();
    }
}

void Scene::update(float delta)
{
    if (!mCurrentAnimation.empty()) {
        // Uses find() because indexing would insert an empty entry for an unknown name. A missing
        // or null animation is skipped silently.
        auto it = mAnimations.find(mCurrentAnimation);
        if (it != mAnimations.end() && it->second.isValid())
            it->second->update(delta, 1.0f, ZylEngine::Tools::Replace);
    }
    if (mBackgroundObject.isValid())
        mBackgroundObject->update(delta);
}

void Scene::setWorldGeometry(WorldGeometry* geometry) {}

WorldGeometry* Scene::getWorldGeometry() { return nullptr; }

Renderable* Scene::rayIntersectSelect(const Ray& ray, Vector3& hitPoint, float& distance, bool nearest)
{
    // Starts at the largest float so that a real hit can beat it. If nothing is hit, the distance
    // stays at that value, hitPoint is untouched and the result is null.
    distance = FLT_MAX;
    Renderable* best = nullptr;
    for (auto& node : mSceneNodes) {
        // Each node writes to its own locals, so a farther hit cannot overwrite the best one so
        // far.
        Vector3 nodeHit;
        float nodeDistance = FLT_MAX;
        Renderable* hit = node->rayIntersectSelect(ray, nodeHit, nodeDistance, nearest);
        if (!hit)
            continue;
        // Without nearest, the first node in list order that reports a hit ends the search, even
        // if a later one is closer.
        if (!nearest) {
            hitPoint = nodeHit;
            distance = nodeDistance;
            return hit;
        }
        // Hits at 12, 5 and 9 leave 5 as the result; on a tie the earlier node wins.
        if (distance > nodeDistance) {
            hitPoint = nodeHit;
            distance = nodeDistance;
            best = hit;
        }
    }
    return best;
}

SceneNode* Scene::createSceneNode() { return new SceneNode(); }

} // namespace ZylGraphics
