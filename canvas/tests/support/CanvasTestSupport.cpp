#include "CanvasTestSupport.h"

#include <atomic>
#include <cstring>
#include <fstream>

#include <unistd.h>

#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylInterface/AirbrushLineStyleRenderer.h"
#include "ZylInterface/LineStyleEffects.h"
#include "ZylInterface/Rectangle2D.h"
#include "ZylInterface/TextureFillRenderer.h"

namespace fs = std::filesystem;
using namespace ZylInterface;

namespace CanvasTest {

void registerCanvasClasses()
{
    auto& factory = ZylEngine::Services::ClassFactory::Get();
    factory.addClass<Rectangle2D>("ZylInterface.Rectangle2D", "RefCounted,Element", "Rectangle2D");
    factory.addClass<AirbrushLineStyleRenderer>("ZylInterface.AirbrushLineStyleRenderer",
                                                "RefCounted,LineStyleRenderer", "Airbrush");
    factory.addClass<ColorVariationLineStyleEffect>("ZylInterface.ColorVariationLineStyleEffect",
                                                    "RefCounted,LineStyleEffect", "Color Variation");
    factory.addClass<ModifySizeLineStyleEffect>("ZylInterface.ModifySizeLineStyleEffect", "RefCounted,LineStyleEffect",
                                                "Modify Size");
    factory.addClass<ModifyColorLineStyleEffect>("ZylInterface.ModifyColorLineStyleEffect",
                                                 "RefCounted,LineStyleEffect", "Modify Color");
    factory.addClass<ModifyPositionLineStyleEffect>("ZylInterface.ModifyPositionLineStyleEffect",
                                                    "RefCounted,LineStyleEffect", "Modify Position");
    factory.addClass<SolidFillRenderer>("ZylInterface.SolidFillRenderer", "RefCounted,FillStyleRenderer", "Solid Fill");
    factory.addClass<TextureFillRenderer>("ZylInterface.TextureFillRenderer", "RefCounted,FillStyleRenderer",
                                          "Texture Fill");
}

std::vector<uint8_t> bytesOf(const RenderOperation& operation)
{
    auto* buffer = dynamic_cast<RecordingTest::RecordingVertexBuffer*>(operation.getVertexBuffer());
    return buffer ? buffer->data : std::vector<uint8_t>();
}

std::vector<BrushTest::Vertex> verticesOf(const RenderOperation& operation)
{
    const std::vector<uint8_t> bytes = bytesOf(operation);
    return BrushTest::readVertices(bytes.data(), bytes.size() / sizeof(BrushTest::Vertex));
}

std::vector<BrushTest::Vertex> verticesOf(const RenderOperationList& operations)
{
    std::vector<BrushTest::Vertex> all;
    for (const auto& operation : operations) {
        const auto vertices = verticesOf(*operation);
        all.insert(all.end(), vertices.begin(), vertices.end());
    }
    return all;
}

Environment::Environment(int width, int height) : mBrush(width, height)
{
    static std::atomic<int> counter{0};
    mFolder = fs::temp_directory_path() /
              ("zyl-canvas-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)));
    fs::remove_all(mFolder);
    fs::create_directories(mFolder / "shaders");
    std::ofstream(mFolder / "shaders" / "canvas.shader") << "# empty\n";
    mBrush.base().resources().addSource(new ZylEngine::IO::FileResourceManagerSource("CanvasTest", mFolder.string()));
    registerCanvasClasses();
}

Environment::~Environment()
{
    std::error_code ignored;
    fs::remove_all(mFolder, ignored);
}

ZylGraphics::Texture* Environment::texture(const std::string& id, int width, int height)
{
    auto* texture = dynamic_cast<ZylGraphics::Texture*>(base().resources().createResource("Texture", id));
    texture->initialize(width, height, 1, 1, ZylGraphics::PixelFormat::BGRA8, ZylGraphics::Texture::TextureType2D);
    return texture;
}

} // namespace CanvasTest
