/*
 * Builds perspective and orthographic matrices and converts between screen pixels, rays and
 * projected points. Handedness is asked of the current renderer at each matrix build, so nothing
 * is cached. castScreenRay takes pixels with y pointing down and places its ray with the inverted
 * view matrix, while project expects a point already in view space.
 */
#include "ZylGraphics/Render/Projection.h"

#include "ZylGraphics/Render/OrthographicProjection.h"
#include "ZylGraphics/Render/PerspectiveProjection.h"
#include "ZylGraphics/Render/Renderer.h"

using namespace ZylEngine::Math;

namespace ZylGraphics {

bool Projection::useRightHanded()
{
    Renderer* renderer = Renderer::Get();
    return renderer ? renderer->getRightHandedCoordinates() : true;
}

namespace {
/// The inverse of the view matrix: its rotation and translation place a view-space ray.
Matrix inverseView(const Matrix& view)
{
    Matrix v = view;
    v.invert();
    return v;
}
} // namespace

void PerspectiveProjection::getProjectionMatrix(Matrix& out) const
{
    out.ident();
    if (useRightHanded())
        out.perspectiveFovRH(mFovY, mAspectRatio, mZNear, mZFar);
    else
        out.perspectiveFovLH(mFovY, mAspectRatio, mZNear, mZFar);
}

Ray PerspectiveProjection::castScreenRay(float w, float h, float x, float y, const Matrix& view)
{
    Matrix p;
    getProjectionMatrix(p);
    // Pixels map to -1..1 with y flipped, and dividing by the matrix scales undoes the projection.
    // With w = 800, x = 600 gives 0.5 / p(0, 0).
    const Vector3 direction((2.0f * x / w - 1.0f) / p(0, 0), -((2.0f * y / h - 1.0f) / p(1, 1)), -1.0f);
    const Matrix v = inverseView(view);
    Ray ray;
    ray.direction = v.rotateVector(direction);
    ray.direction.normalize();
    ray.origin = v.getPosition();
    return ray;
}

Vector3 PerspectiveProjection::project(const Vector3& point)
{
    Matrix p;
    getProjectionMatrix(p);
    // The divisor comes from the fourth column and depends on depth, which is what makes distant
    // points shrink.
    const float w = point.x * p(0, 3) + point.y * p(1, 3) + point.z * p(2, 3);
    const Vector3 t = p.transform(point);
    return Vector3(t.x / w, t.y / w, t.z / w);
}

void OrthographicProjection::getProjectionMatrix(Matrix& out) const
{
    out.ident();
    const float sx = 1.0f / (mAspectRatio * mFovY);
    const float sy = 1.0f / mFovY;
    if (useRightHanded())
        out.orthographicRH(0.0f, 0.0f, sx, sy, mZNear, mZFar);
    else
        out.orthographicLH(0.0f, 0.0f, sx, sy, mZNear, mZFar);
}

Ray OrthographicProjection::castScreenRay(float w, float h, float x, float y, const Matrix& view)
{
    const Vector3 offset((2.0f * x / w - 1.0f) * mAspectRatio * mFovY, -((2.0f * y / h - 1.0f) * mFovY), 0.0f);
    const Matrix v = inverseView(view);
    Ray ray;
    ray.direction = v.rotateVector(Vector3(0.0f, 0.0f, -1.0f));
    ray.direction.normalize();
    // Orthographic rays are parallel, so the pixel moves the origin and leaves the direction
    // alone.
    ray.origin = v.getPosition() + v.rotateVector(offset);
    return ray;
}

Vector3 OrthographicProjection::project(const Vector3& point)
{
    return Vector3(point.x / (mAspectRatio * mFovY), point.y / mFovY, point.z);
}

} // namespace ZylGraphics
