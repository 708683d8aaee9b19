#include "ZylEngine/Math/EarClipping.h"

#include <algorithm>
#include <cmath>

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

/// The body of insideTriangle, which the library's own callers inline.
inline bool inside(const Vector2& a, const Vector2& b, const Vector2& c, float x, float y)
{
    const float first = (c.x - b.x) * (y - b.y) - (c.y - b.y) * (x - b.x);
    const float second = (a.x - c.x) * (y - c.y) - (a.y - c.y) * (x - c.x);
    const float third = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
    return first >= 0.0f && second >= 0.0f && third >= 0.0f;
}

} // namespace

bool insideTriangle(const Vector2& a, const Vector2& b, const Vector2& c, float x, float y)
{
    return inside(a, b, c, x, y);
}

namespace {

bool convex(const Vector2& a, const Vector2& b, const Vector2& c)
{
    return !((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) < 1e-10f);
}

/// The outline's points not yet cut off, bucketed by a uniform grid over their bounds, so that
/// the ear test visits the points near a corner rather than all of them. Points whose
/// coordinates are not finite sit in a list of their own that every test visits; a corner that
/// is not finite visits every point.
class PointGrid {
public:
    explicit PointGrid(const std::vector<Vector2>& contour) : mContour(contour), mCellOf(contour.size())
    {
        double left = INFINITY, right = -INFINITY, bottom = INFINITY, top = -INFINITY;
        for (const Vector2& p : contour) {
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
            const double cells = double(contour.size());
            mColumns = int(std::clamp(std::sqrt(cells * width / height), 1.0, cells));
            mRows = int(std::clamp(cells / mColumns, 1.0, cells));
            mLeft = left;
            mBottom = bottom;
            mCellWidth = width / mColumns;
            mCellHeight = height / mRows;
        }
        mCells.resize(size_t(mColumns) * size_t(mRows) + 1);
        for (size_t i = 0; i < contour.size(); ++i) {
            const Vector2& p = contour[i];
            mCellOf[i] = std::isfinite(p.x) && std::isfinite(p.y)
                             ? size_t(row(p.y)) * size_t(mColumns) + size_t(column(p.x))
                             : mCells.size() - 1;
            mCells[mCellOf[i]].push_back(int(i));
        }
    }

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
    int mColumns = 1, mRows = 1;
    double mLeft = 0.0, mBottom = 0.0, mCellWidth = 1.0, mCellHeight = 1.0;
};

} // namespace

bool snip(const std::vector<Vector2>& contour, int u, int v, int w, int n, const int* V)
{
    const Vector2& a = contour[size_t(V[u])];
    const Vector2& b = contour[size_t(V[v])];
    const Vector2& c = contour[size_t(V[w])];
    if (!convex(a, b, c))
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
// its neighbours and, when another point lay in it, while that point remains.
bool triangulate(const std::vector<Vector2>& contour, const std::function<void(int, int, int)>& emit)
{
    const int n = int(contour.size());
    if (n < 3)
        return false;
    // Why a corner is no ear: not convex, or the point that lay in it (-1: none, an ear).
    constexpr int Unknown = -3, NotConvex = -2;
    constexpr int Removed = -2; // `after` of a point cut off
    struct Corner {
        int next = 0;          // the following remaining point, counter-clockwise
        int before = -1;       // the neighbours when the corner was last found no ear
        int after = -1;
        int blocker = Unknown;
    };
    std::vector<Corner> ring(static_cast<size_t>(n));
    const bool counterClockwise = area(contour) > 0.0f;
    for (int i = 0; i < n; ++i) {
        const int following = i + 1 < n ? i + 1 : 0;
        if (counterClockwise)
            ring[size_t(i)].next = following;
        else
            ring[size_t(following)].next = i;
    }
    PointGrid grid(contour);
    auto noEar = [&](int u, int v, int w) {
        Corner& corner = ring[size_t(v)];
        if (corner.before == u && corner.after == w &&
            (corner.blocker == NotConvex || (corner.blocker >= 0 && ring[size_t(corner.blocker)].after != Removed)))
            return true;
        corner.before = u;
        corner.after = w;
        corner.blocker = convex(contour[size_t(u)], contour[size_t(v)], contour[size_t(w)]) ? grid.findOther(u, v, w)
                                                                                           : NotConvex;
        return corner.blocker != -1;
    };

    int nv = n;
    int count = 2 * nv;
    // The first corner visited is the one after the ring's last point.
    int u = counterClockwise ? n - 1 : 0;
    while (nv > 2) {
        if (count-- <= 0)
            return false;
        const int v = ring[size_t(u)].next;
        const int w = ring[size_t(v)].next;
        if (!noEar(u, v, w)) {
            emit(u, v, w);
            ring[size_t(u)].next = w;
            ring[size_t(v)].after = Removed;
            grid.remove(v);
            --nv;
            count = 2 * nv;
            u = w;
        } else {
            u = v;
        }
    }
    return true;
}

} // namespace ZylEngine::Math::EarClipping
