#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ServiceEnvironment.h"
#include "ShadingSupport.h"
#include "ZylEngine/Services/ThreadPool.h"

/// Helpers of the compositing tests: the graphics library entered on the recording core with
/// a renderer that names every material it draws with, a thread pool for background loads and
/// a temporary media folder.
namespace CompositingTest {

/// Draws the way a back-end must (passes activated) and first logs the material of each draw:
/// "material(<shader>|<technique drawn>|<texture name>:<label>...|<value name>=<text>...)".
class MaterialLoggingRenderer : public ShadingTest::DrawingRenderer {
public:
    using ShadingTest::DrawingRenderer::render;
    void render(const ZylGraphics::RenderOp& op) override;
};

/// Colours and vectors as their numbers separated by spaces, numbers in their shortest form.
std::string describeValue(const ZylEngine::Tools::Variant& value);

/// The calls of the log that begin with "material(", in order.
std::vector<std::string> materialDraws(const std::vector<std::string>& calls);

class CompositingEnvironment {
public:
    /// With startRenderer false the graphics service has no renderer yet.
    explicit CompositingEnvironment(bool startRenderer = true);
    ~CompositingEnvironment();
    CompositingEnvironment(const CompositingEnvironment&) = delete;
    CompositingEnvironment& operator=(const CompositingEnvironment&) = delete;

    void startRenderer();
    ServiceTest::ServiceEnvironment& service() { return mService; }
    MaterialLoggingRenderer& renderer() { return *mRenderer; }
    ZylEngine::Services::ResourceManager& resources() { return mService.resources(); }
    ZylEngine::Core& core() { return mService.core(); }

    /// Writes a file into the temporary media folder.
    void writeFile(const std::string& name, const std::string& bytes);
    void writeFile(const std::string& name, const std::vector<uint8_t>& bytes);
    const std::filesystem::path& folder() const { return mFolder; }

    /// One frame of the loop as far as loading goes: finishing steps of background loads at
    /// its start, the resource manager's clean-up at its end.
    void frame();
    /// Runs frames until done() holds, for at most 10 seconds.
    bool runFramesUntil(const std::function<bool()>& done);

private:
    ServiceTest::ServiceEnvironment mService;
    std::filesystem::path mFolder;
    ZylEngine::Tools::RefPointer<ZylEngine::Services::ThreadPool> mPool;
    ZylEngine::Tools::RefPointer<MaterialLoggingRenderer> mRenderer;
};

} // namespace CompositingTest
