// The veskari skeleton and its fifteen animations.
#include <cmath>
#include <cstdio>
#include <functional>
#include <stdexcept>

#include "CharacterMedia.h"
#include "ZylEngine/Tools/Animation.h"
#include "ZylEngine/Tools/Keyframe.h"
#include "ZylEngine/Tools/ObjectAnimation.h"
#include "ZylEngine/Tools/ObjectAnimationChannel.h"
#include "ZylEngine/Tools/Variant.h"

namespace CharacterMedia {

namespace {

// Joint positions and animation rows held in static tables are turned into mesh bones and
// serialised animations. The bone builder converts model-space joints to offsets from their
// parents, while the animation builder walks the rows and picks a pose function or a list of steps
// for each one. A pose function maps a bone name and a time to Euler degrees and an offset, which
// are sampled into linear keyframes. Names tie everything together: a bone or animation renamed in
// a table must also be renamed in the pose functions, or it silently falls through to a still pose
// or the wrong branch.
constexpr float Pi = 3.14159265358979f;

float radians(float degrees)
{
    return degrees * Pi / 180.0f;
}

} // namespace

// Positions are in model space, not relative to the parent. A bone's index is its row number, so
// inserting or reordering rows renumbers the bones that follow. Row order also decides which child
// sets a bone's length in skeletonBones.
const std::vector<JointRow>& jointTable()
{
    // Y up, facing +Z, the character's left at +X, feet at y = 0; about 68 units tall.
    static const std::vector<JointRow> table = {
        {"Root", "", {0, 0, 0}},
        {"Hips", "Root", {0, 36, 0}},
        {"Spine", "Hips", {0, 42, 0}},
        {"Chest", "Spine", {0, 50, 0}},
        {"Neck", "Chest", {0, 57, 0}},
        {"Head", "Neck", {0, 60, 0.5f}},
        {"Jaw", "Head", {0, 61, 2.5f}},
        // The eyes and their lids turn about the centres of the eyeballs, deep in the head.
        {"EyeL", "Head", {1.6f, 64, 2.6f}},
        {"EyeR", "Head", {-1.6f, 64, 2.6f}},
        {"LidL", "Head", {1.6f, 64, 2.6f}},
        {"LidR", "Head", {-1.6f, 64, 2.6f}},
        {"BrowL", "Head", {1.6f, 65.5f, 3.4f}},
        {"BrowR", "Head", {-1.6f, 65.5f, 3.4f}},
        {"EarL", "Head", {3.2f, 66, 0}},
        {"EarR", "Head", {-3.2f, 66, 0}},
        {"ShoulderL", "Chest", {2.5f, 54, 0}},
        {"ShoulderR", "Chest", {-2.5f, 54, 0}},
        {"UpperArmL", "ShoulderL", {6, 54, 0}},
        {"UpperArmR", "ShoulderR", {-6, 54, 0}},
        {"LowerArmL", "UpperArmL", {14.5f, 49, 0}},
        {"LowerArmR", "UpperArmR", {-14.5f, 49, 0}},
        {"HandL", "LowerArmL", {22.5f, 44, 0}},
        {"HandR", "LowerArmR", {-22.5f, 44, 0}},
        {"UpperLegL", "Hips", {4, 35, 0}},
        {"UpperLegR", "Hips", {-4, 35, 0}},
        {"LowerLegL", "UpperLegL", {4, 19, 0}},
        {"LowerLegR", "UpperLegR", {-4, 19, 0}},
        {"FootL", "LowerLegL", {4, 3, 0}},
        {"FootR", "LowerLegR", {-4, 3, 0}},
        {"Tail1", "Hips", {0, 34, -3}},
        {"Tail2", "Tail1", {0, 30, -8}},
        {"Tail3", "Tail2", {0, 27, -14}},
        {"Tail4", "Tail3", {0, 25, -20}},
    };
    return table;
}

// A linear search that returns the row number in jointTable. An unknown name throws instead of
// returning a marker value, so a misspelt parent stops the build.
int boneIndex(const std::string& name)
{
    const auto& table = jointTable();
    for (size_t i = 0; i < table.size(); ++i)
        if (name == table[i].name)
            return int(i);
    throw std::runtime_error("No bone named " + name + " in the character skeleton");
}

// Subtracting the parent's joint turns model-space positions into local ones: LowerLegL at y 19
// under UpperLegL at y 35 gets a local y of -16. The output keeps the table's order, so its
// indices agree with boneIndex.
std::vector<ZylMeshWriter::Bone> skeletonBones()
{
    std::vector<ZylMeshWriter::Bone> bones;
    for (const JointRow& row : jointTable()) {
        ZylMeshWriter::Bone bone;
        bone.name = row.name;
        bone.parent = row.parent;
        Vector3 parentJoint(0, 0, 0);
        // An empty parent name marks the root, whose position stays measured from the origin;
        // looking it up would throw.
        if (*row.parent)
            parentJoint = jointTable()[size_t(boneIndex(row.parent))].joint;
        bone.position = row.joint - parentJoint;
        // Length: the distance to the first child, or a small default for end bones.
        bone.length = 1.0f;
        // The first child in table order wins. Hips therefore measures 6 units to Spine (42 - 36)
        // and ignores the legs and tail listed later. Bones without a child, such as Jaw or HandL,
        // keep the length of 1.
        for (const JointRow& child : jointTable())
            if (std::string(child.parent) == row.name) {
                // The floor of 0.5 keeps a child placed on or very near its parent's joint from
                // giving a bone of no length.
                bone.length = std::max(0.5f, (child.joint - row.joint).length());
                break;
            }
        bones.push_back(bone);
    }
    return bones;
}

// Bones that get a Position channel in the base animations; the others are keyed by orientation
// alone. Chest is listed although no base pose moves it: its zero offset is still keyed, which
// gives Breathe's chest offset a fresh base to add to.
const std::vector<std::string>& positionBones()
{
    static const std::vector<std::string> bones = {"Root", "Hips", "Chest"};
    return bones;
}

// Columns are name, length in seconds, layer kind and the bones keyed. Base rows leave the bones
// empty because buildAnimations keys the whole skeleton for them. The idle and sitting poses,
// Blink and EyeTwitch have their durations written into their own code, so a length changed here
// must be changed there too.
const std::vector<AnimationRow>& animationTable()
{
    static const std::vector<AnimationRow> table = {
        {"Idle", 4.0f, LayerKind::Base, {}},
        {"Idle_Male", 4.0f, LayerKind::Base, {}},
        {"Sitting", 4.0f, LayerKind::Base, {}},
        {"WalkForward", 1.0f, LayerKind::Base, {}},
        {"RunForward", 0.6f, LayerKind::Base, {}},
        {"Happy", 2.0f, LayerKind::Gesture, {"Head", "BrowL", "BrowR", "Jaw", "Tail1", "Tail2", "Tail3", "Tail4"}},
        {"Bemused", 2.0f, LayerKind::Gesture, {"Head", "BrowL"}},
        {"EyeRoll", 1.5f, LayerKind::Gesture, {"EyeL", "EyeR", "Head"}},
        {"Surprised", 1.5f, LayerKind::Gesture,
         {"BrowL", "BrowR", "LidL", "LidR", "Jaw", "UpperArmL", "UpperArmR"}},
        {"Speak", 1.0f, LayerKind::Gesture, {"Jaw"}},
        {"Wave", 1.5f, LayerKind::Gesture, {"ShoulderR", "UpperArmR", "LowerArmR", "HandR"}},
        {"Breathe", 3.5f, LayerKind::Fidget, {"Chest", "Spine"}},
        {"Blink", 4.0f, LayerKind::Fidget, {"LidL", "LidR"}},
        {"EyeTwitch", 3.0f, LayerKind::Fidget, {"EyeL", "EyeR"}},
        {"TailTwitches", 2.5f, LayerKind::Fidget, {"Tail1", "Tail2", "Tail3", "Tail4"}},
    };
    return table;
}

namespace {

/// A sampled pose of one bone: Euler angles in degrees (about X, Y, Z) and a position offset.
struct BonePose {
    // The zero defaults mean no turn and no shift, so a bone that a pose function doesn't mention
    // is keyed at rest.
    Vector3 degrees{0, 0, 0};
    Vector3 offset{0, 0, 0};
};

using PoseFunction = std::function<BonePose(const std::string& bone, float t)>;

bool is(const std::string& bone, const char* name)
{
    return bone == name;
}

/// Left bones get sign +1, right bones -1 (mirrors rotations about Y and Z).
float side(const std::string& bone)
{
    // Only the last letter is tested, so central bones such as Head or Tail1 count as +1. The name
    // must not be empty.
    return bone.back() == 'R' ? -1.0f : 1.0f;
}

bool startsWith(const std::string& bone, const char* prefix)
{
    return bone.rfind(prefix, 0) == 0;
}

// Gives 1 to 4 for the tail bones and 0 for the rest, so callers use the result both as a test and
// as a phase step. It reads a single digit, which limits the tail to nine bones.
int tailNumber(const std::string& bone)
{
    return startsWith(bone, "Tail") ? bone[4] - '0' : 0;
}

/// How far the arms come down from the bind pose (held out 31 degrees below level) to hang at
/// rest, in degrees about Z: she lets them hang about 11 degrees off the vertical, he a little
/// further out. The elbows bend a little forward.
float armDrop(bool male)
{
    // Added to the 31 degrees of the bind pose, 48 gives 79 degrees below level, or 11 off the
    // vertical, and 44 gives 75, or 15 off. Callers negate it for the left arm and use it as it is
    // for the right.
    return male ? 44.0f : 48.0f;
}
// Shared by the idle pose and the ends of Wave, so the waving forearm starts from and returns to
// the resting bend.
constexpr float ElbowBend = -8.0f;

/// The shared idle sway; male stands wider with the arms further out.
BonePose idlePose(const std::string& bone, float t, bool male)
{
    // One full turn in 4 seconds, the length of both idle rows. The sines below run at whole
    // multiples of w, so the pose at 4 s equals the pose at 0 s and the loop has no jump.
    const float w = 2.0f * Pi * t / 4.0f;
    BonePose p;
    const float s = side(bone);
    if (is(bone, "Hips")) {
        p.offset = Vector3(0.35f * std::sin(w), 0.08f * std::sin(2.0f * w), 0);
        p.degrees = Vector3(0, 0, 2.0f * std::sin(w));
    } else if (is(bone, "Spine")) {
        // The sideways turns of Spine (-1.5) and Chest (-0.5) together undo the 2 degrees of Hips,
        // so the shoulders and head stay about level while the weight shifts.
        p.degrees = Vector3(1.5f * std::sin(w + 0.5f), 0, -1.5f * std::sin(w));
    } else if (is(bone, "Chest")) {
        p.degrees = Vector3(1.0f * std::sin(w + 1.0f), 0, -0.5f * std::sin(w));
    } else if (is(bone, "Head")) {
        p.degrees = Vector3(2.0f * std::sin(2.0f * w), 4.0f * std::sin(w), 0);
    } else if (startsWith(bone, "UpperArm")) {
        // Hanging, swaying a little forward and back and out with the weight shift.
        p.degrees = Vector3(3.0f * std::sin(w) * s, 0, s * (-armDrop(male) + 2.0f * std::sin(w + 1.0f)));
    } else if (startsWith(bone, "LowerArm")) {
        p.degrees = Vector3(ElbowBend + 2.0f * std::sin(w), 0, 0);
    } else if (startsWith(bone, "UpperLeg")) {
        p.degrees = Vector3(0, 0, s * (male ? 4.0f : 0.0f) - 1.5f * std::sin(w));
    } else if (startsWith(bone, "Foot")) {
        // Turns back the thigh's whole sideways angle, including the male stance's 4 degrees, so
        // the foot keeps only the tilt of the hips.
        p.degrees = Vector3(0, 0, -s * (male ? 4.0f : 0.0f) + 1.5f * std::sin(w));
    } else if (startsWith(bone, "Ear")) {
        p.degrees = Vector3(0, 0, s * 3.0f * std::sin(w + 2.0f));
    } else if (int n = tailNumber(bone)) {
        // Adding 0.6 radians per tail bone makes the bend travel along the tail instead of
        // swinging it as one stiff piece.
        p.degrees = Vector3(0, 6.0f * std::sin(w + 0.6f * float(n)), 0);
    }
    return p;
}

BonePose sittingPose(const std::string& bone, float t)
{
    // Tied to the 4 second length of the Sitting row in the same way as the idle pose.
    const float w = 2.0f * Pi * t / 4.0f;
    BonePose p;
    if (is(bone, "Hips")) {
        // The thighs lie level, so the hip joint comes down to knee height.
        p.offset = Vector3(0, -16.0f, 0);
    } else if (is(bone, "Spine")) {
        p.degrees = Vector3(1.5f * std::sin(w), 0, 0);
    } else if (is(bone, "Head")) {
        p.degrees = Vector3(0, 5.0f * std::sin(w), 0);
    } else if (startsWith(bone, "UpperLeg")) {
        // The thigh turns 90 degrees forward and the shin turns 90 back, leaving the shin upright.
        // With the hip joint lowered from 35 to 19, the knee stays at its standing height of 19
        // and the foot at 3.
        p.degrees = Vector3(-90.0f, 0, 0);
    } else if (startsWith(bone, "LowerLeg")) {
        p.degrees = Vector3(90.0f, 0, 0);
    } else if (startsWith(bone, "UpperArm")) {
        p.degrees = Vector3(-20.0f, 0, -side(bone) * 25.0f);
    } else if (startsWith(bone, "LowerArm")) {
        p.degrees = Vector3(-40.0f, 0, 0);
    } else if (int n = tailNumber(bone)) {
        // Only the first tail bone is pitched; the others follow through their parents, so
        // repeating the 25 degrees on them would curl the tail.
        p.degrees = Vector3(n == 1 ? 25.0f : 0.0f, 4.0f * std::sin(w + float(n)), 0);
    }
    return p;
}

// One call covers walking (scale 1) and running (scale 1.8). The clip's length is one full cycle
// of two steps, so both ends match. Scale widens the swings, from 25 to 45 degrees for the thighs,
// and any value above 1 also selects the running lean and the tightly bent elbows.
BonePose gaitPose(const std::string& bone, float t, float length, float scale)
{
    const float w = 2.0f * Pi * t / length;
    const float s = side(bone);
    BonePose p;
    const float legSwing = 25.0f * scale;
    const float armSwing = 20.0f * scale;
    if (is(bone, "Hips")) {
        // Twice the stride frequency, because the body rises and falls once per step.
        p.offset = Vector3(0, 0.6f * scale * std::cos(2.0f * w), 0);
        p.degrees = Vector3(0, 5.0f * std::sin(w), 0);
    } else if (is(bone, "Spine")) {
        p.degrees = Vector3(scale > 1.0f ? 8.0f : 2.0f, 0, 0);
    } else if (is(bone, "Chest")) {
        p.degrees = Vector3(0, -6.0f * std::sin(w), 0);
    } else if (startsWith(bone, "UpperLeg")) {
        // The side's sign puts the two legs in opposite phase. The upper arms use the opposite
        // sign to the thighs, so each arm swings against the leg on its own side.
        p.degrees = Vector3(-s * legSwing * std::sin(w), 0, 0);
    } else if (startsWith(bone, "LowerLeg")) {
        // The knee bends while the leg swings through.
        p.degrees = Vector3(legSwing * (0.6f + 0.6f * std::sin(w * 1.0f + s * Pi * 0.5f + Pi)), 0, 0);
        // The angle runs from 0 to 1.2 times the leg swing, 30 degrees when walking. The clamp
        // keeps rounding from bending the knee backwards.
        p.degrees.x = std::max(0.0f, p.degrees.x);
    } else if (startsWith(bone, "Foot")) {
        p.degrees = Vector3(s * 5.0f * std::sin(w), 0, 0);
    } else if (startsWith(bone, "UpperArm")) {
        // The arms hang by the sides and swing forward and back.
        p.degrees = Vector3(s * armSwing * std::sin(w), 0, -s * armDrop(false));
    } else if (startsWith(bone, "LowerArm")) {
        p.degrees = Vector3(scale > 1.0f ? -70.0f : -10.0f, 0, 0);
    } else if (int n = tailNumber(bone)) {
        p.degrees = Vector3(0, 8.0f * scale * std::sin(w + 0.5f * float(n)), 0);
    }
    return p;
}

/// 0 at both ends of a gesture, 1 in the middle, with soft edges.
float envelope(float t, float length, float edge)
{
    // The edge is a time in seconds and must be above zero. For Wave, 1.5 s long with an edge of
    // 0.3, the result is 0.5 at 0.15 s, 1 from 0.3 to 1.2 s, and 0 again at the end.
    const float rise = std::min(1.0f, t / edge);
    const float fall = std::min(1.0f, (length - t) / edge);
    const float e = std::max(0.0f, std::min(rise, fall));
    return e * e * (3.0f - 2.0f * e);
}

// Called only for the bones in the gesture's row, so a bone needs both a place in that row and a
// branch here to move. Arm gestures start and end at armDrop(false) rather than at zero, since
// zero would be the held-out bind pose.
BonePose gesturePose(const std::string& name, const std::string& bone, float t, float length)
{
    BonePose p;
    const float u = t / length;
    const float s = side(bone);
    const float bump = std::sin(Pi * u); // 0 at both ends
    if (name == "Happy") {
        const float w = 2.0f * Pi * u;
        if (is(bone, "Head"))
            p.degrees = Vector3(-5.0f * bump + 3.0f * std::sin(2.0f * w), 0, 0);
        else if (startsWith(bone, "Brow"))
            p.degrees = Vector3(-10.0f * bump, 0, 0);
        else if (is(bone, "Jaw"))
            p.degrees = Vector3(8.0f * bump, 0, 0);
        else if (int n = tailNumber(bone))
            p.degrees = Vector3(0, 25.0f * std::sin(4.0f * w + 0.8f * float(n)), 0);
    } else if (name == "Bemused") {
        if (is(bone, "Head"))
            p.degrees = Vector3(0, 0, 12.0f * bump);
        else if (is(bone, "BrowL"))
            p.degrees = Vector3(-12.0f * bump, 0, 0);
    } else if (name == "EyeRoll") {
        // The sideways part crosses zero in the middle, so the eyes trace an arc: 12.5 degrees to
        // one side at a quarter of the time, 25 up at half, and 12.5 to the other side at three
        // quarters.
        if (startsWith(bone, "Eye"))
            p.degrees = Vector3(-25.0f * bump, 25.0f * std::cos(Pi * u) * bump, 0);
        else if (is(bone, "Head"))
            p.degrees = Vector3(0, 0, 5.0f * bump);
    } else if (name == "Surprised") {
        if (startsWith(bone, "Brow"))
            p.degrees = Vector3(-15.0f * bump, 0, 0);
        else if (startsWith(bone, "Lid"))
            p.degrees = Vector3(-15.0f * bump, 0, 0);
        else if (is(bone, "Jaw"))
            p.degrees = Vector3(15.0f * bump, 0, 0);
        else if (startsWith(bone, "UpperArm"))
            p.degrees = Vector3(0, 0, s * (10.0f * bump - armDrop(false)));
    } else if (name == "Speak") {
        // The absolute value gives three openings of the jaw and never turns it past closed.
        if (is(bone, "Jaw"))
            p.degrees = Vector3(10.0f * std::fabs(std::sin(3.0f * Pi * u)), 0, 0);
    } else if (name == "Wave") {
        // The envelope blends from rest to raised: the upper arm goes from 48 degrees at 0 to -100
        // at 1. The hand's and forearm's waving is multiplied by it as well, so it dies out before
        // the arm is down.
        const float e = envelope(t, length, 0.3f);
        const float wave = std::sin(2.0f * Pi * 2.0f * u);
        // From the arm hanging at rest up over the head and back down.
        if (is(bone, "ShoulderR"))
            p.degrees = Vector3(0, 0, -8.0f * e);
        else if (is(bone, "UpperArmR"))
            p.degrees = Vector3(-10.0f * e, 0, armDrop(false) + (-100.0f - armDrop(false)) * e);
        else if (is(bone, "LowerArmR"))
            p.degrees = Vector3(ElbowBend * (1.0f - e), 0, e * (-10.0f + 25.0f * wave));
        else if (is(bone, "HandR"))
            p.degrees = Vector3(0, 0, e * 10.0f * wave);
    }
    return p;
}

/// Deltas of the additive fidgets: identity except for small turns.
BonePose fidgetPose(const std::string& name, const std::string& bone, float t, float length)
{
    // Breathe and TailTwitches return to identity at both ends, so looping them adds no jump. The
    // tail needs the slow half-wave factor for this, as its phase shifts alone would start it off
    // centre. Blink and EyeTwitch are keyed by steps in buildAnimations instead.
    BonePose p;
    const float w = 2.0f * Pi * t / length;
    if (name == "Breathe") {
        if (is(bone, "Chest")) {
            p.degrees = Vector3(1.5f * std::sin(w), 0, 0);
            p.offset = Vector3(0, 0.12f * (0.5f - 0.5f * std::cos(w)), 0);
        } else if (is(bone, "Spine")) {
            p.degrees = Vector3(0.8f * std::sin(w), 0, 0);
        }
    } else if (name == "TailTwitches") {
        if (int n = tailNumber(bone))
            p.degrees = Vector3(0, 5.0f * std::sin(2.0f * w + float(n)) * std::sin(0.5f * w), 0);
    }
    return p;
}

Quaternion rotationOf(const Vector3& degrees)
{
    Quaternion q;
    q.setRotation(Vector3(radians(degrees.x), radians(degrees.y), radians(degrees.z)));
    return q;
}

/// Keys are named in time order, so the stored bytes never depend on anything but the values.
void putKey(ZylEngine::Tools::ObjectAnimationChannel* channel, int number, float time,
            const ZylEngine::Tools::Variant& value)
{
    char key[16];
    // Zero padding makes alphabetical order equal time order: k002 sorts before k010, whereas k2
    // would sort after k10. This holds up to number 999.
    std::snprintf(key, sizeof(key), "k%03d", number);
    channel->setKeyframe(key, new ZylEngine::Tools::Keyframe(time, value, ZylEngine::Tools::Keyframe::Linear));
}

void keySampled(ZylEngine::Tools::Animation& animation, const std::string& bone, float length, int samples,
                bool withPosition, const PoseFunction& pose)
{
    auto* object = animation.addObjectAnimation(bone, nullptr);
    auto* orientation = object->addChannel("Orientation");
    ZylEngine::Tools::ObjectAnimationChannel* position = withPosition ? object->addChannel("Position") : nullptr;
    // The end is included, giving samples + 1 keys, so the last key falls on the clip's length and
    // the closing pose is stored rather than left to interpolation.
    for (int k = 0; k <= samples; ++k) {
        const float t = length * float(k) / float(samples);
        const BonePose p = pose(bone, t);
        putKey(orientation, k, t, ZylEngine::Tools::Variant(rotationOf(p.degrees)));
        if (position)
            putKey(position, k, t, ZylEngine::Tools::Variant(p.offset));
    }
}

/// A channel that holds still except for short steps (times and Euler degrees).
void keySteps(ZylEngine::Tools::Animation& animation, const std::string& bone,
              const std::vector<std::pair<float, Vector3>>& steps)
{
    // Interpolation is linear, so two neighbouring keys of equal value are what holds the bone
    // still. Steps must be listed in rising time, because key numbers follow list order.
    auto* channel = animation.addObjectAnimation(bone, nullptr)->addChannel("Orientation");
    int k = 0;
    for (const auto& [time, degrees] : steps)
        putKey(channel, k++, time, ZylEngine::Tools::Variant(rotationOf(degrees)));
}

} // namespace

std::vector<ZylMeshWriter::NamedAnimation> buildAnimations()
{
    std::vector<ZylMeshWriter::NamedAnimation> out;
    for (const AnimationRow& row : animationTable()) {
        ZylEngine::Tools::Animation animation;
        animation.setStartTime(0.0f);
        animation.setEndTime(row.length);
        animation.setLoop(true);
        const std::string name = row.name;
        // Twelve samples a second, but at least 8: RunForward's 0.6 s would round to 7 and gets 8,
        // while Idle gets 48.
        const int samples = std::max(8, int(std::lround(row.length * 12.0f)));
        if (row.kind == LayerKind::Base) {
            // The last branch takes any base row not named above it, so a new base animation runs
            // with the 1.8 gait until it gets its own branch.
            PoseFunction pose;
            if (name == "Idle" || name == "Idle_Male")
                pose = [male = name == "Idle_Male"](const std::string& b, float t) { return idlePose(b, t, male); };
            else if (name == "Sitting")
                pose = sittingPose;
            else if (name == "WalkForward")
                pose = [len = row.length](const std::string& b, float t) { return gaitPose(b, t, len, 1.0f); };
            else
                pose = [len = row.length](const std::string& b, float t) { return gaitPose(b, t, len, 1.8f); };
            // Every bone, every frame: a base layer leaves nothing for additive layers to pile onto.
            for (const JointRow& joint : jointTable()) {
                const std::string bone = joint.name;
                bool withPosition = false;
                for (const std::string& p : positionBones())
                    withPosition = withPosition || p == bone;
                keySampled(animation, bone, row.length, samples, withPosition, pose);
            }
        } else if (name == "Blink") {
            // The lids close in 0.05 s, stay shut for 0.1 s and open in 0.05 s. The final key
            // repeats the open pose at 4 s, the row's length.
            for (const char* lid : {"LidL", "LidR"})
                keySteps(animation, lid,
                         {{0.0f, {0, 0, 0}}, {1.0f, {0, 0, 0}}, {1.05f, {55, 0, 0}}, {1.15f, {55, 0, 0}},
                          {1.2f, {0, 0, 0}}, {4.0f, {0, 0, 0}}});
        } else if (name == "EyeTwitch") {
            // Small glances, each reached in 0.05 s and then held for about 0.75 s, with the eyes
            // centred again by the last key at 3 s.
            for (const char* eye : {"EyeL", "EyeR"})
                keySteps(animation, eye,
                         {{0.0f, {0, 0, 0}}, {0.8f, {0, 0, 0}}, {0.85f, {1, 4, 0}}, {1.6f, {1, 4, 0}},
                          {1.65f, {-1, -3, 0}}, {2.4f, {-1, -3, 0}}, {2.45f, {0, 0, 0}}, {3.0f, {0, 0, 0}}});
        } else {
            const bool fidget = row.kind == LayerKind::Fidget;
            for (const std::string& bone : row.bones) {
                // Chest is the only additive bone with a position, for the rise of the breath.
                // Another one would also belong in positionBones, so that the base layer resets
                // it.
                const bool withPosition = fidget && bone == "Chest";
                // Capturing by reference is enough here, because keySampled calls the function
                // during this call and doesn't keep it.
                keySampled(animation, bone, row.length, samples, withPosition,
                           [&](const std::string& b, float t) {
                               return fidget ? fidgetPose(name, b, t, row.length)
                                             : gesturePose(name, b, t, row.length);
                           });
            }
        }
        // Serialised while the local animation still exists; only its bytes and name outlive this
        // pass of the loop. The results keep the table's order.
        out.push_back({name, ZylMeshWriter::animationBytes(animation)});
    }
    return out;
}

} // namespace CharacterMedia
