// Spline2 and Spline3.
#include "ZylEngine/Math/Spline2.h"
#include "ZylEngine/Math/Spline3.h"

#include <iterator>

namespace ZylEngine::Math {

namespace {
// Bounds the doubling: 20 levels already put 2^20 steps between two points.
constexpr int MaxLevels = 20;

int boundedLevels(int levels)
{
    if (levels < 0)
        return 0;
    return levels > MaxLevels ? MaxLevels : levels;
}
} // namespace

// ---------------------------------------------------------------------------- Spline2

void Spline2::insertPoint(unsigned int index, const Vector2& p)
{
    if (index >= mPoints.size())
        mPoints.push_back(p);
    else
        mPoints.insert(mPoints.begin() + index, p);
}

void Spline2::removePoint(unsigned int index)
{
    if (index < mPoints.size())
        mPoints.erase(mPoints.begin() + index);
}

// Rebuilds the curve that sampleY reads. insertPoint and removePoint leave the old curve in place,
// so call this after editing points.
std::vector<Vector2>& Spline2::tessellate(int levels)
{
    mTessellated.clear();
    const size_t count = mPoints.size();
    if (count == 0)
        return mTessellated;
    const int n = boundedLevels(levels);
    const size_t spacing = size_t(1) << n;
    // For 3 points and 2 levels the spacing is 4 and the size 9, with the points at 0, 4 and 8.
    const size_t size = (count - 1) * spacing + 1;
    mTessellated.assign(size, Vector2());
    for (size_t i = 0; i < count; ++i)
        mTessellated[i * spacing] = mPoints[i];

    std::vector<Vector2>& t = mTessellated;
    // From the widest gap to the narrowest: fill in the midpoints, then pull each older point
    // halfway toward the middle of its new neighbours. Values 0, 4, 0 get midpoints of 2, and the
    // 4 becomes 3. The two ends lack a neighbour and stay put.
    for (int k = n; k >= 1; --k) {
        const size_t s = size_t(1) << k;
        const size_t h = s / 2;
        for (size_t j = h; j < size; j += s)
            if (j + h < size)
                t[j] = (t[j - h] + t[j + h]) * 0.5f;
        for (size_t i = 0; i < size; i += s)
            if (i >= h && i + h < size)
                t[i] = ((t[i - h] + t[i + h]) * 0.5f + t[i]) * 0.5f;
    }
    return mTessellated;
}

float Spline2::sampleY(float y) const
{
    const std::vector<Vector2>& t = mTessellated;
    if (t.size() < 2)
        return 0.0f;
    if (y <= t.front().y)
        return t.front().x;
    if (y >= t.back().y)
        return t.back().x;
    // The first point at or above y ends the search, so a.y is below y and the division does not
    // meet 0.
    for (size_t i = 1; i < t.size(); ++i) {
        if (t[i].y >= y) {
            const Vector2& a = t[i - 1];
            const Vector2& b = t[i];
            return a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y);
        }
    }
    // Only a NaN leads here, since otherwise the last point ends the loop.
    return 0.0f;
}

// ---------------------------------------------------------------------------- Spline3

Spline3::PointMap& Spline3::tessellate(int levels)
{
    mTessellated.clear();
    if (mPoints.size() < 2)
        return mTessellated;
    mTessellated = mPoints;
    const int n = boundedLevels(levels);
    // Each pass keeps the old points and adds one halfway between neighbours, so 3 points become
    // 5, then 9. Keys arrive in rising order, which makes the end the right hint.
    for (int step = 0; step < n; ++step) {
        PointMap refined;
        for (auto it = mTessellated.begin(); it != mTessellated.end(); ++it) {
            refined.emplace_hint(refined.end(), it->first, it->second);
            auto next = std::next(it);
            if (next != mTessellated.end())
                refined.emplace_hint(refined.end(), (it->first + next->first) * 0.5,
                                     (it->second + next->second) * 0.5f);
        }
        mTessellated.swap(refined);
    }
    return mTessellated;
}

Vector3 Spline3::sample(double time) const
{
    if (mTessellated.size() < 2)
        return Vector3();
    if (time <= mTessellated.begin()->first)
        return mTessellated.begin()->second;
    if (time >= mTessellated.rbegin()->first)
        return mTessellated.rbegin()->second;
    // With a time strictly between the first and last keys, both neighbours exist. The differences
    // are taken in double, so large times keep their precision.
    const auto after = mTessellated.upper_bound(time);
    const auto before = std::prev(after);
    const float f = static_cast<float>((time - before->first) / (after->first - before->first));
    return before->second + (after->second - before->second) * f;
}

} // namespace ZylEngine::Math
