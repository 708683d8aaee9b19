// Mesh buffers, branch geometry, fronds and leaves from seeded generation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "TreeTestSupport.h"
#include "ZylEngine/Exception.h"
#include "ZylTrees/TreeBranchDef.h"
#include "ZylTrees/TreeMeshBuffer.h"

using namespace ZylTrees;
using ZylEngine::Math::AABB;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;

namespace {

class TreeGenerationTest : public ::testing::Test {
protected:
    TreeTest::TreeEnvironment environment;
};

// Indices are stored as two bytes each. Copying them out avoids reading the raw bytes through a
// pointer of another type.
std::vector<uint16_t> indicesOf(const ZylEngine::IO::MemoryStream& stream)
{
    std::vector<uint16_t> out(size_t(stream.getSize() / 2));
    std::memcpy(out.data(), stream.getData(), out.size() * 2);
    return out;
}

/// Every index addresses a vertex of its own buffer and the bounds hold every position.
void expectSound(TreeMeshBuffer& buffer, const AABB& bounds)
{
    auto inside = [&](const Vector3& p) {
        // Leaves room for rounding between the stored positions and the bounds.
        const float e = 1e-3f;
        return p.x >= bounds.getMin().x - e && p.y >= bounds.getMin().y - e && p.z >= bounds.getMin().z - e &&
               p.x <= bounds.getMax().x + e && p.y <= bounds.getMax().y + e && p.z <= bounds.getMax().z + e;
    };
    // A failed ASSERT returns from this helper only; the calling test is marked as failed but
    // carries on.
    for (TreeGeometryBuffer& g : buffer.geometryBuffers) {
        for (uint16_t index : indicesOf(g.indices))
            ASSERT_LT(long(index), g.getVertexCount());
        for (const Vector3& p : TreeTest::positions(g.vertices.getData(), g.vertices.getSize(), BranchVertexSize))
            ASSERT_TRUE(inside(p)) << p.x << " " << p.y << " " << p.z;
    }
    for (TreeLeafGeometryBuffer& g : buffer.leafGeometryBuffers) {
        for (uint16_t index : indicesOf(g.indices))
            ASSERT_LT(long(index), g.getVertexCount());
        for (const Vector3& p : TreeTest::positions(g.vertices.getData(), g.vertices.getSize(), LeafVertexSize))
            ASSERT_TRUE(inside(p));
    }
}

} // namespace

TEST_F(TreeGenerationTest, MeshBufferLooksUpByMaterialAndAssemblesCollisionTriangles)
{
    TreeMeshBuffer buffer;
    RefPointer<ZylGraphics::Material> a(new ZylGraphics::Material()), b(new ZylGraphics::Material());
    // The lookup goes by material alone. The flags count when the buffer is created, so the second
    // call with the opposite flags gets the same buffer with the first flags unchanged.
    TreeGeometryBuffer& first = buffer.getUniqueGeometry(a.get(), true, false);
    TreeGeometryBuffer& again = buffer.getUniqueGeometry(a.get(), false, true);
    EXPECT_EQ(&first, &again);
    EXPECT_TRUE(again.geometryFlag1);
    EXPECT_FALSE(again.geometryFlag2);
    // Adding a second buffer must not move the first: the reference taken above is used again
    // below.
    EXPECT_NE(&buffer.getUniqueGeometry(b.get(), false, false), &first);
    EXPECT_EQ(buffer.geometryBuffers.size(), 2u);

    EXPECT_EQ(first.getCurrentVertexIndex(), 0);
    first.beginCollisionBuilding();
    for (int i = 0; i < 3; ++i)
        first.addVertex(Vector3(float(i), 0, 0), Vector3(0, 1, 0), Vector3(1, 0, 0), {0, 0}, {1, 1, 1, 1});
    EXPECT_EQ(first.getCurrentVertexIndex(), 3);
    // Three vertices of 60 bytes each.
    EXPECT_EQ(first.vertices.getSize(), 180);
    // Seven indices make the triangles (0, 1, 2) and (2, 1, 0); the seventh is left over and makes
    // none. The second triangle starts at vertex 2, whose x is 2.
    for (uint16_t index : {0, 1, 2, 2, 1, 0, 1})
        first.addIndex(index);
    std::vector<ZylEngine::Math::Triangle> triangles;
    first.endCollisionBuilding(triangles);
    ASSERT_EQ(triangles.size(), 2u);
    EXPECT_FLOAT_EQ(triangles[1].p0.x, 2.0f);
    // The call appends to the caller's list and keeps its own starting point, so ending twice
    // yields the same two triangles again, four in all.
    first.endCollisionBuilding(triangles);
    EXPECT_EQ(triangles.size(), 4u);

    TreeLeafGeometryBuffer& leaves = buffer.getUniqueLeafGeometry(a.get());
    for (int i = 0; i < 3; ++i)
        leaves.addVertex(Vector3(), Vector3(), {1, 1, 1, 1}, {0, 0}, {1, 1}, 0.05f, {0, 0});
    // Leaf vertices are larger than branch vertices: 3 times 68 bytes.
    EXPECT_EQ(leaves.vertices.getSize(), 204);
}

// The 54 vertices are 9 rings of 6, where the sixth closes the seam of 5 sides. The 8 gaps between
// the rings take 5 quads of 6 indices each, 240 in all. The base extension adds one ring and one
// gap: 60 vertices and 270 indices.
TEST_F(TreeGenerationTest, OneBranchAtTheDefaultsIsASixBySixTube)
{
    struct Case {
        bool baseExtension;
        long vertices;
        long indices;
    };
    for (const Case& c : {Case{false, 54, 240}, Case{true, 60, 270}}) {
        RefPointer<TreeGenerator> generator = TreeTest::singleBranch();
        generator->getTrunk()->baseExtension = c.baseExtension;
        TreeMeshBuffer buffer;
        AABB bounds;
        generator->generate(buffer, bounds, 0, 3);
        ASSERT_EQ(buffer.geometryBuffers.size(), 1u);
        TreeGeometryBuffer& g = buffer.geometryBuffers.front();
        EXPECT_EQ(g.getVertexCount(), c.vertices);
        EXPECT_EQ(g.indices.getSize() / 2, c.indices);
        expectSound(buffer, bounds);
    }
}

TEST_F(TreeGenerationTest, ALevelOfNBranchesMakesNTimesOneBranchsGeometry)
{
    // Without count variation a level grows exactly its count; every branch at the defaults is
    // the six-by-six tube (54 vertices, 240 indices). The trunk level grows them alone; the
    // boughs grow on one trunk with its base ring (60 vertices, 270 indices).
    struct Case {
        bool onATrunk;
        int branches;
    };
    // The largest level, 1000 branches, needs 54,000 vertices and so still fits the 65,536 that
    // sixteen-bit indices can address.
    const Case cases[] = {{false, 2},  {false, 3},  {false, 10},   {false, 11},  {false, 64},
                          {false, 99}, {false, 100}, {false, 1000}, {true, 1},    {true, 2},
                          {true, 11},  {true, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.onATrunk ? "boughs " : "trunks ") + std::to_string(c.branches));
        RefPointer<TreeGenerator> generator;
        if (c.onATrunk) {
            generator = TreeTest::smallTree(c.branches, false, false);
        } else {
            generator = TreeTest::singleBranch();
            generator->getTrunk()->count = c.branches;
        }
        TreeMeshBuffer buffer;
        AABB bounds;
        generator->generate(buffer, bounds, 0, 9);
        // Summed over all buffers, because the number of buffers depends on how many materials the
        // levels use.
        long vertices = 0, indices = 0;
        for (TreeGeometryBuffer& g : buffer.geometryBuffers) {
            vertices += g.getVertexCount();
            indices += g.indices.getSize() / 2;
        }
        // With two boughs on a trunk this gives 60 + 108 = 168 vertices and 270 + 480 = 750
        // indices.
        EXPECT_EQ(vertices, (c.onATrunk ? 60 : 0) + 54L * c.branches);
        EXPECT_EQ(indices, (c.onATrunk ? 270 : 0) + 240L * c.branches);
        expectSound(buffer, bounds);
    }
}

TEST_F(TreeGenerationTest, ALevelsBranchesSpreadAroundTheirParentAtThePitchOfTheirPlaceOnIt)
{
    // A level of n branches grows around its parent's axis: branch i at the yaw i · 360° / n
    // (moved by at most 0.4 of that step), turned from the parent frame's x axis toward its z
    // axis, and leaves the parent at (1 - pitch_by_parent(t)) · 180° from the parent's axis,
    // where t is its place along the parent. Here it grows straight (no turns by self, gravity
    // 0.5), from the parent's axis (no centre offset), and length_by_parent(t) = 1 - t / 2
    // tells t from its length. The parent is a straight branch of this test's own, tilted and
    // moved away from the origin, so that every angle is taken from the parent, not the world.
    struct Case {
        int count;
        float pitchAtBase;
        float pitchAtTip;
        int seed;
    };
    // The pitches cover falling, rising and constant curves. They lie between 0.25 and 0.9, so
    // branches leave at 135° to 18° from the axis; none runs along the axis itself, where a yaw
    // would have no meaning.
    const Case cases[] = {{2, 0.7f, 0.3f, 5}, {3, 0.5f, 0.8f, 1}, {5, 0.25f, 0.25f, 2}, {8, 0.9f, 0.6f, 3},
                          {12, 0.5f, 0.8f, 4}};
    constexpr float Pi = 3.14159265358979f;
    constexpr float Degrees = 180.0f / Pi;
    // A ring has 7 vertices, as the seam is stored twice, and 4 lengthwise steps need 5 rings: 35
    // vertices per branch. All branches have the same size, so branch i starts at vertex i * 35.
    constexpr int Radial = 6, Lengthwise = 4, RingSize = Radial + 1, BranchSize = RingSize * (Lengthwise + 1);
    constexpr float BranchLength = 40.0f, ParentLength = 100.0f;

    Matrix tilt, turn;
    tilt.buildRotationX(0.5f);
    turn.buildRotationY(1.1f);
    Matrix parentFrame = tilt * turn;
    parentFrame.setPosition(Vector3(4, -2, 7));
    const Vector3 origin = parentFrame.getPosition();
    // The parent's own axes in world space. rotateVector is used for them because they are
    // directions and must not pick up the parent's position.
    const Vector3 axisX = parentFrame.rotateVector(Vector3(1, 0, 0));
    const Vector3 axis = parentFrame.rotateVector(Vector3(0, 1, 0));
    const Vector3 axisZ = parentFrame.rotateVector(Vector3(0, 0, 1));

    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " branches, pitch " + std::to_string(c.pitchAtBase) + " to " +
                     std::to_string(c.pitchAtTip));
        RefPointer<TreeBranchDef> level(new TreeBranchDef("Boughs"));
        level->count = c.count;
        level->length = BranchLength;
        level->radial_resolution = Radial;
        level->length_resolution = Lengthwise;
        // Points are given as value, then position along the parent: the length factor falls from
        // 1 at the base to 0.5 at the tip.
        setSplinePoints(level->length_by_parent, {{1, 0}, {0.5f, 1}});
        setSplinePoints(level->pitch_by_parent, {{c.pitchAtBase, 0}, {c.pitchAtTip, 1}});

        // The parent is made by hand as 11 frames, 10 units apart along its y axis and then
        // carried into the parent's frame. That gives the test exact axes to measure against.
        ConstructedBranch parent;
        parent.length = ParentLength;
        parent.material = level->material.get();
        for (int j = 0; j <= 10; ++j) {
            Matrix up(true);
            up.setPosition(Vector3(0, ParentLength / 10 * float(j), 0));
            parent.frames.push_back(BranchFrame{3.0f, up * parentFrame});
        }
        TreeMeshBuffer buffer;
        AABB bounds;
        ZylEngine::Math::RandomGenerator random;
        // Seeding makes the random placement repeatable, so a failing case fails the same way
        // again.
        random.seed(unsigned(c.seed));
        // Calls the level directly instead of through a generator, so the buffer holds this
        // level's branches and nothing of the parent.
        level->buildGeometry(buffer, parent, 1.0f, 0, bounds, random);
        ASSERT_EQ(buffer.geometryBuffers.size(), 1u);
        const TreeGeometryBuffer& g = buffer.geometryBuffers.front();
        ASSERT_EQ(g.getVertexCount(), long(c.count) * BranchSize);
        const std::vector<Vector3> p = TreeTest::positions(g.vertices.getData(), g.vertices.getSize(), BranchVertexSize);

        const float step = 360.0f / float(c.count);
        for (int i = 0; i < c.count; ++i) {
            SCOPED_TRACE("branch " + std::to_string(i));
            // Averages the first 6 vertices of a ring. The seventh repeats the first and would
            // pull the mean to its side.
            const auto centre = [&](int ring) {
                Vector3 sum(0, 0, 0);
                for (int k = 0; k < Radial; ++k)
                    sum += p[size_t(i * BranchSize + ring * RingSize + k)];
                return sum / float(Radial);
            };
            const Vector3 base = centre(0), tip = centre(Lengthwise);
            // The base sits on the parent's axis, within its length.
            const Vector3 fromOrigin = base - origin;
            // Projects the base onto the axis; what remains after taking out that part is the
            // distance from the axis, which must be close to zero.
            const float height = fromOrigin.dotProduct(axis);
            EXPECT_LT((fromOrigin - axis * height).length(), 1e-3f);
            EXPECT_GE(height, -1e-3f);
            EXPECT_LE(height, ParentLength + 1e-3f);

            const float length = (tip - base).length();
            // Solves length = 40 * (1 - t / 2) for t: a branch 30 long sits at t = 0.5. The random
            // position is thus read back from the mesh itself.
            const float t = 2.0f * (1.0f - length / BranchLength);
            ASSERT_GE(t, -1e-4f);
            ASSERT_LE(t, 1.0f + 1e-4f);
            const Vector3 d = (tip - base) / length;
            const float x = d.dotProduct(axisX), y = d.dotProduct(axis), z = d.dotProduct(axisZ);
            // Follows the straight line between the curve's two points. From 0.7 to 0.3 at t = 0.5
            // the pitch is 0.5, so the branch must stand 90° from the axis.
            const float pitch = c.pitchAtBase + (c.pitchAtTip - c.pitchAtBase) * t;
            // Rounding can push the cosine just past 1 or -1, where acos returns NaN; the clamp
            // prevents that.
            EXPECT_NEAR(std::acos(std::max(-1.0f, std::min(1.0f, y))) * Degrees, (1.0f - pitch) * 180.0f, 0.05f);
            const float yaw = std::atan2(z, x) * Degrees;
            // The remainder brings the difference into -180° to 180°, so a yaw of 359° counts as
            // 1° away from 0°. With 5 branches the step is 72° and the deviation allowed is 28.8°
            // plus the tolerance.
            const float off = std::remainder(yaw - float(i) * step, 360.0f);
            EXPECT_LE(std::fabs(off), 0.4f * step + 0.05f) << "yaw " << yaw << ", step " << step;
        }
    }
}

// Resolution 4 gives 5 frames: 30 tube vertices plus 30 for the frond, and 120 tube indices plus
// 96 for the 4 gaps between frames.
TEST_F(TreeGenerationTest, AFrondAddsSixVerticesPerFrameAndTwentyFourIndicesPerGap)
{
    for (int resolution : {1, 4, 8}) {
        RefPointer<TreeGenerator> generator = TreeTest::singleBranch();
        TreeBranchDef& trunk = *generator->getTrunk();
        trunk.length_resolution = resolution;
        trunk.fronds[1].enabled = true;
        trunk.fronds[1].material = trunk.material; // one buffer for tube and frond
        TreeMeshBuffer buffer;
        AABB bounds;
        generator->generate(buffer, bounds, 0, 11);
        ASSERT_EQ(buffer.geometryBuffers.size(), 1u);
        const long frames = resolution + 1;
        // Six vertices per ring at the default radial resolution. The tube's share is subtracted
        // below, because tube and frond fill the same buffer.
        const long tube = frames * 6;
        TreeGeometryBuffer& g = buffer.geometryBuffers.front();
        EXPECT_EQ(g.getVertexCount() - tube, 6 * frames);
        EXPECT_EQ(g.indices.getSize() / 2 - resolution * 30, 24 * (frames - 1));
        EXPECT_TRUE(g.frondGeometry);
        expectSound(buffer, bounds);
    }
}

// Compares the raw bytes of all vertex and index buffers, so a change in the order of random draws
// shows up as well as a change in shape.
TEST_F(TreeGenerationTest, TheSameSeedRepeatsToTheByte)
{
    RefPointer<TreeGenerator> generator = TreeTest::smallTree(4);
    auto run = [&](int seed) {
        // Starts from an empty buffer and fresh bounds each time, so that nothing but the
        // generator itself could carry over between runs.
        TreeMeshBuffer buffer;
        AABB bounds;
        generator->generate(buffer, bounds, 0, seed);
        expectSound(buffer, bounds);
        std::string bytes;
        for (TreeGeometryBuffer& g : buffer.geometryBuffers)
            bytes += TreeTest::bytesOf(g.vertices) + TreeTest::bytesOf(g.indices);
        for (TreeLeafGeometryBuffer& g : buffer.leafGeometryBuffers)
            bytes += TreeTest::bytesOf(g.vertices) + TreeTest::bytesOf(g.indices);
        return bytes;
    };
    const std::string first = run(7);
    // Guards the comparison that follows: two empty results would also be equal.
    EXPECT_GT(first.size(), 10000u);
    EXPECT_EQ(first, run(7));
    // Without this check a generator that ignored its seed would pass.
    EXPECT_NE(first, run(8));
}

// A leaf is a quad of 4 vertices and 6 indices. Level 0 has 24 leaves, so 96 vertices and 144
// indices; level 1 has 6, so 24 and 36.
TEST_F(TreeGenerationTest, LevelOneHasAQuarterOfTheLeavesShowingTheWholeAtlas)
{
    RefPointer<TreeGenerator> generator = TreeTest::smallTree(3, true, false);
    for (int lod : {0, 1}) {
        TreeMeshBuffer buffer;
        AABB bounds;
        generator->generate(buffer, bounds, lod, 5);
        ASSERT_EQ(buffer.leafGeometryBuffers.size(), 1u);
        TreeLeafGeometryBuffer& leaves = buffer.leafGeometryBuffers.front();
        const long expected = lod == 0 ? 24 : 6;
        EXPECT_EQ(leaves.getVertexCount(), expected * 4);
        EXPECT_EQ(leaves.indices.getSize() / 2, expected * 6);
        const char* bytes = leaves.vertices.getData();
        for (long v = 0; v < leaves.getVertexCount(); ++v) {
            float uv[2], scalar;
            // The texture coordinates start at byte 40 of a leaf vertex and the scalar at byte 56.
            std::memcpy(uv, bytes + v * LeafVertexSize + 40, 8);
            std::memcpy(&scalar, bytes + v * LeafVertexSize + 56, 4);
            if (lod == 1) {
                // Corner order within a quad at level 1: (0, 1), (0, 0), (1, 1), (1, 0). These
                // cover the full texture, while at level 0 the coordinates just have to stay
                // within it.
                const float expectedU[4] = {0, 0, 1, 1}, expectedV[4] = {1, 0, 1, 0};
                EXPECT_EQ(uv[0], expectedU[v % 4]);
                EXPECT_EQ(uv[1], expectedV[v % 4]);
                EXPECT_FLOAT_EQ(scalar, 0.015f);
            } else {
                EXPECT_TRUE(uv[0] >= 0 && uv[0] <= 1 && uv[1] >= 0 && uv[1] <= 1);
                EXPECT_FLOAT_EQ(scalar, 0.05f);
            }
        }
        expectSound(buffer, bounds);
    }
}

// Values below the lowest usable one are raised, not refused. One radial side acts as 3, which
// makes 4 vertices per ring over 9 rings; a lengthwise resolution of 0 or less acts as 1, which
// makes 2 rings of 6.
TEST_F(TreeGenerationTest, UnsoundValuesActAsTheLowestSoundOnes)
{
    struct Case {
        const char* what;
        void (*apply)(TreeBranchDef&);
        long vertices;
    };
    const Case cases[] = {
        {"flare points 0", [](TreeBranchDef& d) { d.radial_flare_points = 0; d.enable_radial_flare = true; }, 54},
        {"flare points -4", [](TreeBranchDef& d) { d.radial_flare_points = -4; }, 54},
        {"radial 1", [](TreeBranchDef& d) { d.radial_resolution = 1; }, 4 * 9},
        {"lengthwise 0", [](TreeBranchDef& d) { d.length_resolution = 0; }, 6 * 2},
        {"lengthwise -3", [](TreeBranchDef& d) { d.length_resolution = -3; }, 6 * 2},
    };
    for (const Case& c : cases) {
        RefPointer<TreeGenerator> generator = TreeTest::singleBranch();
        // Applied before generation; the definition is expected to take any value, and the
        // correction shows in the mesh.
        c.apply(*generator->getTrunk());
        TreeMeshBuffer buffer;
        AABB bounds;
        generator->generate(buffer, bounds, 0, 1);
        ASSERT_EQ(buffer.geometryBuffers.size(), 1u) << c.what;
        EXPECT_EQ(buffer.geometryBuffers.front().getVertexCount(), c.vertices) << c.what;
        expectSound(buffer, bounds);
    }
    RefPointer<TreeGenerator> generator = TreeTest::singleBranch();
    TreeMeshBuffer buffer;
    AABB bounds;
    // The level of detail is not corrected like the values above: anything but 0 and 1 throws.
    for (int lod : {-1, 2, 3})
        EXPECT_THROW(generator->generate(buffer, bounds, lod, 1), ZylEngine::Exception) << lod;
}

TEST_F(TreeGenerationTest, LeafChoicesThatNeverEndByThemselvesEnd)
{
    // All quadrant frequencies 0, and every leaf drawn onto one point with no spacing room:
    // both loops end after their bounded tries.
    RefPointer<TreeGenerator> generator = TreeTest::smallTree(1, true, false);
    TreeBranchDefLeaves& leaves = generator->getTrunk()->children[0]->leaves;
    // With all four frequencies at zero no quadrant can win a draw, so the choice needs a limit on
    // its tries.
    for (float& f : leaves.quadrant_frequency)
        f = 0.0f;
    leaves.branch_offset = 0.0f;
    // No leaf can be 1000 units from another one at the same point, so the spacing test fails for
    // every leaf after the first.
    leaves.spacing = 1000.0f;
    leaves.density = 3;
    TreeMeshBuffer buffer;
    AABB bounds;
    generator->generate(buffer, bounds, 0, 2);
    ASSERT_EQ(buffer.leafGeometryBuffers.size(), 1u);
    // All 3 leaves are still made, 4 vertices each: running out of tries places a leaf instead of
    // dropping it.
    EXPECT_EQ(buffer.leafGeometryBuffers.front().getVertexCount(), 12);
}

// One branch of 31 times 31 vertices fits a buffer, but the level does not: 68 branches take
// 65,348 vertices and the next would bring it to 66,309. The limit therefore has to hold across
// branches that share a buffer.
TEST_F(TreeGenerationTest, GeometryPastSixteenBitVertexNumbersIsRefused)
{
    RefPointer<TreeGenerator> generator = TreeTest::singleBranch();
    TreeBranchDef& trunk = *generator->getTrunk();
    trunk.count = 300;
    trunk.radial_resolution = 30;
    trunk.length_resolution = 30; // 961 vertices per branch, 288,300 in all
    TreeMeshBuffer buffer;
    AABB bounds;
    // Caught by hand, because the message is checked too and EXPECT_THROW looks at the type alone.
    try {
        generator->generate(buffer, bounds, 0, 1);
        FAIL() << "no exception";
    } catch (const ZylEngine::Exception& error) {
        EXPECT_NE(std::string(error.what()).find("65,536"), std::string::npos);
    }
    // The refusal must come before the vertices are written, so what is left in the buffer is
    // still within the limit.
    EXPECT_LE(buffer.geometryBuffers.front().getVertexCount(), MaxBufferVertices);

    // Leaves: 16,385 quads of one material need 65,540 vertices; refused before any is drawn.
    RefPointer<TreeGenerator> leafy = TreeTest::smallTree(1, true, false);
    // 16,384 quads would fill the 65,536 vertex numbers exactly; this is one more.
    leafy->getTrunk()->children[0]->leaves.density = 16385;
    TreeMeshBuffer leaves;
    AABB leafBounds;
    EXPECT_THROW(leafy->generate(leaves, leafBounds, 0, 1), ZylEngine::Exception);
    EXPECT_TRUE(leaves.leafGeometryBuffers.empty());
    // Four times this number is 2 to the power of 32, which wraps to 0 in 32 bits. The check has
    // to hold without relying on such a product.
    leafy->getTrunk()->children[0]->leaves.density = 1 << 30;
    EXPECT_THROW(leafy->generate(leaves, leafBounds, 0, 1), ZylEngine::Exception);
}

// Every case starts from a fresh small tree with one value spoiled. Besides the exception, both
// buffer lists must be empty, which shows that the values were checked before the first buffer was
// created.
TEST_F(TreeGenerationTest, ValuesThatCannotMakeATreeAreRefusedBeforeAnythingIsBuilt)
{
    // The largest 32-bit int, so adding to it or multiplying it in int would overflow; the limits
    // must be tested without doing so.
    constexpr int Huge = 2147483647;
    struct Case {
        const char* what;
        void (*apply)(TreeGenerator&);
    };
    const Case cases[] = {
        {"radial resolution", [](TreeGenerator& g) { g.getTrunk()->radial_resolution = Huge; }},
        {"lengthwise resolution", [](TreeGenerator& g) { g.getTrunk()->length_resolution = Huge; }},
        {"one branch past 65,536 vertices", [](TreeGenerator& g) {
             // 301 times 301 is 90,601 vertices, too many for a single branch although neither
             // resolution is extreme alone.
             g.getTrunk()->radial_resolution = 300;
             g.getTrunk()->length_resolution = 300;
         }},
        {"flare points", [](TreeGenerator& g) {
             g.getTrunk()->radial_flare_points = Huge;
             g.getTrunk()->enable_radial_flare = true;
         }},
        {"count", [](TreeGenerator& g) { g.getTrunk()->count = Huge; }},
        {"count variation", [](TreeGenerator& g) { g.getTrunk()->count_variation = Huge; }},
        {"negative count", [](TreeGenerator& g) { g.getTrunk()->count = -Huge - 1; }},
        {"nested counts", [](TreeGenerator& g) {
             // 400 boughs with 400 twigs each come to 160,000 branches on one trunk. Each count is
             // modest; it is the product down the levels that is refused.
             g.getTrunk()->children[0]->count = 400;
             g.getTrunk()->children[0]->thickness = 0.0f; // nothing drawn: the work alone counts
             RefPointer<TreeBranchDef> twig(new TreeBranchDef("Twig"));
             twig->count = 400;
             twig->thickness = 0.0f;
             g.getTrunk()->children[0]->children.push_back(twig);
         }},
        {"leaf density", [](TreeGenerator& g) { g.getTrunk()->children[0]->leaves.density = 8000; }},
        {"negative leaf density", [](TreeGenerator& g) { g.getTrunk()->children[0]->leaves.density = -1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RefPointer<TreeGenerator> generator = TreeTest::smallTree(1, true, false);
        c.apply(*generator);
        TreeMeshBuffer buffer;
        AABB bounds;
        EXPECT_THROW(generator->generate(buffer, bounds, 0, 1), ZylEngine::Exception);
        EXPECT_TRUE(buffer.geometryBuffers.empty());
        EXPECT_TRUE(buffer.leafGeometryBuffers.empty());
    }
    // The largest sound values still make a tree.
    RefPointer<TreeGenerator> generator = TreeTest::smallTree(1, true, false);
    // The upper limit itself is allowed, so the check must refuse values above it and not the
    // limit as well.
    generator->getTrunk()->children[0]->leaves.density = MaxLeafDensity;
    TreeMeshBuffer buffer;
    AABB bounds;
    EXPECT_NO_THROW(generator->generate(buffer, bounds, 1, 1));
}
