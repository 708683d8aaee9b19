#include "ZylEngine/Math/EarClipping.h"

namespace ZylEngine::Math::EarClipping {

float area(const std::vector<Vector2>& contour)
{
    const size_t n = contour.size();
    float sum = 0.0f;
    for (size_t q = 0, p = n - 1; q < n; p = q++)
        sum += contour[p].x * contour[q].y - contour[q].x * contour[p].y;
    return sum * 0.5f;
}

bool insideTriangle(const Vector2& a, const Vector2& b, const Vector2& c, float x, float y)
{
    const float first = (c.x - b.x) * (y - b.y) - (c.y - b.y) * (x - b.x);
    const float second = (a.x - c.x) * (y - c.y) - (a.y - c.y) * (x - c.x);
    const float third = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
    return first >= 0.0f && second >= 0.0f && third >= 0.0f;
}

bool snip(const std::vector<Vector2>& contour, int u, int v, int w, int n, const int* V)
{
    const Vector2& a = contour[size_t(V[u])];
    const Vector2& b = contour[size_t(V[v])];
    const Vector2& c = contour[size_t(V[w])];
    if ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) < 1e-10f)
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

bool triangulate(const std::vector<Vector2>& contour, const std::function<void(int, int, int)>& emit)
{
    const int n = int(contour.size());
    if (n < 3)
        return false;
    std::vector<int> V(static_cast<size_t>(n));
    const bool counterClockwise = area(contour) > 0.0f;
    for (int i = 0; i < n; ++i)
        V[size_t(i)] = counterClockwise ? i : n - 1 - i;

    int nv = n;
    int count = 2 * nv;
    for (int v = nv - 1; nv > 2;) {
        if (count-- <= 0)
            return false;
        int u = v;
        if (u >= nv)
            u = 0;
        v = u + 1;
        if (v >= nv)
            v = 0;
        int w = v + 1;
        if (w >= nv)
            w = 0;
        if (snip(contour, u, v, w, nv, V.data())) {
            emit(V[size_t(u)], V[size_t(v)], V[size_t(w)]);
            for (int s = v, t = v + 1; t < nv; ++s, ++t)
                V[size_t(s)] = V[size_t(t)];
            --nv;
            count = 2 * nv;
        }
    }
    return true;
}

} // namespace ZylEngine::Math::EarClipping
