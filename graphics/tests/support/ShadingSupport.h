#pragma once

#include <filesystem>
#include <string>

#include "RecordingRenderer.h"
#include "ZylGraphics/Service/GraphicsService.h"
#include "ZylGraphics/Shading/Material.h"

/// Helpers for the shading tests: programs that declare the constants their file declares,
/// a renderer that draws a record the way a back-end must, and a recording environment with a
/// media folder and a graphics service.
namespace ShadingTest {

/// A recording program whose parameters are the global declarations of its HLSL file
/// (uniform constants and samplers at brace depth 0), in file order.
class DeclaringProgram : public RecordingTest::RecordingProgram {
public:
    static void* factory(const ZylEngine::Tools::ValueMap& values);
    void _loadStream(ZylEngine::Base::Stream* stream, void* userData, bool background) override;
};

/// The global constant and sampler names an HLSL text declares, in order.
std::vector<std::string> declaredConstants(const std::string& text);

/// A recording renderer whose `render(op)` follows the back-end drawing contract: the current
/// material (or its sub-material), its cache, its technique for the technique override, then
/// for every pass and iteration `setRenderIteration`, `Pass::activate` and the logged draw.
class DrawingRenderer : public RecordingTest::RecordingRenderer {
public:
    using RecordingTest::RecordingRenderer::render;
    void render(const ZylGraphics::RenderOp& op) override;
};

/// A recording environment plus a temporary media folder (registered as a resource source),
/// the declaring "Program" class, a graphics service and a drawing renderer that
/// `Renderer::Get` answers.
class ShadingEnvironment {
public:
    ShadingEnvironment();
    ~ShadingEnvironment();

    /// Writes a file into the media folder.
    void writeFile(const std::string& name, const std::string& text);
    ZylGraphics::GraphicsService& service() { return *mService; }
    DrawingRenderer& renderer() { return *mRenderer; }
    ZylEngine::Services::ResourceManager& resources() { return mEnvironment.resources(); }
    RecordingTest::RecordingEnvironment& recording() { return mEnvironment; }
    const std::filesystem::path& folder() const { return mFolder; }

private:
    RecordingTest::RecordingEnvironment mEnvironment;
    std::filesystem::path mFolder;
    ZylGraphics::GraphicsService* mService = nullptr;
    ZylEngine::Tools::RefPointer<DrawingRenderer> mRenderer;
};

} // namespace ShadingTest
