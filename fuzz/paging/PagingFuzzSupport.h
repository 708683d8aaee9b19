/*
 * Builds a small mesh file in memory, saves it to a per-process temp folder and makes that folder
 * a source of the recording environment's resource manager. The first call to environment() does
 * all this; later calls share the same object, and reset() drops the renderer calls logged so far.
 */
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "RecordingRenderer.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylGraphics/Mesh/Mesh.h"
#include "ZylMeshWriter/MeshWriter.h"

/// One recording renderer and resource manager for every input, with the mesh "tile.mesh"
/// (24 vertices, 36 indices) in a temp folder, so that streams naming it load a real mesh.
namespace PagingFuzz {

inline std::vector<uint8_t> tileFile()
{
    namespace W = ZylMeshWriter;
    // Each vertex is eight floats, 32 bytes: position at 0, normal at 12, texture coordinates at
    // 24.
    W::LevelOfDetail lod;
    lod.components = {{0, 0, W::Position, W::Float3, 0}, {0, 12, W::Normal, W::Float3, 0}, {0, 24, W::TexCoord, W::Float2, 0}};
    lod.vertexCount = 24;
    for (int v = 0; v < 24; ++v) {
        // Vertex 13 gives x = 1, y = 1, z = 6 % 6 = 0. Over all 24, x and y stay in 0 to 1 and z
        // in 0 to 5, which the bounds below must match.
        const float values[8] = {float(v % 2), float(v / 12), float((v / 2) % 6), 0, 1, 0, 0.5f, 0.5f};
        const auto* bytes = reinterpret_cast<const uint8_t*>(values);
        lod.vertices.insert(lod.vertices.end(), bytes, bytes + sizeof(values));
    }
    // Twelve triangles give 36 indices; the modulo wraps the last one, 11 * 2 + 2 = 24, back to
    // vertex 0.
    for (int t = 0; t < 12; ++t)
        for (int k = 0; k < 3; ++k)
            lod.indices.push_back(uint32_t((t * 2 + k) % 24));
    lod.boundsMax = {1, 1, 5};
    lod.submeshes.push_back({0, 24, 0, 36, 0, true});
    W::MeshFile file;
    file.addLOD(W::SectionKind::Mesh2, lod);
    return file.bytes();
}

class Environment {
public:
    Environment()
        : mFolder(std::filesystem::temp_directory_path() / ("zyl-paging-fuzz-" + std::to_string(::getpid())))
    {
        // The process id in the folder name keeps parallel fuzzing processes apart.
        std::filesystem::create_directories(mFolder);
        const std::vector<uint8_t> bytes = tileFile();
        FILE* out = std::fopen((mFolder / "tile.mesh").c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
        mRecording.resources().addSource(new ZylEngine::IO::FileResourceManagerSource("Meshes", mFolder.string()));
        ZylEngine::Services::ClassFactory::Get().addClass<ZylGraphics::Mesh>("Mesh", "RefCounted,Resource");
    }
    ~Environment() { std::filesystem::remove_all(mFolder); }

    /// Keeps the renderer's call log from growing across inputs.
    void reset() { mRecording.renderer().clearCalls(); }

private:
    std::filesystem::path mFolder;
    RecordingTest::RecordingEnvironment mRecording;
};

inline Environment& environment()
{
    static Environment env;
    return env;
}

} // namespace PagingFuzz
