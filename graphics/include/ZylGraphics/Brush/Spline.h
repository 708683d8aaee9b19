#pragma once

#include <vector>

#include "ZylEngine/Base/RefCounted.h"

namespace ZylGraphics {

/// A curve through control points of any type with `+` and `* float`, refined by three levels
/// of cubic B-spline subdivision into 8 points per control segment. A closed spline wraps
/// around and repeats its first tessellated point at the end; an open one keeps its end points.
template <class T>
class Spline : public ZylEngine::Base::RefCounted {
public:
    static constexpr int PointsPerSegment = 8;

    Spline() = default;
    explicit Spline(bool closed) : mClosed(closed) {}
    Spline(const Spline& other) = default;
    Spline& operator=(const Spline& other) = default;
    ~Spline() override = default;

    void addPoint(const T& point) { mPoints.push_back(point); }
    void clear() { mPoints.clear(); }
    const std::vector<T>& getPointList() const { return mPoints; }
    void setClosed(bool closed) { mClosed = closed; }
    bool getClosed() const { return mClosed; }

    /// Rebuilds and returns the tessellated points.
    const std::vector<T>& tessellate()
    {
        const int count = int(mPoints.size());
        mTessellated.clear();
        if (count == 0)
            return mTessellated;
        const int size = mClosed ? count * PointsPerSegment : (count - 1) * PointsPerSegment + 1;
        mTessellated.assign(size_t(size), T());
        for (int i = 0; i < count; ++i)
            mTessellated[size_t(i * PointsPerSegment)] = mPoints[size_t(i)];

        for (int step = PointsPerSegment; step >= 2; step /= 2) {
            const int half = step / 2;
            for (int j = half; j < size; j += step)
                mTessellated[size_t(j)] = (sample(j - half) + sample(j + half)) * 0.5f;
            for (int k = 0; k < size; k += step) {
                if (!mClosed && (k - half < 0 || k + half >= size))
                    continue;
                mTessellated[size_t(k)] = (sample(k) + (sample(k - half) + sample(k + half)) * 0.5f) * 0.5f;
            }
        }
        if (mClosed)
            mTessellated.push_back(mTessellated.front());
        return mTessellated;
    }

    const std::vector<T>& getTessellatePointList() const { return mTessellated; }

private:
    const T& sample(int index) const
    {
        const int size = int(mTessellated.size());
        if (mClosed) {
            if (index < 0)
                index += size;
            else if (index >= size)
                index -= size;
        } else {
            index = index < 0 ? 0 : (index >= size ? size - 1 : index);
        }
        return mTessellated[size_t(index)];
    }

    std::vector<T> mPoints;
    std::vector<T> mTessellated;
    bool mClosed = false;
};

} // namespace ZylGraphics
