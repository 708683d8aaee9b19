/*
 * Feeds binary FBX scenes to FBXImporter and checks the geometry, transforms, log lines and
 * failure results that come out. Most scenes start as a MeshDescription that meshFile turns into
 * bytes; one comes from a fixture file written by Blender. The importer loads the bytes first, and
 * only then can extractMesh build a Mesh, whose recording buffers the fixture's helpers copy back
 * into plain vectors. Without a loaded scene the mesh count is -1 and extraction gives null, which
 * is how damaged input shows itself here.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "support/FBXTestWriter.h"
#include "support/ServiceEnvironment.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "ZylGraphics/Mesh/FBXImporter.h"
#include "ZylGraphics/Mesh/Mesh.h"
#include "ZylGraphics/Mesh/MeshLOD.h"
#include "ZylGraphics/Render/IndexBuffer.h"
#include "ZylGraphics/Render/VertexBuffer.h"

using namespace ZylGraphics;
using namespace FBXTest;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;

namespace {

// Mirrors the importer's vertex byte for byte: 3 + 3 + 2 + 1 + 4 = 13 floats make the 52 bytes
// checked below, and colour starts after 9 floats at byte 36. Buffers are copied straight into
// this struct, so a change of the layout has to be made here too.
struct Vertex {
    float position[3], normal[3], uv[2], padding, colour[4];
};

// The environment supplies the recording buffers that the helpers read back and the message list
// for the log checks.
class FBXImportTest : public ::testing::Test {
protected:
    ServiceTest::ServiceEnvironment env;

    // Imports the first mesh only. A null result means no scene, no mesh or a mesh that was
    // skipped. The importer is local, so the returned mesh has to live without it; transform is
    // written only when the scene holds a mesh.
    RefPointer<Mesh> import(const std::vector<uint8_t>& bytes, Matrix* transform = nullptr)
    {
        FBXImporter importer;
        importer.loadFBXBytes(bytes.data(), bytes.size());
        if (importer.getMeshCount() < 1)
            return RefPointer<Mesh>();
        std::string name;
        Matrix m;
        RefPointer<Mesh> mesh(importer.extractMesh(0, name, m));
        if (transform)
            *transform = m;
        return mesh;
    }

    // Reads the buffer of detail level 0. The cast expects the recording buffer of the test
    // environment and its result is not checked, so this works only with that renderer and a mesh
    // that is not null.
    static std::vector<Vertex> vertices(Mesh& mesh)
    {
        const auto* buffer = dynamic_cast<RecordingTest::RecordingVertexBuffer*>(mesh.getLOD(0)->getVertexBuffer());
        std::vector<Vertex> out(buffer->data.size() / sizeof(Vertex));
        std::memcpy(out.data(), buffer->data.data(), out.size() * sizeof(Vertex));
        return out;
    }

    static std::vector<uint32_t> indices(Mesh& mesh)
    {
        const auto* buffer = dynamic_cast<RecordingTest::RecordingIndexBuffer*>(mesh.getLOD(0)->getIndexBuffer());
        std::vector<uint32_t> out;
        // The index type sets the step: 4 bytes for Index32, otherwise 2.
        const bool wide = buffer->getIndexType() == Index32;
        for (size_t i = 0; i < buffer->data.size(); i += wide ? 4 : 2) {
            // Starting from zero matters for narrow indices: only two bytes are copied, and the
            // upper two must stay 0. This relies on a little-endian machine.
            uint32_t v = 0;
            std::memcpy(&v, buffer->data.data() + i, wide ? 4 : 2);
            out.push_back(v);
        }
        return out;
    }
};

} // namespace

// Covers the importer before any load, indices on both sides of the valid range, and then the full
// layout of a simple mesh. Corners are shared only when all their attributes agree, so the cube
// keeps 6 faces × 4 corners = 24 vertices, not 8.
TEST_F(FBXImportTest, CubeWeldsToTwentyFourVertices)
{
    FBXImporter fresh;
    EXPECT_EQ(fresh.getMeshCount(), -1);
    std::string name;
    Matrix m;
    EXPECT_EQ(fresh.extractMesh(0, name, m), nullptr);
    const size_t before = env.messages().size();
    // Without a scene the dump writes nothing, not even a root line.
    fresh.log(true, true);
    EXPECT_EQ(env.messages().size(), before);

    FBXImporter importer;
    const std::vector<uint8_t> bytes = meshFile(cube());
    importer.loadFBXBytes(bytes.data(), bytes.size());
    ASSERT_EQ(importer.getMeshCount(), 1);
    EXPECT_EQ(importer.extractMesh(-1, name, m), nullptr);
    EXPECT_EQ(importer.extractMesh(1, name, m), nullptr);
    RefPointer<Mesh> mesh(importer.extractMesh(0, name, m));
    ASSERT_TRUE(mesh);
    EXPECT_TRUE(mesh->isLoaded());
    MeshLOD& level = *mesh->getLOD(0);
    EXPECT_EQ(level.getVertexBuffer()->getVertexSize(), 52u);
    EXPECT_EQ(level.getVertexDeclaration()->getComponentOffset(SemanticColor), 36);
    EXPECT_EQ(level.getSubmeshCount(), 1u);
    EXPECT_EQ(level.getSubmesh(0).vertexCount, 24);
    // Each of the six quads becomes two triangles: 6 × 2 × 3 = 36.
    EXPECT_EQ(level.getSubmesh(0).indexCount, 36);
    EXPECT_TRUE(level.getSubmesh(0).indexed);
    EXPECT_EQ(level.getIndexBuffer()->getIndexType(), Index16);
    EXPECT_EQ(level.getBounds().getMin(), Vector3(0, 0, 0));
    EXPECT_EQ(level.getBounds().getMax(), Vector3(1, 1, 1));
    const std::vector<Vertex> v = vertices(*mesh);
    ASSERT_EQ(v.size(), 24u);
    // The first face's first corner: (0, 0, 0), normal −Z, texture (0, 1 − 0), white.
    EXPECT_EQ(v[0].normal[2], -1.0f);
    // Texture v is stored as 1 − v, so the corner's 0 arrives as 1.
    EXPECT_EQ(v[0].uv[1], 1.0f);
    EXPECT_EQ(v[0].colour[0], 1.0f);
    EXPECT_EQ(v[0].colour[3], 1.0f);
    const std::vector<uint32_t> i = indices(*mesh);
    // A quad is split as a fan around its first corner, which gives 0, 1, 2 and 0, 2, 3.
    EXPECT_EQ(std::vector<uint32_t>(i.begin(), i.begin() + 6), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
}

// Imports one plain 7400 file as the reference and expects every other encoding to give the very
// same buffers.
TEST_F(FBXImportTest, LayoutsAndVersionsImportAlike)
{
    // The same cube in every form: 7400 and 7500, raw and compressed arrays, indexed layers.
    MeshDescription indexed = cube();
    // Four shared coordinates plus an index list that repeats 0 to 3 for each of the six faces,
    // instead of one value per corner.
    indexed.uvs.values = {0, 0, 1, 0, 1, 1, 0, 1};
    indexed.uvs.indices.clear();
    for (int f = 0; f < 6; ++f)
        for (int k = 0; k < 4; ++k)
            indexed.uvs.indices.push_back(k);
    MeshDescription compressed = cube();
    compressed.compress = true;
    const RefPointer<Mesh> reference = import(meshFile(cube(), 7400));
    ASSERT_TRUE(reference);
    const std::vector<std::vector<uint8_t>> forms = {meshFile(cube(), 7500), meshFile(compressed, 7400),
                                                     meshFile(compressed, 7500), meshFile(indexed, 7100)};
    for (const auto& bytes : forms) {
        RefPointer<Mesh> mesh = import(bytes);
        ASSERT_TRUE(mesh);
        const std::vector<Vertex> a = vertices(*reference), b = vertices(*mesh);
        // The sizes must agree before the comparison, because memcmp reads a.size() vertices from
        // both vectors.
        ASSERT_EQ(a.size(), b.size());
        // A comparison of raw bytes includes the padding float, so the importer has to fill that
        // in the same way each time.
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(Vertex)), 0);
        EXPECT_EQ(indices(*reference), indices(*mesh));
    }
}

// The first mesh has no layers at all and the second has colours. Together they show which
// defaults fill the gaps and which attributes keep corners apart.
TEST_F(FBXImportTest, MissingLayersPentagonsAndColours)
{
    // A pentagon without normals or texture coordinates: a fan of three triangles with the
    // face's normal and texture (0, 0).
    MeshDescription pentagon;
    pentagon.points = {0, 0, 0, 2, 0, 0, 3, 1, 0, 1, 2, 0, -1, 1, 0};
    // The last corner of a polygon is stored as its bitwise complement, so ~4, which is -5, both
    // names point 4 and ends the pentagon.
    pentagon.polygons = {0, 1, 2, 3, ~4};
    RefPointer<Mesh> mesh = import(meshFile(pentagon, 7500));
    ASSERT_TRUE(mesh);
    EXPECT_EQ(indices(*mesh), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 0, 3, 4}));
    for (const Vertex& v : vertices(*mesh)) {
        // The points run counter-clockwise in the XY plane, so the computed face normal points
        // along +Z.
        EXPECT_EQ(v.normal[2], 1.0f);
        EXPECT_EQ(v.uv[0], 0.0f);
        EXPECT_EQ(v.uv[1], 0.0f);
    }

    // Colours by control point: corners equal but for their colour stay apart, and v is
    // flipped with colours as without.
    MeshDescription coloured;
    coloured.points = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0};
    // Two triangles, 0 1 2 and 3 2 1. Points 1 and 2 are used by both and weld, so six corners
    // become four vertices.
    coloured.polygons = {0, 1, ~2, 3, 2, ~1};
    coloured.uvs.values = {0, 0.25};
    // AllSame spreads one value over all corners, so texture coordinates and normals cannot keep
    // any corners apart here.
    coloured.uvs.mapping = "AllSame";
    coloured.normals.values = {0, 0, 1};
    coloured.normals.mapping = "AllSame";
    coloured.colors.values = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 0.5, 0.5, 0.5, 1};
    coloured.colors.mapping = "ByControlPoint";
    mesh = import(meshFile(coloured));
    ASSERT_TRUE(mesh);
    const std::vector<Vertex> v = vertices(*mesh);
    ASSERT_EQ(v.size(), 4u); // point 3 lies on point 0 but is grey
    // 1 − 0.25 = 0.75.
    EXPECT_EQ(v[0].uv[1], 0.75f);
    EXPECT_EQ(v[3].colour[0], 0.5f);
    EXPECT_EQ(indices(*mesh), (std::vector<uint32_t>{0, 1, 2, 3, 2, 1}));
}

// Such a mesh still counts in getMeshCount, but extracting it gives null and a log line instead of
// an exception. Callers that loop over the count have to expect null.
TEST_F(FBXImportTest, MeshesWithoutPolygonsAreSkippedWithALogLine)
{
    // A wire mesh: points and no polygon, as a modeller writes loose vertices and edges.
    MeshDescription wire;
    wire.points = {0, 0, 0, 1, 0, 0, 1, 1, 0};
    FBXImporter importer;
    const std::vector<uint8_t> bytes = meshFile(wire);
    importer.loadFBXBytes(bytes.data(), bytes.size());
    ASSERT_EQ(importer.getMeshCount(), 1);
    std::string name;
    Matrix m;
    RefPointer<Mesh> mesh;
    EXPECT_NO_THROW(mesh = importer.extractMesh(0, name, m));
    EXPECT_FALSE(mesh);
    EXPECT_TRUE(env.logged("FBXImporter - mesh 0 has no polygons and is skipped."));
    // A file of points alone imports nothing either.
    wire.points.clear();
    EXPECT_FALSE(import(meshFile(wire)));
}

// Builds more vertices than a 16-bit index can address, so the importer has to change the index
// type.
TEST_F(FBXImportTest, LargeMeshesGetWideIndices)
{
    MeshDescription strip;
    const int quads = 16500; // 66,000 distinct corners
    for (int q = 0; q < quads; ++q) {
        // Each quad is 1 wide and the next starts 2 further on, so neighbours share no corner and
        // nothing welds: 16,500 × 4 = 66,000 vertices.
        const double x = q * 2.0;
        strip.points.insert(strip.points.end(), {x, 0, 0, x + 1, 0, 0, x + 1, 1, 0, x, 1, 0});
        strip.polygons.insert(strip.polygons.end(), {q * 4, q * 4 + 1, q * 4 + 2, ~(q * 4 + 3)});
    }
    strip.compress = true;
    RefPointer<Mesh> mesh = import(meshFile(strip, 7500));
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->getLOD(0)->getSubmesh(0).vertexCount, quads * 4);
    EXPECT_EQ(mesh->getLOD(0)->getIndexBuffer()->getIndexType(), Index32);
    const std::vector<uint32_t> i = indices(*mesh);
    // The last index is 65,999. Stored in 16 bits it would wrap, since those end at 65,535.
    EXPECT_EQ(i.back(), uint32_t(quads * 4 - 1));
}

// The first case has a plain translation, rotation and scaling; the second tells rotation orders
// apart. Values are compared with a tolerance because sines and cosines of right angles are not
// exact in floating point.
TEST_F(FBXImportTest, GlobalTransformFollowsModelProperties)
{
    MeshDescription d = cube();
    d.modelProperties = {vectorProperty("Lcl Translation", 1, 2, 3), vectorProperty("Lcl Rotation", -90, 0, 0),
                         vectorProperty("Lcl Scaling", 100, 100, 100)};
    Matrix m;
    ASSERT_TRUE(import(meshFile(d), &m));
    // Row-vector convention: X stays, Y goes to −Z... rotated −90° about X, scaled by 100.
    const float expected[16] = {100, 0, 0, 0, 0, 0, -100, 0, 0, 100, 0, 0, 1, 2, 3, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m.m[i], expected[i], 1e-4f) << i;

    // Pre-rotation comes before the rotation, whose order is ZYX here.
    d.modelProperties = {vectorProperty("PreRotation", 0, 0, 90), vectorProperty("Lcl Rotation", 90, 0, 90),
                         intProperty("RotationOrder", 5)};
    ASSERT_TRUE(import(meshFile(d), &m));
    // ZYX applies Z first: x → y, then X turns y → z; the pre-rotation turns z about Z (no change).
    EXPECT_NEAR(m.m[0], 0.0f, 1e-6f);
    EXPECT_NEAR(m.m[2], 1.0f, 1e-6f);
}

// Writes a scene with one model and no geometry, dumps it twice with different flags, and compares
// the lines exactly, indentation included.
TEST_F(FBXImportTest, DumpWritesTheObjectTree)
{
    // The explicit length is needed: built from the literal alone, the string would end at its
    // first zero byte.
    const std::string nul("\0\1", 2);
    const std::vector<uint8_t> bytes = Writer(7400).file(
        {node("Objects", {},
              {node("Model", {L(5), S("Empty" + nul + "Model"), S("Null")},
                    {node("Properties70", {},
                          {node("P", {S("Flag"), C(true)}), node("P", {S("Four"), ints({1, 2, 3, 4})}),
                           node("P", {S("Size"), D(2.5), F(1.5f), I(-7), L(1234567890123)})})})}),
         node("Connections", {}, {node("C", {S("OO"), L(5), L(0)})})});
    FBXImporter importer;
    importer.loadFBXBytes(bytes.data(), bytes.size());
    // Zero, not −1: the scene was loaded but holds no mesh.
    EXPECT_EQ(importer.getMeshCount(), 0);
    size_t before = env.messages().size();
    importer.log(false, false);
    std::vector<std::string> all = env.messages();
    // Only lines written since before are compared. Without the details the element parts vanish,
    // while the children heading stays even for a model that has none.
    EXPECT_EQ(std::vector<std::string>(all.begin() + long(before), all.end()),
              (std::vector<std::string>{"[OBJ:ROOT] RootNode", "   (Children)", "   [OBJ:NULL_NODE] Model",
                                        "      (Children)"}));
    before = all.size();
    importer.log(true, true);
    all = env.messages();
    const std::vector<std::string> lines(all.begin() + long(before), all.end());
    // Under each P element the first property is printed, with the rest one step deeper. Arrays
    // show only their length, and the boolean has neither a type name nor a value in the dump.
    const std::vector<std::string> expected = {
        "[OBJ:ROOT] RootNode",
        "   (Elements)",
        "   (Children)",
        "      [OBJ:NULL_NODE] Model",
        "         (Elements)",
        "            [Element] Properties70",
        "               (Properties)",
        "               [STRING] = Flag",
        "                  [] = ",
        "               [STRING] = Four",
        "                  [ARRAY_INT] = array[4]",
        "               [STRING] = Size",
        "                  [DOUBLE] = " + ZylEngine::Tools::DoubleToString(2.5),
        "                  [FLOAT] = 1.500000",
        "                  [INTEGER] = -7",
        "                  [LONG] = 1234567890123",
        "         (Children)",
    };
    EXPECT_EQ(lines, expected);
}

// Loads cut and overwritten files in both versions, raw and compressed. The first two loops check
// no result: they pass when nothing throws or crashes, whatever the importer made of the bytes.
// The cases after them do expect −1.
TEST_F(FBXImportTest, DamagedBytesGiveNoScene)
{
    MeshDescription d = cube();
    for (uint32_t version : {7400u, 7500u})
        for (bool packed : {false, true}) {
            d.compress = packed;
            const std::vector<uint8_t> good = meshFile(d, version);
            // Tries every length from 0 to one byte short of the full file. Extraction and dump
            // run as well, so that anything the loader did accept is also walked through.
            for (size_t cut = 0; cut < good.size(); ++cut) {
                FBXImporter importer;
                importer.loadFBXBytes(good.data(), cut);
                std::string name;
                Matrix m;
                RefPointer<Mesh> mesh(importer.extractMesh(0, name, m));
                importer.log(true, true);
            }
            // Every 4-byte field set to a huge value, one at a time.
            for (size_t at = 23; at + 4 <= good.size(); at += 3) {
                std::vector<uint8_t> bad = good;
                const uint32_t huge = 0xFFFFFFF0u;
                // The position is mostly unaligned, so the value is copied with memcpy and not
                // stored through an integer pointer.
                std::memcpy(bad.data() + at, &huge, 4);
                FBXImporter importer;
                importer.loadFBXBytes(bad.data(), bad.size());
                std::string name;
                Matrix m;
                RefPointer<Mesh> mesh(importer.extractMesh(0, name, m));
            }
        }
    // Not an FBX file, or a version out of range.
    std::vector<uint8_t> bytes = meshFile(cube());
    // A wrong first byte spoils the file's signature.
    bytes[0] = 'k';
    FBXImporter importer;
    importer.loadFBXBytes(bytes.data(), bytes.size());
    EXPECT_EQ(importer.getMeshCount(), -1);
    // 7000 is refused, while the layout test above imports 7100, 7400 and 7500.
    bytes = meshFile(cube(), 7000);
    importer.loadFBXBytes(bytes.data(), bytes.size());
    EXPECT_EQ(importer.getMeshCount(), -1);
    // A control-point index beyond the points.
    MeshDescription wrong = cube();
    // One bad index drops the whole scene, not just its polygon or mesh.
    wrong.polygons[2] = 99;
    bytes = meshFile(wrong);
    importer.loadFBXBytes(bytes.data(), bytes.size());
    EXPECT_EQ(importer.getMeshCount(), -1);
}

// Covers the constructor that takes a path and the error for a file that cannot be opened.
TEST_F(FBXImportTest, FilesAreReadFromDisk)
{
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("zyl-fbx-" + std::to_string(::getpid()) + ".fbx");
    const std::vector<uint8_t> bytes = meshFile(cube());
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // importer opens the file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    FBXImporter importer(path.string());
    EXPECT_EQ(importer.getMeshCount(), 1);
    try {
        importer.loadFBX(path.string() + ".missing");
        // ADD_FAILURE lets the test go on, where FAIL would return and leave the temporary file
        // behind.
        ADD_FAILURE() << "no exception";
    } catch (const ZylEngine::Exception& e) {
        EXPECT_EQ(e.getMessage(), "Unable to open file '" + path.string() + ".missing'");
    }
    // The failed open comes before the old scene is given up, so the mesh loaded earlier is still
    // there.
    EXPECT_EQ(importer.getMeshCount(), 1);
    std::filesystem::remove(path);
}

namespace {

// A file that cannot be opened gives an empty vector and no error, so callers have to check for
// that.
std::vector<uint8_t> fixture(const std::string& name)
{
    std::ifstream in(std::string(ZYL_TEST_SOURCE_DIR) + "/graphics/tests/fixtures/" + name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

// The column written by Blender (tools/fbxfixtures/make_column.py) with what the script put in.
TEST_F(FBXImportTest, BlenderColumnImportsItsGeometry)
{
    const std::vector<uint8_t> bytes = fixture("column.fbx");
    const std::vector<uint8_t> json = fixture("column.expected.json");
    ASSERT_FALSE(bytes.empty());
    ZylEngine::Tools::ValueMap expected;
    ZylEngine::Tools::readValueMapFromJSON(std::string(json.begin(), json.end()), expected);
    const int welded = ZylEngine::Tools::getValueFromMap(expected, "welded_vertices").getAsInteger();
    const int corners = ZylEngine::Tools::getValueFromMap(expected, "triangle_corners").getAsInteger();
    // The counts stand here as well as in the JSON file, so fixtures written anew with another
    // shape are noticed. 84 corners are 28 triangles.
    EXPECT_EQ(welded, 56);
    EXPECT_EQ(corners, 84);

    FBXImporter importer;
    importer.loadFBXBytes(bytes.data(), bytes.size());
    ASSERT_EQ(importer.getMeshCount(), 1);
    std::string name;
    Matrix m;
    RefPointer<Mesh> mesh(importer.extractMesh(0, name, m));
    ASSERT_TRUE(mesh);
    const MeshLOD& level = *mesh->getLOD(0);
    EXPECT_EQ(level.getSubmesh(0).vertexCount, welded);
    EXPECT_EQ(level.getSubmesh(0).indexCount, corners);
    // Bounds are in the mesh's own space, 1 × 1 × 3. The scale of 100 is handed out only through
    // the matrix, and a caller has to apply it.
    EXPECT_EQ(level.getBounds().getMin(), Vector3(-0.5f, -0.5f, 0.0f));
    EXPECT_EQ(level.getBounds().getMax(), Vector3(0.5f, 0.5f, 3.0f));
    // Blender turns mesh objects −90° about X and scales them by 100.
    const float turned[16] = {100, 0, 0, 0, 0, 0, -100, 0, 0, 100, 0, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m.m[i], turned[i], 1e-3f) << i;

    // The dump names every object the script made, bones below their parents.
    const size_t before = env.messages().size();
    importer.log(false, false);
    const std::vector<std::string> all = env.messages();
    std::vector<std::string> lines(all.begin() + long(before), all.end());
    std::map<std::string, int> types;
    std::vector<size_t> boneIndents;
    for (const std::string& line : lines) {
        const size_t open = line.find("[OBJ:");
        if (open == std::string::npos)
            continue;
        // The type lies between "[OBJ:", which is 5 characters long, and the closing bracket. With
        // "[" at 3 and "]" at 12 the length is 12 − 3 − 5 = 4, as for MESH.
        const std::string type = line.substr(open + 5, line.find(']', open) - open - 5);
        ++types[type];
        // An indent is kept only when it is deeper than the last one kept, so the list counts
        // levels of nesting and not bones.
        if (type == "LIMB_NODE" && (boneIndents.empty() || open > boneIndents.back()))
            boneIndents.push_back(open);
    }
    // Asking the map for an absent type adds it with 0, so a missing object fails its check
    // instead of throwing.
    EXPECT_GE(types["MESH"], 1);
    EXPECT_GE(types["GEOMETRY"], 1);
    EXPECT_GE(types["LIMB_NODE"], 3);
    EXPECT_EQ(boneIndents.size(), 3u); // Root, Mid below it, Tip below Mid
    EXPECT_GE(types["SKIN"], 1);
    EXPECT_GE(types["CLUSTER"], 3);
    EXPECT_EQ(types["ANIMATION_STACK"], 1);
    EXPECT_GE(types["ANIMATION_LAYER"], 1);
    EXPECT_GE(types["ANIMATION_CURVE_NODE"], 1);
    EXPECT_GE(types["ANIMATION_CURVE"], 1);

    // No cut of the file reads outside it.
    for (size_t cut = 0; cut < bytes.size(); cut += 97) {
        FBXImporter partial;
        partial.loadFBXBytes(bytes.data(), cut);
        RefPointer<Mesh> piece(partial.extractMesh(0, name, m));
    }
}
