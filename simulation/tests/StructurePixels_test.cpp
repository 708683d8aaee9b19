// The archive's building drawn for real through the Direct3D 9 renderer on OpenGL (headless
// EGL): the building template's structure component builds the demonstration building from the
// archive's style file, the archive's 3 × 2 bag draws its frame and base block, and the built-in
// style loads its textures from the archive. Pictures are
// kept in the build tree (screenshots/) for a person to look at.
#include <gtest/gtest.h>

#if ZYL_HAVE_D3D9_RENDERER

#include <cmath>
#include <filesystem>

#include "support/ArchivePixels.h"
#include "Serkala/Inventory/InventoryExpansion.h"
#include "Serkala/Inventory/InventoryExpansionGeometry.h"
#include "Serkala/SimulationObjectInstance.h"
#include "Serkala/SimulationObjectTemplate.h"
#include "Serkala/Structures/Structure.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "ZylGraphics/Scene/Scene.h"

using namespace ZylGraphics;
using Serkala::SimulationObjectInstance;
using ZylEngine::Math::Color;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;

namespace {

constexpr int Size = 512;
// A colour no part of the building has.
const Color Background(1.0f, 0.0f, 1.0f, 1.0f);
// Both views are orthographic over ±10 scene units around their centre.
constexpr float HalfView = 10.0f;

class StructurePixels : public SimulationTest::ArchivePixels {
protected:
    void SetUp() override { openArchiveScene(Size, Vector3(-0.3f, -0.85f, -0.4f), false); }
    void TearDown() override { pool->stopThreads(); }

    /// Draws the renderables straight, orthographic over ±half around the view's centre.
    Image drawRenderables(const std::vector<Renderable*>& renderables, const Matrix& view, float half,
                          const std::string& picture)
    {
        Matrix projection(true);
        projection.m[0] = 1.0f / half;
        projection.m[5] = 1.0f / half;
        projection.m[10] = -1.0f / 200.0f;
        Renderer& r = env.renderer();
        r.setTransform(projection, TransformProjection);
        r.setTransform(view, TransformView);
        r.setTransform(Matrix(true), TransformModel);
        r.setRenderTarget(0, target.get(), 0, true);
        r.setClearColor(Background);
        r.clear(ClearColor | ClearDepth);
        for (Renderable* renderable : renderables)
            renderable->render(r, *camera);
        return takePicture("screenshots", picture);
    }

    /// Draws the clutter with the view given (scene → view rows) after the node's scale: the
    /// clutter's baked copies are drawn in the building's own units.
    Image draw(Clutter& clutter, const Matrix& view, const std::string& picture)
    {
        Matrix projection(true);
        projection.m[0] = 1.0f / HalfView;
        projection.m[5] = 1.0f / HalfView;
        projection.m[10] = -1.0f / 200.0f;
        projection.m[14] = 0.0f;
        Renderer& r = env.renderer();
        r.setTransform(projection, TransformProjection);
        Matrix scale(true);
        scale.setScale(Vector3(0.04f, 0.04f, 0.04f));
        r.setTransform(scale * view, TransformView);
        r.setTransform(Matrix(true), TransformModel);
        r.setRenderTarget(0, target.get(), 0, true);
        r.setClearColor(Background);
        r.clear(ClearColor | ClearDepth);
        clutter.render(r, *camera, Matrix(true));
        return takePicture("screenshots", picture);
    }

    /// The view from above: x right, −z up the picture, looking down from y = 50.
    static Matrix fromAbove()
    {
        Matrix above(true);
        above.m[5] = 0.0f;
        above.m[6] = 1.0f;
        above.m[9] = -1.0f;
        above.m[10] = 0.0f;
        above.m[14] = -50.0f;
        return above;
    }

    /// The pixel of scene point (u, v) of the view plane.
    static Color at(const Image& image, float u, float v)
    {
        const int x = int((u / HalfView + 1.0f) * 0.5f * Size);
        const int y = int((1.0f - v / HalfView) * 0.5f * Size);
        return image.getPixel(x, y);
    }
    static bool isBackground(const Color& c)
    {
        return std::fabs(c.r - Background.r) < 0.02f && std::fabs(c.g - Background.g) < 0.02f &&
               std::fabs(c.b - Background.b) < 0.02f;
    }
    /// The roof's tiles are red; stone and slate are grey.
    static bool isRoof(const Color& c) { return !isBackground(c) && c.r > c.g + 0.12f && c.r > c.b + 0.12f; }
    static bool isGrey(const Color& c) { return !isBackground(c) && std::fabs(c.r - c.g) < 0.08f && std::fabs(c.g - c.b) < 0.1f; }

};

} // namespace

TEST_F(StructurePixels, ArchiveBuildingsAndGroupsDrawAndTheBuiltInStyleLoads)
{
    // The style's textures, loaded in the foreground first, so the picture does not depend on
    // when the background loads finish.
    for (const char* name : {"stone", "plaster", "planks", "tiles", "slate"})
        env.resources().getFileResource("Texture", std::string("textures/buildingstyles/ombrel1/") + name + ".png");
    // The texture unset maps (the specular map) sample, as the application's default texture.
    env.resources().setDefaultResource("Texture", "textures/buildingstyles/ombrel1/plaster.png");
    std::string text;
    env.resources().getTextResourceContents("simulationobjects/building.simulationobject.json", text);
    ValueMap values;
    ZylEngine::Tools::readValueMapFromJSON(text, values);
    SimulationObjectInstance::setSimulationObjectTemplates(
        {{"building.simulationobject.json", new Serkala::SimulationObjectTemplate(values)}});
    RefPointer<SimulationObjectInstance> building(
        new SimulationObjectInstance("house", "building.simulationobject.json", "default"));
    RefPointer<Scene> scene(new Scene());
    RefPointer<SceneNode> node(scene->createSceneNode());
    scene->addSceneNode(node);
    building->activateClient(node, nullptr);
    auto* component = dynamic_cast<Serkala::StructureComponent*>(building->getComponent("structure"));
    ASSERT_TRUE(component);
    Clutter& clutter = *component->getClutter();

    const Matrix above = fromAbove();
    const Image top = draw(clutter, above, "structure-building");
    // (u, v) = (x, −z) in scene units; a tile is 1.6 units.
    EXPECT_TRUE(isRoof(at(top, 0.4f, -0.4f))) << "the roof's top step over the room";
    EXPECT_TRUE(isGrey(at(top, -6.0f, 6.0f))) << "the stone floor of the yard's corner";
    EXPECT_TRUE(isBackground(at(top, 9.5f, 9.5f))) << "nothing beyond the yard";

    // At eye height from the south: x right, y up, looking along −z from z = 50, the picture's
    // centre at y = 5.
    Matrix side(true);
    side.m[13] = -5.0f;
    side.m[14] = -50.0f;
    const Image front = draw(clutter, side, "structure-building-2");
    // The highest roof piece: the top step of the roof.
    const Serkala::StructureTileRoofTile* highest = nullptr;
    for (const auto& [x, column] : component->getStructureState()->getStory(1)->mTiles)
        for (const auto& [z, tile] : column)
            for (const auto& piece : tile->mRoofPieces)
                if (piece && (!highest || piece->mPosition.y > highest->mPosition.y))
                    highest = piece.get();
    ASSERT_TRUE(highest);
    EXPECT_GT(highest->mPosition.y, 100.0f + 30.0f * 2) << "layers rise by the pitch offset";
    // (u, v) = (x, y − 5) in scene units.
    const float u = highest->mPosition.x * 0.04f;
    EXPECT_TRUE(isGrey(at(front, 0.2f, 2.0f - 5.0f))) << "the yard's stone wall";
    EXPECT_TRUE(isRoof(at(front, 0.2f, 4.6f - 5.0f))) << "the lowest roof step above the walls";
    EXPECT_TRUE(isRoof(at(front, u, (highest->mPosition.y + 15.0f) * 0.04f - 5.0f))) << "the top roof step";
    EXPECT_TRUE(isBackground(at(front, u, (highest->mPosition.y + 45.0f) * 0.04f - 5.0f))) << "sky above the roof";
    SimulationObjectInstance::setSimulationObjectTemplates({});

    // The archive's 3 × 2 bag: a wooden frame around empty slots on a base block. A second build
    // takes the first one's nodes off.
    std::string bagText;
    env.resources().getTextResourceContents("simulationobjects/smallbag.simulationobject.json", bagText);
    ValueMap bagValues;
    ZylEngine::Tools::readValueMapFromJSON(bagText, bagValues);
    SimulationObjectInstance::setSimulationObjectTemplates(
        {{"smallbag.simulationobject.json", new Serkala::SimulationObjectTemplate(bagValues)}});
    RefPointer<SimulationObjectInstance> bag(new SimulationObjectInstance("bag", "smallbag.simulationobject.json", "default"));
    auto* expansion = dynamic_cast<Serkala::ProceduralInventoryExpansionComponent*>(bag->getComponent("bag"));
    ASSERT_TRUE(expansion);
    EXPECT_EQ(expansion->getSlotCount(), 6);
    RefPointer<SceneNode> groupNode(scene->createSceneNode());
    expansion->createSceneRenderables(scene.get(), groupNode.get());
    expansion->createSceneRenderables(scene.get(), groupNode.get());
    SceneNode::NodeList children;
    groupNode->getChildNodes(children);
    EXPECT_EQ(children.size(), 2u);
    Matrix facing(true);
    facing.m[13] = -0.1f;
    facing.m[14] = -50.0f;
    const Image group = drawRenderables({expansion->getFrameGeometry(), expansion->getBaseGeometry()}, facing, 0.5f,
                                        "structure-inventory-group");
    // (u, v) = (x, y − 0.1) in scene units.
    auto groupAt = [&](float x, float y) {
        return group.getPixel(int((x / 0.5f + 1.0f) * 0.5f * Size), int((1.0f - (y - 0.1f) / 0.5f) * 0.5f * Size));
    };
    EXPECT_FALSE(isBackground(groupAt(-0.3f, 0.0f))) << "the lower left corner post";
    EXPECT_FALSE(isBackground(groupAt(0.0f, 0.2f))) << "the middle bar";
    EXPECT_TRUE(isBackground(groupAt(-0.2f, 0.3f))) << "an empty slot without a back panel";
    EXPECT_FALSE(isBackground(groupAt(0.0f, -0.1f))) << "the base block";
    EXPECT_TRUE(isBackground(groupAt(0.45f, -0.1f))) << "beside the base block";
    SimulationObjectInstance::setSimulationObjectTemplates({});

    // The built-in style, whose textures load from the archive as it is made.
    Serkala::BuildingStyle style;
    EXPECT_EQ(style.mTileSize, 0.0f);
    EXPECT_TRUE(style.mStoryHeights.empty());
    EXPECT_EQ(style.mFloorStyles.size(), 17u);
    EXPECT_EQ(style.mInteriorFloorStyles.size(), 17u);
    EXPECT_EQ(style.mExteriorFloorStyles.size(), 12u);
    EXPECT_EQ(style.mFloorStyles.count("_DefaultDeck"), 0u);
    EXPECT_EQ(style.mWallStyles.size(), 42u);
    EXPECT_EQ(style.mWallStyles.count("_InteriorViolet_Door"), 1u);
    EXPECT_EQ(style.mWallStyles.count("_Default"), 0u);
    EXPECT_EQ(style.mInteriorWallStyles.size(), 10u);
    ASSERT_EQ(style.mTileEdgeStyles.count("_Default"), 1u);
    ASSERT_EQ(style.mCeilingStyles.count("_Default"), 1u);
    EXPECT_EQ(style.mTileEdgeStyles.at("_Default")->mWallElements.front()->mMeshPath,
              "meshes/buildingtiles/tremmik1/tileedges/meshes/tileedges_Base.mesh");

    const auto& half = style.mFloorStyles.at("LowerStairs_2")->mOrientation;
    EXPECT_NEAR(std::fabs(half.y), 1.0f, 1e-6f);
    EXPECT_NEAR(half.w, 0.0f, 1e-6f);
    const auto& none = style.mFloorStyles.at("LowerStairs_0")->mOrientation;
    EXPECT_EQ(none.w, 1.0f);

    for (const char* open : {"_ExteriorOpenBalcony", "_InteriorOpenBalcony"}) {
        EXPECT_TRUE(style.mWallStyles.at(open)->mWallElements.empty());
        EXPECT_TRUE(style.mWallStyles.at(open)->mCornerElements.empty());
    }
    EXPECT_TRUE(style.mWallStyles.at("_ExteriorPillar")->mWallElements.empty());
    EXPECT_EQ(style.mWallStyles.at("_InteriorPillar")->mCornerElements.size(), 1u);
    EXPECT_TRUE(style.mWallStyles.at("_ExteriorDefault_Window")->mCornerElements.empty());

    Material* garden = style.mWallStyles.at("_InteriorGarden")->mWallElements.back()->mMaterial.get();
    EXPECT_EQ(garden->getValue("shading").getAsColor(), ZylEngine::Math::Color(0.2f, 0.25f, 0.1f, 1.0f));
    EXPECT_EQ(garden->getValue("specularstr").getAsFloat(), 0.3f);
    EXPECT_TRUE(garden->getTexture("diffusetexture")->isLoaded());

    ASSERT_EQ(style.mRoofStyle->mLayers.size(), 1u);
    EXPECT_EQ(style.mRoofStyle->mLayers.front()->mPitchOffset, 24.0f);
    EXPECT_EQ(style.mRoofStyle->mLayers.front()->mMaxLayerIndex, 1000);
}

TEST_F(StructurePixels, SeenFromAboveTheRoofIsClosedOverItsWholeOutline)
{
    for (const char* name : {"stone", "plaster", "planks", "tiles", "slate"})
        env.resources().getFileResource("Texture", std::string("textures/buildingstyles/ombrel1/") + name + ".png");
    env.resources().setDefaultResource("Texture", "textures/buildingstyles/ombrel1/plaster.png");
    RefPointer<Serkala::BuildingStyle> fileStyle(new Serkala::BuildingStyle(true));
    {
        std::string text;
        env.resources().getTextResourceContents(Serkala::StructureComponent::StyleFile, text);
        ValueMap values;
        ZylEngine::Tools::readValueMapFromJSON(text, values, false, false, false);
        fileStyle->readFromValueMap(values);
    }
    RefPointer<Serkala::BuildingStyle> builtIn(new Serkala::BuildingStyle());
    builtIn->mTileSize = 40.0f;
    builtIn->mStoryHeights["default"] = 100.0f;

    const Matrix above = fromAbove();
    const std::pair<const char*, Serkala::BuildingStyle*> styles[] = {{"file", fileStyle.get()},
                                                                       {"built-in", builtIn.get()}};
    for (const auto& [name, style] : styles) {
        SCOPED_TRACE(name);
        // A room of 2 × 2 tiles on open ground: its roof covers the room and a ring of one tile
        // around it (tiles −2 … 1, ±3.2 scene units), with nothing drawn under the ring.
        RefPointer<Serkala::StructureState> building(new Serkala::StructureState(0, 1, 3, 3, 1, 1, 1, 1, style));
        for (int x = -1; x <= 0; ++x)
            for (int z = -1; z <= 0; ++z)
                building->getTile(0, x, z)->mType = Serkala::Interior;
        building->generateRequiredElements();
        RefPointer<Clutter> clutter(new Clutter(
            ZylEngine::Math::AABB(Vector3(-1000.0f, -1000.0f, -1000.0f), Vector3(1000.0f, 1000.0f, 1000.0f)), 2));
        building->addRenderablesToBatch(*clutter, true, true, -1000, 1000, true, true, true, "");
        const Image top = draw(*clutter, above, std::string("structure-roof-") + name);
        int open = 0;
        for (float u = -3.1f; u <= 3.1f; u += 0.02f)
            for (float v = -3.1f; v <= 3.1f; v += 0.02f)
                open += isBackground(at(top, u, v)) ? 1 : 0;
        EXPECT_EQ(open, 0) << "points of the roof's outline where the background shows through";
        EXPECT_FALSE(isBackground(at(top, 0.0f, 0.0f))) << "the roof over the room";
        EXPECT_TRUE(isBackground(at(top, 3.6f, 0.0f))) << "nothing beyond the roof";
    }
}

#endif
