// The character media as the build wrote it, read back through the engine's mesh, skeleton,
// animation and mixer classes.
#include <algorithm>
#include <array>
#include <tuple>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "BodyAtlas.h"
#include "CharacterMedia.h"
#include "support/RecordingRenderer.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Tools/Animation.h"
#include "ZylEngine/Tools/AnimationLayer.h"
#include "ZylEngine/Tools/AnimationMixer.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Images/PNGImageCodec.h"
#include "ZylGraphics/Mesh/Mesh.h"
#include "ZylGraphics/Mesh/MeshLOD.h"
#include "ZylGraphics/Mesh/Skeleton.h"

namespace fs = std::filesystem;
using ZylEngine::Math::Quaternion;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;
using namespace ZylGraphics;

namespace {

// Root of the media tree the tests compare against, fixed at compile time by the macro. The tests
// read below it and do not write there; the one that runs the writer uses a temporary folder.
const fs::path MediaDir = ZYL_CHARACTER_MEDIA_DIR;
// Keep the trailing slash: part names are appended to it by plain string concatenation.
const std::string Meshes = "characters/veskari/meshes/";

// A file that cannot be opened gives an empty vector and no error, because the iterators of a
// failed stream are equal at once. load() and the output test therefore check for emptiness
// themselves.
std::vector<uint8_t> readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class CharacterMediaTest : public ::testing::Test {
protected:
    // Parses one mesh from memory. The bytes and the stream end with this function, so _finalize
    // has to take all it needs before the return. The emptiness check is EXPECT because ASSERT
    // needs a function returning void; a missing file is reported and parsing still goes ahead.
    RefPointer<Mesh> load(const std::string& relative)
    {
        const std::vector<uint8_t> bytes = readFile(MediaDir / relative);
        EXPECT_FALSE(bytes.empty()) << relative;
        RefPointer<Mesh> mesh(new Mesh());
        ZylEngine::IO::MemoryStream stream(bytes.data(), long(bytes.size()));
        mesh->_finalize(&stream, nullptr);
        return mesh;
    }

    // Loads a mesh on first use and returns the cached one afterwards. The reference stays good
    // until the test ends, since mCache holds the mesh and a std::map does not move its elements
    // when others are added. Callers asking for the same path share one object, which is why rig()
    // clones before it poses anything.
    MeshLOD& lod0(const std::string& relative)
    {
        auto& mesh = mCache[relative];
        // operator[] has just inserted a null pointer for a path not seen before, so null means
        // not loaded yet.
        if (!mesh)
            mesh = load(relative);
        EXPECT_EQ(mesh->getLODCount(), 1) << relative;
        return *mesh->getLOD(0);
    }

    // skeleton.mesh is in the list beside the parts, so the checks that walk it cover that file's
    // own triangles and vertices too, and the skeleton test also compares the reference with
    // itself.
    static std::vector<std::string> skinnedFiles()
    {
        std::vector<std::string> files = {Meshes + "skeleton.mesh"};
        for (const std::string& part : CharacterMedia::partNames())
            files.push_back(Meshes + part + ".mesh");
        return files;
    }

    /// The skeleton of skeleton.mesh bound to the animations of its level, as the character
    /// component plays them: its own copy, every object animation driving the bone of its name.
    struct Rig {
        // The animations below drive the bones of this very skeleton, so the two members belong
        // together: to read a pose, set the time on an animation of the same Rig.
        RefPointer<Skeleton> skeleton;
        std::map<std::string, RefPointer<ZylEngine::Tools::Animation>> animations;
    };

    // Builds a fresh Rig on every call: the skeleton is cloned first, then each animation, and
    // each cloned animation is tied to the cloned bones. Two Rigs can so hold different poses side
    // by side, as the mixer test needs.
    Rig rig()
    {
        MeshLOD& lod = lod0(Meshes + "skeleton.mesh");
        Rig r;
        r.skeleton = new Skeleton();
        lod.getSkeleton()->clone(*r.skeleton);
        for (const auto& [name, source] : lod.getAnimationMap()) {
            RefPointer<ZylEngine::Tools::Animation> copy(new ZylEngine::Tools::Animation());
            source->clone(copy.get());
            // The key of the object map is the bone's name, and it is looked up in the clone, not
            // in the cached mesh's skeleton, so playing the copy moves the bones that joint()
            // reads.
            for (auto& [bone, object] : copy->getObjects())
                object->setObject(r.skeleton->findBone(bone));
            r.animations[name] = copy;
        }
        return r;
    }

    // Where a bone's joint stands in model space in the pose the skeleton holds now: the bone's
    // own origin sent through its current matrix. The answer depends on the last resetPose() or
    // setCurrentTime(), so pose first and read afterwards.
    static Vector3 joint(Skeleton& skeleton, const std::string& bone)
    {
        return skeleton.findBone(bone)->getMatrix().transform(Vector3(0, 0, 0));
    }

    // Declared before mCache on purpose to be kept so: members are destroyed in reverse order, so
    // the cached meshes are released while the environment still exists.
    RecordingTest::RecordingEnvironment environment;
    std::map<std::string, RefPointer<Mesh>> mCache;
};

// Angle in degrees of the turn that takes one orientation to the other. The dot product of unit
// quaternions is the cosine of half that angle, hence the factor 2: a quarter turn against no turn
// gives 0.7071, acos makes it 45 degrees, and the result is 90. The arguments are copies, so
// normalizing them leaves the caller's values alone.
float angleBetween(Quaternion a, Quaternion b)
{
    a.normalize();
    b.normalize();
    // q and -q describe the same orientation, so the sign is dropped; without that, equal
    // orientations could come out a full turn apart.
    const float dot = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    // Rounding can push the dot product of equal quaternions just over 1, where acos gives NaN;
    // the min keeps the result at 0.
    return 2.0f * std::acos(std::min(1.0f, dot)) * 180.0f / 3.14159265f;
}

TEST_F(CharacterMediaTest, EverySkinnedMeshCarriesTheSkeletonInOneOrderAndBindPose)
{
    Skeleton* reference = lod0(Meshes + "skeleton.mesh").getSkeleton();
    ASSERT_NE(reference, nullptr);
    const auto& table = CharacterMedia::jointTable();
    // ASSERT, because the loop below indexes the joint table by bone number. The same 33 is the
    // bound for bone indices in the vertex tests, so a change in the number of joints has to reach
    // all of them.
    ASSERT_EQ(reference->getBoneCount(), 33u);
    for (unsigned i = 0; i < reference->getBoneCount(); ++i) {
        Bone& bone = reference->getBone(i);
        EXPECT_EQ(bone.getName(), table[i].name);
        // Joints in model space where the table puts them; bind orientations identity.
        const Vector3 at = bone.getPoseMatrix().transform(Vector3(0, 0, 0));
        EXPECT_NEAR((at - table[i].joint).length(), 0.0f, 1e-4f) << bone.getName();
        EXPECT_EQ(bone.getPoseRotation(), Quaternion(0, 0, 0, 1));
        // isalnum is undefined for negative values, and char may be signed, hence the cast.
        for (char c : bone.getName())
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << bone.getName();
    }
    for (const std::string& file : skinnedFiles()) {
        SCOPED_TRACE(file);
        Skeleton* skeleton = lod0(file).getSkeleton();
        ASSERT_NE(skeleton, nullptr);
        // The counts must agree before the loop, which reads both skeletons with one index.
        ASSERT_EQ(skeleton->getBoneCount(), reference->getBoneCount());
        for (unsigned i = 0; i < skeleton->getBoneCount(); ++i) {
            Bone& a = skeleton->getBone(i);
            Bone& b = reference->getBone(i);
            EXPECT_EQ(a.getName(), b.getName());
            // Each mesh has Bone objects of its own, so parents are compared by ID and not by
            // pointer; -1 stands for a bone without a parent. Equal IDs matter because vertices
            // refer to bones by number: with another order the same index would mean another
            // joint.
            EXPECT_EQ(a.getParent() ? a.getParent()->getID() : -1, b.getParent() ? b.getParent()->getID() : -1);
            EXPECT_EQ(a.getPosePosition(), b.getPosePosition()) << a.getName();
            EXPECT_EQ(a.getPoseRotation(), b.getPoseRotation()) << a.getName();
            EXPECT_EQ(a.getPoseScale(), b.getPoseScale()) << a.getName();
        }
    }
}

TEST_F(CharacterMediaTest, SkinnedVerticesUseTheSharedLayoutWeightsSumToOneIndicesStayInTheSkeleton)
{
    // Seven parts in four groups. The front entry of a group is the one whose vertex size the
    // others are held to, so the order within a group counts.
    const std::vector<std::vector<std::string>> compositors = {
        {"body_female", "body_male"}, {"clothes_female", "clothes_male"}, {"hair_short", "hair_long"}, {"eyes"}};
    const auto expected = CharacterMedia::skinnedLayout();
    for (const auto& group : compositors)
        for (const std::string& part : group) {
            SCOPED_TRACE(part);
            MeshLOD& lod = lod0(Meshes + part + ".mesh");
            VertexDeclaration* declaration = lod.getVertexDeclaration();
            ASSERT_NE(declaration, nullptr);
            // The 56 bytes are the position at 0, the normal at 12, the texture coordinates at 24,
            // four float weights at 32 and four 16-bit bone indices at 48, and 48 + 8 = 56. These
            // offsets stand as plain numbers here, in geometryOf() and in the morph test, so a
            // change of layout has to be carried into each place.
            ASSERT_EQ(declaration->getVertexSize(), 56);
            ASSERT_EQ(declaration->getComponentCount(), int(expected.size()));
            for (int i = 0; i < declaration->getComponentCount(); ++i) {
                const VertexComponent& c = declaration->getComponent(i);
                EXPECT_EQ(int(c.semantic), int(expected[size_t(i)].semantic));
                EXPECT_EQ(int(c.type), int(expected[size_t(i)].type));
                EXPECT_EQ(c.offset, int(expected[size_t(i)].offset));
            }
            // The first mesh of a compositor sets the layout of the others.
            VertexDeclaration* first = lod0(Meshes + group.front() + ".mesh").getVertexDeclaration();
            EXPECT_EQ(first->getVertexSize(), declaration->getVertexSize());

            const auto& cache = lod.getVertexCache();
            const size_t count = cache.getSize() / 56;
            ASSERT_GT(count, 0u);
            for (size_t v = 0; v < count; ++v) {
                float w[4];
                uint16_t index[4];
                // The cache is raw bytes; memcpy reads floats and shorts out of it without
                // alignment or aliasing trouble.
                std::memcpy(w, static_cast<const uint8_t*>(cache.get()) + v * 56 + 32, 16);
                std::memcpy(index, static_cast<const uint8_t*>(cache.get()) + v * 56 + 48, 8);
                ASSERT_NEAR(w[0] + w[1] + w[2] + w[3], 1.0f, 1e-4f) << "vertex " << v;
                // All four slots are checked, also those with zero weight: an unused slot still
                // has to name a bone of the skeleton, the same rule checkSkinnedLOD() enforces.
                for (int k = 0; k < 4; ++k)
                    ASSERT_LT(index[k], 33) << "vertex " << v;
            }
        }
}

/// Triangles wind counter-clockwise seen from outside: their face normal agrees with the vertex
/// normals (back faces are culled by the shaders).
TEST_F(CharacterMediaTest, TrianglesFaceTheWayTheirNormalsPoint)
{
    std::vector<std::string> files = skinnedFiles();
    for (const char* file : {"meshes/character_platform/character_platform.mesh", "meshes/tovvi.mesh", "meshes/malquo.mesh"})
        files.push_back(file);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        MeshLOD& lod = lod0(file);
        // Skinned vertices take 56 bytes and the static ones 32, but both keep the position at 0
        // and the normal at 12. Taking the stride from the declaration is enough to run one loop
        // over both kinds.
        const int stride = lod.getVertexDeclaration()->getVertexSize();
        const auto* bytes = static_cast<const uint8_t*>(lod.getVertexCache().get());
        auto vec = [&](uint32_t vertex, int offset) {
            float f[3];
            std::memcpy(f, bytes + size_t(vertex) * size_t(stride) + size_t(offset), 12);
            return Vector3(f[0], f[1], f[2]);
        };
        IndexBuffer* indices = lod.getIndexBuffer();
        ASSERT_NE(indices, nullptr);
        // Indices are read as 16-bit values, and the pointer is used only between lock() and
        // unlock().
        const auto* index = static_cast<const uint16_t*>(indices->lock(LockReadOnly));
        int wrong = 0;
        const int count = lod.getSubmesh(0).indexCount;
        for (int t = 0; t + 2 < count; t += 3) {
            const uint32_t a = index[t], b = index[t + 1], c = index[t + 2];
            // For a triangle wound counter-clockwise this cross product points at the viewer:
            // corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1). Its length does not matter, as only
            // the sign of the dot product below is used.
            const Vector3 face = (vec(b, 0) - vec(a, 0)).crossProduct(vec(c, 0) - vec(a, 0));
            // The three vertex normals are summed so that one strongly tilted normal at a sharp
            // edge does not decide alone. A triangle without area gives 0 and is not counted here;
            // the body test looks for those.
            if (face.dotProduct(vec(a, 12) + vec(b, 12) + vec(c, 12)) < 0.0f)
                ++wrong;
        }
        indices->unlock();
        EXPECT_EQ(wrong, 0) << "of " << count / 3 << " triangles";
    }
}

/// A part mesh read back as positions, bone weights and triangles.
struct PartGeometry {
    // The first three vectors run in parallel, one entry per vertex; triangles holds three vertex
    // numbers for each triangle, so its size is three times their count.
    std::vector<Vector3> positions;
    std::vector<std::array<float, 4>> weights;
    std::vector<std::array<uint16_t, 4>> bones;
    std::vector<uint32_t> triangles;
};

// Takes a mesh of the 56-byte skinned layout; a static mesh would be cut at the wrong places.
// Everything is copied out, so the result stays usable after the index buffer is unlocked.
// Triangles come from submesh 0.
PartGeometry geometryOf(MeshLOD& lod)
{
    PartGeometry g;
    const auto& cache = lod.getVertexCache();
    const auto* bytes = static_cast<const uint8_t*>(cache.get());
    const size_t count = cache.getSize() / 56;
    for (size_t i = 0; i < count; ++i) {
        float p[3];
        std::array<float, 4> w;
        std::array<uint16_t, 4> b;
        std::memcpy(p, bytes + i * 56, 12);
        std::memcpy(w.data(), bytes + i * 56 + 32, 16);
        std::memcpy(b.data(), bytes + i * 56 + 48, 8);
        g.positions.push_back(Vector3(p[0], p[1], p[2]));
        g.weights.push_back(w);
        g.bones.push_back(b);
    }
    IndexBuffer* indices = lod.getIndexBuffer();
    const auto* index = static_cast<const uint16_t*>(indices->lock(LockReadOnly));
    // assign() widens the 16-bit indices to 32 bits as it copies them.
    g.triangles.assign(index, index + lod.getSubmesh(0).indexCount);
    indices->unlock();
    return g;
}

// How much a bone moves a vertex, 0 when it is in none of the four slots. Matching slots are added
// up, because an index can occur more than once: with bones {3, 4, 0, 0} and weights {0.25, 0.75,
// 0, 0}, bone 4 gives 0.75 and bone 0 adds two zeros.
float weightOf(const PartGeometry& g, size_t vertex, int bone)
{
    float w = 0.0f;
    for (int k = 0; k < 4; ++k)
        if (g.bones[vertex][size_t(k)] == bone)
            w += g.weights[vertex][size_t(k)];
    return w;
}

TEST_F(CharacterMediaTest, BodiesAreClosedSmoothlyWeightedMeshesOfBoundedSize)
{
    // The lids are needed twice over: their rims are the one place where an open edge is allowed.
    const int lidL = CharacterMedia::boneIndex("LidL"), lidR = CharacterMedia::boneIndex("LidR");
    for (const char* part : {"body_female", "body_male"}) {
        SCOPED_TRACE(part);
        const PartGeometry g = geometryOf(lod0(Meshes + part + ".mesh"));
        const size_t triangles = g.triangles.size() / 3;
        EXPECT_GE(triangles, 8000u);
        EXPECT_LE(triangles, 30000u);

        // Vertices split only where texture charts meet: welded by position, every directed edge
        // has exactly one partner running the other way, except round the eyelids, which are
        // flaps over the eye openings.
        std::map<std::tuple<float, float, float>, uint32_t> weld;
        // Gives equal positions one number. The size is taken before the insertion, so a new
        // position gets the next free number, while emplace returns the old entry for a known one:
        // positions A, B, A become 0, 1, 0. The comparison is exact, so copies of a split vertex
        // must have identical coordinates to be joined.
        std::vector<uint32_t> id(g.positions.size());
        for (size_t i = 0; i < g.positions.size(); ++i)
            id[i] = weld.emplace(std::make_tuple(g.positions[i].x, g.positions[i].y, g.positions[i].z), uint32_t(weld.size()))
                        .first->second;
        // Counts directed edges between welded vertices. A triangle a, b, c adds a-b, b-c and c-a;
        // the neighbour across a-b, wound the same way, adds b-a. On a closed surface each
        // direction thus occurs once.
        std::map<std::pair<uint32_t, uint32_t>, int> edges;
        int degenerate = 0;
        for (size_t t = 0; t < g.triangles.size(); t += 3) {
            const Vector3 a = g.positions[g.triangles[t]], b = g.positions[g.triangles[t + 1]],
                          c = g.positions[g.triangles[t + 2]];
            // The length of the cross product is twice the triangle's area, so this catches
            // corners that coincide or lie on one line. Such a triangle has no normal to shade
            // with.
            if ((b - a).crossProduct(c - a).length() < 1e-6f)
                ++degenerate;
            for (int k = 0; k < 3; ++k)
                ++edges[{id[g.triangles[t + size_t(k)]], id[g.triangles[t + size_t((k + 1) % 3)]]}];
        }
        EXPECT_EQ(degenerate, 0);
        // One vertex stands for all copies at a position; the last one written wins. onLid() reads
        // the bone weights from that copy.
        std::vector<size_t> anyVertexOf(weld.size());
        for (size_t i = 0; i < id.size(); ++i)
            anyVertexOf[id[i]] = i;
        auto onLid = [&](uint32_t welded) {
            const size_t v = anyVertexOf[welded];
            return weightOf(g, v, lidL) > 0.5f || weightOf(g, v, lidR) > 0.5f;
        };
        // An edge used more than once in one direction means a flipped triangle or more than two
        // faces meeting there, and counts as shared. An edge used once with no partner is a hole,
        // unless both its ends belong to a lid; one end on a lid is not enough to excuse it.
        int open = 0, shared = 0;
        for (const auto& [edge, count] : edges) {
            if (count != 1)
                ++shared;
            else if (!edges.count({edge.second, edge.first}) && !(onLid(edge.first) && onLid(edge.second)))
                ++open;
        }
        EXPECT_EQ(shared, 0) << "edges used twice the same way";
        EXPECT_EQ(open, 0) << "edges on a hole";

        // No rigid bands: along every edge each bone's weight changes only a little.
        float steepest = 0.0f;
        // Compares the bones held by the first vertex of the edge. A bone held by the second
        // vertex alone is met when the neighbouring triangle runs the same edge the other way. A
        // weight going from 0.7 to 0.4 along an edge is a step of 0.3 and passes; from 0.8 to 0.4
        // it is 0.4 and fails.
        for (size_t t = 0; t < g.triangles.size(); t += 3)
            for (int k = 0; k < 3; ++k) {
                const size_t a = g.triangles[t + size_t(k)], b = g.triangles[t + size_t((k + 1) % 3)];
                for (int j = 0; j < 4; ++j) {
                    const int bone = g.bones[a][size_t(j)];
                    steepest = std::max(steepest, std::fabs(weightOf(g, a, bone) - weightOf(g, b, bone)));
                }
            }
        EXPECT_LT(steepest, 0.35f);
    }
}

TEST_F(CharacterMediaTest, ElbowsKneesAndHipsKeepTheirVolumeAtFullBend)
{
    // Each joint at the deepest bend any animation gives it: the body skinned on the CPU the way
    // the fur shader skins it, cut by the plane that halves the bend; the cut's area near the
    // joint against the same cut in the bind pose.
    struct JointCase {
        // The bone that bends; its joint is the centre of the cut.
        const char* joint;
        const char* above; // the bone whose direction leads into the joint
        const char* below; // the joint the bent bone points to
        // The cutting plane has no bounds and also passes through other parts of the body.
        // Segments beyond this distance, in model units, are left out so that they do not add to
        // the limb's area.
        float reach;       // how far from the joint the cut counts
    };
    const JointCase cases[] = {
        {"LowerArmL", "UpperArmL", "HandL", 3.0f},
        {"LowerArmR", "UpperArmR", "HandR", 3.0f},
        {"LowerLegL", "UpperLegL", "FootL", 3.5f},
        {"UpperLegL", "Hips", "LowerLegL", 4.2f},
    };
    // One Rig serves both bodies and all cases, so each measurement below has to start from
    // resetPose() or it would inherit the pose of the one before.
    Rig r = rig();
    Skeleton& s = *r.skeleton;
    const auto& table = CharacterMedia::jointTable();
    for (const char* part : {"body_female", "body_male"}) {
        const PartGeometry g = geometryOf(lod0(Meshes + part + ".mesh"));
        // Positions of all vertices in the pose the skeleton holds at the moment of the call. Bind
        // orientations are identity, so subtracting the joint's position is all it takes to bring
        // a vertex into its bone's frame; the bone's matrix then carries it to the posed place,
        // and the results are blended by weight. In the bind pose every vertex lands where it
        // started, provided its weights sum to one.
        auto skinned = [&]() {
            std::vector<Vector3> out(g.positions.size());
            for (size_t i = 0; i < g.positions.size(); ++i) {
                Vector3 p(0, 0, 0);
                for (int k = 0; k < 4; ++k) {
                    const float w = g.weights[i][size_t(k)];
                    if (w <= 0.0f)
                        continue;
                    // The bone index of a vertex is used as a row of the joint table. This relies
                    // on the skeleton having the order of the table, which the first test checks.
                    const auto& row = table[g.bones[i][size_t(k)]];
                    p += s.findBone(row.name)->getMatrix().transform(g.positions[i] - row.joint) * w;
                }
                out[i] = p;
            }
            return out;
        };
        for (const JointCase& c : cases) {
            SCOPED_TRACE(std::string(part) + " " + c.joint);
            // Measures the bend in the current pose and returns it in degrees, and sets the
            // cutting plane through the references. The normal is the mean of the directions into
            // and out of the joint: for a straight limb the angle is 0 and the plane stands square
            // to the limb; for a right angle the plane stands at 45 degrees to both halves.
            auto bend = [&](Vector3& centre, Vector3& normal) {
                const Vector3 at = joint(s, c.joint);
                // The Hips direction into the hip is straight down its own frame.
                const auto& hips = s.findBone("Hips")->getMatrix();
                // The difference of two transformed points drops the translation of the matrix and
                // leaves the turned direction. The hip needs this because the line from the Hips
                // joint to a leg joint runs sideways as well and is not the direction the leg
                // continues.
                const Vector3 into = std::string(c.above) == "Hips"
                                         ? (hips.transform(Vector3(0, -1, 0)) - hips.transform(Vector3(0, 0, 0))).normalizedCopy()
                                         : (at - joint(s, c.above)).normalizedCopy();
                const Vector3 out = (joint(s, c.below) - at).normalizedCopy();
                centre = at;
                normal = (into + out).normalizedCopy();
                return std::acos(std::clamp(into.dotProduct(out), -1.0f, 1.0f)) * 180.0f / 3.14159265f;
            };
            // Area of the section through the posed points, counting segments near the centre.
            // Positions come in as an argument, so the same code serves the bind pose and the bent
            // one; the triangles are those of the part in hand.
            auto area = [&](const std::vector<Vector3>& p, const Vector3& centre, const Vector3& normal) {
                // Each triangle the plane crosses adds the segment it cuts, as a fan from the
                // centre: the fan areas of a closed loop sum to the area the loop encloses.
                float sum = 0.0f;
                for (size_t t = 0; t < g.triangles.size(); t += 3) {
                    Vector3 cut[2];
                    int n = 0;
                    for (int k = 0; k < 3 && n < 2; ++k) {
                        const Vector3 a = p[g.triangles[t + size_t(k)]], b = p[g.triangles[t + size_t((k + 1) % 3)]];
                        const float da = (a - centre).dotProduct(normal), db = (b - centre).dotProduct(normal);
                        // A corner lying exactly on the plane counts as being on the positive
                        // side, so a crossed triangle has two cut edges and not one or three. The
                        // cut is found by proportion: with da = -1 and db = 3 it is -1 / -4, a
                        // quarter of the way from a to b. The signs differ, so the divisor is not
                        // zero.
                        if ((da < 0.0f) != (db < 0.0f))
                            cut[n++] = a + (b - a) * (da / (da - db));
                    }
                    // A segment is dropped when either end lies out of reach, not just when both
                    // do.
                    if (n < 2 || (cut[0] - centre).length() > c.reach || (cut[1] - centre).length() > c.reach)
                        continue;
                    // Every segment runs the same way round the loop: along the face's normal
                    // crossed with the plane's.
                    const Vector3 face = (p[g.triangles[t + 1]] - p[g.triangles[t]])
                                             .crossProduct(p[g.triangles[t + 2]] - p[g.triangles[t]]);
                    if ((cut[1] - cut[0]).dotProduct(face.crossProduct(normal)) < 0.0f)
                        std::swap(cut[0], cut[1]);
                    // Half the cross product is the area of the triangle between the centre and
                    // the segment. The dot product keeps its sign, so when the centre lies outside
                    // the loop, the far and near sides cancel down to the enclosed area. The
                    // direction of the whole loop is arbitrary, hence the fabs on return.
                    sum += 0.5f * (cut[0] - centre).crossProduct(cut[1] - centre).dotProduct(normal);
                }
                return std::fabs(sum);
            };
            s.resetPose();
            Vector3 centre, normal;
            bend(centre, normal);
            const float straight = area(skinned(), centre, normal);
            // Makes sure the plane met a limb at all. With an area of 0 here the comparison at the
            // end would ask for almost nothing.
            ASSERT_GT(straight, 5.0f);
            // The deepest bend over every animation, sampled through its length.
            float deepest = -1.0f;
            std::string where;
            float when = 0.0f;
            for (const auto& [name, animation] : r.animations)
                for (int k = 0; k < 16; ++k) {
                    // Sixteen steps from the start, leaving out the end, since in a loop the end
                    // is the start again. An animation of 2 s is sampled every 0.125 s, the last
                    // time at 1.875 s.
                    const float time = animation->getStartTime() + (animation->getEndTime() - animation->getStartTime()) * float(k) / 16.0f;
                    // Many animations key a few bones only. Without the reset, the other bones
                    // would keep the pose of the animation sampled before, and the angle would
                    // belong to neither.
                    s.resetPose();
                    animation->setCurrentTime(time);
                    const float angle = bend(centre, normal);
                    if (angle > deepest) {
                        deepest = angle;
                        where = name;
                        when = time;
                    }
                }
            // The skeleton now holds the last pose sampled, not the deepest one, so that pose is
            // set again. bend() is then called for the centre and the normal; its angle is already
            // in deepest.
            s.resetPose();
            r.animations.at(where)->setCurrentTime(when);
            bend(centre, normal);
            const float bent = area(skinned(), centre, normal);
            // Guards the test itself: if no animation bent the joint, the volume check would
            // compare the bind pose with something close to it.
            EXPECT_GT(deepest, 20.0f) << where;
            // A limb with a section of 20 square units in the bind pose must keep more than 12 at
            // its deepest bend. Blending matrices by weight tends to pinch a joint, and this
            // limits how far.
            EXPECT_GT(bent, 0.6f * straight) << where << " at " << when << " s bends " << deepest << " degrees";
        }
    }
}

TEST_F(CharacterMediaTest, EveryListedMorphMovesItsPartAndNothingElse)
{
    // Bones whose vertices each morph may move.
    const std::map<std::string, std::set<std::string>> allowed = {
        {"EarSize", {"EarL", "EarR", "Head"}},
        {"EarPoint", {"EarL", "EarR"}},
        {"MuzzleLength", {"Head", "Jaw"}},
        {"TailThickness", {"Hips", "Tail1", "Tail2", "Tail3", "Tail4"}},
        {"Build", {"Hips", "Spine", "Chest", "Neck", "Head", "ShoulderL", "ShoulderR", "UpperArmL", "UpperArmR",
                   "LowerArmL", "LowerArmR", "HandL", "HandR", "UpperLegL", "UpperLegR", "LowerLegL", "LowerLegR",
                   "FootL", "FootR"}},
        {"Belly", {"Hips", "Spine", "Chest"}},
    };
    // A new row in the morph table needs an entry in the map above as well: allowed.at() throws
    // for a name it lacks as soon as one of that morph's vertices moves.
    for (const auto& row : CharacterMedia::morphTable()) {
        for (const std::string& part : row.meshes) {
            SCOPED_TRACE(std::string(row.name) + " in " + part);
            MeshLOD& lod = lod0(Meshes + part + ".mesh");
            auto found = lod.getMorphMap().find(row.name);
            ASSERT_NE(found, lod.getMorphMap().end());
            const auto& cache = lod.getVertexCache();
            const size_t count = cache.getSize() / 56;
            float largestPlus = 0.0f, largestMinus = 0.0f;
            // A morph lists the vertices it touches by index, with one offset for each end of the
            // slider. The index is signed, so both its ends are checked before it is used to
            // address the vertex cache.
            for (const auto& v : found->second->vertices) {
                ASSERT_GE(v.index, 0);
                ASSERT_LT(size_t(v.index), count);
                largestPlus = std::max(largestPlus, v.positionPlus.length());
                largestMinus = std::max(largestMinus, v.positionMinus.length());
                float w[4];
                uint16_t bone[4];
                std::memcpy(w, static_cast<const uint8_t*>(cache.get()) + size_t(v.index) * 56 + 32, 16);
                std::memcpy(bone, static_cast<const uint8_t*>(cache.get()) + size_t(v.index) * 56 + 48, 8);
                // Skin weights blend across joints, so a moved vertex near a part's edge may lean a
                // little on a neighbouring bone; the bone it leans on most must be the part's own.
                const int main = int(std::max_element(w, w + 4) - w);
                // Offsets up to 1e-4 at both ends count as standing still, so entries that do not
                // move the vertex may sit on bones outside the morph's own.
                if (v.positionPlus.length() > 1e-4f || v.positionMinus.length() > 1e-4f) {
                    EXPECT_TRUE(allowed.at(row.name).count(CharacterMedia::jointTable()[bone[main]].name))
                        << "vertex " << v.index << " on " << CharacterMedia::jointTable()[bone[main]].name;
                }
            }
            // Visible at both ends of the slider.
            EXPECT_GT(largestPlus, 0.4f);
            EXPECT_GT(largestMinus, 0.3f);
        }
    }
    // Morphs change vertices only: the skeleton of a morphing mesh is the shared one.
    Skeleton* reference = lod0(Meshes + "skeleton.mesh").getSkeleton();
    // One body and one piece of clothing stand for the morphing meshes. The joints are compared by
    // sending each bone's origin through its bind matrix.
    for (const char* part : {"body_female", "clothes_male"}) {
        Skeleton* skeleton = lod0(Meshes + part + ".mesh").getSkeleton();
        for (unsigned i = 0; i < reference->getBoneCount(); ++i)
            EXPECT_EQ(skeleton->getBone(i).getPoseMatrix().transform(Vector3(0, 0, 0)),
                      reference->getBone(i).getPoseMatrix().transform(Vector3(0, 0, 0)));
    }
    // Parts without morphs in the table carry none.
    EXPECT_TRUE(lod0(Meshes + "eyes.mesh").getMorphMap().empty());
    EXPECT_TRUE(lod0(Meshes + "hair_long.mesh").getMorphMap().empty());
}

TEST_F(CharacterMediaTest, FifteenAnimationsWithTheirLengthsLoopsAndKeyedBones)
{
    MeshLOD& lod = lod0(Meshes + "skeleton.mesh");
    const auto& animations = lod.getAnimationMap();
    ASSERT_EQ(animations.size(), 15u);
    // Compared below with the bones keyed by base animations, so a bone added to the joint table
    // has to be keyed in every one of them.
    std::set<std::string> everyBone;
    for (const auto& row : CharacterMedia::jointTable())
        everyBone.insert(row.name);
    for (const auto& row : CharacterMedia::animationTable()) {
        SCOPED_TRACE(row.name);
        auto found = animations.find(row.name);
        ASSERT_NE(found, animations.end());
        const ZylEngine::Tools::Animation& animation = *found->second;
        EXPECT_FLOAT_EQ(animation.getEndTime(), row.length);
        EXPECT_FLOAT_EQ(animation.getStartTime(), 0.0f);
        EXPECT_TRUE(animation.getLoop());
        std::set<std::string> keyed;
        for (const auto& [bone, object] : animation.getObjects()) {
            keyed.insert(bone);
            auto* orientation = object->getChannel("Orientation");
            ASSERT_NE(orientation, nullptr) << bone;
            // Keys at both ends of the loop.
            float first = 1e9f, last = -1e9f;
            // The first and last times are searched for over all frames, so the check does not
            // lean on the order in which the keys are stored.
            for (const auto& [key, frame] : orientation->getKeyframes()) {
                first = std::min(first, frame->time);
                last = std::max(last, frame->time);
                // The expected type is taken from a Variant made of a quaternion, so the test
                // needs no name for it.
                EXPECT_EQ(frame->value.getType(), ZylEngine::Tools::Variant(Quaternion()).getType());
            }
            EXPECT_FLOAT_EQ(first, 0.0f) << bone;
            EXPECT_FLOAT_EQ(last, row.length) << bone;
            const bool positioned = object->getChannel("Position") != nullptr;
            // Only these three bones may be moved; the rest are turned and otherwise keep their
            // distance to the parent. A Position channel on a limb would stretch or shorten it.
            const bool mayPosition = bone == "Root" || bone == "Hips" || bone == "Chest";
            EXPECT_TRUE(!positioned || mayPosition) << bone;
            EXPECT_EQ(object->getChannel("Scale"), nullptr) << bone;
            // Base animations have to position all three, not just be allowed to. Additive layers
            // add to what the bone holds, so a base layer that did not rewrite the chest each
            // frame would let the breathing pile up, as
            // FidgetsOverIdleStayNearThePoseForTenSeconds shows.
            if (row.kind == CharacterMedia::LayerKind::Base) {
                EXPECT_EQ(positioned, mayPosition) << bone;
            }
        }
        // A base animation keys every bone, leaving nothing over from the pose before it; any
        // other kind keys exactly the bones its row lists, no more and no fewer.
        if (row.kind == CharacterMedia::LayerKind::Base)
            EXPECT_EQ(keyed, everyBone);
        else
            EXPECT_EQ(keyed, std::set<std::string>(row.bones.begin(), row.bones.end()));
    }
}

TEST_F(CharacterMediaTest, PosesMoveTheLimbsTheWayTheirNamesSay)
{
    Rig r = rig();
    Skeleton& s = *r.skeleton;
    // Resets first, so that each pose stands alone and the order of the checks does not matter.
    auto pose = [&](const std::string& name, float time) {
        s.resetPose();
        r.animations.at(name)->setCurrentTime(time);
    };
    // In these coordinates +x is the character's left, +y is up and +z is forward, which is how
    // the signs in the checks below are to be read.
    pose("Idle", 0.0f);
    const Vector3 idleHand = joint(s, "HandR");
    const Vector3 idleFoot = joint(s, "FootL");
    EXPECT_NEAR((idleFoot - Vector3(4, 3, 0)).length(), 0.0f, 1.5f);

    // Sitting: hips at knee height, thighs forward, shins down, feet on the ground.
    pose("Sitting", 1.0f);
    EXPECT_NEAR(joint(s, "UpperLegL").y, 19.0f, 1.0f);
    EXPECT_GT(joint(s, "LowerLegL").z, 12.0f);
    EXPECT_NEAR(joint(s, "FootL").y, 3.0f, 1.5f);
    EXPECT_GT(joint(s, "FootL").z, 12.0f);

    // Wave over Idle at 0.75 s: the right hand above the head and out to the right side.
    pose("Idle", 0.75f);
    // There is no reset in between: Wave is laid over the pose Idle has just left in the bones.
    // The foot is checked afterwards because the bones Wave does not key must stay where Idle put
    // them.
    r.animations.at("Wave")->setCurrentTime(0.75f, true, 1.0f, ZylEngine::Tools::Blend);
    const Vector3 waving = joint(s, "HandR");
    EXPECT_GT(waving.y, 66.0f);
    EXPECT_LT(waving.x, -4.0f);
    EXPECT_GT((waving - idleHand).length(), 15.0f);
    EXPECT_NEAR((joint(s, "FootL") - idleFoot).length(), 0.0f, 1.0f);

    // Walking: a quarter into the cycle one foot is ahead and the other behind.
    pose("WalkForward", 0.25f);
    // The feet are tested with opposite signs, so a cycle that slides both feet together would
    // fail.
    EXPECT_GT(joint(s, "FootL").z, 3.0f);
    EXPECT_LT(joint(s, "FootR").z, -3.0f);

    // Blink closes the lids by turning them down over the eyes; Speak opens the jaw.
    pose("Blink", 1.1f);
    EXPECT_GT(angleBetween(s.findBone("LidL")->getSkinRotation(), Quaternion()), 40.0f);
    // The same cycle at a later moment: the lid must be back within a tenth of a degree of no
    // turn, or the eyes would stay partly shut between blinks.
    pose("Blink", 2.0f);
    EXPECT_LT(angleBetween(s.findBone("LidL")->getSkinRotation(), Quaternion()), 0.1f);
}

TEST_F(CharacterMediaTest, IdleLetsTheArmsHangByTheSidesAndShiftsTheWeight)
{
    // Over the whole cycle, sampled sixteen times: the arm from the shoulder joint to the hand
    // hangs close to the vertical, the hand beside the hip; the hips shift from foot to foot
    // and the arms sway with them. He holds his arms a little further out than she does.
    struct IdleCase {
        const char* animation;
        float leastAngle, mostAngle; // the arm from the vertical, degrees
    };
    // The ranges overlap between 9 and 16 degrees, so they alone would allow both figures the same
    // stance; the comparison of the means at the end tells them apart.
    const IdleCase cases[] = {{"Idle", 5.0f, 16.0f}, {"Idle_Male", 9.0f, 20.0f}};
    Rig r = rig();
    Skeleton& s = *r.skeleton;
    std::map<std::string, float> meanAngle;
    for (const IdleCase& c : cases) {
        SCOPED_TRACE(c.animation);
        float hipsLeft = 1e9f, hipsRight = -1e9f, angleLow = 1e9f, angleHigh = -1e9f, sum = 0.0f;
        for (int k = 0; k < 16; ++k) {
            s.resetPose();
            // Steps of 0.25 s, from 0 to 3.75 s, with the cycle taken as four seconds. If the
            // length of the idle animations changes, this number has to follow.
            r.animations.at(c.animation)->setCurrentTime(4.0f * float(k) / 16.0f);
            for (const char* side : {"L", "R"}) {
                const Vector3 shoulder = joint(s, std::string("UpperArm") + side);
                const Vector3 hand = joint(s, std::string("Hand") + side);
                const Vector3 arm = (hand - shoulder).normalizedCopy();
                // The arm is a unit vector, so -arm.y is the cosine of its angle from straight
                // down: (0.174, -0.985, 0) comes out at about 10 degrees. The clamp keeps rounding
                // from handing acos a value outside its range.
                const float fromVertical = std::acos(std::clamp(-arm.y, -1.0f, 1.0f)) * 180.0f / 3.14159265f;
                EXPECT_GT(fromVertical, c.leastAngle) << side << " at " << k;
                EXPECT_LT(fromVertical, c.mostAngle) << side << " at " << k;
                // Hanging outward, beside the hips, not in front of the body or behind it.
                EXPECT_GT(hand.x * (side[0] == 'L' ? 1.0f : -1.0f), 6.0f) << side << " at " << k;
                EXPECT_LT(std::fabs(hand.x), 12.5f) << side << " at " << k;
                EXPECT_LT(std::fabs(hand.z), 4.0f) << side << " at " << k;
                EXPECT_LT(hand.y, 40.0f) << side << " at " << k;
                // Sway is measured on one arm. With both in the same minimum and maximum, a
                // constant difference between the arms would pass for movement.
                if (side[0] == 'L') {
                    angleLow = std::min(angleLow, fromVertical);
                    angleHigh = std::max(angleHigh, fromVertical);
                }
                sum += fromVertical;
            }
            // The smallest and the largest sideways position of the hips over the cycle; only the
            // distance between them is used.
            const float hips = joint(s, "Hips").x;
            hipsLeft = std::min(hipsLeft, hips);
            hipsRight = std::max(hipsRight, hips);
        }
        // Sixteen samples of two arms make 32 angles.
        meanAngle[c.animation] = sum / 32.0f;
        EXPECT_GT(hipsRight - hipsLeft, 0.5f) << "the weight shifts";
        EXPECT_LT(hipsRight - hipsLeft, 2.0f) << "slowly and slightly";
        EXPECT_GT(angleHigh - angleLow, 1.5f) << "the arms sway";
    }
    // The mean of the male stance must lie more than 2 degrees further out: with 10 degrees for
    // Idle, Idle_Male needs over 12.
    EXPECT_GT(meanAngle["Idle_Male"], meanAngle["Idle"] + 2.0f);
}

/// Runs Idle with the four fidgets through the mixer with the layer table of the character
/// description for ten seconds at 60 frames a second.
void mixTenSeconds(std::map<std::string, RefPointer<ZylEngine::Tools::Animation>>& animations)
{
    // The mixer's outcome is left in the bones the animations are bound to, so the caller reads it
    // from its Rig. The clock of each animation moves as well, which the test below uses to find
    // the matching moment of Idle.
    ZylEngine::Tools::AnimationMixer mixer;
    mixer.addAnimationLayer("Idle", 0,
                            new ZylEngine::Tools::AnimationLayer(animations.at("Idle").get(), 1.0f,
                                                                 ZylEngine::Tools::Replace, true, true, 0.25f));
    // Idle replaces the pose on layer 0 and the fidgets add to it on layer 2. This works only as
    // long as the layer beneath writes afresh every bone a fidget adds to.
    for (const char* fidget : {"Breathe", "Blink", "EyeTwitch", "TailTwitches"})
        mixer.addAnimationLayer(fidget, 2,
                                new ZylEngine::Tools::AnimationLayer(animations.at(fidget).get(), 1.0f,
                                                                     ZylEngine::Tools::Additive));
    for (auto& [name, layer] : mixer.getAnimationLayerMap())
        layer->start();
    // 600 steps of a sixtieth make the ten seconds. The step is fixed and not taken from a clock,
    // so each run gives the same result.
    for (int frame = 0; frame < 600; ++frame)
        mixer.update(1.0f / 60.0f);
}

TEST_F(CharacterMediaTest, FidgetsOverIdleStayNearThePoseForTenSeconds)
{
    Rig mixed = rig();
    mixTenSeconds(mixed.animations);
    // The pose Idle alone gives at the same moment.
    Rig alone = rig();
    // Idle loops during the run, so its time is read back from the mixed Rig instead of being
    // worked out here. Comparing at any other moment would count Idle's own movement as drift.
    alone.animations.at("Idle")->setCurrentTime(mixed.animations.at("Idle")->getCurrentTime());
    for (unsigned i = 0; i < mixed.skeleton->getBoneCount(); ++i) {
        Bone& a = mixed.skeleton->getBone(i);
        Bone& b = alone.skeleton->getBone(i);
        // The limits are what the four fidgets may add together at one moment. Drift that grows
        // with the number of frames would pass them well within the ten seconds.
        EXPECT_LT(angleBetween(a.getSkinRotation(), b.getSkinRotation()), 8.0f) << a.getName();
        EXPECT_LT((a.getSkinPosition() - b.getSkinPosition()).length(), 0.5f) << a.getName();
    }

    // The same run with a base layer that leaves the chest unkeyed piles the breathing up.
    Rig broken = rig();
    broken.animations.at("Idle")->removeObjectAnimation("Chest");
    mixTenSeconds(broken.animations);
    // Shows that the run is long enough to expose the fault it guards against: an offset of 0.01
    // added on each of 600 frames and not cleared would reach 6 units.
    EXPECT_GT(broken.skeleton->findBone("Chest")->getSkinPosition().length(), 5.0f);
}

TEST_F(CharacterMediaTest, PreviewMeshesHaveTheStaticLayoutAndTheirSizes)
{
    struct Case {
        std::string file;
        Vector3 low, high; // expected bounds, loosely
    };
    const Case cases[] = {
        // A disc 32 across (33 with the bevel), its top face at y = 0.
        {"meshes/character_platform/character_platform.mesh", Vector3(-16.5f, -1.5f, -16.5f), Vector3(16.5f, 0, 16.5f)},
        // Creatures stored Z up facing -Y, about 5 to 6 units tall, standing on z = 0.
        {"meshes/tovvi.mesh", Vector3(-2, -2, 0), Vector3(2, 3.5f, 6)},
        {"meshes/malquo.mesh", Vector3(-1.5f, -3.5f, 0), Vector3(1.5f, 3.5f, 5.5f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        MeshLOD& lod = lod0(c.file);
        // Position, normal and texture coordinates: 12 + 12 + 8 = 32 bytes, without weights or
        // bone indices, in keeping with the missing skeleton checked below.
        EXPECT_EQ(lod.getVertexDeclaration()->getVertexSize(), 32);
        EXPECT_EQ(lod.getVertexDeclaration()->getComponentOffset(SemanticNormal), 12);
        EXPECT_EQ(lod.getVertexDeclaration()->getComponentOffset(SemanticTextureCoordinate), 24);
        EXPECT_EQ(lod.getSkeleton(), nullptr);
        const auto& box = lod.getBounds();
        // The vectors are spread into arrays so that one loop can go over the three axes and name
        // the failing one.
        for (int axis = 0; axis < 3; ++axis) {
            const float lo[3] = {box.getMin().x, box.getMin().y, box.getMin().z};
            const float hi[3] = {box.getMax().x, box.getMax().y, box.getMax().z};
            const float wantLo[3] = {c.low.x, c.low.y, c.low.z};
            const float wantHi[3] = {c.high.x, c.high.y, c.high.z};
            EXPECT_NEAR(lo[axis], wantLo[axis], 1.0f) << "axis " << axis;
            EXPECT_NEAR(hi[axis], wantHi[axis], 1.0f) << "axis " << axis;
        }
    }
    // The bounds above allow a whole unit either way; the top face needs the exact height, or a
    // figure standing at y = 0 would float over the disc or sink into it.
    EXPECT_FLOAT_EQ(lod0("meshes/character_platform/character_platform.mesh").getBounds().getMax().y, 0.0f);
}

TEST_F(CharacterMediaTest, EyesAndLidsSitInTheirSocketsNoFurtherForwardThanTheFaceRoundThem)
{
    // Round each eye, in twelve sectors of a ring just outside its socket, the face's surface
    // stands at its most forward point; the front of the eye stays behind the typical (median)
    // of those, so in profile it sits in the face rather than bulging out of it. So does the
    // front of its upper lid: a lid standing out of the face floats in front of it.
    const PartGeometry eyes = geometryOf(lod0(Meshes + "eyes.mesh"));
    const int lidL = CharacterMedia::boneIndex("LidL"), lidR = CharacterMedia::boneIndex("LidR");
    for (const char* part : {"body_female", "body_male"}) {
        SCOPED_TRACE(part);
        const PartGeometry face = geometryOf(lod0(Meshes + part + ".mesh"));
        for (float side : {1.0f, -1.0f}) {
            SCOPED_TRACE(side);
            const int eye = CharacterMedia::boneIndex(side > 0.0f ? "EyeL" : "EyeR");
            const Vector3 centre = CharacterMedia::jointTable()[size_t(eye)].joint;
            float eyeFront = -1e9f, lidFront = -1e9f;
            // Both eyes share one mesh and are told apart by the sign of x; side is 1 for the left
            // eye and -1 for the right.
            for (const Vector3& p : eyes.positions)
                if (p.x * side > 0.0f)
                    eyeFront = std::max(eyeFront, p.z);
            // Filled with a value far behind the head, so a sector in which no face vertex is
            // found keeps it and is caught by the ASSERT after sorting.
            std::array<float, 12> rim;
            rim.fill(-1e9f);
            for (size_t i = 0; i < face.positions.size(); ++i) {
                const Vector3& p = face.positions[i];
                // Lid vertices are measured for themselves and kept out of the rim; otherwise a
                // lid that stands too far forward would raise the very median it is compared with.
                if (weightOf(face, i, side > 0.0f ? lidL : lidR) > 0.5f) {
                    lidFront = std::max(lidFront, p.z);
                    continue;
                }
                const float dx = p.x - centre.x, dy = p.y - centre.y;
                const float reach = std::hypot(dx, dy);
                // The ring is measured in x and y alone, as seen from the front, so the back of
                // the head falls into it too. The limit on z keeps that from filling a sector in
                // which the face has no surface. Both lids are excluded, as the other eye's could
                // reach into the ring.
                if (reach < 1.4f || reach > 2.2f || p.z < centre.z - 1.0f || weightOf(face, i, lidL) > 0.5f ||
                    weightOf(face, i, lidR) > 0.5f)
                    continue;
                // atan2 gives -pi to pi; adding pi moves this to 0 to 2 pi, which is divided into
                // twelve sectors of 30 degrees. A vertex straight along +x has the angle pi and
                // goes to sector 6. An angle of exactly 2 pi would give 12, so the result is held
                // at 11.
                const float angle = std::atan2(dy, dx) + 3.14159265f;
                const size_t sector = std::min<size_t>(11, size_t(angle / (2.0f * 3.14159265f) * 12.0f));
                rim[sector] = std::max(rim[sector], p.z);
            }
            std::sort(rim.begin(), rim.end());
            // After sorting, the front is the sector that stands least far forward, so this one
            // check covers all twelve.
            ASSERT_GT(rim.front(), 0.0f) << "the face surrounds the eye";
            // With twelve sorted values the median is the mean of the sixth and the seventh.
            // Unlike the maximum, it is not carried away by the bridge of the nose or the brow in
            // a few sectors.
            const float median = 0.5f * (rim[5] + rim[6]);
            // With the face at 10 the front of the eye has to lie between 9.2 and 10.15: the small
            // margin forward absorbs the coarseness of the mesh, and the next check sets the limit
            // backward.
            EXPECT_LT(eyeFront, median + 0.15f) << "the face round the eye stands at " << median;
            EXPECT_GT(eyeFront, median - 0.8f) << "the eye is sunk out of sight";
            EXPECT_LT(lidFront, median + 0.15f) << "the face round the eye stands at " << median;
        }
    }
}

TEST_F(CharacterMediaTest, SkinLayersAgreeAcrossTheNeckWhereTheTorsoAndHeadChartsMeet)
{
    // The body's vertices are split where the torso's and the head's charts of the atlas meet
    // round the neck: each copy of such a vertex must find the same colour in every skin layer,
    // or a seam shows round the neck.
    struct Layer {
        const char* name;
        // Used as the byte offset within an RGBA pixel. Grey layers can be read from the red byte;
        // masks carry their pattern in alpha.
        int channel; // 0 grey, 3 alpha
        float most;  // the largest difference allowed at one vertex
    };
    const Layer layers[] = {{"skin_base.png", 0, 0.08f},
                            {"underside.png", 3, 0.12f},
                            {"markings_stripes.png", 3, 0.05f},
                            {"markings_spots.png", 3, 0.05f}};
    std::map<std::string, CharacterMedia::Picture> pictures;
    // The layers are painted afresh by the writer's own function, not decoded from the PNG files,
    // so this test checks the painting and not the stored copies.
    for (const Layer& layer : layers)
        pictures[layer.name] = CharacterMedia::paintTexture(layer.name);
    // Reads the nearest pixel without filtering, as a value from 0 to 1. In a picture 512 wide, u
    // = 0.5 is column 256; u = 1 would be column 512, one past the end, and the clamp brings it to
    // 511.
    auto sample = [&](const Layer& layer, float u, float v) {
        const CharacterMedia::Picture& p = pictures.at(layer.name);
        const int x = std::clamp(int(u * float(p.width)), 0, p.width - 1);
        const int y = std::clamp(int(v * float(p.height)), 0, p.height - 1);
        return float(p.rgba[(size_t(y) * size_t(p.width) + size_t(x)) * 4 + size_t(layer.channel)]) / 255.0f;
    };
    for (const char* part : {"body_female", "body_male"}) {
        SCOPED_TRACE(part);
        MeshLOD& lod = lod0(Meshes + part + ".mesh");
        const auto* bytes = static_cast<const uint8_t*>(lod.getVertexCache().get());
        const size_t count = lod.getVertexCache().getSize() / CharacterMedia::SkinnedVertexSize;
        // Collects the texture coordinates of all vertices that share a position. The key is
        // compared exactly, so copies of a split vertex meet only if their coordinates are
        // identical.
        std::map<std::tuple<float, float, float>, std::vector<std::array<float, 2>>> copies;
        for (size_t i = 0; i < count; ++i) {
            float p[3], uv[2];
            std::memcpy(p, bytes + i * CharacterMedia::SkinnedVertexSize, 12);
            std::memcpy(uv, bytes + i * CharacterMedia::SkinnedVertexSize + 24, 8);
            copies[{p[0], p[1], p[2]}].push_back({uv[0], uv[1]});
        }
        int seam = 0;
        std::map<std::string, float> worst;
        for (const auto& [position, uvs] : copies)
            for (const auto& a : uvs)
                for (const auto& b : uvs) {
                    // Wanting the first of the pair in the torso chart and the second in the head
                    // chart takes each pair in one order only, and skips seams that run within a
                    // single chart.
                    if (!(CharacterMedia::BodyAtlas::Torso.contains(a[0], a[1]) &&
                          CharacterMedia::BodyAtlas::Head.contains(b[0], b[1])))
                        continue;
                    ++seam;
                    for (const Layer& layer : layers) {
                        const float d = std::fabs(sample(layer, a[0], a[1]) - sample(layer, b[0], b[1]));
                        // A layer not seen before starts at 0, the value operator[] creates.
                        worst[layer.name] = std::max(worst[layer.name], d);
                    }
                }
        // Without this a body whose seam was not found would pass, as every worst difference would
        // still be 0.
        EXPECT_GT(seam, 20) << "the charts meet round the neck";
        for (const Layer& layer : layers)
            EXPECT_LT(worst[layer.name], layer.most) << layer.name;
    }
}

TEST_F(CharacterMediaTest, TextureLayersAndThePlatformTextureDecode)
{
    for (const std::string& name : CharacterMedia::textureNames()) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = readFile(MediaDir / "characters/veskari/textures" / name);
        ZylEngine::IO::MemoryStream stream(bytes.data(), long(bytes.size()));
        Image image;
        ZylGraphics::PNGImageCodec().decode(image, stream);
        EXPECT_EQ(image.getWidth(), 512);
        EXPECT_EQ(image.getHeight(), 512);
        // Masks are white and carry their shape in alpha; tinted layers are grey and opaque.
        float lowest = 1.0f, highest = 0.0f;
        // Every fourth pixel both ways, 128 by 128 samples, is enough to find a pattern and keeps
        // the test quick.
        for (int y = 0; y < 512; y += 4)
            for (int x = 0; x < 512; x += 4) {
                const auto c = image.getPixel(x, y);
                // rfind with position 0 tests for a prefix. A new mask texture under another name
                // has to be added here, or it would be held to the rule that every pixel is
                // opaque.
                const bool mask = name.rfind("markings_", 0) == 0 || name == "underside.png" || name == "iris.png";
                const float v = mask ? c.a : c.r;
                lowest = std::min(lowest, v);
                highest = std::max(highest, v);
                if (!mask) {
                    ASSERT_FLOAT_EQ(c.a, 1.0f);
                }
            }
        EXPECT_GT(highest - lowest, 0.1f) << "a layer without a pattern";
    }

    const std::vector<uint8_t> dds = readFile(MediaDir / "meshes/character_platform/character_platform.dds");
    // A header of 128 bytes and one level of 256 by 256 pixels at four bytes, 262272 bytes in all.
    // ASSERT, because the reads below index into the data without further checks.
    ASSERT_EQ(dds.size(), 128u + 256u * 256u * 4u);
    EXPECT_EQ(std::string(dds.begin(), dds.begin() + 4), "DDS ");
    uint32_t alphaMask;
    // The file starts with four magic bytes, and the alpha mask lies 100 bytes into the header
    // after them. The value 0xff000000 puts alpha in the last of a pixel's four bytes, where
    // alphaAt() reads it.
    std::memcpy(&alphaMask, dds.data() + 4 + 100, 4);
    EXPECT_EQ(alphaMask, 0xff000000u);
    // Opaque enough at the centre, clear outside the disc.
    const auto alphaAt = [&](int x, int y) { return dds[128 + (size_t(y) * 256 + size_t(x)) * 4 + 3]; };
    EXPECT_GT(alphaAt(128, 128), 150);
    EXPECT_EQ(alphaAt(0, 0), 0);
}

TEST(CharacterMediaGuard, SkinnedVerticesThatBreakTheLayoutAreRefused)
{
    struct Case {
        const char* what;
        float weights[4];
        uint16_t indices[4];
        const char* message; // empty: accepted
    };
    // Valid bones are 0 to 32, so 33 is the first one refused. In the negative case the weights
    // still sum to 1, which shows that the sum alone does not decide, and the last case shows that
    // a zero weight does not excuse an index out of range.
    const Case cases[] = {
        {"two bones", {0.25f, 0.75f, 0, 0}, {3, 4, 0, 0}, ""},
        {"weights short of one", {0.5f, 0.3f, 0, 0}, {3, 4, 0, 0}, "summing to 0.8"},
        {"weights over one", {1.0f, 0.5f, 0, 0}, {3, 4, 0, 0}, "summing to 1.5"},
        {"a negative weight", {1.5f, -0.5f, 0, 0}, {3, 4, 0, 0}, "must not be negative"},
        {"a bone past the skeleton", {1, 0, 0, 0}, {33, 0, 0, 0}, "uses bone 33, outside the skeleton of 33"},
        {"an unweighted bone past the skeleton", {1, 0, 0, 0}, {0, 0, 0, 40}, "uses bone 40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZylMeshWriter::LevelOfDetail lod;
        lod.components = CharacterMedia::skinnedLayout();
        // Three vertices, of which only the middle one takes the values of the case; the others
        // hang fully on bone 0. The message has to name vertex 1, so the check must report the
        // place and not just the fact.
        for (int v = 0; v < 3; ++v) {
            std::vector<uint8_t> vertex(56, 0);
            const bool bad = v == 1;
            const float good[4] = {1, 0, 0, 0};
            const uint16_t root[4] = {0, 0, 0, 0};
            std::memcpy(vertex.data() + 32, bad ? c.weights : good, 16);
            std::memcpy(vertex.data() + 48, bad ? c.indices : root, 8);
            lod.vertices.insert(lod.vertices.end(), vertex.begin(), vertex.end());
        }
        lod.vertexCount = 3;
        lod.indices = {0, 1, 2};
        std::string message;
        try {
            // No exception leaves the message empty, which is what the accepted case expects. An
            // exception of another kind is not caught here and fails the test.
            CharacterMedia::checkSkinnedLOD(lod, 33, "part.mesh");
        } catch (const std::runtime_error& e) {
            message = e.what();
        }
        if (!*c.message) {
            EXPECT_EQ(message, "");
        } else {
            EXPECT_NE(message.find("part.mesh: vertex 1"), std::string::npos) << message;
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
        }
    }
    // Indices past the vertices are refused too.
    ZylMeshWriter::LevelOfDetail lod = CharacterMedia::buildPartLOD("eyes");
    // The largest valid index is vertexCount - 1, so this is the first one outside. It is set on a
    // real part that is otherwise unchanged, leaving the index as the one cause for refusal.
    lod.indices.back() = uint32_t(lod.vertexCount);
    EXPECT_THROW(CharacterMedia::checkSkinnedLOD(lod, 33, "eyes.mesh"), std::runtime_error);
}

TEST(CharacterMediaOutput, TheToolWritesTheSameBytesEveryTime)
{
    // The process number keeps test runs going on at the same time out of each other's folder;
    // what an earlier process with the same number may have left is removed first.
    const fs::path folder = fs::temp_directory_path() / ("zylcharmedia-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    const auto written = CharacterMedia::writeAll(folder.string());
    // The skeleton, seven parts, three static meshes, the texture layers and the platform texture.
    // The count has to be raised when the writer gains a file.
    EXPECT_EQ(written.size(), 1u + 7u + 3u + CharacterMedia::textureNames().size() + 1u);
    for (const std::string& relative : written) {
        SCOPED_TRACE(relative);
        // The returned paths are relative, so the same string finds the fresh file and the build's
        // copy.
        const auto fresh = readFile(folder / relative);
        EXPECT_FALSE(fresh.empty());
        // Byte equality means the writer may not let the time, random values, addresses or an
        // unordered container's order reach its output. The comparison sits inside EXPECT_TRUE so
        // that a failure does not print the contents of both files.
        EXPECT_TRUE(fresh == readFile(MediaDir / relative)) << "differs from the build's copy";
    }
    // The checks above are EXPECT and do not leave the function, so the folder is removed after a
    // mismatch too.
    fs::remove_all(folder);
}

} // namespace
