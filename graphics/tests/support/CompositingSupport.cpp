/*
 * Writes the material behind each draw into the shared call log as one line of text, and sets up
 * the services, thread pool and scratch folder that background loading needs. Tests put media
 * files into the folder, run frames until a load has finished, draw, and then filter the log for
 * the material lines. Loads are finished only by running frames, so a test that just waits sees no
 * progress.
 */
#include "CompositingSupport.h"

#include <charconv>
#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/Services/SchedulerService.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Shading/Material.h"
#include "ZylGraphics/Shading/Shader.h"
#include "ZylGraphics/Shading/Technique.h"

using namespace ZylGraphics;

namespace CompositingTest {

namespace {
std::string number(float v)
{
    // to_chars writes the shortest digits that read back as the same float, whatever the locale,
    // so 0.5f becomes "0.5" and 1.0f becomes "1". It adds no terminator, which is why the end
    // comes from result.ptr.
    char text[32];
    auto result = std::to_chars(text, text + sizeof(text), v);
    return std::string(text, result.ptr);
}
} // namespace

std::string describeValue(const ZylEngine::Tools::Variant& value)
{
    using Type = ZylEngine::Tools::Variant::ValueType;
    switch (value.getType()) {
    case Type::Color: {
        const auto& c = value.getColor();
        return number(c.r) + " " + number(c.g) + " " + number(c.b) + " " + number(c.a);
    }
    case Type::Vector3: {
        const auto& v = value.getVector3();
        return number(v.x) + " " + number(v.y) + " " + number(v.z);
    }
    // The number types share one path through float, so an integer 2 and a float 2.0 both read
    // "2".
    case Type::Float:
    case Type::Double:
    case Type::Integer:
        return number(value.getAsFloat());
    default:
        return value.getAsString();
    }
}

void MaterialLoggingRenderer::render(const RenderOp& op)
{
    Material* material = getMaterial();
    // An index that is negative or too high keeps the whole material. With two sub-materials, 1
    // picks the second, while -1 and 2 change nothing.
    if (material && op.subMaterialIndex >= 0 && unsigned(op.subMaterialIndex) < material->getSubMaterialCount())
        material = material->getSubMaterial(unsigned(op.subMaterialIndex));
    if (material) {
        std::string text = "material(";
        text += material->getShader() ? material->getShader()->getResourceID() : std::string("none");
        // Asks with the renderer's override, so the name logged is that of the technique chosen
        // for this draw and not just the material's own setting.
        Technique* technique = material->getRenderTechnique(getTechniqueOverride());
        text += "|" + (technique ? technique->getName() : std::string("<none>"));
        for (const auto& [name, texture] : material->getTextures())
            text += "|" + name + ":" + RecordingTest::describe(static_cast<const Texture*>(texture.get()));
        for (const auto& [name, value] : material->getValues())
            text += "|" + name + "=" + describeValue(value);
        log()->push_back(text + ")");
    }
    // Comes after the log entry, so the material line stands before whatever the draw itself logs.
    ShadingTest::DrawingRenderer::render(op);
}

std::vector<std::string> materialDraws(const std::vector<std::string>& calls)
{
    std::vector<std::string> out;
    for (const std::string& call : calls) {
        if (call.rfind("material(", 0) == 0)
            out.push_back(call);
    }
    return out;
}

CompositingEnvironment::CompositingEnvironment(bool start)
{
    std::random_device random;
    // The random number keeps folders of different environments apart.
    mFolder = std::filesystem::temp_directory_path() / ("zyl-compositing-" + std::to_string(random()));
    std::filesystem::create_directories(mFolder);
    core().addService("SchedulerService", new ZylEngine::Services::SchedulerService());
    mPool = new ZylEngine::Services::ThreadPool(2);
    core().addService("ThreadPool", mPool.get());
    resources().addSource(new ZylEngine::IO::FileResourceManagerSource("scratch", mFolder.string()));
    mRenderer = new MaterialLoggingRenderer();
    if (start)
        startRenderer();
}

CompositingEnvironment::~CompositingEnvironment()
{
    // The threads stop first, so that no background load is still using resources or files when
    // these are cleaned up and the folder is deleted.
    mPool->stopThreads();
    resources().cleanup(true);
    std::error_code ignored;
    std::filesystem::remove_all(mFolder, ignored);
}

void CompositingEnvironment::startRenderer() { mService.startRenderer(mRenderer.get()); }

void CompositingEnvironment::writeFile(const std::string& name, const std::string& bytes)
{
    const std::filesystem::path path = mFolder / name;
    // A name may contain folders, such as "a/b.txt", and ofstream does not create them.
    std::filesystem::create_directories(path.parent_path());
    // Binary mode keeps line ends as given. The stream is a temporary, so the file is closed and
    // complete when this statement ends.
    std::ofstream(path, std::ios::binary) << bytes;
}

void CompositingEnvironment::writeFile(const std::string& name, const std::vector<uint8_t>& bytes)
{
    writeFile(name, std::string(bytes.begin(), bytes.end()));
}

void CompositingEnvironment::frame()
{
    mPool->onFrameStart(core(), 0.01f);
    resources().onFrameEnd(core(), 0.01f);
}

bool CompositingEnvironment::runFramesUntil(const std::function<bool()>& done)
{
    // A steady clock, so a change of the system time cannot shorten or stretch the limit.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition is tested before the first frame, so one that already holds runs no frame at
    // all.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        // Gives the worker threads time to get on before the next frame collects their results.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        frame();
    }
    return true;
}

} // namespace CompositingTest
