// Canvas documents: layers, regions and styles written to value maps and JSON text and read
// back, reads that fail changing nothing, and the layer tree's guards.
#include <gtest/gtest.h>

#include "CanvasTestSupport.h"
#include "ZylEngine/Exception.h"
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

// Gives the tests a richly filled canvas and the means to compare canvases as text. Both the round
// trip and the failed read start from fill, so a feature added there is covered by both. Google
// Test makes a new fixture object for each test, so no test sees another's environment.
class CanvasDocumentTest : public ::testing::Test {
protected:
    /// Three levels of layers, a removal mark, two regions, styles and decorated rectangles.
    void fill(Canvas& canvas)
    {
        canvas.setTitle("Exported picture");
        canvas.addLayer(nullptr, "back", "");
        canvas.addLayer(nullptr, "front", "");
        canvas.addLayer(nullptr, "gone", "");
        canvas.removeLayerReference("gone");
        // The third argument names the parent, so deep sits under middle and middle under back.
        // Parents have to be added first, as a missing one is refused.
        canvas.addLayer(nullptr, "middle", "back");
        canvas.addLayer(nullptr, "deep", "middle");
        canvas.getLayer("front")->setTitle("Front");
        canvas.getLayer("front")->setColor(Color(0.1f, 0.2f, 0.3f, 0.4f));
        canvas.getLayer("front")->setBlendMode(CanvasLayer::Multiply);
        canvas.getLayer("front")->setMaskMode(CanvasLayer::Stencil);
        canvas.getLayer("deep")->setVisible(false);
        canvas.getLayer("deep")->setEffectsEnabled(true);
        const std::string region = canvas.addRegion("print");
        canvas.getRegion(region)->setTitle("Print");
        canvas.getRegion(region)->setRectangle(Rectangle(-400, -300, 400, 300));
        canvas.getRegion(region)->setExportRemappingEnabled(true);
        canvas.addRegion("");
        canvas.addLineStyle(CanvasTest::styleWithEveryEffect(), "soft");
        canvas.addFillStyle(CanvasTest::texturedFill(env.texture("textures/paper.png"), ZylGraphics::BrushBlendModulate), "paper");

        auto* logo = new Rectangle2D();
        logo->setRectangle(Rectangle(140, 90, 390, 290));
        logo->setFillStyleCustom(CanvasTest::texturedFill(env.texture("textures/logo.png"), ZylGraphics::BrushBlendNone));
        logo->setLineStyleNone();
        logo->setTexture(env.texture("textures/logo.png"));
        canvas.getLayer("front")->addElement(logo);
        auto* framed = new Rectangle2D();
        framed->setRectangle(Rectangle(-200, -150, 200, 150));
        framed->setLineStyleCustom(CanvasTest::styleWithEveryEffect());
        // Refers to the canvas's fill style by its ID, where the logo carries a fill of its own,
        // so the document holds both ways of attaching a style.
        framed->setFillStyleCanvas("paper");
        canvas.getLayer("deep")->addElement(framed);
        // An element that is added and taken out again, so that the layer is written after a
        // removal and not just after additions.
        const std::string removed = canvas.getLayer("deep")->addElement(new Rectangle2D());
        canvas.getLayer("deep")->removeElement(removed);
    }

    static ValueMap written(const Canvas& canvas)
    {
        ValueMap map;
        canvas.writeToValueMap(map);
        return map;
    }

    /// The typed JSON text of a document: equal texts are equal maps, and a difference reads.
    static std::string jsonOf(const ValueMap& map)
    {
        std::string out;
        ZylEngine::Tools::writeValueMapToJSON(map, out);
        return out;
    }

    // As a member of the fixture it outlives the canvases, which are locals of the test bodies and
    // are released first.
    CanvasTest::Environment env;
};

} // namespace

// Goes from canvas to map to text and back again, then compares the two documents as text. That
// alone would miss a value the writer leaves out, since it would be absent from both texts, so the
// test also checks single values through the accessors of the canvas that was read.
TEST_F(CanvasDocumentTest, DocumentsSurviveJsonTextWhole)
{
    RefPointer<Canvas> canvas(new Canvas());
    fill(*canvas);
    const ValueMap first = written(*canvas);
    EXPECT_TRUE(first.count("fill-styles"));
    std::string text;
    ZylEngine::Tools::writeValueMapToJSON(first, text);

    ValueMap parsed;
    ZylEngine::Tools::readValueMapFromJSON(text, parsed);
    RefPointer<Canvas> fresh(new Canvas());
    fresh->readFromValueMap(parsed);
    EXPECT_EQ(jsonOf(written(*fresh)), jsonOf(first));
    for (const char* id : {"back", "front", "middle", "deep"})
        EXPECT_EQ(fresh->getLayerParentID(id), canvas->getLayerParentID(id)) << id;
    // A fixed expectation besides the loop, which would also pass if both canvases had lost the
    // same parent.
    EXPECT_EQ(fresh->getLayerParentID("deep"), "middle");

    // What the earlier writer dropped comes back: the custom fill with its texture and blend
    // mode, and a rectangle without a texture writes "".
    const CanvasLayer& front = *fresh->getLayer("front");
    // The logo is the one element that fill puts on the front layer, so the first entry must be
    // it, whatever ID it was given.
    auto* logo = dynamic_cast<Rectangle2D*>(front.getElements().begin()->second.get());
    ASSERT_NE(logo, nullptr);
    auto* picture = dynamic_cast<TextureFillRenderer*>(logo->getCustomFillStyle()->getFillStyleRenderer("picture"));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->getTexture()->getResourceID(), "textures/logo.png");
    EXPECT_EQ(picture->getBlendMode(), ZylGraphics::BrushBlendNone);
    EXPECT_FALSE(logo->getCustomFillStyle()->getFillStyleRenderer("backing")->getVisible());
    EXPECT_NE(dynamic_cast<TextureFillRenderer*>(fresh->getFillStyle("paper")->getFillStyleRenderer("picture")), nullptr);
    ValueMap blank;
    Rectangle2D().writeToValueMap(blank);
    EXPECT_EQ(blank.at("texture").getString(), "");

    // Keys the earlier writer did not have are optional on read.
    ValueMap older = first;
    // Removes the keys from a copy of the new document, which is less work to maintain than a
    // stored old one. The references reach down through the nested maps, so the edits land in
    // older itself.
    older.erase("fill-styles");
    ValueMap& olderElements = older["layers"].getMap()["front"].getMap()["elements"].getMap();
    ValueMap& olderLogo = olderElements.begin()->second.getMap();
    olderLogo.erase("texture");
    ValueMap& olderFill = olderLogo["fill-style-custom"].getMap()["fill-style-renderers"].getMap()["picture"].getMap();
    olderFill.erase("texture-resource-id");
    olderFill.erase("blend-mode");
    RefPointer<Canvas> fromOlder(new Canvas());
    fromOlder->readFromValueMap(older);
    // Without the key the canvas has no fill styles of its own, although an element on the deep
    // layer still refers to paper; the read accepts that.
    EXPECT_TRUE(fromOlder->getFillStyles().empty());
    const auto* olderRead = dynamic_cast<Rectangle2D*>(fromOlder->getLayer("front")->getElements().begin()->second.get());
    EXPECT_EQ(olderRead->getTexture(), nullptr);
    auto* olderPicture =
        dynamic_cast<TextureFillRenderer*>(olderRead->getCustomFillStyle()->getFillStyleRenderer("picture"));
    EXPECT_EQ(olderPicture->getTexture(), nullptr);
    // The logo was written with BrushBlendNone, so finding BrushBlendAlpha shows the default for a
    // missing key and not a value that slipped through.
    EXPECT_EQ(olderPicture->getBlendMode(), ZylGraphics::BrushBlendAlpha);
}

// Combines an element that cannot be created with changes that would show: an extra layer and a
// new title. A reader that applied values as it went along would leave one of them behind.
TEST_F(CanvasDocumentTest, AFailedReadChangesNothing)
{
    RefPointer<Canvas> canvas(new Canvas());
    fill(*canvas);
    const ValueMap before = written(*canvas);

    ValueMap document = before;
    ValueMap& layers = document["layers"].getMap();
    ValueMap& elements = layers["front"].getMap()["elements"].getMap();
    // No factory is registered under this name, so the read fails when it comes to create the
    // element.
    elements.begin()->second.getMap()["_class-name"] = std::string("ZylInterface.Grid2D");
    layers["extra"] = layers["back"];
    document["title"] = std::string("Changed");
    // Written out as try and catch because the message is checked as well as the type. ADD_FAILURE
    // does not end the test, so the comparisons below still run if nothing is thrown.
    try {
        canvas->readFromValueMap(document);
        ADD_FAILURE() << "no exception";
    } catch (const ZylEngine::Exception& e) {
        EXPECT_EQ(e.getMessage(), "A Factory has not been provided for type ZylInterface.Grid2D");
    }
    EXPECT_EQ(jsonOf(written(*canvas)), jsonOf(before));
    EXPECT_EQ(canvas->getTitle(), "Exported picture");

    // A missing required key late in the document changes nothing either.
    ValueMap late = before;
    late["regions"].getMap().begin()->second.getMap().erase("enable-export-remapping");
    // Uses the same canvas again, which works because the first failed read has just been shown to
    // leave it unchanged.
    EXPECT_THROW(canvas->readFromValueMap(late), ZylEngine::Exception);
    EXPECT_EQ(jsonOf(written(*canvas)), jsonOf(before));
}

TEST_F(CanvasDocumentTest, LayerTreeGuards)
{
    Canvas canvas;
    canvas.addLayer(nullptr, "a", "");
    canvas.addLayer(nullptr, "b", "a");
    canvas.addLayer(nullptr, "c", "b");
    // Taken once the valid tree stands: the refused calls must leave it equal, and the removal at
    // the end must raise it.
    const uint32_t version = canvas.getRenderCacheVersion();

    // A missing parent and a parent inside the layer's own subtree are refused before storing.
    EXPECT_THROW(canvas.addLayer(nullptr, "d", "nowhere"), std::out_of_range);
    EXPECT_EQ(canvas.getLayers().count("d"), 0u);
    // The tree is a over b over c. Passing the existing layer a with c as its parent would be a
    // move that closes a loop; the next call tries to put c under itself.
    EXPECT_THROW(canvas.addLayer(canvas.getLayer("a"), "a", "c"), ZylEngine::Exception);
    EXPECT_THROW(canvas.addLayer(nullptr, "c", "c"), ZylEngine::Exception);
    EXPECT_EQ(canvas.getRenderCacheVersion(), version);
    EXPECT_EQ(canvas.getLayerParentID("c"), "b");

    // A document whose child orders make a loop is refused.
    ValueMap document = written(canvas);
    ValueMap& layers = document["layers"].getMap();
    ZylEngine::Tools::ValueList loop;
    // With c already below b and b below a, naming a as a child of c gives the loop a, b, c, a,
    // which a plain recursive walk would never leave.
    loop.emplace_back(std::string("a"));
    layers["c"].getMap()["child-layer-order"] = loop;
    // Read into an empty canvas, so that any layer found afterwards must have come from the
    // refused document.
    Canvas other;
    EXPECT_THROW(other.readFromValueMap(document), ZylEngine::Exception);
    EXPECT_TRUE(other.getLayers().empty());

    // Removing a layer removes everything below it, and its entry in its parent.
    canvas.removeLayer("b");
    // Removing b takes c along with it, which leaves a alone.
    EXPECT_EQ(canvas.getLayers().size(), 1u);
    EXPECT_FALSE(canvas.getLayer("a")->getChildLayerOrderConst().contains("b"));
    EXPECT_GT(canvas.getRenderCacheVersion(), version);
}

// Puts an ID that belongs to nothing into the order lists of the canvas and of a layer. The read
// has to accept the document, and writing the result must give the same text as the canvas that
// never held the stray entries.
TEST_F(CanvasDocumentTest, StrayOrderEntriesAreDroppedOnRead)
{
    Canvas canvas;
    canvas.addLayer(nullptr, "a", "");
    canvas.getLayer("a")->addElement(new Rectangle2D());
    ValueMap document = written(canvas);
    // Extends a copy of the list and assigns it back, so the change reaches the document through
    // the Variant.
    auto addStray = [](ZylEngine::Tools::Variant& list) {
        ZylEngine::Tools::ValueList entries = list.getList();
        entries.emplace_back(std::string("stray"));
        list = entries;
    };
    addStray(document["layer-order"]);
    addStray(document["layers"].getMap()["a"].getMap()["element-order"]);
    addStray(document["layers"].getMap()["a"].getMap()["child-layer-order"]);
    Canvas read;
    read.readFromValueMap(document);
    EXPECT_EQ(jsonOf(written(read)), jsonOf(written(canvas)));
}

// Covers hit tests on overlapping rectangles, the stepping from one hit to the next, and the
// bounds of a rectangle with both stroke and fill.
TEST_F(CanvasDocumentTest, HitTestsAndBounds)
{
    Canvas canvas;
    canvas.addLayer(nullptr, "a", "");
    CanvasLayer& layer = *canvas.getLayer("a");
    auto* solid = new FillStyle();
    solid->addFillStyleRenderer(new SolidFillRenderer(), "");
    std::vector<std::string> ids;
    for (int i = 0; i < 2; ++i) {
        auto* rectangle = new Rectangle2D();
        rectangle->setRectangle(Rectangle(0, 0, 10, 10));
        rectangle->setFillStyleCustom(solid);
        ids.push_back(layer.addElement(rectangle));
    }
    auto* mirrored = new Rectangle2D();
    // Left and right are swapped, giving a width of -10. It covers the same area as the other two
    // but turns its triangles the other way round.
    mirrored->setRectangle(Rectangle(10, 0, 0, 10));
    mirrored->setFillStyleCustom(solid);
    const std::string mirroredId = layer.addElement(mirrored);
    ZylGraphics::Brush brush;
    RenderOperationList operations;
    // The list is not looked at afterwards; the call is there to have the elements build their
    // operations before the hit tests run.
    layer.getRenderOperations(operations, brush, canvas, ZylEngine::Math::Matrix(true), 1, {}, {}, false);
    // The IDs are chosen by addElement, and the hits are expected in ID order, so the expected
    // list is sorted instead of relying on the order of insertion.
    std::sort(ids.begin(), ids.end());

    // The mirrored rectangle's fill faces away from the canvas ray and is never hit.
    std::vector<std::string> found;
    layer.findElementsAtPoint(Vector2(5, 5), found, {}, {});
    // All three rectangles cover (5, 5), so the exact match also proves that the mirrored one is
    // left out.
    EXPECT_EQ(found, ids);
    EXPECT_EQ(layer.findFirstElementAtPoint(Vector2(5, 5), {}, {}), ids[0]);
    EXPECT_EQ(layer.findNextElementAtPoint(Vector2(5, 5), ids[0], {}, {}, false), ids[1]);
    // The last argument lets the search start over at the end. Nothing follows ids[1], so it comes
    // round to ids[0]; in the check after this one ids[0] is ruled out, and it comes round to
    // ids[1] itself.
    EXPECT_EQ(layer.findNextElementAtPoint(Vector2(5, 5), ids[1], {}, {}, true), ids[0]);
    // The wrapped search keeps the caller's lists.
    EXPECT_EQ(layer.findNextElementAtPoint(Vector2(5, 5), ids[1], {}, {ids[0]}, true), ids[1]);
    EXPECT_EQ(layer.findFirstElementAtPoint(Vector2(50, 5), {}, {}), "");

    // An outlined, filled rectangle reports the union of its stroke and its fill.
    Rectangle2D framed;
    framed.setRectangle(Rectangle(0, 0, 10, 10));
    framed.setFillStyleCustom(solid);
    RefPointer<LineStyle> soft(new LineStyle());
    auto* airbrush = new AirbrushLineStyleRenderer();
    airbrush->setSizeOffset(4);
    airbrush->setEndPointStyle(AirbrushLineStyleRenderer::Straight);
    soft->addLineStyleRenderer(airbrush, "");
    // This rectangle is on no layer, so the test passes in the canvas's styles and the line style
    // directly.
    framed.buildRenderOperations(canvas.getLineStyles(), soft.get(), canvas.getFillStyles(), nullptr, nullptr);
    const Rectangle bounds = framed.getBounds();
    // One operation comes from the airbrush stroke and one from the solid fill.
    EXPECT_EQ(framed.getRenderOperations(canvas.getLineStyles(), soft.get(), canvas.getFillStyles(), nullptr, nullptr).size(), 2u);
    // The fill alone spans 0 to 10. A size offset of 4 must push the stroke more than 4 beyond
    // that, below -4 on the left and above 14 on the right, so bounds taken from the fill alone
    // would fail both checks.
    EXPECT_LT(bounds.left, -4.0f);
    EXPECT_GT(bounds.right, 14.0f);
}
