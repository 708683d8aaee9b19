#include "ZylGraphics/Brush/SplineFontGlyph.h"

#include "ZylGraphics/Brush/Brush.h"

using ZylEngine::Math::Color;
using ZylEngine::Math::Vector2;

namespace ZylGraphics {

void SplineFontGlyph::addSpline(const SplineFontSpline& spline)
{
    mSplines.push_back(spline);
    mDirty = true;
}

const std::vector<GlyphTriangle>& SplineFontGlyph::getTriangleList() const
{
    if (mDirty)
        updateTriangleList();
    return mTriangles;
}

void SplineFontGlyph::updateTriangleList() const
{
    mTriangles.clear();
    for (const SplineFontSpline& spline : mSplines)
        addSplineTriangles(spline);
    mDirty = false;
}

void SplineFontGlyph::addSplineTriangles(const SplineFontSpline& spline) const
{
    SplineFontSpline outline(spline);
    const std::vector<SplineFontPoint>& points = outline.tessellate();
    std::vector<Vector2> contour;
    contour.reserve(points.size());
    for (const SplineFontPoint& point : points)
        contour.push_back(point.position);
    // A closed outline repeats its first point at the end; the repeated corner would sit on
    // every ear that touches it and leave the last piece of the polygon uncut.
    if (contour.size() > 1 && contour.front() == contour.back())
        contour.pop_back();
    process(contour, mTriangles);
}

float SplineFontGlyph::area(const std::vector<Vector2>& contour)
{
    const size_t n = contour.size();
    float sum = 0.0f;
    for (size_t q = 0, p = n - 1; q < n; p = q++)
        sum += contour[p].x * contour[q].y - contour[q].x * contour[p].y;
    return sum * 0.5f;
}

bool SplineFontGlyph::insideTriangle(const GlyphTriangle& t, float x, float y)
{
    const float cbx = t.c.x - t.b.x, cby = t.c.y - t.b.y;
    const float acx = t.a.x - t.c.x, acy = t.a.y - t.c.y;
    const float bax = t.b.x - t.a.x, bay = t.b.y - t.a.y;
    const float pbx = x - t.b.x, pby = y - t.b.y;
    const float pcx = x - t.c.x, pcy = y - t.c.y;
    const float pax = x - t.a.x, pay = y - t.a.y;
    const float first = cbx * pby - cby * pbx;
    const float second = acx * pcy - acy * pcx;
    const float third = bax * pay - bay * pax;
    return first >= 0.0f && second >= 0.0f && third >= 0.0f;
}

bool SplineFontGlyph::snip(const std::vector<Vector2>& contour, int u, int v, int w, int n, const int* V)
{
    const Vector2& a = contour[size_t(V[u])];
    const Vector2& b = contour[size_t(V[v])];
    const Vector2& c = contour[size_t(V[w])];
    if ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) < 1e-10f)
        return false;
    const GlyphTriangle triangle(a, b, c);
    for (int p = 0; p < n; ++p) {
        if (p == u || p == v || p == w)
            continue;
        const Vector2& point = contour[size_t(V[p])];
        if (insideTriangle(triangle, point.x, point.y))
            return false;
    }
    return true;
}

bool SplineFontGlyph::process(const std::vector<Vector2>& contour, std::vector<GlyphTriangle>& triangles)
{
    const int n = int(contour.size());
    if (n < 3)
        return false;
    std::vector<int> V(static_cast<size_t>(n));
    if (area(contour) > 0.0f) {
        for (int i = 0; i < n; ++i)
            V[size_t(i)] = i;
    } else {
        for (int i = 0; i < n; ++i)
            V[size_t(i)] = n - 1 - i;
    }

    int nv = n;
    int count = 2 * nv;
    for (int v = nv - 1; nv > 2;) {
        if (count <= 0)
            return false;
        --count;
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
            triangles.emplace_back(contour[size_t(V[size_t(u)])], contour[size_t(V[size_t(v)])],
                                   contour[size_t(V[size_t(w)])]);
            for (int s = v, t = v + 1; t < nv; ++s, ++t)
                V[size_t(s)] = V[size_t(t)];
            --nv;
            count = 2 * nv;
        }
    }
    return true;
}

void SplineFontGlyph::draw(Brush& brush, const Vector2& position, float scale) const
{
    const std::vector<GlyphTriangle>& triangles = getTriangleList();
    const Vector2 none(0.0f, 0.0f);
    const Color white(1.0f, 1.0f, 1.0f, 1.0f);
    brush.beginTriangles();
    for (const GlyphTriangle& t : triangles) {
        brush.addTriangleVertex(t.a * scale + position, none, white);
        brush.addTriangleVertex(t.c * scale + position, none, white);
        brush.addTriangleVertex(t.b * scale + position, none, white);
    }
    brush.endTriangles();
}

} // namespace ZylGraphics
