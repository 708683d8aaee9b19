#pragma once

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Math/Vector2.h"

#include <vector>

namespace ZylEngine::Math {

/// A 2D curve given by a control polygon, refined by uniform cubic B-spline
/// subdivision (both end points kept) and sampled as a function x(y). Reference counted;
/// callers hold it through owning pointers.
class Spline2 : public Base::RefCounted {
public:
    Spline2() = default;
    Spline2(const Spline2& o) = default;
    Spline2& operator=(const Spline2& o) = default;
    ~Spline2() override = default;

    /// Removes all control points (the tessellated list is not touched).
    void clear() { mPoints.clear(); }
    void addPoint(const Vector2& p) { mPoints.push_back(p); }
    /// Inserts p before the point at index (index = size appends; a larger index appends).
    void insertPoint(unsigned int index, const Vector2& p);
    /// Removes the point at index; an invalid index changes nothing.
    void removePoint(unsigned int index);
    const std::vector<Vector2>& getPointList() const { return mPoints; }
    void setPoints(const std::vector<Vector2>& points) { mPoints = points; }

    /// Rebuilds the tessellated list with `levels` subdivision steps ((c - 1)·2^levels + 1
    /// entries for c control points) and returns it. No control points give an empty list;
    /// a negative level count counts as 0; levels above 20 count as 20.
    std::vector<Vector2>& tessellate(int levels);
    std::vector<Vector2>& getTessellatePointList() { return mTessellated; }
    const std::vector<Vector2>& getTessellatePointList() const { return mTessellated; }

    /// The x of the tessellated curve at height y (the curve is expected to rise in y).
    float sampleY(float y) const;

private:
    std::vector<Vector2> mPoints;
    std::vector<Vector2> mTessellated;
};

} // namespace ZylEngine::Math
