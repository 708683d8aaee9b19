/*
 * Builds a tree of nodes, each with a transform, children and renderables, and works out what a
 * node takes from that tree: world matrix, opacity, material and bounds. Setters for transform,
 * opacity and own material store the value and raise stale flags; the const getters refresh a
 * stale cache on the next read. Matrix, opacity and material flags travel down to the children,
 * because those values derive from the parent, while the bounds flag climbs to the root, because a
 * parent's box encloses its children's. Recursive walks over the same tree batch renderables,
 * search them by flags or pick one with a ray.
 */
#include "ZylGraphics/Scene/SceneNode.h"

#include <cfloat>

#include "ZylEngine/Exception.h"
#include "ZylGraphics/Primitives/GizmoPrimitive.h"
#include "ZylGraphics/Render/Material.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/RenderBatch.h"
#include "ZylGraphics/Scene/Scene.h"

using namespace ZylEngine::Math;

namespace ZylGraphics {

SceneNode::SceneNode() = default;

// The reference count starts afresh, as it counts the holders of this object and not its contents.
// The copy is shallow: both nodes then point to the same children, renderables and materials. The
// stale flags come along with the caches, since a cached value means nothing without the flag that
// tells whether it still holds.
SceneNode::SceneNode(const SceneNode& other)
    : ZylEngine::Base::RefCounted(), mParent(other.mParent), mScene(other.mScene), mChildren(other.mChildren),
      mRenderables(other.mRenderables), mBoundsStale(other.mBoundsStale), mBounds(other.mBounds),
      mWorldBounds(other.mWorldBounds), mWorldBoundsStale(other.mWorldBoundsStale), mTransform(other.mTransform),
      mMatrixStale(other.mMatrixStale), mWorldMatrix(other.mWorldMatrix), mOpacity(other.mOpacity),
      mOpacityStale(other.mOpacityStale), mRenderOpacity(other.mRenderOpacity),
      mOverrideMaterial(other.mOverrideMaterial), mMaterialOverridePriority(other.mMaterialOverridePriority),
      mMaterialStale(other.mMaterialStale), mRenderMaterial(other.mRenderMaterial), mBoundsBox(other.mBoundsBox),
      mBoundsBoxColor(other.mBoundsBoxColor)
{
}

// The reference-counting base is not assigned: whoever holds this node goes on holding it,
// whatever is copied into it.
SceneNode& SceneNode::operator=(const SceneNode& other)
{
    mParent = other.mParent;
    mScene = other.mScene;
    mChildren = other.mChildren;
    mRenderables = other.mRenderables;
    mBoundsStale = other.mBoundsStale;
    mBounds = other.mBounds;
    mWorldBounds = other.mWorldBounds;
    mWorldBoundsStale = other.mWorldBoundsStale;
    mTransform = other.mTransform;
    mMatrixStale = other.mMatrixStale;
    mWorldMatrix = other.mWorldMatrix;
    mOpacity = other.mOpacity;
    mOpacityStale = other.mOpacityStale;
    mRenderOpacity = other.mRenderOpacity;
    mOverrideMaterial = other.mOverrideMaterial;
    mMaterialOverridePriority = other.mMaterialOverridePriority;
    mMaterialStale = other.mMaterialStale;
    mRenderMaterial = other.mRenderMaterial;
    mBoundsBox = other.mBoundsBox;
    mBoundsBoxColor = other.mBoundsBoxColor;
    return *this;
}

SceneNode::~SceneNode() = default;

// Hierarchy

void SceneNode::_notifyParentSceneNode(SceneNode* parent)
{
    // The link must be set before the flags are raised, because flagBoundsDirty climbs through
    // mParent and so reaches the new parent's chain. With a null parent the climb ends at this
    // node.
    mParent.set(parent);
    flagBoundsDirty();
    flagMatrixDirty();
    // Inherited values come from the new parent now.
    flagOpacityDirty();
    flagMaterialDrity();
}

SceneNode* SceneNode::getParentSceneNode() const { return mParent.get(); }

void SceneNode::_notifyScene(Scene* scene)
{
    mScene.set(scene);
    // A subtree changes scene as a whole, so the pointer is passed on to the deepest child; null
    // takes the whole subtree out.
    for (auto& child : mChildren)
        child->_notifyScene(scene);
}

Scene* SceneNode::getScene() const { return mScene.get(); }

void SceneNode::addChildNode(SceneNode* child)
{
    // Climbs from this node to the root. In a chain root, A, B, adding root under B is refused at
    // the third step; a loop in the tree would make the recursive flagging and cache updates run
    // without end. The check comes before any change, so a refused call leaves the tree as it was.
    for (const SceneNode* node = this; node; node = node->getParentSceneNode())
        if (node == child)
            throw ZylEngine::Exception(
                "ERROR: SceneNode::addChildNode was given the node itself or one of its ancestors.");
    // The former parent's list may hold the child's last reference.
    ZylEngine::Tools::RefPointer<SceneNode> keep(child);
    // A node has one parent at a time, so it leaves the old one first. A child that is already in
    // this node's list is thereby taken out and appended again at the end, not listed twice.
    if (SceneNode* former = child->getParentSceneNode())
        former->removeChildNode(child);
    mChildren.emplace_back(child);
    child->_notifyParentSceneNode(this);
    child->_notifyScene(getScene());
    flagBoundsDirty();
}

void SceneNode::removeChildNode(SceneNode* child)
{
    // Both notices go out while the list still holds the child: the erase below may drop its last
    // reference, after which the pointer must not be used.
    child->_notifyParentSceneNode(nullptr);
    child->_notifyScene(nullptr);
    for (auto it = mChildren.begin(); it != mChildren.end(); ++it) {
        if (it->get() == child) {
            mChildren.erase(it);
            // The child's parent link is already cut, so its own bounds flag could not climb to
            // here. This node has to flag itself and its ancestors.
            flagBoundsDirty();
            return;
        }
    }
}

// Appends without emptying the list first, so that one list can collect from several nodes.
void SceneNode::getChildNodes(NodeList& out) const { out.insert(out.end(), mChildren.begin(), mChildren.end()); }

unsigned int SceneNode::getChildNodeCount() const { return static_cast<unsigned int>(mChildren.size()); }

void SceneNode::clearChildNodes() { mChildren.clear(); }

// Renderables

void SceneNode::addRenderable(Renderable* renderable)
{
    mRenderables.emplace_back(renderable);
    renderable->setOwner(this);
    flagBoundsDirty();
}

void SceneNode::removeRenderable(Renderable* renderable)
{
    for (auto it = mRenderables.begin(); it != mRenderables.end(); ++it) {
        if (it->get() == renderable) {
            renderable->setOwner(nullptr);
            mRenderables.erase(it);
            flagBoundsDirty();
            return;
        }
    }
}

void SceneNode::getRenderables(RenderableList& out) const
{
    out.insert(out.end(), mRenderables.begin(), mRenderables.end());
}

unsigned int SceneNode::getRenderableCount() const { return static_cast<unsigned int>(mRenderables.size()); }

void SceneNode::clearRenderables() { mRenderables.clear(); }

// Bounds

void SceneNode::flagBoundsDirty()
{
    // The world box is derived from the local one, so both go stale together. The climb goes on to
    // the root even past ancestors that are stale already.
    mBoundsStale = true;
    mWorldBoundsStale = true;
    if (SceneNode* parent = getParentSceneNode())
        parent->flagBoundsDirty();
}

const AABB& SceneNode::getBounds() const
{
    if (mBoundsStale)
        updateBoundsCache();
    return mBounds;
}

const AABB& SceneNode::getWorldBounds() const
{
    // updateBoundsCache ends by renewing the world box too, so one call serves both. The second
    // branch covers a node whose ancestor moved: its local box still holds and only has to be
    // transformed again.
    if (mBoundsStale)
        updateBoundsCache();
    else if (mWorldBoundsStale)
        updateWorldBounds();
    return mWorldBounds;
}

void SceneNode::getRenderBounds(const Camera& camera, AABB& out) const { out = getWorldBounds(); }

void SceneNode::updateBoundsCache() const
{
    mBounds.reset();
    // An empty box must not be merged: its corners lie at the largest floats.
    for (const auto& child : mChildren) {
        // Copied, because transform changes a box in place and the child's cached bounds must stay
        // as they are. The child's own matrix, not its world matrix, brings the box into this
        // node's space: a box from 0 to 1 in a child shifted by 5 counts here as 5 to 6.
        AABB box(child->getBounds());
        if (!box.isValid())
            continue;
        box.transform(child->getMatrix());
        mBounds.extend(box);
    }
    for (const auto& renderable : mRenderables) {
        // A renderable that is not ready adds nothing now; its box counts from the first
        // recomputation after it has become ready.
        if (!renderable->isReady())
            continue;
        const AABB& box = renderable->getBounds();
        if (box.isValid())
            mBounds.extend(box);
    }
    mBoundsStale = false;
    updateWorldBounds();
    // The lines are redrawn here so that they follow each change of the box. They are drawn from
    // mBounds, in node space, and not from mWorldBounds.
    if (mBoundsBox.isValid()) {
        mBoundsBox->begin();
        mBoundsBox->addAABBLines(mBounds, mBoundsBoxColor);
        mBoundsBox->end();
    }
}

void SceneNode::updateWorldBounds() const
{
    // Starts from the local box each time; transforming the old world box again would pile one
    // matrix on top of another.
    mWorldBounds = mBounds;
    mWorldBounds.transform(getWorldMatrix());
    mWorldBoundsStale = false;
}

// Transform

void SceneNode::setPosition(const Vector3& position)
{
    mTransform.setPosition(position);
    // Two flags for two directions: the ancestors' boxes contain this node's box as placed by its
    // matrix, and the descendants' world matrices are built on it. The other transform setters
    // raise the same pair.
    flagBoundsDirty();
    flagMatrixDirty();
}

void SceneNode::setTransformValues(const Vector3& position, const Quaternion& orientation,
                                   const ZylEngine::Tools::ValueMap& values, const Vector3& scale)
{
    mTransform.set(position, scale, orientation);
    flagBoundsDirty();
    flagMatrixDirty();
}

const Vector3& SceneNode::getPosition() const { return mTransform.getPosition(); }

void SceneNode::translate(const Vector3& offset)
{
    mTransform.translate(offset);
    flagBoundsDirty();
    flagMatrixDirty();
}

void SceneNode::setOrientation(const Quaternion& orientation)
{
    mTransform.setOrientation(orientation);
    flagBoundsDirty();
    flagMatrixDirty();
}

const Quaternion& SceneNode::getOrientation() const { return mTransform.getOrientation(); }

void SceneNode::setScale(const Vector3& scale)
{
    mTransform.setScale(scale);
    flagBoundsDirty();
    flagMatrixDirty();
}

const Vector3& SceneNode::getScale() const { return mTransform.getScale(); }

void SceneNode::setTranform(const Transform& transform)
{
    mTransform = transform;
    flagBoundsDirty();
    flagMatrixDirty();
}

const Transform& SceneNode::getTransform() const { return mTransform; }

void SceneNode::setMatrix(const Matrix& matrix)
{
    mTransform.setMatrix(matrix);
    flagBoundsDirty();
    flagMatrixDirty();
}

// Goes down the subtree, as the world matrix of each descendant contains this one. World boxes go
// stale with it, but local boxes stay valid, because they do not depend on anything above the
// node.
void SceneNode::flagMatrixDirty()
{
    mMatrixStale = true;
    mWorldBoundsStale = true;
    for (auto& child : mChildren)
        child->flagMatrixDirty();
}

const Matrix& SceneNode::getMatrix() const { return mTransform.getMatrix(); }

const Matrix& SceneNode::getWorldMatrix() const
{
    if (mMatrixStale)
        updateMatrixCache();
    return mWorldMatrix;
}

void SceneNode::getRenderMatrix(const Camera& camera, Matrix& out) const { out = getWorldMatrix(); }

void SceneNode::updateMatrixCache() const
{
    // Asking the parent renews it first if it is stale, so the recursion climbs as far as needed.
    // This relies on descendants being flagged whenever a node is; an unflagged child would go on
    // with a matrix built on the old parent.
    if (const SceneNode* parent = getParentSceneNode())
        mWorldMatrix = mTransform.getMatrix() * parent->getWorldMatrix();
    else
        mWorldMatrix = mTransform.getMatrix();
    mMatrixStale = false;
}

// Opacity

void SceneNode::flagOpacityDirty()
{
    mOpacityStale = true;
    for (auto& child : mChildren)
        child->flagOpacityDirty();
}

void SceneNode::setOpacity(float opacity)
{
    mOpacity = opacity;
    flagOpacityDirty();
}

float SceneNode::getOpacity() const { return mOpacity; }

float SceneNode::getRenderOpacity() const
{
    if (mOpacityStale)
        updateOpacityCache();
    return mRenderOpacity;
}

void SceneNode::updateOpacityCache() const
{
    // Opacity multiplies down the tree: 0.5 on the parent and 0.8 here give 0.4, and a child of
    // this node with 0.5 gets 0.2. mOpacity keeps the node's own factor, so a change in the parent
    // can be worked in again.
    if (const SceneNode* parent = getParentSceneNode())
        mRenderOpacity = parent->getRenderOpacity() * mOpacity;
    else
        mRenderOpacity = mOpacity;
    mOpacityStale = false;
}

// Material

void SceneNode::flagMaterialDrity()
{
    mMaterialStale = true;
    for (auto& child : mChildren)
        child->flagMaterialDrity();
}

void SceneNode::setOverrideMaterial(Material* material)
{
    mOverrideMaterial = material;
    flagMaterialDrity();
}

Material* SceneNode::getOverrideMaterial() const { return mOverrideMaterial.get(); }

void SceneNode::setMaterialOverridePriority(MaterialOvreridePriority priority, bool recursive)
{
    mMaterialOverridePriority = priority;
    if (recursive)
        for (auto& child : mChildren)
            child->setMaterialOverridePriority(priority, true);
}

MaterialOvreridePriority SceneNode::getMaterialOverridePriority() const { return mMaterialOverridePriority; }

Material* SceneNode::getRenderMaterial() const
{
    if (mMaterialStale)
        updateMaterialCache();
    return mRenderMaterial.get();
}

void SceneNode::updateMaterialCache() const
{
    const SceneNode* parent = getParentSceneNode();
    // With MaterialPriorityOverride the node's own material wins and the parent's fills in when
    // there is none. With another priority the parent's result is taken whenever there is a
    // parent, even if that result is null, and the own material counts only at the root.
    if (mMaterialOverridePriority == MaterialPriorityOverride) {
        if (mOverrideMaterial.isValid())
            mRenderMaterial = mOverrideMaterial;
        else
            mRenderMaterial = parent ? parent->getRenderMaterial() : nullptr;
    } else {
        mRenderMaterial = parent ? parent->getRenderMaterial() : mOverrideMaterial.get();
    }
    mMaterialStale = false;
}

// Bounds box

void SceneNode::setRenderAABB(bool on, const Color& color)
{
    mBoundsBoxColor = color;
    if (!on) {
        mBoundsBox.release();
        return;
    }
    // The new primitive has no lines yet. Flagging the bounds makes the next updateBoundsCache
    // fill it, even if the box itself has not changed.
    mBoundsBox = new GizmoPrimitive();
    mBoundsBox->setOwner(this);
    flagBoundsDirty();
}

GizmoPrimitive* SceneNode::getBoundsBox() const { return mBoundsBox.get(); }

// Scene queries

bool SceneNode::isVisibleInCamera(const Camera& camera) const
{
    AABB box;
    getRenderBounds(camera, box);
    return camera.getFrustum().isVisible(box);
}

void SceneNode::batchRenderablesInCamera(const Camera& camera, RenderBatch& batch) const
{
    if (mBoundsBox.isValid()) {
        // Called for its effect and not its result: stale bounds are recomputed, which redraws the
        // lines before the primitive is handed over.
        getBounds();
        batch.attach(mBoundsBox.get());
    }
    // No child is tested against the camera on this walk; searchRenderablesInCamera is the one
    // that leaves out children beyond the view.
    for (const auto& child : mChildren)
        child->batchRenderablesInCamera(camera, batch);
    for (const auto& renderable : mRenderables)
        batch.attach(renderable.get());
}

bool SceneNode::matchesFlags(const Renderable& renderable, const StringList& anyOf, const StringList& allOf,
                             const StringList& noneOf) const
{
    // With both lists empty a renderable matches from the start, and only noneOf can still turn it
    // down.
    bool match = anyOf.empty() && allOf.empty();
    for (const auto& flag : anyOf)
        if (renderable.hasRenderFlag(flag))
            match = true;
    if (!allOf.empty()) {
        match = true;
        for (const auto& flag : allOf)
            if (!renderable.hasRenderFlag(flag)) {
                match = false;
                break;
            }
    }
    // Checked last and final: one flag from this list rejects the renderable, whatever the other
    // lists said.
    for (const auto& flag : noneOf)
        if (renderable.hasRenderFlag(flag))
            return false;
    return match;
}

void SceneNode::searchRenderables(std::vector<Renderable*>& out, const StringList& anyOf, const StringList& allOf,
                                  const StringList& noneOf) const
{
    for (const auto& child : mChildren)
        child->searchRenderables(out, anyOf, allOf, noneOf);
    for (const auto& renderable : mRenderables)
        if (matchesFlags(*renderable, anyOf, allOf, noneOf))
            out.push_back(renderable.get());
}

void SceneNode::searchRenderablesInCamera(const Camera& camera, std::vector<Renderable*>& out,
                                          const StringList& anyOf, const StringList& allOf,
                                          const StringList& noneOf) const
{
    if (mBoundsBox.isValid()) {
        getBounds();
        // The box primitive is added without a flag test, so a caller can receive it whatever
        // flags were asked for.
        out.push_back(mBoundsBox.get());
    }
    // A child out of view is skipped with its whole subtree, which works because its box takes in
    // those of its descendants. The node on which the search starts is not tested itself.
    for (const auto& child : mChildren)
        if (child->isVisibleInCamera(camera))
            child->searchRenderablesInCamera(camera, out, anyOf, allOf, noneOf);
    for (const auto& renderable : mRenderables)
        if (matchesFlags(*renderable, anyOf, allOf, noneOf))
            out.push_back(renderable.get());
}

Renderable* SceneNode::rayIntersectSelect(const Ray& ray, Vector3& hitPoint, float& distance, bool nearest)
{
    // FLT_MAX lets the first hit win the comparisons below. On a miss the method returns null,
    // distance keeps this value and hitPoint is not written.
    distance = FLT_MAX;
    Renderable* best = nullptr;

    // Renderables are tested in this node's space; their hits are brought back to world
    // space so that hits under differently scaled nodes compare fairly.
    const Matrix world = getWorldMatrix();
    Matrix inverse = world;
    inverse.invert();
    const Ray localRay(inverse * ray.origin, inverse.rotateVector(ray.direction));

    RenderableList renderables;
    getRenderables(renderables);
    for (auto& renderable : renderables) {
        Vector3 localHit;
        Vector3 normal;
        float localDistance = FLT_MAX;
        if (!renderable->rayIntersect(localRay, localHit, normal, localDistance))
            continue;
        // The distance is measured anew in world space and localDistance is left aside: under a
        // node scaled by 2, a hit 3 units away in local space is 6 units away in the world.
        const Vector3 worldHit = world * localHit;
        const float worldDistance = ray.origin.distance(worldHit);
        // Without nearest the first hit found ends the search. This node's renderables come before
        // its children, so the order of the lists decides which one is returned.
        if (!nearest) {
            hitPoint = worldHit;
            distance = worldDistance;
            return renderable.get();
        }
        // The comparison is strict, so of two hits at the same distance the earlier one stays.
        if (distance > worldDistance) {
            hitPoint = worldHit;
            distance = worldDistance;
            best = renderable.get();
        }
    }

    for (auto& child : mChildren) {
        Vector3 childHit;
        float childDistance = FLT_MAX;
        // The child gets the world ray and answers in world space, so its distance can be compared
        // with the ones above directly. Separate variables keep a missed or farther child from
        // overwriting the best hit so far.
        Renderable* hit = child->rayIntersectSelect(ray, childHit, childDistance, nearest);
        if (!hit)
            continue;
        if (!nearest) {
            hitPoint = childHit;
            distance = childDistance;
            return hit;
        }
        if (distance > childDistance) {
            hitPoint = childHit;
            distance = childDistance;
            best = hit;
        }
    }
    return best;
}

} // namespace ZylGraphics
