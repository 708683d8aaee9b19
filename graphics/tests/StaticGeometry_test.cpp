/*
 * Checks geometry that does not move: instances are filed into the cells of a grid, grouped by
 * mesh and material in each cell, and then baked into shared buffers or drawn through an instance
 * buffer. Adding instances or changing the density leaves a renderable dirty until it is baked,
 * either by an explicit call or by its first render. The tests follow counts, index offsets and
 * bounds through baking, and the same data through a full and a compressed stream. A recording
 * renderer and a captured log show what was drawn, locked and reported. Meshes and streams that do
 * not fit must end in an exception with a message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/GeometrySupport.h"
#include "support/MeshFixtures.h"
#include "support/SceneSupport.h"
#include "support/ServiceEnvironment.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylGraphics/Scene/StaticGeometry.h"
#include "ZylGraphics/Shading/Material.h"

using namespace ZylGraphics;
using ZylEngine::IO::MemoryStream;
using ZylEngine::Math::AABB;
using ZylEngine::Math::Quaternion;
using ZylEngine::Math::Transform;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;

namespace {

Transform place(const Vector3& position, const Vector3& scale)
{
    Transform t;
    t.set(position, scale, Quaternion());
    return t;
}

// Uses the same scale on all three axes, the kind the compressed stream can keep; place is there
// for uneven ones.
Transform at(float x, float y, float z, float scale = 1.0f)
{
    return place(Vector3(x, y, z), Vector3(scale, scale, scale));
}

// Materials made with the same argument are separate objects with equal contents. The tests use
// this to see whether grouping goes by value or by pointer.
RefPointer<Material> material(const std::string& technique = "")
{
    RefPointer<Material> m(new Material());
    if (!technique.empty())
        m->setValue("tint", ZylEngine::Tools::Variant(technique));
    return m;
}

const AABB kBox(Vector3(0.0f, 0.0f, 0.0f), Vector3(100.0f, 10.0f, 100.0f));

// The members are initialised in the order they are declared. The mesh folder is built from the
// environment, so the environment has to come first.
class StaticGeometryTest : public ::testing::Test {
protected:
    ServiceTest::ServiceEnvironment env;
    GeometryTest::MeshFolder folder{env, "static-geometry"};

    // Copies the stream's contents, so the bytes can be cut and patched without touching the
    // stream.
    std::vector<uint8_t> bytesOf(const MemoryStream& stream)
    {
        const auto* data = reinterpret_cast<const uint8_t*>(stream.getData());
        return std::vector<uint8_t>(data, data + stream.getSize());
    }
};

} // namespace

TEST_F(StaticGeometryTest, CellsFileInstancesByPosition)
{
    RefPointer<StaticGeometry> geometry(new StaticGeometry(kBox, 2, &BakedStaticGeometryRenderable::factory, ""));
    EXPECT_TRUE(geometry->hasRenderFlag("geometry"));
    ASSERT_EQ(geometry->getLeaves().size(), 4u);
    // Two cells along x and two along z, each over the full height. z runs fastest, so the leaf
    // index is 2 × the x cell + the z cell.
    const Vector3 minima[4] = {{0, 0, 0}, {0, 0, 50}, {50, 0, 0}, {50, 0, 50}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(geometry->getLeaves()[i]->getBox().getMin(), minima[i]);
        EXPECT_EQ(geometry->getLeaves()[i]->getBox().getMax(), minima[i] + Vector3(50, 10, 50));
    }

    Mesh* ring = folder.ring("ring.mesh", 8, 12);
    RefPointer<Material> a = material();
    RefPointer<Material> equalToA = material();
    RefPointer<Material> b = material("other");
    // x = 50 belongs to the boxes of leaf 0 and leaf 2 alike. The instance goes to the first match
    // only, as the counts for both leaves confirm.
    geometry->addInstance(at(50, 0, 10), ring, a);       // on the shared face: the first cell
    geometry->addInstance(at(60, 0, 60), ring, a);       // last cell
    geometry->addInstance(at(70, 0, 70), ring, equalToA); // equal material: same renderable
    geometry->addInstance(at(80, 0, 80), ring, b);
    geometry->addInstance(at(500, 0, 0), ring, a);       // outside: dropped
    EXPECT_EQ(geometry->getLeaves()[0]->getRenderables().size(), 1u);
    EXPECT_EQ(geometry->getLeaves()[2]->getRenderables().size(), 0u);
    // The three instances in the last cell form two groups: two share an equal material, and the
    // third has another one.
    ASSERT_EQ(geometry->getLeaves()[3]->getRenderables().size(), 2u);
    EXPECT_EQ(geometry->getLeaves()[3]->getRenderables().front()->getInstances().size(), 2u);

    // A density above 1 is held at 1, since there are no more instances to draw than were added.
    geometry->setRenderDensity(2.0f);
    EXPECT_EQ(geometry->getRenderingDensity(), 1.0f);
    // The false result does not mean failure here: the next check shows that the renderable is no
    // longer dirty.
    EXPECT_FALSE(geometry->bakeInstances(nullptr, nullptr));
    EXPECT_FALSE(geometry->getLeaves()[3]->getRenderables().front()->getDirty());
    geometry->setRenderDensity(1.0f); // unchanged: nothing to bake again
    EXPECT_FALSE(geometry->getLeaves()[3]->getRenderables().front()->getDirty());
    // Baked bounds take the mesh's extent in.
    EXPECT_EQ(geometry->getBounds().getMax(), Vector3(81.0f, 1.0f, 81.0f));

    // With zero cells per side there are no leaves. An added instance then has nowhere to go and
    // is dropped without an error, and the bounds stay invalid.
    RefPointer<StaticGeometry> none(new StaticGeometry(kBox, 0, &BakedStaticGeometryRenderable::factory, ""));
    none->addInstance(at(5, 0, 5), ring, a);
    EXPECT_TRUE(none->getLeaves().empty());
    EXPECT_FALSE(none->getBounds().isValid());
}

TEST_F(StaticGeometryTest, BakingCapsCopiesAndFollowsDensity)
{
    Mesh* ring = folder.ring("ring100.mesh", 100, 300);
    RefPointer<Material> mat = material();
    RefPointer<BakedStaticGeometryRenderable> many(new BakedStaticGeometryRenderable(ring, mat));
    // 700 copies of 100 vertices would need 70,000, more than 16-bit indices can address. The bake
    // keeps 654 copies, or 65,400 vertices, and logs the lowered count.
    for (int i = 0; i < 700; ++i)
        many->addInstance(at(float(i), 0, 0));
    MemoryStream positions, indices;
    many->bakeInstances(&positions, &indices);
    EXPECT_TRUE(env.logged("Building BakedStaticGeometryRenderable.  Original Count 700, Density: 1.000000, Final Count: 654"));
    EXPECT_EQ(many->getRenderOp().indexCount, 654 * 300);
    EXPECT_EQ(many->getRenderOp().vertexCount, 654 * 100);
    // A position is three floats, 12 bytes, and an index is 2 bytes, so the streams hold nothing
    // besides the baked data.
    EXPECT_EQ(positions.getSize(), 654 * 100 * 12);
    EXPECT_EQ(indices.getSize(), 654 * 300 * 2);

    // A second renderable's indices in the stream start after the first one's positions.
    RefPointer<BakedStaticGeometryRenderable> few(new BakedStaticGeometryRenderable(ring, mat));
    for (int i = 0; i < 10; ++i)
        few->addInstance(at(float(i) * 10.0f, 0, 0));
    few->setRenderDensity(0.5f);
    MemoryStream p2, i2;
    // Seven positions already in the stream stand for an earlier renderable. The new indices must
    // begin at 7, because they count from the start of the whole stream.
    p2.writeData(std::vector<uint8_t>(12 * 7).data(), 12 * 7);
    few->bakeInstances(&p2, &i2);
    // A density of 0.5 keeps 5 of the 10 copies, and these are the first five in the order they
    // were added.
    EXPECT_EQ(few->getRenderOp().indexCount, 5 * 300);
    const auto* firstIndex = reinterpret_cast<const uint16_t*>(i2.getData());
    EXPECT_EQ(firstIndex[0], 7);
    // Skips the seven positions written beforehand, three floats each, so that baked[0] is the x
    // of the first new vertex.
    const auto* baked = reinterpret_cast<const float*>(p2.getData()) + 7 * 3;
    // The fifth copy (the last one kept) sits at x 40: its first vertex is the ring's (1, 0, 0).
    EXPECT_FLOAT_EQ(baked[(4 * 100) * 3], 41.0f);
    EXPECT_EQ(p2.getSize(), (7 + 5 * 100) * 12);

    // Drawing: one draw of everything; after clear the same instances bake again.
    env.renderer().clearCalls();
    SceneTest::PlacedCamera eye(Vector3(0, 0, 10));
    few->render(env.renderer(), *eye.camera, ZylEngine::Math::Matrix(true));
    EXPECT_EQ(env.renderer().callsStartingWith("render(").size(), 1u);
    // clear drops the baked result but keeps the instances. The next render sees the dirty mark
    // and bakes again, to the same 5 × 100 vertices and 5 × 300 indices.
    few->clear();
    EXPECT_TRUE(few->getDirty());
    EXPECT_EQ(few->getInstances().size(), 10u);
    env.renderer().clearCalls();
    few->render(env.renderer(), *eye.camera, ZylEngine::Math::Matrix(true));
    EXPECT_EQ(env.renderer().callsStartingWith("render(0,500,0,1500").size(), 1u);

    RefPointer<BakedStaticGeometryRenderable> empty(new BakedStaticGeometryRenderable(ring, mat));
    env.renderer().clearCalls();
    // A renderable without instances must not issue a draw, not even one with a count of zero.
    empty->render(env.renderer(), *eye.camera, ZylEngine::Math::Matrix(true));
    EXPECT_TRUE(env.renderer().callsStartingWith("render(").empty());
}

TEST_F(StaticGeometryTest, MeshesThatCannotBeBakedAreRefused)
{
    using StageTest::FixtureVertex;
    std::vector<FixtureVertex> vertices;
    std::vector<uint16_t> indices;
    StageTest::makeCube(1.0f, vertices, indices);
    // Builds a mesh from a valid cube with one property of its submesh changed. The op is a copy
    // and the buffers are shared, so each case breaks exactly one condition.
    auto meshWith = [&](auto change) {
        RefPointer<MeshLOD> lod(new MeshLOD());
        RefPointer<MeshLOD> base = StageTest::makeFixtureLOD(vertices, indices);
        RenderOp op = base->getSubmesh(0);
        change(op);
        lod->setVertexDeclaration(base->getVertexDeclaration());
        lod->setVertexBuffer(base->getVertexBuffer());
        lod->setIndexBuffer(base->getIndexBuffer());
        lod->addSubmesh(op);
        return StageTest::makeFixtureMesh({lod});
    };
    struct Case {
        RefPointer<Mesh> mesh;
        std::string message;
    };
    RefPointer<MeshLOD> wide = StageTest::makeFixtureLOD(vertices, indices);
    // 36 is the index count of the cube. Only the width of the indices differs from a mesh that
    // would be accepted.
    wide->setIndexBuffer(BufferManager::Get().createIndexBuffer(36, Index32, 1));
    const std::string tail = "  This is not supported.";
    // Every condition has its own message, except that a level without any submesh gets the same
    // text as one with two. A null mesh and a mesh without levels have to be caught before
    // anything is read from them.
    const Case cases[] = {
        {StageTest::makeFixtureMesh({StageTest::makeFixtureLOD(vertices, indices, 2)}),
         "A mesh provided for static geometry has more than 1 submesh." + tail},
        {StageTest::makeFixtureMesh({RefPointer<MeshLOD>(new MeshLOD())}),
         "A mesh provided for static geometry has more than 1 submesh." + tail},
        {meshWith([](RenderOp& op) { op.indexed = false; }),
         "A mesh provided for static geometry is not using indexes." + tail},
        {meshWith([](RenderOp& op) { op.primitiveType = PrimitiveTriangleStrip; }),
         "A mesh provided for static geometry is not a Triangle list." + tail},
        {meshWith([](RenderOp& op) { op.indexStart = 3; }),
         "A mesh provided for static geometry does not start at index 0." + tail},
        {meshWith([](RenderOp& op) { op.vertexStart = 1; }),
         "A mesh provided for static geometry does not start at vertex 0." + tail},
        {StageTest::makeFixtureMesh({wide}), "A mesh provided for static geometry is not using 16-bit indexes." + tail},
        {RefPointer<Mesh>(), "A mesh provided for static geometry is missing." + tail},
        {StageTest::makeFixtureMesh({}), "A mesh provided for static geometry has no levels of detail." + tail},
    };
    RefPointer<Material> mat = material();
    for (const Case& c : cases) {
        try {
            RefPointer<BakedStaticGeometryRenderable> r(new BakedStaticGeometryRenderable(c.mesh.get(), mat));
            // ADD_FAILURE does not leave the test, so one mesh that is wrongly accepted does not
            // hide the remaining cases.
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const ZylEngine::Exception& e) {
            EXPECT_EQ(e.getMessage(), c.message);
        }
    }

    // A geometry passes the refusal on.
    RefPointer<StaticGeometry> geometry(new StaticGeometry(kBox, 1, &BakedStaticGeometryRenderable::factory, ""));
    // The exception comes out of addInstance itself, so the caller learns of an unsuitable mesh
    // when adding it and not at the first bake.
    EXPECT_THROW(geometry->addInstance(at(1, 1, 1), cases[0].mesh.get(), mat), ZylEngine::Exception);
}

TEST_F(StaticGeometryTest, FailingBakeUnlocksAndWarns)
{
    using StageTest::FixtureVertex;
    std::vector<FixtureVertex> vertices;
    std::vector<uint16_t> indices;
    StageTest::makeCube(1.0f, vertices, indices);
    // The mesh passes the checks made on construction, which look at its layout. The bad index is
    // noticed during the bake, when the source buffers are already locked.
    indices[5] = 200; // beyond the 24 vertices
    RefPointer<Mesh> mesh = StageTest::makeFixtureMesh({StageTest::makeFixtureLOD(vertices, indices)});
    RefPointer<Material> mat = material();
    RefPointer<BakedStaticGeometryRenderable> r(new BakedStaticGeometryRenderable(mesh.get(), mat));
    r->addInstance(at(0, 0, 0));
    r->bakeInstances(nullptr, nullptr);
    // A failed bake leaves nothing to draw. It also clears the dirty mark, so the renderable does
    // not try and warn again on every frame.
    EXPECT_EQ(r->getRenderOp().indexCount, 0);
    EXPECT_FALSE(r->getDirty());
    bool warned = false;
    // rfind with position 0 tests for a prefix, and the rest of the message is left open.
    for (const std::string& line : env.messages())
        warned = warned || line.rfind("Could not bake static geometry: ", 0) == 0;
    EXPECT_TRUE(warned);
    auto* source = dynamic_cast<RecordingTest::RecordingVertexBuffer*>(mesh->getLOD(0)->getVertexBuffer());
    ASSERT_NE(source, nullptr);
    EXPECT_FALSE(source->locked);
    // Every lock is matched by one unlock. A buffer left locked after the exception could not be
    // used by others sharing the mesh.
    EXPECT_EQ(source->lockCount, source->unlockCount);
    auto* made = dynamic_cast<RecordingTest::RecordingVertexBuffer*>(r->getVertexBuffer());
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(made->locked);
}

TEST_F(StaticGeometryTest, StreamsRoundTrip)
{
    RefPointer<StaticGeometry> empty(new StaticGeometry(kBox, 2, &BakedStaticGeometryRenderable::factory, ""));
    MemoryStream full, compressed;
    empty->writeStream(full);
    empty->writeStreamCompressed(compressed, 0.0f, 100.0f);
    // Both forms start with 128 bytes, the last four being the grid size. An empty leaf then takes
    // 256 bytes in the full form and 4 in the compressed one: 128 + 4 × 256 = 1152 and 128 + 4 × 4
    // = 144.
    EXPECT_EQ(full.getSize(), 1152);
    EXPECT_EQ(compressed.getSize(), 144);

    Mesh* ring = folder.ring("ring.mesh", 8, 12);
    Mesh* other = folder.ring("other.mesh", 6, 6);
    RefPointer<StaticGeometry> geometry(new StaticGeometry(kBox, 2, &BakedStaticGeometryRenderable::factory, ""));
    RefPointer<Material> a = material();
    RefPointer<Material> b = material("b");
    geometry->addInstance(at(10, 1, 10, 2.0f), ring, a);
    geometry->addInstance(at(20, 2, 20), ring, a);
    geometry->addInstance(at(60, 3, 70), other, b);
    geometry->bakeInstances(nullptr, nullptr);

    for (bool isCompressed : {false, true}) {
        MemoryStream stream;
        if (isCompressed)
            geometry->writeStreamCompressed(stream, 0.0f, 100.0f);
        else
            geometry->writeStream(stream);
        // Writing leaves the position at the end, so the stream is rewound before it is read.
        stream.seek(0);
        // The reading geometry starts with no box and no cells, so the grid found afterwards can
        // only come from the stream.
        RefPointer<StaticGeometry> read(new StaticGeometry(AABB(), 0, &BakedStaticGeometryRenderable::factory, ""));
        if (isCompressed)
            read->readStreamCompressed(stream, 0.0f, 100.0f);
        else
            read->readStream(stream);
        // Bytes left over would mean that reader and writer disagree about the length of some
        // record.
        EXPECT_EQ(stream.getBytesLeft(), 0);
        ASSERT_EQ(read->getLeaves().size(), 4u);
        for (size_t leaf = 0; leaf < 4; ++leaf) {
            const auto& want = geometry->getLeaves()[leaf]->getRenderables();
            const auto& got = read->getLeaves()[leaf]->getRenderables();
            ASSERT_EQ(want.size(), got.size());
            auto w = want.begin();
            for (auto g = got.begin(); g != got.end(); ++g, ++w) {
                // The mesh has to be the same object, as it is looked up again by its ID.
                // Materials are compared by value, because reading may create new ones.
                EXPECT_EQ((*g)->getMesh(), (*w)->getMesh());
                EXPECT_TRUE(*(*g)->getMaterial() == *(*w)->getMaterial());
                ASSERT_EQ((*g)->getInstances().size(), (*w)->getInstances().size());
                auto wi = (*w)->getInstances().begin();
                for (const Transform& t : (*g)->getInstances()) {
                    // x and z are stored with reduced precision within the range of 0 to 100 given
                    // to both calls, so they get a tolerance. y must come back exactly in both
                    // forms.
                    EXPECT_NEAR(t.getPosition().x, wi->getPosition().x, 0.01f);
                    EXPECT_EQ(t.getPosition().y, wi->getPosition().y);
                    EXPECT_NEAR(t.getPosition().z, wi->getPosition().z, 0.01f);
                    EXPECT_NEAR(t.getScale().x, wi->getScale().x, 0.001f);
                    ++wi;
                }
            }
            if (!isCompressed) {
                // Only the full form is held to the baked bounds; the compressed one spends just 4
                // bytes on an empty leaf and has no room for them.
                EXPECT_EQ(read->getLeaves()[leaf]->getBounds().getMax(), geometry->getLeaves()[leaf]->getBounds().getMax());
            }
        }
    }
}

TEST_F(StaticGeometryTest, CompressedWritesWarnAboutWhatTheyLose)
{
    Mesh* ring = folder.ring("ring.mesh", 8, 12);
    RefPointer<Material> mat = material();
    RefPointer<BakedStaticGeometryRenderable> r(new BakedStaticGeometryRenderable(ring, mat));
    // This instance fits the range and has an even scale. It is written again below as instance 0
    // and must cause no warning there.
    r->addInstance(at(10, 0, 10));
    MemoryStream quiet;
    r->writeStreamCompressed(quiet, 0.0f, 100.0f);
    // Counted after the first write, so the slice taken further down holds only the lines logged
    // from here on.
    const size_t before = env.messages().size();
    // Each of the next three instances breaks one limit: x = 150 is beyond the range of 0 to 100,
    // the second is stretched along y alone, and a scale of 40 is too large to store.
    r->addInstance(at(150, 0, 10));
    r->addInstance(place(Vector3(5, 0, 5), Vector3(1, 2, 1)));
    r->addInstance(at(5, 0, 5, 40.0f));
    MemoryStream loud;
    r->writeStreamCompressed(loud, 0.0f, 100.0f);
    const std::vector<std::string> all = env.messages();
    std::vector<std::string> lines(all.begin() + long(before), all.end());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("instance 1 of mesh ring.mesh: its position lies outside the range"), std::string::npos);
    EXPECT_NE(lines[1].find("instance 2 of mesh ring.mesh: its scale is not uniform"), std::string::npos);
    EXPECT_NE(lines[2].find("instance 3 of mesh ring.mesh: its scale does not fit"), std::string::npos);
    // Nothing is left out in spite of the warnings: 4 bytes of count and 4 records of 18 bytes
    // make 76.
    EXPECT_EQ(loud.getSize(), 4 + 4 * 18);
}

TEST_F(StaticGeometryTest, DamagedStreamsFailWithAMessage)
{
    Mesh* ring = folder.ring("ring.mesh", 8, 12);
    RefPointer<StaticGeometry> geometry(new StaticGeometry(kBox, 1, &BakedStaticGeometryRenderable::factory, ""));
    RefPointer<Material> mat = material();
    geometry->addInstance(at(10, 1, 10), ring, mat);
    for (bool compressed : {false, true}) {
        MemoryStream stream;
        if (compressed)
            geometry->writeStreamCompressed(stream, 0.0f, 100.0f);
        else
            geometry->writeStream(stream);
        const std::vector<uint8_t> good = bytesOf(stream);
        // Overwrites four bytes at an offset in a fresh copy, so each damaged stream differs from
        // the good one in a single number.
        auto patched = [&](long offset, uint32_t value) {
            std::vector<uint8_t> bytes = good;
            std::memcpy(bytes.data() + offset, &value, 4);
            return bytes;
        };
        // Offset of the leaf's renderable count. The head takes 124 + 4 bytes in both forms, and
        // the full form has another 124 + 124 + 4 for the leaf before the count. These offsets
        // have to follow any change of the format.
        const long renderableCount = compressed ? 124 + 4 : 124 + 4 + 124 + 124 + 4;
        // Found from the end: the stream closes with its single instance, 18 bytes compressed or
        // 40 full, and the count is the four bytes before it.
        const long instanceCount = long(good.size()) - (compressed ? 18 : 40) - 4; // one instance ends it
        std::vector<std::vector<uint8_t>> damaged = {
            patched(124, 1000000u),                    // a grid of 10^6 × 10^6
            patched(renderableCount, 4000000000u),     // renderable count
            patched(instanceCount, 4000000000u),       // instance count
            patched(renderableCount + 4, 0xFFFFFFF0u), // mesh id length
        };
        // Cutting at every seventh byte ends the stream inside many different fields, while the
        // loop stays short. Every such prefix is incomplete and must be refused.
        for (size_t cut = 1; cut < good.size(); cut += 7)
            damaged.emplace_back(good.begin(), good.begin() + long(cut));
        for (const auto& bytes : damaged) {
            MemoryStream in(bytes.data(), long(bytes.size()));
            // A new geometry for each stream, so what a failed read leaves behind cannot influence
            // the next one.
            RefPointer<StaticGeometry> read(new StaticGeometry(kBox, 1, &BakedStaticGeometryRenderable::factory, ""));
            if (compressed) {
                EXPECT_THROW(read->readStreamCompressed(in, 0.0f, 100.0f), ZylEngine::Exception) << bytes.size();
            } else {
                EXPECT_THROW(read->readStream(in), ZylEngine::Exception) << bytes.size();
            }
        }
    }
}

TEST_F(StaticGeometryTest, LeavesBeyondTheRenderingDistanceAreNotDrawn)
{
    Mesh* ring = folder.ring("ring.mesh", 8, 12);
    RefPointer<Material> mat = material();
    // Two cells per side over 2000 units: leaf 0 covers negative x and negative z, and leaf 2
    // positive x and negative z.
    const AABB wide(Vector3(-1000, -10, -1000), Vector3(1000, 10, 1000));
    RefPointer<StaticGeometry> geometry(new StaticGeometry(wide, 2, &BakedStaticGeometryRenderable::factory, ""));
    geometry->addInstance(at(-5, 0, -20), ring, mat);   // leaf 0, near the camera
    geometry->addInstance(at(-500, 0, -900), ring, mat); // leaf 0 as well: leaf is far then
    geometry->addInstance(at(5, 0, -20), ring, mat);    // leaf 2
    geometry->addInstance(at(900, 0, -900), ring, mat);  // leaf 2 as well
    geometry->bakeInstances(nullptr, nullptr);
    SceneTest::PlacedCamera eye(Vector3(0, 0, 0), 5000.0f);
    geometry->setRenderingDistance(100.0f);
    env.renderer().clearCalls();
    // In numbers for leaf 0: its bounds have their centre about 525 from the camera and a radius
    // of about 506, and 525 is less than 100 + 506. For leaf 2 it is about 645 against 100 + 629.
    geometry->render(env.renderer(), *eye.camera);
    // Leaf 0 spans to x −501 and leaf 2 to x 901: both centres lie within distance + radius.
    EXPECT_EQ(env.renderer().callsStartingWith("render(").size(), 2u);

    RefPointer<StaticGeometry> far(new StaticGeometry(wide, 2, &BakedStaticGeometryRenderable::factory, ""));
    // Leaf 0 now holds only distant instances. Its centre is about 1200 away with a radius near
    // 72, far more than 10 + 72, so it is skipped. Leaf 2 has one instance about 8 units away and
    // gives the single draw.
    far->addInstance(at(-900, 0, -900), ring, mat);
    far->addInstance(at(-800, 0, -800), ring, mat);
    far->addInstance(at(1, 0, -8), ring, mat);
    far->bakeInstances(nullptr, nullptr);
    far->setRenderingDistance(10.0f);
    env.renderer().clearCalls();
    far->render(env.renderer(), *eye.camera);
    EXPECT_EQ(env.renderer().callsStartingWith("render(").size(), 1u);
}

TEST_F(StaticGeometryTest, InstancedRenderableDrawsOneMatrixPerKeptInstance)
{
    Mesh* ring = folder.ring("ring.mesh", 8, 12);
    RefPointer<Material> mat = material();
    RefPointer<StaticGeometry> geometry(
        new StaticGeometry(kBox, 1, &InstancedStaticGeometryRenderable::factory, ""));
    for (int i = 0; i < 10; ++i)
        geometry->addInstance(at(float(i * 5 + 1), 0, 10), ring, mat);
    // Set before baking, because the bake decides how many instances are kept: 10 × 0.5 = 5.
    geometry->setRenderDensity(0.5f);
    geometry->bakeInstances(nullptr, nullptr);
    auto* instanced =
        dynamic_cast<InstancedStaticGeometryRenderable*>(geometry->getLeaves()[0]->getRenderables().front().get());
    ASSERT_NE(instanced, nullptr);
    EXPECT_EQ(instanced->getInstanceDrawCount(), 5);
    // The bounds hold the first five copies of the ring (x from 1 to 21, each ±1).
    EXPECT_EQ(instanced->getBounds().getMin().x, 0.0f);
    // The copies stand at x = 1, 6, 11, 16 and 21, so the bounds end at 21 + 1. Including the
    // dropped ones would give 47.
    EXPECT_EQ(instanced->getBounds().getMax().x, 22.0f);
    SceneTest::PlacedCamera eye(Vector3(10, 0, 40));
    env.renderer().clearCalls();
    instanced->render(env.renderer(), *eye.camera, ZylEngine::Math::Matrix(true));
    const std::vector<std::string> counts = env.renderer().callsStartingWith("setInstanceCount(");
    // The count is set to 5 for the draw and back to 0 after it. Without the reset, a later draw
    // of ordinary geometry would still be instanced.
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[0], "setInstanceCount(5)");
    EXPECT_EQ(counts[1], "setInstanceCount(0)");
}
