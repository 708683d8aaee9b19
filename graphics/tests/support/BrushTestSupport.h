#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "RecordingRenderer.h"
#include "ZylEngine/Math/Rectangle.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylGraphics/Render/RenderOp.h"

/// Helpers for the 2D brush and the drawables built on it: a renderer that keeps a copy of
/// every draw's vertices, and an environment with the brush shader file, a default texture and
/// a display mode.
namespace BrushTest {

/// The warnings logged while it listens on the log service, oldest first.
struct WarningLines : ZylEngine::Services::LogListener {
    std::vector<std::string> lines;
    void logMessage(const std::string& message, ZylEngine::Services::LogLevel level, const std::string&,
                    const std::string&, const std::string&) override
    {
        if (level == ZylEngine::Services::Warning)
            lines.push_back(message);
    }
};

/// One vertex of the position-colour-texcoord layout (36 bytes).
struct Vertex {
    float x, y, z;
    float r, g, b, a;
    float u, v;
};

/// Reads vertices of that layout from raw bytes.
std::vector<Vertex> readVertices(const uint8_t* data, size_t count);

/// What one `render` drew: the record, the vertices of its range, the material's active
/// technique, its "image" texture and the clip rectangle in force.
struct Draw {
    ZylGraphics::RenderOp op;
    std::vector<Vertex> vertices;
    std::string technique;
    ZylGraphics::Texture* texture = nullptr;
    ZylEngine::Math::Rectangle clip;
};

class CapturingRenderer : public RecordingTest::RecordingRenderer {
public:
    float getTexelXOffset() override { return texelX; }
    float getTexelYOffset() override { return texelY; }
    void setVertexBuffer(ZylGraphics::VertexBuffer* buffer) override;
    void setClippingRectangle(const ZylEngine::Math::Rectangle& rectangle) override;
    void render(const ZylGraphics::RenderOp& op) override;
    using RecordingTest::RecordingRenderer::render;

    float texelX = 0.0f;
    float texelY = 0.0f;
    std::vector<Draw> draws;
    ZylEngine::Math::Rectangle clip;

private:
    ZylGraphics::VertexBuffer* mBound = nullptr;
};

/// A texture whose sizes a test sets directly.
class SizedTexture : public RecordingTest::RecordingTexture {
public:
    SizedTexture(int width, int height, int originalWidth, int originalHeight);
};

/// The recording environment with a capturing renderer whose display mode is width x height,
/// a resource folder holding an empty "core/shaders/gui_brush.shader" and
/// "core/shaders/default.shader", the "Shader" class registered and a default "Texture".
class BrushEnvironment {
public:
    explicit BrushEnvironment(int width = 800, int height = 600);
    ~BrushEnvironment();
    BrushEnvironment(const BrushEnvironment&) = delete;
    BrushEnvironment& operator=(const BrushEnvironment&) = delete;

    CapturingRenderer& renderer() { return *mRenderer; }
    RecordingTest::RecordingEnvironment& base() { return mBase; }
    ZylGraphics::Texture* defaultTexture() const { return mDefaultTexture.get(); }

private:
    RecordingTest::RecordingEnvironment mBase;
    std::filesystem::path mFolder;
    ZylEngine::Tools::RefPointer<CapturingRenderer> mRenderer;
    ZylEngine::Tools::RefPointer<ZylGraphics::Texture> mDefaultTexture;
};

} // namespace BrushTest
