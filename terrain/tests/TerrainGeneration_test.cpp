/*
 * Tests the generation of terrain pages from a sampler: the mapping from grid and texels to
 * generator points, the tasks that fill a page in memory, and the task that writes pages to disk.
 * Some tests call prepare(), run() and cleanup() directly on one task, others let the pool run the
 * tasks and wait with finishTasks(). The sampler itself serves as the reference for vertices, for
 * rays and for exported pages read back through TerrainLoader.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <random>

#include "TerrainTestSupport.h"
#include "ZylEngine/IO/Compressor.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Tools/Buffer.h"
#include "ZylEngine/Math/UnitOfMeasure.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylGraphics/Scene/PagedSceneXZ.h"
#include "ZylPagedTerrain/FractalNoiseLayer.h"
#include "ZylPagedTerrain/TerrainGeneration.h"
#include "ZylPagedTerrain/TerrainLoader.h"
#include "ZylPagedTerrain/TerrainPageFiles.h"

using namespace ZylPagedTerrain;
using ZylEngine::Math::Color;
using ZylEngine::Math::Meters;
using ZylEngine::Math::Ray;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;
namespace fs = std::filesystem;

namespace {

constexpr float PageSize = 120.0f;

/// Red and blue carry the world point, so texels show where they were sampled.
class PositionColour : public TerrainGeneratorColorLayer {
public:
    std::string getClassName() const override { return "PositionColour"; }
    bool sample(float, const Vector3&, double x, double z, Color& colour) const override
    {
        // Divided by 100 because the area test spans 0 to 100, so its edges give no colour and
        // full colour.
        colour = Color(static_cast<float>(x / 100.0), 0.0f, static_cast<float>(z / 100.0), 1.0f);
        return true;
    }
};

/// The height is the generator's x coordinate.
class XHeight : public TerrainGeneratorHeightLayer {
public:
    std::string getClassName() const override { return "XHeight"; }
    bool sample(double x, double, float& height) const override
    {
        height = static_cast<float>(x);
        return true;
    }
};

// Counts the reports of finished pages; the count is read once finishTasks() has returned.
class CountingComplete : public TerrainGenerationCompleteCallback {
public:
    void onLoadPage(ZylGraphics::PagedSceneXZ&, int, int, int) override { ++loads; }
    int loads = 0;
};

RefPointer<TerrainGenerationSampler> noiseSampler(int r, int t)
{
    RefPointer<TerrainGenerationSampler> sampler(new TerrainGenerationSampler(r, 0.0f, t, Color(0.3f, 0.6f, 0.2f, 1)));
    RefPointer<FractalNoiseTerrainGeneratorLayer> noise(
        new FractalNoiseTerrainGeneratorLayer(new Meters(100.0f), new Meters(0.0f), 0.5f, TerrainBlendSet));
    sampler->addLandHeightsLayer(noise.get());
    return sampler;
}

class TerrainGenerationTest : public ::testing::Test {
protected:
    TerrainTest::TerrainEnvironment env;
};

} // namespace

// Arguments are texel, texture size and grid size r. The texels spread over the r - 3 cells
// between the page's edges, so the first reads sample 1, the last sample r - 2, and the border
// samples are left out: texel 31 of 32 on a grid of 40 gives 1 + 37 = 38, texel 1 of 2 on a grid
// of 6 gives 1 + 3 = 4.
TEST(TerrainGenerationMapping, TexelsReadTheirOwnGridSample)
{
    EXPECT_EQ(texelGridSample(0, 32, 40), 1);
    EXPECT_EQ(texelGridSample(31, 32, 40), 38);
    EXPECT_EQ(texelGridSample(1, 3, 6), 1 + 2); // u = 0.5 of 3 cells rounds to 2 (1.5 away from zero)
    EXPECT_EQ(texelGridSample(1, 2, 6), 4);
}

TEST(TerrainGenerationMapping, HeightFileOfAGrid)
{
    const int r = 4;
    std::vector<float> heights(16);
    // All 16 heights differ, so swapped rows and columns would show, and halves are exact in a
    // float, so the values can be compared for equality.
    for (int i = 0; i < 16; ++i)
        heights[i] = float(i) - 4.5f;
    std::vector<Vector3> normals(16, Vector3(0, 1, 0));
    // The input is row by row, which makes this index 6, while the file stores it as entry 9; a
    // missing transposition would show.
    normals[1 * 4 + 2] = Vector3(1, 0, -1); // column 2, row 1
    const std::string bytes = makeHeightFile(r, heights, normals);
    std::vector<float> read;
    int resolution = 0;
    ZylEngine::IO::MemoryStream stream(bytes.data(), long(bytes.size()));
    readHeightFile(stream, read, resolution);
    EXPECT_EQ(resolution, 4);
    EXPECT_EQ(read, heights);

    ZylEngine::Tools::Buffer block, inflated;
    block.append(bytes.data() + 8, unsigned(bytes.size() - 8));
    ZylEngine::IO::Compressor().decompress(block, inflated);
    // 16 heights of 4 bytes, then 16 normals of 2 bytes for x and z: 64 + 32 = 96. A component
    // from -1 to 1 becomes 0 to 255, so 0 gives 127.5, cut to 127.
    ASSERT_EQ(inflated.getSize(), 16u * 4u + 16u * 2u);
    const unsigned char* normalBytes = inflated.get() + 64;
    EXPECT_EQ(normalBytes[0], 127);
    EXPECT_EQ(normalBytes[1], 127);
    // Column by column: column 2, row 1 is entry 2 · 4 + 1.
    EXPECT_EQ(normalBytes[(2 * 4 + 1) * 2], 255);
    EXPECT_EQ(normalBytes[(2 * 4 + 1) * 2 + 1], 0);
}

TEST_F(TerrainGenerationTest, GeneratedPagesFollowTheSamplerAndLeaveTheManager)
{
    RefPointer<ZylGraphics::PagedSceneXZ> scene(new ZylGraphics::PagedSceneXZ());
    scene->intitialize(PageSize, 2, 1, 1, false);
    RefPointer<PagedTerrain> terrain(new PagedTerrain());
    terrain->setBasicCollisionEnabled(true);
    terrain->attachToScene(scene.get(), nullptr, false);
    RefPointer<TerrainGenerationSampler> sampler = noiseSampler(18, 16);
    RefPointer<CountingComplete> complete(new CountingComplete());
    terrain->setLoadCallback(new TerrainGenerationCallback(scene.get(), terrain.get(), sampler.get(), complete.get()));
    // Counted first, since other textures may already be in the manager; the nine pages then add
    // nine.
    const size_t texturesBefore = env.resources().getResourcesByClassName("Texture").size();
    scene->setCenterPage(0, 0, true);
    env.finishTasks();
    EXPECT_EQ(complete->loads, 9);
    EXPECT_EQ(scene->getSceneNodeCount(), 9u);
    EXPECT_EQ(env.resources().getResourcesByClassName("Texture").size(), texturesBefore + 9);

    const TerrainPage& page = *terrain->getPages().at("0:-1:1");
    ASSERT_NE(page.getTexture(), nullptr);
    EXPECT_EQ(page.getMaterial()->getValue("farclip").getAsFloat(), FLT_MAX);
    // Every sample of the grid, the border rows and columns beyond the page's edges too.
    for (int z = 0; z < 18; ++z)
        for (int x = 0; x < 18; ++x) {
            float expected = 0.0f;
            // A grid of 18 has 15 cells, so column 1 is at -1 and column 16 at 0, the page's
            // edges, while columns 0 and 17 lie 1 / 15 beyond them. Rows 1 to 16 run from 1 to 2
            // in the same way.
            sampler->sampleLandHeight((x - 1) / 15.0 - 1.0, (z - 1) / 15.0 + 1.0, expected);
            EXPECT_EQ(page.getVertices()[z * 18 + x].position.y, expected) << "column " << x << ", row " << z;
        }
    // World point (wx, wz) is generator point (wx / 120, wz / 120); rays land on the grid.
    for (int i = 0; i < 20; ++i) {
        // The grid spacing is 120 / 15 = 8, so steps of 8 and 16 hit grid samples and the ray
        // meets the sampled height without interpolation.
        const double wx = (i - 10) * 8.0, wz = (i - 7) * 16.0;
        Vector3 hit, normal;
        ASSERT_TRUE(terrain->intersects(Ray(Vector3(float(wx), 1000, float(wz)), Vector3(0, -1, 0)), hit, normal, true));
        float expected = 0.0f;
        sampler->sampleLandHeight(wx / PageSize, wz / PageSize, expected);
        EXPECT_NEAR(hit.y, expected, 1e-2f);
    }

    // Detaching gives up the pages, and only then can the cleanup remove them. Their textures must
    // go with them, so the count falls back to the old one or below.
    terrain->detatchFromScene();
    env.frame();
    env.resources().cleanup(true);
    EXPECT_EQ(env.resources().getResourcesByClassName("TerrainPage").size(), 0u);
    EXPECT_LE(env.resources().getResourcesByClassName("Texture").size(), texturesBefore);
}

TEST_F(TerrainGenerationTest, ClipDistancesByLevel)
{
    RefPointer<ZylGraphics::PagedSceneXZ> scene(new ZylGraphics::PagedSceneXZ());
    scene->intitialize(PageSize, 2, 3, 1, false);
    RefPointer<TerrainGenerationSampler> sampler = noiseSampler(6, 4);
    // With a radius of one page the far limits are 120 · 1 and 120 · 2. Each is the near limit of
    // the next level, and the last level has no far limit.
    const float expectedNear[] = {0.0f, 120.0f, 240.0f};
    const float expectedFar[] = {120.0f, 240.0f, FLT_MAX};
    for (int lod = 0; lod < 3; ++lod) {
        RefPointer<TerrainPage> page(new TerrainPage());
        RefPointer<GenerateTerrainPageTask> task(
            new GenerateTerrainPageTask(scene.get(), nullptr, page.get(), sampler.get(), nullptr, 0, 0, lod, false));
        task->prepare();
        EXPECT_EQ(page->getMaterial()->getValue("nearclip").getAsFloat(), expectedNear[lod]) << lod;
        EXPECT_EQ(page->getMaterial()->getValue("farclip").getAsFloat(), expectedFar[lod]) << lod;
    }
}

TEST_F(TerrainGenerationTest, CancelledAndRefusedTasksLeaveThePageAlone)
{
    RefPointer<ZylGraphics::PagedSceneXZ> scene(new ZylGraphics::PagedSceneXZ());
    scene->intitialize(PageSize, 2, 1, 1, false);
    RefPointer<TerrainPage> page(new TerrainPage());
    // The sampler is a temporary that goes away at the end of this statement, so the task has to
    // hold its own reference. The steps after cancel() are still called in their usual order and
    // must leave the page untouched.
    RefPointer<GenerateTerrainPageTask> task(
        new GenerateTerrainPageTask(scene.get(), nullptr, page.get(), noiseSampler(10, 8).get(), nullptr, 0, 0, 0, true));
    task->prepare();
    task->cancel();
    task->run();
    task->cleanup();
    EXPECT_EQ(page->getResolution(), 0);
    EXPECT_EQ(page->getTexture(), nullptr);

    RefPointer<GenerateTerrainPageTask> oversize(
        new GenerateTerrainPageTask(scene.get(), nullptr, page.get(), noiseSampler(259, 8).get(), nullptr, 0, 0, 0, true));
    oversize->prepare();
    // The size is refused in run(), not in the constructor or in prepare(). cleanup() has to cope
    // with a run() that threw, and the page keeps resolution 0.
    EXPECT_THROW(oversize->run(), ZylEngine::Exception);
    oversize->cleanup();
    EXPECT_EQ(page->getResolution(), 0);
}

TEST_F(TerrainGenerationTest, AreaTaskTexelsSpanTheArea)
{
    RefPointer<TerrainGenerationSampler> sampler(new TerrainGenerationSampler(10, 0.0f, 8, Color(0, 0, 0, 1)));
    RefPointer<PositionColour> position(new PositionColour());
    sampler->addLandColorsLayer(position.get());
    RefPointer<TerrainPage> page(new TerrainPage());
    RefPointer<GenerateTerrainPageTask2> task(new GenerateTerrainPageTask2(
        page.get(), 100, sampler.get(), ZylEngine::Math::Rectangle(0, 0, 100, 100), false));
    task->prepare();
    task->run();
    task->cleanup();
    const ZylGraphics::Image& image = task->getImage();
    // With 8 texels over 100 units, texel i reads 100 · i / 7, so texel 0 is on one edge and texel
    // 7 on the other. Sampling at texel centres would give 93.75 and red 0.94, outside the
    // tolerance of one 8-bit step.
    EXPECT_NEAR(image.getPixel(0, 0).r, 0.0f, 1.0f / 255);
    EXPECT_NEAR(image.getPixel(7, 0).r, 1.0f, 1.0f / 255);
    EXPECT_NEAR(image.getPixel(0, 7).b, 1.0f, 1.0f / 255);
    EXPECT_EQ(page->getResolution(), 10);
    EXPECT_NE(page->getTexture(), nullptr);
}

TEST_F(TerrainGenerationTest, ExportedPagesLoadAndRaysMatchTheSampler)
{
    const int r = 40, t = 32;
    RefPointer<TerrainGenerationSampler> sampler = noiseSampler(r, t);
    RefPointer<ZylGraphics::PagedSceneXZ> scene(new ZylGraphics::PagedSceneXZ());
    scene->intitialize(PageSize, 2, 1, 1, false);

    const fs::path previous = fs::current_path();
    // The export writes below the current directory, which must stay changed until finishTasks()
    // returns, because pooled tasks write their files as they run.
    fs::current_path(env.folder.path());
    for (int z = -1; z <= 1; ++z)
        for (int x = -1; x <= 1; ++x) {
            RefPointer<GenerateTerrainAndSaveTask> task(
                new GenerateTerrainAndSaveTask(scene.get(), nullptr, sampler.get(), nullptr, x, z, 0, 0.0f));
            env.pool().addTask(task.get(), ZylEngine::Base::TaskPriorityAverage);
        }
    env.finishTasks();
    fs::current_path(previous);
    const fs::path out = env.folder.path() / "TerrainOutput" / "lod-0";
    ASSERT_TRUE(fs::exists(out / "heights" / "1_-1_.data"));
    ASSERT_TRUE(fs::exists(out / "texture" / "-1_1.jpg"));

    // Into the loaders' layout.
    for (const auto& entry : fs::directory_iterator(out / "heights")) {
        // The export writes to heights while the loader reads from height; the file names stay the
        // same. create_directories() does nothing once the folder exists.
        fs::create_directories(env.folder.path() / "terrain/lod-0/height");
        fs::rename(entry.path(), env.folder.path() / "terrain/lod-0/height" / entry.path().filename());
    }
    RefPointer<PagedTerrain> terrain(new PagedTerrain());
    terrain->setBasicCollisionEnabled(true);
    terrain->attachToScene(scene.get(), nullptr, false);
    terrain->setLoadCallback(new TerrainLoader("terrain", terrain.get()));
    scene->setCenterPage(0, 0, true);
    env.finishTasks();
    ASSERT_EQ(terrain->getPages().size(), 9u);
    for (const auto& [key, page] : terrain->getPages())
        EXPECT_EQ(page->getResolution(), r) << key;

    const double spacing = PageSize / double(r - 3);
    // At level 0 a page is one generator unit, so world point 60 is generator point 0.5.
    auto height = [&](double wx, double wz) {
        float h = 0.0f;
        sampler->sampleLandHeight(wx / PageSize, wz / PageSize, h);
        return h;
    };
    std::mt19937 random(11);
    std::uniform_real_distribution<double> along(-PageSize, 2 * PageSize);
    for (int i = 0; i < 200; ++i) {
        double x = along(random), z = along(random);
        if (i % 10 == 0) { // the last tenth of a page, and negative pages
            // The spacing is 120 / 37 ≈ 3.24. x goes from about 238.7 in the outermost column down
            // to 219.7, and z from the edge of page -1 at -120 up to -63.
            x = 2 * PageSize - spacing * 0.4 - (i / 10);
            z = -PageSize + (i / 10) * 3.0;
        }
        Vector3 hit, normal;
        ASSERT_TRUE(terrain->intersects(Ray(Vector3(float(x), 1000, float(z)), Vector3(0, -1, 0)), hit, normal, true))
            << x << ", " << z;
        const double cx = std::floor(x / spacing) * spacing, cz = std::floor(z / spacing) * spacing;
        const float corners[] = {height(cx, cz), height(cx + spacing, cz), height(cx, cz + spacing),
                                 height(cx + spacing, cz + spacing)};
        EXPECT_GE(hit.y, *std::min_element(corners, corners + 4) - 1e-2f) << x << ", " << z;
        EXPECT_LE(hit.y, *std::max_element(corners, corners + 4) + 1e-2f) << x << ", " << z;
    }
    for (int i = 0; i < 30; ++i) {
        // Even multiples of the spacing are grid samples, so the hit is the stored height itself;
        // x runs over pages -1, 0 and 1.
        const double x = (i - 10) * 2 * spacing, z = (12 - i) * 2 * spacing;
        Vector3 hit, normal;
        ASSERT_TRUE(terrain->intersects(Ray(Vector3(float(x), 1000, float(z)), Vector3(0, -1, 0)), hit, normal, true));
        EXPECT_NEAR(hit.y, height(x, z), 2e-3f) << x << ", " << z;
    }
    terrain->detatchFromScene();
}

TEST_F(TerrainGenerationTest, PagesOfHigherLevelsCoverMoreOfTheGenerator)
{
    // Level 2 with 2 child pages: scale 4, so page (1, 0) spans generator x 4 … 8, and with
    // R = 6 the border samples lie a third of a page beyond.
    RefPointer<ZylGraphics::PagedSceneXZ> scene(new ZylGraphics::PagedSceneXZ());
    scene->intitialize(PageSize, 2, 3, 1, false);
    RefPointer<TerrainGenerationSampler> sampler(new TerrainGenerationSampler(6, 0.0f, 4, Color(0, 0, 0, 1)));
    RefPointer<XHeight> x(new XHeight());
    sampler->addLandHeightsLayer(x.get());
    RefPointer<TerrainPage> page(new TerrainPage());
    RefPointer<GenerateTerrainPageTask> task(
        new GenerateTerrainPageTask(scene.get(), nullptr, page.get(), sampler.get(), nullptr, 1, 0, 2, false));
    task->prepare();
    task->run();
    // Three cells over 4 generator units give a spacing of 4 / 3. Column 1 is at 4, column 4 at 8,
    // and columns 0 and 5 are the border. Row 2 stands for the others, as XHeight ignores z.
    const float expected[] = {4.0f - 4.0f / 3.0f, 4.0f, 4.0f + 4.0f / 3.0f, 4.0f + 8.0f / 3.0f, 8.0f, 8.0f + 4.0f / 3.0f};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(page->getVertices()[2 * 6 + i].position.y, expected[i], 1e-5f) << i;
    // From level 2 on the texture is halved.
    EXPECT_EQ(task->getImage().getWidth(), 2);
}

TEST_F(TerrainGenerationTest, CancelledExportWritesNothing)
{
    RefPointer<ZylGraphics::PagedSceneXZ> scene(new ZylGraphics::PagedSceneXZ());
    scene->intitialize(PageSize, 2, 1, 1, false);
    const fs::path previous = fs::current_path();
    fs::current_path(env.folder.path());
    RefPointer<GenerateTerrainAndSaveTask> task(
        new GenerateTerrainAndSaveTask(scene.get(), nullptr, noiseSampler(10, 8).get(), nullptr, 3, -2, 0, 0.0f));
    task->cancel();
    task->run();
    // Recorded at this point because the second task creates the same folder.
    const bool wrote = fs::exists("TerrainOutput");
    // The same task without cancel() is the counter-check: it writes both files, so their absence
    // before is due to the cancellation.
    RefPointer<GenerateTerrainAndSaveTask> kept(
        new GenerateTerrainAndSaveTask(scene.get(), nullptr, noiseSampler(10, 8).get(), nullptr, 3, -2, 0, 0.0f));
    kept->run();
    const bool heights = fs::exists("TerrainOutput/lod-0/heights/3_-2_.data");
    const bool texture = fs::exists("TerrainOutput/lod-0/texture/3_-2.jpg");
    fs::current_path(previous);
    EXPECT_FALSE(wrote);
    EXPECT_TRUE(heights);
    EXPECT_TRUE(texture);
}
