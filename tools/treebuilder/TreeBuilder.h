#pragma once

#include <string>

#include "RecordingRenderer.h"
#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylTrees/TreeGenerator.h"

/// The tree media of the program, made by code: bark, frond and leaf-atlas textures, a small
/// clutter mesh, generator files (current and older form) and baked trees.
namespace TreeBuilder {

/// A core in which trees can be generated and baked without a device: recording resources,
/// programs that declare the constants of their HLSL, the graphics and trees libraries entered,
/// and media from the given folders.
class BuildEnvironment {
public:
    BuildEnvironment(const std::string& mediaFolder, const std::string& generatedFolder);
    RecordingTest::RecordingEnvironment& recording() { return mRecording; }

private:
    RecordingTest::RecordingEnvironment mRecording;
};

/// Bark: vertical grooves in browns, tiling on both axes.
void writeBarkTexture(const std::string& path, int size = 128);
/// A frond blade: green, opaque in a leaf shape that narrows toward the tip (v = 1).
void writeFrondTexture(const std::string& path, int size = 128);
/// Four leaf pictures in a 2 x 2 grid, each a different shape and shade of green.
void writeLeafAtlas(const std::string& path, int size = 256);
/// A small cube ("MESH5", position, uv, normal) for clutter placed along branches.
void writeClutterMesh(const std::string& path, float size = 4.0f);

/// A three-level tree with fronds and leaves; materials name the generated textures. With
/// clutter, the second level carries the clutter mesh.
ZylEngine::Tools::RefPointer<ZylTrees::TreeGenerator> sampleGenerator(bool clutter);

/// The generator in the older file form (version 4: no clutter records at any depth).
void writeVersion4(ZylTrees::TreeGenerator& generator, ZylEngine::Base::Stream& stream);

void saveGenerator(ZylTrees::TreeGenerator& generator, const std::string& path, int version = 5);
ZylEngine::Tools::RefPointer<ZylTrees::TreeGenerator> loadGenerator(const std::string& path);
/// Bakes the generator with the seed (both levels and the stand-in) and saves the baked tree.
void bake(ZylTrees::TreeGenerator& generator, int seed, const std::string& path);

} // namespace TreeBuilder
