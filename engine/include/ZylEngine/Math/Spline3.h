#pragma once

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Math/Vector3.h"

#include <map>

namespace ZylEngine::Math {

/// A 3D path keyed by time, refined by inserting midpoints and sampled by
/// linear interpolation. Reference counted; callers hold it through owning pointers.
class Spline3 : public Base::RefCounted {
public:
    using PointMap = std::map<double, Vector3>;

    Spline3() = default;
    Spline3(const Spline3& o) = default;
    Spline3& operator=(const Spline3& o) = default;
    ~Spline3() override = default;

    /// Removes all control points (the tessellated map is not touched).
    void clear() { mPoints.clear(); }
    /// points[time] := p, replacing a point at the same time.
    void addPoint(const Vector3& p, double time) { mPoints[time] = p; }
    /// Removes the point at exactly that time, if any.
    void removePoint(double time) { mPoints.erase(time); }
    const PointMap& getPointList() const { return mPoints; }
    void setPoints(const PointMap& points) { mPoints = points; }

    /// Rebuilds the tessellated map with `levels` midpoint steps and returns it; fewer than
    /// 2 control points leave it empty. A negative count counts as 0, above 20 as 20.
    PointMap& tessellate(int levels);
    PointMap& getTessellatePointList() { return mTessellated; }
    const PointMap& getTessellatePointList() const { return mTessellated; }

    /// The interpolated point of the tessellated map at a time ((0, 0, 0) with fewer than 2
    /// entries, so also before any tessellate).
    Vector3 sample(double time) const;

private:
    PointMap mPoints;
    PointMap mTessellated;
};

} // namespace ZylEngine::Math
