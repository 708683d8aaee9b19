#pragma once

#include <cmath>
#include <vector>

#include "ZylEngine/Base/RefCounted.h"

namespace ZylEngine::Math {

/// A curve through control points of any type T with `T + T` and `T * float`, refined by
/// uniform cubic B-spline subdivision. Callers fill `mPoints` and set `mClosed` directly.
/// An open spline keeps its first and last control point; a closed one wraps its neighbours
/// around the ends and repeats its first tessellated point at the end.
template <class T>
class Spline : public Base::RefCounted {
public:
    Spline() = default;
    Spline(const Spline& other) = default;
    Spline& operator=(const Spline& other) = default;
    ~Spline() override = default;

    /// Rebuilds `mTessellatedPoints` with `levels` subdivision passes and returns it: an open
    /// spline of n points gives (n - 1) * 2^levels + 1 points, a closed one n * 2^levels + 1.
    /// No control points give an empty list; a negative level count counts as 0.
    std::vector<T>& tessellate(int levels)
    {
        if (levels < 0)
            levels = 0;
        std::vector<T>& out = mTessellatedPoints;
        const int count = int(mPoints.size());
        if (count == 0) {
            out.clear();
            return out;
        }
        const int step0 = int(std::ldexp(1.0, levels));
        const int ends = mClosed ? 0 : 1;
        out.resize(size_t((count - ends) * step0 + ends));
        for (int i = 0; i < count; ++i)
            out[size_t(i * step0)] = mPoints[size_t(i)];

        const int size = int(out.size());
        for (int level = levels; level >= 1; --level) {
            const int step = 1 << level;
            const int half = step / 2;
            for (int j = half; j < size; j += step)
                out[size_t(j)] = (getPoint(out, j - half) + getPoint(out, j + half)) * 0.5f;
            for (int j = 0; j < size; j += step) {
                if (!mClosed && (j - half < 0 || j + half >= size))
                    continue;
                out[size_t(j)] = (getPoint(out, j) + (getPoint(out, j - half) + getPoint(out, j + half)) * 0.5f) * 0.5f;
            }
        }
        if (mClosed)
            out.push_back(out.front());
        return out;
    }

    /// A copy of the list's point at the index brought into range: wrapped once for a closed
    /// spline, clamped to the ends for an open one.
    T getPoint(const std::vector<T>& points, int index) const
    {
        const int size = int(points.size());
        if (mClosed) {
            if (index < 0)
                index += size;
            else if (index >= size)
                index -= size;
        } else {
            index = index < 0 ? 0 : (index >= size ? size - 1 : index);
        }
        return points[size_t(index)];
    }

    std::vector<T> mPoints;
    std::vector<T> mTessellatedPoints;
    bool mClosed = false;
};

} // namespace ZylEngine::Math
