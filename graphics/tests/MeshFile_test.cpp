/*
 * Builds mesh files in memory with the writer in W, loads them into a Mesh, and compares the
 * result with the description the file was written from. Saving is checked byte for byte against
 * the same writer, and damaged input by the exact error text. One test instead runs the external
 * zyl-meshwriter program and imports its output from disk. Each test creates its
 * RecordingEnvironment first, so it exists before any mesh is loaded and is destroyed after the
 * meshes declared later.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/MeshTestSupport.h"
#include "support/RecordingRenderer.h"
#include "ZylGraphics/Mesh/Mesh.h"

using namespace ZylGraphics;
using namespace MeshTest;
using ZylEngine::Math::Vector4;
using ZylEngine::Tools::RefPointer;

namespace {

// Copies the vertex data the level keeps in memory, so it can be compared with the writer's bytes
// without going through a vertex buffer.
std::vector<uint8_t> vertexBytes(const MeshLOD& lod)
{
    const auto& cache = lod.getVertexCache();
    return std::vector<uint8_t>(cache.get(), cache.get() + cache.getSize());
}

// Relies on the recording renderer, whose index buffers keep their bytes. A level without an index
// buffer gives an empty vector, because dynamic_cast passes null through, and that matches what
// indexBytesOf yields for a description without indices.
std::vector<uint8_t> indexBytes(MeshLOD& lod)
{
    auto* buffer = dynamic_cast<RecordingTest::RecordingIndexBuffer*>(lod.getIndexBuffer());
    return buffer ? buffer->data : std::vector<uint8_t>();
}

std::vector<uint8_t> indexBytesOf(const W::LevelOfDetail& lod)
{
    std::vector<uint8_t> out;
    // Narrows each index to the width stored in the file by copying only its first bytes, which
    // are the low ones on a little-endian machine. With indexType 0, index 300 (0x012C) becomes 2C
    // 01; with indexType 1 it becomes 2C 01 00 00.
    for (uint32_t index : lod.indices) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&index);
        out.insert(out.end(), p, p + (lod.indexType == 0 ? 2 : 4));
    }
    return out;
}

/// Every section kind with what it can carry; the MESH5 form the mesh must save it as.
struct VersionCase {
    const char* name;
    W::SectionKind kind;
    // Serves twice: as the input to the writer and as the expected content of the loaded level.
    W::LevelOfDetail lod;
};

W::LevelOfDetail allMesh1Parts()
{
    W::LevelOfDetail lod;
    // Switches on every optional part; the component list and the vertex size are both derived
    // from this layout, so they cannot disagree with it.
    lod.mesh1Layout = {true, true, true, true};
    lod.components = W::componentsOf(lod.mesh1Layout);
    const uint32_t floats = W::vertexSize(lod.mesh1Layout) / 4;
    for (uint32_t v = 0; v < 3; ++v)
        for (uint32_t f = 0; f < floats; ++f) {
            // Gives each float its own value, so a swapped or shifted field is noticed: vertex 2,
            // float 3 holds 203 * 0.5 = 101.5. Halves of small integers are exact in binary, which
            // byte comparison needs.
            const float value = float(v * 100 + f) * 0.5f;
            const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
            lod.vertices.insert(lod.vertices.end(), p, p + 4);
        }
    lod.vertexCount = 3;
    lod.indexType = 1;
    // Descending order, so the indices cannot be mistaken for a plain 0, 1, 2 sequence.
    lod.indices = {2, 1, 0};
    lod.submeshes = {{0, 3, 0, 3, 2, true}};
    // Has to follow the vertex data, since the bounds are worked out from it and later compared
    // exactly with the loaded ones.
    W::computeBounds(lod);
    return lod;
}

std::vector<VersionCase> versionCases()
{
    W::LevelOfDetail plainCube = W::makeCube(1.0f);
    // Morphs are removed for the MESH4 case, because the test expects as many loaded morphs as the
    // description lists. The argument of richCube picks the index type: 1 for 32-bit, 0 for
    // 16-bit, -1 for none.
    W::LevelOfDetail mesh4 = richCube(1);
    mesh4.morphs.clear();
    return {
        {"MESH, texture coordinate and normal", W::SectionKind::Mesh1, plainCube},
        {"MESH, all four parts, 32-bit indices", W::SectionKind::Mesh1, allMesh1Parts()},
        {"MESH2, 32-bit indices", W::SectionKind::Mesh2, W::makeCube(3.0f, 1)},
        {"MESH4, skeleton and animations", W::SectionKind::Mesh4, mesh4},
        {"MESH5, skeleton, animations and morphs", W::SectionKind::Mesh5, richCube(0)},
        {"MESH5 without indices", W::SectionKind::Mesh5, richCube(-1)},
    };
}

TEST(MeshFile, EveryVersionLoadsAndSavesAsMesh5)
{
    RecordingTest::RecordingEnvironment environment;
    for (const VersionCase& c : versionCases()) {
        SCOPED_TRACE(c.name);
        RefPointer<Mesh> mesh = loadMesh(fileOf(c.kind, c.lod));
        // Asserted rather than expected, because the next line dereferences the level.
        ASSERT_EQ(1, mesh->getLODCount());
        MeshLOD& lod = *mesh->getLOD(0);

        EXPECT_EQ(c.lod.boundsMin, lod.getBounds().getMin());
        EXPECT_EQ(c.lod.boundsMax, lod.getBounds().getMax());
        EXPECT_EQ(c.lod.sphereRadius, lod.getSphere().radius);
        ASSERT_EQ(c.lod.submeshes.size(), lod.getSubmeshCount());
        const RenderOp& op = lod.getSubmesh(0);
        EXPECT_EQ(c.lod.submeshes[0].indexCount, op.indexCount);
        EXPECT_EQ(c.lod.submeshes[0].subMaterial, op.subMaterialIndex);
        EXPECT_EQ(PrimitiveTriangleList, op.primitiveType);

        const auto& components = lod.getVertexDeclaration()->getVertexComponentList();
        // The sizes must agree before the loop indexes both lists with the same i.
        ASSERT_EQ(c.lod.components.size(), components.size());
        for (size_t i = 0; i < components.size(); ++i) {
            EXPECT_EQ(int(c.lod.components[i].offset), components[i].offset);
            EXPECT_EQ(int(c.lod.components[i].semantic), int(components[i].semantic));
            EXPECT_EQ(int(c.lod.components[i].usageIndex), components[i].index);
        }
        EXPECT_EQ(c.lod.vertices, vertexBytes(lod));
        EXPECT_EQ(indexBytesOf(c.lod), indexBytes(lod));
        // A negative indexType means the file has no indices, and then the level must have no
        // index buffer at all, not an empty one.
        EXPECT_EQ(c.lod.indexType < 0, lod.getIndexBuffer() == nullptr);

        // Only MESH4 and MESH5 sections carry a skeleton and animations of their own; levels from
        // the older kinds must come out without a skeleton.
        const bool embedded = c.kind == W::SectionKind::Mesh4 || c.kind == W::SectionKind::Mesh5;
        EXPECT_EQ(embedded, lod.getSkeleton() != nullptr);
        if (embedded) {
            EXPECT_EQ(3u, lod.getSkeleton()->getBoneCount());
            EXPECT_EQ("Spine", lod.getSkeleton()->getBone(2).getParent()->getName());
            EXPECT_EQ(2u, lod.getAnimationMap().size());
            EXPECT_EQ(1u, lod.getAnimationMap().count("Walk"));
        }
        EXPECT_EQ(c.lod.morphs.size(), lod.getMorphMap().size());

        // Saved, the mesh is one MESH5 section with the same contents, byte for byte.
        W::LevelOfDetail expected = c.lod;
        // The older kinds cannot store these parts, so they are taken out of the description
        // before it is written as MESH5. Otherwise the expected bytes would contain data the
        // loaded mesh never had.
        if (!embedded) {
            expected.hasSkeleton = false;
            expected.animations.clear();
        }
        const std::vector<uint8_t> saved = saveMesh(*mesh);
        EXPECT_EQ(fileOf(W::SectionKind::Mesh5, expected), saved);
        // Loading the saved bytes and saving again must change nothing, so MESH5 output is a fixed
        // point.
        EXPECT_EQ(saved, saveMesh(*loadMesh(saved)));
    }
}

TEST(MeshFile, CubeFromTheToolLoadsFromDisk)
{
    RecordingTest::RecordingEnvironment environment;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "zyl-mesh-tool-test";
    // Succeeds when the folder already exists, as it does after a run that an ASSERT ended before
    // the clean-up.
    std::filesystem::create_directories(folder);
    struct Case {
        const char* arguments;
        int vertices;
        int indices;
    };
    // A cube has 6 faces with 4 corners each, giving 24 vertices, and 6 * 2 * 3 = 36 indices.
    // Without indices every triangle corner needs its own vertex, hence 36 vertices and 0 indices.
    for (const Case& c : {Case{"", 24, 36}, Case{"--kind mesh --size 2 --lods 2", 24, 36},
                          Case{"--kind mesh2 --index32", 24, 36}, Case{"--no-index", 36, 0}}) {
        SCOPED_TRACE(c.arguments);
        const std::string path = (folder / "cube.mesh").string();
        const std::string command =
            std::string(ZYL_TEST_BINARY_DIR) + "/bin/zyl-meshwriter cube " + path + " " + c.arguments;
        // Stops here if the tool fails, since the import below would otherwise read a missing file
        // or the one left by the previous case.
        ASSERT_EQ(0, std::system(command.c_str()));

        RefPointer<Mesh> mesh(new Mesh());
        mesh->import(path);
        ASSERT_GE(mesh->getLODCount(), 1);
        MeshLOD& lod = *mesh->getLOD(0);
        // The cube is centred on the origin, so its corners lie at half the edge length: 1.0 for
        // size 2 and 0.5 for the default size of 1.
        const float h = std::strstr(c.arguments, "--size 2") ? 1.0f : 0.5f;
        EXPECT_EQ(ZylEngine::Math::Vector3(-h, -h, -h), lod.getBounds().getMin());
        EXPECT_EQ(ZylEngine::Math::Vector3(h, h, h), lod.getBounds().getMax());
        EXPECT_EQ(unsigned(c.vertices), lod.getVertexBuffer()->getVertexCount());
        // 12 bytes of position and 8 of texture coordinate put the normal at offset 20; its own 12
        // bytes bring the vertex to 32.
        EXPECT_EQ(32, lod.getVertexDeclaration()->getVertexSize());
        EXPECT_EQ(20, lod.getVertexDeclaration()->getComponentOffset(SemanticNormal));
        if (c.indices)
            EXPECT_EQ(unsigned(c.indices), lod.getIndexBuffer()->getIndexCount());
        else
            EXPECT_EQ(nullptr, lod.getIndexBuffer());
        EXPECT_EQ(std::strstr(c.arguments, "--lods 2") ? 2 : 1, mesh->getLODCount());
    }
    std::filesystem::remove_all(folder);
    // An unknown shape has to make the tool exit with a non-zero status. Its error text is
    // discarded through the shell to keep the test output readable.
    EXPECT_NE(0, std::system((std::string(ZYL_TEST_BINARY_DIR) + "/bin/zyl-meshwriter sphere x.mesh 2>/dev/null").c_str()));
}

TEST(MeshFile, SkeletonAndAnimationSectionsActOnTheLevelsBeforeThem)
{
    RecordingTest::RecordingEnvironment environment;
    const W::LevelOfDetail cube = W::makeCube(1.0f);
    W::MeshFile file;
    // No level exists yet at this point, so this skeleton and the "Early" animation have nothing
    // to act on and must leave no trace.
    file.addSkeleton(threeBones());
    file.addAnimations({sampleAnimation("Early", "Root", 1.0f)});
    file.addLOD(W::SectionKind::Mesh1, cube);
    // A section with an unknown name has to be skipped by its length, without disturbing the
    // levels around it.
    file.addSection("NOTES", {1, 2, 3});
    file.addLOD(W::SectionKind::Mesh2, cube);
    file.addLOD(W::SectionKind::Mesh5, cube);
    // Comes after all three levels and so applies to each of them, whichever section kind they
    // were read from.
    file.addSkeleton(threeBones());
    // An animation count of 0, and one of -1 (four FF bytes), are both accepted and add nothing;
    // the two animations expected below come from the last section.
    file.addSection("ANIMATION", {0, 0, 0, 0});
    file.addSection("ANIMATION", {0xFF, 0xFF, 0xFF, 0xFF});
    file.addAnimations({sampleAnimation("Walk", "Root", 3.0f), sampleAnimation("Nod", "Head", 0.5f)});
    RefPointer<Mesh> mesh = loadMesh(file.bytes());

    ASSERT_EQ(3, mesh->getLODCount());
    for (int i = 0; i < 3; ++i) {
        MeshLOD& lod = *mesh->getLOD(i);
        ASSERT_NE(nullptr, lod.getSkeleton());
        EXPECT_EQ(3u, lod.getSkeleton()->getBoneCount());
        EXPECT_EQ(2u, lod.getAnimationMap().size());
        EXPECT_EQ(0u, lod.getAnimationMap().count("Early"));
        // Compares every pair of levels, (0,1), (0,2) and (1,2): each must own separate skeleton
        // and animation objects, so changing one level cannot affect another.
        for (int j = 0; j < i; ++j) {
            EXPECT_NE(mesh->getLOD(j)->getSkeleton(), lod.getSkeleton());
            EXPECT_NE(mesh->getLOD(j)->getAnimationMap().at("Walk").get(), lod.getAnimationMap().at("Walk").get());
        }
    }

    // Saved, each level carries its skeleton and animations in its own MESH5 section. Copied
    // animations get new keyframe keys, so the animations are compared by content.
    const std::vector<uint8_t> saved = saveMesh(*mesh);
    // The section name starts at byte 8, after the four magic bytes and four more bytes that
    // precede the name.
    EXPECT_EQ(std::string("MESH5"), std::string(reinterpret_cast<const char*>(saved.data()) + 8, 5));
    RefPointer<Mesh> reloaded = loadMesh(saved);
    ASSERT_EQ(3, reloaded->getLODCount());
    for (int i = 0; i < 3; ++i) {
        MeshLOD& lod = *reloaded->getLOD(i);
        EXPECT_EQ(cube.vertices, std::vector<uint8_t>(lod.getVertexCache().get(),
                                                      lod.getVertexCache().get() + lod.getVertexCache().getSize()));
        ASSERT_NE(nullptr, lod.getSkeleton());
        EXPECT_EQ("Head", lod.getSkeleton()->getBone(2).getName());
        ASSERT_EQ(2u, lod.getAnimationMap().size());
        const ZylEngine::Tools::Animation& walk = *lod.getAnimationMap().at("Walk");
        // The 3.0f given to sampleAnimation for "Walk" is not its end time, which is 2.0 here.
        EXPECT_EQ(2.0f, walk.getEndTime());
        ASSERT_NE(nullptr, walk.getObjectAnimation("Root")->getChannel("Position"));
    }
    // Bytes can be compared again at this stage, because the reloaded levels already have their
    // own animations with the keys stored in the file.
    EXPECT_EQ(saved, saveMesh(*reloaded));
}

TEST(MeshFile, MagicAloneIsAnEmptyMesh)
{
    RecordingTest::RecordingEnvironment environment;
    // The same four bytes in the opposite order, O B D 1, are rejected in
    // DamagedFilesGiveTheirMessages, so the byte order of the magic matters.
    const std::vector<uint8_t> magic = {0x31, 0x44, 0x42, 0x4F};
    RefPointer<Mesh> mesh = loadMesh(magic);
    EXPECT_EQ(0, mesh->getLODCount());
    // The fallback to the last level has nothing to return when there are no levels, and gives
    // null.
    EXPECT_EQ(nullptr, mesh->getLOD(0));
    EXPECT_EQ(magic, saveMesh(*mesh));
    EXPECT_EQ("Mesh", mesh->getClassName());
}

TEST(MeshFile, LevelLookupFallsBackToTheLast)
{
    RecordingTest::RecordingEnvironment environment;
    W::MeshFile file;
    for (int i = 0; i < 3; ++i)
        file.addLOD(W::SectionKind::Mesh5, W::makePlane(float(i + 1)));
    RefPointer<Mesh> mesh = loadMesh(file.bytes());
    ASSERT_EQ(3, mesh->getLODCount());
    // Indexes outside the range on either side give the last level: with three levels, both 5 and
    // -1 return level 2. Callers therefore cannot use a null result to detect a bad index unless
    // the mesh is empty.
    EXPECT_EQ(mesh->getLOD(2), mesh->getLOD(5));
    EXPECT_EQ(mesh->getLOD(2), mesh->getLOD(-1));
    EXPECT_EQ(mesh->getLODList()[1].get(), mesh->getLOD(1));
    // The levels must not share a cache string, or one could be taken for another where that
    // string serves as a key.
    EXPECT_NE(mesh->getLOD(0)->getCacheString(), mesh->getLOD(1)->getCacheString());
}

TEST(MeshFile, UVLinesOfAllLevelsReplacedOrMergedUniquely)
{
    RecordingTest::RecordingEnvironment environment;
    W::MeshFile file;
    file.addLOD(W::SectionKind::Mesh5, W::makePlane(1.0f));
    file.addLOD(W::SectionKind::Mesh5, W::makePlane(2.0f));
    RefPointer<Mesh> mesh = loadMesh(file.bytes());

    std::vector<Vector4> lines = {Vector4(9, 9, 9, 9)};
    // With false the list is replaced, so the line put in beforehand must be gone; with true,
    // further down, existing lines stay at the front and only new ones are appended.
    mesh->getUVLineList(lines, false);
    // Two triangles per plane, three edges each, over two levels.
    EXPECT_EQ(12u, lines.size());

    // Both planes share their texture coordinates; the diagonal is shared by both triangles
    // in opposite directions, so five edges remain, after the line already there.
    lines = {Vector4(9, 9, 9, 9), Vector4(0, 0, 0, 1)};
    mesh->getUVLineList(lines, true);
    // The line already there plus five distinct edges make 6. The edge (0, 0, 0, 1) is one of
    // those five, so it is not added a second time.
    ASSERT_EQ(6u, lines.size());
    EXPECT_EQ(Vector4(9, 9, 9, 9), lines[0]);
    EXPECT_EQ(Vector4(0, 0, 0, 1), lines[1]);
}

/// A MESH5 body with one field changed; the offsets follow the common head of the format.
std::vector<uint8_t> patched(std::vector<uint8_t> body, size_t offset, int32_t value)
{
    // Uses memcpy because a field may sit at an unaligned offset, such as 69 for the component
    // count. The caller must keep offset + 4 within the body, as nothing here checks it. The body
    // is a copy, so the original stays intact for other cases.
    std::memcpy(body.data() + offset, &value, 4);
    return body;
}

// Gives the damaged body a section length that fits it, so the failure arises while the body is
// read and not in the section length check.
std::vector<uint8_t> sectionFile(const std::string& name, const std::vector<uint8_t>& body)
{
    W::MeshFile file;
    file.addSection(name, body);
    return file.bytes();
}

// Works on a copy of the description and damages it before writing. Setting a count field alone,
// without touching the data, makes the file claim more or fewer elements than it holds.
template <class Change>
std::vector<uint8_t> changed(W::SectionKind kind, W::LevelOfDetail lod, Change change)
{
    change(lod);
    return fileOf(kind, lod);
}

TEST(MeshFile, DamagedFilesGiveTheirMessages)
{
    RecordingTest::RecordingEnvironment environment;
    using K = W::SectionKind;
    const W::LevelOfDetail cube = W::makeCube(1.0f);
    const std::vector<uint8_t> rich = W::writeBody(K::Mesh5, richCube());
    // Tag 4, bounds 24, sphere 16: the submesh count, then one 21-byte record, then the
    // component count and the 20-byte components.
    const size_t submeshCountAt = 44;
    // 44 + 4 + 21 = 69, which holds only while the body has exactly one submesh record.
    const size_t componentCountAt = submeshCountAt + 4 + 21;
    // 69 + 4 + 60 + 4 = 137: the component count, three components and the vertex count come
    // before the first vertex byte.
    const size_t verticesAt = componentCountAt + 4 + 3 * 20 + 4;

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string message;
    };
    // The cube has 24 vertices of 32 bytes and 36 indices, so several cases sit just past the
    // edge: index 24, 37 indices, or a vertex start of 1. Counts are checked against the remaining
    // bytes before elements are read. A cut 30 bytes after the component count's offset leaves 26
    // bytes for 60 bytes of components and reports the count, whereas a cut within the first 44
    // bytes reports that data ends early.
    const std::vector<Case> cases = {
        {"big-endian magic", {'O', 'B', 'D', '1'}, "Invalid mesh signature in stream"},
        {"empty file", {}, "Invalid mesh signature in stream"},
        {"tag of another kind", sectionFile("MESH", W::writeBody(K::Mesh5, cube)), "Invalid mesh signature"},
        {"MESH vertex count 900001", changed(K::Mesh1, cube, [](auto& l) { l.vertexCount = 900001; }),
         "Invalid vertex count in mesh stream"},
        {"MESH index count 2700001", changed(K::Mesh1, cube, [](auto& l) { l.indexCountField = 2700001; }),
         "Invalid index count in mesh stream"},
        {"vertex count beyond the data", changed(K::Mesh5, cube, [](auto& l) { l.vertexCount = 1000; }),
         "Invalid vertex count in mesh stream"},
        {"negative vertex count", changed(K::Mesh2, cube, [](auto& l) { l.vertexCount = -1; }),
         "Invalid vertex count in mesh stream"},
        {"index count beyond the data", changed(K::Mesh4, cube, [](auto& l) { l.indexCountField = 1000; }),
         "Invalid index count in mesh stream"},
        {"negative index count", changed(K::Mesh5, cube, [](auto& l) { l.indexCountField = -3; }),
         "Invalid index count in mesh stream"},
        {"index past the vertices", changed(K::Mesh1, cube, [](auto& l) { l.indices[7] = 24; }),
         "Invalid index in mesh stream"},
        {"huge submesh count", sectionFile("MESH5", patched(rich, submeshCountAt, 0x7FFFFFFF)),
         "Invalid submesh count in mesh stream"},
        {"submesh past the vertices", changed(K::Mesh5, cube, [](auto& l) { l.submeshes[0].vertexStart = 1; }),
         "Invalid submesh range in mesh stream"},
        {"submesh past the indices", changed(K::Mesh2, cube, [](auto& l) { l.submeshes[0].indexCount = 37; }),
         "Invalid submesh range in mesh stream"},
        {"negative submesh start", changed(K::Mesh1, cube, [](auto& l) { l.submeshes[0].indexStart = -3; }),
         "Invalid submesh range in mesh stream"},
        {"indexed submesh without indices",
         changed(K::Mesh5, W::makeCube(1.0f, -1), [](auto& l) { l.submeshes[0].indexed = true; }),
         "Invalid submesh range in mesh stream"},
        {"huge component count", sectionFile("MESH5", patched(rich, componentCountAt, 0x10000000)),
         "Invalid component count in mesh stream"},
        {"unknown component type", changed(K::Mesh4, cube, [](auto& l) { l.components[1].type = 42; }),
         "Unknown component type:42"},
        {"component past the vertex", changed(K::Mesh5, cube, [](auto& l) { l.components[0].offset = 30; }),
         "Invalid vertex component in mesh stream"},
        {"morph vertex past the vertices",
         changed(K::Mesh5, richCube(), [](auto& l) { l.morphs[1].vertices[1].index = 24; }),
         "Invalid morph vertex index in mesh stream"},
        {"negative morph vertex", changed(K::Mesh5, richCube(), [](auto& l) { l.morphs[0].vertices[0].index = -1; }),
         "Invalid morph vertex index in mesh stream"},
        {"parent bone after its child",
         changed(K::Mesh4, richCube(), [](auto& l) { std::swap(l.bones[0], l.bones[1]); }),
         "Invalid parent bone ID in skeleton: Root"},
        {"cut inside the tag", sectionFile("MESH5", std::vector<uint8_t>(rich.begin(), rich.begin() + 2)),
         "Invalid mesh stream: data ends early"},
        {"cut inside the bounds", sectionFile("MESH5", std::vector<uint8_t>(rich.begin(), rich.begin() + 30)),
         "Invalid mesh stream: data ends early"},
        {"cut inside the components",
         sectionFile("MESH5", std::vector<uint8_t>(rich.begin(), rich.begin() + componentCountAt + 30)),
         "Invalid component count in mesh stream"},
        {"cut inside the vertices",
         sectionFile("MESH5", std::vector<uint8_t>(rich.begin(), rich.begin() + verticesAt + 100)),
         "Invalid vertex count in mesh stream"},
        {"cut inside the last morph", sectionFile("MESH5", std::vector<uint8_t>(rich.begin(), rich.end() - 1)),
         "Invalid morph vertex count in mesh stream"},
        {"file cut inside a section",
         [&] {
             std::vector<uint8_t> bytes = fileOf(K::Mesh5, cube);
             // One byte less makes the declared section length exceed what is left, so this fails
             // before the body is examined.
             bytes.resize(bytes.size() - 1);
             return bytes;
         }(),
         "Section length exceeds the bytes left in the stream."},
        {"animation section count beyond the data",
         [&] {
             W::MeshFile file;
             file.addLOD(K::Mesh5, cube);
             // E8 03 00 00 is 1000 in little-endian order, with only four bytes following. Unlike
             // the counts 0 and -1, which are accepted, this one must be refused.
             file.addSection("ANIMATION", {0xE8, 0x03, 0, 0, 0, 0, 0, 0});
             return file.bytes();
         }(),
         "Invalid animation count in mesh stream"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.message, loadError(c.bytes)) << c.name;
}

TEST(MeshFile, LevelsReadBeforeAFailureStay)
{
    RecordingTest::RecordingEnvironment environment;
    W::LevelOfDetail bad = W::makeCube(1.0f);
    // Any index from 24 up is invalid for this cube; only the second level is damaged.
    bad.indices[0] = 99;
    W::MeshFile file;
    file.addLOD(W::SectionKind::Mesh5, W::makeCube(1.0f));
    file.addLOD(W::SectionKind::Mesh5, bad);
    RefPointer<Mesh> mesh(new Mesh());
    // Passing the mesh in keeps it available after the failure, so its state can be inspected: the
    // first level was already added and must not be rolled back.
    EXPECT_EQ("Invalid index in mesh stream", loadError(file.bytes(), mesh.get()));
    EXPECT_EQ(1, mesh->getLODCount());
}

} // namespace
