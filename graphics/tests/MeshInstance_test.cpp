/*
 * Checks how a mesh instance draws, skins, chooses its level, picks, morphs and loads, using a
 * renderer that records its calls as text. The fixture hangs one instance with a two-level mesh on
 * a scene node. Its draw() empties the logs, renders once and returns the calls, which the tests
 * compare with strings built by label(), so buffers are matched by identity and not by content.
 * Where vertex bytes matter, vertexOf() reads them back from the recording buffers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <unistd.h>

#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/IO/FileStream.h"
#include "ZylEngine/Math/Quaternion.h"
#include "ZylEngine/Math/Ray.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylGraphics/Mesh/Bone.h"
#include "ZylGraphics/Mesh/MeshInstance.h"
#include "ZylGraphics/Mesh/MeshLODMorph.h"
#include "ZylGraphics/Mesh/Skeleton.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/Frustum.h"
#include "ZylGraphics/Scene/SceneNode.h"
#include "ZylGraphics/Shading/Material.h"
#include "support/MeshFixtures.h"
#include "support/RecordingRenderer.h"

using namespace ZylGraphics;
using StageTest::FixtureVertex;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;
using Calls = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

/// Keeps, for every submesh drawn, the current material and palette length.
class CapturingRenderer : public RecordingTest::RecordingRenderer {
public:
    using RecordingTest::RecordingRenderer::render;
    // The using declaration above keeps the base overloads of render callable, since declaring
    // this override would hide them. The state is sampled here because the palette length is back
    // at 0 once the instance's draw has returned.
    void render(const RenderOp& op) override
    {
        materials.push_back(getMaterial());
        paletteLengths.push_back(getMatrixPaletteLength());
        RecordingTest::RecordingRenderer::render(op);
    }
    // Plain pointers that own nothing and serve for comparison by address, so a test must keep its
    // materials alive until it has compared them. Entry i belongs to the i-th submesh drawn since
    // the last clear.
    std::vector<Material*> materials;
    std::vector<int> paletteLengths;
};

// A unit quad in z = 0; vertex 1 carries an unnormalised normal.
const std::vector<FixtureVertex> quadVertices = {
    {Vector3(0, 0, 0), Vector3(0, 0, 1), 0, 0},
    {Vector3(1, 0, 0), Vector3(0, 0, 2), 1, 0},
    {Vector3(1, 1, 0), Vector3(0, 0, 1), 1, 1},
    {Vector3(0, 1, 0), Vector3(0, 0, 1), 0, 1},
};
// Two triangles, 0-1-2 and 0-2-3, that share the diagonal from (0,0) to (1,1) and wind
// counter-clockwise seen from +z.
const std::vector<uint16_t> quadIndices = {0, 1, 2, 0, 2, 3};

// Holds an instance that is ready to draw. Both levels are built from the same quad but by
// separate calls, so each has buffers of its own and a recorded buffer label tells which level was
// drawn.
class MeshInstanceTest : public ::testing::Test {
protected:
    MeshInstanceTest()
    {
        // Three submeshes share the six indices, two each, which gives the ranges starting at 0, 2
        // and 4 in the expected draw calls. Level 1 has a single submesh, so the two levels also
        // differ in their number of draws.
        lod0 = StageTest::makeFixtureLOD(quadVertices, quadIndices, 3);
        lod1 = StageTest::makeFixtureLOD(quadVertices, quadIndices, 1);
        instance->setMesh(StageTest::makeFixtureMesh({lod0, lod1}));
        node->addRenderable(instance);
    }

    // Files the morph under its name in this one level's map and replaces a morph already stored
    // there by that name. Other levels of the mesh are not touched.
    static void addMorph(MeshLOD& lod, const std::string& name, std::vector<MeshLODMorphVertex> vertices)
    {
        RefPointer<MeshLODMorph> morph(new MeshLODMorph());
        morph->vertices = std::move(vertices);
        lod.getMorphMap()[name] = morph;
    }

    /// The calls of one draw of the instance.
    Calls draw()
    {
        // All three logs are emptied together so that entry i of each vector belongs to this draw.
        // Without this, a second draw of level 0 would leave six materials where a test expects
        // three.
        renderer->clearCalls();
        renderer->materials.clear();
        renderer->paletteLengths.clear();
        instance->render(*renderer, *camera);
        return renderer->calls();
    }

    // Gives an object's address the same text the recorder writes into its calls, so an expected
    // string matches only that very object.
    static std::string label(const void* object) { return RecordingTest::describe(object); }

    // Declared first so that it is constructed before the renderer, camera and mesh objects and
    // destroyed after them, as members are destroyed in reverse order.
    RecordingTest::RecordingEnvironment env;
    RefPointer<CapturingRenderer> renderer{new CapturingRenderer()};
    RefPointer<Camera> camera{new Camera()};
    // The instance is attached to this node, and moving the node is how the level test sets the
    // distance to the camera.
    RefPointer<SceneNode> node{new SceneNode()};
    RefPointer<MeshInstance> instance{new MeshInstance()};
    RefPointer<MeshLOD> lod0, lod1;
};

TEST_F(MeshInstanceTest, DrawBindsTheLevelAndGivesEachSubmeshItsSubMaterial)
{
    // Two sub-materials for three submeshes: the first two submeshes take theirs by index, and the
    // third, having none, falls back to the parent material.
    RefPointer<Material> material(new Material());
    Material* first = material->addSubMaterial();
    Material* second = material->addSubMaterial();
    instance->setMaterial(material);

    // An instanced draw before must not leave its instance count to this plain one.
    lod1->renderInstanced(*renderer, 4, lod1->getVertexBuffer());
    const std::string vertices = label(lod0->getVertexBuffer());
    // The order matters beyond this test: entry 3 is the vertex buffer binding, and other tests
    // read it with at(3) to learn which buffer a draw used.
    EXPECT_EQ(draw(), (Calls{"setInstanceCount(0)", "setVertexDeclaration(" + label(lod0->getVertexDeclaration()) + ")",
                             "setInstanceBuffer(null)", "setVertexBuffer(" + vertices + ")",
                             "setIndexBuffer(" + label(lod0->getIndexBuffer()) + ")",
                             "render(0,4,0,2,0,true,0)", "render(0,4,2,2,1,true,0)", "render(0,4,4,2,2,true,0)"}));
    EXPECT_EQ(renderer->materials, (std::vector<Material*>{first, second, material.get()}));

    // With no material set each submesh still draws, with a null material in place of the one from
    // the previous draw.
    instance->setMaterial(nullptr);
    draw();
    EXPECT_EQ(renderer->materials, (std::vector<Material*>{nullptr, nullptr, nullptr}));
}

TEST_F(MeshInstanceTest, SkinPaletteIsLoadedForTheDrawOnly)
{
    // Without a skeleton the identity palette is used.
    draw();
    EXPECT_EQ(renderer->paletteLengths, (std::vector<int>{128, 128, 128}));
    // The length returns to 0 after the draw, so a later draw that is not skinned does not inherit
    // this palette.
    EXPECT_EQ(renderer->getMatrixPaletteLength(), 0);
    EXPECT_FALSE(instance->getShadowsDynamic());

    RefPointer<Skeleton> skeleton(new Skeleton());
    const ZylEngine::Math::Quaternion none(0, 0, 0, 1);
    // begin() takes the number of bones, and each bone names its parent by index, with -1 for the
    // root. This makes the chain root, arm, hand, in which a parent is added before its child.
    skeleton->begin(3);
    skeleton->addBone(-1, "root", Vector3(0, 0, 0), none, Vector3(1, 1, 1), 1.0f);
    skeleton->addBone(0, "arm", Vector3(1, 0, 0), none, Vector3(1, 1, 1), 1.0f);
    skeleton->addBone(1, "hand", Vector3(2, 0, 0), none, Vector3(1, 1, 1), 1.0f);
    skeleton->end();
    // A turn of one radian about z, written as a quaternion with the half angle 0.5. Only the root
    // is turned, so the other bones can change only through their parents.
    skeleton->getBone(0).setSkinRotation(ZylEngine::Math::Quaternion(0, 0, std::sin(0.5f), std::cos(0.5f)));
    instance->setSkeleton(skeleton);
    EXPECT_TRUE(instance->getShadowsDynamic());

    draw();
    EXPECT_EQ(renderer->paletteLengths, (std::vector<int>{3, 3, 3}));
    EXPECT_EQ(renderer->getMatrixPaletteLength(), 0);
    // The palette length is already 0 here, but the renderer still holds the matrices it was
    // given, so they can be compared element by element with the skeleton's own.
    for (int i = 0; i < 3; ++i) {
        for (int e = 0; e < 16; ++e)
            EXPECT_EQ(renderer->getMatrixPalette()[i][e], skeleton->getMatrixPalette()[i][e]) << i << "," << e;
    }
    // The hand was never turned itself. The root's turn reaches it through the arm and makes this
    // element about cos(1) = 0.54, where an unturned bone would have 1.
    EXPECT_NE(renderer->getMatrixPalette()[2][0], 1.0f);
}

TEST_F(MeshInstanceTest, SkeletonBeyondThePaletteIsCutToItsSize)
{
    RefPointer<Skeleton> skeleton(new Skeleton());
    // 130 bones are two more than the 128 matrices the palette takes. The parent index i - 1
    // starts at -1 for the root and chains each later bone to the one before it.
    skeleton->begin(130);
    for (int i = 0; i < 130; ++i)
        skeleton->addBone(i - 1, "b" + std::to_string(i), Vector3(0, 0, 0), ZylEngine::Math::Quaternion(0, 0, 0, 1),
                          Vector3(1, 1, 1), 1.0f);
    instance->setSkeleton(skeleton);
    draw();
    EXPECT_EQ(renderer->paletteLengths, (std::vector<int>{128, 128, 128}));
    EXPECT_EQ(renderer->getMatrixPaletteLength(), 0);
}

TEST_F(MeshInstanceTest, LevelIsChosenByDistanceAndSceneSettings)
{
    struct Case {
        const char* name;
        int levels;
        ZylEngine::Tools::ValueMap settings;
        float distance;
        int expected;
    };
    // The switch distance itself already belongs to level 1: 25.0 gives 1 and 24.9 gives 0. A bias
    // of 1 moves the switch from 25 to 45, so 44.9 still gives 0. With three levels the far choice
    // is 1, not 2, and with high-res meshes off level 1 is taken even at distance 1.
    const Case cases[] = {
        {"one level far away", 1, {}, 1000.0f, 0},
        {"exactly the switch distance", 2, {}, 25.0f, 1},
        {"just inside it", 2, {}, 24.9f, 0},
        {"three levels far away", 3, {}, 1000.0f, 1},
        {"high-res meshes off", 2, {{"enablehighresmeshes", false}}, 1.0f, 1},
        {"larger bias moves the switch out", 2, {{"objectlodbias", 1.0f}}, 44.9f, 0},
        {"larger bias, beyond it", 2, {{"objectlodbias", 1.0f}}, 45.0f, 1},
    };
    ZylEngine::Math::Matrix eye(true);
    Frustum frustum;
    frustum.setMatrix(eye);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Kept in a local list so that the buffer of the expected level can be looked up after the
        // draw.
        std::vector<RefPointer<MeshLOD>> lods;
        for (int i = 0; i < c.levels; ++i)
            lods.push_back(StageTest::makeFixtureLOD(quadVertices, quadIndices, 1));
        instance->setMesh(StageTest::makeFixtureMesh(lods));
        // Assigning the whole map drops the settings of the previous case, so a bias or a
        // switched-off option cannot leak into the next one.
        camera->getSceneSettings() = c.settings;
        // The camera stays where it was built, so the node's z alone sets the distance.
        node->setPosition(Vector3(0, 0, -c.distance));
        instance->updateLOD(frustum, *camera, 100);
        EXPECT_EQ(instance->getLevel(), c.expected);
        // The draw uses that level's buffers.
        const Calls calls = draw();
        EXPECT_EQ(calls.at(3), "setVertexBuffer(" + label(lods[size_t(c.expected)]->getVertexBuffer()) + ")");
    }
}

TEST_F(MeshInstanceTest, QueriesOfAnInstanceThatIsNotReady)
{
    // Has neither a mesh nor a node. The simple queries answer with false or zero and rendering
    // does nothing, while getBounds() throws because there is no box to return.
    RefPointer<MeshInstance> empty(new MeshInstance());
    EXPECT_TRUE(empty->hasRenderFlag("geometry"));
    EXPECT_FALSE(empty->isReady());
    EXPECT_EQ(empty->getBoundingRadius(), 0.0f);
    Vector3 hit, normal;
    float distance = 0.0f;
    EXPECT_FALSE(empty->rayIntersect(ZylEngine::Math::Ray(Vector3(0.5f, 0.5f, 5), Vector3(0, 0, -1)), hit, normal,
                                     distance));
    // Written as try and catch, not EXPECT_THROW, because the message is checked too: it tells a
    // missing mesh from an invalid level.
    try {
        empty->getBounds();
        FAIL() << "no exception";
    } catch (const ZylEngine::Exception& e) {
        EXPECT_EQ(e.getMessage(), "Error: MeshInstance::getBounds called without a mesh set.");
    }
    renderer->clearCalls();
    empty->render(*renderer, *camera);
    EXPECT_TRUE(renderer->calls().empty());

    // A mesh without levels counts as set, so getBounds() gets past the first check and fails on
    // the level instead.
    empty->setMesh(StageTest::makeFixtureMesh({}));
    EXPECT_FALSE(empty->isReady());
    try {
        empty->getBounds();
        FAIL() << "no exception";
    } catch (const ZylEngine::Exception& e) {
        EXPECT_EQ(e.getMessage(), "Error: MeshInstance::getBounds called with invalid LOD level.");
    }

    // From here on the fixture's own instance is used, which has a mesh and levels, so the loaded
    // flag is the only thing that stops it.
    instance->getMesh()->setLoaded(false);
    EXPECT_FALSE(instance->isReady());
    EXPECT_EQ(instance->getBoundingRadius(), 0.0f);
    EXPECT_TRUE(draw().empty());

    // Loading is restored first, so the empty draw that follows can only come from the visibility
    // flag.
    instance->getMesh()->setLoaded(true);
    instance->setVisible(false);
    EXPECT_TRUE(draw().empty());
}

TEST_F(MeshInstanceTest, BoundsRadiusAndPickingComeFromTheLevelInUse)
{
    instance->setBoundingRadiusBias(0.25f);
    EXPECT_TRUE(instance->isReady());
    EXPECT_EQ(instance->getBounds().getMax(), Vector3(1, 1, 0));
    // Half the diagonal of the unit quad is sqrt(0.25 + 0.25), about 0.707, and the bias is added
    // on top, giving about 0.957.
    EXPECT_FLOAT_EQ(instance->getBoundingRadius(), std::sqrt(0.5f) + 0.25f);

    Vector3 hit, normal;
    float distance = 0.0f;
    // The ray starts 5 above the quad's plane, hence the distance 5. At (0.5, 0.25) it passes
    // through the inside of triangle 0-1-2, away from the diagonal that both triangles share.
    EXPECT_TRUE(instance->rayIntersect(ZylEngine::Math::Ray(Vector3(0.5f, 0.25f, 5), Vector3(0, 0, -1)), hit, normal,
                                       distance));
    EXPECT_FLOAT_EQ(distance, 5.0f);
    EXPECT_FALSE(instance->rayIntersect(ZylEngine::Math::Ray(Vector3(2, 2, 5), Vector3(0, 0, -1)), hit, normal,
                                        distance));
}

/// Position and normal of vertex i of a buffer in the fixture layout.
std::pair<Vector3, Vector3> vertexOf(VertexBuffer* buffer, int i)
{
    // The cast is unchecked and holds only for buffers made by the recording environment.
    const auto& data = static_cast<RecordingTest::RecordingVertexBuffer*>(buffer)->data;
    float f[6];
    // A vertex takes 32 bytes: three floats of position, three of normal and two of texture
    // coordinates. Vertex 1 therefore starts at byte 32, and the 24 bytes copied leave the texture
    // coordinates out. A layout without normals must not be read this way.
    std::memcpy(f, data.data() + size_t(i) * 32, sizeof(f));
    return {Vector3(f[0], f[1], f[2]), Vector3(f[3], f[4], f[5])};
}

TEST_F(MeshInstanceTest, MorphsMoveTheirVerticesInTheInstancesOwnCopy)
{
    // After the index come the position offset and normal for negative weights, then the pair for
    // positive weights. Only vertex 1 is named by a usable record.
    addMorph(*lod0, "m",
             {MeshLODMorphVertex(1, Vector3(0, 0, -2), Vector3(0, -1, 0), Vector3(0, 0, 4), Vector3(1, 0, 0)),
              // Records naming vertices the level does not have are skipped.
              MeshLODMorphVertex(99, Vector3(), Vector3(), Vector3(9, 9, 9), Vector3(1, 0, 0)),
              MeshLODMorphVertex(-1, Vector3(), Vector3(), Vector3(9, 9, 9), Vector3(1, 0, 0))});
    addMorph(*lod0, "n", {MeshLODMorphVertex(1, Vector3(), Vector3(), Vector3(0, 1, 0), Vector3(1, 0, 0))});

    struct Case {
        const char* name;
        std::map<std::string, float> weights;
        Vector3 position;
        Vector3 normal;
    };
    // At weight -0.5 the normal is blended halfway from the stored (0,0,2) to (0,-1,0), which
    // gives (0,-0.5,1). Its length is sqrt(1.25), so scaling by s makes it a unit normal. The
    // position moves by half of (0,0,-2), to z = -1.
    const float s = 1.0f / std::sqrt(1.25f);
    // An empty map or an unknown name leaves the normal at its stored length of 2, while a known
    // morph normalises it even at weight 0. Weights are held in a std::map, so "m" comes before
    // "n" whatever order they are written in.
    const Case cases[] = {
        {"full weight", {{"m", 1.0f}}, Vector3(1, 0, 4), Vector3(1, 0, 0)},
        {"half negative weight", {{"m", -0.5f}}, Vector3(1, 0, -1), Vector3(0, -0.5f * s, s)},
        {"no weights", {}, Vector3(1, 0, 0), Vector3(0, 0, 2)},
        {"zero weight renormalises", {{"m", 0.0f}}, Vector3(1, 0, 0), Vector3(0, 0, 1)},
        {"later morphs start from earlier ones", {{"n", 1.0f}, {"m", 1.0f}}, Vector3(1, 1, 4), Vector3(1, 0, 0)},
        {"unknown name", {{"x", 1.0f}}, Vector3(1, 0, 0), Vector3(0, 0, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases run on the same instance, so each call has to start again from the plain
        // vertices. If offsets piled up, the case without weights would still show the move of the
        // case before it.
        instance->applyMorphs(c.weights);
        VertexBuffer* morphed = instance->getMorphBuffer(0);
        ASSERT_NE(morphed, nullptr);
        ASSERT_NE(morphed, lod0->getVertexBuffer());
        EXPECT_EQ(morphed->getVertexCount(), 4u);
        auto [position, normal] = vertexOf(morphed, 1);
        EXPECT_EQ(position, c.position);
        // Normals get a tolerance because they pass through a square root.
        EXPECT_NEAR(normal.x, c.normal.x, 1e-6f);
        EXPECT_NEAR(normal.y, c.normal.y, 1e-6f);
        EXPECT_NEAR(normal.z, c.normal.z, 1e-6f);
        // The vertices no valid record names must keep position and normal exactly, which also
        // shows that the records for 99 and -1 wrote nothing into them.
        for (int other : {0, 2, 3}) {
            EXPECT_EQ(vertexOf(morphed, other).first, quadVertices[size_t(other)].position);
            EXPECT_EQ(vertexOf(morphed, other).second, quadVertices[size_t(other)].normal);
        }
        // The plain vertices stay as they were.
        EXPECT_EQ(vertexOf(lod0->getVertexBuffer(), 1).first, Vector3(1, 0, 0));
    }

    // Level 1 has no such morph: its copy holds the plain vertices. Draws bind the copies.
    ASSERT_NE(instance->getMorphBuffer(1), nullptr);
    EXPECT_EQ(vertexOf(instance->getMorphBuffer(1), 1).first, Vector3(1, 0, 0));
    EXPECT_EQ(draw().at(3), "setVertexBuffer(" + label(instance->getMorphBuffer(0)) + ")");
}

TEST_F(MeshInstanceTest, NewMeshDropsTheMorphedCopiesOfTheFormerOne)
{
    // Even an empty set of weights creates the copies, so there is something for setMesh() to
    // drop.
    instance->applyMorphs({});
    ASSERT_NE(instance->getMorphBuffer(0), nullptr);
    RefPointer<MeshLOD> other = StageTest::makeFixtureLOD(quadVertices, quadIndices, 1);
    // The new mesh has one level, so the query for index 1 below also covers an index beyond its
    // last level: it answers null.
    instance->setMesh(StageTest::makeFixtureMesh({other}));
    EXPECT_EQ(instance->getMorphBuffer(0), nullptr);
    EXPECT_EQ(instance->getMorphBuffer(1), nullptr);
    EXPECT_EQ(draw().at(3), "setVertexBuffer(" + label(other->getVertexBuffer()) + ")");
}

TEST_F(MeshInstanceTest, LevelWithoutNormalsKeepsItsPlainVertices)
{
    RefPointer<MeshLOD> flat = StageTest::makeFixtureLOD(quadVertices, quadIndices, 1, false);
    addMorph(*flat, "m", {MeshLODMorphVertex(1, Vector3(), Vector3(), Vector3(0, 0, 4), Vector3(1, 0, 0))});
    instance->setMesh(StageTest::makeFixtureMesh({flat}));
    instance->applyMorphs({{"m", 1.0f}});
    // The copy exists although the morph is not applied. Comparing all bytes with the plain buffer
    // shows that not even the position moved at full weight.
    ASSERT_NE(instance->getMorphBuffer(0), nullptr);
    const auto& copy = static_cast<RecordingTest::RecordingVertexBuffer*>(instance->getMorphBuffer(0))->data;
    const auto& plain = static_cast<RecordingTest::RecordingVertexBuffer*>(flat->getVertexBuffer())->data;
    EXPECT_EQ(copy, plain);
}

TEST_F(MeshInstanceTest, MeshByNameLoadsTheMeshFile)
{
    // The process id keeps test processes running at the same time out of each other's folders,
    // and remove_all clears what an earlier run with the same id may have left.
    const fs::path folder = fs::temp_directory_path() / ("zyl-meshinstance-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    {
        // The block ends the stream's life before the file is read back by name.
        ZylEngine::IO::FileStream file;
        file.open((folder / "quad.mesh").string(), "wb");
        instance->getMesh()->_saveStream(&file);
    }
    env.resources().addSource(new ZylEngine::IO::FileResourceManagerSource("Meshes", folder.string()));
    // The class is registered under the name Mesh before the first load by name.
    ZylEngine::Services::ClassFactory::Get().addClass<Mesh>("Mesh", "RefCounted,Resource");

    RefPointer<MeshInstance> loaded(new MeshInstance());
    RefPointer<SceneNode> holder(new SceneNode());
    holder->addRenderable(loaded);
    // The bounds are asked for once before there is a mesh, so the later check would fail if the
    // node held on to this first answer.
    EXPECT_FALSE(holder->getBounds().isValid());
    loaded->setMesh("quad.mesh");
    ASSERT_NE(loaded->getMesh(), nullptr);
    EXPECT_TRUE(loaded->isReady());
    EXPECT_EQ(loaded->getMesh()->getLODCount(), 2);
    // The node's bounds now take the mesh in.
    EXPECT_EQ(holder->getBounds().getMax(), Vector3(1, 1, 0));

    // A file that is not there is an error, and the instance keeps the mesh it has.
    Mesh* before = loaded->getMesh();
    // The load has to fail before the instance gives up its current mesh, or the pointer
    // comparison below would not hold.
    EXPECT_THROW(loaded->setMesh("nothing-here.mesh"), ZylEngine::Exception);
    EXPECT_EQ(loaded->getMesh(), before);
    fs::remove_all(folder);
}

} // namespace
