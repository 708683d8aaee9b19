// Clutter: copies of a mesh placed along branches.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "TreeTestSupport.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylMeshWriter/MeshWriter.h"
#include "ZylTrees/TreeBranchDefClutter.h"

using namespace ZylTrees;
using ZylEngine::Math::AABB;
using ZylEngine::Tools::RefPointer;

namespace {

class TreeClutterTest : public ::testing::Test {
protected:
    /// One branch carrying one clutter entry with the generated cube (24 vertices, 36 indices).
    RefPointer<TreeGenerator> withClutter(RefPointer<TreeBranchDefClutter>& entry)
    {
        // The entry is returned through the reference parameter as well as stored in the trunk, so
        // a test can change its count, level or mesh between runs.
        RefPointer<TreeGenerator> generator = TreeTest::singleBranch();
        entry = new TreeBranchDefClutter();
        entry->mesh = "meshes/tree_clutter.mesh";
        generator->getTrunk()->clutter.push_back(entry);
        return generator;
    }

    /// The clutter's own buffer after one run.
    TreeGeometryBuffer* run(TreeGenerator& generator, TreeBranchDefClutter& entry, TreeMeshBuffer& buffer,
                            int lod = 0)
    {
        // The seed is fixed at 9, so differences between two runs come from the clutter settings
        // or from placement that does not follow the seed.
        AABB bounds;
        generator.generate(buffer, bounds, lod, 9);
        // The clutter's buffer is recognised by its material. The returned pointer leads into the
        // caller's buffer and is valid just as long as that lives; null means that no clutter was
        // built.
        for (TreeGeometryBuffer& g : buffer.geometryBuffers)
            if (g.material.get() == entry.material.get())
                return &g;
        return nullptr;
    }

    TreeTest::TreeEnvironment environment;
};

} // namespace

TEST_F(TreeClutterTest, CopiesOfTheMeshFollowTheCount)
{
    RefPointer<TreeBranchDefClutter> entry;
    RefPointer<TreeGenerator> generator = withClutter(entry);
    TreeMeshBuffer buffer;
    TreeGeometryBuffer* clutter = run(*generator, *entry, buffer);
    ASSERT_TRUE(clutter);
    // The default count is 10, which gives 240 vertices and 360 indices; an index takes two bytes,
    // hence the division by 2.
    EXPECT_EQ(clutter->getVertexCount(), 10 * 24);
    EXPECT_EQ(clutter->indices.getSize() / 2, 10 * 36);
    EXPECT_TRUE(clutter->geometryFlag1 && clutter->geometryFlag2);
    std::vector<uint16_t> indices(size_t(clutter->indices.getSize() / 2));
    std::memcpy(indices.data(), clutter->indices.getData(), indices.size() * 2);
    for (uint16_t index : indices)
        ASSERT_LT(long(index), clutter->getVertexCount());
    // The cube has no colours: they are written as zeros, as are the tangents.
    for (long v = 0; v < clutter->getVertexCount(); ++v) {
        // A vertex takes 60 bytes. Four colour floats start at byte 24 and three tangent floats at
        // byte 48; they are gathered into one array to be checked together.
        float colourAndTangent[7];
        std::memcpy(colourAndTangent, clutter->vertices.getData() + v * 60 + 24, 16);
        std::memcpy(colourAndTangent + 4, clutter->vertices.getData() + v * 60 + 48, 12);
        for (float f : colourAndTangent)
            ASSERT_EQ(f, 0.0f);
    }

    struct Case {
        int count;
        bool highOnly;
        int lod;
        long copies;
    };
    // A count of 0 builds nothing, and an entry for the high level alone builds nothing at level
    // 1. Without that restriction level 1 gets all 10 copies.
    for (const Case& c : {Case{0, true, 0, 0}, Case{10, true, 1, 0}, Case{10, false, 1, 10}, Case{3, true, 0, 3}}) {
        entry->count = c.count;
        entry->highlodonly = c.highOnly;
        TreeMeshBuffer other;
        TreeGeometryBuffer* g = run(*generator, *entry, other, c.lod);
        // A null result counts as no vertices, so the cases with 0 copies pass whether or not an
        // empty buffer was made.
        EXPECT_EQ(g ? g->getVertexCount() : 0, c.copies * 24) << c.count << " " << c.lod;
    }
}

// Both runs use the same seed. The clutter bytes must differ all the same, while the front buffer,
// which holds the branch, must match byte for byte.
TEST_F(TreeClutterTest, PlacementIsNotTiedToTheSeedButTheBranchesAre)
{
    RefPointer<TreeBranchDefClutter> entry;
    RefPointer<TreeGenerator> generator = withClutter(entry);
    TreeMeshBuffer first, second;
    TreeGeometryBuffer* a = run(*generator, *entry, first);
    TreeGeometryBuffer* b = run(*generator, *entry, second);
    EXPECT_NE(TreeTest::bytesOf(a->vertices), TreeTest::bytesOf(b->vertices));
    EXPECT_EQ(TreeTest::bytesOf(first.geometryBuffers.front().vertices),
              TreeTest::bytesOf(second.geometryBuffers.front().vertices));
}

TEST_F(TreeClutterTest, AMeshWithoutPositionsIsRefused)
{
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("zyl-clutter-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    ZylMeshWriter::LevelOfDetail lod = ZylMeshWriter::makeCube(1.0f, 0);
    // Relabelling the component keeps its data in the file, so the mesh is still written in full
    // but has nothing marked as a position.
    for (auto& component : lod.components)
        if (component.semantic == ZylMeshWriter::Position)
            component.semantic = ZylMeshWriter::Binormal;
    ZylMeshWriter::MeshFile file;
    file.addLOD(ZylMeshWriter::SectionKind::Mesh5, lod);
    file.save((folder / "shapeless.mesh").string());
    // The source must be added before generation, since the entry's mesh is named relative to this
    // folder.
    environment.resources().addSource(new ZylEngine::IO::FileResourceManagerSource("clutter", folder.string()));

    RefPointer<TreeBranchDefClutter> entry;
    RefPointer<TreeGenerator> generator = withClutter(entry);
    entry->mesh = "shapeless.mesh";
    TreeMeshBuffer buffer;
    AABB bounds;
    try {
        generator->generate(buffer, bounds, 0, 1);
        // ADD_FAILURE records the failure and goes on, so the folder below is still removed; FAIL
        // would return from the test here.
        ADD_FAILURE() << "no exception";
    } catch (const ZylEngine::Exception& error) {
        EXPECT_NE(std::string(error.what()).find("no positions"), std::string::npos) << error.what();
    }
    std::filesystem::remove_all(folder);
}
