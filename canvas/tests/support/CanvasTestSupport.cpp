/*
 * Sets up what the canvas tests share and reads back what they draw. An Environment creates a
 * temporary resource folder with a placeholder canvas shader, makes it a resource source and
 * registers the canvas classes, so it has to exist before a test reads a document or loads that
 * shader. The builders return ready-made line and fill styles. The readers go from an operation to
 * its recorded buffer, to a copy of the bytes, and from there to vertices.
 */
#include "CanvasTestSupport.h"

#include <atomic>
#include <cstring>
#include <fstream>

#include <unistd.h>

#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylInterface/AirbrushLineStyleRenderer.h"
#include "ZylInterface/LineStyleEffects.h"
#include "ZylInterface/PenLineStyleRenderer.h"
#include "ZylInterface/Rectangle2D.h"
#include "ZylInterface/Spline2D.h"
#include "ZylInterface/TextureFillRenderer.h"
#include "ZylInterface/TexturePenLineStyleRenderer.h"
#include "ZylInterface/TextureSprayLineStyleRenderer.h"

namespace fs = std::filesystem;
using namespace ZylInterface;

namespace CanvasTest {

// Documents name classes by the first string, so it has to match the class name that an object
// reports and writes. Every Environment runs this again, so the same names are registered
// repeatedly within one test process.
void registerCanvasClasses()
{
    auto& factory = ZylEngine::Services::ClassFactory::Get();
    factory.addClass<Rectangle2D>("ZylInterface.Rectangle2D", "RefCounted,Element", "Rectangle2D");
    factory.addClass<Spline2D>("ZylInterface.Spline2D", "RefCounted,Element", "Spline2D");
    factory.addClass<AirbrushLineStyleRenderer>("ZylInterface.AirbrushLineStyleRenderer",
                                                "RefCounted,LineStyleRenderer", "Airbrush");
    factory.addClass<PenLineStyleRenderer>("ZylInterface.PenLineStyleRenderer", "RefCounted,LineStyleRenderer", "Pen");
    factory.addClass<TexturePenLineStyleRenderer>("ZylInterface.TexturePenLineStyleRenderer",
                                                  "RefCounted,LineStyleRenderer", "Texture Pen");
    factory.addClass<TextureSprayLineStyleRenderer>("ZylInterface.TextureSprayLineStyleRenderer",
                                                    "RefCounted,LineStyleRenderer", "Texture Spray");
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

// Returns a new style that the caller takes over. Its settings mostly differ from one another, so
// a value lost or mixed up in writing and reading shows.
LineStyle* styleWithEveryEffect()
{
    auto* style = new LineStyle();
    auto* shadow = new AirbrushLineStyleRenderer();
    // The offset is added to the point size: a point of size 2 gets a radius of 82 before the size
    // effect is counted.
    shadow->setSizeOffset(80);
    shadow->setColorOverride(true, ZylEngine::Math::Color(0, 0, 0, 0.5f));
    auto* position = new ModifyPositionLineStyleEffect();
    position->setOffset(ZylEngine::Math::Vector2(20, -20));
    position->setRandomVariation(ZylEngine::Math::Vector2(1, 2));
    shadow->addEffect(position, "shadow");
    auto* size = new ModifySizeLineStyleEffect();
    size->setOperation("Multiply");
    shadow->addEffect(size, "size");
    auto* rim = new AirbrushLineStyleRenderer();
    rim->setEndPointStyle(AirbrushLineStyleRenderer::Straight);
    auto* colour = new ModifyColorLineStyleEffect();
    colour->setColor(ZylEngine::Math::Color(1, 0, 0, 1));
    rim->addEffect(colour, "red");
    auto* variation = new ColorVariationLineStyleEffect();
    variation->setVariations(0.1f, 0.2f, 0.3f, 0.4f);
    // A disabled effect still belongs to the style, so its flag and its four values have to
    // survive being written and read.
    variation->setEnabled(false);
    rim->addEffect(variation, "vary");
    // Renderers run in the order they are added, so the shadow is built first and the rim comes
    // after it.
    style->addLineStyleRenderer(shadow, "outer");
    style->addLineStyleRenderer(rim, "inner");
    return style;
}

// Returns a new style that the caller takes over. The hidden solid fill is listed after the
// texture fill, so the style holds two renderers of which one is visible.
FillStyle* texturedFill(ZylGraphics::Texture* texture, ZylGraphics::BrushBlendMode blend)
{
    auto* fill = new TextureFillRenderer();
    fill->setTexture(texture);
    fill->setBlendMode(blend);
    fill->setFillColor(ZylEngine::Math::Color(1, 1, 1, 0.75f));
    auto* solid = new SolidFillRenderer();
    solid->setFillColor(ZylEngine::Math::Color(0, 1, 0, 1));
    solid->setVisible(false);
    auto* style = new FillStyle();
    style->addFillStyleRenderer(fill, "picture");
    style->addFillStyleRenderer(solid, "backing");
    return style;
}

// A dynamic_cast of a null pointer gives null, so an operation without a buffer and one with
// another kind of buffer both yield empty bytes. The result is a copy and stays valid after the
// operation is gone.
std::vector<uint8_t> bytesOf(const RenderOperation& operation)
{
    auto* buffer = dynamic_cast<RecordingTest::RecordingVertexBuffer*>(operation.getVertexBuffer());
    return buffer ? buffer->data : std::vector<uint8_t>();
}

// The count is a whole-number division, so bytes that don't fill a complete vertex at the end are
// left out. Empty bytes give no vertices.
std::vector<BrushTest::Vertex> verticesOf(const RenderOperation& operation)
{
    const std::vector<uint8_t> bytes = bytesOf(operation);
    return BrushTest::readVertices(bytes.data(), bytes.size() / sizeof(BrushTest::Vertex));
}

// Joins the vertices in list order, so counts add up: two operations of 24 vertices give 48, with
// the second starting at index 24.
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
    // Shared by all environments of the process. Together with the process ID it gives each one
    // its own folder, such as zyl-canvas-4711-0 and then zyl-canvas-4711-1, so tests running in
    // parallel don't collide.
    static std::atomic<int> counter{0};
    mFolder = fs::temp_directory_path() /
              ("zyl-canvas-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)));
    // Process IDs are reused, so a folder left behind by an earlier run could bear the same name.
    fs::remove_all(mFolder);
    fs::create_directories(mFolder / "shaders");
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the folder becomes a resource source.
    std::ofstream(mFolder / "shaders" / "canvas.shader") << "# empty\n";
    mBrush.base().resources().addSource(new ZylEngine::IO::FileResourceManagerSource("CanvasTest", mFolder.string()));
    registerCanvasClasses();
}

Environment::~Environment()
{
    std::error_code ignored;
    // The overload with an error code reports failure without throwing a filesystem error, which
    // would end the program if it left a destructor. A folder that can't be removed is simply left
    // behind.
    fs::remove_all(mFolder, ignored);
}

// Creates the texture through the resource manager, so it is registered under its ID, and
// initialises it at once with its size and the BGRA8 format.
ZylGraphics::Texture* Environment::texture(const std::string& id, int width, int height)
{
    auto* texture = dynamic_cast<ZylGraphics::Texture*>(base().resources().createResource("Texture", id));
    texture->initialize(width, height, 1, 1, ZylGraphics::PixelFormat::BGRA8, ZylGraphics::Texture::TextureType2D);
    return texture;
}

} // namespace CanvasTest
