// Mesh compositor: layers merged per level of detail into one mesh with a cloned skeleton,
// one sub-material per material, attachments, morphs, and the cases a build skips.

#include <cstring>
#include <stdexcept>

#include <gtest/gtest.h>

#include "support/CompositingSupport.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylGraphics/Compositing/MeshCompositor.h"
#include "ZylGraphics/Mesh/Bone.h"
#include "ZylGraphics/Mesh/Mesh.h"
#include "ZylGraphics/Mesh/MeshLOD.h"
#include "ZylGraphics/Shading/Material.h"
#include "ZylGraphics/Shading/Shader.h"
#include "ZylMeshWriter/MeshWriter.h"

using namespace ZylGraphics;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Quaternion;
using ZylEngine::Math::Transform;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;
namespace W = ZylMeshWriter;

namespace {

// Bytes per vertex: 12 + 8 + 12 + 16 + 8 = 56. The position is at offset 0, the uv at 12, the
// normal at 20, the weights at 32 and the bone indices at 48; the tests below read at these
// offsets.
constexpr uint32_t SkinnedSize = 56; // position, uv, normal, 4 weights, 4 bone indices

/// A cube skinned wholly to one bone, with the three-bone skeleton Root, Spine, Head.
W::LevelOfDetail skinnedCube(float size, int16_t bone, const std::vector<W::Morph>& morphs = {})
{
    // Stays as the source of the vertex bytes, since the vertices of the copy below are cleared
    // and written anew with the longer stride.
    W::LevelOfDetail plain = W::makeCube(size);
    W::LevelOfDetail lod = plain;
    // The two added elements follow the cube's own 32 bytes: four floats fill 32 to 47, four
    // shorts 48 to 55. The loop below has to append them in the same order.
    lod.components.push_back({0, 32, W::BlendWeights, W::Float4, 0});
    lod.components.push_back({0, 48, W::BlendIndices, W::Short4, 0});
    lod.vertices.clear();
    for (int v = 0; v < plain.vertexCount; ++v) {
        // The plain cube has a stride of 32, so vertex 3 starts at byte 96 here but at byte 168 in
        // the skinned buffer.
        const uint8_t* from = plain.vertices.data() + size_t(v) * 32;
        lod.vertices.insert(lod.vertices.end(), from, from + 32);
        // The whole weight is in the first slot. The other three slots name bone 0 with weight
        // zero, so they have no influence.
        const float weights[4] = {1.0f, 0.0f, 0.0f, 0.0f};
        const int16_t bones[4] = {bone, 0, 0, 0};
        const auto* w = reinterpret_cast<const uint8_t*>(weights);
        const auto* b = reinterpret_cast<const uint8_t*>(bones);
        lod.vertices.insert(lod.vertices.end(), w, w + sizeof(weights));
        lod.vertices.insert(lod.vertices.end(), b, b + sizeof(bones));
    }
    lod.hasSkeleton = true;
    // Bones name their parent, and their position in this list is the index the vertices use: Root
    // 0, Spine 1, Head 2. The head is turned by 45 degrees about Z (sine and cosine of 22.5
    // degrees), so a build that left out its rotation would put an attached layer in a visibly
    // wrong place.
    lod.bones = {{"Root", "", {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}, 1.0f},
                 {"Spine", "Root", {0, 1, 0}, {0, 0, 0, 1}, {1, 1, 1}, 0.5f},
                 {"Head", "Spine", {0, 0.5f, 0}, {0, 0, 0.38268343f, 0.92387953f}, {1, 1, 1}, 0.25f}};
    lod.morphs = morphs;
    return lod;
}

// Makes the bytes of a mesh file with one section per level, in the order given, so the first
// entry is level 0.
std::vector<uint8_t> fileOf(const std::vector<W::LevelOfDetail>& levels)
{
    W::MeshFile file;
    for (const auto& lod : levels)
        file.addLOD(W::SectionKind::Mesh5, lod);
    return file.bytes();
}

// Reads three floats of one vertex in the 56-byte layout, at offset 0 for the position or 20 for
// the normal. The bytes are copied out because a byte vector promises no typed access to floats.
Vector3 vectorAt(const std::vector<uint8_t>& bytes, size_t vertex, size_t offset)
{
    float v[3];
    std::memcpy(v, bytes.data() + vertex * SkinnedSize + offset, sizeof(v));
    return Vector3(v[0], v[1], v[2]);
}

// Copies the whole vertex buffer out while it is locked. The locked pointer must not be used after
// the unlock, so the tests compare these copies and can keep the bytes of one build while they
// make the next.
std::vector<uint8_t> vertexBytes(MeshLOD& lod)
{
    VertexBuffer* buffer = lod.getVertexBuffer();
    const auto* data = static_cast<const uint8_t*>(buffer->lock(LockReadOnly));
    std::vector<uint8_t> bytes(data, data + buffer->getSizeInBytes());
    buffer->unlock();
    return bytes;
}

// Reads the indices of a level widened to 32 bits, whichever size the buffer stores, so that a
// source mesh and a merged one can be compared directly.
std::vector<uint32_t> indices(MeshLOD& lod)
{
    IndexBuffer* buffer = lod.getIndexBuffer();
    const auto* data = static_cast<const uint8_t*>(buffer->lock(LockReadOnly));
    std::vector<uint32_t> out;
    for (unsigned i = 0; i < buffer->getIndexCount(); ++i) {
        if (buffer->getIndexType() == Index32) {
            uint32_t v;
            std::memcpy(&v, data + i * 4, 4);
            out.push_back(v);
        } else {
            uint16_t v;
            std::memcpy(&v, data + i * 2, 2);
            out.push_back(v);
        }
    }
    buffer->unlock();
    return out;
}

// Compares by component with a small tolerance, because matrix products and normalising don't give
// exact floats.
void expectNear(const Vector3& a, const Vector3& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

// Writes small mesh files and makes two materials for each test, which then puts layers together
// from them. The cubes differ in size, bone and layout, so the output shows which layer a vertex
// came from and what the build did to it.
class MeshCompositorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The body has two levels and a morph.
        W::MorphVertex bulge{0, {-0.2f, 0.4f, 0.0f}, {0, 1, 0}, {0.6f, 0, 0}, {1, 0, 0}};
        // Both body cubes hang on bone 1. The morph moves vertex 0 alone and holds two position
        // and normal pairs: the first is used for negative weights, the second for positive ones.
        env.writeFile("meshes/body.mesh", fileOf({skinnedCube(2.0f, 1, {{"Bulge", {bulge}}}),
                                                  skinnedCube(1.5f, 1, {{"Bulge", {bulge}}})}));
        env.writeFile("meshes/shirt.mesh", fileOf({skinnedCube(2.2f, 1)}));
        // The hat is skinned to bone 0 in its file, so a change to the head's index 2 can only
        // come from the attachment.
        env.writeFile("meshes/hat.mesh", fileOf({skinnedCube(0.5f, 0)}));
        // This cube keeps the 32-byte vertex without weights, a layout that can't be merged with
        // the skinned ones.
        env.writeFile("meshes/plain.mesh", fileOf({W::makeCube(1.0f)}));
        skin = new Material();
        skin->setShader("core/shaders/common.shader");
        cloth = new Material();
        cloth->setShader("core/shaders/common.shader");
        // The two materials share a shader; this value is what tells cloth from skin in the merged
        // sub-materials.
        cloth->setFloat("specularstr", 2.0f);
    }

    // Makes a layer without morph weights. The material may be null, which a test below uses for a
    // layer that never gets ready.
    RefPointer<MeshCompositorLayer> layer(const std::string& mesh, Material* material, const std::string& bone = "",
                                          const Transform& transform = Transform())
    {
        return new MeshCompositorLayer(mesh, material, bone, transform, {});
    }

    // Runs frames until the compositor's layers are ready. On a failure the service's messages are
    // reported first, as they tell which resource was at fault. The assertion leaves this function
    // only; the calling test goes on.
    void load(MeshCompositor& compositor)
    {
        const bool ready = env.runFramesUntil([&] {
            compositor.loadResources();
            return compositor.getResourcesReady();
        });
        if (!ready)
            for (const std::string& message : env.service().messages())
                ADD_FAILURE() << message;
        ASSERT_TRUE(ready);
    }

    /// A body, a shirt and a hat on the head, moved up by 0.25 and turned.
    RefPointer<MeshCompositor> character()
    {
        RefPointer<MeshCompositor> compositor(new MeshCompositor());
        // The transform is kept in the fixture because the test works out the expected hat
        // positions from it.
        hatTransform.setPosition(Vector3(0, 0.25f, 0));
        Quaternion turn;
        turn.setRotationY(0.5f);
        hatTransform.setOrientation(turn);
        compositor->addLayer(layer("meshes/body.mesh", skin.get()).get(), "body");
        compositor->addLayer(layer("meshes/shirt.mesh", cloth.get()).get(), "shirt");
        // The hat is added last but shares the body's material, so the merge puts it straight
        // after the body and before the shirt. The range checks below depend on this.
        compositor->addLayer(layer("meshes/hat.mesh", skin.get(), "Head", hatTransform).get(), "hat");
        load(*compositor);
        return compositor;
    }

    // Picks the messages about things a build left out, by three phrases of their text; other
    // messages don't count. A change to the wording of those warnings has to be followed here.
    std::vector<std::string> warnings() const
    {
        std::vector<std::string> out;
        for (const std::string& message : const_cast<MeshCompositorTest*>(this)->env.service().messages())
            if (message.find("skipped") != std::string::npos || message.find("does not exist") != std::string::npos ||
                message.find("without it") != std::string::npos)
                out.push_back(message);
        return out;
    }

    CompositingTest::CompositingEnvironment env;
    RefPointer<Material> skin;
    RefPointer<Material> cloth;
    Transform hatTransform;
};

TEST_F(MeshCompositorTest, ACharacterIsMergedPerLevelWithOneSubMaterialPerMaterial)
{
    RefPointer<MeshCompositor> compositor = character();
    Mesh* output = compositor->getOutputMesh();
    Material* material = compositor->getOutputMaterial();
    // The output mesh is a registered resource before the first build, so other code can look it
    // up by its generated ID and keep the pointer over later builds.
    EXPECT_EQ(env.resources().getResource("Mesh", output->getResourceID(), false), output);
    EXPECT_EQ(output->getResourceID().size(), 32u);
    compositor->build();
    EXPECT_FALSE(compositor->getDirty());

    ASSERT_EQ(output->getLODCount(), 2); // the deepest layer's count
    // Two materials on two levels make four entries: 0 and 1 are skin and cloth of level 0, 2 and
    // 3 those of level 1. The skin counts once per level, though two layers use it.
    ASSERT_EQ(material->getSubMaterialCount(), 4u);
    EXPECT_EQ(material->getSubMaterial(0)->getShader(), skin->getShader());
    EXPECT_EQ(material->getSubMaterial(1)->getValue("specularstr").getFloat(), 2.0f);
    // The sub-material is an object of its own, not the layer's material.
    EXPECT_NE(material->getSubMaterial(0), skin.get());

    Mesh* body = compositor->getLayer("body")->getMesh();
    Mesh* hat = compositor->getLayer("hat")->getMesh();
    for (int level = 0; level < 2; ++level) {
        SCOPED_TRACE(level);
        MeshLOD* lod = output->getLOD(level);
        // The levels share one vertex declaration object.
        EXPECT_EQ(lod->getVertexDeclaration(), output->getLOD(0)->getVertexDeclaration());
        // A clone of the body's skeleton: the same bones, other objects.
        Skeleton* skeleton = lod->getSkeleton();
        ASSERT_NE(skeleton, nullptr);
        EXPECT_NE(skeleton, body->getLOD(level)->getSkeleton());
        ASSERT_EQ(skeleton->getBoneCount(), 3u);
        EXPECT_EQ(skeleton->getBone(2).getName(), "Head");
        EXPECT_NE(&skeleton->getBone(2), body->getLOD(level)->getSkeleton()->findBone("Head"));

        // Ranges: body and hat (the skin material) first, then the shirt.
        ASSERT_EQ(lod->getSubmeshCount(), 2u);
        const RenderOp& skinOp = lod->getSubmesh(0);
        const RenderOp& clothOp = lod->getSubmesh(1);
        // Body and hat have 24 vertices and 36 indices each, so the skin range holds 48 and 72 and
        // the cloth range starts right there.
        EXPECT_EQ(skinOp.vertexStart, 0);
        EXPECT_EQ(skinOp.vertexCount, 48);
        EXPECT_EQ(skinOp.indexStart, 0);
        EXPECT_EQ(skinOp.indexCount, 72);
        // Each level skips the two entries of the level before it: level 1 uses 2 for the skin and
        // 3 for the cloth.
        EXPECT_EQ(skinOp.subMaterialIndex, level * 2);
        EXPECT_EQ(clothOp.vertexStart, 48);
        EXPECT_EQ(clothOp.vertexCount, 24);
        EXPECT_EQ(clothOp.indexStart, 72);
        EXPECT_EQ(clothOp.indexCount, 36);
        EXPECT_EQ(clothOp.subMaterialIndex, level * 2 + 1);
        EXPECT_TRUE(skinOp.indexed);

        // Indices are offset by each layer's first vertex.
        const auto all = indices(*lod);
        ASSERT_EQ(all.size(), 108u);
        EXPECT_EQ(lod->getIndexBuffer()->getIndexType(), Index16);
        // The hat and the shirt have a single level, so level 1 of the output takes their level 0
        // again. That is why level 0 is compared on both rounds.
        const auto hatIndices = indices(*hat->getLOD(0));
        // The hat's 36 indices follow the body's 36, and each is raised by the body's 24 vertices:
        // a hat index 5 becomes 29.
        for (size_t i = 0; i < hatIndices.size(); ++i)
            EXPECT_EQ(all[36 + i], hatIndices[i] + 24);
        const auto shirtIndices = indices(*compositor->getLayer("shirt")->getMesh()->getLOD(0));
        // The shirt comes after 72 indices and 48 vertices of the skin range.
        EXPECT_EQ(all[72], shirtIndices[0] + 48);

        // The hat follows the head: positions through its transform and the head's pose, all
        // its weight on the head.
        const auto bytes = vertexBytes(*lod);
        const auto hatBytes = vertexBytes(*hat->getLOD(0));
        // The order of this product matters, because both sides turn: the hat about Y, the head
        // about Z. The hat's own placement comes first, then the head's pose.
        const Matrix placed = hatTransform.getMatrix() * skeleton->findBone("Head")->getPoseMatrix();
        // Hat vertex v is output vertex 24 + v, as the body alone stands before it.
        for (size_t v = 0; v < 24; ++v) {
            float p[3];
            std::memcpy(p, hatBytes.data() + v * SkinnedSize, sizeof(p));
            expectNear(vectorAt(bytes, 24 + v, 0), placed.transform(Vector3(p[0], p[1], p[2])));
            float weights[4];
            int16_t bones[4];
            std::memcpy(weights, bytes.data() + (24 + v) * SkinnedSize + 32, sizeof(weights));
            std::memcpy(bones, bytes.data() + (24 + v) * SkinnedSize + 48, sizeof(bones));
            EXPECT_EQ(weights[0], 1.0f);
            EXPECT_EQ(weights[1] + weights[2] + weights[3], 0.0f);
            // The index is 2, the head, in place of the 0 written to the hat's file.
            EXPECT_EQ(bones[0], 2);
            EXPECT_EQ(bones[1], 0);
        }
        // The plain body and shirt are copied byte for byte.
        const auto bodyBytes = vertexBytes(*body->getLOD(level));
        // Compares the first 24 vertices, 24 x 56 = 1344 bytes, which are the body's. On level 1
        // they are those of the smaller cube.
        EXPECT_EQ(std::memcmp(bytes.data(), bodyBytes.data(), bodyBytes.size()), 0);
    }
    // Bounds grow over the levels: level 1 also encloses level 0.
    EXPECT_EQ(output->getLOD(1)->getBounds().getMax().x, output->getLOD(0)->getBounds().getMax().x);
    // The shirt's cube of 2.2 reaches 1.1 from the centre, the least that the bounds have to
    // enclose.
    EXPECT_GE(output->getLOD(0)->getBounds().getMax().x, 1.1f);

    // A rebuild refills the same objects.
    VertexBuffer* before = output->getLOD(0)->getVertexBuffer();
    // Without the shirt the level shrinks from 72 vertices to 48, so the old buffer no longer
    // fits. The mesh and the material stay the same objects, so pointers to them stay valid, while
    // a pointer to the vertex buffer does not.
    compositor->getLayer("shirt")->setEnabled(false);
    EXPECT_TRUE(compositor->getDirty()); // switching a layer off asks for a rebuild
    compositor->build();
    EXPECT_NE(output->getLOD(0)->getVertexBuffer(), before); // other sizes: a new buffer
    EXPECT_EQ(output->getLOD(0)->getVertexBuffer()->getVertexCount(), 48u);
    EXPECT_EQ(compositor->getOutputMesh(), output);
    EXPECT_EQ(compositor->getOutputMaterial(), material);
    // The skin alone remains, once for each of the two levels.
    EXPECT_EQ(material->getSubMaterialCount(), 2u);
    EXPECT_EQ(output->getLOD(0)->getSubmeshCount(), 1u);
    EXPECT_FALSE(compositor->getDirty());
    compositor->getLayer("shirt")->setEnabled(true);
    EXPECT_TRUE(compositor->getDirty());
}

TEST_F(MeshCompositorTest, MorphWeightsMoveTheVerticesOfTheLayer)
{
    RefPointer<MeshCompositor> compositor(new MeshCompositor());
    // The test keeps its own reference, as it changes the layer's morph weights and mesh between
    // the builds.
    RefPointer<MeshCompositorLayer> body = layer("meshes/body.mesh", skin.get());
    compositor->addLayer(body.get(), "body");
    load(*compositor);
    compositor->build();
    // The vertices with no morph weight set are the base for the expected values below.
    const auto rest = vertexBytes(*compositor->getOutputMesh()->getLOD(0));
    // A record past the vertices (a mesh made in memory, which no file check saw) is skipped.
    body->getMesh()->getLOD(0)->getMorphMap()["Bulge"]->vertices.push_back(
        MeshLODMorphVertex(100000, Vector3(1, 1, 1), Vector3(0, 1, 0), Vector3(1, 1, 1), Vector3(0, 1, 0)));

    VertexBuffer* first = compositor->getOutputMesh()->getLOD(0)->getVertexBuffer();
    // A negative weight takes the first pair of the record, scaled by its size: 0.5 x (-0.2, 0.4,
    // 0) = (-0.1, 0.2, 0).
    body->setMorph("Bulge", -0.5f);
    // The mesh has no morph of this name. The weight is passed over and adds nothing to the one
    // warning expected below.
    body->setMorph("Missing", 1.0f);
    compositor->build();
    // A level of unchanged sizes refills the buffer of the last build, and its CPU copy follows.
    EXPECT_EQ(compositor->getOutputMesh()->getLOD(0)->getVertexBuffer(), first);
    const auto bent = vertexBytes(*compositor->getOutputMesh()->getLOD(0));
    const auto& cache = compositor->getOutputMesh()->getLOD(0)->getVertexCache();
    // The CPU copy has to match the buffer byte for byte, or code that reads the mesh without
    // locking it would see the last build's shape.
    ASSERT_EQ(cache.getSize(), bent.size());
    EXPECT_EQ(std::memcmp(cache.get(), bent.data(), bent.size()), 0);
    expectNear(vectorAt(bent, 0, 0), vectorAt(rest, 0, 0) + Vector3(-0.1f, 0.2f, 0.0f));
    // The normal goes half of the way from its rest direction to the record's (0, 1, 0) and is
    // then brought back to length one, since a blend of two unit vectors is shorter than that.
    Vector3 normal = vectorAt(rest, 0, 20) + (Vector3(0, 1, 0) - vectorAt(rest, 0, 20)) * 0.5f;
    normal.normalize();
    expectNear(vectorAt(bent, 0, 20), normal);
    // All bytes from the second vertex on are unchanged, because the one usable record names
    // vertex 0.
    EXPECT_EQ(std::memcmp(bent.data() + SkinnedSize, rest.data() + SkinnedSize, rest.size() - SkinnedSize), 0);
    // The record past the vertices was skipped, with a warning.
    ASSERT_EQ(warnings().size(), 1u);
    EXPECT_NE(warnings()[0].find("Bulge"), std::string::npos);

    // A positive weight takes the second pair, here in full: (0.6, 0, 0). The offset is measured
    // from the rest position and not from the bent one, so morphs don't add up from build to
    // build.
    body->setMorph("Bulge", 1.0f);
    compositor->build();
    expectNear(vectorAt(vertexBytes(*compositor->getOutputMesh()->getLOD(0)), 0, 0),
               vectorAt(rest, 0, 0) + Vector3(0.6f, 0.0f, 0.0f));
}

TEST_F(MeshCompositorTest, EmptyAndDisabledCompositions)
{
    RefPointer<MeshCompositor> compositor(new MeshCompositor());
    // Building without layers is allowed and gives a mesh with no levels. An empty compositor also
    // counts as ready, as it has nothing to wait for.
    compositor->build();
    EXPECT_EQ(compositor->getOutputMesh()->getLODCount(), 0);
    EXPECT_EQ(compositor->getOutputMaterial()->getSubMaterialCount(), 0u);
    EXPECT_TRUE(compositor->getResourcesReady());

    RefPointer<MeshCompositorLayer> off = layer("meshes/body.mesh", skin.get());
    off->setEnabled(false);
    compositor->addLayer(off.get(), "off");
    // A disabled layer doesn't hold up readiness, though its mesh is never asked for.
    EXPECT_TRUE(compositor->getResourcesReady());
    compositor->build();
    // Unlike the compositor without layers, one whose layers are all off gets a level, but an
    // empty one: the vertex buffer and the skeleton are null, so code that walks the levels has to
    // check for that.
    ASSERT_EQ(compositor->getOutputMesh()->getLODCount(), 1);
    MeshLOD* lod = compositor->getOutputMesh()->getLOD(0);
    EXPECT_EQ(lod->getVertexBuffer(), nullptr);
    EXPECT_EQ(lod->getSkeleton(), nullptr);
    EXPECT_EQ(lod->getSubmeshCount(), 0u);
    EXPECT_EQ(off->getMesh(), nullptr); // disabled layers are not loaded

    // A layer without a material never counts as ready.
    compositor->addLayer(layer("meshes/hat.mesh", nullptr).get(), "bare");
    compositor->loadResources();
    // The mesh itself does load, so the null material is what keeps the compositor from getting
    // ready.
    EXPECT_TRUE(env.runFramesUntil([&] { return compositor->getLayer("bare")->getMesh()->isLoaded(); }));
    EXPECT_FALSE(compositor->getResourcesReady());
}

TEST_F(MeshCompositorTest, WhatABuildCannotUseIsSkippedWithAWarning)
{
    RefPointer<MeshCompositor> compositor(new MeshCompositor());
    compositor->addLayer(layer("meshes/body.mesh", skin.get()).get(), "body");
    compositor->addLayer(layer("meshes/plain.mesh", skin.get()).get(), "plain");
    // No bone of the skeleton is named Tail. The layer still loads, as the bone is looked up at
    // build time.
    compositor->addLayer(layer("meshes/hat.mesh", cloth.get(), "Tail", hatTransform).get(), "hat");
    load(*compositor);
    // The order may name a layer that doesn't exist. It is passed over, and the warnings come in
    // this order: ghost, plain, hat.
    compositor->setLayerOrder({"body", "ghost", "plain", "hat"});
    compositor->build();

    MeshLOD* lod = compositor->getOutputMesh()->getLOD(0);
    ASSERT_EQ(lod->getSubmeshCount(), 2u);
    EXPECT_EQ(lod->getSubmesh(0).vertexCount, 24); // the body alone: the plain cube has another layout
    EXPECT_EQ(lod->getSubmesh(1).vertexCount, 24); // the hat, placed without the bone
    const auto bytes = vertexBytes(*lod);
    int16_t bones[4];
    // The hat starts at vertex 24, because the plain cube between it and the body took up no room
    // in the merged buffer.
    std::memcpy(bones, bytes.data() + 24 * SkinnedSize + 48, sizeof(bones));
    EXPECT_EQ(bones[0], 0); // its own blend indices stay
    const auto seen = warnings();
    for (const std::string& line : seen)
        SCOPED_TRACE(line);
    // The body has two levels, yet each of the three problems is reported once and not once per
    // level.
    ASSERT_EQ(seen.size(), 3u) << ::testing::PrintToString(seen);
    EXPECT_NE(seen[0].find("ghost"), std::string::npos);
    EXPECT_NE(seen[1].find("meshes/plain.mesh"), std::string::npos);
    EXPECT_NE(seen[2].find("Tail"), std::string::npos);

    // Asking for an unknown layer or skeleton by name throws, where a build merely skips what it
    // can't find.
    EXPECT_THROW(compositor->getLayer("ghost"), std::out_of_range);
    EXPECT_THROW(compositor->getSkeleton("none"), std::out_of_range);
}

TEST_F(MeshCompositorTest, ALevelPastSixteenBitIndicesUsesThirtyTwoBitOnes)
{
    W::LevelOfDetail big = skinnedCube(1.0f, 0);
    // One mesh of 36,000 vertices still fits 16-bit indices; two of them make 72,000, past the
    // 65,536 that 16 bits can address. So it is the merge that has to change the index size.
    const size_t copies = 1500; // 36,000 vertices
    std::vector<uint8_t> vertices;
    std::vector<uint32_t> bigIndices;
    for (size_t c = 0; c < copies; ++c) {
        vertices.insert(vertices.end(), big.vertices.begin(), big.vertices.end());
        // Each copy's indices are moved to its own 24 vertices: index 5 of copy 2 becomes 53.
        for (uint32_t i : W::makeCube(1.0f).indices)
            bigIndices.push_back(i + uint32_t(c * 24));
    }
    big.vertices = vertices;
    big.vertexCount = int32_t(copies * 24);
    big.indices = bigIndices;
    big.indexType = 1;
    big.submeshes.clear();
    // One range over all the copies takes the place of the cube's own, which covered a single
    // copy.
    big.submeshes.push_back({0, big.vertexCount, 0, int32_t(bigIndices.size()), 0, true});
    env.writeFile("meshes/big.mesh", fileOf({big}));

    RefPointer<MeshCompositor> compositor(new MeshCompositor());
    compositor->addLayer(layer("meshes/big.mesh", skin.get()).get(), "a");
    // The second material gives the second layer its own range, placed after the first.
    compositor->addLayer(layer("meshes/big.mesh", cloth.get()).get(), "b");
    load(*compositor);
    compositor->build();
    MeshLOD* lod = compositor->getOutputMesh()->getLOD(0);
    EXPECT_EQ(lod->getVertexBuffer()->getVertexCount(), 72000u);
    EXPECT_EQ(lod->getIndexBuffer()->getIndexType(), Index32);
    const auto all = indices(*lod);
    // The second layer's indices are raised by 36,000 and so reach 71,999, which would wrap in 16
    // bits.
    EXPECT_EQ(all[bigIndices.size()], bigIndices[0] + 36000u);
    EXPECT_EQ(all.back(), bigIndices.back() + 36000u);
}

TEST_F(MeshCompositorTest, DescriptionsAreReadAndWritten)
{
    ValueMap position;
    position["position"] = Variant(Vector3(0, 0.25f, 0));
    ValueMap morphs;
    // The weight is given as text and has to come back as the number -0.5.
    morphs["Bulge"] = Variant("-0.5");
    // An entry that is no morph weight: the layer read below has Bulge alone.
    morphs["~links"] = Variant(ValueMap());
    ValueMap shader;
    shader["shader"] = Variant("core/shaders/common.shader");
    ValueMap hat;
    hat["mesh"] = Variant("meshes/hat.mesh");
    hat["transform"] = Variant(position);
    // A dotted key sits beside the nested transform map. Both go into one transform: the position
    // comes from the map, the scale from here.
    hat["transform.scale"] = Variant(Vector3(2, 2, 2));
    hat["attach-to-bone"] = Variant("Head");
    hat["morphs"] = Variant(morphs);
    hat["material"] = Variant(shader);
    hat["skeleton"] = Variant("main");
    ValueMap body;
    body["mesh"] = Variant("meshes/body.mesh");
    // The flag is text as well and has to be read as false, not as true for being non-empty.
    body["enabled"] = Variant("false");
    ValueMap layers;
    layers["hat"] = Variant(hat);
    layers["body"] = Variant(body);
    ValueMap description;
    description["translucent"] = Variant(true);
    description["layers"] = Variant(layers);

    RefPointer<MeshCompositor> compositor(new MeshCompositor());
    compositor->readFromValueMap(description);
    EXPECT_TRUE(compositor->getOutputTranslucent());
    std::vector<std::string> order;
    compositor->getLayerOrder().getEntries(order);
    // The layers come in the order of their names and not in the order in which they were put into
    // the map.
    EXPECT_EQ(order, (std::vector<std::string>{"body", "hat"}));
    MeshCompositorLayer* read = compositor->getLayer("hat");
    EXPECT_EQ(read->getTransform().getPosition(), Vector3(0, 0.25f, 0));
    EXPECT_EQ(read->getTransform().getScale(), Vector3(2, 2, 2));
    EXPECT_EQ(read->getMorphs(), (MeshCompositorLayer::MorphWeights{{"Bulge", -0.5f}}));
    ASSERT_NE(read->getMaterial(), nullptr);
    EXPECT_EQ(read->getMaterial()->getShader()->getResourceID(), "core/shaders/common.shader");
    EXPECT_FALSE(compositor->getLayer("body")->getEnabled());

    ValueMap written;
    read->writeToValueMap(written);
    // Neither key is written: the sum is zero only if both are absent. The layer is enabled, and
    // its material is left out of the description.
    EXPECT_EQ(written.count("enabled") + written.count("material"), 0u);
    EXPECT_EQ(written["skeleton"].getAsString(), "main");
    // The scale was read from a dotted key but is written inside the nested transform map.
    EXPECT_EQ(written["transform"].getMap()["scale"].getVector3(), Vector3(2, 2, 2));

    ValueMap wrong = hat;
    // Text that is no vector makes the reading of this layer fail.
    wrong["transform.position"] = Variant("up");
    ValueMap more;
    // Layers are read by name, so "a" is finished and added before "b" throws. A failed read is
    // not undone.
    more["a"] = Variant(body);
    more["b"] = Variant(wrong);
    ValueMap broken;
    broken["layers"] = Variant(more);
    EXPECT_THROW(compositor->readFromValueMap(broken), ZylEngine::Exception);
    // The three are body, hat and "a": a second read adds to the layers already there.
    EXPECT_EQ(compositor->getLayers().size(), 3u); // "a" stayed
    ValueMap none;
    try {
        // A description with no "layers" entry is an error and not an empty composition.
        compositor->readFromValueMap(none);
        FAIL() << "no error";
    } catch (const ZylEngine::Exception& e) {
        EXPECT_EQ(e.getMessage(), "Variant is not a map");
    }

    // The stream form keeps the layers, their order and the flags.
    compositor->setLayerOrder({"hat", "body", "a"});
    ZylEngine::IO::MemoryStream stream;
    compositor->write(stream);
    // Back to the start, as writing left the stream at its end.
    stream.seek(0);
    RefPointer<MeshCompositor> copy(new MeshCompositor());
    copy->read(stream);
    EXPECT_EQ(copy->getOutputTranslucent(), compositor->getOutputTranslucent());
    EXPECT_EQ(copy->getLayers().size(), compositor->getLayers().size());
    std::vector<std::string> copiedOrder;
    copy->getLayerOrder().getEntries(copiedOrder);
    EXPECT_EQ(copiedOrder, (std::vector<std::string>{"hat", "body", "a"}));
    EXPECT_EQ(copy->getLayer("hat")->getAttachToBone(), "Head");
    EXPECT_EQ(copy->getLayer("hat")->getMorphs(), (MeshCompositorLayer::MorphWeights{{"Bulge", -0.5f}}));
    // Puts the body first, so that its move to the last place below can be seen.
    compositor->setLayerOrder({"body", "hat", "a"});

    // Removing marks the name removed in the order; adding it again puts it last.
    compositor->removeLayer("body");
    order.clear();
    compositor->getLayerOrder().getEntries(order);
    EXPECT_EQ(order, (std::vector<std::string>{"hat", "a"}));
    compositor->addLayer(new MeshCompositorLayer(), "body");
    order.clear();
    compositor->getLayerOrder().getEntries(order);
    EXPECT_EQ(order, (std::vector<std::string>{"hat", "a", "body"}));
}

TEST_F(MeshCompositorTest, TheServiceBuildsQueuedCompositorsOncePerFrame)
{
    // The cast to a reference throws if the registered service is of another type, so the test
    // fails here and not on a null pointer.
    auto& service = dynamic_cast<MeshCompositorService&>(
        *env.core().getService(MeshCompositorService::getClassNameStatic()));
    RefPointer<MeshCompositor> first = character();
    RefPointer<MeshCompositor> waiting(new MeshCompositor());
    // There is no such file, so this compositor never gets ready.
    waiting->addLayer(layer("meshes/missing.mesh", skin.get()).get(), "gone");
    // The number is the key of the queue entry; the entries are looked up under 3 and 0 below.
    service.addCompositor(waiting.get(), 3);
    service.addCompositor(first.get(), 0);
    // One update, called by hand: it builds the loaded compositor and takes it out of the queue,
    // and leaves the waiting one for a later frame. The key 0 stays in the map with an empty list.
    service.onFrameUpdate(env.core(), 0.0f);
    EXPECT_EQ(first->getOutputMesh()->getLODCount(), 2);
    EXPECT_TRUE(service.getQueue().entries().at(0).empty());
    EXPECT_EQ(service.getQueue().entries().at(3).size(), 1u);
    // True, because the compositor was still queued.
    EXPECT_TRUE(service.removeCompositor(waiting.get()));
}

} // namespace
