/*
 * Collects the renderables of one view in separate lists and draws them in a fixed order. begin()
 * empties the lists and attach() fills them; render() then sorts, draws the background, submits
 * the lights and finally draws the requested geometry. Lights come before geometry so that the
 * renderer knows them when the objects are drawn.
 */
#include "ZylGraphics/Scene/RenderBatch.h"

#include <algorithm>

#include "ZylEngine/Math/AABB.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/Sphere.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/Renderable.h"
#include "ZylGraphics/Scene/SceneNode.h"

using namespace ZylEngine::Math;

namespace ZylGraphics {

RenderBatch::RenderBatch() { reserve(); }

// This sets capacity, not a limit; longer lists still grow.
void RenderBatch::reserve()
{
    mLights.reserve(1024);
    mOpaque.reserve(1024);
    mTranslucent.reserve(1024);
    mBackground.reserve(8);
}

void RenderBatch::begin()
{
    mLights.clear();
    mOpaque.clear();
    mTranslucent.clear();
    mBackground.clear();
    reserve();
}

void RenderBatch::attach(Renderable* renderable)
{
    // The two flag tests are independent: a renderable with both flags lands in a geometry list
    // and in the light list, and one with neither is dropped.
    if (renderable->hasRenderFlag("geometry")) {
        const SceneNode* owner = renderable->getOwner();
        // An owner opacity of 0.5 makes even an unflagged renderable translucent. The choice is
        // made here, so a later opacity change has no effect on the list until the batch is
        // refilled.
        if (renderable->hasRenderFlag("translucent") || (owner && owner->getRenderOpacity() < 1.0f))
            mTranslucent.push_back(renderable);
        else
            mOpaque.push_back(renderable);
    }
    if (renderable->hasRenderFlag("light"))
        mLights.push_back(renderable);
}

void RenderBatch::attachBackground(Renderable* renderable) { mBackground.push_back(renderable); }

void RenderBatch::sortList(Camera& camera, EntryList& list, bool backToFront)
{
    // Keys are computed once per entry, not per comparison.
    const Vector3& eye = camera.getFrustum().getViewPos();
    mSortKeys.clear();
    mSortKeys.reserve(list.size());
    Matrix m;
    for (Renderable* entry : list) {
        entry->getRenderMatrix(camera, m);
        const Vector3 position = m.getPosition();
        // Back to front uses the near side of the bounding sphere: an object at distance 10 with
        // radius 4 gets key 6 and is drawn after one at 8 with radius 1, whose key is 7. Front to
        // back needs only the order of the centres, so the squared distance does and saves a
        // square root.
        const float key = backToFront ? eye.distance(position) - entry->getBoundingRadius()
                                      : eye.squaredDistance(position);
        mSortKeys.emplace_back(key, entry);
    }
    if (backToFront)
        std::sort(mSortKeys.begin(), mSortKeys.end(),
                  [](const auto& a, const auto& b) { return a.first > b.first; });
    else
        std::sort(mSortKeys.begin(), mSortKeys.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < list.size(); ++i)
        list[i] = mSortKeys[i].second;
}

// Translucent entries blend over what is already drawn and so need the farthest first. Opaque ones
// go nearest first, which lets the depth test reject hidden pixels early.
void RenderBatch::sortEntries(Camera& camera)
{
    sortList(camera, mTranslucent, true);
    sortList(camera, mOpaque, false);
}

void RenderBatch::renderLights(Renderer& renderer, Camera& camera)
{
    sortEntries(camera);
    renderLightList(renderer, camera, mLights);
}

void RenderBatch::render(Renderer& renderer, Camera& camera, bool opaque, bool translucent, bool perObjectLights)
{
    sortEntries(camera);
    renderList(renderer, camera, mBackground);
    renderLightList(renderer, camera, mLights);
    // Here the lights are sorted anew for each object, which costs more but lets each one get its
    // own order. The return keeps the lists from being drawn a second time below.
    if (perObjectLights) {
        if (opaque)
            renderListSortLights(renderer, camera, mOpaque);
        if (translucent)
            renderListSortLights(renderer, camera, mTranslucent);
        return;
    }
    Matrix cameraMatrix;
    camera.getRenderMatrix(camera, cameraMatrix);
    // One light order, by distance from the camera, serves all the geometry that follows.
    renderer.sortLightsPosition(cameraMatrix.getPosition());
    if (opaque)
        renderList(renderer, camera, mOpaque);
    if (translucent)
        renderList(renderer, camera, mTranslucent);
}

void RenderBatch::renderList(Renderer& renderer, Camera& camera, EntryList& list)
{
    for (Renderable* entry : list)
        processEntry(renderer, camera, entry);
}

void RenderBatch::renderListSortLights(Renderer& renderer, Camera& camera, EntryList& list)
{
    for (Renderable* entry : list) {
        sortLights(renderer, camera, entry);
        processEntry(renderer, camera, entry);
    }
}

void RenderBatch::renderLightList(Renderer& renderer, Camera& camera, EntryList& list)
{
    Matrix m;
    for (Renderable* light : list) {
        // A hidden light must not be submitted, or it would still light the scene.
        if (!light->getVisible())
            continue;
        light->getRenderMatrix(camera, m);
        renderer.setTransform(m, TransformModel);
        light->render(renderer, camera);
    }
}

void RenderBatch::sortLights(Renderer& renderer, Camera& camera, Renderable* renderable)
{
    switch (renderable->getLightSortMode()) {
    case LightSortBySphere: {
        // In the same (render) space as the lights' positions.
        AABB box;
        renderable->getRenderBounds(camera, box);
        const Vector3 center = box.getCenter();
        // The sphere reaches from the box centre to its corner, so it encloses the whole box: a 2
        // x 2 x 2 box gives a radius of about 1.73.
        renderer.sortLightsObject(Sphere(center, center.distance(box.getMax())));
        break;
    }
    case LightSortByPosition:
        renderer.sortLightsPosition(camera.getFrustum().getViewPos());
        break;
    default:
        // Other modes keep whatever light order the previous entry left.
        break;
    }
}

void RenderBatch::processEntry(Renderer& renderer, Camera& camera, Renderable* renderable)
{
    // Opacity and transform are renderer state, so both are set for every entry; otherwise it
    // would inherit those of the one before.
    renderer.setOpacity(renderable->getRenderOpacity());
    Matrix m;
    renderable->getRenderMatrix(camera, m);
    renderer.setTransform(m, TransformModel);
    renderable->render(renderer, camera);
}

} // namespace ZylGraphics
