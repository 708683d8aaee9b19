/*
 * Checks the paths of a page's files and the reader for height files. A height file is a 4-byte
 * grid size, a 4-byte block length and a compressed block of floats. The tests build such files in
 * memory, take them apart again through one small helper, and alter single parts to see that
 * damaged files are refused.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "TerrainTestSupport.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylPagedTerrain/TerrainPageFiles.h"

using namespace ZylPagedTerrain;
using TerrainTest::heightBlock;
using TerrainTest::heightFileBytes;

namespace {

// The values are distinct multiples of 0.5, which floats hold exactly, so grids can be compared
// with == and a shifted sample shows up.
std::vector<float> ramp(int n)
{
    std::vector<float> heights(static_cast<size_t>(n) * n);
    for (size_t i = 0; i < heights.size(); ++i)
        heights[i] = static_cast<float>(i) * 0.5f - 3.0f;
    return heights;
}

void read(const std::string& bytes, std::vector<float>& heights, int& resolution)
{
    ZylEngine::IO::MemoryStream stream(bytes.data(), static_cast<long>(bytes.size()));
    readHeightFile(stream, heights, resolution);
}

} // namespace

TEST(TerrainPageFiles, PathsOfAPage)
{
    // Height and geometry names have an underscore before the extension, texture names do not.
    // Negative page numbers keep their minus sign.
    EXPECT_EQ(getHeightFilePath("terrain", 0, -2, 5), "terrain/lod-0/height/-2_5_.data");
    EXPECT_EQ(getHeightFilePath("R", 2, 0, -3), "R/lod-2/height/0_-3_.data");
    EXPECT_EQ(getLandTexturePath("terrain", 0, -2, 5), "terrain/lod-0/texture/land/-2_5.jpg");
    EXPECT_EQ(getSeaTexturePath("terrain", 1, 3, 4), "terrain/lod-1/texture/sea/3_4.jpg");
    EXPECT_EQ(getStaticGeometryPath("terrain", 1, 3, -4), "terrain/lod-1/staticgeometry/3_-4_.staticgeometry");
}

TEST(TerrainPageFiles, ReadsGridsOfEveryAcceptedSize)
{
    // 4 and 258 are the smallest and largest accepted sizes; the refusal test tries 3 and 259.
    for (int n : {4, 17, 258}) {
        const std::vector<float> heights = ramp(n);
        std::vector<float> out;
        int resolution = 0;
        read(heightFileBytes(n, heightBlock(heights)), out, resolution);
        EXPECT_EQ(resolution, n);
        EXPECT_EQ(out, heights) << n;
    }
}

TEST(TerrainPageFiles, ShortBlockLeavesZerosAtTheEnd)
{
    const std::vector<float> heights = ramp(6);
    // 10 of the 36 floats are stored, so the reader must clear the other 26 itself.
    std::string block(reinterpret_cast<const char*>(heights.data()), 10 * sizeof(float));
    std::vector<float> out;
    int resolution = 0;
    read(heightFileBytes(6, block), out, resolution);
    ASSERT_EQ(out.size(), 36u);
    for (int i = 0; i < 36; ++i)
        EXPECT_EQ(out[i], i < 10 ? heights[i] : 0.0f) << i;
}

TEST(TerrainPageFiles, HostileFilesAreRefusedAndChangeNothing)
{
    const std::string good = heightFileBytes(6, heightBlock(ramp(6)));
    // Replaces the two header numbers and leaves the block as it is, so a case fails because of
    // its header alone.
    auto withInts = [&](int32_t n, int32_t c) {
        std::string bytes = good;
        std::memcpy(bytes.data(), &n, 4);
        std::memcpy(bytes.data() + 4, &c, 4);
        return bytes;
    };
    const int32_t blockSize = static_cast<int32_t>(good.size() - 8);
    std::string corrupt = good;
    // Starts at byte 12, past the 8-byte header and the first 4 bytes of the block. The header
    // stays plausible, and the error has to be found while unpacking.
    for (size_t i = 12; i < corrupt.size(); ++i)
        corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5a);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"header only", good.substr(0, 6)},
        {"N = 3", withInts(3, blockSize)},
        {"N = 259", withInts(259, blockSize)},
        {"N = 100000", withInts(100000, blockSize)},
        {"N negative", withInts(-6, blockSize)},
        {"C = 0", withInts(6, 0)},
        {"C negative", withInts(6, -1)},
        {"C past the end", withInts(6, blockSize + 1)},
        {"corrupt block", corrupt},
        {"truncated block", good.substr(0, good.size() - 5)},
        // 6 · 5² bytes is all a grid of 5 may hold; this block inflates to 6 · 6².
        {"overlong block", withInts(5, blockSize)},
        {"not zlib", withInts(6, 4) .substr(0, 8) + "abcd"},
    };
    for (const auto& c : cases) {
        // The outputs start with recognisable values, so the checks below show that a refused file
        // leaves both untouched.
        std::vector<float> out{1.0f};
        int resolution = 77;
        EXPECT_THROW(read(c.bytes, out, resolution), ZylEngine::Exception) << c.name;
        EXPECT_EQ(resolution, 77) << c.name;
        EXPECT_EQ(out, std::vector<float>{1.0f}) << c.name;
    }
}

TEST(TerrainPageFiles, FallbackGridIsFlatBelowTheSea)
{
    std::vector<float> heights;
    int resolution = 0;
    makeFallbackGrid(heights, resolution);
    EXPECT_EQ(resolution, 256);
    // Must be an ASSERT: front and back below need a filled vector.
    ASSERT_EQ(heights.size(), 256u * 256u);
    EXPECT_EQ(heights.front(), -500.0f);
    EXPECT_EQ(heights.back(), -500.0f);
}
