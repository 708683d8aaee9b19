// The paged client scene on real parts: the terrain library entered on a recording core, page
// files in a temporary folder, the thread pool's workers loading pages and the client service
// on the message bus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Serkala/Client/CameraManager.h"
#include "Serkala/Client/PagedClientSimulationScene.h"
#include "Serkala/Client/TerrainPageLoadingTask.h"
#include "Serkala/ClientSimulationService.h"
#include "Serkala/SimulationPosition.h"
#include "TerrainTestSupport.h"
#include "worldsupport/LockedLog.h"
#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Scene/SceneNode.h"
#include "ZylPagedTerrain/TerrainPageFiles.h"

using namespace Serkala;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

// Keeps the values of each message and ignores its name, so it should be registered for one
// message only; the size of heard is then the number of times that message was sent.
class Recorder : public ZylEngine::Base::MessageListener2 {
public:
    std::vector<ValueMap> heard;
    void onMessage(const std::string&, const ValueMap& values) override { heard.push_back(values); }
};

// Builds the nested settings a scene expects: the numbers sit under scene-values, the path under
// scene-geometry, then terrain. Tests of bad settings start from this valid map and spoil one
// entry.
ValueMap sceneSettings(int pageSize, int childPages, const std::string& root = "terrain")
{
    ValueMap values;
    values["page-size"] = Variant(pageSize);
    values["child-pages"] = Variant(childPages);
    ValueMap terrain;
    terrain["resource-path"] = Variant(root);
    ValueMap geometry;
    geometry["terrain"] = Variant(terrain);
    ValueMap settings;
    settings["scene-values"] = Variant(values);
    settings["scene-geometry"] = Variant(geometry);
    return settings;
}

/// A height grid of N² samples rising along X: height = slope · column.
std::vector<float> slopeGrid(int resolution, float slope)
{
    // The cast comes before the product so that it is computed in size_t. Samples are stored row
    // by row along Z: at resolution 18, column 2 of row 1 is index 20.
    std::vector<float> heights(static_cast<size_t>(resolution) * resolution);
    for (int z = 0; z < resolution; ++z)
        for (int x = 0; x < resolution; ++x)
            heights[static_cast<size_t>(z) * resolution + x] = slope * static_cast<float>(x);
    return heights;
}

// The environment is declared first because the service and the log are built from its core.
// Members are destroyed in reverse order, so it also outlives them.
struct PagedSceneFixture : ::testing::Test {
    TerrainTest::TerrainEnvironment env;
    RefPointer<Recorder> digests{new Recorder()};
    RefPointer<ClientSimulationService> service{new ClientSimulationService(env.core())};
    RefPointer<WorldTest::LockedLog> log{WorldTest::LockedLog::attach(env.core())};

    PagedSceneFixture()
    {
        env.RecordingTest::RecordingEnvironment::messages().addListener("SimulationServerConnection.Send.ServerSimulation.RequestSceneObjectDigests",
                                   digests.get());
    }
    // Waits for the workers before any member goes away, since a task still running could use the
    // environment, the log or the service.
    ~PagedSceneFixture() override { env.finishTasks(); }

    // The service is handed over before the scene is returned, so a test can move the centre at
    // once. The defaults give 120-unit pages at LOD 0 and, with four child pages per side,
    // 480-unit pages at LOD 1.
    RefPointer<PagedClientSimulationScene> makeScene(int pageSize = 120, int childPages = 4)
    {
        RefPointer<PagedClientSimulationScene> scene(
            new PagedClientSimulationScene(sceneSettings(pageSize, childPages)));
        scene->notifyClientSimulationService(service.get(), "world");
        return scene;
    }
    int countPrefix(const std::string& prefix) const { return log->countPrefix(prefix); }
    // Counts the pages the resource manager still knows, which can differ from the scene's own
    // list while dropped pages are waiting to be released.
    int terrainPageResources()
    {
        return static_cast<int>(env.resources().getResourcesByClassName("TerrainPage").size());
    }
};

} // namespace

TEST(TerrainPageLoadingTaskTest, PageSizesAndClipDistances)
{
    // The size grows by the child count with each level: 120 × 2 × 2 × 2 = 960. Level 0 gives the
    // base size, whatever the child count.
    EXPECT_FLOAT_EQ(TerrainPageLoadingTask::getLODPageSize(120, 2, 3), 960.0f);
    EXPECT_FLOAT_EQ(TerrainPageLoadingTask::getLODPageSize(120, 4, 0), 120.0f);
}

TEST_F(PagedSceneFixture, ClipDistancesPerLevel)
{
    struct Case {
        int lod;
        float nearClip;
        float farClip;
    };
    // The far distance is three page sizes of the level: 3 × 120 = 360, then 3 × 240 = 720. The
    // near distance is the far one of the level below, so the rings meet without a gap: level 3
    // starts at 3 × 480 = 1440. As the last of four levels it has no far limit.
    for (const Case& c : {Case{0, 0.0f, 360.0f}, Case{1, 360.0f, 720.0f}, Case{3, 1440.0f, FLT_MAX}}) {
        RefPointer<ZylPagedTerrain::TerrainPage> page(new ZylPagedTerrain::TerrainPage());
        RefPointer<ZylGraphics::SceneNode> node(new ZylGraphics::SceneNode());
        RefPointer<TerrainPageLoadingTask> task(
            new TerrainPageLoadingTask(nullptr, nullptr, 120, 2, 3, 4, page.get(), node.get(), 0, 0, c.lod, "terrain"));
        // Called directly rather than through the pool: the clip distances are already set on both
        // materials at this stage, before any loading has run.
        task->prepare();
        EXPECT_EQ(page->getMaterial()->getValue("nearclip").getAsFloat(), c.nearClip) << c.lod;
        EXPECT_EQ(page->getMaterial()->getValue("farclip").getAsFloat(), c.farClip) << c.lod;
        // The sea must end at the same distance as the land.
        EXPECT_EQ(task->getSea()->getMaterial()->getValue("farclip").getAsFloat(), c.farClip) << c.lod;
    }
}

TEST_F(PagedSceneFixture, MissingFilesGiveAFlatPageWithCollisionAndTheLines)
{
    RefPointer<ZylPagedTerrain::TerrainPage> page(
        dynamic_cast<ZylPagedTerrain::TerrainPage*>(env.resources().createResource("TerrainPage", "")));
    RefPointer<ZylGraphics::SceneNode> node(new ZylGraphics::SceneNode());
    RefPointer<TerrainPageLoadingTask> task(
        new TerrainPageLoadingTask(nullptr, nullptr, 120, 4, 1, 2, page.get(), node.get(), 3, -2, 0, "terrain"));
    env.pool().addTask(task.get(), ZylEngine::Base::TaskPriorityAverage);
    env.finishTasks();
    // The calls below rely on the finished load, so the test stops here if the page was not
    // attached.
    ASSERT_TRUE(task->isAttached());
    // Without a height file the page gets a flat grid of 256 samples a side.
    EXPECT_EQ(page->getResolution(), 256);
    ASSERT_NE(page->getCollisionGeometry(), nullptr);
    EXPECT_EQ(node->getRenderableCount(), 3u);
    // Each missing file is reported once, with the LOD and page given to the task. Missing files
    // are an expected case, so no line starting with "!!! " may appear.
    EXPECT_EQ(log->count("Heightmap file not found.  LOD: 0, PageX: 3, PageZ: -2"), 1);
    EXPECT_EQ(log->count("Land Texture file not found.  LOD: 0, PageX: 3, PageZ: -2"), 1);
    EXPECT_EQ(log->count("Sea Texture file not found.  LOD: 0, PageX: 3, PageZ: -2"), 1);
    EXPECT_EQ(countPrefix("!!! "), 0);
    EXPECT_EQ(countPrefix("Terrain Page Loaded in: "), 1);

    Vector3 hit, normal;
    // The task leaves the node where the caller put it, so page (3, -2) is hit at the origin's
    // coordinates here and not at an offset of its page numbers. The flat ground lies at -500,
    // which is 510 below the start of the ray.
    const ZylEngine::Math::Ray ray(Vector3(60, 10, 60), Vector3(0, -1, 0));
    ASSERT_TRUE(page->getCollisionGeometry()->intersects(node->getWorldMatrix(), ray, hit, normal, true));
    EXPECT_NEAR(hit.y, -500.0f, 1e-3);
}

TEST_F(PagedSceneFixture, TexturesLoadInTheBackground)
{
    for (const std::string& path : {ZylPagedTerrain::getLandTexturePath("terrain", 0, 1, 1),
                                     ZylPagedTerrain::getSeaTexturePath("terrain", 0, 1, 1)}) {
        // The page folders do not exist in the temporary folder yet, and the image can only be
        // saved into an existing one.
        std::filesystem::create_directories((env.folder.path() / path).parent_path());
        RefPointer<ZylGraphics::Image> image(new ZylGraphics::Image());
        // No source pixels are passed; the fill on the next line supplies them.
        image->setData(nullptr, 8, 8, 1, ZylGraphics::PixelFormat::RGB8);
        image->fill(ZylEngine::Math::Color(0.2f, 0.6f, 0.3f, 1.0f));
        image->save((env.folder.path() / path).string());
    }
    RefPointer<ZylPagedTerrain::TerrainPage> page(new ZylPagedTerrain::TerrainPage());
    RefPointer<ZylGraphics::SceneNode> node(new ZylGraphics::SceneNode());
    RefPointer<TerrainPageLoadingTask> task(
        new TerrainPageLoadingTask(nullptr, nullptr, 120, 4, 1, 2, page.get(), node.get(), 1, 1, 0, "terrain"));
    env.pool().addTask(task.get(), ZylEngine::Base::TaskPriorityAverage);
    env.finishTasks();
    // The first wait covers the page task, the second the texture loads that it starts in turn.
    env.finishTasks();
    ASSERT_NE(page->getTexture(), nullptr);
    // A texture is known to the resource manager by its file path, so the ID shows which file was
    // picked.
    EXPECT_EQ(page->getTexture()->getResourceID(), ZylPagedTerrain::getLandTexturePath("terrain", 0, 1, 1));
    EXPECT_TRUE(page->getTexture()->isLoaded());
    // The sea keeps its texture in its material, under its own path, separate from the land
    // texture.
    ZylGraphics::Texture* sea = task->getSea()->getMaterial()->getTexture("colormap");
    ASSERT_NE(sea, nullptr);
    EXPECT_EQ(sea->getResourceID(), ZylPagedTerrain::getSeaTexturePath("terrain", 0, 1, 1));
    EXPECT_EQ(countPrefix("Land Texture file not found."), 0);
    EXPECT_EQ(countPrefix("Sea Texture file not found."), 0);
}

TEST_F(PagedSceneFixture, ADamagedHeightFileFallsBackWithALine)
{
    // The header announces 100000 samples a side, but only four bytes of data follow. The loader
    // must reject this and not size its grid by the announced number.
    TerrainTest::writeFile(env.folder.path() / ZylPagedTerrain::getHeightFilePath("terrain", 0, 0, 0),
                           TerrainTest::heightFileBytes(100000, "junk"));
    RefPointer<ZylPagedTerrain::TerrainPage> page(new ZylPagedTerrain::TerrainPage());
    RefPointer<ZylGraphics::SceneNode> node(new ZylGraphics::SceneNode());
    RefPointer<TerrainPageLoadingTask> task(
        new TerrainPageLoadingTask(nullptr, nullptr, 120, 4, 1, 2, page.get(), node.get(), 0, 0, 0, "terrain"));
    env.pool().addTask(task.get(), ZylEngine::Base::TaskPriorityAverage);
    env.finishTasks();
    EXPECT_TRUE(task->isAttached());
    EXPECT_EQ(page->getResolution(), 256);
    // The line differs from the one for a missing file, so the log tells a damaged file from an
    // absent one. Only the start is compared, as more text may follow.
    EXPECT_EQ(countPrefix("Heightmap file could not be read.  LOD: 0, PageX: 0, PageZ: 0"), 1);
}

TEST_F(PagedSceneFixture, SettingsAreCheckedAndTheSceneIsLit)
{
    EXPECT_THROW(PagedClientSimulationScene{ValueMap()}, ZylEngine::Exception);
    ValueMap noPath = sceneSettings(120, 4);
    // Replaces the terrain entry inside the nested map, which removes the resource path while
    // everything else stays valid.
    noPath["scene-geometry"].getMap()["terrain"] = Variant(ValueMap());
    EXPECT_THROW(PagedClientSimulationScene{noPath}, ZylEngine::Exception);
    ValueMap notAMap = sceneSettings(120, 4);
    notAMap["scene-values"] = Variant(3);
    // A value of the wrong type must throw, but the type of the exception is left open here.
    EXPECT_ANY_THROW(PagedClientSimulationScene{notAMap});

    RefPointer<PagedClientSimulationScene> scene = makeScene();
    EXPECT_EQ(scene->getPageSize(), 120.0f);
    EXPECT_EQ(scene->getTerrainResourcePath(), "terrain");
    // The centre starts far from any page used here. Since setting the same centre again does
    // nothing, a start value of 0 would turn the first setCenterPage(0, 0) into a no-op.
    EXPECT_EQ(scene->getCenterPageX(), -100000);
    ASSERT_NE(scene->getCameraManager(), nullptr);
    ASSERT_NE(scene->getSkySceneNode(), nullptr);
    // The sky node is created by the scene but has no parent, so it is not reached through the
    // scene's node tree.
    EXPECT_EQ(scene->getSkySceneNode()->getParentSceneNode(), nullptr);
    auto* environment = scene->getGraphicsScene()->getEnvironmentSettings();
    EXPECT_NEAR(environment->globalLightAmbient.g, 0.4f, 1e-6);
    EXPECT_NEAR(environment->globalLightDirection.length(), 1.0f, 1e-5);
    EXPECT_EQ(environment->waterFogDistance, 10.0f);
    EXPECT_TRUE(env.resources().isResourceLoaded("Texture", "SceneReflection"));
    EXPECT_TRUE(env.resources().isResourceLoaded("Texture", "SceneReraction"));
    // Building a scene loads no page; that begins with the first setCenterPage.
    EXPECT_TRUE(scene->getPages().empty());
}

TEST_F(PagedSceneFixture, PageConversions)
{
    RefPointer<PagedClientSimulationScene> scene = makeScene(100, 4);
    struct Case {
        double world;
        int page;
        float local;
    };
    // Coordinates whose offset rounds onto the far edge start the next page.
    for (const Case& c : {Case{-30, -1, 70}, Case{-100, -1, 0}, Case{0, 0, 0}, Case{250, 2, 50},
                          Case{199.9999999, 2, 0}, Case{1e-6 - 2e-6, 0, 0}}) {
        int px = 0, pz = 0;
        Vector3 local;
        // The page is the floor of world / 100 and the local part is the rest: -30 gives page -1
        // and 70. In 199.9999999 the rest is 99.9999999, which becomes 100 as a float, so the
        // result has to move on to page 2 with local 0. The same value is used for X and Z to
        // check both axes at once.
        scene->convertWorldToPagePosition(c.world, 5.0, c.world, 0, px, pz, local);
        EXPECT_EQ(px, c.page) << c.world;
        EXPECT_EQ(pz, c.page) << c.world;
        EXPECT_NEAR(local.x, c.local, 1e-4) << c.world;
        // The local coordinate must stay strictly below the page size; exactly 100 would name a
        // place that belongs to the next page.
        EXPECT_LT(local.x, 100.0f) << c.world;
        EXPECT_EQ(local.y, 5.0f);
    }
    int px = 0, pz = 0;
    Vector3 local;
    // A LOD-1 page is 4 × 100 = 400 wide, so -100 lies in page -1, which starts at -400: the local
    // part is 300.
    scene->convertWorldToPagePosition(-100.0, 0.0, 0.0, 1, px, pz, local);
    EXPECT_EQ(px, -1);
    EXPECT_NEAR(local.x, 300.0f, 1e-4);

    SimulationPosition position;
    position.setLOD(0);
    position.setPageX(3);
    position.setPageZ(-2);
    position.setPosition(Vector3(95, 1, 5));
    // The position is changed in place and carried over page borders: X is 95 + 10 = 105, so page
    // 4 and 5; Z is 5 - 10 = -5, so page -3 and 95. Height has no pages and is simply added.
    scene->translateSimulationPosition("a", position, Vector3(10, 2, -10));
    EXPECT_EQ(position.getPageX(), 4);
    EXPECT_EQ(position.getPageZ(), -3);
    EXPECT_NEAR(position.getPosition().x, 5.0f, 1e-3);
    EXPECT_NEAR(position.getPosition().y, 3.0f, 1e-5);
    EXPECT_NEAR(position.getPosition().z, 95.0f, 1e-3);
    // A zero offset must not shift a position that was already normalised.
    scene->translateSimulationPosition("a", position, Vector3(0, 0, 0));
    EXPECT_EQ(position.getPageX(), 4);
    EXPECT_EQ(position.getPageZ(), -3);
}

TEST_F(PagedSceneFixture, CentreMovesLoadAndDropPages)
{
    RefPointer<PagedClientSimulationScene> scene = makeScene();
    ZylGraphics::Scene& graphics = *scene->getGraphicsScene();
    // The scene has nodes of its own before any page exists, so later counts are compared with
    // this number.
    const unsigned baseNodes = graphics.getSceneNodeCount();
    scene->setCenterPage(0, 0);
    // Two levels with 3 × 3 pages around the centre make 18. One digest request goes out for the
    // whole move, not one per page.
    EXPECT_EQ(countPrefix("Loading Page: "), 18);
    EXPECT_EQ(log->count("Loading Page: Lod: 1, X: -1, Z: -1"), 1);
    EXPECT_EQ(countPrefix("Setting Page Position."), 18);
    EXPECT_EQ(scene->getPages().size(), 18u);
    EXPECT_EQ(graphics.getSceneNodeCount(), baseNodes + 18);
    ASSERT_EQ(digests->heard.size(), 1u);
    EXPECT_EQ(terrainPageResources(), 18);

    // Objects on a page that is still loading are attached and listed.
    RefPointer<ZylGraphics::SceneNode> object(new ZylGraphics::SceneNode());
    SimulationPosition onLeft;
    onLeft.setSceneID("world");
    onLeft.setLOD(0);
    onLeft.setPageX(-1);
    onLeft.setPageZ(0);
    onLeft.setPosition(Vector3(10, 2, 30));
    // The position's LOD and page choose the parent node, and its local part becomes the node
    // position. The page entry must therefore exist as soon as the centre is set, not only when
    // its load ends.
    scene->setSceneNodePosition("rock", object.get(), onLeft);
    const auto leftKey = PagedClientSimulationScene::PageKey(0, -1, 0);
    EXPECT_EQ(object->getParentSceneNode(), scene->getPages().at(leftKey)->mSceneNode.get());
    EXPECT_EQ(object->getPosition().x, 10.0f);

    // The same centre again does nothing.
    scene->setCenterPage(0, 0);
    EXPECT_EQ(countPrefix("Loading Page: "), 18);
    EXPECT_EQ(digests->heard.size(), 1u);

    env.finishTasks();
    for (const auto& [key, page] : scene->getPages())
        EXPECT_EQ(page->mSceneNode->getRenderableCount(), 3u);

    // Weak pointers do not keep their objects alive, so they turn null only if the scene, the
    // tasks and the resource manager have all let go of the page.
    ZylEngine::Tools::WeakPointer<ZylPagedTerrain::TerrainPage> droppedPage(
        scene->getPages().at({0, -1, 0})->mTerrainPage.get());
    ZylEngine::Tools::WeakPointer<ZylGraphics::SceneNode> droppedNode(scene->getPages().at({0, -1, 0})->mSceneNode.get());
    // At LOD 0 the column at X = -1 leaves and the one at X = 2 comes in. The LOD-1 centre stays
    // 0, since 1 / 4 rounds down to 0, so that level keeps all nine pages.
    scene->setCenterPage(1, 0);
    env.finishTasks();
    env.frame();
    EXPECT_EQ(droppedNode.get(), nullptr);
    EXPECT_EQ(droppedPage.get(), nullptr);
    EXPECT_EQ(scene->getPages().size(), 18u);
    for (int z = -1; z <= 1; ++z) {
        EXPECT_EQ(scene->getPages().count({0, -1, z}), 0u) << z;
        EXPECT_EQ(scene->getPages().count({0, 2, z}), 1u) << z;
        EXPECT_EQ(scene->getPages().count({1, -1, z}), 1u) << z;
    }
    EXPECT_EQ(graphics.getSceneNodeCount(), baseNodes + 18);
    // The object survives through the test's own reference, but it must not stay attached to the
    // node of a dropped page.
    EXPECT_EQ(object->getParentSceneNode(), nullptr);
    ASSERT_EQ(digests->heard.size(), 2u);
    // LOD-1 page (1, 0) sits at 480 − 120 along X.
    EXPECT_EQ(scene->getPages().at({1, 1, 0})->mSceneNode->getPosition().x, 360.0f);
    // Nodes are placed relative to the centre page, so the page that is now the centre sits at 0.
    EXPECT_EQ(scene->getPages().at({0, 1, 0})->mSceneNode->getPosition().x, 0.0f);

    // A centre at page −1 has LOD-1 parent −1.
    scene->setCenterPage(-1, 0);
    // The parent is the floor of -1 / 4, which is -1, so LOD 1 covers X from -2 to 0. Integer
    // division would cut it to 0 and keep page 1 in place of page -2.
    EXPECT_EQ(scene->getPages().count({1, -2, 0}), 1u);
    EXPECT_EQ(scene->getPages().count({1, 1, 0}), 0u);
}

TEST_F(PagedSceneFixture, APageDroppedWhileLoadingIsNotFinished)
{
    RefPointer<PagedClientSimulationScene> scene = makeScene();
    scene->setCenterPage(0, 0);
    // No wait between the two moves, so the three pages at X = -1 are dropped while their loads
    // may be queued, running or done.
    scene->setCenterPage(1, 0);
    env.finishTasks();
    // Up to 21 loads ran; the three dropped ones fetched no texture and filled no node.
    EXPECT_GE(countPrefix("Terrain Page Loaded in: "), 18);
    EXPECT_LE(countPrefix("Terrain Page Loaded in: "), 21);
    // Textures are looked up only for pages still wanted, so this count is exact, while the number
    // of loads run depends on timing.
    EXPECT_EQ(countPrefix("Land Texture file not found."), 18);
    EXPECT_EQ(log->count("Land Texture file not found.  LOD: 0, PageX: -1, PageZ: 0"), 0);
    // Dropped pages are released over the following frames, so the resources are counted only
    // after a few of them.
    for (int i = 0; i < 3; ++i)
        env.frame();
    EXPECT_EQ(terrainPageResources(), 18);
}

TEST_F(PagedSceneFixture, DroppedPagesLeaveTheResourceManagerAlsoWhileLoading)
{
    RefPointer<PagedClientSimulationScene> scene = makeScene();
    // Moves back and forth, some before the loads end.
    for (int i = 0; i < 50; ++i) {
        // Each move after the first swaps one LOD-0 column, three pages out and three in. Over the
        // loop 18 + 49 × 3 = 165 pages are requested, so a page that is never released would show
        // in the final count.
        scene->setCenterPage(i % 2, 0);
        // Waiting only on every third pass mixes pages dropped after their load with pages dropped
        // during it.
        if (i % 3 == 0)
            env.finishTasks();
        env.frame();
    }
    env.finishTasks();
    for (int i = 0; i < 3; ++i)
        env.frame();
    EXPECT_EQ(terrainPageResources(), 18);
    for (const auto& [key, page] : scene->getPages())
        EXPECT_EQ(page->mSceneNode->getRenderableCount(), 3u);
}

TEST_F(PagedSceneFixture, RaysHitTheLoadedGroundOfTheNearestPage)
{
    // Only the nine LOD-0 pages get files, and they must be written before setCenterPage starts
    // the loads. The LOD-1 pages find none and become flat ground.
    for (int x = -1; x <= 1; ++x)
        for (int z = -1; z <= 1; ++z)
            TerrainTest::writeFile(env.folder.path() / ZylPagedTerrain::getHeightFilePath("terrain", 0, x, z),
                                   TerrainTest::heightFileBytes(18, TerrainTest::heightBlock(slopeGrid(18, 1.0f))));
    RefPointer<PagedClientSimulationScene> scene = makeScene();
    scene->setCenterPage(0, 0);
    Vector3 hit(7, 7, 7), normal;
    // Nothing is tested before the loads end.
    EXPECT_FALSE(scene->intersects(ZylEngine::Math::Ray(Vector3(60, 1000, 60), Vector3(0, -1, 0)), hit, normal, true));
    // A miss leaves the caller's hit point untouched, which the preset 7 makes visible.
    EXPECT_EQ(hit.x, 7.0f);
    env.finishTasks();

    // Grid of 18: 16 drawn samples over 120, sample k at (k − 1) · 8 with height k.
    ASSERT_TRUE(scene->intersects(ZylEngine::Math::Ray(Vector3(60, 1000, 60), Vector3(0, -1, 0)), hit, normal, true));
    EXPECT_NEAR(hit.x, 60.0f, 1e-3);
    // The 16 drawn samples span 15 steps of 120 / 15 = 8, so X = 60 falls halfway between samples
    // 8 and 9, at height 8.5.
    EXPECT_NEAR(hit.y, 60.0f / 8.0f + 1.0f, 1e-3);
    // The LOD-1 pages lie under the LOD-0 ones at −500; nearest picks the ground above.
    EXPECT_GT(hit.y, 0.0f);
    // X = -60 is local 60 in page (-1, 0), which has the same slope, so the height is 8.5 again.
    // This shows that the node position enters the test.
    ASSERT_TRUE(scene->intersects(ZylEngine::Math::Ray(Vector3(-60, 1000, 60), Vector3(0, -1, 0)), hit, normal, true));
    EXPECT_NEAR(hit.y, 60.0f / 8.0f + 1.0f, 1e-3);
    EXPECT_FALSE(scene->intersects(ZylEngine::Math::Ray(Vector3(60, 1000, 60), Vector3(0, 1, 0)), hit, normal, true));
    // A level ray from far outside the pages meets the rising ground of page (−1, 0) at
    // height 5, 32 units into it.
    ASSERT_TRUE(scene->intersects(ZylEngine::Math::Ray(Vector3(-500, 5, 60), Vector3(1, 0, 0)), hit, normal, true));
    // Height 5 belongs to sample 5, at (5 - 1) × 8 = 32 from the page edge at -120, hence -88.
    // Before that the ground is lower than the ray, and the flat LOD-1 ground lies far below it.
    EXPECT_NEAR(hit.x, -88.0f, 1e-2);
    EXPECT_NEAR(hit.y, 5.0f, 1e-3);
    // The last argument must make no difference to this hit.
    ASSERT_TRUE(scene->intersects(ZylEngine::Math::Ray(Vector3(-500, 5, 60), Vector3(1, 0, 0)), hit, normal, false));
    EXPECT_NEAR(hit.x, -88.0f, 1e-2);
}

TEST_F(PagedSceneFixture, FarPagesKeepTheirOwnKeys)
{
    // Page (0, 1, 0) and page (0, 0, 1000) are different pages, however far apart.
    RefPointer<PagedClientSimulationScene> scene = makeScene();
    scene->setCenterPage(0, 0);
    // No page of the old area is in the new one at either level, so all 18 are replaced in one
    // move, without waiting for the first loads.
    scene->setCenterPage(0, 1000);
    ASSERT_EQ(scene->getPages().size(), 18u);
    for (const auto& [key, page] : scene->getPages()) {
        const auto& [lod, x, z] = key;
        EXPECT_LE(std::abs(x), 1);
        // The LOD-1 centre follows as 1000 / 4 = 250, so its pages run from 249 to 251 along Z.
        EXPECT_LE(std::abs(z - (lod == 0 ? 1000 : 250)), 1) << lod << " " << x << " " << z;
    }
    // The key has to compare level, X and Z separately. Packed into one number as X × 1000 + Z,
    // pages (1, 0) and (0, 1000) would both become 1000, and the old page would pass for the new
    // one.
    EXPECT_EQ(scene->getPages().count({0, 0, 1000}), 1u);
    EXPECT_EQ(scene->getPages().count({0, 1, 0}), 0u);
}
