/*
 * Follows mesh copies from placement through baking and drawing to saving and loading. A copy goes
 * to a quadrant by its position and there joins a geometry by its mesh and material;
 * bakeInstances() then merges each geometry's copies into one set of buffers. Changing the density
 * only marks geometries dirty, so a new bake must follow before the counts change, and updateLOD()
 * must run before render() because it decides visibility. The remaining tests check that a failing
 * bake releases its locks and that damaged streams end in an exception.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/GeometrySupport.h"
#include "support/MeshFixtures.h"
#include "support/SceneSupport.h"
#include "support/ServiceEnvironment.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylGraphics/Scene/Clutter.h"
#include "ZylGraphics/Shading/Material.h"

using namespace ZylGraphics;
using ZylEngine::IO::MemoryStream;
using ZylEngine::Math::AABB;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;

namespace {

Matrix at(float x, float y, float z)
{
    Matrix m(true);
    m.translate(Vector3(x, y, z));
    return m;
}

// Each call makes a separate object, so two calls with the same tint give equal but distinct
// materials. The grouping test relies on this to show that contents are compared, not pointers.
RefPointer<Material> material(const std::string& tint = "")
{
    RefPointer<Material> m(new Material());
    if (!tint.empty())
        m->setValue("tint", ZylEngine::Tools::Variant(tint));
    return m;
}

// Copies the whole buffer from its start, whatever the stream's current position, so the result
// can be patched without touching the stream.
std::vector<uint8_t> bytesOf(const MemoryStream& stream)
{
    const auto* data = reinterpret_cast<const uint8_t*>(stream.getData());
    return std::vector<uint8_t>(data, data + stream.getSize());
}

const AABB kBox(Vector3(0.0f, 0.0f, 0.0f), Vector3(100.0f, 10.0f, 100.0f));

class ClutterTest : public ::testing::Test {
protected:
    // Must stay declared before the folder, whose initializer uses it. Members are built in this
    // order and destroyed in reverse.
    ServiceTest::ServiceEnvironment env;
    GeometryTest::MeshFolder folder{env, "clutter"};
};

} // namespace

TEST_F(ClutterTest, QuadrantsFileCopiesByPosition)
{
    RefPointer<Clutter> clutter(new Clutter(kBox, 2));
    EXPECT_TRUE(clutter->hasRenderFlag("geometry"));
    ASSERT_EQ(clutter->getQuadrants().size(), 4u);
    // x is the outer step and z the inner one, so the index is 2 * x cell + z cell: the cell at x
    // 50, z 0 is number 2. Height is not divided.
    const Vector3 minima[4] = {{0, 0, 0}, {0, 0, 50}, {50, 0, 0}, {50, 0, 50}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(clutter->getQuadrants()[i]->getBox().getMin(), minima[i]);
        EXPECT_EQ(clutter->getQuadrants()[i]->getBox().getMax(), minima[i] + Vector3(50, 10, 50));
    }
    Mesh* tile = folder.ring("tile.mesh", 24, 36);
    RefPointer<Material> a = material();
    RefPointer<Material> equalToA = material();
    // x = 50 touches quadrants 0 and 2, and a copy must land in just one of them.
    clutter->addClutter(at(50, 5, 20), tile, a, false);       // on the border: the first quadrant
    clutter->addClutter(at(10, 5, 10), tile, equalToA, false); // equal material: same geometry
    clutter->addClutter(at(500, 5, 10), tile, a, false);      // outside: dropped
    EXPECT_EQ(clutter->getQuadrants()[0]->getMaterialGroupCount(), 1);
    EXPECT_EQ(clutter->getMaterialGroupCount(), 1);
    EXPECT_EQ(clutter->getQuadrants()[0]->getGeometries().front()->getInstances().size(), 2u);

    // The widest float box: its one quadrant takes every finite point.
    const float big = std::numeric_limits<float>::max();
    // Maximum minus minimum overflows a float to infinity here, so this catches cell arithmetic
    // that would lose finite points.
    RefPointer<Clutter> widest(new Clutter(AABB(Vector3(-big, -big, -big), Vector3(big, big, big)), 1));
    widest->addClutter(at(1.0e30f, 0, -1.0e30f), tile, a, false);
    widest->addClutter(at(-3.0e38f, 7, 3.0e38f), tile, a, false);
    EXPECT_EQ(widest->getQuadrants()[0]->getGeometries().front()->getInstances().size(), 2u);

    // Mesh checks.
    using StageTest::FixtureVertex;
    std::vector<FixtureVertex> vertices;
    std::vector<uint16_t> indices;
    StageTest::makeCube(1.0f, vertices, indices);
    // Exactly one submesh is required. A mesh with two and a mesh with none are both refused, with
    // the same text, although it only speaks of more than one.
    RefPointer<Mesh> two = StageTest::makeFixtureMesh({StageTest::makeFixtureLOD(vertices, indices, 2)});
    RefPointer<Mesh> none = StageTest::makeFixtureMesh({RefPointer<MeshLOD>(new MeshLOD())});
    for (Mesh* refused : {two.get(), none.get()}) {
        try {
            clutter->addClutter(at(1, 1, 1), refused, a, false);
            // Without this, a mesh that was wrongly accepted would pass unnoticed, as the catch
            // block would never run.
            ADD_FAILURE() << "accepted";
        } catch (const ZylEngine::Exception& e) {
            EXPECT_EQ(e.getMessage(),
                      "A mesh provided for clutter geometry has more than 1 submesh.  This is not permissible.");
        }
    }
    EXPECT_THROW(clutter->addClutter(at(1, 1, 1), nullptr, a, false), ZylEngine::Exception);
}

TEST_F(ClutterTest, BakingCapsAndThinsCopies)
{
    Mesh* tile = folder.ring("tile.mesh", 24, 36);
    RefPointer<Material> mat = material();
    RefPointer<Clutter> clutter(new Clutter(kBox, 1));
    // x runs from 0 to 99 and z from 0 to 29, so all 3000 copies lie inside the box and share the
    // single quadrant.
    for (int i = 0; i < 3000; ++i)
        clutter->addClutter(at(float(i % 100), 1, float(i / 100)), tile, mat, false);
    clutter->bakeInstances(nullptr);
    ClutterGeometry& geometry = *clutter->getQuadrants()[0]->getGeometries().front();
    // All 3000 copies would need 72000 vertices, more than 16-bit indices can address. The bake
    // keeps 2729, which is 65496 vertices, and leaves out the other 271.
    EXPECT_EQ(geometry.getRenderOp().indexCount, 2729 * 36);
    EXPECT_EQ(geometry.getRenderOp().vertexCount, 2729 * 24);
    EXPECT_FALSE(geometry.getDirty());

    RefPointer<Clutter> small(new Clutter(kBox, 2));
    RefPointer<Material> other = material("other");
    // Everything lands in quadrant 0, but the two materials keep the copies apart as two
    // geometries of ten.
    for (int i = 0; i < 10; ++i) {
        small->addClutter(at(float(i), 1, 1), tile, mat, false);
        small->addClutter(at(float(i), 1, 2), tile, other, false);
    }
    small->bakeInstances(nullptr);
    // The new density reaches the buffers only at the next bake; until then the geometries are
    // just marked dirty.
    small->setDensity(0.5f);
    for (const auto& g : small->getQuadrants()[0]->getGeometries())
        EXPECT_TRUE(g->getDirty());
    small->bakeInstances(nullptr);
    for (const auto& g : small->getQuadrants()[0]->getGeometries()) {
        // Half of ten copies is five, and five times 36 gives 180 indices.
        EXPECT_EQ(g->getRenderOp().indexCount, 5 * 36);
        // The first five copies: x from 0 to 4, the ring reaching one further.
        EXPECT_FLOAT_EQ(g->getBounds().getMax().x, 5.0f);
    }
    // Values above 1 are cut to 1, so the later setDensity(1.0f) changes nothing and must leave
    // the fresh bake valid.
    small->setDensity(2.0f);
    EXPECT_EQ(small->getRenderingDensity(), 1.0f);
    small->bakeInstances(nullptr);
    small->setDensity(1.0f);
    for (const auto& g : small->getQuadrants()[0]->getGeometries())
        EXPECT_FALSE(g->getDirty());

    // A frame: visibility from updateLOD, then one draw per geometry.
    SceneTest::PlacedCamera eye(Vector3(5, 1, 30), 1000.0f);
    small->updateLOD(eye.camera->getFrustum(), *eye.camera, 0);
    // Forgets the calls recorded so far, so that only the draws of the next render() are counted.
    env.renderer().clearCalls();
    small->render(env.renderer(), *eye.camera);
    // Twenty copies take two draws, one for each material.
    EXPECT_EQ(env.renderer().callsStartingWith("render(").size(), 2u);
    small->setRenderingDistance(1.0f);
    RefPointer<Clutter> far(new Clutter(kBox, 2));
    far->addClutter(at(5, 1, 5), tile, mat, false);
    // The copy stands 25 units in front of the camera, well past a limit of 1, so no draw is
    // expected even though it lies in the direction of view.
    far->setRenderingDistance(1.0f);
    far->updateLOD(eye.camera->getFrustum(), *eye.camera, 0);
    env.renderer().clearCalls();
    far->render(env.renderer(), *eye.camera);
    EXPECT_TRUE(env.renderer().callsStartingWith("render(").empty());
}

TEST_F(ClutterTest, FailingBakeUnlocksAndWarns)
{
    using StageTest::FixtureVertex;
    std::vector<FixtureVertex> vertices;
    std::vector<uint16_t> indices;
    StageTest::makeCube(1.0f, vertices, indices);
    // One index now points past the cube's vertices, which makes the bake fail while it is working
    // on the mesh.
    indices[7] = 99;
    RefPointer<Mesh> mesh = StageTest::makeFixtureMesh({StageTest::makeFixtureLOD(vertices, indices)});
    RefPointer<Material> mat = material();
    RefPointer<ClutterGeometry> geometry(new ClutterGeometry(mesh.get(), mat));
    geometry->addClutter(at(0, 0, 0));
    MemoryStream positions, indexStream;
    geometry->bakeInstances(positions, indexStream);
    // The failure is not thrown to the caller. It shows as an empty render operation and a line in
    // the log.
    EXPECT_EQ(geometry->getRenderOp().indexCount, 0);
    EXPECT_TRUE(env.logged("Could not create Clutter."));
    auto* source = dynamic_cast<RecordingTest::RecordingVertexBuffer*>(mesh->getLOD(0)->getVertexBuffer());
    ASSERT_NE(source, nullptr);
    EXPECT_FALSE(source->locked);
    // Comparing the counts as well as the flag also catches a buffer unlocked more often than it
    // was locked.
    EXPECT_EQ(source->lockCount, source->unlockCount);
    // The geometry's own buffers exist even after the failure, and they too must not stay locked.
    auto* made = dynamic_cast<RecordingTest::RecordingVertexBuffer*>(geometry->getVertexBuffer());
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(made->locked);
    auto* madeIndices = dynamic_cast<RecordingTest::RecordingIndexBuffer*>(geometry->getIndexBuffer());
    ASSERT_NE(madeIndices, nullptr);
    EXPECT_FALSE(madeIndices->locked);
}

TEST_F(ClutterTest, StreamsRoundTripAndDamageFailsWithAMessage)
{
    Mesh* tile = folder.ring("tile.mesh", 24, 36);
    Mesh* post = folder.ring("post.mesh", 6, 6);
    RefPointer<Clutter> clutter(new Clutter(kBox, 2));
    RefPointer<Material> a = material();
    RefPointer<Material> b = material("b");
    clutter->addClutter(at(10, 1, 10), tile, a, false);
    clutter->addClutter(at(20, 2, 70), tile, a, false);
    clutter->addClutter(at(80, 3, 80), post, b, false);
    clutter->addClutter(at(90, 4, 90), tile, b, false);
    clutter->bakeInstances(nullptr);
    // Quadrants 0 and 1 hold one group each and quadrant 3 holds two, as its copies share a
    // material but differ in mesh. Quadrant 2 stays empty, so the stream also covers that case.
    EXPECT_EQ(clutter->getMaterialGroupCount(), 4);
    MemoryStream stream;
    clutter->writeStream(stream);
    const std::vector<uint8_t> good = bytesOf(stream);

    // Writing left the position at the end, so reading needs a rewind.
    stream.seek(0);
    // Starts with a different box and grid on purpose: everything compared below must come from
    // the stream.
    RefPointer<Clutter> read(new Clutter(AABB(), 5));
    read->readStream(stream);
    EXPECT_EQ(stream.getBytesLeft(), 0);
    MemoryStream again;
    read->writeStream(again);
    // Equal bytes after a second write show that reading lost nothing that writing stores.
    EXPECT_EQ(bytesOf(again), good);
    ASSERT_EQ(read->getQuadrants().size(), 4u);
    for (size_t q = 0; q < 4; ++q) {
        const ClutterQuadrant& want = *clutter->getQuadrants()[q];
        const ClutterQuadrant& got = *read->getQuadrants()[q];
        EXPECT_EQ(got.getBox().getMin(), want.getBox().getMin());
        EXPECT_EQ(got.getBounds().getMax(), want.getBounds().getMax());
        EXPECT_EQ(got.getRadius(), want.getRadius());
        ASSERT_EQ(got.getMaterialGroupCount(), want.getMaterialGroupCount());
        // Walks the original list in step with the loaded one. The group count asserted just above
        // keeps it from running past the end.
        auto w = want.getGeometries().begin();
        for (const auto& g : got.getGeometries()) {
            // Meshes are compared by pointer, so loading must find the same mesh object again;
            // materials need only be equal.
            EXPECT_EQ(g->getMesh(), (*w)->getMesh());
            EXPECT_TRUE(*g->getMaterial() == *(*w)->getMaterial());
            EXPECT_EQ(g->getInstances().front().getPosition(), (*w)->getInstances().front().getPosition());
            ++w;
        }
    }

    // Damage: a huge grid, huge counts, and every cut.
    auto patched = [&](long offset, uint32_t value) {
        std::vector<uint8_t> bytes = good;
        // Copies byte by byte because the offset need not be aligned for a 32-bit value.
        std::memcpy(bytes.data() + offset, &value, 4);
        return bytes;
    };
    const long geometryCount = 124 + 4 + 124 + 124 + 4;
    // Skips the geometry count, the name length, the 9 letters of "tile.mesh" and the material.
    // The material is measured by writing it to a scratch stream, so the offset follows its
    // format. This holds only while the tile with material a is the first geometry written.
    const long firstInstanceCount = geometryCount + 4 + 4 + 9 + [&] {
        MemoryStream m;
        a->writeStream(m);
        return long(m.getSize());
    }();
    // The value 4000000000 would turn negative in a signed 32-bit integer, so it tests a count
    // check from both sides.
    std::vector<std::vector<uint8_t>> damaged = {
        patched(124, 1000000u),
        patched(geometryCount, 4000000000u),
        patched(firstInstanceCount, 4000000000u),
        patched(geometryCount + 4, 0x7FFFFFFFu),
    };
    // Cuts at lengths 1, 6, 11 and so on, always short of the full stream, so each one lacks data
    // the reader needs.
    for (size_t cut = 1; cut < good.size(); cut += 5)
        damaged.emplace_back(good.begin(), good.begin() + long(cut));
    for (const auto& bytes : damaged) {
        MemoryStream in(bytes.data(), long(bytes.size()));
        RefPointer<Clutter> broken(new Clutter(kBox, 1));
        // Only the engine's own exception passes; a std::bad_alloc from trusting a huge count
        // would fail the test. The size is printed to tell which cut went wrong.
        EXPECT_THROW(broken->readStream(in), ZylEngine::Exception) << bytes.size();
    }
}
