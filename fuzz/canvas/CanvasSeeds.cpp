// zyl-canvasseeds: writes the seed corpus of the canvas document fuzz target with the canvas's own
// writer (run by hand on fuzz/corpus/canvas_document).
#include <algorithm>
#include <limits>
#include <vector>
#include <filesystem>
#include <fstream>
#include <string>

#include "CanvasFuzzSupport.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "ZylInterface/AirbrushLineStyleRenderer.h"
#include "ZylInterface/Canvas.h"
#include "ZylInterface/LineStyleEffects.h"
#include "ZylInterface/PenLineStyleRenderer.h"
#include "ZylInterface/Rectangle2D.h"
#include "ZylInterface/Spline2D.h"
#include "ZylInterface/TexturePenLineStyleRenderer.h"
#include "ZylInterface/TextureSprayLineStyleRenderer.h"
#include "ZylInterface/TextureFillRenderer.h"
#include "ZylTool/CommandLine.h"
#include "ZylTool/EngineErrors.h"

using namespace ZylInterface;
using ZylEngine::Math::Color;
using ZylEngine::Math::Rectangle;
using ZylEngine::Math::Vector2;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;

namespace {

// Builds canvases in memory and writes each one as a JSON document into gFolder. main sets gFolder
// before it calls writeSeeds, because putMap forms every output path from it. An unaltered canvas
// goes through put, which turns it into a value map and passes that to putMap. The odd documents
// start as such a map, are changed by setEverywhere or addStrayOrderIDs, and go to putMap
// directly.
std::filesystem::path gFolder;

/// Sets every entry under one of the keys, at any depth, to the value: the writers keep
/// frequencies in range, the seeds need what a document from elsewhere may hold.
void setEverywhere(ValueMap& map, const std::vector<std::string>& keys, const ZylEngine::Tools::Variant& value)
{
    // A matching key has its value replaced whole, even when that value is a map, and is not
    // searched further. Other maps are descended into, but lists are not, so a map held inside a
    // list keeps its values.
    for (auto& [key, entry] : map) {
        if (std::find(keys.begin(), keys.end(), key) != keys.end())
            entry = value;
        else if (entry.getType() == ZylEngine::Tools::Variant::ValueType::Map)
            setEverywhere(entry.getMap(), keys, value);
    }
}

/// Appends a stray ID to every order list at any depth.
void addStrayOrderIDs(ValueMap& map)
{
    // The length test asks for at least one character before the suffix: "x-order" matches, while
    // a bare "-order" with its 6 characters does not.
    for (auto& [key, entry] : map) {
        if (key.size() > 6 && key.compare(key.size() - 6, 6, "-order") == 0) {
            // The list is copied, extended and stored back, so the entry keeps its old IDs in
            // their order with the stray one last.
            ZylEngine::Tools::ValueList list = entry.getList();
            list.emplace_back(std::string("stray"));
            entry = list;
        } else if (entry.getType() == ZylEngine::Tools::Variant::ValueType::Map) {
            addStrayOrderIDs(entry.getMap());
        }
    }
}

void putMap(const std::string& name, const ValueMap& document)
{
    std::string text;
    ZylEngine::Tools::writeValueMapToJSON(document, text);
    const std::filesystem::path path = gFolder / name;
    std::ofstream out(path, std::ios::binary);
    out << text;
    // Closing before the test flushes buffered output, so a write that fails late, as on a full
    // disk, is noticed just like a file that could not be opened.
    out.close();
    if (!out)
        throw ZylTool::Failure("could not write " + path.string());
}

/// A spline with anchors and control handles, stroked by a pen, a texture pen and a spray.
Canvas* strokedSpline(int handles)
{
    // Returned as a raw pointer; the callers put it into a RefPointer at once.
    auto* canvas = new Canvas();
    canvas->addLayer(nullptr, "strokes", "");
    auto* spline = new Spline2D();
    // x grows by 7 per handle while y jumps by 37 modulo 50, so the first four lie at (0, 0), (7,
    // 37), (14, 24) and (21, 11) and the stroke zigzags. The argument after the position cycles
    // through 1, 2 and 3.
    for (int i = 0; i < handles; ++i)
        spline->addHandle(new Point2D(Vector2(float(i) * 7.0f, float((i * 37) % 50)), 1.0f + float(i % 3),
                                      Color(0.2f, 0.5f, 1.0f, 1.0f), Point2D::FreeHandle));
    const std::vector<std::string> ids = entriesOf(spline->getHandleOrder());
    // Only the middle handle changes mode: index 3 of 6 IDs, index 500 of 1000. With two IDs or
    // fewer there is no handle between the ends, and all stay free.
    if (ids.size() > 2)
        spline->setHandleMode(ids[ids.size() / 2], Point2D::EndPoint, true);
    auto* style = new LineStyle();
    style->addLineStyleRenderer(new PenLineStyleRenderer(), "pen");
    auto* texturePen = new TexturePenLineStyleRenderer();
    // The texture IDs come from the table shared with the fuzz target, whose environment provides
    // a texture for each; an ID typed here by hand could drift away from it.
    texturePen->setTextureResourceID(CanvasFuzz::Textures[0]);
    texturePen->setTextureRepeatFrequency(10);
    style->addLineStyleRenderer(texturePen, "texture-pen");
    auto* spray = new TextureSprayLineStyleRenderer();
    spray->setTextureResourceID(CanvasFuzz::Textures[1]);
    spray->setPositionVariation(0.5f);
    spray->setOrientToStroke(true);
    spray->setRotationVariation(0.3f);
    auto* shift = new ModifyPositionLineStyleEffect();
    shift->setOffset(Vector2(3, -3));
    spray->addEffect(shift, "shift");
    style->addLineStyleRenderer(spray, "spray");
    spline->setLineStyleCustom(style);
    canvas->getLayer("strokes")->addElement(spline);
    return canvas;
}

void put(const std::string& name, const Canvas& canvas)
{
    ValueMap document;
    canvas.writeToValueMap(document);
    putMap(name, document);
}

const char* const Usage =
    "zyl-canvasseeds <folder>\n"
    "  writes the seed documents of the canvas document reader into <folder> with the canvas's own\n"
    "  writer (an empty and a full canvas, stroked splines, documents with odd frequencies and stray\n"
    "  order entries). It only adds and replaces files; run it on fuzz/corpus/canvas_document.\n"
    "options:\n"
    "  --quiet    no summary line\n"
    "  -h, --help this text\n";

void writeSeeds()
{
    // Has to come before the first put, since opening an output stream does not create folders. A
    // folder that already exists is accepted.
    std::filesystem::create_directories(gFolder);

    RefPointer<Canvas> empty(new Canvas());
    put("empty.json", *empty);

    RefPointer<Canvas> full(new Canvas());
    full->setTitle("Seed");
    full->addLayer(nullptr, "back", "");
    // The third argument links the layers into a chain, deep to middle and middle to back, so the
    // document holds more than one level.
    full->addLayer(nullptr, "middle", "back");
    full->addLayer(nullptr, "deep", "middle");
    full->addLayer(nullptr, "front", "");
    full->addLayer(nullptr, "hidden", "");
    full->removeLayerReference("hidden");
    full->getLayer("front")->setBlendMode(CanvasLayer::Add);
    full->addRegion("print");
    full->getRegion("print")->setRectangle(Rectangle(-100, -80, 100, 80));
    full->addLineStyle(CanvasTest::styleWithEveryEffect(), "soft");
    // Asks for the same ID and 8 by 8 size that environment() sets up, so the seed and the fuzz
    // target agree on the texture.
    full->addFillStyle(CanvasTest::texturedFill(CanvasFuzz::environment().texture(CanvasFuzz::Textures[1], 8, 8), ZylGraphics::BrushBlendModulate), "paper");
    auto* framed = new Rectangle2D();
    framed->setRectangle(Rectangle(-50, -40, 50, 40));
    framed->setLineStyleCustom(CanvasTest::styleWithEveryEffect());
    framed->setFillStyleCustom(CanvasTest::texturedFill(CanvasFuzz::environment().texture(CanvasFuzz::Textures[0], 8, 8), ZylGraphics::BrushBlendAdd));
    framed->setTexture(CanvasFuzz::environment().texture(CanvasFuzz::Textures[0], 8, 8));
    full->getLayer("front")->addElement(framed);
    auto* fromCanvas = new Rectangle2D();
    // The larger corner is given first, the reverse of the framed rectangle above.
    fromCanvas->setRectangle(Rectangle(10, 10, 0, 0));
    // Refers by ID to the styles added to the canvas above, where framed carries custom styles of
    // its own; the seed thus holds both forms. The two IDs must match those given to addLineStyle
    // and addFillStyle.
    fromCanvas->setLineStyleCanvas("soft");
    fromCanvas->setFillStyleCanvas("paper");
    full->getLayer("deep")->addElement(fromCanvas);
    // addElement returns the ID of the new element, which removeElement needs to take it out
    // again.
    const std::string removed = full->getLayer("deep")->addElement(new Rectangle2D());
    full->getLayer("deep")->removeElement(removed);
    put("full.json", *full);

    RefPointer<Canvas> strokes(strokedSpline(6));
    put("spline-strokes.json", *strokes);
    ValueMap document;
    strokes->writeToValueMap(document);
    const std::vector<std::string> frequencies = {"frequency", "texture-repeat-frequency"};
    // The same map is changed in place three times. Each pass overwrites the previous value under
    // the same two keys, so the three documents differ only in their frequencies.
    setEverywhere(document, frequencies, 0.0f);
    putMap("spline-frequency-0.json", document);
    // Above zero, so a plain test against zero does not catch it, yet dividing by it gives a huge
    // result.
    setEverywhere(document, frequencies, 1e-30f);
    putMap("spline-frequency-tiny.json", document);
    // NaN makes every ordered comparison false, so a range check written as "less than the
    // minimum" lets it pass.
    setEverywhere(document, frequencies, std::numeric_limits<float>::quiet_NaN());
    putMap("spline-frequency-nan.json", document);
    ValueMap stray;
    // Written afresh from the canvas, because document still carries the NaN frequencies.
    strokes->writeToValueMap(stray);
    addStrayOrderIDs(stray);
    putMap("spline-stray-order.json", stray);
    // A spray stroke 7,000,000 units long: its stamps stop at the budget.
    RefPointer<Canvas> far(new Canvas());
    far->addLayer(nullptr, "far", "");
    auto* farSpline = new Spline2D();
    farSpline->addHandle(new Point2D(Vector2(0, 0), 4.0f, Color(1, 1, 1, 1), Point2D::FreeHandle), "start");
    farSpline->addHandle(new Point2D(Vector2(7000000, 0), 4.0f, Color(1, 1, 1, 1), Point2D::FreeHandle), "far");
    auto* farStyle = new LineStyle();
    auto* farSpray = new TextureSprayLineStyleRenderer();
    farSpray->setTextureResourceID(CanvasFuzz::Textures[1]);
    farStyle->addLineStyleRenderer(farSpray, "spray");
    farSpline->setLineStyleCustom(farStyle);
    // Without a fill, the spray stroke is what this seed puts to work.
    farSpline->setFillStyleNone();
    far->getLayer("far")->addElement(farSpline);
    put("spline-far-handle.json", *far);
    // Many handles: kept to a size a corpus can carry (the reader's cost grows with it).
    RefPointer<Canvas> many(strokedSpline(1000));
    put("spline-many-handles.json", *many);
}

} // namespace

int main(int argc, char** argv)
{
    ZylTool::Tool tool("zyl-canvasseeds", Usage);
    // A Failure thrown by putMap leaves the lambda at once, so the remaining seeds are skipped and
    // no summary is printed for an incomplete set.
    return tool.run(argc, argv, ZylTool::withEngineErrors([&](ZylTool::Arguments& arguments) {
        gFolder = arguments.positional(1, 1)[0];
        writeSeeds();
        tool.summary("seeds written to " + gFolder.string() + " in " + ZylTool::formatSeconds(tool.elapsed()));
        return 0;
    }));
}
