// The generator file: its bytes, both versions, and damaged or hostile files.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "TreeBuilder.h"
#include "TreeTestSupport.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylTrees/TreeBranchDefClutter.h"

using namespace ZylTrees;
using ZylEngine::Tools::RefPointer;

namespace {

// Checks the generator's saved form by going round the loop: a generator is built in memory, saved
// to a byte string, loaded again, and compared by bytes or by values. The failure tests start from
// good bytes or a hand-made header, damage one thing, and expect a ZylEngine::Exception. Several
// of them rely on a cleared generator's file ending in two 32-bit counts, children and then
// clutter, which can be patched in place.
class TreeGeneratorFileTest : public ::testing::Test {
protected:
    // Googletest builds a new fixture for each test and destroys it after the test body, so the
    // generators local to a body are released while the environment still stands.
    TreeTest::TreeEnvironment environment;
};

// The caller must make sure that at + 4 lies within the string. The copy avoids a misaligned read
// and takes the bytes in the machine's own order, so the expected values suppose a little-endian
// host.
uint32_t u32At(const std::string& bytes, size_t at)
{
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

std::string version4Of(TreeGenerator& generator)
{
    RefPointer<ZylEngine::IO::MemoryStream> stream(new ZylEngine::IO::MemoryStream());
    TreeBuilder::writeVersion4(generator, *stream);
    return TreeTest::bytesOf(*stream);
}

/// The values of every definition, depth first, as their attribute table gives them.
std::vector<std::string> describe(TreeBranchDef& def)
{
    std::vector<std::string> out;
    std::vector<ZylEngine::Base::Object::ObjectValueEntry> entries;
    def.getValueList(entries);
    for (const auto& entry : entries) {
        // These two entries are kept out of the value comparison; for clutter, only the number of
        // pieces is added further down.
        if (entry.type == "material" || entry.name == "clutter")
            continue;
        std::string json;
        def.getValue(entry.name).writeJSON(json, entry.name, "", true);
        out.push_back(json);
    }
    // These fields are added by hand beside the value list. The numbers run together without
    // separators, which is enough because the lines are only compared with those of another
    // definition.
    out.push_back(std::to_string(def.geometryFlag1) + std::to_string(def.geometryFlag2) +
                  std::to_string(def.baseExtension) + std::to_string(def.fronds[0].horizontal));
    out.push_back(std::to_string(def.clutter.size()));
    // The children's lines follow their parent's in one flat list with no mark of depth, so a
    // caller that cares about the shape of the tree has to check the child counts itself.
    for (const auto& child : def.children)
        for (const std::string& line : describe(*child))
            out.push_back(line);
    return out;
}

} // namespace

TEST_F(TreeGeneratorFileTest, AClearedGeneratorWritesVersionFiveWithAnEmptyTrunk)
{
    RefPointer<TreeGenerator> generator(new TreeGenerator());
    generator->clear();
    const std::string bytes = TreeTest::saveGenerator(*generator);
    // The fixed offsets below, and size() - 8 in particular, would run outside a shorter string.
    ASSERT_GT(bytes.size(), 20u);
    // The explicit length keeps the three zero bytes, which would otherwise end the literal after
    // its first character.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x05\x00\x00\x00", 4));
    // Strings are stored as a 32-bit length and then their characters, without a terminator: 5 at
    // offset 4, "Trunk" at offsets 8 to 12.
    EXPECT_EQ(u32At(bytes, 4), 5u);
    EXPECT_EQ(bytes.substr(8, 5), "Trunk");
    EXPECT_EQ(u32At(bytes, bytes.size() - 8), 0u); // no children
    EXPECT_EQ(u32At(bytes, bytes.size() - 4), 0u); // no clutter

    RefPointer<TreeGenerator> loaded = TreeTest::loadGenerator(bytes);
    EXPECT_EQ(loaded->getTrunk()->name, "Trunk");
    EXPECT_EQ(loaded->getTrunk()->length, 10.0f);
    EXPECT_EQ(loaded->getTrunk()->thickness, 0.04f);
    EXPECT_TRUE(loaded->getTrunk()->baseExtension);
    EXPECT_EQ(TreeTest::saveGenerator(*loaded), bytes);
}

TEST_F(TreeGeneratorFileTest, LoadThenSaveIsByteIdenticalWithClutterAndChildren)
{
    RefPointer<TreeGenerator> generator = TreeBuilder::sampleGenerator(true);
    const std::string bytes = TreeTest::saveGenerator(*generator);
    RefPointer<TreeGenerator> loaded = TreeTest::loadGenerator(bytes);
    EXPECT_EQ(TreeTest::saveGenerator(*loaded), bytes);
    // The assertions stop the test here, before children[0] or clutter[0] could index an empty
    // vector.
    ASSERT_EQ(loaded->getTrunk()->children.size(), 1u);
    ASSERT_EQ(loaded->getTrunk()->children[0]->clutter.size(), 1u);
    EXPECT_EQ(loaded->getTrunk()->children[0]->clutter[0]->mesh, "meshes/tree_clutter.mesh");
    // Materials that were one object are separate objects after reading.
    EXPECT_NE(loaded->getTrunk()->material.get(), generator->getTrunk()->material.get());
}

TEST_F(TreeGeneratorFileTest, AVersionFourFileReadsLikeItsVersionFiveTwin)
{
    RefPointer<TreeGenerator> generator = TreeBuilder::sampleGenerator(false);
    const std::string v4 = version4Of(*generator);
    const std::string v5 = TreeTest::saveGenerator(*generator);
    EXPECT_EQ(u32At(v4, 0), 4u);
    // Version 4 stores less for the same tree, so equal sizes would mean that the helper had not
    // written the older layout.
    EXPECT_LT(v4.size(), v5.size());
    RefPointer<TreeGenerator> fromV4 = TreeTest::loadGenerator(v4);
    RefPointer<TreeGenerator> fromV5 = TreeTest::loadGenerator(v5);
    ASSERT_EQ(fromV4->getTrunk()->children.size(), 1u);
    ASSERT_EQ(fromV4->getTrunk()->children[0]->children.size(), 1u);
    EXPECT_EQ(describe(*fromV4->getTrunk()), describe(*fromV5->getTrunk()));
    // Saving what was read from version 4 gives the version 5 bytes exactly, so whatever the older
    // layout lacks must be filled in on loading with the values the sample has.
    EXPECT_EQ(TreeTest::saveGenerator(*fromV4), v5);
}

TEST_F(TreeGeneratorFileTest, OtherVersionsAreRefusedAndTheTrunkStaysFresh)
{
    // 3 and 6 are the direct neighbours of the accepted versions 4 and 5; 0 and 0xffffffff are the
    // ends of the range.
    for (uint32_t version : {0u, 3u, 6u, 0xffffffffu}) {
        std::string bytes(reinterpret_cast<const char*>(&version), 4);
        // With 400 bytes after the version, the refusal cannot be put down to the stream running
        // out.
        bytes += std::string(400, '\x01');
        RefPointer<TreeGenerator> generator(new TreeGenerator());
        RefPointer<ZylEngine::IO::MemoryStream> stream(
            new ZylEngine::IO::MemoryStream(bytes.data(), long(bytes.size())));
        try {
            // The stream is loaded into a generator the test holds itself, so that its trunk can
            // still be examined after the exception.
            generator->_loadStream(stream.get(), nullptr, false);
            FAIL() << version;
        } catch (const ZylEngine::Exception& error) {
            EXPECT_STREQ(error.what(), "This version of tree is no longer supported.");
        }
        EXPECT_EQ(generator->getTrunk()->name, "Trunk");
    }
}

TEST_F(TreeGeneratorFileTest, DamagedAndHostileFilesEndPromptly)
{
    RefPointer<TreeGenerator> sample = TreeBuilder::sampleGenerator(true);
    // The loop below cuts this string at evenly spaced lengths. A file of 970 bytes gives a step
    // of 10 and 97 cuts, from 0 to 960; the minimum step of 1 keeps the loop moving when the file
    // has fewer than 97 bytes.
    const std::string good = TreeTest::saveGenerator(*sample);

    // Every truncation throws a clear error.
    for (size_t size = 0; size < good.size(); size += std::max<size_t>(1, good.size() / 97))
        EXPECT_THROW(TreeTest::loadGenerator(good.substr(0, size)), ZylEngine::Exception) << size;

    // A cleared trunk whose child count promises records that are not there.
    RefPointer<TreeGenerator> cleared(new TreeGenerator());
    cleared->clear();
    const std::string plain = TreeTest::saveGenerator(*cleared);
    for (uint32_t count : {0x7fffffffu, 1u, 1000u}) {
        std::string hostile = plain;
        // The child count is eight bytes from the end. Only the four bytes of the clutter count
        // follow it, too few for even the single child that a count of 1 promises.
        std::memcpy(hostile.data() + hostile.size() - 8, &count, 4);
        EXPECT_THROW(TreeTest::loadGenerator(hostile), ZylEngine::Exception) << count;
    }
    // 2^31 and -1 read as negative counts: no children, as for 0.
    for (uint32_t count : {0x80000000u, 0xffffffffu}) {
        std::string negative = plain;
        std::memcpy(negative.data() + negative.size() - 8, &count, 4);
        EXPECT_TRUE(TreeTest::loadGenerator(negative)->getTrunk()->children.empty());
    }

    // Flare points 0 and all quadrant frequencies 0, read from a file, still generate promptly.
    RefPointer<TreeGenerator> odd = TreeTest::smallTree(3, true, true);
    odd->getTrunk()->radial_flare_points = 0;
    odd->getTrunk()->children[0]->radial_flare_points = 0;
    for (float& f : odd->getTrunk()->children[0]->leaves.quadrant_frequency)
        f = 0.0f;
    // The zeros go through a save and a load first, so generate works on values that came from a
    // file.
    RefPointer<TreeGenerator> reread = TreeTest::loadGenerator(TreeTest::saveGenerator(*odd));
    EXPECT_EQ(reread->getTrunk()->radial_flare_points, 0); // stored as read
    const auto start = std::chrono::steady_clock::now();
    TreeMeshBuffer buffer;
    ZylEngine::Math::AABB bounds;
    reread->generate(buffer, bounds, 0, 4);
    // The bound is loose on purpose of telling bounded work from runaway loops, and it is tested
    // once generate has returned.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(buffer.leafGeometryBuffers.size(), 1u);
}

TEST_F(TreeGeneratorFileTest, DeepNestingIsRefused)
{
    RefPointer<TreeGenerator> generator(new TreeGenerator());
    generator->clear();
    TreeBranchDef* at = generator->getTrunk();
    // The loop hangs MaxBranchDepth + 1 levels below the trunk, each the only child of the one
    // before.
    for (int depth = 0; depth < MaxBranchDepth + 1; ++depth) {
        RefPointer<TreeBranchDef> child(new TreeBranchDef("level"));
        at->children.push_back(child);
        // The raw pointer outlives the local child because the parent's list already holds a
        // reference; the push has to come first.
        at = child.get();
    }
    EXPECT_THROW(TreeTest::loadGenerator(TreeTest::saveGenerator(*generator)), ZylEngine::Exception);
}

TEST_F(TreeGeneratorFileTest, AClutterStreamHoldsTwentyOneEntriesAndRefusesStrangeMaterials)
{
    RefPointer<TreeBranchDefClutter> clutter(new TreeBranchDefClutter());
    RefPointer<ZylEngine::IO::MemoryStream> stream(new ZylEngine::IO::MemoryStream());
    clutter->writeStream(*stream);
    const std::string bytes = TreeTest::bytesOf(*stream);
    EXPECT_EQ(u32At(bytes, 0), 21u);
    // The first entry begins right after the count, with the length of its key and then the key
    // itself.
    EXPECT_EQ(u32At(bytes, 4), 4u);
    EXPECT_EQ(bytes.substr(8, 4), "name");

    // A "material" entry holding a clutter definition instead of a material is refused.
    RefPointer<ZylEngine::IO::MemoryStream> hostile(new ZylEngine::IO::MemoryStream());
    const uint32_t one = 1;
    // The stream is put together by hand in the same layout: a count of one, the key, then the
    // value.
    hostile->writeData(&one, 4);
    ZylEngine::Base::WriteStream<std::string>(*hostile, "material");
    ZylEngine::Tools::Variant(static_cast<ZylEngine::Base::Object*>(clutter.get())).write(*hostile);
    // Writing leaves the position at the end. Without the rewind the reader would find no data,
    // and an exception would say nothing about the material.
    hostile->seek(0);
    RefPointer<TreeBranchDefClutter> reader(new TreeBranchDefClutter());
    EXPECT_THROW(reader->readStream(*hostile), ZylEngine::Exception);
}
