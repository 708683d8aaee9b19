/*
 * Checks the mesh that a terrain page builds from a square grid of heights, its collision
 * geometry, and the sea surface drawn from the same buffers. setHeights fills the vertex array
 * and, on request, the collision geometry or a physics mesh; updateBuffers then makes the render
 * buffers, so tests that look at those call it afterwards. The outermost ring of samples is not
 * drawn: n samples a side give n - 2 drawn vertices and n - 3 cells. Many expected numbers below
 * follow from that.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "RecordingRenderer.h"
#include "TerrainTestSupport.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/SceneNode.h"
#include "ZylPagedTerrain/TerrainPage.h"
#include "ZylPagedTerrain/TerrainPageSeaRenderable.h"

using namespace ZylPagedTerrain;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Ray;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;

namespace {

class TerrainPageTest : public ::testing::Test {
protected:
    TerrainTest::TerrainEnvironment env{1};
};

std::vector<float> flat(int n, float height) { return std::vector<float>(static_cast<size_t>(n) * n, height); }

// Reads back what the page wrote to its index buffer, which works because the buffers here are the
// recording kind. Sixteen bits are enough: the largest grid, 258, draws 256 · 256 = 65536
// vertices, and the highest index is 65535.
std::vector<uint16_t> indices(const TerrainPage& page)
{
    auto* buffer = dynamic_cast<RecordingTest::RecordingIndexBuffer*>(page.getIndexBuffer());
    const auto* data = reinterpret_cast<const uint16_t*>(buffer->data.data());
    return std::vector<uint16_t>(data, data + buffer->data.size() / 2);
}

} // namespace

TEST_F(TerrainPageTest, SmallestPageDrawsOneCell)
{
    RefPointer<TerrainPage> page(new TerrainPage());
    const std::vector<float> heights = flat(4, 0.0f);
    // Of the 4 · 4 samples the inner 2 · 2 are drawn, giving one cell of two triangles. The
    // spacing is 10 / (4 - 3) = 10.
    page->setHeights(4, 10.0f, heights.data(), nullptr, false, nullptr);
    page->updateBuffers();
    EXPECT_EQ(page->getRenderOp().vertexCount, 4);
    EXPECT_EQ(page->getRenderOp().indexCount, 6);
    EXPECT_TRUE(page->getRenderOp().indexed);
    EXPECT_EQ(indices(*page), (std::vector<uint16_t>{0, 2, 1, 1, 2, 3}));
    const TerrainPageVertex* v = page->getVertices();
    // The first drawn vertex is at row 1, column 1, and has texture coordinate 0; the last, at row
    // 2, column 2, has 1 and lies at the page size. Vertex 0 belongs to the ring and lies one
    // spacing outside, at -10.
    EXPECT_EQ(v[1 * 4 + 1].uv.x, 0.0f);
    EXPECT_EQ(v[2 * 4 + 2].uv.y, 1.0f);
    EXPECT_EQ(v[2 * 4 + 2].position.x, 10.0f);
    EXPECT_EQ(v[0].position.x, -10.0f);
    // Three floats of position, three of normal and two of texture coordinates: 8 · 4 = 32 bytes.
    EXPECT_EQ(page->getVertexBuffer()->getVertexSize(), 32u);
}

TEST_F(TerrainPageTest, FlatGridNormalsAndBounds)
{
    RefPointer<TerrainPage> page(new TerrainPage());
    const std::vector<float> heights = flat(10, 7.0f);
    page->setHeights(10, 120.0f, heights.data(), nullptr, false, nullptr);
    page->updateBuffers();
    const TerrainPageVertex* v = page->getVertices();
    // The ring is left out because its vertices lack neighbours on one side or more. The check
    // after the loop shows that a ring vertex does not get an upward normal.
    for (int z = 1; z < 9; ++z)
        for (int x = 1; x < 9; ++x) {
            EXPECT_NEAR(v[z * 10 + x].normal.y, 1.0f, 1e-6f);
            EXPECT_NEAR(v[z * 10 + x].normal.x, 0.0f, 1e-6f);
        }
    EXPECT_EQ(v[0].normal.y, -1.0f);
    const auto& bounds = page->ZylGraphics::SimpleRenderable::getBounds();
    // The bounds include height 0 even though the whole grid lies at 7. In x and z they cover the
    // drawn part, without the ring.
    EXPECT_EQ(bounds.getMin(), Vector3(0, 0, 0));
    EXPECT_NEAR(bounds.getMax().x, 120.0f, 1e-4f);
    EXPECT_EQ(bounds.getMax().y, 7.0f);
    EXPECT_NEAR(bounds.getMax().z, 120.0f, 1e-4f);
}

TEST_F(TerrainPageTest, FallbackGridCountsAndGivenNormals)
{
    RefPointer<TerrainPage> page(new TerrainPage());
    const std::vector<float> heights = flat(256, -500.0f);
    std::vector<Vector3> normals(256 * 256, Vector3(0.25f, 0.5f, 0.75f));
    page->setHeights(256, 120.0f, heights.data(), normals.data(), false, nullptr);
    page->updateBuffers();
    EXPECT_EQ(page->getRenderOp().vertexCount, 254 * 254);
    EXPECT_EQ(page->getRenderOp().indexCount, 253 * 253 * 6);
    // Normals given by the caller are taken for the ring as well: vertex 0 has the given one, not
    // the -1 seen on the flat grid above.
    EXPECT_EQ(page->getVertices()[0].normal, Vector3(0.25f, 0.5f, 0.75f));
    const auto& bounds = page->ZylGraphics::SimpleRenderable::getBounds();
    EXPECT_EQ(bounds.getMin().y, -500.0f);
    // The same rule from the other side: the grid lies at -500 throughout, and the bounds still
    // reach up to 0.
    EXPECT_EQ(bounds.getMax().y, 0.0f);
}

TEST_F(TerrainPageTest, NewResolutionMakesNewBuffersAndOversizeIsRefused)
{
    RefPointer<TerrainPage> page(new TerrainPage());
    const std::vector<float> small = flat(6, 1.0f);
    page->setHeights(6, 10.0f, small.data(), nullptr, false, nullptr);
    page->updateBuffers();
    ZylGraphics::VertexBuffer* first = page->getVertexBuffer();
    // A second call at the same resolution keeps the buffer object; a new one is needed when the
    // vertex count changes.
    page->updateBuffers();
    EXPECT_EQ(page->getVertexBuffer(), first);

    const std::vector<float> large = flat(20, 1.0f);
    page->setHeights(20, 10.0f, large.data(), nullptr, false, nullptr);
    page->updateBuffers();
    EXPECT_EQ(page->getVertexBuffer()->getVertexCount(), 18u * 18u);
    EXPECT_EQ(page->getIndexBuffer()->getIndexCount(), 17u * 17u * 6u);

    const std::vector<float> oversize = flat(259, 1.0f);
    // The size is checked before the page changes, so after both refusals it still reports 20.
    EXPECT_THROW(page->setHeights(259, 10.0f, oversize.data(), nullptr, false, nullptr), ZylEngine::Exception);
    EXPECT_THROW(page->setHeights(3, 10.0f, oversize.data(), nullptr, false, nullptr), ZylEngine::Exception);
    EXPECT_EQ(page->getResolution(), 20);
}

TEST_F(TerrainPageTest, PhysicsMeshGetsTheVertexArray)
{
    RefPointer<TerrainPage> page(new TerrainPage());
    RefPointer<TerrainTest::RecordingPhysicsMesh> mesh(new TerrainTest::RecordingPhysicsMesh());
    const std::vector<float> heights = flat(8, 2.0f);
    page->setHeights(8, 10.0f, heights.data(), nullptr, false, mesh.get());
    EXPECT_EQ(mesh->calls, 1);
    // The mesh gets the page's own array, not a copy, so the pointer is valid only as long as the
    // page keeps that array.
    EXPECT_EQ(mesh->vertexData, page->getVertices());
    EXPECT_EQ(mesh->vertexSize, 32);
    // 8 · 8 vertices, ring included, where drawing would use 6 · 6. No indices are passed along.
    EXPECT_EQ(mesh->vertexCount, 64);
    EXPECT_EQ(mesh->indexData, nullptr);
    EXPECT_EQ(mesh->indexCount, 0);
}

TEST_F(TerrainPageTest, CollisionCoversEveryDrawnCell)
{
    // Grids of every shape: 16k + 2 samples, the fallback's 256 and grids below 17.
    for (int n : {4, 10, 34, 256, 258}) {
        std::vector<float> heights(static_cast<size_t>(n) * n);
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x)
                heights[z * n + x] = std::sin(x * 0.3f) * 5.0f + std::cos(z * 0.2f) * 3.0f;
        RefPointer<TerrainPage> page(new TerrainPage());
        const float size = 100.0f;
        page->setHeights(n, size, heights.data(), nullptr, true, nullptr);
        const TerrainPageCollisionGeometry* geometry = page->getCollisionGeometry();
        ASSERT_NE(geometry, nullptr);
        // The drawn part spans the page size with n - 3 cells. For n = 34 that is 100 / 31, about
        // 3.23.
        const float spacing = size / static_cast<float>(n - 3);
        // Seeding with the grid size makes a failing ray come up again on the next run.
        std::mt19937 random(n);
        std::uniform_real_distribution<float> along(0.0f, size);
        Matrix identity(true);
        for (int i = 0; i < 200; ++i) {
            // The far strip too: a tenth of the rays land in the last cell row and column.
            float x = along(random), z = along(random);
            if (i % 10 == 0) {
                x = size - spacing * 0.5f;
                z = size - spacing * 0.25f;
            }
            Vector3 hit, normal;
            // The heights stay within ±8, so a ray starting at 100 and pointing down has to hit if
            // there is a triangle below it.
            ASSERT_TRUE(geometry->intersects(identity, Ray(Vector3(x, 100.0f, z), Vector3(0, -1, 0)), hit, normal, true))
                << "n " << n << " at " << x << ", " << z;
            // The added 1 skips the ring sample. With n = 34 and x = 50, 50 / 3.23 is 15.5, so the
            // cell starts at sample 16.
            const int cx = static_cast<int>(x / spacing) + 1;
            const int cz = static_cast<int>(z / spacing) + 1;
            float low = 1e9f, high = -1e9f;
            for (int dz = 0; dz < 2; ++dz)
                for (int dx = 0; dx < 2; ++dx) {
                    low = std::min(low, heights[std::min(cz + dz, n - 1) * n + std::min(cx + dx, n - 1)]);
                    high = std::max(high, heights[std::min(cz + dz, n - 1) * n + std::min(cx + dx, n - 1)]);
                }
            // A point on a triangle lies between its lowest and highest corner, so the four
            // samples around the cell bound the hit whichever way the cell is divided.
            EXPECT_GE(hit.y, low - 1e-3f);
            EXPECT_LE(hit.y, high + 1e-3f);
        }
    }
}

TEST_F(TerrainPageTest, RayQueriesFirstHitOrderAndMisses)
{
    // A wall: heights rise along x so that a ray along +x meets several chunks.
    const int n = 34;
    std::vector<float> heights(n * n);
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
            heights[z * n + x] = (x % 4 == 0) ? 50.0f : 0.0f;
    RefPointer<TerrainPage> page(new TerrainPage());
    page->setHeights(n, 310.0f, heights.data(), nullptr, true, nullptr);
    const TerrainPageCollisionGeometry& geometry = *page->getCollisionGeometry();
    Matrix identity(true);

    // Odd starting values show that a miss leaves hit and normal as they were.
    Vector3 hit(9, 9, 9), normal(8, 8, 8);
    EXPECT_FALSE(geometry.intersects(identity, Ray(Vector3(-50, 500, -50), Vector3(0, 1, 0)), hit, normal, true));
    EXPECT_EQ(hit, Vector3(9, 9, 9));
    EXPECT_EQ(normal, Vector3(8, 8, 8));

    // From far out along -x towards the page, downwards a little: nearest is the first face met.
    const Ray ray(Vector3(400, 30, 150), Vector3(-1, -0.01f, 0));
    Vector3 nearestHit, firstHit, n1, n2;
    ASSERT_TRUE(geometry.intersects(identity, ray, nearestHit, n1, true));
    ASSERT_TRUE(geometry.intersects(identity, ray, firstHit, n2, false));
    // First-hit mode walks chunks from the lowest column: it reports a far hit.
    EXPECT_LT(firstHit.x, nearestHit.x);
}

TEST_F(TerrainPageTest, SeaDrawsThePageBuffersUnlessHidden)
{
    RefPointer<TerrainPage> page(new TerrainPage());
    const std::vector<float> heights = flat(6, -3.0f);
    page->setHeights(6, 10.0f, heights.data(), nullptr, false, nullptr);
    page->updateBuffers();
    RefPointer<TerrainPageSeaRenderable> sea(new TerrainPageSeaRenderable(page.get()));
    EXPECT_TRUE(sea->hasRenderFlag("translucent"));
    EXPECT_TRUE(sea->hasRenderFlag("geometry"));
    // The addresses are compared: the sea hands out the page's own bounds object, so the new
    // heights set below are seen without telling the sea.
    EXPECT_EQ(&sea->getBounds(), &page->ZylGraphics::SimpleRenderable::getBounds());
    const std::vector<float> higher = flat(6, 9.0f);
    page->setHeights(6, 10.0f, higher.data(), nullptr, false, nullptr);
    page->updateBuffers();
    EXPECT_EQ(sea->getBounds().getMax().y, 9.0f);

    ZylGraphics::Camera camera(nullptr);
    auto log = RecordingTest::currentLog();
    const size_t before = log->size();
    sea->render(*ZylGraphics::Renderer::Get(), camera);
    // The log grows when something is drawn. How many entries are added is left open; the hidden
    // sea below must add none.
    EXPECT_GT(log->size(), before);
    sea->setVisible(false);
    const size_t hidden = log->size();
    sea->render(*ZylGraphics::Renderer::Get(), camera);
    EXPECT_EQ(log->size(), hidden);

    // The page can be taken away again. getBounds has nothing to return a reference to then, so it
    // throws.
    sea->setTerrainPage(nullptr);
    try {
        sea->getBounds();
        FAIL();
    } catch (const ZylEngine::Exception& e) {
        EXPECT_EQ(e.getMessage(), "TerrainSeaPage::getBounds was called without a TerrainPage.");
    }
}

TEST_F(TerrainPageTest, RaysInPageSpaceAgreeWithPlacedRays)
{
    // The same page hit by rays in its own space and, placed 100 units along x by a matrix, by
    // the same rays moved with it: same hits, same misses, in both modes.
    const int n = 34;
    std::vector<float> heights(n * n);
    for (int i = 0; i < n * n; ++i)
        heights[i] = std::sin(i * 0.37f) * 6.0f;
    RefPointer<TerrainPage> page(new TerrainPage());
    page->setHeights(n, 62.0f, heights.data(), nullptr, true, nullptr);
    const TerrainPageCollisionGeometry& geometry = *page->getCollisionGeometry();
    Matrix identity(true), placed(true);
    // Row 3 holds the translation, so this moves the page by 100 along x.
    placed(3, 0) = 100.0f;
    std::mt19937 random(5);
    // The page is 62 wide and the origins range from -10 to 72, so some rays start beside it.
    // Misses are compared along with hits.
    std::uniform_real_distribution<float> along(-10.0f, 72.0f), slope(-1.0f, 1.0f);
    for (int i = 0; i < 300; ++i) {
        // The height of the origin runs from 10 to 92, above the terrain's ±6, and the directions
        // all point downwards.
        const Vector3 origin(along(random), 20.0f + along(random), along(random));
        const Vector3 direction(slope(random), -1.0f, slope(random));
        for (bool nearest : {true, false}) {
            Vector3 h1, n1, h2, n2;
            const bool a = geometry.intersects(identity, Ray(origin, direction), h1, n1, nearest);
            const bool b = geometry.intersects(placed, Ray(origin + Vector3(100, 0, 0), direction), h2, n2, nearest);
            // An ASSERT, because the points below have no meaning if one of the two rays missed.
            ASSERT_EQ(a, b) << i;
            if (a) {
                // Hits are reported in world space, so the placed one is 100 further along x and
                // equal in y and z. The tolerance covers float rounding at the larger coordinates.
                EXPECT_NEAR(h1.x + 100.0f, h2.x, 1e-2f);
                EXPECT_NEAR(h1.y, h2.y, 1e-2f);
                EXPECT_NEAR(h1.z, h2.z, 1e-2f);
            }
        }
    }
}
