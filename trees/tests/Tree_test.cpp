// Baked trees: building, the baked file, ray and physics queries, the stand-in.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "RecordingRenderer.h"
#include "TreeTestSupport.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylTrees/Tree.h"

using namespace ZylTrees;
using ZylEngine::Math::AABB;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;

namespace {

// Bakes small trees against a recording renderer and checks what comes out: bytes on disk, GPU
// buffer contents, ray hits, physics data and logged messages. Because a bake repeats exactly for
// a given seed, tests can compare a saved, reloaded or second tree byte for byte instead of using
// stored reference files. The geometry tests read vertex and index data back through the recording
// buffers. The corruption test patches a valid saved tree at computed offsets, so it depends on
// the baked layout. Each test gets its own temporary folder, removed when it ends.
class TreeTest_ : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id plus test name keeps tests running in parallel processes out of each other's
        // folders.
        folder = std::filesystem::temp_directory_path() /
                 ("zyl-trees-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // The flag passed as true also builds level 1; with false, that level's geometry stays empty.
    // Equal seeds must give identical trees, which several tests rely on.
    RefPointer<Tree> bake(int seed = 7)
    {
        RefPointer<TreeGenerator> generator = TreeTest::smallTree(3);
        RefPointer<Tree> tree(new Tree());
        tree->initialize(*generator, true, seed);
        return tree;
    }

    // Constructed before SetUp and destroyed after TearDown, so it outlives the trees the tests
    // hold as locals.
    TreeTest::TreeEnvironment environment;
    std::filesystem::path folder;
};

// Returns a copy of the recorded bytes. The reference cast throws std::bad_cast if the buffer did
// not come from the recording renderer.
std::vector<uint8_t> bytesOf(ZylGraphics::VertexBuffer* buffer)
{
    return dynamic_cast<RecordingTest::RecordingVertexBuffer&>(*buffer).data;
}

std::vector<uint8_t> bytesOf(ZylGraphics::IndexBuffer* buffer)
{
    return dynamic_cast<RecordingTest::RecordingIndexBuffer&>(*buffer).data;
}

// Compares by value, since a loaded tree has its own buffers and materials. A failed ASSERT leaves
// only this helper, not the calling test.
void expectSameGeometry(TreeGeometryBase& a, TreeGeometryBase& b)
{
    ASSERT_EQ(a.getSubmeshes().size(), b.getSubmeshes().size());
    // Without submeshes there may be nothing to read, and bytesOf dereferences the buffer pointer.
    if (a.getSubmeshes().empty())
        return;
    EXPECT_EQ(bytesOf(a.getVertexBuffer()), bytesOf(b.getVertexBuffer()));
    EXPECT_EQ(bytesOf(a.getIndexBuffer()), bytesOf(b.getIndexBuffer()));
    for (size_t i = 0; i < a.getSubmeshes().size(); ++i) {
        const ZylGraphics::RenderOp& x = a.getSubmeshes()[i]->op;
        const ZylGraphics::RenderOp& y = b.getSubmeshes()[i]->op;
        EXPECT_EQ(x.vertexStart, y.vertexStart);
        EXPECT_EQ(x.vertexCount, y.vertexCount);
        EXPECT_EQ(x.indexStart, y.indexStart);
        EXPECT_EQ(x.indexCount, y.indexCount);
        EXPECT_EQ(x.indexed, y.indexed);
        EXPECT_EQ(x.primitiveType, y.primitiveType);
        // Compares the materials themselves; the pointers differ between a baked and a loaded
        // tree.
        EXPECT_TRUE(*a.getSubmeshes()[i]->material == *b.getSubmeshes()[i]->material);
    }
}

} // namespace

TEST_F(TreeTest_, ABakedTreeSavesAndLoadsThroughTheResourceManager)
{
    RefPointer<Tree> tree = bake();
    ASSERT_TRUE(tree->isLoaded());
    // Boughs inherit the trunk's material; each frond has a material of its own.
    ASSERT_EQ(tree->getLOD(0).geometry->getSubmeshes().size(), 3u);
    const std::string bytes = TreeTest::saveTree(*tree);
    uint32_t version;
    std::memcpy(&version, bytes.data(), 4);
    EXPECT_EQ(version, 1u);
    EXPECT_EQ(TreeTest::saveTree(*tree), bytes); // one tree, one set of bytes
    EXPECT_EQ(TreeTest::saveTree(*bake()), bytes); // and the same seed bakes the same tree

    {
        // The inner scope closes the stream, so all bytes are flushed before the resource manager
        // opens the file.
        std::ofstream file(folder / "oak.tree", std::ios::binary);
        file.write(bytes.data(), long(bytes.size()));
    }
    environment.resources().addSource(new ZylEngine::IO::FileResourceManagerSource("trees", folder.string()));
    // The cast gives null for any other resource type, which the next assertion catches.
    RefPointer<Tree> loaded(dynamic_cast<Tree*>(environment.resources().getFileResource("Tree", "oak.tree")));
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->isLoaded());
    for (int lod = 0; lod < 2; ++lod) {
        expectSameGeometry(*tree->getLOD(lod).geometry, *loaded->getLOD(lod).geometry);
        expectSameGeometry(*tree->getLOD(lod).leaves, *loaded->getLOD(lod).leaves);
    }
    EXPECT_EQ(loaded->getBoundingBox().getMin(), tree->getBoundingBox().getMin());
    EXPECT_EQ(loaded->getBoundingBox().getMax(), tree->getBoundingBox().getMax());
    EXPECT_EQ(loaded->getBoundingSphere().radius, tree->getBoundingSphere().radius);
    // The picture came back through PNG at its full size.
    auto& picture = dynamic_cast<RecordingTest::RecordingTexture&>(*loaded->getStandin().getRenderTexture());
    EXPECT_EQ(picture.uploadedImage.getWidth(), StandinPictureSize);
    EXPECT_EQ(picture.uploadedImage.getHeight(), StandinPictureSize);
    // Saving the loaded tree must reproduce the file exactly, which also covers data not compared
    // field by field above.
    EXPECT_EQ(TreeTest::saveTree(*loaded), bytes);
}

TEST_F(TreeTest_, TheSphereHoldsTheFirstLevelAndLevelOneMayWidenTheBox)
{
    RefPointer<Tree> tree = bake();
    const AABB& box = tree->getBoundingBox();
    const auto& sphere = tree->getBoundingSphere();
    EXPECT_GT(sphere.radius, 0.0f);
    // A loose bound: a box corner can lie outside the sphere, and level 1 may push the box out
    // further, so up to one and a half radii is accepted.
    EXPECT_LE(sphere.center.distance(box.getMax()), sphere.radius * 1.5f);
    RefPointer<Tree> levelZeroOnly(new Tree());
    levelZeroOnly->initialize(*TreeTest::smallTree(3), false, 7);
    // Same seed without level 1 gives the same radius, so level 1 adds nothing to the sphere.
    EXPECT_EQ(levelZeroOnly->getBoundingSphere().radius, sphere.radius);
    EXPECT_TRUE(levelZeroOnly->getLOD(1).geometry->getSubmeshes().empty());
}

TEST_F(TreeTest_, RaysHitTheTrunkAndMissAboveTheBounds)
{
    RefPointer<Tree> tree = bake();
    const AABB& box = tree->getBoundingBox();
    // The trunk stands at the origin; a ray across it a little above the ground hits its skin.
    const float height = 5.0f;
    const ZylEngine::Math::Matrix world(true);
    // Start values that a hit has to overwrite, so a query that returns true without filling its
    // results fails.
    Vector3 point(9, 9, 9), normal(9, 9, 9);
    float distance = -1.0f;
    const ZylEngine::Math::Ray across(Vector3(-500.0f, height, 0.0f), Vector3(1.0f, 0.0f, 0.0f));
    ASSERT_TRUE(tree->rayIntersect(world, across, point, normal, distance));
    EXPECT_NEAR(point.y, height, 1e-3f);
    EXPECT_LT(std::fabs(point.x), 30.0f);
    // The ray starts at x = -500 and runs along +x with unit length, so a hit at x = -4 lies at
    // distance 496.
    EXPECT_NEAR(distance, point.x + 500.0f, 1e-2f);

    // A miss must leave the caller's point and distance as they were.
    const Vector3 before(1, 2, 3);
    point = normal = before;
    distance = 42.0f;
    const ZylEngine::Math::Ray above(Vector3(-500.0f, box.getMax().y + 10.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_FALSE(tree->rayIntersect(world, above, point, normal, distance));
    EXPECT_EQ(point, before);
    EXPECT_EQ(distance, 42.0f);
}

TEST_F(TreeTest_, APhysicsMeshReceivesTheFirstLevelsBranchGeometry)
{
    RefPointer<Tree> tree = bake();
    RefPointer<TreeTest::RecordingPhysicsMesh> mesh(new TreeTest::RecordingPhysicsMesh());
    tree->generatePhysicsMesh(mesh.get());
    TreeGeometry& geometry = *tree->getLOD(0).geometry;
    ASSERT_EQ(mesh->calls, 1);
    EXPECT_EQ(mesh->vertexSize, 60);
    EXPECT_EQ(mesh->vertexCount, int(geometry.getVertexBuffer()->getVertexCount()));
    EXPECT_EQ(mesh->indexSize, 2);
    // Only the first submesh's indices are passed on, although this tree has several submeshes,
    // while the vertex count above covers the whole shared buffer.
    EXPECT_EQ(mesh->indexCount, geometry.getSubmeshes().front()->op.indexCount);
    // Compares addresses, not contents: the mesh is handed the buffer's own memory rather than a
    // copy.
    EXPECT_EQ(mesh->vertexData,
              dynamic_cast<RecordingTest::RecordingVertexBuffer&>(*geometry.getVertexBuffer()).data.data());
    EXPECT_EQ(mesh->indexData,
              dynamic_cast<RecordingTest::RecordingIndexBuffer&>(*geometry.getIndexBuffer()).data.data());
}

TEST_F(TreeTest_, AFreshBakeDrawsTheTreeIntoItsPictureAndWritesTheQuad)
{
    // Drops earlier calls so the search below sees only what this bake draws.
    environment.renderer().clearCalls();
    RefPointer<Tree> tree = bake();
    const auto calls = environment.renderer().calls();
    // Left without its closing bracket, so it matches as a prefix whatever arguments follow the
    // texture.
    const std::string target = "setRenderTarget(0," + RecordingTest::describe(tree->getStandin().getRenderTexture());
    auto start = std::find_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(target, 0) == 0; });
    ASSERT_NE(start, calls.end());
    // The picture's draws lie between binding its texture and setting the target back to null.
    auto end = std::find_if(start, calls.end(), [](const std::string& c) { return c.rfind("setRenderTarget(0,null", 0) == 0; });
    ASSERT_NE(end, calls.end());
    const long draws = std::count_if(start, end, [](const std::string& c) { return c.rfind("render(", 0) == 0; });
    EXPECT_GE(draws, 4 * 3); // four views of trunk, boughs and leaves

    auto& quad = dynamic_cast<RecordingTest::RecordingVertexBuffer&>(*tree->getStandin().getVertexBuffer());
    ASSERT_EQ(quad.data.size(), 112u);
    const AABB& box = tree->getBoundingBox();
    float corner[2];
    // Four vertices of 28 bytes make 112. Offset 3 * 28 + 20 = 104 skips to the last vertex and
    // past its first five floats, leaving the two that hold sideways offset and height.
    std::memcpy(corner, quad.data.data() + 3 * 28 + 20, 8);
    Vector3 top = box.getCenter();
    top.y = box.getMax().y;
    // The half width is the horizontal distance from the box's centre axis to a corner, so the
    // quad is wide enough for the box seen from any side.
    EXPECT_FLOAT_EQ(corner[0], top.distance(box.getMax()));
    EXPECT_FLOAT_EQ(corner[1], box.getMax().y);
}

TEST_F(TreeTest_, TheStandinQuadFollowsTheBounds)
{
    TreeStandin standin;
    standin.writeQuad(AABB(Vector3(-5, 0, -5), Vector3(5, 20, 5)));
    auto& quad = dynamic_cast<RecordingTest::RecordingVertexBuffer&>(*standin.getVertexBuffer());
    // The box reaches 5 from its axis in x and z, so the half width is sqrt(25 + 25), about 7.07.
    const float d = std::sqrt(50.0f);
    // Every position is zero; the last two floats carry the corner's offset and height. The fifth
    // float is 1 at the ground and 0 at the top.
    const float expected[4][7] = {{0, 0, 0, 0, 1, -d, 0}, {0, 0, 0, 1, 1, d, 0}, {0, 0, 0, 0, 0, -d, 20},
                                  {0, 0, 0, 1, 0, d, 20}};
    for (int v = 0; v < 4; ++v) {
        float got[7];
        std::memcpy(got, quad.data.data() + v * 28, 28);
        for (int i = 0; i < 7; ++i)
            EXPECT_NEAR(got[i], expected[v][i], 1e-4f) << v << " " << i;
    }
    auto& indices = dynamic_cast<RecordingTest::RecordingIndexBuffer&>(*standin.getIndexBuffer());
    uint16_t got[6];
    std::memcpy(got, indices.data.data(), 12);
    // The triangles share the edge 1-2 but wind in opposite directions, so back-face culling would
    // drop one of them.
    EXPECT_EQ(std::vector<uint16_t>(got, got + 6), (std::vector<uint16_t>{0, 1, 2, 1, 2, 3}));
}

TEST_F(TreeTest_, APictureFileThatCannotBeWrittenIsLoggedNotFatal)
{
    const auto previous = std::filesystem::current_path();
    // The picture file is written under a relative name, so moving into the test folder decides
    // where it lands.
    std::filesystem::current_path(folder);
    std::filesystem::create_directories(folder / "TreeBillboard.png"); // a folder where the file would go
    RefPointer<Tree> tree;
    // The macro catches an exception, so the working directory is restored below even when the
    // bake throws.
    EXPECT_NO_THROW(tree = bake());
    std::filesystem::current_path(previous);
    EXPECT_TRUE(tree && tree->isLoaded());
    const auto messages = environment.messages();
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(),
                            [](const std::string& m) { return m.find("TreeBillboard.png") != std::string::npos; }));
}

TEST_F(TreeTest_, GeometryFromTwoBuffersSharesOneVertexRange)
{
    TreeMeshBuffer buffer;
    RefPointer<ZylGraphics::Material> a(new ZylGraphics::Material()), b(new ZylGraphics::Material());
    TreeGeometryBuffer& first = buffer.getUniqueGeometry(a.get(), false, false);
    // The first reference is still used after this call, so adding a second geometry must not
    // invalidate it.
    TreeGeometryBuffer& second = buffer.getUniqueGeometry(b.get(), false, false);
    for (int i = 0; i < 3; ++i)
        first.addVertex(Vector3(float(i), 0, 0), {}, {}, {}, {1, 1, 1, 1});
    for (int i = 0; i < 4; ++i)
        second.addVertex(Vector3(0, float(i), 0), {}, {}, {}, {1, 1, 1, 1});
    // Both geometries number their vertices from 0; buildTree has to shift the second set by the
    // first one's three vertices, turning 0, 1, 2 into 3, 4, 5.
    for (uint16_t i : {0, 1, 2}) {
        first.addIndex(i);
        second.addIndex(i);
    }
    TreeGeometry geometry;
    geometry.buildTree(buffer);
    ASSERT_EQ(geometry.getSubmeshes().size(), 2u);
    const ZylGraphics::RenderOp& op = geometry.getSubmeshes()[1]->op;
    EXPECT_EQ(op.vertexStart, 3);
    EXPECT_EQ(op.vertexCount, 4);
    EXPECT_EQ(op.indexStart, 3);
    EXPECT_EQ(op.indexCount, 3);
    const auto indices = bytesOf(geometry.getIndexBuffer());
    uint16_t stored[6];
    std::memcpy(stored, indices.data(), 12);
    EXPECT_EQ(std::vector<uint16_t>(stored, stored + 6), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));

    // An empty block reads and writes as its 12 bytes.
    LeafGeometry empty;
    RefPointer<ZylEngine::IO::MemoryStream> stream(new ZylEngine::IO::MemoryStream());
    empty.writeStream(stream.get());
    // Three 32-bit zero counts: vertices, indices and submesh records.
    EXPECT_EQ(stream->getSize(), 12);
}

TEST_F(TreeTest_, DamagedBakedFilesAreRefusedAndChangeNothing)
{
    const std::string good = TreeTest::saveTree(*bake());
    // Loads into a fresh tree each time, so one damaged file cannot affect the next case;
    // exceptions pass through to the caller.
    auto load = [](const std::string& bytes) {
        RefPointer<Tree> tree(new Tree());
        RefPointer<ZylEngine::IO::MemoryStream> stream(
            new ZylEngine::IO::MemoryStream(bytes.data(), long(bytes.size())));
        tree->_finalize(stream.get(), nullptr);
        return tree;
    };
    EXPECT_NO_THROW(load(good));
    std::string wrongVersion = good;
    wrongVersion[0] = 2;
    EXPECT_THROW(load(wrongVersion), ZylEngine::Exception);
    // The cuts fall before the version, inside it, inside the bounds, just after the first block's
    // vertex count at byte 144, and then deeper in the file and near its end.
    for (size_t size : {size_t(0), size_t(3), size_t(100), size_t(150), good.size() / 3, good.size() - 40})
        EXPECT_THROW(load(good.substr(0, size)), ZylEngine::Exception) << size;

    // Level 0's branch block starts after the version, box and sphere: V, vertices, I, indices,
    // N, then the first record. Point its vertex range past the buffer.
    const size_t blockAt = 4 + 124 + 16;
    uint32_t V, I;
    std::memcpy(&V, good.data() + blockAt, 4);
    std::memcpy(&I, good.data() + blockAt + 4 + V * 60, 4);
    // With V = 10 and I = 6, this is 144 + 4 + 600 + 4 + 12 + 4 = 768.
    const size_t recordAt = blockAt + 4 + V * 60 + 4 + I * 2 + 4;
    std::string badRange = good;
    const uint32_t far = V + 5;
    std::memcpy(badRange.data() + recordAt + 5 + 8, &far, 4); // vertex start
    EXPECT_THROW(load(badRange), ZylEngine::Exception);
    std::string badIndex = good;
    // Valid indices run from 0 to V - 1, so V is the smallest bad one. It must fit in 16 bits, or
    // the cast would wrap to a valid index.
    const uint16_t beyond = uint16_t(V);
    std::memcpy(badIndex.data() + blockAt + 4 + V * 60 + 4, &beyond, 2);
    EXPECT_THROW(load(badIndex), ZylEngine::Exception);
    std::string hugeCount = good;
    // Times 60 bytes per vertex this overflows 32 bits, and as a signed number it reads as -16, so
    // the count has to be checked before it is used as a size.
    const uint32_t huge = 0xfffffff0u;
    std::memcpy(hugeCount.data() + blockAt, &huge, 4);
    EXPECT_THROW(load(hugeCount), ZylEngine::Exception);
}

TEST_F(TreeTest_, ANeverLoadedTreeDrawsNothing)
{
    RefPointer<Tree> tree(new Tree());
    // Clears whatever setup recorded, so an empty list means that render itself issued no call.
    environment.renderer().clearCalls();
    tree->render(environment.renderer(), 0, 1.0f);
    EXPECT_TRUE(environment.renderer().calls().empty());
}
