/*
 * Checks the builders and writers that fill vertex and index buffers for cubes, planes, disks,
 * grids, line boxes and spheres. The builders create their own buffers in a PrimitiveMesh with
 * bounds and a draw record, while the plane and cube writers append to buffers or streams that the
 * caller supplies. A recording renderer keeps the written bytes, and the tests read positions,
 * normals, texture coordinates and colours back at fixed byte offsets. Shared helpers compare
 * triangle winding with normals, and normals with the direction from a centre. Refused parameters
 * are checked by message and by the absence of any written output.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Math/MathFunctions.h"
#include "ZylGraphics/Primitives/PrimitiveGeometry.h"
#include "support/PrimitiveTestSupport.h"
#include "support/RecordingRenderer.h"

using namespace ZylGraphics;
using namespace ZylEngine::Math;
using PrimitiveTest::bytesOf;
using PrimitiveTest::indicesOf;
using PrimitiveTest::messageOf;
using PrimitiveTest::VertexReader;
using RecordingTest::RecordingEnvironment;

namespace {

// Absolute, not relative: it suits the shapes here, whose checked coordinates are only a few units
// in size.
constexpr float Tolerance = 1e-4f;

class PrimitiveGeometryTest : public ::testing::Test {
protected:
    // Obtains the stride from a real declaration, so the builders are given the size that
    // buildLayout produces. The declaration is temporary and creates no buffer, which matters to
    // the test that expects a buffer count of 0.
    int vertexSize(PrimitiveLayout layout)
    {
        ZylEngine::Tools::RefPointer<VertexDeclaration> declaration(env.renderer().createVertexDeclaration());
        PrimitiveGeometry::buildLayout(*declaration, layout);
        return declaration->getVertexSize();
    }

    // googletest makes a new fixture for each test, so the renderer and its buffer counts start
    // afresh every time.
    RecordingEnvironment env;
};

void expectNear(const Vector3& actual, const Vector3& expected, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, Tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, Tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, Tolerance) << what;
}

// Every triangle of an indexed mesh: its face normal (p1 - p0) x (p2 - p0) must agree with the
// normal written at its first corner. Degenerate triangles are skipped.
void expectWindingFollowsNormals(const PrimitiveMesh& mesh, int stride, const std::string& what)
{
    VertexReader vertices{bytesOf(mesh.vertexBuffer.get()), stride};
    const std::vector<int> indices = indicesOf(mesh.indexBuffer.get());
    int checked = 0;
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        const Vector3 p0 = vertices.vector3(indices[t], 0);
        const Vector3 e1 = vertices.vector3(indices[t + 1], 0) - p0;
        const Vector3 e2 = vertices.vector3(indices[t + 2], 0) - p0;
        const Vector3 face = e1.crossProduct(e2);
        // The cross product's length is |e1| * |e2| * sine of the angle, so this skips triangles
        // whose sine is at most 0.0001, whatever their size. The comparison includes equality so
        // that an edge of length 0, as at a sphere's pole, is skipped too.
        if (face.length() <= 1e-4f * e1.length() * e2.length())
            continue;
        EXPECT_GT(face.dotProduct(vertices.vector3(indices[t], 12)), 0.0f) << what << ", triangle " << t / 3;
        ++checked;
    }
    // Without this a mesh with no usable triangle would pass unnoticed.
    EXPECT_GT(checked, 0) << what;
}

// The normal of every vertex points away from (outward) or towards (inward) the centre.
void expectNormalsFacing(const PrimitiveMesh& mesh, int stride, const Vector3& centre, bool outward,
                         const std::string& what)
{
    VertexReader vertices{bytesOf(mesh.vertexBuffer.get()), stride};
    for (int v = 0; v < vertices.count(); ++v) {
        const float side = vertices.vector3(v, 12).dotProduct(vertices.vector3(v, 0) - centre);
        EXPECT_EQ(side > 0.0f, outward) << what << ", vertex " << v << ": " << side;
        // Needed for the inward case: a side of 0 is not greater than 0 and would count as facing
        // inward.
        EXPECT_NE(side, 0.0f) << what << ", vertex " << v;
    }
}

TEST_F(PrimitiveGeometryTest, LayoutsHaveTheirComponentsOffsetsAndStrides)
{
    struct Case {
        PrimitiveLayout layout;
        std::vector<std::vector<int>> components; // semantic, type, offset
        int stride;
    };
    // The offsets show the component sizes: type 2 takes 12 bytes, type 1 takes 8 and type 3 takes
    // 16. The strides follow: 12 + 12 + 8 + 16 = 48, without the colour 32, then 12 + 16 = 28 and
    // 12 + 16 + 8 = 36.
    const Case cases[] = {
        {PrimitiveLayout::PositionNormalTexcoordColor, {{0, 2, 0}, {2, 2, 12}, {1, 1, 24}, {5, 3, 32}}, 48},
        {PrimitiveLayout::PositionNormalTexcoord, {{0, 2, 0}, {2, 2, 12}, {1, 1, 24}}, 32},
        {PrimitiveLayout::PositionColor, {{0, 2, 0}, {5, 3, 12}}, 28},
        {PrimitiveLayout::PositionColorTexcoord, {{0, 2, 0}, {5, 3, 12}, {1, 1, 28}}, 36},
    };
    for (const Case& c : cases) {
        ZylEngine::Tools::RefPointer<VertexDeclaration> declaration(env.renderer().createVertexDeclaration());
        PrimitiveGeometry::buildLayout(*declaration, c.layout);
        // An assertion, because the loop below indexes the declaration by the expected count.
        ASSERT_EQ(declaration->getComponentCount(), int(c.components.size())) << c.stride;
        for (size_t i = 0; i < c.components.size(); ++i) {
            const VertexComponent& component = declaration->getComponent(int(i));
            EXPECT_EQ(int(component.semantic), c.components[i][0]) << c.stride << " #" << i;
            EXPECT_EQ(int(component.type), c.components[i][1]) << c.stride << " #" << i;
            EXPECT_EQ(component.offset, c.components[i][2]) << c.stride << " #" << i;
            EXPECT_EQ(component.stream, 0);
            EXPECT_EQ(component.index, 0);
        }
        EXPECT_EQ(declaration->getVertexSize(), c.stride);
    }
}

TEST_F(PrimitiveGeometryTest, EachShapeHasItsCountsUsageDrawRecordAndBounds)
{
    const int full = vertexSize(PrimitiveLayout::PositionNormalTexcoordColor);
    const int plain = vertexSize(PrimitiveLayout::PositionNormalTexcoord);
    const int lines = vertexSize(PrimitiveLayout::PositionColor);
    // Four unit directions, since 0.36 + 0.2304 + 0.4096 = 1, so a distance along a ray scales
    // them directly. The farthest quad of the plane set lies at distance 3, which gives 1.8, 1.44
    // and 1.92 in its bounds.
    const Ray corners[4] = {Ray(Vector3(), Vector3(-0.6f, 0.48f, -0.64f)), Ray(Vector3(), Vector3(-0.6f, -0.48f, -0.64f)),
                            Ray(Vector3(), Vector3(0.6f, 0.48f, -0.64f)), Ray(Vector3(), Vector3(0.6f, -0.48f, -0.64f))};
    const Color white = Color::White;
    struct Case {
        const char* name;
        std::function<void(PrimitiveMesh&)> build;
        int vertexSize;
        int vertices;
        int indices; // -1: no index buffer
        int usage;
        PrimitiveType type;
        AABB bounds;
    };
    // A grid of a x b cells has (a + 1) * (b + 1) vertices and 6 * a * b indices. A cube has six
    // such faces: with 2 segments 6 * 9 = 54 vertices and 6 * 24 = 144 indices. The 4 x 2 sphere
    // has 5 * 3 = 15 and 48, as its seam is stored twice. A line grid has 2n + 1 lines per
    // direction, so 3 and 1 give 7 + 3 lines, or 20 vertices.
    const Case cases[] = {
        {"cube n=1", [&](PrimitiveMesh& m) { PrimitiveGeometry::buildCube(m, full, 1, 1, 1, 1, 1, Vector3(), Quaternion(), false, white); },
         full, 24, 36, 1, PrimitiveTriangleList, AABB(Vector3(-0.5f, -0.5f, -0.5f), Vector3(0.5f, 0.5f, 0.5f))},
        {"cube n=2 moved", [&](PrimitiveMesh& m) { PrimitiveGeometry::buildCube(m, full, 2, 4, 6, 2, 1, Vector3(1, 2, 3), Quaternion(), true, white); },
         full, 54, 144, 1, PrimitiveTriangleList, AABB(Vector3(0, 0, 0), Vector3(2, 4, 6))},
        {"plane 1x1", [&](PrimitiveMesh& m) { PrimitiveGeometry::buildPlane(m, full, 2, 2, 1, 1, 1, 1, Vector3(), nullptr); },
         full, 4, 6, 1, PrimitiveTriangleList, AABB(Vector3(-1, 0, -1), Vector3(1, 0, 1))},
        {"plane 3x2", [&](PrimitiveMesh& m) { PrimitiveGeometry::buildPlane(m, full, 6, 4, 1, 1, 3, 2, Vector3(0, 5, 0), nullptr); },
         full, 12, 36, 1, PrimitiveTriangleList, AABB(Vector3(-3, 5, -2), Vector3(3, 5, 2))},
        {"plane set 3", [&](PrimitiveMesh& m) { PrimitiveGeometry::buildPlaneSet(m, plain, corners, 3, 1, 4); },
         plain, 12, 18, 1, PrimitiveTriangleList, AABB(Vector3(-1.8f, -1.44f, -1.92f), Vector3(1.8f, 1.44f, -0.64f))},
        {"disk 4x1", [&](PrimitiveMesh& m) { PrimitiveGeometry::buildDisk(m, plain, 2, 4, 1, 0.5f); },
         plain, 10, 24, 5, PrimitiveTriangleList, AABB(Vector3(-2, 0.5f, -2), Vector3(2, 0.5f, 2))},
        {"grid 2x2", [&](PrimitiveMesh& m) { PrimitiveGeometry::buildGrid(m, lines, 2, 2, 1, 2, white, white, white); },
         lines, 20, -1, 5, PrimitiveLineList, AABB(Vector3(-2, 0, -2), Vector3(2, 0, 2))},
        {"grid 3x1 spacing 2", [&](PrimitiveMesh& m) { PrimitiveGeometry::buildGrid(m, lines, 3, 1, 2, 1, white, white, white); },
         lines, 20, -1, 5, PrimitiveLineList, AABB(Vector3(-6, 0, -6), Vector3(6, 0, 6))},
        {"line box", [&](PrimitiveMesh& m) { PrimitiveGeometry::buildLineBox(m, lines, AABB(Vector3(-1, 0, 2), Vector3(3, 1, 4)), white); },
         lines, 24, -1, 5, PrimitiveLineList, AABB(Vector3(-1, 0, 2), Vector3(3, 1, 4))},
        {"sphere 4x2", [&](PrimitiveMesh& m) { PrimitiveGeometry::buildSphere(m, full, 2, 4, 2, 1, 1, false, 0, 1, 0, 1, white, Vector3(), Quaternion()); },
         full, 15, 48, 5, PrimitiveTriangleList, AABB(Vector3(-2, -2, -2), Vector3(2, 2, 2))},
    };
    for (const Case& c : cases) {
        PrimitiveMesh mesh;
        // Marker values: the indexed shapes must overwrite them with 0 and their index count,
        // while the line shapes must leave both as they are.
        mesh.renderOp.indexStart = 7; // line records keep their index fields
        mesh.renderOp.indexCount = 9;
        c.build(mesh);
        ASSERT_TRUE(mesh.vertexBuffer) << c.name;
        EXPECT_EQ(int(mesh.vertexBuffer->getVertexCount()), c.vertices) << c.name;
        EXPECT_EQ(int(mesh.vertexBuffer->getVertexSize()), c.vertexSize) << c.name;
        EXPECT_EQ(mesh.vertexBuffer->getUsage(), c.usage) << c.name;
        // A builder has to unlock its buffer before it returns.
        EXPECT_FALSE(static_cast<RecordingTest::RecordingVertexBuffer*>(mesh.vertexBuffer.get())->locked) << c.name;
        EXPECT_EQ(mesh.renderOp.vertexStart, 0) << c.name;
        EXPECT_EQ(mesh.renderOp.vertexCount, c.vertices) << c.name;
        EXPECT_EQ(mesh.renderOp.primitiveType, c.type) << c.name;
        // A count of -1 marks shapes drawn straight from their vertices. For these the index
        // buffer has to stay empty and the record has to say it is not indexed.
        if (c.indices >= 0) {
            ASSERT_TRUE(mesh.indexBuffer) << c.name;
            EXPECT_EQ(int(mesh.indexBuffer->getIndexCount()), c.indices) << c.name;
            EXPECT_EQ(mesh.indexBuffer->getIndexType(), Index16) << c.name;
            EXPECT_EQ(mesh.indexBuffer->getUsage(), c.usage) << c.name;
            EXPECT_TRUE(mesh.renderOp.indexed) << c.name;
            EXPECT_EQ(mesh.renderOp.indexStart, 0) << c.name;
            EXPECT_EQ(mesh.renderOp.indexCount, c.indices) << c.name;
            // Every index has to name an existing vertex; the largest allowed is the vertex count
            // less 1.
            for (int index : indicesOf(mesh.indexBuffer.get()))
                ASSERT_LT(index, c.vertices) << c.name;
        } else {
            EXPECT_FALSE(mesh.indexBuffer) << c.name;
            EXPECT_FALSE(mesh.renderOp.indexed) << c.name;
            EXPECT_EQ(mesh.renderOp.indexStart, 7) << c.name;
            EXPECT_EQ(mesh.renderOp.indexCount, 9) << c.name;
        }
        expectNear(mesh.bounds.getMin(), c.bounds.getMin(), std::string(c.name) + " min");
        expectNear(mesh.bounds.getMax(), c.bounds.getMax(), std::string(c.name) + " max");
    }
}

TEST_F(PrimitiveGeometryTest, ClosedShapesFaceOutwardUnlessTurnedInside)
{
    const int full = vertexSize(PrimitiveLayout::PositionNormalTexcoordColor);
    const Color white = Color::White;
    struct Case {
        const char* name;
        std::function<void(PrimitiveMesh&)> build;
        bool outward;
    };
    // The flag before the colour of buildCube, and the one after the texture scales of
    // buildSphere, turn a shape inside out. Such a shape has to turn its normals and its winding
    // together: the winding check is the same for all rows, and only the facing check depends on
    // outward.
    const Case cases[] = {
        {"cube", [&](PrimitiveMesh& m) { PrimitiveGeometry::buildCube(m, full, 1, 1, 1, 1, 1, Vector3(), Quaternion(), false, white); }, true},
        {"segmented box", [&](PrimitiveMesh& m) { PrimitiveGeometry::buildCube(m, full, 1, 2, 3, 3, 2, Vector3(), Quaternion(), false, white); }, true},
        {"flipped cube", [&](PrimitiveMesh& m) { PrimitiveGeometry::buildCube(m, full, 1, 1, 1, 2, 1, Vector3(), Quaternion(), true, white); }, false},
        {"sphere", [&](PrimitiveMesh& m) { PrimitiveGeometry::buildSphere(m, full, 3, 8, 6, 1, 1, false, 0, 1, 0, 1, white, Vector3(), Quaternion()); }, true},
        {"sky", [&](PrimitiveMesh& m) { PrimitiveGeometry::buildSphere(m, full, 1000, 64, 32, 6, 12, true, 0, 1, 0, 1, white, Vector3(), Quaternion()); }, false},
    };
    for (const Case& c : cases) {
        PrimitiveMesh mesh;
        c.build(mesh);
        expectWindingFollowsNormals(mesh, full, c.name);
        // The pole vertices of a sphere lie on the axis; their normals are still radial.
        expectNormalsFacing(mesh, full, Vector3(), c.outward, c.name);
    }
}

TEST_F(PrimitiveGeometryTest, FlatShapesFaceUp)
{
    const int full = vertexSize(PrimitiveLayout::PositionNormalTexcoordColor);
    const int plain = vertexSize(PrimitiveLayout::PositionNormalTexcoord);
    PrimitiveMesh plane, disk;
    PrimitiveGeometry::buildPlane(plane, full, 4, 2, 1, 1, 4, 3, Vector3(), nullptr);
    PrimitiveGeometry::buildDisk(disk, plain, 1, 6, 3, 0);
    expectWindingFollowsNormals(plane, full, "plane");
    expectWindingFollowsNormals(disk, plain, "disk");
    // The list holds pointers to the two meshes, each with its own stride, because the plane's
    // layout has a colour and the disk's has none.
    for (const auto& [mesh, stride] : {std::pair{&plane, full}, std::pair{&disk, plain}}) {
        VertexReader vertices{bytesOf(mesh->vertexBuffer.get()), stride};
        for (int v = 0; v < vertices.count(); ++v)
            expectNear(vertices.vector3(v, 12), Vector3(0, 1, 0), "normal");
    }
}

TEST_F(PrimitiveGeometryTest, PlaneVerticesRunAlongXThenZ)
{
    const int full = vertexSize(PrimitiveLayout::PositionNormalTexcoordColor);
    PrimitiveMesh mesh;
    // One segment each way, so the four corners are the whole mesh and can be listed by hand.
    PrimitiveGeometry::buildPlane(mesh, full, 2, 2, 1, 1, 1, 1, Vector3(), nullptr);
    VertexReader vertices{bytesOf(mesh.vertexBuffer.get()), full};
    // Z runs fastest: vertices 0 and 1 share x = -1 and differ in z. The texture coordinates
    // follow the same way, u with x and v with z.
    const Vector3 positions[4] = {Vector3(-1, 0, -1), Vector3(-1, 0, 1), Vector3(1, 0, -1), Vector3(1, 0, 1)};
    const Vector2 uvs[4] = {Vector2(0, 0), Vector2(0, 1), Vector2(1, 0), Vector2(1, 1)};
    for (int v = 0; v < 4; ++v) {
        EXPECT_EQ(vertices.vector3(v, 0), positions[v]) << v;
        EXPECT_EQ(vertices.vector2(v, 24).x, uvs[v].x) << v;
        EXPECT_EQ(vertices.vector2(v, 24).y, uvs[v].y) << v;
        const Color colour = vertices.color(v, 32);
        // No colour was passed, and the default is white: four components of 1 add up to 4.
        EXPECT_EQ(colour.r + colour.g + colour.b + colour.a, 4.0f) << v;
    }
    // The two triangles share the edge between 1 and 2 and run along it in opposite directions,
    // which gives both the same winding and so the same upward face.
    EXPECT_EQ(indicesOf(mesh.indexBuffer.get()), (std::vector<int>{0, 1, 2, 2, 1, 3}));

    // A quarter turn about +X stands the plane up facing +Z.
    Quaternion standUp;
    standUp.setRotationX(HalfPi);
    PrimitiveMesh turned;
    // The offset is applied after the turn: z is 5 throughout. Turned along with the plane, (0, 0,
    // 5) would have become (0, -5, 0).
    PrimitiveGeometry::buildPlane(turned, full, 2, 2, 1, 1, 1, 1, Vector3(0, 0, 5), &standUp);
    VertexReader turnedVertices{bytesOf(turned.vertexBuffer.get()), full};
    // The turn takes +Y to +Z, so the upward normal (0, 1, 0) becomes (0, 0, 1).
    expectNear(turnedVertices.vector3(0, 12), Vector3(0, 0, 1), "turned normal");
    expectNear(turned.bounds.getMin(), Vector3(-1, -1, 5), "turned min");
    expectNear(turned.bounds.getMax(), Vector3(1, 1, 5), "turned max");
}

TEST_F(PrimitiveGeometryTest, CubeTexturesSpanTheUvScaleOnEveryFace)
{
    const int full = vertexSize(PrimitiveLayout::PositionNormalTexcoordColor);
    PrimitiveMesh mesh;
    const Color colour(0.25f, 0.5f, 0.75f, 1.0f);
    // Two segments give 3 x 3 vertices per face, so face f starts at vertex 9 * f. The texture
    // scale of 3 is spread over the whole face and not repeated per segment: 0, 1.5, 3.
    PrimitiveGeometry::buildCube(mesh, full, 1, 1, 1, 2, 3, Vector3(), Quaternion(), false, colour);
    VertexReader vertices{bytesOf(mesh.vertexBuffer.get()), full};
    for (int face = 0; face < 6; ++face) {
        // 9 vertices per face; the last is (i, j) = (2, 2).
        const Vector2 first = vertices.vector2(face * 9, 24);
        const Vector2 last = vertices.vector2(face * 9 + 8, 24);
        EXPECT_EQ(first.x, 0.0f) << face;
        EXPECT_EQ(first.y, 0.0f) << face;
        EXPECT_EQ(last.x, 3.0f) << face;
        EXPECT_EQ(last.y, 3.0f) << face;
        // Vertex 4 of a face is its middle one, so the colour is checked at a vertex that is not a
        // corner.
        EXPECT_EQ(vertices.color(face * 9 + 4, 32).g, 0.5f) << face;
    }
}

TEST_F(PrimitiveGeometryTest, PlaneSetStacksQuadsFromNearTowardsFar)
{
    const int plain = vertexSize(PrimitiveLayout::PositionNormalTexcoord);
    // An origin away from zero shows that distances are measured from the start of the rays and
    // not from the world origin.
    const Vector3 eye(0, 1, 0);
    const Vector3 directions[4] = {Vector3(-0.6f, 0.8f, 0).normalizedCopy(), Vector3(-0.6f, -0.8f, 0),
                                   Vector3(0, 0.6f, -0.8f), Vector3(0, -0.6f, -0.8f)};
    const Ray corners[4] = {Ray(eye, directions[0]), Ray(eye, directions[1]), Ray(eye, directions[2]),
                            Ray(eye, directions[3])};
    PrimitiveMesh mesh;
    // Three quads between 1 and 4 are spaced (4 - 1) / 3 = 1 apart and begin at the near distance,
    // so they lie at 1, 2 and 3; none lies at 4.
    PrimitiveGeometry::buildPlaneSet(mesh, plain, corners, 3, 1, 4);
    VertexReader vertices{bytesOf(mesh.vertexBuffer.get()), plain};
    const Vector2 uvs[4] = {Vector2(0, 0), Vector2(0, 1), Vector2(1, 0), Vector2(1, 1)};
    for (int k = 0; k < 3; ++k) {
        for (int c = 0; c < 4; ++c) {
            const int v = 4 * k + c;
            EXPECT_NEAR(vertices.vector3(v, 0).distance(eye), float(k + 1), Tolerance) << v;
            // Each corner's normal is the direction of its ray, compared exactly, so a corner
            // carries its view direction and not the normal of the quad.
            EXPECT_EQ(vertices.vector3(v, 12), directions[c]) << v;
            EXPECT_EQ(vertices.vector2(v, 24).x, uvs[c].x) << v;
            EXPECT_EQ(vertices.vector2(v, 24).y, uvs[c].y) << v;
        }
    }
    // The same six-index pattern is repeated with 4 added for each quad, so the near quad comes
    // first in drawing order.
    EXPECT_EQ(indicesOf(mesh.indexBuffer.get()),
              (std::vector<int>{0, 2, 1, 2, 1, 3, 4, 6, 5, 6, 5, 7, 8, 10, 9, 10, 9, 11}));
}

TEST_F(PrimitiveGeometryTest, DiskCentreAndRimTextureCoordinates)
{
    const int plain = vertexSize(PrimitiveLayout::PositionNormalTexcoord);
    PrimitiveMesh mesh;
    // Four slices and one ring give five spokes of two vertices each, the centre and then the rim.
    // Spoke i therefore starts at vertex 2 * i.
    PrimitiveGeometry::buildDisk(mesh, plain, 1, 4, 1, 2);
    VertexReader vertices{bytesOf(mesh.vertexBuffer.get()), plain};
    // The rim lies one full unit from the middle of the texture, so the coordinates run from -0.5
    // to 1.5: u is 0.5 + sine and v is 0.5 + cosine of the spoke's angle. The fifth spoke repeats
    // the first to close the circle.
    const Vector2 rim[5] = {Vector2(0.5f, 1.5f), Vector2(1.5f, 0.5f), Vector2(0.5f, -0.5f), Vector2(-0.5f, 0.5f),
                            Vector2(0.5f, 1.5f)};
    for (int i = 0; i < 5; ++i) {
        const int centre = 2 * i, edge = 2 * i + 1;
        expectNear(vertices.vector3(centre, 0), Vector3(0, 2, 0), "centre");
        EXPECT_NEAR(vertices.vector2(centre, 24).x, 0.5f, Tolerance);
        EXPECT_NEAR(vertices.vector2(centre, 24).y, 0.5f, Tolerance);
        EXPECT_NEAR(vertices.vector2(edge, 24).x, rim[i].x, Tolerance) << i;
        EXPECT_NEAR(vertices.vector2(edge, 24).y, rim[i].y, Tolerance) << i;
        EXPECT_NEAR(vertices.vector3(edge, 0).y, 2.0f, Tolerance);
    }
    // Rings crowd towards the rim: radius · sin(90° · j / rings).
    PrimitiveMesh ringed;
    PrimitiveGeometry::buildDisk(ringed, plain, 2, 3, 3, 0);
    VertexReader ringVertices{bytesOf(ringed.vertexBuffer.get()), plain};
    // Vertices 1 and 2 are the first two rings of the spoke along +Z. With radius 2 and three
    // rings they lie at 2 * sin 30° = 1 and 2 * sin 60° = 1.732, and the rim is at 2.
    EXPECT_NEAR(ringVertices.vector3(1, 0).z, 1.0f, Tolerance);
    EXPECT_NEAR(ringVertices.vector3(2, 0).z, 2.0f * std::sin(Pi / 3.0f), Tolerance);
}

TEST_F(PrimitiveGeometryTest, GridLinesTakeCentreMajorAndMinorColours)
{
    const int lines = vertexSize(PrimitiveLayout::PositionColor);
    const Color minor(0.1f, 0, 0, 1), major(0.2f, 0, 0, 1), centre(0.3f, 0, 0, 1);
    PrimitiveMesh mesh;
    // Two lines to each side of the centre, spacing 1, and every second line a major one. The
    // three colours differ only in red, so one component tells them apart.
    PrimitiveGeometry::buildGrid(mesh, lines, 2, 2, 1, 2, minor, major, centre);
    VertexReader vertices{bytesOf(mesh.vertexBuffer.get()), lines};
    // Lines parallel to Z for k = -2..2, then lines parallel to X.
    const float expected[5] = {0.2f, 0.1f, 0.3f, 0.1f, 0.2f};
    for (int family = 0; family < 2; ++family) {
        for (int k = 0; k < 5; ++k) {
            // Each family has five lines of two vertices, so the second family starts at vertex
            // 10.
            const int v = family * 10 + 2 * k;
            EXPECT_EQ(vertices.color(v, 12).r, expected[k]) << v;
            EXPECT_EQ(vertices.color(v + 1, 12).r, expected[k]) << v;
            const Vector3 a = vertices.vector3(v, 0), b = vertices.vector3(v + 1, 0);
            if (family == 0) {
                EXPECT_EQ(a, Vector3(float(k - 2), 0, -2)) << v;
                EXPECT_EQ(b, Vector3(float(k - 2), 0, 2)) << v;
            } else {
                EXPECT_EQ(a, Vector3(-2, 0, float(k - 2))) << v;
                EXPECT_EQ(b, Vector3(2, 0, float(k - 2))) << v;
            }
        }
    }
}

TEST_F(PrimitiveGeometryTest, LineBoxWritesTheTwelveEdgesInItsColour)
{
    const int lines = vertexSize(PrimitiveLayout::PositionColor);
    const AABB box(Vector3(0, 0, 0), Vector3(1, 1, 1));
    const Color colour(0.5f, 0.25f, 1, 0.75f);
    PrimitiveMesh mesh;
    PrimitiveGeometry::buildLineBox(mesh, lines, box, colour);
    VertexReader vertices{bytesOf(mesh.vertexBuffer.get()), lines};
    // Each string holds the two ends of an edge as x, y, z digits: "000100" runs from (0,0,0) to
    // (1,0,0). The first four edges lie at z = 0, the next four at z = 1, and the last four join
    // the two faces. The digits serve directly as coordinates because the box spans 0 to 1.
    const char* edges[12] = {"000100", "000010", "010110", "100110", "001101", "001011",
                             "011111", "101111", "000001", "010011", "100101", "110111"};
    for (int e = 0; e < 12; ++e) {
        for (int end = 0; end < 2; ++end) {
            // The second end starts three characters further on.
            const char* c = edges[e] + 3 * end;
            const Vector3 corner(float(c[0] - '0'), float(c[1] - '0'), float(c[2] - '0'));
            EXPECT_EQ(vertices.vector3(2 * e + end, 0), corner) << e;
            const Color written = vertices.color(2 * e + end, 12);
            // Compared exactly, as the colour is stored without any calculation.
            EXPECT_TRUE(written.r == colour.r && written.g == colour.g && written.b == colour.b && written.a == colour.a);
        }
    }
    EXPECT_EQ(mesh.bounds.getMin(), box.getMin());
    EXPECT_EQ(mesh.bounds.getMax(), box.getMax());
}

TEST_F(PrimitiveGeometryTest, PartialSphereStopsAtItsLatitudeAndLongitude)
{
    const int full = vertexSize(PrimitiveLayout::PositionNormalTexcoordColor);
    PrimitiveMesh mesh;
    // The latitude range 0 to 0.5 goes from the pole to the equator, and the longitude range 0 to
    // 0.25 covers a quarter turn. Eight slices of four rings give nine columns of five vertices,
    // so column i starts at vertex 5 * i.
    PrimitiveGeometry::buildSphere(mesh, full, 2, 8, 4, 3, 5, false, 0, 0.5f, 0, 0.25f, Color::White, Vector3(0, 1, 0),
                                   Quaternion());
    VertexReader vertices{bytesOf(mesh.vertexBuffer.get()), full};
    for (int i = 0; i <= 8; ++i) {
        // With centre height 1 and radius 2 the pole lies at y = 3. It is stored once per column,
        // so every column can have its own texture coordinate there.
        expectNear(vertices.vector3(i * 5, 0), Vector3(0, 3, 0), "pole");
        EXPECT_NEAR(vertices.vector3(i * 5 + 4, 0).y, 1.0f, Tolerance) << "equator " << i;
    }
    // Longitude runs a quarter turn from +Z towards +X.
    expectNear(vertices.vector3(4, 0), Vector3(0, 1, 2), "first meridian");
    expectNear(vertices.vector3(8 * 5 + 4, 0), Vector3(2, 1, 0), "last meridian");
    // The texture scales are reached at the end of the part that is drawn, not at that of a whole
    // sphere: 5 along the longitude and 3 along the latitude.
    EXPECT_NEAR(vertices.vector2(8 * 5 + 4, 24).x, 5.0f, Tolerance);
    EXPECT_NEAR(vertices.vector2(8 * 5 + 4, 24).y, 3.0f, Tolerance);
    // A whole sphere would reach down to y = -1; the bounds have to fit the half that is really
    // there.
    EXPECT_NEAR(mesh.bounds.getMin().y, 1.0f, Tolerance);
}

TEST_F(PrimitiveGeometryTest, RefusedParametersThrowBeforeAnyBufferIsMade)
{
    const int full = vertexSize(PrimitiveLayout::PositionNormalTexcoordColor);
    const int plain = vertexSize(PrimitiveLayout::PositionNormalTexcoord);
    const int lines = vertexSize(PrimitiveLayout::PositionColor);
    const Color white = Color::White;
    const Ray corners[4];
    struct Case {
        const char* name;
        std::function<void(PrimitiveMesh&)> build;
        std::string message;
    };
    // The limit is the 65536 vertices a 16-bit index can name. A cube of 104 segments has 6 * 105
    // * 105 = 66150, and a 300 x 300 sphere has 301 * 301 = 90601. NaN has to be refused as well,
    // so a size check has to be one that NaN fails: "less than 0" alone would let it through.
    const Case cases[] = {
        {"cube zero segments", [&](PrimitiveMesh& m) { PrimitiveGeometry::buildCube(m, full, 1, 1, 1, 0, 1, Vector3(), Quaternion(), false, white); },
         "Cube segments must be at least 1, not 0."},
        {"cube negative size", [&](PrimitiveMesh& m) { PrimitiveGeometry::buildCube(m, full, 1, -1, 1, 1, 1, Vector3(), Quaternion(), false, white); },
         "Cube size must be 0 or more."},
        {"cube too many vertices", [&](PrimitiveMesh& m) { PrimitiveGeometry::buildCube(m, full, 1, 1, 1, 104, 1, Vector3(), Quaternion(), false, white); },
         "A primitive of 66150 vertices does not fit 16-bit indices."},
        {"plane zero segments", [&](PrimitiveMesh& m) { PrimitiveGeometry::buildPlane(m, full, 1, 1, 1, 1, 1, 0, Vector3(), nullptr); },
         "Plane segments must be at least 1, not 0."},
        {"plane NaN size", [&](PrimitiveMesh& m) { PrimitiveGeometry::buildPlane(m, full, NAN, 1, 1, 1, 1, 1, Vector3(), nullptr); },
         "Plane size must be 0 or more."},
        {"plane set empty", [&](PrimitiveMesh& m) { PrimitiveGeometry::buildPlaneSet(m, plain, corners, 0, 1, 2); },
         "Plane count must be at least 1, not 0."},
        {"disk zero rings", [&](PrimitiveMesh& m) { PrimitiveGeometry::buildDisk(m, plain, 1, 4, 0, 0); },
         "Disk rings must be at least 1, not 0."},
        {"disk zero radius", [&](PrimitiveMesh& m) { PrimitiveGeometry::buildDisk(m, plain, 0, 4, 1, 0); },
         "Disk radius must be greater than 0."},
        {"grid negative count", [&](PrimitiveMesh& m) { PrimitiveGeometry::buildGrid(m, lines, -1, 2, 1, 1, white, white, white); },
         "Grid line counts must be 0 or more."},
        {"grid zero interval", [&](PrimitiveMesh& m) { PrimitiveGeometry::buildGrid(m, lines, 2, 2, 1, 0, white, white, white); },
         "Grid major interval must be at least 1, not 0."},
        {"sphere zero rings", [&](PrimitiveMesh& m) { PrimitiveGeometry::buildSphere(m, full, 1, 4, 0, 1, 1, false, 0, 1, 0, 1, white, Vector3(), Quaternion()); },
         "Sphere latitude rings must be at least 1, not 0."},
        {"sphere negative radius", [&](PrimitiveMesh& m) { PrimitiveGeometry::buildSphere(m, full, -1, 4, 4, 1, 1, false, 0, 1, 0, 1, white, Vector3(), Quaternion()); },
         "Sphere radius must be 0 or more."},
        {"sphere too many vertices", [&](PrimitiveMesh& m) { PrimitiveGeometry::buildSphere(m, full, 1, 300, 300, 1, 1, false, 0, 1, 0, 1, white, Vector3(), Quaternion()); },
         "A primitive of 90601 vertices does not fit 16-bit indices."},
    };
    for (const Case& c : cases) {
        PrimitiveMesh mesh;
        EXPECT_EQ(messageOf([&] { c.build(mesh); }), c.message) << c.name;
        // The mesh has to be as empty after the exception as before.
        EXPECT_FALSE(mesh.vertexBuffer) << c.name;
        EXPECT_FALSE(mesh.indexBuffer) << c.name;
    }
    // Also counts buffers that were created and dropped without reaching the mesh, provided the
    // environment still holds them.
    EXPECT_EQ(env.buffers().getVertexBufferCount(), 0u);
    EXPECT_EQ(env.buffers().getIndexBufferCount(), 0u);

    // A grid with no lines on one side is still a grid: the centre line of that family.
    PrimitiveMesh single;
    // The side with 0 lines keeps its centre line and the other has lines -1, 0 and 1: four lines,
    // 8 vertices.
    PrimitiveGeometry::buildGrid(single, lines, 0, 1, 1, 1, white, white, white);
    EXPECT_EQ(single.renderOp.vertexCount, 8);
}

// Plane and box writers used by subclasses that fill their own buffers.

class PlaneWriterTest : public PrimitiveGeometryTest {
protected:
    // Creates buffers for exactly the given counts and keeps both locked while write runs, because
    // the writers neither create nor lock anything. The stride of 48 is that of the layout with
    // normal, texture coordinate and colour. Both buffers stay in the fixture so that the test can
    // read them after unlocking.
    void fill(int vertices, int indices, const std::function<void(VertexBuffer&, IndexBuffer&)>& write)
    {
        vertexBuffer = env.buffers().createVertexBuffer(48, vertices, 1);
        indexBuffer = env.buffers().createIndexBuffer(indices, Index16, 1);
        vertexBuffer->lockStream(LockDiscard);
        indexBuffer->lockStream(LockDiscard);
        write(*vertexBuffer, *indexBuffer);
        vertexBuffer->unlockStream();
        indexBuffer->unlockStream();
    }

    ZylEngine::Tools::RefPointer<VertexBuffer> vertexBuffer;
    ZylEngine::Tools::RefPointer<IndexBuffer> indexBuffer;
    AABB bounds;
};

TEST_F(PlaneWriterTest, BoxFacesPointOutwardWithTheirAtlasCells)
{
    // Passed by reference: the writer numbers its vertices from this value and moves it on by the
    // number written, so calls can be chained.
    int vertexIndex = 0;
    fill(24, 36, [&](VertexBuffer& v, IndexBuffer& i) {
        PrimitiveGeometry::writeCube(v, i, bounds, 1, 2, 3, true, Vector3(), Quaternion(), vertexIndex, false, Color::White);
    });
    EXPECT_EQ(vertexIndex, 24);
    expectNear(bounds.getMin(), Vector3(-0.5f, -1, -1.5f), "min");
    expectNear(bounds.getMax(), Vector3(0.5f, 1, 1.5f), "max");
    // Wraps the loose buffers in a mesh so the same winding and facing checks can be used as for
    // the builders.
    PrimitiveMesh mesh{vertexBuffer, indexBuffer, bounds, RenderOp()};
    expectWindingFollowsNormals(mesh, 48, "box");
    expectNormalsFacing(mesh, 48, Vector3(), true, "box");

    VertexReader vertices{bytesOf(vertexBuffer.get()), 48};
    const Vector3 normals[6] = {Vector3(0, 1, 0), Vector3(0, -1, 0), Vector3(0, 0, 1),
                                Vector3(0, 0, -1), Vector3(-1, 0, 0), Vector3(1, 0, 0)};
    // Cells (left, top, right, bottom): top-middle, bottom-middle, top-left, top-right,
    // bottom-left, bottom-right.
    const float cells[6][4] = {{0.33333f, 0, 0.66666f, 0.5f}, {0.33333f, 0.5f, 0.66666f, 1}, {0, 0, 0.33333f, 0.5f},
                               {0.66666f, 0, 1, 0.5f},         {0, 0.5f, 0.33333f, 1},         {0.66666f, 0.5f, 1, 1}};
    // Each face has four vertices: the first takes the left top corner of its cell and the fourth
    // the right bottom one.
    for (int face = 0; face < 6; ++face) {
        expectNear(vertices.vector3(4 * face, 12), normals[face], "face normal " + std::to_string(face));
        EXPECT_EQ(vertices.vector2(4 * face, 24).x, cells[face][0]) << face;
        EXPECT_EQ(vertices.vector2(4 * face, 24).y, cells[face][1]) << face;
        EXPECT_EQ(vertices.vector2(4 * face + 3, 24).x, cells[face][2]) << face;
        EXPECT_EQ(vertices.vector2(4 * face + 3, 24).y, cells[face][3]) << face;
    }
    // Face indices run on from the faces before.
    EXPECT_EQ(indicesOf(indexBuffer.get())[35], 23);
}

TEST_F(PlaneWriterTest, FlipTurnsNormalsAndWindingButKeepsTextures)
{
    int vertexIndex = 0;
    // Writes a flipped and a normal box of the same size into one pair of buffers. The shared
    // counter makes the second start at vertex 24, so vertex v of the one pairs with v + 24 of the
    // other.
    fill(48, 72, [&](VertexBuffer& v, IndexBuffer& i) {
        PrimitiveGeometry::writeCube(v, i, bounds, 1, 1, 1, false, Vector3(), Quaternion(), vertexIndex, true, Color::White);
        PrimitiveGeometry::writeCube(v, i, bounds, 1, 1, 1, false, Vector3(), Quaternion(), vertexIndex, false, Color::White);
    });
    VertexReader vertices{bytesOf(vertexBuffer.get()), 48};
    const std::vector<int> indices = indicesOf(indexBuffer.get());
    for (int v = 0; v < 24; ++v) {
        expectNear(vertices.vector3(v, 12), -vertices.vector3(v + 24, 12), "normal " + std::to_string(v));
        EXPECT_EQ(vertices.vector2(v, 24).x, vertices.vector2(v + 24, 24).x) << v;
        EXPECT_EQ(vertices.vector2(v, 24).y, vertices.vector2(v + 24, 24).y) << v;
    }
    // The flipped box swaps two corners of each triangle: 0, 2, 1 against 24, 25, 26. Each box has
    // 36 indices, so the second set starts at 36.
    EXPECT_EQ(std::vector<int>(indices.begin(), indices.begin() + 6), (std::vector<int>{0, 2, 1, 1, 2, 3}));
    EXPECT_EQ(std::vector<int>(indices.begin() + 36, indices.begin() + 42), (std::vector<int>{24, 25, 26, 26, 25, 27}));
    PrimitiveMesh mesh{vertexBuffer, indexBuffer, bounds, RenderOp()};
    expectWindingFollowsNormals(mesh, 48, "both boxes");
    // Without atlas cells each face uses the whole texture, from 0 at its first vertex to 1 at its
    // fourth.
    EXPECT_EQ(vertices.vector2(0, 24).x, 0.0f);
    EXPECT_EQ(vertices.vector2(3, 24).x, 1.0f);
}

TEST_F(PlaneWriterTest, StreamFormsWriteTheSameBytesAndAdvanceBothCounts)
{
    // The plane takes vertices 0 to 3 through a counter of its own, so the box has to start at 4
    // for its indices to match those of the stream version, where one counter runs through both.
    int vertexIndex = 4;
    fill(28, 42, [&](VertexBuffer& v, IndexBuffer& i) {
        int first = 0;
        PrimitiveGeometry::writePlane(v, i, bounds, 2, 1, Rectangle(0, 0, 1, 1), Vector3(), Quaternion(), first, false, Color::White);
        PrimitiveGeometry::writeCube(v, i, bounds, 1, 2, 3, true, Vector3(0, 1, 0), Quaternion(), vertexIndex, true,
                                     Color(0.5f, 0.5f, 0.5f, 1));
    });
    ZylEngine::IO::MemoryStream vertexStream, indexStream;
    AABB streamBounds;
    int streamVertexIndex = 0, indexCount = 0;
    // Unlike the buffer form, the stream form also returns the index count, since a stream does
    // not hold a number of indices fixed in advance.
    PrimitiveGeometry::writePlane(vertexStream, indexStream, streamVertexIndex, indexCount, streamBounds, 2, 1,
                                  Rectangle(0, 0, 1, 1), Vector3(), Quaternion(), false, Color::White);
    EXPECT_EQ(streamVertexIndex, 4);
    EXPECT_EQ(indexCount, 6);
    PrimitiveGeometry::writeCube(vertexStream, indexStream, streamVertexIndex, indexCount, streamBounds, 1, 2, 3, true,
                                 Vector3(0, 1, 0), Quaternion(), true, Color(0.5f, 0.5f, 0.5f, 1));
    // 4 vertices of the plane plus 24 of the box make 28; 6 indices plus 36 make 42.
    EXPECT_EQ(streamVertexIndex, 28);
    EXPECT_EQ(indexCount, 42);

    const auto& bufferBytes = bytesOf(vertexBuffer.get());
    // The sizes are asserted first so that the memory comparison cannot read beyond the shorter of
    // the two. 28 vertices of 48 bytes make 1344, and 42 indices of 2 bytes make 84.
    ASSERT_EQ(vertexStream.getSize(), long(bufferBytes.size()));
    EXPECT_EQ(std::memcmp(vertexStream.getData(), bufferBytes.data(), bufferBytes.size()), 0);
    const auto& indexBytes = static_cast<RecordingTest::RecordingIndexBuffer*>(indexBuffer.get())->data;
    ASSERT_EQ(indexStream.getSize(), long(indexBytes.size()));
    EXPECT_EQ(std::memcmp(indexStream.getData(), indexBytes.data(), indexBytes.size()), 0);
    EXPECT_EQ(streamBounds.getMin(), bounds.getMin());
    EXPECT_EQ(streamBounds.getMax(), bounds.getMax());
}

TEST_F(PlaneWriterTest, VertexNumbersBeyondSixteenBitsAreRefused)
{
    // 65532..65535 are the last four vertex numbers a 16-bit index reaches.
    int vertexIndex = 65532;
    // The buffer has room for only four vertices although the numbering starts at 65532: the
    // number affects the index values, not the place where vertices are written.
    fill(4, 6, [&](VertexBuffer& v, IndexBuffer& i) {
        PrimitiveGeometry::writePlane(v, i, bounds, 1, 1, Rectangle(0, 0, 1, 1), Vector3(), Quaternion(), vertexIndex, false, Color::White);
    });
    EXPECT_EQ(indicesOf(indexBuffer.get()), (std::vector<int>{65532, 65533, 65534, 65534, 65533, 65535}));
    // The counter is an int and may stand one past the last usable number; it is the next write
    // that has to be refused.
    EXPECT_EQ(vertexIndex, 65536);

    ZylEngine::IO::MemoryStream vertexStream, indexStream;
    // The first vertex would still fit, but a plane needs four, up to 65538. The range is checked
    // as a whole, before anything is written.
    int streamVertexIndex = 65535, indexCount = 0;
    AABB untouched;
    EXPECT_EQ(messageOf([&] {
                  PrimitiveGeometry::writePlane(vertexStream, indexStream, streamVertexIndex, indexCount, untouched, 1,
                                                1, Rectangle(0, 0, 1, 1), Vector3(), Quaternion(), false, Color::White);
              }),
              "Plane vertices 65535 to 65538 do not fit 16-bit indices.");
    // A refused call leaves both counters, the vertex stream and the bounds as they were, so a
    // caller can go on with a new buffer.
    EXPECT_EQ(streamVertexIndex, 65535);
    EXPECT_EQ(indexCount, 0);
    EXPECT_EQ(vertexStream.getSize(), 0);
    EXPECT_FALSE(untouched.isValid());
}

} // namespace
