// The physics mesh type: counted, weak-pointable, and handed geometry through one operation.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ZylEngine/Tools/RefPointer.h"
#include "ZylPhysics/PhysicsMesh.h"

namespace {

class TriangleCounter : public ZylPhysics::PhysicsMesh {
public:
    explicit TriangleCounter(bool* destroyed) : mDestroyed(destroyed) {}
    ~TriangleCounter() override { *mDestroyed = true; }

    void setGeometry(const void* vertexData, int vertexSize, int vertexCount, const void* indexData, int indexSize,
                     int indexCount) override
    {
        vertices = vertexCount;
        stride = vertexSize;
        // Without indices, each three vertices in a row make a triangle; a remainder is dropped by
        // the integer division.
        triangles = indexData ? indexCount / 3 : vertexCount / 3;
        const auto* first = static_cast<const float*>(vertexData);
        // With no vertices the data is not read, so it may then be null.
        firstX = vertexCount > 0 ? first[0] : 0.0f;
        (void)indexSize;
    }

    int vertices = 0;
    int stride = 0;
    int triangles = 0;
    float firstX = 0.0f;

private:
    bool* mDestroyed;
};

} // namespace

TEST(PhysicsMesh, TakesGeometryAndClearsWeakPointersWhenReleased)
{
    bool destroyed = false;
    ZylEngine::Tools::WeakPointer<ZylPhysics::PhysicsMesh> weak;
    {
        ZylEngine::Tools::RefPointer<ZylPhysics::PhysicsMesh> mesh(new TriangleCounter(&destroyed));
        weak = mesh.get();
        // Twelve floats make 4 vertices of 12 bytes; six 2-byte indices make 2 triangles, where
        // counting by vertices would give 1.
        const std::vector<float> vertices = {2.0f, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1};
        const std::vector<uint16_t> indices = {0, 1, 2, 1, 3, 2};
        mesh->setGeometry(vertices.data(), 12, 4, indices.data(), 2, 6);
        auto& counter = static_cast<TriangleCounter&>(*mesh);
        EXPECT_EQ(counter.vertices, 4);
        EXPECT_EQ(counter.stride, 12);
        EXPECT_EQ(counter.triangles, 2);
        EXPECT_EQ(counter.firstX, 2.0f);
        EXPECT_EQ(weak.get(), mesh.get());
    }
    // The inner scope held the only counted reference; the weak pointer did not keep the mesh
    // alive and now reads null.
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(weak.get(), nullptr);
}
