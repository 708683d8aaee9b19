// Writes the seed corpus of the canvas document fuzz target with the canvas's own writer:
//
//   canvas_seeds <folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "CanvasFuzzSupport.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "ZylInterface/AirbrushLineStyleRenderer.h"
#include "ZylInterface/Canvas.h"
#include "ZylInterface/LineStyleEffects.h"
#include "ZylInterface/Rectangle2D.h"
#include "ZylInterface/TextureFillRenderer.h"

using namespace ZylInterface;
using ZylEngine::Math::Color;
using ZylEngine::Math::Rectangle;
using ZylEngine::Math::Vector2;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;

namespace {

// Builds an empty canvas and a richly filled one and writes each as JSON into the folder named on
// the command line. main sets gFolder and creates the folder before the first put, because put
// forms its paths from the one and cannot open a file without the other.
std::filesystem::path gFolder;

void put(const std::string& name, const Canvas& canvas)
{
    ValueMap document;
    canvas.writeToValueMap(document);
    std::string text;
    ZylEngine::Tools::writeValueMapToJSON(document, text);
    // The temporary stream is flushed and closed at the end of this statement; an older file of
    // the same name is replaced.
    std::ofstream(gFolder / name, std::ios::binary) << text;
}

} // namespace

int main(int argc, char** argv)
{
    // argc counts the program name too, so 2 means exactly one argument.
    if (argc != 2) {
        std::fprintf(stderr, "usage: canvas_seeds <folder>\n");
        return 1;
    }
    gFolder = argv[1];
    std::filesystem::create_directories(gFolder);

    RefPointer<Canvas> empty(new Canvas());
    put("empty.json", *empty);

    RefPointer<Canvas> full(new Canvas());
    full->setTitle("Seed");
    full->addLayer(nullptr, "back", "");
    // The third argument ties middle to back, and the next line ties deep to middle, giving a
    // chain of three layers.
    full->addLayer(nullptr, "middle", "back");
    full->addLayer(nullptr, "deep", "middle");
    full->addLayer(nullptr, "front", "");
    full->addLayer(nullptr, "hidden", "");
    full->removeLayerReference("hidden");
    full->getLayer("front")->setBlendMode(CanvasLayer::Add);
    full->addRegion("print");
    full->getRegion("print")->setRectangle(Rectangle(-100, -80, 100, 80));
    // The IDs "soft" and "paper" are used again by fromCanvas below and have to stay the same in
    // both places.
    full->addLineStyle(CanvasTest::styleWithEveryEffect(), "soft");
    full->addFillStyle(CanvasTest::texturedFill(CanvasFuzz::environment().texture(CanvasFuzz::Textures[1], 8, 8), ZylGraphics::BrushBlendModulate), "paper");
    auto* framed = new Rectangle2D();
    framed->setRectangle(Rectangle(-50, -40, 50, 40));
    framed->setLineStyleCustom(CanvasTest::styleWithEveryEffect());
    framed->setFillStyleCustom(CanvasTest::texturedFill(CanvasFuzz::environment().texture(CanvasFuzz::Textures[0], 8, 8), ZylGraphics::BrushBlendAdd));
    framed->setTexture(CanvasFuzz::environment().texture(CanvasFuzz::Textures[0], 8, 8));
    full->getLayer("front")->addElement(framed);
    auto* fromCanvas = new Rectangle2D();
    // The larger corner comes first here, the reverse of the framed rectangle.
    fromCanvas->setRectangle(Rectangle(10, 10, 0, 0));
    fromCanvas->setLineStyleCanvas("soft");
    fromCanvas->setFillStyleCanvas("paper");
    full->getLayer("deep")->addElement(fromCanvas);
    // The returned ID is kept because removeElement finds the element by it.
    const std::string removed = full->getLayer("deep")->addElement(new Rectangle2D());
    full->getLayer("deep")->removeElement(removed);
    put("full.json", *full);
    return 0;
}
