/*
 * Tests the built-in primitives through a recording renderer: a test builds a primitive, renders
 * it, then compares the logged calls, the buffer contents or the bounds with worked-out values.
 * The fixture owns the environment that supplies the renderer and the buffer manager, so tests go
 * through it for both. Because the log accumulates, a test clears it right before the render it
 * wants to inspect. Materials appear in the log under short names handed out in the order the
 * renderer first meets them, so the order of first use matters. A small subclass at the end
 * exercises the geometry writers directly.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ZylEngine/Math/MathFunctions.h"
#include "ZylGraphics/Primitives/CubePrimitive.h"
#include "ZylGraphics/Primitives/DiskPrimitive.h"
#include "ZylGraphics/Primitives/GizmoPrimitive.h"
#include "ZylGraphics/Primitives/GridPrimitive.h"
#include "ZylGraphics/Primitives/LineBoxPrimitive.h"
#include "ZylGraphics/Primitives/PlanePrimitive.h"
#include "ZylGraphics/Primitives/PlaneSetPrimitive.h"
#include "ZylGraphics/Primitives/SpherePrimitive.h"
#include "ZylGraphics/Render/PerspectiveProjection.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/SceneNode.h"
#include "ZylGraphics/Shading/Shader.h"
#include "support/PrimitiveTestSupport.h"

using namespace ZylGraphics;
using namespace ZylEngine::Math;
using ZylEngine::Tools::RefPointer;
using PrimitiveTest::bytesOf;
using PrimitiveTest::messageOf;
using PrimitiveTest::PrimitiveEnvironment;
using PrimitiveTest::VertexReader;

namespace {

class PrimitivesTest : public ::testing::Test {
protected:
    // Keeps the log entries that begin with "set" or "render(" in their recorded order, so a test
    // can compare a whole draw sequence without listing other kinds of call. Calling rfind with
    // position 0 makes it a prefix test.
    std::vector<std::string> drawCalls()
    {
        std::vector<std::string> out;
        for (const std::string& call : env.renderer().calls())
            if (call.rfind("set", 0) == 0 || call.rfind("render(", 0) == 0)
                out.push_back(call);
        return out;
    }

    // GoogleTest constructs a new fixture for every test, so this environment is built afresh each
    // time.
    PrimitiveEnvironment env;
};

TEST_F(PrimitivesTest, EachPrimitiveStartsEmptyWithItsLayoutMaterialAndFlags)
{
    // One row per primitive type. The factory returns a raw new object, and the loop hands it
    // straight to a RefPointer, which then owns it. The name is streamed into each check because
    // all rows share the same lines.
    struct Case {
        const char* name;
        std::function<SimpleRenderable*()> make;
        int stride;
        bool lineShader;
        std::vector<std::string> flags;
    };
    const std::vector<std::string> geometry{"geometry"};
    const Case cases[] = {
        {"cube", [] { return new CubePrimitive(); }, 48, false, geometry},
        {"plane", [] { return new PlanePrimitive(); }, 48, false, geometry},
        {"sphere", [] { return new SpherePrimitive(); }, 48, false, geometry},
        {"disk", [] { return new DiskPrimitive(); }, 32, false, geometry},
        {"plane set", [] { return new PlaneSetPrimitive(); }, 32, false, geometry},
        {"grid", [] { return new GridPrimitive(); }, 28, true, geometry},
        {"line box", [] { return new LineBoxPrimitive(); }, 28, true, geometry},
        {"gizmo", [] { return new GizmoPrimitive(); }, 36, true, {"geometry", "translucent"}},
    };
    for (const Case& c : cases) {
        RefPointer<SimpleRenderable> primitive(c.make());
        ASSERT_TRUE(primitive->getVertexDeclaration()) << c.name;
        EXPECT_EQ(primitive->getVertexDeclaration()->getVertexSize(), c.stride) << c.name;
        EXPECT_EQ(primitive->getVertexBuffer(), nullptr) << c.name;
        EXPECT_EQ(primitive->getIndexBuffer(), nullptr) << c.name;
        EXPECT_FALSE(primitive->getBounds().isValid()) << c.name;
        EXPECT_TRUE(primitive->isReady()) << c.name;
        EXPECT_EQ(primitive->getRenderFlags(), c.flags) << c.name;
        EXPECT_EQ(primitive->getRenderOp().vertexCount, 0) << c.name;
        // The line-drawing types come with a material already attached, while the others have none
        // until a caller sets one. The ASSERTs stop the test before a null material or shader is
        // dereferenced.
        if (c.lineShader) {
            ASSERT_TRUE(primitive->getMaterial()) << c.name;
            ASSERT_TRUE(primitive->getMaterial()->getShader()) << c.name;
            EXPECT_EQ(primitive->getMaterial()->getShader()->getResourceID(), SimpleRenderable::LineShader) << c.name;
        } else {
            EXPECT_EQ(primitive->getMaterial(), nullptr) << c.name;
        }
    }
}

// Covers three states of one cube: never built, built, and hidden.
TEST_F(PrimitivesTest, RenderBindsTheBuffersAndDrawsTheRecordOnceUnlessHidden)
{
    RefPointer<CubePrimitive> cube(new CubePrimitive());
    Camera camera;
    env.renderer().clearCalls();
    cube->render(env.renderer(), camera);
    const std::string declaration = RecordingTest::describe(cube->getVertexDeclaration());
    // An unbuilt cube still goes through the full bind sequence, with null buffers and a draw of
    // zero vertices, instead of skipping the draw.
    EXPECT_EQ(drawCalls(), (std::vector<std::string>{"setVertexDeclaration(" + declaration + ")",
                                                     "setInstanceBuffer(null)", "setVertexBuffer(null)",
                                                     "setIndexBuffer(null)", "render(0,0,0,0,0,false,0) with null"}));

    RefPointer<Material> material(new Material());
    cube->setMaterial(material.get());
    cube->build(1, 1, 1, 1, 1, Vector3(), Quaternion(), false, Color::White);
    env.renderer().clearCalls();
    cube->render(env.renderer(), camera);
    const std::vector<std::string> calls = drawCalls();
    // Must be an ASSERT, since the lines below index up to calls[4].
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[2], "setVertexBuffer(" + RecordingTest::describe(cube->getVertexBuffer()) + ")");
    EXPECT_EQ(calls[3], "setIndexBuffer(" + RecordingTest::describe(cube->getIndexBuffer()) + ")");
    // A cube has 6 faces with 4 vertices and 6 indices each, giving 24 and 36. The material is m1
    // because the earlier draw had none, so this is the first one the renderer names.
    EXPECT_EQ(calls[4], "render(0,24,0,36,0,true,0) with m1");

    cube->setVisible(false);
    env.renderer().clearCalls();
    cube->render(env.renderer(), camera);
    // Checks the unfiltered log: a hidden primitive makes no renderer call of any kind, not even a
    // bind.
    EXPECT_TRUE(env.renderer().calls().empty());
}

TEST_F(PrimitivesTest, BuildReplacesTheMeshAndRefreshesTheOwnerBounds)
{
    RefPointer<SceneNode> node(new SceneNode());
    RefPointer<SpherePrimitive> sphere(new SpherePrimitive());
    node->addRenderable(sphere.get());
    ASSERT_EQ(sphere->getOwner(), node.get());
    EXPECT_FALSE(node->getBounds().isValid());

    sphere->build(2, 8, 4, 1, 1, false, 0, 1, 0, 1, Color::White, Vector3(), Quaternion());
    EXPECT_NEAR(node->getBounds().getMax().y, 2.0f, 1e-5f);
    // Kept only so its address can be compared after the rebuild; it must not be dereferenced once
    // the second build has replaced the mesh.
    VertexBuffer* first = sphere->getVertexBuffer();

    sphere->build(5, 8, 4, 1, 1, false, 0, 1, 0, 1, Color::White, Vector3(), Quaternion());
    EXPECT_NE(sphere->getVertexBuffer(), first);
    EXPECT_NEAR(node->getBounds().getMax().y, 5.0f, 1e-5f) << "the node noticed the new bounds";
    // Flush before counting, so that the count reflects only buffers still in use: here, the
    // second mesh.
    env.base().buffers().flush();
    EXPECT_EQ(env.base().buffers().getVertexBufferCount(), 1u) << "the first mesh is no longer held";

    // A refused build keeps the mesh that was there.
    EXPECT_EQ(messageOf([&] { sphere->build(1, 0, 4, 1, 1, false, 0, 1, 0, 1, Color::White, Vector3(), Quaternion()); }),
              "Sphere longitude segments must be at least 1, not 0.");
    EXPECT_NEAR(sphere->getBounds().getMax().y, 5.0f, 1e-5f);
    // Two triangles per cell make 6 indices, so 8 by 4 segments give 192. The refused build asked
    // for 0 segments and left this count alone.
    EXPECT_EQ(sphere->getRenderOp().indexCount, 6 * 8 * 4);
    node->clearRenderables();
}

TEST_F(PrimitivesTest, CopiesShareBuffersAndLineBoxesKeepTheirColour)
{
    RefPointer<LineBoxPrimitive> box(new LineBoxPrimitive());
    EXPECT_EQ(box->getColour().a, 0.0f);
    box->build(AABB(Vector3(0, 0, 0), Vector3(1, 2, 3)), Color(1, 0, 0, 1));
    // A box has 12 edges, and a line list spends 2 vertices on each, hence 24.
    EXPECT_EQ(box->getRenderOp().vertexCount, 24);
    EXPECT_EQ(box->getRenderOp().primitiveType, PrimitiveLineList);
    EXPECT_EQ(box->getColour().r, 1.0f);

    // The copy points at the same vertex buffer and material as the source, but its reference
    // count is its own: it starts over, and the RefPointer here is the only holder.
    RefPointer<LineBoxPrimitive> copy(new LineBoxPrimitive(*box));
    EXPECT_EQ(copy->getVertexBuffer(), box->getVertexBuffer());
    EXPECT_EQ(copy->getMaterial(), box->getMaterial());
    EXPECT_EQ(copy->getColour().r, 1.0f);
    EXPECT_EQ(copy->getBounds().getMax(), Vector3(1, 2, 3));
    EXPECT_EQ(copy->getReferenceCount(), 1);
}

TEST_F(PrimitivesTest, PlaneSetSpansTheCameraView)
{
    RefPointer<Camera> camera(new Camera(new PerspectiveProjection(1.0f, 100.0f, 1.0f, HalfPi)));
    RefPointer<PlaneSetPrimitive> planes(new PlaneSetPrimitive());
    planes->build(*camera, 3, 1, 4);
    ASSERT_TRUE(planes->getVertexBuffer());
    // The position sits at offset 0 of each 32-byte vertex.
    VertexReader vertices{bytesOf(planes->getVertexBuffer()), 32};
    Projection* projection = camera->getFrustum().getProjection();
    // With a 1 by 1 screen, (0,0) and (1,1) are opposite corners, so these two rays bound the
    // camera's view diagonally.
    const Ray topLeft = projection->castScreenRay(1, 1, 0, 0, camera->getFrustum().getMatrix());
    const Ray bottomRight = projection->castScreenRay(1, 1, 1, 1, camera->getFrustum().getMatrix());
    // Each plane takes 4 vertices, the first at the top left and the last at the bottom right. For
    // k = 2 those are vertices 8 and 11, expected at 3 along their rays.
    for (int k = 0; k < 3; ++k) {
        const Vector3 first = vertices.vector3(4 * k, 0);
        const Vector3 last = vertices.vector3(4 * k + 3, 0);
        EXPECT_NEAR(first.distance(topLeft.getPoint(float(k + 1))), 0.0f, 1e-4f) << k;
        EXPECT_NEAR(last.distance(bottomRight.getPoint(float(k + 1))), 0.0f, 1e-4f) << k;
    }
    EXPECT_EQ(planes->getRenderOp().indexCount, 18);
}

TEST_F(PrimitivesTest, GizmoDrawsPointsAndLinesWithTheLineMaterialAndTrianglesWithItsOwn)
{
    RefPointer<SceneNode> node(new SceneNode());
    RefPointer<GizmoPrimitive> gizmo(new GizmoPrimitive());
    node->addRenderable(gizmo.get());
    Camera camera;

    env.renderer().clearCalls();
    gizmo->render(env.renderer(), camera);
    // Unlike an unbuilt cube, a gizmo with no upload returns before making any call.
    EXPECT_TRUE(env.renderer().calls().empty()) << "nothing uploaded yet";

    gizmo->begin();
    gizmo->addPoint(Vector3(0, 0, 0), Color::White);
    gizmo->addLine(Vector3(0, 0, 0), Vector3(0, 3, 0), Color::White);
    gizmo->addTriangle(Vector3(-1, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, -2), Color::White);
    // Bounds grow as shapes are added, before end() uploads anything; the 3 comes from the line's
    // far end.
    EXPECT_EQ(gizmo->getBounds().getMax().y, 3.0f);
    gizmo->end();
    // 1 point, 2 line ends and 3 triangle corners share one buffer in that order, which is why the
    // draws below start at 0, 1 and 3.
    EXPECT_EQ(gizmo->getVertexBuffer()->getVertexCount(), 6u);
    EXPECT_EQ(node->getBounds().getMin().z, -2.0f);

    // Asking for the names in this order fixes them as m1 and m2 before the expected strings rely
    // on them.
    env.renderer().nameOf(gizmo->getMaterial()); // m1
    RefPointer<Material> lines(new Material());
    env.renderer().nameOf(lines.get()); // m2
    const std::vector<std::string> ownMaterial{"render(0,1,0,0,0,false,5) with m1", "render(1,2,0,0,0,false,3) with m1",
                                               "render(3,3,0,0,0,false,0) with m1"};
    const std::vector<std::string> lineMaterial{"render(0,1,0,0,0,false,5) with m2", "render(1,2,0,0,0,false,3) with m2",
                                                "render(3,3,0,0,0,false,0) with m1"};
    // The third pass goes back to null to show that the gizmo's own material returns for points
    // and lines. The casts make each pair deduce Material*, since the elements of the braced list
    // must share one type.
    for (const auto& [material, expected] : {std::pair{(Material*)nullptr, ownMaterial}, std::pair{lines.get(), lineMaterial},
                                             std::pair{(Material*)nullptr, ownMaterial}}) {
        gizmo->setLineMaterial(material);
        env.renderer().clearCalls();
        gizmo->render(env.renderer(), camera);
        EXPECT_EQ(env.renderer().callsStartingWith("render("), expected);
        EXPECT_EQ(env.renderer().calls().front(),
                  "setVertexDeclaration(" + RecordingTest::describe(gizmo->getVertexDeclaration()) + ")");
    }

    // An empty collection keeps drawing the last upload; the bounds are those of the new
    // (empty) collection.
    VertexBuffer* uploaded = gizmo->getVertexBuffer();
    gizmo->begin();
    gizmo->end();
    EXPECT_EQ(gizmo->getVertexBuffer(), uploaded);
    EXPECT_FALSE(gizmo->getBounds().isValid());
    env.renderer().clearCalls();
    gizmo->render(env.renderer(), camera);
    EXPECT_EQ(env.renderer().callsStartingWith("render(").size(), 3u);

    // A copy collects into its own bounds.
    gizmo->addPoint(Vector3(9, 9, 9), Color::White);
    // The point at 9 is copied along, so the copy ends with 2 points and a minimum of -9. The
    // source's minimum stays at 9, which it would not if the two shared their bounds.
    RefPointer<GizmoPrimitive> copy(new GizmoPrimitive(*gizmo));
    copy->addPoint(Vector3(-9, -9, -9), Color::White);
    EXPECT_EQ(copy->getBounds().getMin(), Vector3(-9, -9, -9));
    EXPECT_EQ(gizmo->getBounds().getMin(), Vector3(9, 9, 9));
    EXPECT_EQ(copy->getPoints().size(), 2u);
    node->clearRenderables();
}

// A subclass that fills its own buffers with the plane and box writers.
class CrateRenderable : public SimpleRenderable {
public:
    // The layout has to be chosen first, because buildCrates sizes its vertex buffer from it.
    CrateRenderable() { buildLayout(PrimitiveLayout::PositionNormalTexcoordColor); }

    // Packs the crates and one ground plane into a single pair of buffers. With 16-bit indices the
    // vertex total must fit in 65536, so crates can be at most 2730 (65524 vertices).
    void buildCrates(int crates)
    {
        vertexBuffer = BufferManager::Get().createVertexBuffer(getLayoutVertexSize(), 24 * crates + 4, 1);
        indexBuffer = BufferManager::Get().createIndexBuffer(36 * crates + 6, Index16, 1);
        // The writers extend the bounds as they go, so without a reset a rebuild would keep the
        // old extent.
        bounds.reset();
        // Both buffers must exist and be locked before the first writer runs, and stay locked
        // until the last one finishes.
        vertexBuffer->lockStream(LockDiscard);
        indexBuffer->lockStream(LockDiscard);
        // Passed by reference through every writer: each starts at this vertex and moves it past
        // what it wrote, so the next one neither overlaps nor leaves a gap.
        int vertexIndex = 0;
        // Crates stand 2 apart along x, and a centre height of 0.5 rests a unit cube on y = 0.
        for (int i = 0; i < crates; ++i)
            writeCube(1, 1, 1, true, Vector3(float(2 * i), 0.5f, 0), Quaternion(), vertexIndex, false, Color::White);
        writePlane(10, 10, Rectangle(0, 0, 4, 4), Vector3(), Quaternion(), vertexIndex, false, Color::White);
        vertexBuffer->unlockStream();
        indexBuffer->unlockStream();
        renderOp.vertexCount = vertexIndex;
        // The writers report only vertices, so the index total is computed: 36 per crate plus 6
        // for the plane.
        renderOp.indexCount = 36 * crates + 6;
        renderOp.indexed = true;
    }

    // Calls a writer while both buffers are still null, to reach its refusal.
    void writeWithoutBuffers()
    {
        int vertexIndex = 0;
        writePlane(1, 1, Rectangle(0, 0, 1, 1), Vector3(), Quaternion(), vertexIndex, false, Color::White);
    }
};

TEST_F(PrimitivesTest, SubclassesFillTheirOwnBuffersWithTheWriters)
{
    RefPointer<CrateRenderable> crates(new CrateRenderable());
    EXPECT_EQ(messageOf([&] { crates->writeWithoutBuffers(); }),
              "A simple renderable writes geometry only into buffers it has made");
    crates->buildCrates(3);
    // 3 crates of 24 vertices plus 4 for the plane.
    EXPECT_EQ(crates->getRenderOp().vertexCount, 76);
    const Vector3 low = crates->getBounds().getMin(), high = crates->getBounds().getMax();
    // The 10 by 10 plane sets x and z to plus or minus 5, beyond the last crate's edge at 4.5; the
    // crates set the top at 1.
    EXPECT_NEAR(low.x, -5.0f, 1e-5f);
    EXPECT_NEAR(low.y, 0.0f, 1e-5f);
    EXPECT_NEAR(low.z, -5.0f, 1e-5f);
    EXPECT_NEAR(high.x, 5.0f, 1e-5f);
    EXPECT_NEAR(high.y, 1.0f, 1e-5f);
    EXPECT_NEAR(high.z, 5.0f, 1e-5f);
    const std::vector<int> indices = PrimitiveTest::indicesOf(crates->getIndexBuffer());
    // The plane is written last, so its final index is the last vertex, 75. A writer that ignored
    // the running vertex index would end at 3.
    EXPECT_EQ(indices.back(), 75);
}

} // namespace
