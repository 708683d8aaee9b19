/*
 * Tests the loading of terrain pages from height files, up to rays that hit the loaded ground. The
 * fixture joins a scene, a terrain and a TerrainLoader. A test writes page files into the
 * environment's folder, moves the scene's centre page, which makes the terrain enter pages and
 * queue loads, and calls finishTasks() before it looks at loaded pages. Checks between those two
 * calls concern pages whose load has not been waited for. The last two tests check the
 * registration of the library, once built in and once as a plugin.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <random>

#include "TerrainTestSupport.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/ExtensionManager.h"
#include "ZylPagedTerrain/TerrainGeneratorLayer.h"
#include "ZylGraphics/Scene/PagedSceneXZ.h"
#include "ZylPagedTerrain/PagedTerrain.h"
#include "ZylPagedTerrain/TerrainLoader.h"
#include "ZylPagedTerrain/TerrainPageFiles.h"
#include "ZylPagedTerrain/ZylPagedTerrainExtension.h"

using namespace ZylPagedTerrain;
using ZylEngine::Math::Ray;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;
using TerrainTest::heightBlock;
using TerrainTest::heightFileBytes;

namespace {

constexpr float PageSize = 120.0f;
constexpr int Resolution = 34;

/// Ground height at a world point, smooth across page edges.
float ground(double x, double z) { return static_cast<float>(std::sin(x * 0.02) * 20.0 + std::cos(z * 0.03) * 10.0); }

// Heights for page (px, pz), row by row, with one border sample beyond each edge. Samples 1 and n
// - 2 lie on the page's edges, which leaves n - 3 cells between them. With n = 34 and size 120 the
// spacing is 120 / 31 ≈ 3.87: sample 1 is at 0, sample 32 at 120, sample 33 at 123.87.
// Neighbouring pages thus agree along their common edge.
std::vector<float> pageGrid(int px, int pz, int n = Resolution, float size = PageSize)
{
    std::vector<float> heights(static_cast<size_t>(n) * n);
    const double spacing = size / double(n - 3);
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
            heights[z * n + x] = ground(px * size + (x - 1) * spacing, pz * size + (z - 1) * spacing);
    return heights;
}

class PagedTerrainLoadingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene = new ZylGraphics::PagedSceneXZ();
        // One level of detail and a radius of one page, so a centre page brings a block of 3 × 3
        // pages.
        scene->intitialize(PageSize, 2, 1, 1, false);
        terrain = new PagedTerrain();
        terrain->setBasicCollisionEnabled(true);
        terrain->attachToScene(scene.get(), nullptr, false);
        terrain->setLoadCallback(new TerrainLoader("terrain", terrain.get()));
    }
    // Detaching comes first, so that loads still queued find their pages unwanted. They then run
    // to their end while the test still holds the scene they were made for.
    void TearDown() override
    {
        terrain->detatchFromScene();
        terrain.release();
        env.finishTasks();
        scene.release();
    }

    void writePage(int lod, int x, int z, const std::string& bytes)
    {
        TerrainTest::writeFile(env.folder.path() / getHeightFilePath("terrain", lod, x, z), bytes);
    }

    static std::string pageText(int x, int z) { return "  LOD: 0, PageX: " + std::to_string(x) + ", PageZ: " + std::to_string(z); }

    TerrainTest::TerrainEnvironment env;
    RefPointer<ZylGraphics::PagedSceneXZ> scene;
    RefPointer<PagedTerrain> terrain;
};

} // namespace

TEST_F(PagedTerrainLoadingTest, NinePagesLoadOnWorkersAndRaysLandOnTheGround)
{
    for (int z = -1; z <= 1; ++z)
        for (int x = -1; x <= 1; ++x)
            writePage(0, x, z, heightFileBytes(Resolution, heightBlock(pageGrid(x, z))));
    TerrainTest::writeFile(env.folder.path() / getLandTexturePath("terrain", 0, 0, 0), "picture");
    scene->setCenterPage(0, 0, true);
    // The entries exist as soon as the pages are asked for; owners and geometry are checked after
    // the loads have ended.
    EXPECT_EQ(terrain->getPages().size(), 9u);
    env.finishTasks();

    EXPECT_EQ(scene->getSceneNodeCount(), 9u);
    for (const auto& [key, page] : terrain->getPages()) {
        EXPECT_NE(page->getOwner(), nullptr) << key;
        EXPECT_EQ(page->getResolution(), Resolution) << key;
        ZylGraphics::SceneNode::RenderableList renderables;
        page->getOwner()->getRenderables(renderables);
        EXPECT_EQ(renderables.size(), 3u) << key;
    }
    EXPECT_EQ(env.countLines("Heightmap file found." + pageText(-1, 1)), 1);
    EXPECT_EQ(env.countLines("!!! Land Texture file found." + pageText(0, 0)), 1);
    EXPECT_EQ(env.countLines("!!! Land Texture file NOT found." + pageText(0, 0)), 0);
    EXPECT_EQ(env.countLines("!!! Land Texture file found." + pageText(1, 0)), 0);
    EXPECT_EQ(env.countLines("!!! Land Texture file NOT found." + pageText(1, 0)), 1);
    EXPECT_EQ(env.countLines("!!! Sea Texture file NOT found." + pageText(1, 0)), 1);

    // Downward rays over the whole 3 × 3 area, negative pages and the far strips included.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> along(-PageSize, 2 * PageSize);
    const double spacing = PageSize / double(Resolution - 3);
    for (int i = 0; i < 200; ++i) {
        double x = along(random), z = along(random);
        // Each tenth ray is set by hand into the outermost cells, which random points seldom hit:
        // x = 240 - 0.3 · 3.87 ≈ 238.84 is in the last column of page 1, and z starts near -119.23
        // in the first row of page -1.
        if (i % 10 == 0) {
            x = 2 * PageSize - spacing * 0.3;
            z = -PageSize + spacing * 0.2 + (i / 10) * 7.0;
        }
        Vector3 hit, normal;
        ASSERT_TRUE(terrain->intersects(Ray(Vector3(float(x), 500.0f, float(z)), Vector3(0, -1, 0)), hit, normal, true))
            << x << ", " << z;
        // The cell around the point. A page is exactly 31 spacings wide, so one grid fits all
        // pages, and floor keeps it right below zero: z = -1 falls into the cell from -3.87 to 0.
        // However the cell is split into triangles, the hit lies between its lowest and highest
        // corner.
        const double cx = std::floor(x / spacing) * spacing, cz = std::floor(z / spacing) * spacing;
        const float corners[] = {ground(cx, cz), ground(cx + spacing, cz), ground(cx, cz + spacing),
                                 ground(cx + spacing, cz + spacing)};
        EXPECT_GE(hit.y, *std::min_element(corners, corners + 4) - 1e-2f) << x << ", " << z;
        EXPECT_LE(hit.y, *std::max_element(corners, corners + 4) + 1e-2f) << x << ", " << z;
    }
    // At grid samples the ground is the stored height.
    for (int i = 0; i < 20; ++i) {
        // Whole multiples of the spacing, from -20 to 37 in x, cross pages -1, 0 and 1. No
        // interpolation takes part there, hence the narrower tolerance.
        const double x = (i * 3 - 20) * spacing, z = (i * 2 - 10) * spacing;
        Vector3 hit, normal;
        ASSERT_TRUE(terrain->intersects(Ray(Vector3(float(x), 500.0f, float(z)), Vector3(0, -1, 0)), hit, normal, true));
        EXPECT_NEAR(hit.y, ground(x, z), 2e-3f);
    }
}

TEST_F(PagedTerrainLoadingTest, MissingAndHostileHeightFilesGiveTheFallbackGrid)
{
    const std::string good = heightFileBytes(Resolution, heightBlock(pageGrid(0, 0)));
    // Overwrites the two leading integers of a good file: the resolution in bytes 0 to 3 and the
    // size of the compressed block in bytes 4 to 7. The block from byte 8 on stays intact, so a
    // refusal comes from the integers alone.
    auto withInts = [&](int32_t n, int32_t c) {
        std::string bytes = good;
        std::memcpy(bytes.data(), &n, 4);
        std::memcpy(bytes.data() + 4, &c, 4);
        return bytes;
    };
    // The header and the first four bytes of the block stay as they are and the rest is inverted,
    // so the sizes look right and the damage lies in the compressed data.
    std::string corrupt = good;
    for (size_t i = 12; i < corrupt.size(); ++i)
        corrupt[i] = static_cast<char>(~corrupt[i]);
    const int32_t blockSize = int32_t(good.size() - 8);
    // Page (0, 0) has no file at all.
    writePage(0, -1, -1, withInts(100000, blockSize));
    // Resolution 3 would leave 3 - 3 = 0 cells between the page's edges.
    writePage(0, 0, -1, withInts(3, blockSize));
    writePage(0, 1, -1, withInts(Resolution, -5));
    writePage(0, -1, 0, withInts(Resolution, blockSize + 100));
    writePage(0, 1, 0, corrupt);
    writePage(0, -1, 1, withInts(5, blockSize)); // inflates past 6 · 5²
    writePage(0, 0, 1, good.substr(0, 4));
    writePage(0, 1, 1, heightFileBytes(Resolution, heightBlock(pageGrid(1, 1))));

    scene->setCenterPage(0, 0, true);
    env.finishTasks();
    EXPECT_EQ(env.countLines("!!! Heightmap file NOT found." + pageText(0, 0)), 1);
    int fallbacks = 0;
    for (const auto& [key, page] : terrain->getPages()) {
        ASSERT_NE(page->getOwner(), nullptr) << key;
        if (key == "0:1:1") {
            EXPECT_EQ(page->getResolution(), Resolution);
            continue;
        }
        ++fallbacks;
        EXPECT_EQ(page->getResolution(), FallbackPageResolution) << key;
        EXPECT_EQ(page->getRenderOp().vertexCount, 254 * 254) << key;
    }
    // One page without a file and seven with unusable ones. The intact page 0:1:1 among them shows
    // that bad neighbours do not spoil a good load.
    EXPECT_EQ(fallbacks, 8);
    int unreadable = 0;
    for (const std::string& line : env.messages())
        unreadable += line.rfind("!!! Heightmap file could not be read.", 0) == 0 ? 1 : 0;
    EXPECT_EQ(unreadable, 7);

    // The fallback is flat at -500 with collision to its far edge.
    for (float x : {1.0f, 60.0f, 119.9f})
        for (float z : {0.5f, 119.95f}) {
            Vector3 hit, normal;
            ASSERT_TRUE(terrain->intersects(Ray(Vector3(x, 10, z), Vector3(0, -1, 0)), hit, normal, true)) << x << ", " << z;
            EXPECT_FLOAT_EQ(hit.y, -500.0f);
        }
}

TEST_F(PagedTerrainLoadingTest, PagesLeavingDuringTheirLoadAreDroppedAndLeaveTheManager)
{
    for (int z = -1; z <= 1; ++z)
        for (int x = -1; x <= 1; ++x)
            writePage(0, x, z, heightFileBytes(Resolution, heightBlock(pageGrid(x, z))));
    scene->setCenterPage(0, 0, true);
    // Every page leaves before any load has ended.
    scene->setCenterPage(10, 10, false);
    // Nine old pages, kept until their loads end, and nine new ones around (10, 10). After the
    // tasks only the new ones remain and have nodes.
    EXPECT_EQ(terrain->getPages().size(), 18u);
    env.finishTasks();
    EXPECT_EQ(terrain->getPages().size(), 9u);
    EXPECT_EQ(scene->getSceneNodeCount(), 9u);
    for (const auto& [key, page] : terrain->getPages()) {
        int x = 0;
        EXPECT_EQ(std::sscanf(key.c_str(), "0:%d:", &x), 1) << key;
        EXPECT_GE(x, 9) << key;
    }

    // Back and forth: the manager keeps no page nobody holds.
    for (int i = 0; i < 6; ++i) {
        // The blocks around x = 0 and x = 10 share no page, so each turn replaces all nine.
        scene->setCenterPage(i % 2 ? 10 : 0, 0, false);
        env.finishTasks();
        env.frame();
    }
    env.resources().cleanup(true);
    EXPECT_EQ(env.resources().getResourcesByClassName("TerrainPage").size(), terrain->getPages().size());
    terrain->detatchFromScene();
    env.resources().cleanup(true);
    EXPECT_EQ(env.resources().getResourcesByClassName("TerrainPage").size(), 0u);
    EXPECT_EQ(scene->getSceneNodeCount(), 0u);
}

TEST_F(PagedTerrainLoadingTest, DriverBookkeeping)
{
    // A second report of a known page asks nothing; unloading a loading page keeps it until
    // its load ends; a cancelled load leaves no entry.
    scene->setCenterPage(0, 0, true);
    // A copy of the map with its own references. The first page stays alive through it, so the
    // pointer comparison below cannot be fooled by a new page at the same address.
    const auto pages = terrain->getPages();
    terrain->onLoadPage(*scene, 0, 0, 0);
    EXPECT_EQ(terrain->getPages().size(), 9u);
    EXPECT_EQ(terrain->getPages().at("0:0:0").get(), pages.at("0:0:0").get());
    terrain->onUnloadPage(*scene, 0, 0, 0);
    EXPECT_EQ(terrain->getPages().count("0:0:0"), 1u);
    terrain->onLoadPage(*scene, 0, 0, 0); // wanted again before the load ended: it stays
    env.finishTasks();
    EXPECT_EQ(terrain->getPages().count("0:0:0"), 1u);
    EXPECT_NE(terrain->getPages().at("0:0:0")->getOwner(), nullptr);

    RefPointer<TerrainPage> lonely(new TerrainPage());
    terrain->onPageLoadEnded(lonely.get(), 0, 0, 0, false); // not the page of that key: ignored
    EXPECT_EQ(terrain->getPages().count("0:0:0"), 1u);

    // A load that ends without its page in the scene (cancelled or failed) leaves no entry, so
    // the next report asks again.
    TerrainPage* loaded = terrain->getPages().at("0:1:1").get();
    // The page is already in the scene, so reporting its load as failed must also take its node
    // out: 9 nodes become 8, and the new request brings the ninth back.
    terrain->onPageLoadEnded(loaded, 1, 1, 0, false);
    EXPECT_EQ(terrain->getPages().count("0:1:1"), 0u);
    EXPECT_EQ(scene->getSceneNodeCount(), 8u);
    terrain->onLoadPage(*scene, 1, 1, 0);
    EXPECT_EQ(terrain->getPages().count("0:1:1"), 1u);
    env.finishTasks();
    EXPECT_EQ(scene->getSceneNodeCount(), 9u);

    // Keys in string order: 0:-1:-1 first.
    EXPECT_EQ(terrain->getPages().begin()->first, "0:-1:-1");

    // Both start away from zero, so the checks after the miss prove that intersects() clears them
    // itself.
    Vector3 hit(1, 1, 1), normal(1, 1, 1);
    RefPointer<PagedTerrain> empty(new PagedTerrain());
    EXPECT_FALSE(empty->intersects(Ray(Vector3(0, 10, 0), Vector3(0, -1, 0)), hit, normal, true));
    EXPECT_EQ(hit, Vector3(0, 0, 0));
    EXPECT_EQ(normal, Vector3(0, 0, 0));
    empty->detatchFromScene();
    EXPECT_FALSE(empty->getAttached());
}

TEST_F(PagedTerrainLoadingTest, DetachingWhilePagesLoadLeavesNoPageNode)
{
    scene->setCenterPage(0, 0, true);
    ASSERT_EQ(terrain->getPages().size(), 9u);
    terrain->detatchFromScene();
    env.finishTasks();
    EXPECT_EQ(scene->getSceneNodeCount(), 0u);

    // Detached and attached again before the loads end: only the pages of the new attachment
    // are placed, each once.
    terrain->attachToScene(scene.get(), nullptr, false);
    scene->setCenterPage(5, 5, true);
    // Loads around (5, 5) may still be running when the terrain returns to the same scene, so the
    // scene alone does not tell whether a load is still wanted. Nine nodes, not more, show that
    // the stale ones were dropped.
    terrain->detatchFromScene();
    terrain->attachToScene(scene.get(), nullptr, false);
    scene->setCenterPage(0, 0, true);
    env.finishTasks();
    EXPECT_EQ(scene->getSceneNodeCount(), 9u);
    EXPECT_EQ(terrain->getPages().size(), 9u);
    for (const auto& [key, page] : terrain->getPages())
        EXPECT_NE(page->getOwner(), nullptr) << key;
}

// With 2 child pages per side and a radius of 3 pages, level 0 reaches 3 · 120 = 360 and level 1
// reaches 3 · 240 = 720. Level 1 starts where level 0 ends, so there is neither overlap nor gap,
// and the last level has no far limit. prepare() alone is enough to set up the materials.
TEST_F(PagedTerrainLoadingTest, ClipDistancesOfTheMaterials)
{
    RefPointer<ZylGraphics::PagedSceneXZ> lods(new ZylGraphics::PagedSceneXZ());
    lods->intitialize(PageSize, 2, 3, 3, false);
    RefPointer<TerrainPage> near(new TerrainPage()), middle(new TerrainPage()), far(new TerrainPage());
    RefPointer<LoadTerrainPageTask> t0(new LoadTerrainPageTask(lods.get(), nullptr, terrain.get(), near.get(), 0, 0, 0, "x"));
    RefPointer<LoadTerrainPageTask> t1(new LoadTerrainPageTask(lods.get(), nullptr, terrain.get(), middle.get(), 0, 0, 1, "x"));
    RefPointer<LoadTerrainPageTask> t2(new LoadTerrainPageTask(lods.get(), nullptr, terrain.get(), far.get(), 0, 0, 2, "x"));
    t0->prepare();
    t1->prepare();
    t2->prepare();
    EXPECT_EQ(near->getMaterial()->getValue("nearclip").getAsFloat(), 0.0f);
    EXPECT_EQ(near->getMaterial()->getValue("farclip").getAsFloat(), 360.0f);
    EXPECT_EQ(middle->getMaterial()->getValue("nearclip").getAsFloat(), 360.0f);
    EXPECT_EQ(middle->getMaterial()->getValue("farclip").getAsFloat(), 720.0f);
    EXPECT_EQ(far->getMaterial()->getValue("farclip").getAsFloat(), FLT_MAX);
    EXPECT_EQ(t1->getSeaMaterial()->getValue("nearclip").getAsFloat(), 360.0f);
    EXPECT_EQ(t2->getSea()->getTerrainPage(), far.get());
}

TEST_F(PagedTerrainLoadingTest, LoaderOfAGoneDriverQueuesNothing)
{
    RefPointer<PagedTerrain> gone(new PagedTerrain());
    RefPointer<TerrainLoader> loader(new TerrainLoader("terrain", gone.get()));
    // Drops the last reference to the terrain. The loader must not keep it alive but notice that
    // it is gone, and then return null without a task in the pool.
    gone.release();
    EXPECT_EQ(loader->onLoadPage(*scene, 0, 0, 0, nullptr), nullptr);
    EXPECT_EQ(env.pool().getTaskCount(ZylEngine::Base::TaskPriorityBackground, ZylEngine::Base::TaskPriorityUrgent), 0);
}

TEST(PagedTerrainLibrary, RegistersPagesAndItsMediaSource)
{
    TerrainTest::TerrainEnvironment env(1);
    auto& factory = ZylEngine::Services::ClassFactory::Get();
    // Nothing in this test registers the library; setting up the environment has already done so.
    RefPointer<ZylEngine::Base::RefCounted> page(factory.createObject("TerrainPage", ZylEngine::Tools::ValueMap()));
    EXPECT_NE(dynamic_cast<TerrainPage*>(page.get()), nullptr);
    EXPECT_NE(env.resources().getSource(MediaSourceID), nullptr);
    EXPECT_TRUE(env.logged("   Adding ZylPagedTerrain Resource Factories..."));
    EXPECT_TRUE(env.logged("  Adding ZylPagedTerrain Media Directory"));
    RefPointer<ZylPagedTerrainExtension> extension(new ZylPagedTerrainExtension());
    EXPECT_STREQ(extension->getName(), "ZylPagedTerrain");
    EXPECT_STREQ(extension->getVersion(), "1.0");
}

TEST(PagedTerrainLibrary, LoadsAsAPlugin)
{
    TerrainTest::TerrainEnvironment env(1);
    auto* manager = new ZylEngine::Services::ExtensionManager();
    env.core().addService("ExtensionManager", manager);
    manager->loadExtension("libZylPagedTerrain.so", ZylEngine::Tools::ValueMap());
    ZylEngine::Base::Extension* extension = manager->getExtension("ZylPagedTerrain");
    ASSERT_NE(extension, nullptr);
    EXPECT_STREQ(extension->getDescription(), "Provides a paged terrain that can be endlessly extended in any direction.");
    EXPECT_STREQ(extension->getAuthor(), "Halvern Inc.");
    auto& factory = ZylEngine::Services::ClassFactory::Get();
    for (const char* name : {"TerrainPage", "ColorMapTerrainGeneratorLayer", "HeightMapTerrainGeneratorLayer",
                             "FractalNoiseTerrainGeneratorLayer"}) {
        RefPointer<ZylEngine::Base::RefCounted> made(factory.createObject(name, ZylEngine::Tools::ValueMap()));
        EXPECT_NE(made.get(), nullptr) << name;
        // TerrainPage is no layer, so the cast gives null and skips it; for the three layers the
        // class name has to equal the factory name.
        if (auto* layer = dynamic_cast<TerrainGeneratorLayer*>(made.get())) {
            EXPECT_EQ(layer->getClassName(), name);
        }
    }
}
