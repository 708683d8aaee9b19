/*
 * Places a shared tree in the scene and chooses between its detail levels 0 and 1 by distance.
 * updateLOD() picks the level and starts a blend at 0, update() moves the blend to 1 over time,
 * and render() draws one or both levels according to it. The blend and the current and previous
 * levels are the state these three share.
 */
#include "ZylTrees/TreeInstance.h"

#include "ZylEngine/Core.h"
#include "ZylEngine/Math/MathFunctions.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/Frustum.h"
#include "ZylGraphics/Scene/SceneNode.h"

namespace ZylTrees {

TreeInstance::TreeInstance() : Renderable(std::string()) { addRenderFlag("geometry"); }

void TreeInstance::setTree(Tree* tree) { mTree = tree; }

void TreeInstance::setTree(const std::string& path)
{
    auto& resources =
        dynamic_cast<ZylEngine::Services::ResourceManager&>(*ZylEngine::Core::Get().getService("ResourceManager"));
    // A resource of another type makes the cast yield null; render() then draws nothing and
    // getBounds() falls back to mBounds.
    mTree = dynamic_cast<Tree*>(resources.getFileResource("Tree", path, false, ZylEngine::Base::TaskPriorityAverage,
                                                           nullptr));
}

const ZylEngine::Math::AABB& TreeInstance::getBounds() const
{
    return mTree ? mTree->getBoundingBox() : mBounds;
}

void TreeInstance::update(float seconds)
{
    if (mLodBlend != 1.0f) {
        // At half a unit per second a full blend takes two seconds. It is clamped to exactly 1
        // because the test above compares for equality.
        mLodBlend += seconds * 0.5f;
        if (mLodBlend >= 1.0f) {
            mLodBlend = 1.0f;
            mPreviousLOD = mCurrentLOD;
        }
    }
}

void TreeInstance::updateLOD(const ZylGraphics::Frustum& frustum, ZylGraphics::Camera& camera, int viewDistance)
{
    const ZylEngine::Tools::ValueMap& settings = camera.getSceneSettings();
    if (!ZylEngine::Tools::getValueFromMap(settings, "enablehighresmeshes", ZylEngine::Tools::Variant(true)).getAsBool()) {
        // The previous level and the blend stay as they are, so a settled instance changes level
        // without a fade.
        mCurrentLOD = 1;
        return;
    }
    const float bias =
        ZylEngine::Tools::getValueFromMap(settings, "objectlodbias", ZylEngine::Tools::Variant(0.5f)).getAsFloat();
    // The default bias of 0.5 gives 0.25, so a view distance of 400 switches to level 1 at 100
    // units.
    const float factor = bias * 0.4f + 0.05f;
    // This must be read before mCurrentLOD changes; it keeps a fade already running from being
    // restarted.
    const bool settled = mCurrentLOD == mPreviousLOD;
    const float threshold = float(viewDistance) * factor;
    // Mended: an instance without an owning node dereferenced nothing; it chooses level 0.
    int chosen = 0;
    if (ZylGraphics::SceneNode* owner = getOwner()) {
        const ZylEngine::Math::Vector3 position = owner->getMatrix().getPosition();
        const ZylEngine::Math::Vector3 delta = position - frustum.getViewPos();
        const float d2 = delta.x * delta.x + delta.y * delta.y + delta.z * delta.z;
        // Comparing squares avoids a square root; a tree exactly at the threshold gets level 1.
        chosen = threshold * threshold <= d2 ? 1 : 0;
    }
    mCurrentLOD = chosen;
    if (settled && mCurrentLOD != mPreviousLOD)
        mLodBlend = 0.0f;
    else if (mPreviousLOD == -1)
        mPreviousLOD = mCurrentLOD;
}

void TreeInstance::render(ZylGraphics::Renderer& renderer, ZylGraphics::Camera&)
{
    if (!mTree)
        return;
    ZylGraphics::SceneNode* owner = getOwner();
    const float opacity = owner ? owner->getRenderOpacity() : 1.0f;
    // The old level stays full until the blend reaches 0.5 while the new one fades in, then fades
    // out itself. At 0.25 the opacities are 1 and 0.5, at 0.75 they are 0.5 and 1, each times the
    // owner's opacity. A previous level of -1 is not drawn.
    if (mLodBlend < 1.0f && mPreviousLOD >= 0)
        mTree->render(renderer, mPreviousLOD,
                      (1.0f - ZylEngine::Math::saturate((mLodBlend - 0.5f) * 2.0f)) * opacity);
    if (mLodBlend > 0.0f)
        mTree->render(renderer, mCurrentLOD, ZylEngine::Math::saturate(mLodBlend * 2.0f) * opacity);
}

bool TreeInstance::rayIntersect(const ZylEngine::Math::Ray&, ZylEngine::Math::Vector3&, ZylEngine::Math::Vector3&,
                                float&)
{
    return false;
}

} // namespace ZylTrees
