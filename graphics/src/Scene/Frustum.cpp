/*
 * Keeps the planes that bound a camera's view and tests spheres and boxes against them. Setters
 * only store their input and raise mDirty; getPlane() and the visibility tests call update(),
 * which rebuilds the planes when the flag is up. The planes are therefore a cache, and even a
 * const call can write to it.
 */
#include "ZylGraphics/Scene/Frustum.h"

#include "ZylGraphics/Render/PerspectiveProjection.h"

using namespace ZylEngine::Math;

namespace ZylGraphics {

Frustum::Frustum(Projection* projection)
{
    setProjection(projection);
    update();
}

Frustum::Frustum(const Frustum& other) { set(other); }

Frustum& Frustum::operator=(const Frustum& other)
{
    set(other);
    return *this;
}

Frustum::~Frustum() = default;

void Frustum::set(const Frustum& other)
{
    mProjection = other.mProjection;
    mViewPos = other.mViewPos;
    mMatrix = other.mMatrix;
    // The planes are not copied but rebuilt from the copied matrix and projection.
    mDirty = true;
    update();
}

void Frustum::setProjection(Projection* projection)
{
    // A null argument selects a default perspective projection, because update() and the
    // visibility tests use mProjection without checking it.
    if (projection)
        mProjection = projection;
    else
        mProjection = new PerspectiveProjection();
    mDirty = true;
}

void Frustum::setMatrix(const Matrix& cameraMatrix)
{
    // The position must be read before the inversion, since the inverted matrix no longer holds it
    // as its translation.
    mViewPos = cameraMatrix.getPosition();
    mMatrix = cameraMatrix;
    mMatrix.simpleInvert();
    mDirty = true;
}

const Plane& Frustum::getPlane(PlaneIndex index) const
{
    update();
    return mPlanes[index];
}

void Frustum::update() const
{
    if (!mDirty)
        return;
    Matrix projection;
    mProjection->getProjectionMatrix(projection);
    const Matrix m = mMatrix * projection;
    // Scales the plane so that its normal has length 1, which makes distances comparable with a
    // sphere's radius. A normal of length 2 with d = 6 ends with d = 3 and a point at -3 along the
    // normal. A zero normal is left as it is to avoid dividing by zero.
    auto setPlane = [this](PlaneIndex index, float a, float b, float c, float d) {
        Plane& plane = mPlanes[index];
        plane.normal.set(a, b, c);
        plane.d = d;
        const float length = plane.normal.length();
        if (length > 0.0f) {
            plane.normal = plane.normal / length;
            plane.d /= length;
        }
        plane.point = plane.normal * -plane.d;
    };
    // Each plane is a clip-space condition written as matrix columns: near is z >= 0, far is w - z
    // >= 0, left is w + x >= 0. Normals thus point into the view.
    setPlane(PlaneNear, m(0, 2), m(1, 2), m(2, 2), m(3, 2));
    setPlane(PlaneFar, m(0, 3) - m(0, 2), m(1, 3) - m(1, 2), m(2, 3) - m(2, 2), m(3, 3) - m(3, 2));
    setPlane(PlaneLeft, m(0, 3) + m(0, 0), m(1, 3) + m(1, 0), m(2, 3) + m(2, 0), m(3, 3) + m(3, 0));
    setPlane(PlaneRight, m(0, 3) - m(0, 0), m(1, 3) - m(1, 0), m(2, 3) - m(2, 0), m(3, 3) - m(3, 0));
    setPlane(PlaneTop, m(0, 3) - m(0, 1), m(1, 3) - m(1, 1), m(2, 3) - m(2, 1), m(3, 3) - m(3, 1));
    setPlane(PlaneBottom, m(0, 3) + m(0, 1), m(1, 3) + m(1, 1), m(2, 3) + m(2, 1), m(3, 3) + m(3, 1));
    mDirty = false;
}

bool Frustum::isVisible(const Sphere& sphere) const
{
    update();
    // A far distance of 0 means no far limit, so the far plane is skipped.
    const bool unbounded = mProjection->getZFar() == 0.0f;
    for (int i = 0; i < PlaneCount; ++i) {
        if (i == PlaneFar && unbounded)
            continue;
        // Rejected only when wholly behind a plane: with radius 2, a distance of -3 fails and -2
        // still passes.
        if (mPlanes[i].getDistance(sphere.center) < -double(sphere.radius))
            return false;
    }
    return true;
}

bool Frustum::isVisible(const Sphere& sphere, const Matrix& transform) const
{
    return isVisible(Sphere(transform * sphere.center, sphere.radius));
}

bool Frustum::isVisible(const AABB& box) const
{
    if (!box.isValid())
        return false;
    update();
    const bool unbounded = mProjection->getZFar() == 0.0f;
    const Vector3* corners = box.getCorners();
    for (int i = 0; i < PlaneCount; ++i) {
        if (i == PlaneFar && unbounded)
            continue;
        // All eight corners must lie behind the same plane to reject the box. The test errs
        // towards visible: a box outside the view but behind no single plane passes.
        bool allBehind = true;
        for (int c = 0; c < 8 && allBehind; ++c)
            allBehind = mPlanes[i].getSide(corners[c]) == Plane::NegativeSide;
        if (allBehind)
            return false;
    }
    return true;
}

bool Frustum::isVisible(const AABB& box, const Matrix& transform) const
{
    AABB copy(box);
    copy.transform(transform);
    return isVisible(copy);
}

} // namespace ZylGraphics
