#pragma once

#include "ZylEngine/Math/AABB.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/Plane.h"
#include "ZylEngine/Math/Sphere.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Render/Projection.h"

namespace ZylGraphics {

/// The six clip planes of a view through a projection, recomputed lazily after the camera
/// matrix or the projection changed. A point is inside when it lies on the positive side of
/// every plane.
class Frustum {
public:
    enum PlaneIndex { PlaneNear = 0, PlaneFar, PlaneLeft, PlaneRight, PlaneTop, PlaneBottom, PlaneCount };

    /// Null takes a default perspective projection.
    explicit Frustum(Projection* projection = nullptr);
    /// Shares the other's projection.
    Frustum(const Frustum& other);
    Frustum& operator=(const Frustum& other);
    ~Frustum();
    void set(const Frustum& other);

    /// Null takes a default perspective projection (z 1 to 500000, aspect 1.33333, 45°).
    void setProjection(Projection* projection);
    Projection* getProjection() const { return mProjection.get(); }
    /// The camera's world matrix: its translation is the eye, its inverse the view matrix.
    void setMatrix(const ZylEngine::Math::Matrix& cameraMatrix);
    /// The view matrix.
    const ZylEngine::Math::Matrix& getMatrix() const { return mMatrix; }
    const ZylEngine::Math::Vector3& getViewPos() const { return mViewPos; }
    const ZylEngine::Math::Plane& getPlane(PlaneIndex index) const;

    /// Touching counts as visible. The far plane is ignored for a projection with z far 0.
    bool isVisible(const ZylEngine::Math::Sphere& sphere) const;
    bool isVisible(const ZylEngine::Math::Sphere& sphere, const ZylEngine::Math::Matrix& transform) const;
    /// Invalid boxes are invisible; the test is conservative near the frustum's corners.
    bool isVisible(const ZylEngine::Math::AABB& box) const;
    bool isVisible(const ZylEngine::Math::AABB& box, const ZylEngine::Math::Matrix& transform) const;

protected:
    void update() const;
    void setDirty() { mDirty = true; }

private:
    mutable ZylEngine::Math::Plane mPlanes[PlaneCount];
    mutable bool mDirty = true;
    ZylEngine::Math::Matrix mMatrix{true};
    ZylEngine::Math::Vector3 mViewPos;
    ZylEngine::Tools::RefPointer<Projection> mProjection;
};

} // namespace ZylGraphics
