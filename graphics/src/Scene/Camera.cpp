/*
 * Hands the projection and view transforms to the renderer and converts between world and screen
 * positions. The view is either a fixed matrix or one obtained from the parent scene node. prepare
 * also stores the view in mFrustum, and getScreenPosition reads it there, so prepare has to run
 * first for current results.
 */
#include "ZylGraphics/Scene/Camera.h"

#include <algorithm>

#include "ZylEngine/Exception.h"
#include "ZylGraphics/Render/Projection.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Scene/SceneNode.h"

using namespace ZylEngine::Math;

namespace ZylGraphics {

namespace {
const char* const NoParentMessage =
    "ERROR: Camera::getParentSceneNode was called on a camera that is not attached to a scene node.";
const char* const NoSceneMessage =
    "ERROR: Camera::getScene was called on a camera that is not attached to a scene node.";
} // namespace

Camera::Camera(Projection* projection) : mFrustum(projection) { addRenderFlag("camera"); }

Camera::~Camera() = default;

void Camera::setFixedViewMatrix(const Matrix& matrix)
{
    mFixedViewMatrix = matrix;
    mFixedViewMatrixSet = true;
}

void Camera::getViewMatrix(Matrix& out) const
{
    // A fixed matrix takes precedence and lets the camera supply a view without a parent node.
    if (mFixedViewMatrixSet) {
        out = mFixedViewMatrix;
        return;
    }
    getParentSceneNode()->getRenderMatrix(*this, out);
}

void Camera::prepare(Renderer& renderer)
{
    Matrix projection;
    getProjection()->getProjectionMatrix(projection);
    renderer.setTransform(projection, TransformProjection);
    Matrix cameraMatrix;
    getViewMatrix(cameraMatrix);
    mFrustum.setMatrix(cameraMatrix);
    renderer.setTransform(mFrustum.getMatrix(), TransformView);
}

SceneNode* Camera::getParentSceneNode() const
{
    SceneNode* node = getOwner();
    if (!node)
        throw ZylEngine::Exception(NoParentMessage);
    return node;
}

Scene* Camera::getScene() const
{
    SceneNode* node = getOwner();
    if (!node)
        throw ZylEngine::Exception(NoSceneMessage);
    return node->getScene();
}

Ray Camera::castScreenRay(float screenWidth, float screenHeight, float x, float y)
{
    Matrix view = getParentSceneNode()->getWorldMatrix();
    // The projection expects a world-to-view matrix and inverts it again to place the ray.
    view.invert();
    return getProjection()->castScreenRay(screenWidth, screenHeight, x, y, view);
}

bool Camera::getScreenPosition(const Vector3& world, Vector2& out) const
{
    const Vector3 p = getProjection()->project(mFrustum.getMatrix() * world);
    // Maps -1..1 to fractions of the screen with y pointing down: (0, 0) becomes (0.5, 0.5) and y
    // = 1 becomes 0. Points off the screen are not clamped.
    out = Vector2((p.x + 1.0f) / 2.0f, 1.0f - (p.y + 1.0f) / 2.0f);
    return p.z < 1.0f;
}

bool Camera::getScreenPosition(const AABB& box, Rectangle& out) const
{
    // Starting with the edges swapped lets min and max pull them to the corners: x values of 0.25
    // and 0.75 give left 0.25 and right 0.75.
    out.left = 1.0f;
    out.right = 0.0f;
    out.top = 1.0f;
    out.bottom = 0.0f;
    if (box.pointInside(getParentSceneNode()->getWorldMatrix().getPosition()))
        return true;
    bool inFront = false;
    const Vector3* corners = box.getCorners();
    for (int i = 0; i < 8; ++i) {
        Vector2 p;
        // The call stands on the left of the || because short-circuiting would otherwise leave p
        // unset for later corners. One corner in front is enough for the result.
        inFront = getScreenPosition(corners[i], p) || inFront;
        out.left = std::min(out.left, p.x);
        out.top = std::min(out.top, p.y);
        out.right = std::max(out.right, p.x);
        out.bottom = std::max(out.bottom, p.y);
    }
    if (out.getWidth() == 0.0f || out.getHeight() == 0.0f)
        return false;
    return inFront;
}

void Camera::setSceneSetting(const std::string& name, const ZylEngine::Tools::Variant& value)
{
    mSceneSettings[name] = value;
}

} // namespace ZylGraphics
