#pragma once

#include <string>
#include <vector>

#include "ZylEngine/Base/Stream.h"

namespace ZylPagedTerrain {

/// Where the files of page (lod, x, z) live under a terrain root (a resource path without a
/// trailing slash).
std::string getHeightFilePath(const std::string& root, int lod, int x, int z);
std::string getLandTexturePath(const std::string& root, int lod, int x, int z);
std::string getSeaTexturePath(const std::string& root, int lod, int x, int z);
std::string getStaticGeometryPath(const std::string& root, int lod, int x, int z);

/// Grids a page accepts: at least one drawn cell, at most what 16-bit indices reach.
constexpr int MinimumPageResolution = 4;
constexpr int MaximumPageResolution = 258;
/// The grid used when a page has no usable height file.
constexpr int FallbackPageResolution = 256;
constexpr float FallbackPageHeight = -500.0f;

/// Reads a height file (N, C, zlib block of N² floats and 2·N² normal bytes) into
/// `heights` (N² values, row by row) and `resolution`. The file is outside input: N must lie
/// in [4, 258], C in (0, bytes left], and the block may not inflate past 6·N² bytes. A block
/// shorter than the heights leaves the missing tail at 0. Anything else throws
/// `ZylEngine::Exception` and leaves both outputs untouched.
void readHeightFile(const ZylEngine::Base::Stream& stream, std::vector<float>& heights, int& resolution);

/// The flat fallback grid: 256² samples at -500.
void makeFallbackGrid(std::vector<float>& heights, int& resolution);

} // namespace ZylPagedTerrain
