/*
 * Loads a terrain set from disk through the loader and worker threads, then checks the page
 * objects, the logged texture messages and the image files themselves. The collision flag, the
 * scene and the load callback are set before the scene is centred on a page, and the pages are
 * looked at only after the tasks are finished. A ray cast straight down checks the ground height
 * last.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "TerrainTestSupport.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Scene/PagedSceneXZ.h"
#include "ZylPagedTerrain/PagedTerrain.h"
#include "ZylPagedTerrain/TerrainLoader.h"

using namespace ZylPagedTerrain;
using ZylEngine::Math::Ray;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;

// The pages zyl-terrain writes during the build: two levels around the origin.
TEST(TerrainTestSet, BothLevelsLoadWithTheirTextures)
{
    const std::filesystem::path root = ZYL_TEST_BINARY_DIR "/terrain-testset";
    ASSERT_TRUE(std::filesystem::exists(root / "lod-0/height/2_-2_.data"));
    // Declared before the scene and the terrain, so it is destroyed after their pointers are
    // released.
    TerrainTest::TerrainEnvironment env;
    env.resources().addSource(new ZylEngine::IO::FileResourceManagerSource("testset", root.parent_path().string()));
    RefPointer<ZylGraphics::PagedSceneXZ> scene(new ZylGraphics::PagedSceneXZ());
    scene->intitialize(120.0f, 2, 2, 1, false);
    RefPointer<PagedTerrain> terrain(new PagedTerrain());
    terrain->setBasicCollisionEnabled(true);
    terrain->attachToScene(scene.get(), nullptr, false);
    terrain->setLoadCallback(new TerrainLoader("terrain-testset", terrain.get()));
    scene->setCenterPage(0, 0, true);
    env.finishTasks();
    ASSERT_EQ(terrain->getPages().size(), 18u);
    for (const auto& [key, page] : terrain->getPages()) {
        EXPECT_EQ(page->getResolution(), 40) << key;
        EXPECT_NE(page->getTexture(), nullptr) << key;
    }
    int found = 0, missing = 0;
    for (const std::string& line : env.messages()) {
        found += line.rfind("!!! Land Texture file found.", 0) == 0 || line.rfind("!!! Sea Texture file found.", 0) == 0;
        missing += line.find("NOT found") != std::string::npos;
    }
    // 18 pages, nine for each of the two levels, with one land and one sea message apiece: 18 × 2
    // = 36.
    EXPECT_EQ(found, 36);
    EXPECT_EQ(missing, 0);
    // The land is painted from the colour map: its texels vary and none of the pages is blank.
    for (const char* file : {"lod-0/texture/land/0_0.jpg", "lod-1/texture/land/-1_1.jpg"}) {
        SCOPED_TRACE(file);
        ZylGraphics::Image land;
        land.open((root / file).string());
        ASSERT_GT(land.getWidth(), 0);
        std::set<int> greens;
        double red = 0.0, green = 0.0;
        for (int y = 0; y < land.getHeight(); ++y)
            for (int x = 0; x < land.getWidth(); ++x) {
                const ZylEngine::Math::Color c = land.getPixel(x, y);
                // Greens are counted in steps of 1/32, so 0.50 and 0.51 both fall into step 16 and
                // slight noise does not pass as variety.
                greens.insert(int(c.g * 32.0f));
                red += c.r;
                green += c.g;
            }
        EXPECT_GE(greens.size(), 6u) << "the texels hardly vary";
        EXPECT_LT(red, green) << "the land is not the ground's green";
    }
    // The noise stays within its height of the offset.
    Vector3 hit, normal;
    ASSERT_TRUE(terrain->intersects(Ray(Vector3(10, 1000, 20), Vector3(0, -1, 0)), hit, normal, true));
    // With the margin of 10 on both ends, a hit between -100 and 120 passes.
    EXPECT_GT(hit.y, -90.0f - 10.0f);
    EXPECT_LT(hit.y, 110.0f + 10.0f);
    terrain->detatchFromScene();
}
