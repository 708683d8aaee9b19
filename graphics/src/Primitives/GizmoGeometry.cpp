/*
 * Collects coloured points, lines and triangles on the CPU, tracks their bounding box and writes
 * them into one vertex buffer. begin empties the lists and the box; the add functions then append
 * shapes, with compound shapes such as cones, spheres and axes broken down into addLine and
 * addTriangle. upload finally lays out points, lines and triangles in that order and fills one
 * render op for each group. The box lives either inside the object or with an owner, and is
 * reached through mBounds in both cases.
 */
#include "ZylGraphics/Primitives/GizmoGeometry.h"

#include <cmath>

#include "ZylEngine/Math/MathFunctions.h"
#include "ZylGraphics/Render/BufferManager.h"

namespace ZylGraphics {

using ZylEngine::Math::AABB;
using ZylEngine::Math::Color;
using ZylEngine::Math::Quaternion;
using ZylEngine::Math::Vector2;
using ZylEngine::Math::Vector3;

namespace {

const Color Red(1.0f, 0.0f, 0.0f, 1.0f);
const Color Green(0.0f, 1.0f, 0.0f, 1.0f);
const Color Blue(0.0f, 0.0f, 1.0f, 1.0f);

Color blend(const Color& top, const Color& bottom, float t)
{
    return top * t + bottom * (1.0f - t);
}

Quaternion rotationX(float angle)
{
    Quaternion q;
    q.setRotationX(angle);
    return q;
}

Quaternion rotationZ(float angle)
{
    Quaternion q;
    q.setRotationZ(angle);
    return q;
}

} // namespace

GizmoGeometry::GizmoGeometry() : mBounds(&mOwnBounds) {}

// The caller's box is held by address and written by the add calls, so it must outlive this
// object.
GizmoGeometry::GizmoGeometry(AABB& bounds) : mBounds(&bounds) {}

// A copy gets the other's current box by value and points at its own member; copying the pointer
// would tie both objects to one box.
GizmoGeometry::GizmoGeometry(const GizmoGeometry& other)
    : points(other.points), lines(other.lines), triangles(other.triangles), mOwnBounds(*other.mBounds),
      mBounds(&mOwnBounds)
{
}

// The box is copied through mBounds rather than by changing the pointer, so a target bound to an
// outside box stays bound to it and that box receives the new values.
GizmoGeometry& GizmoGeometry::operator=(const GizmoGeometry& other)
{
    if (this != &other) {
        points = other.points;
        lines = other.lines;
        triangles = other.triangles;
        *mBounds = *other.mBounds;
    }
    return *this;
}

void GizmoGeometry::begin()
{
    points.clear();
    lines.clear();
    triangles.clear();
    mBounds->reset();
}

void GizmoGeometry::addPoint(const Vector3& p, const Color& c)
{
    points.push_back(GizmoPoint{p, c});
    mBounds->extend(p);
}

void GizmoGeometry::addLine(const Vector3& a, const Vector3& b, const Color& c)
{
    lines.push_back(GizmoLine{a, b, c});
    mBounds->extend(a);
    mBounds->extend(b);
}

// The shorter overloads fill in default texture coordinates or one colour for all corners and end
// in the nine-value overload, the one place that stores a triangle and extends the box.
void GizmoGeometry::addTriangle(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Color& c)
{
    addTriangle(p0, p1, p2, Vector2(), Vector2(), Vector2(), c, c, c);
}

void GizmoGeometry::addTriangle(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Color& c0,
                                const Color& c1, const Color& c2)
{
    addTriangle(p0, p1, p2, Vector2(), Vector2(), Vector2(), c0, c1, c2);
}

void GizmoGeometry::addTriangle(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector2& t0,
                                const Vector2& t1, const Vector2& t2, const Color& c)
{
    addTriangle(p0, p1, p2, t0, t1, t2, c, c, c);
}

void GizmoGeometry::addTriangle(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector2& t0,
                                const Vector2& t1, const Vector2& t2, const Color& c0, const Color& c1,
                                const Color& c2)
{
    triangles.push_back(GizmoTriangle{{p0, p1, p2}, {t0, t1, t2}, {c0, c1, c2}});
    mBounds->extend(p0);
    mBounds->extend(p1);
    mBounds->extend(p2);
}

// p3 lies opposite p0, so the corners go row by row, not round the edge. Both triangles share the
// diagonal p1 to p2 and run it in opposite directions, which gives them the same winding.
void GizmoGeometry::addQuad(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3,
                            const Color& c)
{
    const Vector2 t0(0.0f, 0.0f), t1(1.0f, 0.0f), t2(0.0f, 1.0f), t3(1.0f, 1.0f);
    addTriangle(p0, p2, p1, t0, t2, t1, c);
    addTriangle(p1, p2, p3, t1, t2, t3, c);
}

void GizmoGeometry::addAABBLines(const AABB& box, const Color& c)
{
    const Vector3& lo = box.getMin();
    const Vector3& hi = box.getMax();
    // A digit picks the maximum for 1 and the minimum for 0, in x y z order: "110" is (hi.x, hi.y,
    // lo.z).
    auto corner = [&](const char* xyz) {
        return Vector3(xyz[0] == '1' ? hi.x : lo.x, xyz[1] == '1' ? hi.y : lo.y, xyz[2] == '1' ? hi.z : lo.z);
    };
    // Four edges round the minimum z side, four round the maximum z side, then the four that join
    // them.
    static const char* const edges[12][2] = {{"000", "010"}, {"010", "110"}, {"110", "100"}, {"100", "000"},
                                             {"111", "011"}, {"011", "001"}, {"001", "101"}, {"101", "111"},
                                             {"000", "001"}, {"010", "011"}, {"110", "111"}, {"100", "101"}};
    for (const auto& edge : edges)
        addLine(corner(edge[0]), corner(edge[1]), c);
}

void GizmoGeometry::addRing(const Vector3& centre, float radius, const Quaternion& rotation, const Color& c)
{
    auto point = [&](int i) {
        // One step is 1/32 of a turn, 11.25 degrees; i = 32 comes back to the start, so the last
        // line closes the ring.
        const float a = float(i) * 0.03125f * ZylEngine::Math::Pi * 2.0f;
        return centre + rotation.rotate(Vector3(radius * std::sin(a), 0.0f, radius * std::cos(a)));
    };
    for (int i = 0; i < 32; ++i)
        addLine(point(i), point(i + 1), c);
}

// The cone stands on base with its tip along local +Y. Eight side triangles are added and no cap,
// so it is open underneath.
void GizmoGeometry::addCone(const Vector3& base, float radius, float height, const Quaternion& rotation,
                            const Color& c)
{
    const Color d(c.r * 0.5f, c.g * 0.5f, c.b * 0.5f, c.a);
    const Vector3 apex = base + rotation.rotate(Vector3(0.0f, height, 0.0f));
    auto corner = [&](int i) {
        const float a = float(i) * 0.125f * ZylEngine::Math::Pi * 2.0f;
        return base + rotation.rotate(Vector3(radius * std::sin(a), 0.0f, radius * std::cos(a)));
    };
    for (int i = 0; i < 8; ++i)
        addTriangle(corner(i), corner(i + 1), apex, d, d, c);
}

// theta runs from the +Y pole down in 8 bands and phi round Y in 12 segments, giving 192
// triangles. At each pole one triangle of every pair collapses, because both its pole corners
// coincide.
void GizmoGeometry::addSphere(const Vector3& centre, float radius, const Color& top, const Color& bottom)
{
    const float band = ZylEngine::Math::Pi / 8.0f;
    const float segment = ZylEngine::Math::Pi / 6.0f;
    auto point = [&](float theta, float phi) {
        return centre + Vector3(radius * std::sin(phi) * std::sin(theta), radius * std::cos(theta),
                                radius * std::cos(phi) * std::sin(theta));
    };
    // The weight of top falls with height: 1 at the upper pole, 0.5 at the equator, 0 at the lower
    // pole.
    auto colour = [&](float theta) { return blend(top, bottom, std::cos(theta) * 0.5f + 0.5f); };
    for (int i = 0; i < 8; ++i) {
        const float theta0 = float(i) * band;
        const float theta1 = theta0 + band;
        const Color c0 = colour(theta0);
        const Color c1 = colour(theta1);
        for (int j = 0; j < 12; ++j) {
            const float phi0 = float(j) * segment;
            const float phi1 = phi0 + segment;
            const Vector3 q0 = point(theta0, phi0), q1 = point(theta0, phi1);
            const Vector3 q2 = point(theta1, phi0), q3 = point(theta1, phi1);
            addTriangle(q0, q2, q1, c0, c1, c0);
            addTriangle(q1, q2, q3, c0, c1, c1);
        }
    }
}

// The tube circle is laid out in the XY plane at majorRadius from the origin, swung about Y by a,
// then turned by rotation. 12 steps round the ring and 6 round the tube give 144 triangles.
void GizmoGeometry::addTorus(const Vector3& centre, float majorRadius, float minorRadius, const Quaternion& rotation,
                             const Color& top, const Color& bottom)
{
    const float sweep = ZylEngine::Math::Pi / 6.0f;
    const float tube = ZylEngine::Math::Pi / 3.0f;
    auto point = [&](float a, float b) {
        Quaternion turn;
        turn.setRotationY(a);
        const Vector3 local(majorRadius + minorRadius * std::sin(b), minorRadius * std::cos(b), 0.0f);
        return centre + rotation.rotate(turn.rotate(local));
    };
    auto colour = [&](float b) { return blend(top, bottom, std::cos(b) * 0.5f + 0.5f); };
    for (int i = 0; i < 12; ++i) {
        const float a0 = float(i) * sweep;
        const float a1 = a0 + sweep;
        for (int j = 0; j < 6; ++j) {
            const float b0 = float(j) * tube;
            const float b1 = b0 + tube;
            const Color k0 = colour(b0), k1 = colour(b1);
            const Vector3 c0 = point(a0, b0), c1 = point(a0, b1), c2 = point(a1, b0), c3 = point(a1, b1);
            addTriangle(c0, c1, c2, k0, k1, k0);
            addTriangle(c1, c3, c2, k1, k1, k0);
        }
    }
}

void GizmoGeometry::addAxis(const Vector3& origin, const Vector3& lengths, AxisHandleStyle style)
{
    // Handles are scaled by the length of the whole vector, so all three match even when the axes
    // differ: lengths (3, 0, 4) give len 5 and cones of radius 0.25 and height 1.
    const float len = lengths.length();
    const Vector3 ends[3] = {origin + Vector3(lengths.x, 0.0f, 0.0f), origin + Vector3(0.0f, lengths.y, 0.0f),
                             origin + Vector3(0.0f, 0.0f, lengths.z)};
    const Color colours[3] = {Red, Green, Blue};
    // +Y onto +X, unturned, +Y onto +Z
    const Quaternion turns[3] = {rotationZ(-ZylEngine::Math::HalfPi), Quaternion(),
                                 rotationX(ZylEngine::Math::HalfPi)};
    for (int axis = 0; axis < 3; ++axis)
        addLine(origin, ends[axis], colours[axis]);
    for (int axis = 0; axis < 3; ++axis) {
        switch (style) {
        case Cones:
            addCone(ends[axis], 0.05f * len, 0.2f * len, turns[axis], colours[axis]);
            break;
        case Rings:
            addSphere(ends[axis], 0.03f * len, colours[axis], colours[axis]);
            addTorus(ends[axis], 0.15f * len, 0.025f * len, turns[axis], colours[axis], colours[axis]);
            break;
        case Spheres:
            addSphere(ends[axis], 0.05f * len, colours[axis], colours[axis]);
            break;
        default:
            break;
        }
    }
}

// The flat variant: the depth axis runs towards -Z, and Rings replaces both lines with a single
// green ring at the height lengths.y. An unlisted style adds nothing here.
void GizmoGeometry::addAxis2D(const Vector3& origin, const Vector3& lengths, AxisHandleStyle style)
{
    const float len = lengths.length();
    const Vector3 xEnd = origin + Vector3(lengths.x, 0.0f, 0.0f);
    const Vector3 zEnd = origin + Vector3(0.0f, 0.0f, -lengths.z);
    switch (style) {
    case Cones:
        addLine(origin, xEnd, Red);
        addLine(origin, zEnd, Blue);
        addCone(xEnd, 0.05f * len, 0.2f * len, rotationZ(-ZylEngine::Math::HalfPi), Red);
        addCone(zEnd, 0.05f * len, 0.2f * len, rotationX(-ZylEngine::Math::HalfPi), Blue);
        break;
    case Rings: {
        const Vector3 top = origin + Vector3(0.0f, lengths.y, 0.0f);
        addSphere(top, 0.03f * len, Green, Green);
        addTorus(top, 0.15f * len, 0.025f * len, Quaternion(), Green, Green);
        break;
    }
    case Spheres:
        addLine(origin, xEnd, Red);
        addLine(origin, zEnd, Blue);
        addSphere(xEnd, 0.05f * len, Red, Red);
        addSphere(zEnd, 0.05f * len, Blue, Blue);
        break;
    default:
        break;
    }
}

VertexBuffer* GizmoGeometry::upload(int vertexSize, RenderOp& pointOp, RenderOp& lineOp, RenderOp& triangleOp) const
{
    // Each point takes one vertex, a line two and a triangle three; 2 points, 3 lines and 1
    // triangle make 2 + 6 + 3 = 11.
    const size_t count = points.size() + 2 * lines.size() + 3 * triangles.size();
    // With nothing collected no buffer is made and the three render ops keep their old values, so
    // callers must test for null.
    if (count == 0)
        return nullptr;
    VertexBuffer* buffer = BufferManager::Get().createVertexBuffer(vertexSize, int(count), 1);
    buffer->lockStream(LockDiscard);
    const Vector2 none;
    for (const GizmoPoint& point : points) {
        buffer->writeVector3(point.position);
        buffer->writeColor(point.colour);
        buffer->writeVector2(none);
    }
    for (const GizmoLine& line : lines) {
        buffer->writeVector3(line.start);
        buffer->writeColor(line.colour);
        buffer->writeVector2(none);
        buffer->writeVector3(line.end);
        buffer->writeColor(line.colour);
        buffer->writeVector2(none);
    }
    for (const GizmoTriangle& triangle : triangles) {
        for (int k = 0; k < 3; ++k) {
            buffer->writeVector3(triangle.positions[k]);
            buffer->writeColor(triangle.colours[k]);
            buffer->writeVector2(triangle.texCoords[k]);
        }
    }
    buffer->unlockStream();

    const int pointCount = int(points.size());
    const int lineVertices = 2 * int(lines.size());
    // The groups follow each other in the buffer. With 2 points, 3 lines and 1 triangle, the lines
    // start at vertex 2 with 6 vertices and the triangles at 8 with 3.
    pointOp.vertexStart = 0;
    pointOp.vertexCount = pointCount;
    pointOp.indexed = false;
    pointOp.primitiveType = PrimitivePointList;
    lineOp.vertexStart = pointCount;
    lineOp.vertexCount = lineVertices;
    lineOp.indexed = false;
    lineOp.primitiveType = PrimitiveLineList;
    triangleOp.vertexStart = pointCount + lineVertices;
    triangleOp.vertexCount = 3 * int(triangles.size());
    triangleOp.indexed = false;
    triangleOp.primitiveType = PrimitiveTriangleList;
    return buffer;
}

} // namespace ZylGraphics
