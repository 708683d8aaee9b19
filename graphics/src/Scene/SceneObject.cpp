/*
 * Places a group of renderables in a scene under one matrix and keeps a local and a world box
 * around them. Changes of matrix or renderables mostly run through updateBounds, which recomputes
 * both boxes and tells the scene if the result differs, while setPosition reports a move instead.
 * Fading is a small state machine: fadeIn and fadeOut start it, update advances it at most once
 * per frame number, and updateLOD can start it from the viewer's distance. The fade value, the
 * frustum flag and the opacity together decide whether the renderables get updated.
 */
#include "ZylGraphics/Scene/SceneObject.h"

#include <cmath>

#include "ZylEngine/Math/MathFunctions.h"
#include "ZylEngine/Math/Quaternion.h"
#include "ZylGraphics/Primitives/GizmoPrimitive.h"
#include "ZylGraphics/Render/Material.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/Frustum.h"
#include "ZylGraphics/Scene/RenderBatch.h"
#include "ZylGraphics/Scene/Scene.h"

using namespace ZylEngine::Math;
using ZylEngine::Tools::Variant;

namespace ZylGraphics {

SceneObject::SceneObject() = default;

// The reference count starts afresh while the value base is copied. Renderables, material and
// bounds box are shared with the source, since only the pointers are copied.
SceneObject::SceneObject(const SceneObject& other)
    : ZylEngine::Base::RefCounted(), ZylEngine::Base::Object(other), mRenderables(other.mRenderables),
      mMaterial(other.mMaterial), mBoundsBox(other.mBoundsBox), mMatrix(other.mMatrix),
      mLocalBounds(other.mLocalBounds), mWorldBounds(other.mWorldBounds), mScene(other.mScene),
      mVisible(other.mVisible), mOpacity(other.mOpacity), mFadeOpacity(other.mFadeOpacity),
      mCullDistance(other.mCullDistance), mInFrustum(other.mInFrustum), mFadeState(other.mFadeState),
      mFadeTime(other.mFadeTime), mFadeElapsed(other.mFadeElapsed), mAutoFadeByDistance(other.mAutoFadeByDistance),
      mManualUpdate(other.mManualUpdate), mCullFactorValueName(other.mCullFactorValueName),
      mLastUpdateFrame(other.mLastUpdateFrame), mCustomData(other.mCustomData)
{
}

SceneObject& SceneObject::operator=(const SceneObject& other)
{
    ZylEngine::Base::Object::operator=(other);
    mRenderables = other.mRenderables;
    mMaterial = other.mMaterial;
    mBoundsBox = other.mBoundsBox;
    mMatrix = other.mMatrix;
    mLocalBounds = other.mLocalBounds;
    mWorldBounds = other.mWorldBounds;
    mScene = other.mScene;
    mVisible = other.mVisible;
    mOpacity = other.mOpacity;
    mFadeOpacity = other.mFadeOpacity;
    mCullDistance = other.mCullDistance;
    mInFrustum = other.mInFrustum;
    mFadeState = other.mFadeState;
    mFadeTime = other.mFadeTime;
    mFadeElapsed = other.mFadeElapsed;
    mAutoFadeByDistance = other.mAutoFadeByDistance;
    mManualUpdate = other.mManualUpdate;
    mCullFactorValueName = other.mCullFactorValueName;
    mLastUpdateFrame = other.mLastUpdateFrame;
    mCustomData = other.mCustomData;
    return *this;
}

SceneObject::~SceneObject() = default;

// The pointer leaves as void*, so it has to be cast back to SceneObject* before it is used as one
// of the base classes; with two bases, a direct cast to a base may give a wrong address.
void* SceneObject::factory(const ZylEngine::Tools::ValueMap&) { return new SceneObject(); }

void SceneObject::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    entries.emplace_back("position", "vector3", "Position", "Scene");
    entries.emplace_back("orientation", "quaternion", "Orientation", "Scene");
    entries.emplace_back("vector_rotation", "vector3", "Vector Rotation", "Scene");
    entries.emplace_back("scale", "vector3", "Scale", "Scene");
}

void SceneObject::setValue(const std::string& name, const Variant& value)
{
    if (name == "position") {
        setPosition(value.getVector3());
    } else if (name == "orientation") {
        // The assignment below replaces the whole matrix, position included, so the position is
        // saved first and put back afterwards.
        const Vector3 position = mMatrix.getPosition();
        mMatrix = Matrix(value.getQuaternion());
        mMatrix.setPosition(position);
        updateBounds();
    } else if (name == "vector_rotation") {
        const Vector3 angles = value.getVector3();
        const Vector3 position = mMatrix.getPosition();
        Matrix rx, ry, rz;
        rx.buildRotationX(angles.x);
        ry.buildRotationY(angles.y);
        rz.buildRotationZ(angles.z);
        // Matrix products depend on their order, so x, then y, then z is part of what the three
        // angles mean: the same angles multiplied in another order give another orientation.
        mMatrix = Matrix(true) * rx * ry * rz;
        mMatrix.setPosition(position);
        updateBounds();
    }
}

Variant SceneObject::getValue(const std::string& name) const
{
    if (name == "position")
        return Variant(mMatrix.getPosition());
    return Variant();
}

void SceneObject::setMaterial(Material* material) { mMaterial = material; }

Material* SceneObject::getMaterial() const { return mMaterial.get(); }

void SceneObject::setScene(Scene* scene) { mScene.set(scene); }

Scene* SceneObject::getScene() const { return mScene.get(); }

void SceneObject::setOpacity(float opacity) { mOpacity = saturate(opacity); }

void SceneObject::setPosition(const Vector3& position)
{
    mMatrix.setPosition(position);
    // Bounds first, so that the scene files the object where it now is.
    recomputeBounds();
    // A move is reported by this call alone; going through updateBounds would also send the scene
    // onSceneObjectBoundsChanged.
    if (Scene* scene = getScene())
        scene->onSceneObjectMoved(this);
}

void SceneObject::setMatrix(const Matrix& matrix)
{
    mMatrix = matrix;
    updateBounds();
}

void SceneObject::translate(const Matrix& m)
{
    mMatrix = m * mMatrix;
    updateBounds();
}

void SceneObject::updateBounds()
{
    // Mended: bounds that changed after the object was filed (a renderable attached, a new
    // matrix) stayed unknown to the scene, whose culling and picks went on with the old box;
    // the scene now hears of every change.
    if (recomputeBounds())
        if (Scene* scene = getScene())
            scene->onSceneObjectBoundsChanged(this);
}

// Recomputes both boxes from the renderables and returns whether the scene has to hear of it. The
// old world box is copied first, as the comparison at the end needs it after the member has been
// overwritten.
bool SceneObject::recomputeBounds()
{
    const AABB before = mWorldBounds;
    const Vector3 position = mMatrix.getPosition();
    mLocalBounds.reset();
    for (const auto& renderable : mRenderables) {
        const AABB& box = renderable->getBounds();
        if (box.isValid())
            mLocalBounds.extend(box);
    }
    mWorldBounds = mLocalBounds;
    mWorldBounds.transform(mMatrix);
    const bool moved = !(position == mBoundsPosition);
    mBoundsPosition = position;
    // A new position counts by itself, because an object without a valid box has no corners to
    // compare. Gaining or losing a valid box counts too. After that only the corners decide: 0 to
    // 1 becoming 5 to 6 is a change, the same corners again are none.
    if (moved || before.isValid() != mWorldBounds.isValid())
        return true;
    return mWorldBounds.isValid() &&
           !(before.getMin() == mWorldBounds.getMin() && before.getMax() == mWorldBounds.getMax());
}

void SceneObject::attach(Renderable* renderable)
{
    // A renderable is listed once; a second entry would be batched and updated twice in each pass.
    for (const auto& entry : mRenderables)
        if (entry.get() == renderable)
            return;
    mRenderables.emplace_back(renderable);
    updateBounds();
}

void SceneObject::detach(Renderable* renderable)
{
    for (auto it = mRenderables.begin(); it != mRenderables.end(); ++it) {
        if (it->get() == renderable) {
            // The owner is cleared before the erase, which may drop the last reference to the
            // renderable.
            renderable->setOwner(nullptr);
            mRenderables.erase(it);
            updateBounds();
            return;
        }
    }
}

void SceneObject::clear() { mRenderables.clear(); }

void SceneObject::removeFromScene()
{
    if (Scene* scene = getScene())
        scene->removeObject(this);
}

void SceneObject::batchRenderables(RenderBatch& batch)
{
    for (auto& renderable : mRenderables)
        batch.attach(renderable.get());
    if (mBoundsBox.isValid())
        batch.attach(mBoundsBox.get());
}

void SceneObject::setRenderBounds(bool on, const Color& color)
{
    if (!on) {
        mBoundsBox.release();
        return;
    }
    mBoundsBox = new GizmoPrimitive();
    mBoundsBox->begin();
    // The corners are already in world space, so no owner is set that would place the lines;
    // SceneNode draws its box in local space and does set one.
    mBoundsBox->addAABBLines(mWorldBounds, color);
    mBoundsBox->end();
}

GizmoPrimitive* SceneObject::getBoundsBox() const { return mBoundsBox.get(); }

bool SceneObject::rayIntersect(const Ray& ray, Vector3& hit, Vector3& normal, float& distance)
{
    // Stops at the first renderable that reports a hit, in the order they were attached, which
    // need not be the nearest one.
    for (auto& renderable : mRenderables)
        if (renderable->rayIntersect(ray, hit, normal, distance))
            return true;
    return false;
}

void SceneObject::fadeIn(float time)
{
    // A repeated call during the same fade does nothing. updateLOD relies on this, as it may ask
    // on each pass and would otherwise keep setting the elapsed time back to 0.
    if (mFadeState == FadeIn)
        return;
    mFadeState = FadeIn;
    mFadeTime = time;
    mFadeElapsed = 0.0f;
    mFadeOpacity = 0.0f;
}

void SceneObject::fadeOut(float time)
{
    if (mFadeState == FadeOut)
        return;
    mFadeState = FadeOut;
    mFadeTime = time;
    mFadeElapsed = 0.0f;
    mFadeOpacity = 1.0f;
}

void SceneObject::setCustomData(const std::string& name, const Variant& value) { mCustomData[name] = value; }

Variant SceneObject::getCustomData(const std::string& name) const
{
    // find is used because the operator [] would insert an entry for an unknown name, which a
    // const method cannot do. An unknown name gives an empty Variant.
    auto it = mCustomData.find(name);
    return it == mCustomData.end() ? Variant() : it->second;
}

void SceneObject::update(float delta, int frame)
{
    // A second call with the same frame number is ignored, so a fade does not run faster when
    // several callers update the object. With mManualUpdate set, time advances only through a
    // direct call of doUpdate.
    if (frame == mLastUpdateFrame || mManualUpdate)
        return;
    mLastUpdateFrame = frame;
    doUpdate(delta);
}

void SceneObject::doUpdate(float delta)
{
    if (mFadeState == FadeIn) {
        mFadeElapsed += delta;
        // A fade time of 0 ends here on the first step, so the division below does not meet a zero
        // divisor.
        if (mFadeElapsed >= mFadeTime) {
            mFadeElapsed = 0.0f;
            mFadeState = FadeNone;
            mFadeOpacity = 1.0f;
        } else {
            // With a fade time of 2 and steps of 0.5, the first step gives 0.25 here and 0.75 when
            // fading out.
            mFadeOpacity = mFadeElapsed / mFadeTime;
        }
    } else if (mFadeState == FadeOut) {
        mFadeElapsed += delta;
        if (mFadeElapsed >= mFadeTime) {
            mFadeElapsed = 0.0f;
            mFadeState = FadeNone;
            mFadeOpacity = 0.0f;
        } else {
            mFadeOpacity = 1.0f - mFadeElapsed / mFadeTime;
        }
    }
    // The fade above runs on even out of view, so an object can finish it unseen; only the work on
    // the renderables is saved.
    if (mFadeOpacity > 0.0f && mInFrustum && mOpacity > 0.0f)
        for (auto& renderable : mRenderables)
            renderable->update(delta);
}

void SceneObject::updateLOD(const Frustum& frustum, Camera& camera)
{
    const float cullBias =
        ZylEngine::Tools::getValueFromMap(camera.getSceneSettings(), mCullFactorValueName, Variant(1.0)).getAsFloat();
    // A cull distance of 0 switches fading by distance off, and so does a bias above 1.
    if (mAutoFadeByDistance && mCullDistance != 0.0f && cullBias <= 1.0f) {
        const float reach = mCullDistance * cullBias;
        const Vector3 center = mWorldBounds.getCenter();
        // Squares are compared, which needs no root. With a reach of 10 and 6 from the centre to
        // the box corner, r2 is 100 - 36 = 64, so the object fades out once its centre is more
        // than 8 from the viewer.
        const float r2 = reach * reach - center.squaredDistance(mWorldBounds.getMax());
        const float d2 = frustum.getViewPos().squaredDistance(center);
        // The opacity test keeps a finished fade from starting again. At exactly equal distances
        // neither branch runs and the present state stays.
        if (d2 > r2 && mFadeOpacity > 0.0f)
            fadeOut(1.0f);
        if (r2 > d2 && mFadeOpacity < 1.0f)
            fadeIn(1.0f);
    }
    // The cast cuts the fraction off: 25 with a bias of 0.5 is passed on as 12.
    const int levelDistance = static_cast<int>(mCullDistance * cullBias);
    for (auto& renderable : mRenderables)
        renderable->updateLOD(frustum, camera, levelDistance);
}

} // namespace ZylGraphics
