#include "ZylEngine/Math/EarClipping.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace ZylEngine::Math::EarClipping {

float area(const std::vector<Vector2>& contour)
{
    const size_t n = contour.size();
    float sum = 0.0f;
    for (size_t q = 0, p = n - 1; q < n; p = q++)
        sum += contour[p].x * contour[q].y - contour[q].x * contour[p].y;
    return sum * 0.5f;
}

namespace {

/// Twice the signed area of the triangle a, b, c (positive when it turns left at b), worked out
/// in double precision about a. Mended: it was worked out in float, where the corners of a dense
/// outline (points a few hundredths apart at coordinates in the hundreds) come out with the
/// wrong sign or none; in double the differences of float coordinates of like size and their
/// products are exact, so the sign is that of the points as stored.
inline double turn(const Vector2& a, const Vector2& b, const Vector2& c)
{
    return (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
}

/// The body of insideTriangle, which the library's own callers inline.
inline bool inside(const Vector2& a, const Vector2& b, const Vector2& c, float x, float y)
{
    const Vector2 p(x, y);
    return turn(b, c, p) >= 0.0 && turn(c, a, p) >= 0.0 && turn(a, b, p) >= 0.0;
}

} // namespace

bool insideTriangle(const Vector2& a, const Vector2& b, const Vector2& c, float x, float y)
{
    return inside(a, b, c, x, y);
}

namespace {

/// Which way the corner a, b, c turns. Mended: a corner was convex only with a float cross
/// product of at least 1e-10, so a dense outline's corners that make no turn, or turn a little
/// either way by rounding, were never ears and the walk gave up with part of the polygon uncut.
/// A corner with a coordinate that is not finite counts as convex, as it did.
enum class Turn { Right, None, Left };

Turn turnOf(const Vector2& a, const Vector2& b, const Vector2& c)
{
    const double twice = turn(a, b, c);
    return twice < 0.0 ? Turn::Right : twice == 0.0 ? Turn::None : Turn::Left;
}

/// The outline's points not yet cut off, bucketed by a uniform grid over their bounds, so that
/// the ear test visits the points near a corner rather than all of them. Points whose
/// coordinates are not finite sit in a list of their own that every test visits; a corner that
/// is not finite visits every point.
class PointGrid {
public:
    /// The grid of the given points of the contour.
    PointGrid(const std::vector<Vector2>& contour, const std::vector<int>& points)
        : mContour(contour), mCellOf(contour.size()), mCount(points.size())
    {
        double left = INFINITY, right = -INFINITY, bottom = INFINITY, top = -INFINITY;
        for (int i : points) {
            const Vector2& p = contour[size_t(i)];
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                continue;
            left = std::min(left, double(p.x));
            right = std::max(right, double(p.x));
            bottom = std::min(bottom, double(p.y));
            top = std::max(top, double(p.y));
        }
        if (left <= right) {
            // About one point per cell, the cells square where the bounds allow.
            const double width = std::max(right - left, 1e-30), height = std::max(top - bottom, 1e-30);
            const double cells = double(points.size());
            mColumns = int(std::clamp(std::sqrt(cells * width / height), 1.0, cells));
            mRows = int(std::clamp(cells / mColumns, 1.0, cells));
            mLeft = left;
            mBottom = bottom;
            mCellWidth = width / mColumns;
            mCellHeight = height / mRows;
        }
        mCells.resize(size_t(mColumns) * size_t(mRows) + 1);
        for (int i : points) {
            const Vector2& p = contour[size_t(i)];
            mCellOf[size_t(i)] = std::isfinite(p.x) && std::isfinite(p.y)
                                     ? size_t(row(p.y)) * size_t(mColumns) + size_t(column(p.x))
                                     : mCells.size() - 1;
            mCells[mCellOf[size_t(i)]].push_back(i);
        }
    }

    /// How many points the grid was made for.
    size_t count() const { return mCount; }

    void remove(int point)
    {
        std::vector<int>& cell = mCells[mCellOf[size_t(point)]];
        const auto found = std::find(cell.begin(), cell.end(), point);
        *found = cell.back();
        cell.pop_back();
    }

    /// A point other than the corners a, b, c that lies in or on their triangle, or -1.
    int findOther(int a, int b, int c) const
    {
        const Vector2& pa = mContour[size_t(a)];
        const Vector2& pb = mContour[size_t(b)];
        const Vector2& pc = mContour[size_t(c)];
        auto find = [&](const std::vector<int>& cell) {
            for (int p : cell) {
                if (p == a || p == b || p == c)
                    continue;
                const Vector2& point = mContour[size_t(p)];
                if (inside(pa, pb, pc, point.x, point.y))
                    return p;
            }
            return -1;
        };
        if (const int found = find(mCells.back()); found >= 0)
            return found;
        const float xs[3] = {pa.x, pb.x, pc.x}, ys[3] = {pa.y, pb.y, pc.y};
        for (int i = 0; i < 3; ++i)
            if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) {
                for (size_t cell = 0; cell + 1 < mCells.size(); ++cell)
                    if (const int found = find(mCells[cell]); found >= 0)
                        return found;
                return -1;
            }
        // One cell of margin on each side covers points that rounding puts on an edge.
        const int x0 = std::max(column(*std::min_element(xs, xs + 3)) - 1, 0);
        const int x1 = std::min(column(*std::max_element(xs, xs + 3)) + 1, mColumns - 1);
        const int y0 = std::max(row(*std::min_element(ys, ys + 3)) - 1, 0);
        const int y1 = std::min(row(*std::max_element(ys, ys + 3)) + 1, mRows - 1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (const int found = find(mCells[size_t(y) * size_t(mColumns) + size_t(x)]); found >= 0)
                    return found;
        return -1;
    }

private:
    int column(float x) const { return int(std::clamp((double(x) - mLeft) / mCellWidth, 0.0, double(mColumns - 1))); }
    int row(float y) const { return int(std::clamp((double(y) - mBottom) / mCellHeight, 0.0, double(mRows - 1))); }

    const std::vector<Vector2>& mContour;
    std::vector<size_t> mCellOf;
    std::vector<std::vector<int>> mCells;
    size_t mCount = 0;
    int mColumns = 1, mRows = 1;
    double mLeft = 0.0, mBottom = 0.0, mCellWidth = 1.0, mCellHeight = 1.0;
};

} // namespace

bool snip(const std::vector<Vector2>& contour, int u, int v, int w, int n, const int* V)
{
    const Vector2& a = contour[size_t(V[u])];
    const Vector2& b = contour[size_t(V[v])];
    const Vector2& c = contour[size_t(V[w])];
    if (turnOf(a, b, c) != Turn::Left)
        return false;
    for (int p = 0; p < n; ++p) {
        if (p == u || p == v || p == w)
            continue;
        const Vector2& point = contour[size_t(V[p])];
        if (insideTriangle(a, b, c, point.x, point.y))
            return false;
    }
    return true;
}

// Mended: the walk kept the remaining points in an array, shifted it down for every ear and
// tested each candidate against every remaining point, so a filled spline of 20,000 handles
// (160,000 outline points) took about a minute. The walk below visits the corners in the same
// order and takes the same ears (a corner is an ear by the same test against the same points),
// with the remaining points in a ring, the test asking only the grid cells near the corner, and
// each point remembering why its corner was no ear: the answer stands while the corner keeps
// its neighbours and, when another point lay in it, while that point remains. (Corners that
// make no turn, cut once no other ear is left, are the walk's own: the array walk gave up there.)
bool triangulate(const std::vector<Vector2>& contour, const std::function<void(int, int, int)>& emit)
{
    const int n = int(contour.size());
    if (n < 3)
        return false;
    // Why a corner is no ear: it turns right, it makes no turn (while such corners are not
    // cut), or the point that lay in it (-1: none, an ear).
    constexpr int Unknown = -4, NotConvex = -3, Flat = -2;
    constexpr int Removed = -2; // `after` of a point cut off
    struct Corner {
        int next = 0;          // the following remaining point, counter-clockwise
        int before = -1;       // the neighbours when the corner was last found no ear
        int after = -1;
        int blocker = Unknown;
    };
    std::vector<Corner> ring(static_cast<size_t>(n));
    // Mended: the way round was told by the float sum of area(), which a dense outline's
    // rounding can turn; the sum is taken in double here.
    double twiceArea = 0.0;
    for (int q = 0, p = n - 1; q < n; p = q++)
        twiceArea += double(contour[size_t(p)].x) * contour[size_t(q)].y - double(contour[size_t(q)].x) * contour[size_t(p)].y;
    const bool counterClockwise = twiceArea > 0.0;
    for (int i = 0; i < n; ++i) {
        const int following = i + 1 < n ? i + 1 : 0;
        if (counterClockwise)
            ring[size_t(i)].next = following;
        else
            ring[size_t(following)].next = i;
    }
    std::vector<int> remaining(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        remaining[size_t(i)] = i;
    std::optional<PointGrid> grid(std::in_place, contour, remaining);
    // Whether corners that make no turn (points on one line, or a point given twice) are cut off
    // too, as triangles of no area: only once two rounds found no other ear, so an outline that
    // is cut whole without them is cut as it was. No point need be tested against such a corner:
    // the edge that replaces its two lies on them, so the outline stays as simple as it was.
    bool flatEars = false;
    auto noEar = [&](int u, int v, int w) {
        Corner& corner = ring[size_t(v)];
        if (corner.before == u && corner.after == w &&
            (corner.blocker == NotConvex || (corner.blocker == Flat && !flatEars) ||
             (corner.blocker >= 0 && ring[size_t(corner.blocker)].after != Removed)))
            return true;
        corner.before = u;
        corner.after = w;
        switch (turnOf(contour[size_t(u)], contour[size_t(v)], contour[size_t(w)])) {
        case Turn::Right:
            corner.blocker = NotConvex;
            break;
        case Turn::None:
            corner.blocker = flatEars ? -1 : Flat;
            break;
        case Turn::Left:
            corner.blocker = grid->findOther(u, v, w);
            break;
        }
        return corner.blocker != -1;
    };

    int nv = n;
    int count = 2 * nv;
    // The first corner visited is the one after the ring's last point.
    int u = counterClockwise ? n - 1 : 0;
    while (nv > 2) {
        if (count-- <= 0) {
            // An outline with no area (all on one line) has nothing to cut.
            if (flatEars || !std::isfinite(twiceArea) || twiceArea == 0.0)
                return false;
            flatEars = true;
            count = 2 * nv;
        }
        const int v = ring[size_t(u)].next;
        const int w = ring[size_t(v)].next;
        if (!noEar(u, v, w)) {
            emit(u, v, w);
            ring[size_t(u)].next = w;
            ring[size_t(v)].after = Removed;
            grid->remove(v);
            --nv;
            // Mended: the grid kept the cells made for the whole outline, so once most points
            // were cut off the few left sat far apart and each test of a long ear walked
            // thousands of empty cells. It is made anew over the points left when they are
            // down to a quarter (which changes no answer, only how fast it is found).
            if (size_t(nv) * 4 < grid->count() && nv >= 64) {
                remaining.clear();
                for (int k = 0, at = w; k < nv; ++k, at = ring[size_t(at)].next)
                    remaining.push_back(at);
                grid.emplace(contour, remaining);
            }
            count = 2 * nv;
            u = w;
        } else {
            u = v;
        }
    }
    return true;
}

} // namespace ZylEngine::Math::EarClipping
