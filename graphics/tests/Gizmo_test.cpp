/*
 * Checks the points, lines and triangles that GizmoGeometry collects for its shapes, and how they
 * are uploaded for drawing. The first test fixes how many records each shape adds; the following
 * ones check positions, winding and colours shape by shape, often with a rotation whose result is
 * easy to work out by hand. The axis tests build on those counts, using them as indices to find
 * the first triangle of a given handle. The last test uploads one record of each kind and reads
 * the vertices back from the buffer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "ZylEngine/Math/MathFunctions.h"
#include "ZylGraphics/Primitives/GizmoGeometry.h"
#include "support/PrimitiveTestSupport.h"
#include "support/RecordingRenderer.h"

using namespace ZylGraphics;
using namespace ZylEngine::Math;
using PrimitiveTest::bytesOf;
using PrimitiveTest::VertexReader;

namespace {

// Absorbs the rounding of sines, cosines and rotations. Coordinates that pass through unchanged
// are compared exactly instead.
constexpr float Tolerance = 1e-4f;

void expectNear(const Vector3& actual, const Vector3& expected, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, Tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, Tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, Tolerance) << what;
}

void expectColour(const Color& actual, const Color& expected, const std::string& what)
{
    EXPECT_NEAR(actual.r, expected.r, Tolerance) << what;
    EXPECT_NEAR(actual.g, expected.g, Tolerance) << what;
    EXPECT_NEAR(actual.b, expected.b, Tolerance) << what;
    EXPECT_NEAR(actual.a, expected.a, Tolerance) << what;
}

const Color Red(1, 0, 0, 1);
const Color Blue(0, 0, 1, 1);

TEST(GizmoGeometryTest, ShapesAddTheirFixedNumbersOfLinesAndTriangles)
{
    using Style = GizmoGeometry::AxisHandleStyle;
    // The length of this vector is 3, which gives the axis handles a size above zero.
    const Vector3 lengths(1, 2, 2);
    struct Case {
        const char* name;
        std::function<void(GizmoGeometry&)> add;
        size_t lines;
        size_t triangles;
    };
    // The axis counts are sums of the single shapes: three cones of 8 make 24 triangles, three
    // spheres of 192 make 576, and a ring handle is a sphere plus a torus, 192 + 144. The two axis
    // calls differ: addAxis draws its three lines even for a style without handles, while
    // addAxis2D draws no lines for Rings and nothing at all for a value it does not know.
    const Case cases[] = {
        {"quad", [](GizmoGeometry& g) { g.addQuad(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1), Vector3(1, 0, 1), Red); }, 0, 2},
        {"box", [](GizmoGeometry& g) { g.addAABBLines(AABB(Vector3(), Vector3(1, 1, 1)), Red); }, 12, 0},
        {"ring", [](GizmoGeometry& g) { g.addRing(Vector3(), 1, Quaternion(), Red); }, 32, 0},
        {"cone", [](GizmoGeometry& g) { g.addCone(Vector3(), 1, 2, Quaternion(), Red); }, 0, 8},
        {"sphere", [](GizmoGeometry& g) { g.addSphere(Vector3(), 1, Red, Blue); }, 0, 192},
        {"torus", [](GizmoGeometry& g) { g.addTorus(Vector3(), 1, 0.25f, Quaternion(), Red, Blue); }, 0, 144},
        {"axis cones", [&](GizmoGeometry& g) { g.addAxis(Vector3(), lengths, Style::Cones); }, 3, 24},
        {"axis rings", [&](GizmoGeometry& g) { g.addAxis(Vector3(), lengths, Style::Rings); }, 3, 3 * (192 + 144)},
        {"axis spheres", [&](GizmoGeometry& g) { g.addAxis(Vector3(), lengths, Style::Spheres); }, 3, 576},
        {"axis plain", [&](GizmoGeometry& g) { g.addAxis(Vector3(), lengths, Style(0)); }, 3, 0},
        {"ground cones", [&](GizmoGeometry& g) { g.addAxis2D(Vector3(), lengths, Style::Cones); }, 2, 16},
        {"ground rings", [&](GizmoGeometry& g) { g.addAxis2D(Vector3(), lengths, Style::Rings); }, 0, 192 + 144},
        {"ground spheres", [&](GizmoGeometry& g) { g.addAxis2D(Vector3(), lengths, Style::Spheres); }, 2, 384},
        {"ground plain", [&](GizmoGeometry& g) { g.addAxis2D(Vector3(), lengths, Style(4)); }, 0, 0},
    };
    for (const Case& c : cases) {
        GizmoGeometry gizmo;
        c.add(gizmo);
        EXPECT_EQ(gizmo.getPoints().size(), 0u) << c.name;
        EXPECT_EQ(gizmo.getLines().size(), c.lines) << c.name;
        EXPECT_EQ(gizmo.getTriangles().size(), c.triangles) << c.name;
        // The bounds become valid with the first record. "ground plain" is the case that adds none
        // and so expects them invalid.
        EXPECT_EQ(gizmo.getCollectedBounds().isValid(), c.lines + c.triangles > 0) << c.name;
    }
}

TEST(GizmoGeometryTest, QuadSplitsIntoTwoTexturedTrianglesFacingItsNormal)
{
    GizmoGeometry gizmo;
    // Corner order: the origin, its neighbour along X, its neighbour along Z, then the opposite
    // corner.
    const Vector3 p[4] = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1), Vector3(1, 0, 1)};
    gizmo.addQuad(p[0], p[1], p[2], p[3], Red);
    const auto& triangles = gizmo.getTriangles();
    ASSERT_EQ(triangles.size(), 2u);
    // Both triangles share the diagonal between corners 1 and 2. This order gives them the same
    // winding; swapping two indices in one of them would turn it to face the other way.
    const int corners[2][3] = {{0, 2, 1}, {1, 2, 3}};
    const Vector2 uv[4] = {Vector2(0, 0), Vector2(1, 0), Vector2(0, 1), Vector2(1, 1)};
    for (int t = 0; t < 2; ++t) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(triangles[t].positions[k], p[corners[t][k]]);
            EXPECT_EQ(triangles[t].texCoords[k].x, uv[corners[t][k]].x);
            EXPECT_EQ(triangles[t].texCoords[k].y, uv[corners[t][k]].y);
            expectColour(triangles[t].colours[k], Red, "corner");
        }
        // For the first triangle the edges are (0,0,1) and (1,0,0), whose cross product is
        // (0,1,0).
        const Vector3 face = (triangles[t].positions[1] - triangles[t].positions[0])
                                 .crossProduct(triangles[t].positions[2] - triangles[t].positions[0]);
        EXPECT_GT(face.y, 0.0f) << "an XZ quad given in this order faces +Y";
    }
    EXPECT_EQ(gizmo.getCollectedBounds().getMin(), Vector3(0, 0, 0));
    EXPECT_EQ(gizmo.getCollectedBounds().getMax(), Vector3(1, 0, 1));
}

TEST(GizmoGeometryTest, BoxOutlineFollowsTheEdgeOrder)
{
    GizmoGeometry gizmo;
    // Each axis has its own extent, so a mix-up of axes cannot go unnoticed.
    gizmo.addAABBLines(AABB(Vector3(-1, -2, -3), Vector3(1, 2, 3)), Blue);
    // Each string is a start and an end corner of three digits in the order x, y, z, where 0 is
    // the minimum and 1 the maximum: "000010" runs from (-1,-2,-3) to (-1,2,-3). The first four
    // edges go round the face at minimum z, the next four round the face at maximum z, and the
    // last four join the two along z.
    const char* edges[12] = {"000010", "010110", "110100", "100000", "111011", "011001",
                             "001101", "101111", "000001", "010011", "110111", "100101"};
    auto corner = [](const char* c) {
        return Vector3(c[0] == '1' ? 1.0f : -1.0f, c[1] == '1' ? 2.0f : -2.0f, c[2] == '1' ? 3.0f : -3.0f);
    };
    const auto& lines = gizmo.getLines();
    for (int e = 0; e < 12; ++e) {
        EXPECT_EQ(lines[e].start, corner(edges[e])) << e;
        // Skipping three characters leaves the end corner.
        EXPECT_EQ(lines[e].end, corner(edges[e] + 3)) << e;
    }
}

TEST(GizmoGeometryTest, RingClosesInItsTurnedPlane)
{
    GizmoGeometry gizmo;
    Quaternion standUp;
    standUp.setRotationX(HalfPi); // the ring's axis +Y turns onto +Z
    // An unturned ring starts on +Z, here at (0,0,2) from its centre. The quarter turn takes that
    // to (0,-2,0), so the first point is (1,-1,1), and z stays at 1 all the way round.
    gizmo.addRing(Vector3(1, 1, 1), 2, standUp, Red);
    const auto& lines = gizmo.getLines();
    ASSERT_EQ(lines.size(), 32u);
    expectNear(lines[31].end, lines[0].start, "closed");
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_NEAR(lines[i].start.distance(Vector3(1, 1, 1)), 2.0f, Tolerance) << i;
        EXPECT_NEAR(lines[i].start.z, 1.0f, Tolerance) << i;
        if (i > 0) {
            // Neighbouring segments must share their point exactly, without tolerance. The closing
            // point is compared with tolerance above, since a full turn need not round to the same
            // floats as angle 0.
            EXPECT_EQ(lines[i].start, lines[i - 1].end) << i;
        }
    }
    // Angle 0 lies on the turned +Z axis, which is now -Y.
    expectNear(lines[0].start, Vector3(1, -1, 1), "first point");
}

TEST(GizmoGeometryTest, ConeHasADarkerBaseAndPointsAlongItsAxis)
{
    GizmoGeometry gizmo;
    Quaternion onX;
    // A quarter turn by -HalfPi about Z takes the cone's axis from +Y to +X. With the base at x =
    // 1 and a height of 2, the apex lands at x = 3.
    onX.setRotationZ(-HalfPi);
    // The base colour is half of red, green and blue with alpha kept: 0.8, 0.4, 0.2 become 0.4,
    // 0.2, 0.1 while 0.6 stays.
    const Color colour(0.8f, 0.4f, 0.2f, 0.6f);
    gizmo.addCone(Vector3(1, 0, 0), 0.5f, 2, onX, colour);
    for (const GizmoTriangle& triangle : gizmo.getTriangles()) {
        // Corner 2 of each triangle is the apex; corners 0 and 1 lie on the base.
        expectNear(triangle.positions[2], Vector3(3, 0, 0), "apex");
        EXPECT_NEAR(triangle.positions[0].x, 1.0f, Tolerance);
        EXPECT_NEAR(Vector3(0, triangle.positions[0].y, triangle.positions[0].z).length(), 0.5f, Tolerance);
        expectColour(triangle.colours[0], Color(0.4f, 0.2f, 0.1f, 0.6f), "base");
        expectColour(triangle.colours[1], Color(0.4f, 0.2f, 0.1f, 0.6f), "base");
        expectColour(triangle.colours[2], colour, "apex");
    }
}

TEST(GizmoGeometryTest, SphereShadesFromTopToBottomAndFacesOutward)
{
    GizmoGeometry gizmo;
    // The alphas differ as well, so the blend is checked in all four channels; halfway between the
    // two colours each channel is 0.5.
    const Color top(1, 1, 0, 1), bottom(0, 0, 1, 0);
    const Vector3 centre(0, 5, 0);
    gizmo.addSphere(centre, 2, top, bottom);
    int poles = 0, equator = 0;
    for (const GizmoTriangle& triangle : gizmo.getTriangles()) {
        const Vector3 face = (triangle.positions[1] - triangle.positions[0]).crossProduct(triangle.positions[2] - triangle.positions[0]);
        // Triangles squeezed to a line or point, as can happen at the poles, have no usable normal
        // and are left out of the facing check.
        if (face.length() > 1e-5f) {
            const Vector3 middle = (triangle.positions[0] + triangle.positions[1] + triangle.positions[2]) / 3.0f;
            // The normal must point the same way as the line from the centre to the middle of the
            // triangle.
            EXPECT_GT(face.dotProduct(middle - centre), 0.0f);
        }
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(triangle.positions[k].distance(centre), 2.0f, Tolerance);
            const float y = triangle.positions[k].y - centre.y;
            // Colours are checked at three heights: the two poles and the equator. Vertices
            // between them are checked for their distance from the centre alone.
            if (std::fabs(y - 2.0f) < Tolerance) {
                expectColour(triangle.colours[k], top, "north pole");
                ++poles;
            } else if (std::fabs(y + 2.0f) < Tolerance) {
                expectColour(triangle.colours[k], bottom, "south pole");
                ++poles;
            } else if (std::fabs(y) < Tolerance) {
                expectColour(triangle.colours[k], Color(0.5f, 0.5f, 0.5f, 0.5f), "equator");
                ++equator;
            }
        }
    }
    // Without these counts the colour checks could pass by matching no vertex at all.
    EXPECT_GT(poles, 0);
    EXPECT_GT(equator, 0);
}

TEST(GizmoGeometryTest, TorusWrapsTheTurnedYAxis)
{
    const Color top(1, 0, 0, 1), bottom(0, 0, 1, 1);
    struct Case {
        const char* name;
        Quaternion rotation;
        Vector3 axis;
    };
    Quaternion onZ;
    onZ.setRotationX(HalfPi);
    const Case cases[] = {{"unturned", Quaternion(), Vector3(0, 1, 0)}, {"turned onto +Z", onZ, Vector3(0, 0, 1)}};
    for (const Case& c : cases) {
        GizmoGeometry gizmo;
        gizmo.addTorus(Vector3(), 3, 1, c.rotation, top, bottom);
        for (const GizmoTriangle& triangle : gizmo.getTriangles()) {
            for (int k = 0; k < 3; ++k) {
                const Vector3& p = triangle.positions[k];
                // Splits the point into its height along the axis and its distance from the axis,
                // which makes the check independent of the rotation. On the tube, (across - 3)² +
                // along² = 1: the outermost point has across 4 and along 0.
                const float along = p.dotProduct(c.axis);
                const float across = (p - c.axis * along).length();
                EXPECT_NEAR((Vector3(across - 3.0f, along, 0)).length(), 1.0f, Tolerance) << c.name;
                // The colour follows the height on the tube: top on the upper side.
                const float t = along * 0.5f + 0.5f;
                // With a tube radius of 1, along runs from -1 to 1 and t from 0 to 1. The top of
                // the tube is pure red, the bottom pure blue, and a point level with the centre is
                // (0.5, 0, 0.5).
                expectColour(triangle.colours[k], Color(t, 0, 1 - t, 1), c.name);
            }
        }
    }
}

TEST(GizmoGeometryTest, AxisHandlesSitAtTheAxisEndsInTheirColours)
{
    GizmoGeometry gizmo;
    // The Y length is zero on purpose of the check below: its line has no extent, yet its cone is
    // as tall as the others, because handle size follows the length of the whole vector.
    const Vector3 origin(1, 1, 1), lengths(3, 0, 4); // |lengths| = 5
    gizmo.addAxis(origin, lengths, GizmoGeometry::Cones);
    const auto& lines = gizmo.getLines();
    ASSERT_EQ(lines.size(), 3u);
    expectNear(lines[0].end, Vector3(4, 1, 1), "x end");
    expectNear(lines[1].end, Vector3(1, 1, 1), "y end");
    expectNear(lines[2].end, Vector3(1, 1, 5), "z end");
    expectColour(lines[0].colour, Red, "x");
    expectColour(lines[1].colour, Color(0, 1, 0, 1), "y");
    expectColour(lines[2].colour, Blue, "z");
    // Cones X, Y, Z of height 0.2 · 5 = 1 pointing along their axes.
    const auto& triangles = gizmo.getTriangles();
    // Each cone takes 8 triangles, so the X, Y and Z cones begin at 0, 8 and 16.
    expectNear(triangles[0].positions[2], Vector3(5, 1, 1), "x apex");
    expectNear(triangles[8].positions[2], Vector3(1, 2, 1), "y apex");
    expectNear(triangles[16].positions[2], Vector3(1, 1, 6), "z apex");
    expectColour(triangles[16].colours[2], Blue, "z cone");
    // The base radius is 0.05 · 5 = 0.25.
    EXPECT_NEAR(triangles[0].positions[0].distance(Vector3(4, 1, 1)), 0.25f, Tolerance);

    GizmoGeometry ground;
    ground.addAxis2D(origin, lengths, GizmoGeometry::Cones);
    // The second ground axis runs towards -Z: from z = 1 by 4 to -3, and the cone of height 1 ends
    // at -4.
    expectNear(ground.getLines()[1].end, Vector3(1, 1, -3), "-z end");
    expectNear(ground.getTriangles()[8].positions[2], Vector3(1, 1, -4), "-z apex");

    GizmoGeometry rings;
    rings.addAxis2D(origin, Vector3(0, 2, 0), GizmoGeometry::Rings);
    // The sphere's 192 triangles come first, so index 192 is the first triangle of the torus.
    const GizmoTriangle& torusCorner = rings.getTriangles()[192];
    EXPECT_NEAR(torusCorner.positions[0].y, 3.0f + 0.05f, Tolerance) << "torus at the Y end, tube radius 0.025 · 2";
    expectColour(torusCorner.colours[0], Color(0, 1, 0, 1), "green");
}

TEST(GizmoGeometryTest, UploadWritesPointsThenLinesThenTrianglesWithThreeDrawRecords)
{
    // Declared first, so it outlives the buffer held below, which is counted among its buffers.
    RecordingTest::RecordingEnvironment env;
    GizmoGeometry gizmo;
    gizmo.addPoint(Vector3(1, 2, 3), Red);
    gizmo.addLine(Vector3(4, 5, 6), Vector3(7, 8, 9), Blue);
    gizmo.addTriangle(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector2(0.25f, 0.5f), Vector2(1, 0),
                      Vector2(0, 1), Red, Color(0, 1, 0, 1), Blue);
    RenderOp points, lines, triangles;
    // A vertex takes 36 bytes: the position at 0, the colour at 12 and the texture coordinates at
    // 28.
    ZylEngine::Tools::RefPointer<VertexBuffer> buffer(gizmo.upload(36, points, lines, triangles));
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->getVertexCount(), 6u);
    EXPECT_EQ(buffer->getUsage(), 1);
    const struct {
        const RenderOp& op;
        int start, count;
        PrimitiveType type;
    } records[] = {{points, 0, 1, PrimitivePointList}, {lines, 1, 2, PrimitiveLineList}, {triangles, 3, 3, PrimitiveTriangleList}};
    for (const auto& r : records) {
        EXPECT_EQ(r.op.vertexStart, r.start);
        EXPECT_EQ(r.op.vertexCount, r.count);
        EXPECT_EQ(r.op.primitiveType, r.type);
        EXPECT_FALSE(r.op.indexed);
    }
    VertexReader vertices{bytesOf(buffer.get()), 36};
    const Vector3 positions[6] = {Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9),
                                  Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)};
    const Color colours[6] = {Red, Blue, Blue, Red, Color(0, 1, 0, 1), Blue};
    for (int v = 0; v < 6; ++v) {
        EXPECT_EQ(vertices.vector3(v, 0), positions[v]) << v;
        expectColour(vertices.color(v, 12), colours[v], "vertex " + std::to_string(v));
    }
    // Lines carry no texture coordinates of their own, so theirs are written as zero.
    EXPECT_EQ(vertices.vector2(1, 28).x, 0.0f);
    EXPECT_EQ(vertices.vector2(3, 28).x, 0.25f);
    EXPECT_EQ(vertices.vector2(3, 28).y, 0.5f);

    // begin forgets the records and the bounds; nothing collected uploads nothing.
    gizmo.begin();
    EXPECT_TRUE(gizmo.getLines().empty());
    EXPECT_FALSE(gizmo.getCollectedBounds().isValid());
    EXPECT_EQ(gizmo.upload(36, points, lines, triangles), nullptr);
    // An upload with nothing collected returns null and leaves the caller's records as they were,
    // so the start of 3 from the first upload is still there. The buffer count below shows that no
    // second buffer was made.
    EXPECT_EQ(triangles.vertexStart, 3);
    EXPECT_EQ(env.buffers().getVertexBufferCount(), 1u);
}

} // namespace
