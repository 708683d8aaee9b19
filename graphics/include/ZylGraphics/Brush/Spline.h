#pragma once

#include <vector>

#include "ZylEngine/Math/Spline.h"

namespace ZylGraphics {

/// The engine's spline with the spline fonts' fixed refinement: three levels of subdivision,
/// 8 points per control segment.
template <class T>
class Spline : public ZylEngine::Math::Spline<T> {
public:
    static constexpr int Levels = 3;
    static constexpr int PointsPerSegment = 1 << Levels;

    Spline() = default;
    explicit Spline(bool closed) { this->mClosed = closed; }
    Spline(const Spline& other) = default;
    Spline& operator=(const Spline& other) = default;
    ~Spline() override = default;

    void addPoint(const T& point) { this->mPoints.push_back(point); }
    void clear() { this->mPoints.clear(); }
    const std::vector<T>& getPointList() const { return this->mPoints; }
    void setClosed(bool closed) { this->mClosed = closed; }
    bool getClosed() const { return this->mClosed; }

    /// Rebuilds and returns the tessellated points.
    const std::vector<T>& tessellate() { return ZylEngine::Math::Spline<T>::tessellate(Levels); }
    const std::vector<T>& getTessellatePointList() const { return this->mTessellatedPoints; }
};

} // namespace ZylGraphics
