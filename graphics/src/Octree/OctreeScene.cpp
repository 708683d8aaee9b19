/*
 * Files scene objects by position in a tree of boxes, then uses the tree to cull against a camera
 * frustum and to pick objects with a ray. Each split halves x and z but keeps the full height, so
 * a node has four children or none. Adding or removing marks the node concerned as stale, and
 * bounds are rebuilt when next asked for. OctreeScene passes calls to the root and keeps the
 * objects' scene links in step. flagVisible has to run before getVisibleSceneObjects, which reads
 * the marks it leaves.
 */
#include "ZylGraphics/Scene/OctreeScene.h"

#include <cfloat>

#include "ZylEngine/Core.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/Frustum.h"

namespace ZylGraphics {

using ZylEngine::Math::AABB;
using ZylEngine::Math::Ray;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;

// OctreeNode

OctreeNode::OctreeNode(const AABB& bounds, int depth) : mOriginalBounds(bounds)
{
    mActualBounds.reset();
    // Depth counts the levels still to be made, so 0 gives a leaf; depth 2 gives 4 children and 16
    // leaves below the node.
    if (depth < 1)
        return;
    const Vector3 min = bounds.getMin();
    const Vector3 max = bounds.getMax();
    const Vector3 half = (max - min) * 0.5f;
    for (int x = 0; x < 2; ++x)
        for (int z = 0; z < 2; ++z) {
            AABB child;
            // For x from 0 to 100 the children cover 0 to 50 and 50 to 100, while y runs over the
            // whole range in both.
            child.set(Vector3(min.x + float(x) * half.x, min.y, min.z + float(z) * half.z),
                      Vector3(min.x + float(x + 1) * half.x, max.y, min.z + float(z + 1) * half.z));
            mChildren.emplace_back(new OctreeNode(child, depth - 1));
        }
}

// A change marks just the node that holds the object, so ancestors learn of it by asking down the
// tree.
bool OctreeNode::getBoundsDirty() const
{
    if (mBoundsStale)
        return true;
    for (const auto& child : mChildren)
        if (child->getBoundsDirty())
            return true;
    return false;
}

const AABB& OctreeNode::getActualBounds()
{
    if (getBoundsDirty())
        updateBounds();
    return mActualBounds;
}

void OctreeNode::updateBounds()
{
    // Mended: the node used to stand for a fixed box of ±100000 once anything had changed
    // below it, so objects beyond that box were never seen or picked; it is now the union of
    // the subtree's object bounds, made again whenever the content changed.
    mActualBounds.reset();
    // getActualBounds refreshes a stale child first, so the union is built from current boxes.
    // Empty children give no valid box and are skipped.
    for (const auto& child : mChildren) {
        const AABB& box = child->getActualBounds();
        if (box.isValid())
            mActualBounds.extend(box);
    }
    for (const auto& object : mObjects) {
        // An object without a valid box still contributes its position, so the node's bounds cover
        // the place where it stands.
        const AABB& box = object->getWorldBounds();
        if (box.isValid())
            mActualBounds.extend(box);
        else
            mActualBounds.extend(object->getMatrix().getPosition());
    }
    mBoundsStale = false;
}

// Descends by the object's position, not its size, and the first child containing that point takes
// it. An object reaching over a border therefore sits in one node, whose actual bounds grow to
// fit. If no child contains the point, the object stays in this node after a warning.
void OctreeNode::addObject(SceneObject* object)
{
    if (!mChildren.empty()) {
        const Vector3 position = object->getMatrix().getPosition();
        for (const auto& child : mChildren)
            if (child->getOriginalBounds().pointInside(position)) {
                child->addObject(object);
                return;
            }
        if (ZylEngine::Core* core = ZylEngine::Core::GetPointer())
            core->log("WARNING: An object was added to the scene outside the bounds of the octree.",
                      ZylEngine::Services::Event);
    }
    mObjects.emplace_back(object);
    mBoundsStale = true;
}

// Searches the whole subtree instead of following the position, since the object may have moved
// since it was filed and its position could lead to a different node.
bool OctreeNode::removeObject(SceneObject* object)
{
    for (const auto& child : mChildren)
        if (child->removeObject(object))
            return true;
    for (auto it = mObjects.begin(); it != mObjects.end(); ++it)
        if (it->get() == object) {
            mObjects.erase(it);
            mBoundsStale = true;
            return true;
        }
    return false;
}

unsigned OctreeNode::getObjectCount() const
{
    unsigned count = unsigned(mObjects.size());
    for (const auto& child : mChildren)
        count += child->getObjectCount();
    return count;
}

void OctreeNode::getSceneObjects(Scene::ObjectList& out) const
{
    for (const auto& child : mChildren)
        child->getSceneObjects(out);
    out.insert(out.end(), mObjects.begin(), mObjects.end());
}

// Empties the nodes but keeps the tree's structure, so it can be filled again without
// initializeOctree.
void OctreeNode::clearObjects()
{
    for (const auto& child : mChildren)
        child->clearObjects();
    mObjects.clear();
    mBoundsStale = true;
}

// Reports the result of the last flagVisible. A hidden node ends the descent here, so outdated
// frustum marks on the objects below it are not read.
void OctreeNode::getVisibleSceneObjects(Scene::ObjectList& out) const
{
    if (!mVisible)
        return;
    for (const auto& child : mChildren)
        child->getVisibleSceneObjects(out);
    for (const auto& object : mObjects)
        if (object->getInFrustum())
            out.push_back(object);
}

// Tests the node's box first, so one failed test rules out the whole subtree.
void OctreeNode::flagVisible(Camera& camera)
{
    const Frustum& frustum = camera.getFrustum();
    if (!frustum.isVisible(getActualBounds())) {
        mVisible = false;
        return;
    }
    mVisible = true;
    for (const auto& child : mChildren)
        child->flagVisible(camera);
    for (const auto& object : mObjects)
        object->setInFrustum(object->getVisible() && frustum.isVisible(object->getWorldBounds()));
}

// Finds an object hit by the ray, or null. With nearest false, the first hit in tree order wins,
// children before this node's own objects. On a miss, distance is FLT_MAX and hitPoint is left as
// it was. The box is tested without refreshing, so bounds must be current before the call.
SceneObject* OctreeNode::rayIntersectSelect(const Ray& ray, Vector3& hitPoint, float& distance, float unused,
                                            bool nearest, bool precise)
{
    distance = FLT_MAX;
    SceneObject* best = nullptr;
    // Mended: one entry point used to be shared by every box test of a call, so a distance
    // could come from another box; each test now keeps its own.
    Vector3 entry;
    if (!mActualBounds.intersects(ray, entry))
        return nullptr;
    for (const auto& child : mChildren) {
        Vector3 childHit;
        float childDistance = FLT_MAX;
        SceneObject* found = child->rayIntersectSelect(ray, childHit, childDistance, unused, nearest, precise);
        if (!found)
            continue;
        if (!nearest) {
            hitPoint = childHit;
            distance = childDistance;
            return found;
        }
        // Hits at 12, 7 and 9 leave 7 as the best; at equal distances the earlier one stays.
        if (distance > childDistance) {
            hitPoint = childHit;
            distance = childDistance;
            best = found;
        }
    }
    for (const auto& object : mObjects) {
        Vector3 objectEntry;
        if (!object->getWorldBounds().intersects(ray, objectEntry))
            continue;
        // The entry point into the box stands as the hit unless a precise test replaces it below.
        Vector3 objectHit = objectEntry;
        float objectDistance = (objectEntry - ray.origin).length();
        if (precise) {
            bool hit = false;
            for (const auto& renderable : object->getRenderables()) {
                Vector3 point, normal;
                float d = FLT_MAX;
                if (renderable->rayIntersect(ray, point, normal, d)) {
                    objectHit = point;
                    objectDistance = d;
                    hit = true;
                    break;
                }
            }
            // The ray crossed the box but touched none of the renderables, so the object does not
            // count.
            if (!hit)
                continue;
        }
        if (!nearest) {
            hitPoint = objectHit;
            distance = objectDistance;
            return object.get();
        }
        if (distance > objectDistance) {
            hitPoint = objectHit;
            distance = objectDistance;
            best = object.get();
        }
    }
    return best;
}

// OctreeScene

OctreeScene::OctreeScene()
{
    // Depth 0 makes the root a single leaf that takes every object. It also returns before halving
    // the box, where max minus min would overflow to infinity.
    initializeOctree(AABB(Vector3(-FLT_MAX, -FLT_MAX, -FLT_MAX), Vector3(FLT_MAX, FLT_MAX, FLT_MAX)), 0);
}

Scene* OctreeScene::factory() { return new OctreeScene(); }

// Starts a new, empty tree. Objects in the previous one are not carried over, so set the bounds
// before adding objects.
void OctreeScene::initializeOctree(const AABB& bounds, int depth)
{
    mBounds = bounds;
    mDepth = depth;
    mRoot = new OctreeNode(bounds, depth);
}

// Mended: filed objects had no link to the scene, so nothing they changed reached the tree and
// a node went on culling and picking with the bounds it had when the object was filed.
void OctreeScene::addObject(SceneObject* object)
{
    mRoot->addObject(object);
    object->setScene(this);
}

void OctreeScene::getSceneObjects(ObjectList& out) { mRoot->getSceneObjects(out); }

void OctreeScene::removeObject(SceneObject* object)
{
    // The tree may hold the last reference, and the object is still used after its removal.
    RefPointer<SceneObject> keep(object);
    // The link is cleared only if it still names this scene, so an object since given to another
    // scene keeps that one.
    if (mRoot->removeObject(object) && object->getScene() == this)
        object->setScene(nullptr);
}

// Files the object again, since its new position may belong to a different node; both the old and
// the new node become stale. An object that is not in this tree is ignored.
void OctreeScene::onSceneObjectBoundsChanged(SceneObject* object)
{
    // Keeps the object alive between leaving one node and entering the next.
    RefPointer<SceneObject> keep(object);
    if (mRoot->removeObject(object))
        mRoot->addObject(object);
}
unsigned int OctreeScene::getObjectCount() const { return mRoot->getObjectCount(); }
void OctreeScene::clearObjects()
{
    // This copy holds the objects while the tree lets go of them, so their scene links can still
    // be cleared afterwards.
    ObjectList objects;
    mRoot->getSceneObjects(objects);
    mRoot->clearObjects();
    for (const auto& object : objects)
        if (object->getScene() == this)
            object->setScene(nullptr);
}
void OctreeScene::getVisibleSceneObjects(ObjectList& out) { mRoot->getVisibleSceneObjects(out); }

void OctreeScene::flagVisible(Camera& camera) { mRoot->flagVisible(camera); }

SceneObject* OctreeScene::rayIntersectSelect(const Ray& ray, Vector3& hitPoint, float& distance, float unused,
                                             bool nearest, bool precise)
{
    // Fresh bounds for the whole tree first: the pick itself tests them as they stand.
    mRoot->getActualBounds();
    return mRoot->rayIntersectSelect(ray, hitPoint, distance, unused, nearest, precise);
}

} // namespace ZylGraphics
