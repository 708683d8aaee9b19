/*
 * Checks how a skeleton turns a list of bones into world matrices and a skinning palette, and how
 * it is streamed, cloned, animated and drawn as lines. Many tests start from one three-bone chain
 * whose world positions are easy to work out by hand. Moving a bone marks its descendants dirty,
 * and buildMatrixPalette brings the matrices up to date and clears the marks, so it has to run
 * again after a move. Stream tests pass bytes from a separate writer to readStream and compare
 * bones, error messages or the bytes written back. Drawing goes to a recording renderer, whose
 * calls and buffers are then inspected.
 */
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "support/RecordingRenderer.h"
#include "support/MeshTestSupport.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylGraphics/Mesh/Skeleton.h"
#include "ZylGraphics/Scene/Camera.h"

using namespace ZylGraphics;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Quaternion;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;

namespace {

// The components are x, y, z, w with w last, so this is no rotation. A quarter turn about z has
// the sine of 45 degrees on z and the cosine on w, both 0.7071.
const Quaternion Identity(0.0f, 0.0f, 0.0f, 1.0f);
const Vector3 One(1.0f, 1.0f, 1.0f);
// 90 degrees about Z.
const Quaternion QuarterZ(0.0f, 0.0f, 0.70710678f, 0.70710678f);

// Compares with a tolerance because the rounded quarter-turn quaternion and the chained products
// leave small errors, which an exact comparison would report.
void expectNear(const Vector3& actual, const Vector3& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

void expectNear(const Matrix& actual, const Matrix& expected)
{
    // The index is printed on failure, since a bare pair of floats would not tell which of the 16
    // elements differs.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << "element " << i;
}

// The image of (0, 0, 0) is the matrix's translation, so for a bone's world matrix this is the
// place where the bone sits.
Vector3 origin(const Matrix& m)
{
    return m.transform(Vector3(0.0f, 0.0f, 0.0f));
}

// Gives the message of the exception readStream throws, or an empty string when the bytes are
// accepted. A stream that wrongly passes therefore shows up as an empty message in the comparison.
// Each call uses a new skeleton, so one damaged stream cannot affect the next.
std::string readError(const std::vector<uint8_t>& bytes)
{
    RefPointer<Skeleton> skeleton(new Skeleton());
    ZylEngine::IO::MemoryStream stream(bytes.data(), long(bytes.size()));
    try {
        skeleton->readStream(stream);
    } catch (const ZylEngine::Exception& e) {
        return e.getMessage();
    }
    return "";
}

// GoogleTest makes a new fixture for each test, so bones that one test moves, adds or selects do
// not reach another.
class SkeletonTest : public ::testing::Test {
protected:
    /// Root at (0, 1, 0) turned 90 degrees about Z; Arm 2 along the root's x; Hand 1 along the
    /// arm's x, scaled by 2.
    void SetUp() override
    {
        skeleton = new Skeleton();
        // The first argument is the parent's index, with -1 for a root. Bones get their index in
        // the order they are added: Root 0, Arm 1, Hand 2.
        skeleton->addBone(-1, "Root", Vector3(0, 1, 0), QuarterZ, One, 1.0f);
        skeleton->addBone(0, "Arm", Vector3(2, 0, 0), Identity, One, 2.0f);
        skeleton->addBone(1, "Hand", Vector3(1, 0, 0), Identity, Vector3(2, 2, 2), 0.5f);
    }

    // Declared before the skeleton: members are destroyed in reverse order, so the skeleton lets
    // go of its resources while the environment still exists.
    RecordingTest::RecordingEnvironment environment;
    RefPointer<Skeleton> skeleton;
};

TEST_F(SkeletonTest, BindPoseGivesWorldMatricesDownTheHierarchy)
{
    Bone& root = skeleton->getBone(0);
    Bone& arm = skeleton->getBone(1);
    Bone& hand = skeleton->getBone(2);
    EXPECT_EQ(nullptr, root.getParent());
    EXPECT_EQ(&root, arm.getParent());
    EXPECT_EQ(2, hand.getID());

    // Worked through: the root sits at (0, 1, 0). Its turn takes the arm's (2, 0, 0) to (0, 2, 0),
    // giving (0, 3, 0), and the hand's (1, 0, 0) to (0, 1, 0), giving (0, 4, 0).
    expectNear(origin(root.getPoseMatrix()), Vector3(0, 1, 0));
    // The root's quarter turn carries the arm's x offset onto y.
    expectNear(origin(arm.getPoseMatrix()), Vector3(0, 3, 0));
    // The hand's scale of 2 must not change its own offset. In the next check a point one unit
    // along its x lands two units on, at (0, 6, 0).
    expectNear(origin(hand.getPoseMatrix()), Vector3(0, 4, 0));
    // The hand's own scale stretches its own space only.
    expectNear(hand.getPoseMatrix().transform(Vector3(1, 0, 0)), Vector3(0, 6, 0));

    // Unmoved, the animated matrices are the bind pose and the palette is identity.
    skeleton->buildMatrixPalette();
    for (unsigned i = 0; i < skeleton->getBoneCount(); ++i) {
        expectNear(skeleton->getBone(i).getMatrix(), skeleton->getBone(i).getPoseMatrix());
        // A palette entry undoes the bind pose and then applies the animated matrix. With both the
        // same they cancel out, and a skinned vertex stays where it was modelled.
        expectNear(skeleton->getMatrixPalette()[i], Matrix(true));
    }
}

TEST_F(SkeletonTest, MovingABoneMovesItsDescendantsInThePalette)
{
    // Building first clears the dirty marks, so the marks seen further down can only come from the
    // moves made in this test.
    skeleton->buildMatrixPalette();
    Bone& root = skeleton->getBone(0);
    Bone& hand = skeleton->getBone(2);
    EXPECT_FALSE(hand.isSkinMatrixDirty());

    // The skin rotation is added to the bind pose and does not replace it: the root already stands
    // at a quarter turn and now turns by another one.
    root.setSkinRotation(QuarterZ);
    EXPECT_TRUE(hand.isSkinMatrixDirty());
    EXPECT_TRUE(hand.isMatrixDirty());
    skeleton->buildMatrixPalette();

    // Every bone follows the root, so all three palette entries are the root's skin matrix.
    const Matrix* palette = skeleton->getMatrixPalette();
    // Without this check the two comparisons below would also pass on a palette that was never
    // updated, where all three entries are still identity.
    EXPECT_NE(palette[0], Matrix(true));
    expectNear(palette[1], palette[0]);
    expectNear(palette[2], palette[0]);
    // Skinning the hand's bind position lands where the animated hand matrix puts it:
    // turned another quarter about the root at (0, 1, 0).
    expectNear(palette[2].transform(origin(hand.getPoseMatrix())), origin(hand.getMatrix()));
    // The hand stood 3 units above the root, at (0, 4, 0). A further quarter turn about (0, 1, 0)
    // swings that upward offset to (-3, 0, 0), hence (-3, 1, 0).
    expectNear(origin(hand.getMatrix()), Vector3(-3, 1, 0));

    // A child's own move leaves its parent alone.
    skeleton->getBone(1).setSkinPosition(Vector3(0, 0, 1));
    // The build above left the root clean, so a mark here would mean that dirtiness travels up the
    // chain as well as down.
    EXPECT_FALSE(root.isSkinMatrixDirty());
    EXPECT_TRUE(hand.isSkinMatrixDirty());
}

TEST_F(SkeletonTest, ResetPoseReturnsToBindPoseAndMarksNothingWhenAlreadyThere)
{
    skeleton->buildMatrixPalette();
    // Resetting a skeleton that is already in bind pose must keep the matrices clean, or each
    // reset would cost a full rebuild.
    skeleton->resetPose();
    for (unsigned i = 0; i < skeleton->getBoneCount(); ++i)
        EXPECT_FALSE(skeleton->getBone(i).isSkinMatrixDirty()) << i;

    // Scaling the arm disturbs the hand as well. The hand's entry returning to identity shows that
    // the reset reaches a descendant through its parent.
    skeleton->getBone(1).setSkinScale(Vector3(3, 3, 3));
    skeleton->resetPose();
    skeleton->buildMatrixPalette();
    expectNear(skeleton->getMatrixPalette()[2], Matrix(true));
}

TEST_F(SkeletonTest, AddBoneNeedsAnEarlierParent)
{
    try {
        // Bones 0 to 2 exist, so parent 3 would be the new bone itself. A parent has to be in the
        // list already, which keeps parents ahead of their children.
        skeleton->addBone(3, "Late", Vector3(), Identity, One, 1.0f);
        // FAIL returns from the test, so it does not run into the catch block or the checks below.
        FAIL() << "no exception";
    } catch (const ZylEngine::Exception& e) {
        EXPECT_EQ("Parent bone must be added first", e.getMessage());
    }
    // A skeleton may have several roots. The new bone gets index 3 and the count is 4, which also
    // shows that the refused bone left nothing behind.
    skeleton->addBone(-1, "Second root", Vector3(), Identity, One, 1.0f);
    EXPECT_EQ(4u, skeleton->getBoneCount());
    EXPECT_EQ(nullptr, skeleton->getBone(3).getParent());
    EXPECT_EQ(&skeleton->getBone(3), skeleton->findBone("Second root"));
    // Bone names are matched with case, and a name that is not found gives null, whereas an index
    // past the end throws.
    EXPECT_EQ(nullptr, skeleton->findBone("second root"));
    EXPECT_THROW(skeleton->getBone(4), ZylEngine::Exception);
}

TEST_F(SkeletonTest, CloneStartsInBindPoseAndSharesTheMaterial)
{
    RefPointer<Material> material(new Material());
    skeleton->setMaterial(material.get());
    // The rotation and the selection are state of the source's bones that must not reach the copy;
    // both are checked in the loop below.
    skeleton->getBone(1).setSkinRotation(QuarterZ);
    skeleton->getBone(2).setSelected(true);

    RefPointer<Skeleton> copy(new Skeleton());
    // The target already has a bone. The count of 3 afterwards, not 4, shows that clone replaces
    // the old bones and does not append to them.
    copy->addBone(-1, "Old", Vector3(), Identity, One, 1.0f);
    skeleton->clone(*copy);

    ASSERT_EQ(3u, copy->getBoneCount());
    EXPECT_EQ(material.get(), copy->getMaterial());
    for (unsigned i = 0; i < 3; ++i) {
        Bone& a = skeleton->getBone(i);
        Bone& b = copy->getBone(i);
        EXPECT_NE(&a, &b);
        EXPECT_EQ(a.getName(), b.getName());
        EXPECT_EQ(a.getLength(), b.getLength());
        // The parent pointers of the two skeletons differ by design, so parents are compared by
        // ID, with -1 standing for a root.
        EXPECT_EQ(a.getParent() ? a.getParent()->getID() : -1, b.getParent() ? b.getParent()->getID() : -1);
        EXPECT_EQ(b.getSkinRotation(), Identity);
        EXPECT_FALSE(b.getSelected());
        // Each cloned bone must name the copy as its owner; pointing to the source would tie it to
        // a skeleton that may be released first.
        EXPECT_EQ(copy.get(), b.getSkeleton());
    }
}

TEST_F(SkeletonTest, StreamRoundTripsTheWritersBytes)
{
    const std::vector<uint8_t> written = ZylMeshWriter::writeSkeleton(MeshTest::threeBones());
    ZylEngine::IO::MemoryStream in(written.data(), long(written.size()));
    // Reading replaces the three bones from SetUp: bone 2 is now called Head and no longer Hand.
    skeleton->readStream(in);
    ASSERT_EQ(3u, skeleton->getBoneCount());
    EXPECT_EQ("Head", skeleton->getBone(2).getName());
    EXPECT_EQ(&skeleton->getBone(1), skeleton->getBone(2).getParent());
    EXPECT_FLOAT_EQ(0.25f, skeleton->getBone(2).getLength());

    ZylEngine::IO::MemoryStream out;
    skeleton->writeStream(out);
    // Comparing whole byte arrays also catches a change in field order or padding that a reader
    // and writer changed together would hide.
    EXPECT_EQ(written, MeshTest::bytesOf(out));
}

TEST_F(SkeletonTest, StreamNamesAreFilteredTheSameWayForBonesAndParents)
{
    // The underscore and the dot are dropped and the space is kept. The child names its parent in
    // the unfiltered spelling, so the lookup works only if that name goes through the same filter.
    std::vector<ZylMeshWriter::Bone> bones = {{"left_arm.01", "", {}, Identity, One, 1.0f},
                                              {"left hand", "left_arm.01", {}, Identity, One, 1.0f}};
    const std::vector<uint8_t> bytes = ZylMeshWriter::writeSkeleton(bones);
    ZylEngine::IO::MemoryStream in(bytes.data(), long(bytes.size()));
    skeleton->readStream(in);
    ASSERT_EQ(2u, skeleton->getBoneCount());
    EXPECT_EQ("leftarm01", skeleton->getBone(0).getName());
    EXPECT_EQ("left hand", skeleton->getBone(1).getName());
    EXPECT_EQ(&skeleton->getBone(0), skeleton->getBone(1).getParent());
}

TEST(SkeletonStream, DamagedStreamsAreRefused)
{
    RecordingTest::RecordingEnvironment environment;
    using ZylMeshWriter::Bone;
    const std::vector<uint8_t> good = ZylMeshWriter::writeSkeleton(MeshTest::threeBones());
    // Copies the good stream and overwrites its first four bytes, where the bone count is stored;
    // the three bone records after it stay as they were.
    auto withCount = [&](int32_t count) {
        std::vector<uint8_t> bytes = good;
        std::memcpy(bytes.data(), &count, 4);
        return bytes;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string message;
    };
    // The count is checked against the data before any record is read: 4 is one more than the
    // stream holds, and 0x7FFFFFFF must not lead to a huge allocation. Cutting 3 bytes off the end
    // passes that check and fails in the last record. Two bytes are too few even for the count.
    const Case cases[] = {
        {"parent after child",
         ZylMeshWriter::writeSkeleton({{"Child", "Parent", {}, Identity, One, 1.0f}, {"Parent", "", {}, Identity, One, 1.0f}}),
         "Invalid parent bone ID in skeleton: Parent"},
        {"negative count", withCount(-1), "Invalid bone count in skeleton stream"},
        {"count beyond the data", withCount(4), "Invalid bone count in skeleton stream"},
        {"huge count", withCount(0x7FFFFFFF), "Invalid bone count in skeleton stream"},
        {"record cut short", std::vector<uint8_t>(good.begin(), good.end() - 3),
         "Invalid skeleton stream: data ends early"},
        {"no count", {1, 0}, "Unexpected end of stream while reading an integer (4 bytes needed, 2 read)."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.message, readError(c.bytes)) << c.name;
}

TEST_F(SkeletonTest, BoneLinesAndBounds)
{
    RefPointer<Skeleton> empty(new Skeleton());
    // With no bones the build must still succeed, leaving no vertices, invalid bounds and a null
    // palette.
    empty->buildRenderOp();
    EXPECT_EQ(0, empty->getRenderOp().vertexCount);
    EXPECT_FALSE(empty->getBounds().isValid());
    EXPECT_EQ(nullptr, empty->getMatrixPalette());
    EXPECT_TRUE(empty->hasRenderFlag("geometry"));

    skeleton->getBone(1).setSelected(true);
    skeleton->buildRenderOp();
    const RenderOp& op = skeleton->getRenderOp();
    // Each bone gives nine line segments of two vertices, and 3 × 18 = 54. Bone i therefore starts
    // at vertex 18 × i: the arm has 18 to 35.
    EXPECT_EQ(54, op.vertexCount);
    EXPECT_EQ(PrimitiveLineList, op.primitiveType);
    EXPECT_FALSE(op.indexed);
    // 28 bytes are seven floats. The first three are the position, and the fourth is the value
    // that tells a selected bone (0.61) from an unselected one (0.6).
    ASSERT_EQ(28, skeleton->getVertexDeclaration()->getVertexSize());

    auto* buffer = dynamic_cast<RecordingTest::RecordingVertexBuffer*>(skeleton->getVertexBuffer());
    ASSERT_NE(nullptr, buffer);
    ASSERT_EQ(54u * 28u, buffer->data.size());
    // Copies the bytes out with memcpy, so the byte buffer is not read through a float pointer.
    auto vertex = [&](int i) {
        float v[7];
        std::memcpy(v, buffer->data.data() + i * 28, sizeof(v));
        return std::vector<float>(v, v + 7);
    };
    // The arm (bone 1, selected) starts at its bone origin; its ninth segment ends a quarter
    // length along the bone's y, which the root's turn points along -x.
    const std::vector<float> armBase = vertex(18);
    expectNear(Vector3(armBase[0], armBase[1], armBase[2]), Vector3(0, 3, 0));
    EXPECT_FLOAT_EQ(0.61f, armBase[3]);
    const std::vector<float> armUp = vertex(35);
    expectNear(Vector3(armUp[0], armUp[1], armUp[2]), Vector3(-0.5f, 3, 0));
    EXPECT_FLOAT_EQ(0.6f, vertex(0)[3]);

    // Bounds: every bone's origin and tip (the tips point along z).
    expectNear(skeleton->getBounds().getMin(), Vector3(0, 1, 0));
    // The arm gives the largest z: its length is 2, so its tip is at (0, 3, 2). The largest y is
    // the hand's origin at 4.
    expectNear(skeleton->getBounds().getMax(), Vector3(0, 4, 2));
}

TEST_F(SkeletonTest, RenderBindsTheBoneLines)
{
    skeleton->buildRenderOp();
    RecordingTest::RecordingRenderer& renderer = environment.renderer();
    // Building may have recorded calls of its own; clearing them leaves just what render issues.
    renderer.clearCalls();
    skeleton->setVisible(false);
    RefPointer<Camera> camera(new Camera());
    skeleton->render(renderer, *camera);
    EXPECT_TRUE(renderer.calls().empty());

    skeleton->setVisible(true);
    skeleton->render(renderer, *camera);
    ASSERT_GE(renderer.calls().size(), 5u);
    // The instance and index buffers are set to null explicitly, so that bindings left by an
    // earlier draw cannot take part in this unindexed one.
    EXPECT_EQ("setInstanceBuffer(null)", renderer.calls()[1]);
    EXPECT_EQ("setIndexBuffer(null)", renderer.calls()[3]);
    EXPECT_EQ(1u, renderer.callsStartingWith("render(0,54,").size());
}

TEST_F(SkeletonTest, ReflectedValuesDriveTheSkinTransform)
{
    Bone& arm = skeleton->getBone(1);
    std::vector<ZylEngine::Base::Object::ObjectValueEntry> entries;
    arm.getValueList(entries);
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ("Orientation", entries[1].name);
    EXPECT_EQ("quaternion", entries[1].type);
    EXPECT_EQ("Attributes", entries[2].category);

    // A string is converted to a vector for Position. Scale refuses the string below, while an
    // unknown name is ignored when set and gives an empty variant when read.
    arm.setValue("Position", ZylEngine::Tools::Variant(std::string("1, 2, 3")));
    EXPECT_EQ(Vector3(1, 2, 3), arm.getSkinPosition());
    EXPECT_THROW(arm.setValue("Scale", ZylEngine::Tools::Variant(std::string("2, 2, 2"))), ZylEngine::Exception);
    arm.setValue("Unknown", ZylEngine::Tools::Variant(1.0));
    EXPECT_EQ(ZylEngine::Tools::Variant().getType(), arm.getValue("Unknown").getType());
    arm.setSkinRotation(QuarterZ);
    EXPECT_EQ(QuarterZ, arm.getValue("Orientation").getAsQuaternion());

    // An animation bound to the bone moves it through the same values.
    ZylEngine::Tools::Animation animation;
    auto* channel = animation.addObjectAnimation("Arm", &arm)->addChannel("Position");
    channel->addKeyframe(0.0f, ZylEngine::Tools::Variant(Vector3(0, 5, 0)));
    // Setting the time applies the channels at once. The only key is at time 0, so the arm gets
    // exactly that key's value.
    animation.setCurrentTime(0.0f);
    EXPECT_EQ(Vector3(0, 5, 0), arm.getSkinPosition());
}

TEST(SkeletonPalette, MoreBonesThanTheRendererPaletteStayInsideTheSkeleton)
{
    RecordingTest::RecordingEnvironment environment;
    RefPointer<Skeleton> skeleton(new Skeleton());
    // Bone 0 gets parent -1 and every other bone the one before it, which makes a single chain of
    // 130.
    for (int i = 0; i < 130; ++i)
        skeleton->addBone(i - 1, "b" + std::to_string(i), Vector3(0, 1, 0), Identity, One, 1.0f);
    skeleton->getBone(0).setSkinPosition(Vector3(1, 0, 0));
    skeleton->buildMatrixPalette();
    const Matrix* palette = skeleton->getMatrixPalette();
    // The skin position is an offset on top of the bind pose: moving the root by 1 along x shifts
    // the last bone by the same amount, however deep it lies.
    expectNear(origin(palette[129]), Vector3(1, 0, 0));

    environment.renderer().setMatrixPalette(0, int(skeleton->getBoneCount()), palette);
    // The skeleton keeps all 130 matrices, and the renderer takes only as many as its palette
    // holds.
    EXPECT_EQ(Renderer::MaxPaletteMatrices, environment.renderer().getMatrixPaletteLength());
}

} // namespace

// Reads and moves a chain of 100,000 bones, where work that grows with the square of the count or
// recursion per level would show, then checks how repeated names are resolved.
TEST(SkeletonStream, ALongChainReadsInLinearTimeAndMovesItsTail)
{
    // Parents were found by scanning every bone read so far: 160,000 chained bones took a
    // minute. 100,000 now read at once; moving the root then marks every descendant without
    // one recursion per level.
    RecordingTest::RecordingEnvironment environment;
    std::vector<ZylMeshWriter::Bone> bones;
    const int count = 100000;
    bones.reserve(count);
    for (int i = 0; i < count; ++i)
        bones.push_back({"b" + std::to_string(i), i == 0 ? std::string() : "b" + std::to_string(i - 1),
                         Vector3(1, 0, 0), Identity, One, 1.0f});
    const std::vector<uint8_t> bytes = ZylMeshWriter::writeSkeleton(bones);
    RefPointer<Skeleton> skeleton(new Skeleton());
    ZylEngine::IO::MemoryStream in(bytes.data(), long(bytes.size()));
    skeleton->readStream(in);
    ASSERT_EQ(unsigned(count), skeleton->getBoneCount());
    EXPECT_EQ(&skeleton->getBone(count - 2), skeleton->getBone(count - 1).getParent());
    EXPECT_EQ(nullptr, skeleton->getBone(0).getParent());
    skeleton->buildMatrixPalette();
    EXPECT_FALSE(skeleton->getBone(count - 1).isSkinMatrixDirty());
    // Bone 1 is moved, not the root, so the test can see both that the mark reaches the far end
    // and that bone 0 stays clean.
    skeleton->getBone(1).setSkinRotation(QuarterZ);
    EXPECT_FALSE(skeleton->getBone(0).isSkinMatrixDirty());
    EXPECT_TRUE(skeleton->getBone(count - 1).isSkinMatrixDirty());
    skeleton->buildMatrixPalette();
    EXPECT_FALSE(skeleton->getBone(count - 1).isSkinMatrixDirty());

    // Names repeat: a parent name means the first bone of that name.
    const std::vector<uint8_t> twice = ZylMeshWriter::writeSkeleton(
        {{"a", "", {}, Identity, One, 1.0f}, {"a", "", {}, Identity, One, 1.0f}, {"c", "a", {}, Identity, One, 1.0f}});
    ZylEngine::IO::MemoryStream again(twice.data(), long(twice.size()));
    skeleton->readStream(again);
    // Bones 0 and 1 are both called "a". The parent has to be bone 0, so the name lookup must keep
    // the first entry and not let the second overwrite it.
    EXPECT_EQ(&skeleton->getBone(0), skeleton->getBone(2).getParent());
}
