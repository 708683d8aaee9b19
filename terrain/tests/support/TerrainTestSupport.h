#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "ServiceEnvironment.h"
#include "ZylEngine/Services/ThreadPool.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylPhysics/PhysicsMesh.h"

/// A recording graphics environment with a thread pool, the terrain library entered and a
/// temporary folder served as the resource source "pages".
namespace TerrainTest {

class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& path() const { return mPath; }

private:
    std::filesystem::path mPath;
};

class TerrainEnvironment : public ServiceTest::ServiceEnvironment {
public:
    explicit TerrainEnvironment(unsigned workers = 4);
    ~TerrainEnvironment();

    ZylEngine::Services::ThreadPool& pool();
    /// Runs frame starts (finishing processed tasks) until no task of any priority is left,
    /// at most `limitSeconds`.
    void finishTasks(double limitSeconds = 60.0);
    /// One frame start and end of the core's services.
    void frame(float seconds = 1.0f / 60.0f);
    int countLines(const std::string& message) const;

    TemporaryFolder folder;
};

/// The bytes of a height file: N, C and the zlib block of the given inflated bytes.
std::string heightFileBytes(int resolution, const std::string& inflated);
/// The inflated block of a grid: heights, then normal bytes (all 127).
std::string heightBlock(const std::vector<float>& heights);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

class RecordingPhysicsMesh : public ZylPhysics::PhysicsMesh {
public:
    void setGeometry(const void* vertexData, int vertexSize, int vertexCount, const void* indexData, int indexSize,
                     int indexCount) override;
    int calls = 0;
    const void* vertexData = nullptr;
    int vertexSize = 0;
    int vertexCount = 0;
    const void* indexData = nullptr;
    int indexSize = 0;
    int indexCount = 0;
};

} // namespace TerrainTest
