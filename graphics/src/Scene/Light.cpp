/*
 * Supplies a light to the renderer as a renderable that draws nothing itself. The setters change
 * the local parameters and mark the derived ones stale; render() derives the global set from the
 * render matrix and intensity, then hands it over.
 */
#include "ZylGraphics/Scene/Light.h"

#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/SceneNode.h"

using namespace ZylEngine::Math;

namespace ZylGraphics {

Light::Light()
{
    mBounds.setCenterExtent(Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, 1.0f, 1.0f));
    // RenderBatch::attach() puts renderables with this flag in its light list.
    addRenderFlag("light");
}

Light::~Light() = default;

void Light::render(Renderer& renderer, Camera& camera)
{
    // Placed anew on every draw: the owner node may have moved and the render matrix
    // depends on the camera, neither of which marks the record dirty.
    updateGlobalParams(camera);
    renderer.addLight(mGlobalParams);
}

void Light::updateGlobalParams(const Camera& camera)
{
    Matrix m;
    getRenderMatrix(camera, m);
    // Starting from the local values each time keeps the intensity from piling up: at 0.5, a
    // second pass over the old result would leave a quarter of the colour.
    mGlobalParams = mLocalParams;
    // A direction is only rotated, as moving the node must not change it; the position takes the
    // full matrix.
    mGlobalParams.direction = m.rotateVector(mLocalParams.direction);
    mGlobalParams.position = m * mLocalParams.position;
    mGlobalParams.ambient *= mIntensity;
    mGlobalParams.diffuse *= mIntensity;
    mGlobalDirty = false;
}

void Light::setType(LightType type)
{
    mLocalParams.type = type;
    mGlobalDirty = true;
}

void Light::setPosition(const Vector3& position)
{
    mLocalParams.position = position;
    mGlobalDirty = true;
}

void Light::setDirection(const Vector3& direction)
{
    mLocalParams.direction = direction;
    mGlobalDirty = true;
}

void Light::setDiffuse(const Color& color)
{
    mLocalParams.diffuse = color;
    mGlobalDirty = true;
}

void Light::setAmbient(const Color& color)
{
    mLocalParams.ambient = color;
    mGlobalDirty = true;
}

void Light::setIntensity(float intensity)
{
    mIntensity = intensity;
    mGlobalDirty = true;
}

void Light::setRange(float range)
{
    mLocalParams.range = range;
    // The bounds grow with the range, so the owner node is told that its own bounds are out of
    // date.
    mBounds.setCenterExtent(Vector3(0.0f, 0.0f, 0.0f), Vector3(range, range, range));
    mGlobalDirty = true;
    if (SceneNode* owner = getOwner())
        owner->flagBoundsDirty();
}

void Light::setParams(const LightParams& params)
{
    mLocalParams = params;
    mGlobalDirty = true;
    if (SceneNode* owner = getOwner())
        owner->flagBoundsDirty();
}

} // namespace ZylGraphics
