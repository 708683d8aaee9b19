/*
 * Records each draw together with a copy of its vertices, and builds the environment in which that
 * renderer runs. The bound buffer and the clip rectangle are remembered as they pass through, and
 * the draw joins them with the current material into one record, so state has to be set before the
 * draw it belongs to.
 */
#include "BrushTestSupport.h"

#include <atomic>
#include <cstring>
#include <fstream>

#include <unistd.h>

#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylGraphics/Shading/Material.h"
#include "ZylGraphics/Shading/Shader.h"

using namespace ZylGraphics;
namespace fs = std::filesystem;

namespace BrushTest {

std::vector<Vertex> readVertices(const uint8_t* data, size_t count)
{
    // The bytes are copied straight into the structs, so padding or an extra field would shift
    // every value; nine floats make 36.
    static_assert(sizeof(Vertex) == 36);
    std::vector<Vertex> out(count);
    // An empty vector may hand out a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (count)
        std::memcpy(out.data(), data, count * sizeof(Vertex));
    return out;
}

void CapturingRenderer::setVertexBuffer(VertexBuffer* buffer)
{
    // A plain pointer that holds no reference: the buffer has to outlive the draws made with it.
    mBound = buffer;
    RecordingRenderer::setVertexBuffer(buffer);
}

void CapturingRenderer::setClippingRectangle(const ZylEngine::Math::Rectangle& rectangle)
{
    clip = rectangle;
    RecordingRenderer::setClippingRectangle(rectangle);
}

void CapturingRenderer::render(const RenderOp& op)
{
    RecordingRenderer::render(op);
    Draw draw;
    draw.op = op;
    draw.clip = clip;
    if (auto* buffer = dynamic_cast<RecordingTest::RecordingVertexBuffer*>(mBound)) {
        const size_t size = buffer->getVertexSize();
        const size_t first = size_t(op.vertexStart) * size;
        const size_t bytes = size_t(op.vertexCount) * size;
        // Vertices are copied only for the 36-byte layout and a range inside the buffer. Start 6
        // and count 6 give first = 216 and bytes = 216, so 432 bytes are needed; otherwise the
        // record is kept with an empty vertex list.
        if (size == sizeof(Vertex) && first + bytes <= buffer->data.size())
            draw.vertices = readVertices(buffer->data.data() + first, size_t(op.vertexCount));
    }
    if (Material* material = getMaterial()) {
        draw.technique = material->getActiveTechnique();
        draw.texture = material->getTexture("image");
    }
    draws.push_back(std::move(draw));
}

SizedTexture::SizedTexture(int width, int height, int originalWidth, int originalHeight)
{
    mWidth = width;
    mHeight = height;
    mOriginalWidth = originalWidth;
    mOriginalHeight = originalHeight;
    mValid = true;
}

BrushEnvironment::BrushEnvironment(int width, int height)
{
    // The process id separates test programs that run at once, the counter separates environments
    // within one program.
    static std::atomic<int> counter{0};
    mFolder = fs::temp_directory_path() /
              ("zyl-brush-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)));
    fs::remove_all(mFolder);
    fs::create_directories(mFolder / "core" / "shaders");
    std::ofstream(mFolder / "core" / "shaders" / "gui_brush.shader") << "# empty\n";
    std::ofstream(mFolder / "core" / "shaders" / "default.shader") << "# empty\n";

    ZylEngine::Services::ClassFactory::Get().addClass<Shader>("Shader", "RefCounted,Resource");
    mBase.resources().addSource(new ZylEngine::IO::FileResourceManagerSource("BrushTest", mFolder.string()));
    mRenderer = new CapturingRenderer();
    DisplayMode mode;
    mode.width = width;
    mode.height = height;
    mRenderer->open(mode, "BrushTest", nullptr, false, ZylEngine::Math::Vector2(), false, false);
    mDefaultTexture = new SizedTexture(1, 1, 1, 1);
    mBase.resources().setDefaultResource("Texture", mDefaultTexture.get());
}

BrushEnvironment::~BrushEnvironment()
{
    // Texture and renderer are let go while mBase is still alive and before their folder is
    // deleted.
    mDefaultTexture.release();
    mRenderer.release();
    std::error_code ignored;
    // The overload with an error code keeps a failed delete from throwing out of the destructor.
    fs::remove_all(mFolder, ignored);
}

} // namespace BrushTest
