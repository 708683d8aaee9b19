/*
 * Builds the paths of a page's files from root, detail level and grid position, and supplies its
 * height grid, either read from a compressed file or made flat as a fallback. Both sources hand
 * back N * N heights together with N, in the form TerrainPage::setHeights takes.
 */
#include "ZylPagedTerrain/TerrainPageFiles.h"

#include <cstring>

#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/Compressor.h"
#include "ZylEngine/Tools/Buffer.h"
#include "ZylEngine/Tools/StringTools.h"

namespace ZylPagedTerrain {

using ZylEngine::Tools::IntToString;

namespace {
std::string lodFolder(const std::string& root, int lod) { return root + "/lod-" + IntToString(lod); }
} // namespace

std::string getHeightFilePath(const std::string& root, int lod, int x, int z)
{
    // The name ends in an underscore, as the static geometry name does but the texture names do
    // not: lod 1, x 3, z 5 gives lod-1/height/3_5_.data under the root.
    return lodFolder(root, lod) + "/height/" + IntToString(x) + "_" + IntToString(z) + "_" + ".data";
}

std::string getLandTexturePath(const std::string& root, int lod, int x, int z)
{
    return lodFolder(root, lod) + "/texture/land/" + IntToString(x) + "_" + IntToString(z) + ".jpg";
}

std::string getSeaTexturePath(const std::string& root, int lod, int x, int z)
{
    return lodFolder(root, lod) + "/texture/sea/" + IntToString(x) + "_" + IntToString(z) + ".jpg";
}

std::string getStaticGeometryPath(const std::string& root, int lod, int x, int z)
{
    return lodFolder(root, lod) + "/staticgeometry/" + IntToString(x) + "_" + IntToString(z) + "_.staticgeometry";
}

// The file holds N, the compressed size C, then C bytes. heights and resolution are assigned after
// the last step that can throw, so a failed read leaves both as they were.
void readHeightFile(const ZylEngine::Base::Stream& stream, std::vector<float>& heights, int& resolution)
{
    int32_t n = 0;
    int32_t c = 0;
    stream.readExact(&n, 4, "height file resolution");
    stream.readExact(&c, 4, "height file block size");
    // Mended: both numbers come from the file. An unchecked N sized the grid (and overran the
    // page's 16-bit indices, or divided by N - 3 <= 0) and an unchecked C sized the read.
    if (n < MinimumPageResolution || n > MaximumPageResolution)
        throw ZylEngine::Exception("Height file resolution " + IntToString(n) + " is outside 4 to 258.");
    if (c <= 0 || c > stream.getBytesLeft())
        throw ZylEngine::Exception("Height file block size " + IntToString(c) + " does not fit the file.");

    ZylEngine::Tools::Buffer block(static_cast<unsigned>(c));
    stream.readExact(block.get(), c, "height file block");

    const unsigned count = static_cast<unsigned>(n) * static_cast<unsigned>(n);
    ZylEngine::Tools::Buffer inflated;
    // The block holds 4·N² height bytes and 2·N² normal bytes: nothing longer is a page.
    ZylEngine::IO::Compressor().decompress(block, inflated, 6u * count);

    // Zeroed first, so a block that inflates to too little leaves the remaining samples at height
    // 0.
    std::vector<float> grid(count, 0.0f);
    // Takes the heights and ignores the normals behind them. With N = 4 that is the first 64 of up
    // to 96 bytes.
    const unsigned bytes = std::min<unsigned>(inflated.getSize(), 4u * count);
    if (bytes > 0)
        std::memcpy(grid.data(), inflated.get(), bytes);
    heights.swap(grid);
    resolution = n;
}

void makeFallbackGrid(std::vector<float>& heights, int& resolution)
{
    resolution = FallbackPageResolution;
    heights.assign(static_cast<size_t>(resolution) * resolution, FallbackPageHeight);
}

} // namespace ZylPagedTerrain
