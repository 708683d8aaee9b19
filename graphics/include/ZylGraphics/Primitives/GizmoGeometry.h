#pragma once

#include <vector>

#include "ZylEngine/Math/AABB.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Quaternion.h"
#include "ZylEngine/Math/Vector2.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylGraphics/Render/RenderOp.h"
#include "ZylGraphics/Render/VertexBuffer.h"

namespace ZylGraphics {

struct GizmoPoint {
    ZylEngine::Math::Vector3 position;
    ZylEngine::Math::Color colour;
};

struct GizmoLine {
    ZylEngine::Math::Vector3 start;
    ZylEngine::Math::Vector3 end;
    ZylEngine::Math::Color colour;
};

struct GizmoTriangle {
    ZylEngine::Math::Vector3 positions[3];
    ZylEngine::Math::Vector2 texCoords[3];
    ZylEngine::Math::Color colours[3];
};

/// Collects coloured points, lines and triangles, directly or as tessellated shapes, and
/// uploads them into one vertex buffer of the position-colour-texcoord layout. Every position
/// added extends the bounds it was given (its own when default-constructed). Shapes use fixed
/// tessellations: ring 32 segments, cone 8, sphere 8 x 12, torus 12 x 6. Input is not
/// checked: degenerate shapes give degenerate lines and triangles.
class GizmoGeometry {
public:
    enum AxisHandleStyle {
        Cones = 1,
        Rings = 2,
        Spheres = 3,
    };

    GizmoGeometry();
    /// Collects into bounds, which must outlive this object.
    explicit GizmoGeometry(ZylEngine::Math::AABB& bounds);
    /// A copy collects into its own bounds.
    GizmoGeometry(const GizmoGeometry& other);
    /// Copies the records and the bounds' value; the target bounds stay where they were.
    GizmoGeometry& operator=(const GizmoGeometry& other);
    virtual ~GizmoGeometry() = default;

    /// Empties the records (keeping their room) and empties the bounds.
    void begin();

    void addPoint(const ZylEngine::Math::Vector3& p, const ZylEngine::Math::Color& c);
    void addLine(const ZylEngine::Math::Vector3& a, const ZylEngine::Math::Vector3& b,
                 const ZylEngine::Math::Color& c);
    void addTriangle(const ZylEngine::Math::Vector3& p0, const ZylEngine::Math::Vector3& p1,
                     const ZylEngine::Math::Vector3& p2, const ZylEngine::Math::Color& c);
    void addTriangle(const ZylEngine::Math::Vector3& p0, const ZylEngine::Math::Vector3& p1,
                     const ZylEngine::Math::Vector3& p2, const ZylEngine::Math::Color& c0,
                     const ZylEngine::Math::Color& c1, const ZylEngine::Math::Color& c2);
    void addTriangle(const ZylEngine::Math::Vector3& p0, const ZylEngine::Math::Vector3& p1,
                     const ZylEngine::Math::Vector3& p2, const ZylEngine::Math::Vector2& t0,
                     const ZylEngine::Math::Vector2& t1, const ZylEngine::Math::Vector2& t2,
                     const ZylEngine::Math::Color& c);
    void addTriangle(const ZylEngine::Math::Vector3& p0, const ZylEngine::Math::Vector3& p1,
                     const ZylEngine::Math::Vector3& p2, const ZylEngine::Math::Vector2& t0,
                     const ZylEngine::Math::Vector2& t1, const ZylEngine::Math::Vector2& t2,
                     const ZylEngine::Math::Color& c0, const ZylEngine::Math::Color& c1,
                     const ZylEngine::Math::Color& c2);
    /// Triangles (p0, p2, p1) and (p1, p2, p3); texture coordinates p0 (0, 0), p1 (1, 0),
    /// p2 (0, 1), p3 (1, 1).
    void addQuad(const ZylEngine::Math::Vector3& p0, const ZylEngine::Math::Vector3& p1,
                 const ZylEngine::Math::Vector3& p2, const ZylEngine::Math::Vector3& p3,
                 const ZylEngine::Math::Color& c);
    /// The 12 edges of the box as separate lines.
    void addAABBLines(const ZylEngine::Math::AABB& box, const ZylEngine::Math::Color& c);
    /// 32 lines; the unturned ring lies in the XZ plane.
    void addRing(const ZylEngine::Math::Vector3& centre, float radius, const ZylEngine::Math::Quaternion& rotation,
                 const ZylEngine::Math::Color& c);
    /// 8 side triangles, no cap; the unturned cone points along +Y. The base corners get c
    /// with red, green and blue halved.
    void addCone(const ZylEngine::Math::Vector3& base, float radius, float height,
                 const ZylEngine::Math::Quaternion& rotation, const ZylEngine::Math::Color& c);
    /// 192 triangles shaded from top (at +Y) to bottom (at -Y).
    void addSphere(const ZylEngine::Math::Vector3& centre, float radius, const ZylEngine::Math::Color& top,
                   const ZylEngine::Math::Color& bottom);
    /// 144 triangles around the turned Y axis, shaded from the tube's upper to its lower side.
    void addTorus(const ZylEngine::Math::Vector3& centre, float majorRadius, float minorRadius,
                  const ZylEngine::Math::Quaternion& rotation, const ZylEngine::Math::Color& top,
                  const ZylEngine::Math::Color& bottom);
    /// Red X, green Y and blue Z axis lines of the given lengths, with handles of the style at
    /// their ends, sized by the length of the whole lengths vector.
    void addAxis(const ZylEngine::Math::Vector3& origin, const ZylEngine::Math::Vector3& lengths,
                 AxisHandleStyle style);
    /// The X and -Z axes on the ground plane with the style's handles.
    void addAxis2D(const ZylEngine::Math::Vector3& origin, const ZylEngine::Math::Vector3& lengths,
                   AxisHandleStyle style);

    /// Writes every point, then both ends of every line, then every triangle corner into a new
    /// vertex buffer made through `BufferManager::Get` (usage 1) and sets the three non-indexed
    /// draw records. Returns null, touching nothing, when nothing was collected.
    VertexBuffer* upload(int vertexSize, RenderOp& pointOp, RenderOp& lineOp, RenderOp& triangleOp) const;

    const std::vector<GizmoPoint>& getPoints() const { return points; }
    const std::vector<GizmoLine>& getLines() const { return lines; }
    const std::vector<GizmoTriangle>& getTriangles() const { return triangles; }
    const ZylEngine::Math::AABB& getCollectedBounds() const { return *mBounds; }

protected:
    std::vector<GizmoPoint> points;
    std::vector<GizmoLine> lines;
    std::vector<GizmoTriangle> triangles;

private:
    ZylEngine::Math::AABB mOwnBounds;
    ZylEngine::Math::AABB* mBounds;
};

} // namespace ZylGraphics
