/*
 * Checks a single level of detail: its loading, bounds, cache string, morphs, ray picking, texture
 * coordinate lines and draw calls. Most tests describe a level with the W types, write it to a
 * mesh file in memory and load it back through loadLOD(), so reader and level are tested together.
 * The others build an empty level and set its parts directly. The fixture's environment supplies
 * the recording renderer and buffers whose calls and bytes are compared.
 */
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "support/MeshTestSupport.h"
#include "support/RecordingRenderer.h"
#include "ZylEngine/Math/Ray.h"
#include "ZylGraphics/Mesh/Mesh.h"

using namespace ZylGraphics;
using namespace MeshTest;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Ray;
using ZylEngine::Math::Vector3;
using ZylEngine::Math::Vector4;
using ZylEngine::Tools::RefPointer;

namespace {

/// Triangles facing +z from (x, y, z, u, v) corners: position and one texture coordinate.
W::LevelOfDetail triangles(const std::vector<std::array<float, 5>>& corners, std::vector<uint32_t> indices,
                           int32_t indexType)
{
    W::LevelOfDetail lod;
    // Position takes bytes 0 to 11 and the texture coordinate bytes 12 to 19. This matches the
    // order of the five floats in a corner, so a corner can be copied as its raw 20 bytes.
    lod.components = {{0, 0, W::Position, W::Float3, 0}, {0, 12, W::TexCoord, W::Float2, 0}};
    for (const auto& corner : corners) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(corner.data());
        lod.vertices.insert(lod.vertices.end(), p, p + 20);
    }
    lod.vertexCount = int32_t(corners.size());
    // The cases below use -1 for no indices, 0 for 16-bit and 1 for 32-bit indices.
    lod.indexType = indexType;
    lod.indices = std::move(indices);
    // Without indices the submesh covers the vertices in their order, with an index count of 0 and
    // the indexed flag off.
    if (indexType < 0)
        lod.submeshes = {{0, lod.vertexCount, 0, 0, 0, false}};
    else
        lod.submeshes = {{0, lod.vertexCount, 0, int32_t(lod.indices.size()), 0, true}};
    // Has to come after the vertices are in place, since the bounds are worked out from them.
    W::computeBounds(lod);
    return lod;
}

RefPointer<MeshLOD> loadLOD(const W::LevelOfDetail& lod)
{
    // The mesh is local and released on return. The reference taken on level 0 is what keeps the
    // level alive for the caller.
    RefPointer<Mesh> mesh = loadMesh(fileOf(W::SectionKind::Mesh5, lod));
    return RefPointer<MeshLOD>(mesh->getLOD(0));
}

class MeshLODTest : public ::testing::Test {
protected:
    RecordingTest::RecordingEnvironment environment;
};

TEST_F(MeshLODTest, NewLevelIsEmptyWithItsOwnCacheString)
{
    RefPointer<MeshLOD> a(new MeshLOD());
    RefPointer<MeshLOD> b(new MeshLOD());
    EXPECT_EQ(0u, a->getSubmeshCount());
    EXPECT_EQ(nullptr, a->getVertexBuffer());
    EXPECT_EQ(nullptr, a->getIndexBuffer());
    EXPECT_EQ(nullptr, a->getVertexDeclaration());
    EXPECT_EQ(nullptr, a->getSkeleton());
    EXPECT_FALSE(a->getBounds().isValid());
    // The cache string is 32 upper-case hexadecimal digits and differs between two levels even
    // when both are empty.
    ASSERT_EQ(32u, a->getCacheString().size());
    EXPECT_EQ(std::string::npos, a->getCacheString().find_first_not_of("0123456789ABCDEF"));
    EXPECT_NE(a->getCacheString(), b->getCacheString());

    // Held as a copy to compare with after the change: setting a skeleton gives the level a new
    // cache string.
    const std::string before = a->getCacheString();
    RefPointer<Skeleton> skeleton(new Skeleton());
    a->setSkeleton(skeleton.get());
    EXPECT_NE(before, a->getCacheString());
    // An empty level has no submesh 0, and a null vertex buffer is refused as well. Both are
    // reported by an exception.
    EXPECT_THROW(a->getSubmesh(0), ZylEngine::Exception);
    EXPECT_THROW(a->setVertexBuffer(nullptr), ZylEngine::Exception);
}

TEST_F(MeshLODTest, BoundsSetTheSphereButNotTheOtherWayRound)
{
    RefPointer<MeshLOD> lod(new MeshLOD());
    lod->setBounds(ZylEngine::Math::AABB(Vector3(-1, -2, -3), Vector3(1, 2, 3)));
    EXPECT_EQ(Vector3(0, 0, 0), lod->getSphere().center);
    // The half extents are 1, 2 and 3, so the sphere around the box has the radius sqrt(1 + 4 +
    // 9), about 3.74.
    EXPECT_FLOAT_EQ(std::sqrt(14.0f), lod->getSphere().radius);
    // A sphere set by hand leaves the box alone, but setBounds() replaces the sphere. A caller who
    // wants a sphere of its own must therefore set it after the bounds.
    lod->setSphere(ZylEngine::Math::Sphere(Vector3(5, 5, 5), 1.0f));
    EXPECT_EQ(Vector3(1, 2, 3), lod->getBounds().getMax());
    EXPECT_EQ(1.0f, lod->getSphere().radius);
}

TEST_F(MeshLODTest, LoadedLevelHasAnInstancingLayoutAndClearKeepsMorphsAndCache)
{
    RefPointer<MeshLOD> lod = loadLOD(richCube());
    VertexDeclaration& plain = *lod->getVertexDeclaration();
    VertexDeclaration& instancing = *lod->getInstancingDeclaration();
    // The instancing layout is the plain one followed by four rows of four floats on stream 1, at
    // offsets 0, 16, 32 and 48 with indices 4 to 7. One instance therefore takes 64 bytes.
    ASSERT_EQ(plain.getComponentCount() + 4, instancing.getComponentCount());
    for (int row = 0; row < 4; ++row) {
        const VertexComponent& c = instancing.getComponent(plain.getComponentCount() + row);
        EXPECT_EQ(1, c.stream);
        EXPECT_EQ(row * 16, c.offset);
        EXPECT_EQ(4 + row, c.index);
        EXPECT_EQ(ComponentFloat4, c.type);
    }

    // Read before clear() to compare with afterwards. The cube has 24 vertices of 32 bytes, which
    // makes 768 bytes.
    const unsigned cacheSize = lod->getVertexCache().getSize();
    EXPECT_EQ(24u * 32u, cacheSize);
    lod->clear();
    EXPECT_EQ(nullptr, lod->getVertexBuffer());
    EXPECT_EQ(nullptr, lod->getSkeleton());
    EXPECT_EQ(0u, lod->getSubmeshCount());
    EXPECT_TRUE(lod->getAnimationMap().empty());
    EXPECT_EQ(2u, lod->getMorphMap().size());
    EXPECT_EQ(cacheSize, lod->getVertexCache().getSize());
}

TEST_F(MeshLODTest, MorphsOfOneNameKeepTheLastOnesVertices)
{
    W::LevelOfDetail cube = W::makeCube(1.0f);
    // The name occurs twice, first with one vertex and then with two. The loaded morph has two
    // vertices starting at index 7, so the second replaces the first and is not merged with it
    // into three.
    cube.morphs = {{"Smile", {{3, {}, {}, {1, 0, 0}, {}}}}, {"Smile", {{7, {}, {}, {0, 2, 0}, {}}, {8, {}, {}, {}, {}}}}};
    RefPointer<MeshLOD> lod = loadLOD(cube);
    ASSERT_EQ(1u, lod->getMorphMap().size());
    const MeshLODMorph& morph = *lod->getMorphMap().at("Smile");
    ASSERT_EQ(2u, morph.vertices.size());
    EXPECT_EQ(7, morph.vertices[0].index);
    EXPECT_EQ(Vector3(0, 2, 0), morph.vertices[0].positionPlus);
}

TEST_F(MeshLODTest, RayPicksTheNearestTriangle)
{
    // A far triangle at z = -2 listed first, a near one at z = 0 second.
    const std::vector<std::array<float, 5>> corners = {
        {-1, -1, -2, 0, 0}, {1, -1, -2, 1, 0}, {0, 1, -2, 0, 1}, {-1, -1, 0, 0, 0}, {1, -1, 0, 1, 0}, {0, 1, 0, 0, 1}};
    struct Case {
        const char* name;
        W::LevelOfDetail lod;
        float distance;
    };
    // The ray starts at z = 5, so the near triangle lies at distance 5 and the far one at 7.
    // Because the far one is listed first, returning the first hit found would fail. The two cases
    // expecting 7 can reach only the far triangle.
    const Case cases[] = {
        {"no indices", triangles(corners, {}, -1), 5.0f},
        {"16-bit indices", triangles(corners, {0, 1, 2, 3, 4, 5}, 0), 5.0f},
        // Read as 16-bit halves these indices would make degenerate triangles.
        {"32-bit indices", triangles(corners, {0, 1, 2}, 1), 7.0f},
        // The unfinished last triple is left out.
        {"partial last triangle", triangles(corners, {0, 1, 2, 3, 4}, 0), 7.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefPointer<MeshLOD> lod = loadLOD(c.lod);
        // The outputs start with values that no hit here can produce, so a result that was never
        // written shows up.
        Vector3 hit(9, 9, 9);
        Vector3 normal(9, 9, 9);
        float distance = -1.0f;
        ASSERT_TRUE(lod->rayIntersect(Matrix(true), Ray(Vector3(0, 0, 5), Vector3(0, 0, -1)), hit, normal, distance));
        EXPECT_FLOAT_EQ(c.distance, distance);
        // The ray runs straight down z from 5, so the hit's z is 5 minus the distance.
        EXPECT_FLOAT_EQ(5.0f - c.distance, hit.z);

        // A miss leaves the outputs alone.
        Vector3 missHit(9, 9, 9);
        float missDistance = -1.0f;
        EXPECT_FALSE(lod->rayIntersect(Matrix(true), Ray(Vector3(5, 5, 5), Vector3(0, 0, -1)), missHit, normal,
                                       missDistance));
        EXPECT_EQ(Vector3(9, 9, 9), missHit);
        EXPECT_EQ(-1.0f, missDistance);
    }
}

TEST_F(MeshLODTest, UVLinesChainEachTriangle)
{
    RefPointer<MeshLOD> lod = loadLOD(triangles({{0, 0, 0, 0.1f, 0.2f}, {1, 0, 0, 0.3f, 0.4f}, {0, 1, 0, 0.5f, 0.6f}}, {0, 1, 2}, 0));
    std::vector<Vector4> lines;
    lod->getUVLineList(lines);
    ASSERT_EQ(3u, lines.size());
    // Each line holds the texture coordinates of its start in x and y and of its end in z and w.
    // The third line leads back to the first corner, so one triangle gives three lines.
    EXPECT_EQ(Vector4(0.1f, 0.2f, 0.3f, 0.4f), lines[0]);
    EXPECT_EQ(Vector4(0.3f, 0.4f, 0.5f, 0.6f), lines[1]);
    EXPECT_EQ(Vector4(0.5f, 0.6f, 0.1f, 0.2f), lines[2]);
    // The list is added to and not cleared, so a second call grows it from 3 to 6. A caller who
    // reuses a list must empty it first.
    lod->getUVLineList(lines);
    EXPECT_EQ(6u, lines.size());
}

TEST_F(MeshLODTest, RenderBindsTheBuffersAndDrawsEverySubmesh)
{
    W::LevelOfDetail cube = W::makeCube(1.0f);
    // The cube's 36 indices are split into two submeshes of 18, the second starting at index 18.
    cube.submeshes = {{0, 24, 0, 18, 0, true}, {0, 24, 18, 18, 1, true}};
    RefPointer<MeshLOD> lod = loadLOD(cube);
    RecordingTest::RecordingRenderer& renderer = environment.renderer();
    renderer.clearCalls();
    lod->render(renderer);
    // Taken as a copy because clearCalls() below empties the renderer's log. The later list may be
    // a reference, since nothing clears it again.
    const std::vector<std::string> plain = renderer.calls();
    // Four binding calls, for declaration, instance buffer, vertex buffer and index buffer, and
    // two draws.
    ASSERT_EQ(6u, plain.size());
    EXPECT_EQ("setInstanceBuffer(null)", plain[1]);
    // rfind with position 0 can match only at the start, so this tests the beginning of the call
    // and leaves its remaining arguments open.
    EXPECT_EQ(0u, plain[4].rfind("render(0,24,0,18,", 0)) << plain[4];
    EXPECT_EQ(0u, plain[5].rfind("render(0,24,18,18,", 0)) << plain[5];

    // 64 bytes for each of 10 instances, the size of the four rows the instancing layout adds.
    RefPointer<VertexBuffer> instances(environment.buffers().createVertexBuffer(64, 10, 1));
    renderer.clearCalls();
    lod->renderInstanced(renderer, 10, instances.get());
    const std::vector<std::string>& calls = renderer.calls();
    // The same six calls as a plain draw, with the instance count set before them and reset after
    // them.
    ASSERT_EQ(8u, calls.size());
    EXPECT_EQ("setInstanceCount(10)", calls.front());
    EXPECT_EQ("setInstanceBuffer(" + RecordingTest::describe(instances.get()) + ")", calls[2]);
    EXPECT_EQ("setVertexDeclaration(" + RecordingTest::describe(lod->getInstancingDeclaration()) + ")", calls[1]);
    // The next plain draw must not inherit instancing.
    EXPECT_EQ("setInstanceCount(0)", calls.back());
}

TEST_F(MeshLODTest, SetVertexBufferCopiesTheVertices)
{
    RefPointer<MeshLOD> lod(new MeshLOD());
    RefPointer<VertexBuffer> buffer(environment.buffers().createVertexBuffer(12, 2, 1));
    // A dynamic_cast to a reference throws if the environment made some other kind of buffer, so
    // the test cannot go on with a wrong type.
    auto& recording = dynamic_cast<RecordingTest::RecordingVertexBuffer&>(*buffer);
    // The bytes get the distinct values 0 to 23 before the buffer is handed over, because the
    // level takes its copy during setVertexBuffer(). A shifted or shortened copy would differ.
    for (size_t i = 0; i < recording.data.size(); ++i)
        recording.data[i] = uint8_t(i);
    lod->setVertexBuffer(buffer.get());
    ASSERT_EQ(24u, lod->getVertexCache().getSize());
    EXPECT_EQ(0, std::memcmp(recording.data.data(), lod->getVertexCache().get(), 24));
    EXPECT_EQ(buffer.get(), lod->getVertexBuffer());
}

} // namespace
