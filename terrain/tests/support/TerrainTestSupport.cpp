/*
 * Gives terrain tests a running environment, a throwaway folder to serve pages from, and builders
 * for height files. A test packs heights with heightBlock, wraps them with heightFileBytes and
 * stores them with writeFile under the folder, where the "pages" source finds them. Loading then
 * runs on the pool's workers, and finishTasks or frame brings the results back on the calling
 * thread.
 */
#include "TerrainTestSupport.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <thread>

#include "ZylEngine/IO/Compressor.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Tools/Buffer.h"
#include "ZylPagedTerrain/ZylPagedTerrainExtension.h"

namespace TerrainTest {

namespace fs = std::filesystem;

TemporaryFolder::TemporaryFolder()
{
    std::random_device device;
    mPath = fs::temp_directory_path() / ("zylterrain-" + std::to_string(device()) + std::to_string(device()));
    fs::create_directories(mPath);
}

TemporaryFolder::~TemporaryFolder()
{
    // The error code overload reports a failed removal instead of throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(mPath, ignored);
}

TerrainEnvironment::TerrainEnvironment(unsigned workers)
{
    core().addService("ThreadPool", new ZylEngine::Services::ThreadPool(workers));
    // Units of measure travel in layer streams by class name.
    if (!ZylEngine::Services::ClassFactory::Get().factoryExists("ZylEngine.Meters"))
        ZylEngine::Services::registerEngineFactories(ZylEngine::Services::ClassFactory::Get());
    ZylPagedTerrain::ZylPagedTerrainLibrary_Initialize(core());
    // The library's own source names a folder beside the binaries; the tests run elsewhere.
    resources().addSource(new ZylEngine::IO::FileResourceManagerSource(
        ZylPagedTerrain::MediaSourceID, ZYL_TEST_BINARY_DIR "/bin/extensions/zylpagedterrain/media"));
    // The folder is a member, so it already exists on disk when this body runs.
    resources().addSource(new ZylEngine::IO::FileResourceManagerSource("pages", folder.path().string()));
    startRenderer();
}

TerrainEnvironment::~TerrainEnvironment()
{
    // Workers stop before the members are destroyed; otherwise a task could still be reading from
    // the folder while it is being deleted.
    pool().stopThreads();
}

ZylEngine::Services::ThreadPool& TerrainEnvironment::pool()
{
    return dynamic_cast<ZylEngine::Services::ThreadPool&>(*core().getService("ThreadPool"));
}

void TerrainEnvironment::frame(float seconds)
{
    pool().onFrameStart(core(), seconds);
    resources().onFrameEnd(core(), seconds);
}

void TerrainEnvironment::finishTasks(double)
{
    pool().waitForTasks(ZylEngine::Base::TaskPriorityBackground, ZylEngine::Base::TaskPriorityUrgent);
    // Waiting alone leaves processed tasks unfinished; the frame start finishes them, with no time
    // passing.
    pool().onFrameStart(core(), 0.0f);
}

int TerrainEnvironment::countLines(const std::string& message) const
{
    int count = 0;
    // Whole lines are compared, so a message that only begins with the text does not count.
    for (const std::string& line : messages())
        count += line == message ? 1 : 0;
    return count;
}

std::string heightBlock(const std::vector<float>& heights)
{
    std::string bytes(reinterpret_cast<const char*>(heights.data()), heights.size() * sizeof(float));
    // Two normal bytes per height follow the floats: 4 heights give 16 + 8 = 24 bytes.
    bytes.append(heights.size() * 2, static_cast<char>(127));
    return bytes;
}

std::string heightFileBytes(int resolution, const std::string& inflated)
{
    ZylEngine::Tools::Buffer input;
    input.append(inflated.data(), static_cast<unsigned>(inflated.size()));
    ZylEngine::Tools::Buffer block;
    ZylEngine::IO::Compressor().compress(input, block);
    std::string bytes(8, '\0');
    const int32_t size = static_cast<int32_t>(block.getSize());
    // The header is two 4-byte integers in the machine's byte order: the resolution, then the
    // compressed size, not the inflated one. The resolution is not compared with the block, so a
    // test can write a file whose two parts disagree.
    std::memcpy(bytes.data(), &resolution, 4);
    std::memcpy(bytes.data() + 4, &size, 4);
    bytes.append(reinterpret_cast<const char*>(block.get()), block.getSize());
    return bytes;
}

void writeFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void RecordingPhysicsMesh::setGeometry(const void* vertexData_, int vertexSize_, int vertexCount_,
                                       const void* indexData_, int indexSize_, int indexCount_)
{
    ++calls;
    // Only the addresses are kept, so they can be read just as long as the caller's buffers live;
    // a later call replaces them.
    vertexData = vertexData_;
    vertexSize = vertexSize_;
    vertexCount = vertexCount_;
    indexData = indexData_;
    indexSize = indexSize_;
    indexCount = indexCount_;
}

} // namespace TerrainTest
