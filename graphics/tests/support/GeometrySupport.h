#pragma once

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ServiceEnvironment.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylGraphics/Mesh/Mesh.h"
#include "ZylMeshWriter/MeshWriter.h"

/// Mesh files written by the mesh writer into a temp folder that the resource manager reads,
/// for the static geometry and clutter tests and benchmarks.
namespace GeometryTest {

namespace W = ZylMeshWriter;

/// One level: V vertices (position, normal, texture coordinate; 32 bytes) on a unit ring and
/// I 16-bit indices (I / 3 triangles of neighbouring vertices) in one submesh.
inline W::LevelOfDetail ringLevel(int vertexCount, int indexCount, int submeshes = 1)
{
    W::LevelOfDetail lod;
    lod.components = {{0, 0, W::Position, W::Float3, 0}, {0, 12, W::Normal, W::Float3, 0}, {0, 24, W::TexCoord, W::Float2, 0}};
    lod.vertexCount = vertexCount;
    for (int v = 0; v < vertexCount; ++v) {
        const float a = 6.2831853f * float(v) / float(vertexCount);
        const float values[8] = {std::cos(a), float(v % 2), std::sin(a), 0.0f, 1.0f, 0.0f, float(v % 2), 0.5f};
        const auto* bytes = reinterpret_cast<const uint8_t*>(values);
        lod.vertices.insert(lod.vertices.end(), bytes, bytes + sizeof(values));
    }
    for (int t = 0; t < indexCount / 3; ++t)
        for (int k = 0; k < 3; ++k)
            lod.indices.push_back(uint32_t((t + k) % vertexCount));
    lod.boundsMin = {-1.0f, 0.0f, -1.0f};
    lod.boundsMax = {1.0f, 1.0f, 1.0f};
    const int per = indexCount / submeshes;
    for (int s = 0; s < submeshes; ++s)
        lod.submeshes.push_back({0, vertexCount, s * per, per, s, true});
    return lod;
}

/// A temp folder registered with the resource manager as a file source, removed at the end.
class MeshFolder {
public:
    explicit MeshFolder(ServiceTest::ServiceEnvironment& env, const std::string& name)
        : mFolder(std::filesystem::temp_directory_path() / ("zyl-" + name + "-" + std::to_string(::getpid())))
    {
        std::filesystem::remove_all(mFolder);
        std::filesystem::create_directories(mFolder);
        env.resources().addSource(new ZylEngine::IO::FileResourceManagerSource("Meshes", mFolder.string()));
        ZylEngine::Services::ClassFactory::Get().addClass<ZylGraphics::Mesh>("Mesh", "RefCounted,Resource");
        mResources = &env.resources();
    }
    ~MeshFolder() { std::filesystem::remove_all(mFolder); }

    /// Writes the ring mesh under the name and loads it through the resource manager.
    ZylGraphics::Mesh* ring(const std::string& name, int vertexCount, int indexCount, int submeshes = 1)
    {
        W::MeshFile file;
        file.addLOD(W::SectionKind::Mesh2, ringLevel(vertexCount, indexCount, submeshes));
        file.save((mFolder / name).string());
        return load(name);
    }
    ZylGraphics::Mesh* load(const std::string& name)
    {
        return dynamic_cast<ZylGraphics::Mesh*>(mResources->getFileResource("Mesh", name));
    }
    const std::filesystem::path& path() const { return mFolder; }

private:
    std::filesystem::path mFolder;
    ZylEngine::Services::ResourceManager* mResources = nullptr;
};

} // namespace GeometryTest
