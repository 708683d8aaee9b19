/*
 * Tests an animation as a container of named objects, channels and keyframes: streaming, stepping
 * the time, blending samples onto a target, and the editing operations trim, clone, copy, paste
 * and delete. makeAnimation builds a one-channel animation, and channelTimes reads the keyframe
 * times back in order so that editing tests can compare whole lists. Playback tests check the x
 * and flag of an AnimatedTestObject; where playback does not matter, a null target is enough. The
 * table-driven tests run each case on new objects, so no state carries over.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Math/Vector2.h"
#include "ZylEngine/Tools/Animation.h"
#include "support/AnimatedTestObject.h"

using namespace ZylEngine;
using namespace ZylEngine::Tools;

namespace {

// An animation of one object "obj" whose channel "x" holds Linear keyframes (time, value).
RefPointer<Animation> makeAnimation(Base::Object* target, const std::vector<std::pair<float, float>>& keys)
{
    RefPointer<Animation> animation(new Animation());
    ObjectAnimationChannel* channel = animation->addObjectAnimation("obj", target)->addChannel("x");
    for (const auto& [time, value] : keys)
        channel->addKeyframe(time, Variant(value), Keyframe::Linear);
    return animation;
}

std::vector<float> channelTimes(const Animation& animation, const std::string& object, const std::string& channel)
{
    std::vector<float> times;
    for (const auto& entry : animation.getObjectAnimation(object)->getChannel(channel)->getKeyframes())
        times.push_back(entry.second->time);
    // Keyframes are stored under keys of their own, so the order of iteration need not be the
    // order of time.
    std::sort(times.begin(), times.end());
    return times;
}

} // namespace

TEST(Animation, StreamRoundTripKeepsEveryStoredField)
{
    Animation original;
    original.setLoop(false);
    original.setSeamlessLoop(true);
    original.setStartTime(0.25f);
    original.setEndTime(3.5f);
    ObjectAnimation* body = original.addObjectAnimation("Body 01", nullptr);
    ObjectAnimationChannel* x = body->addChannel("pos x");
    x->addKeyframe(0.0f, Variant(1.5f), Keyframe::Straight, 1, 0);
    x->addKeyframe(2.0f, Variant(-4.0f), Keyframe::Smooth, 0, 1);
    body->addChannel("size")->addKeyframe(1.0f, Variant(Math::Vector2(2, 3)), Keyframe::Linear, 1, 1);
    original.addObjectAnimation("Arm", nullptr)->addChannel("on")->addKeyframe(0.5f, Variant(true));
    // Underscores and dots do not survive the trip: the copy is expected to list this object as
    // "badname1" and its channel as "abc", while the space in "Body 01" stays.
    original.addObjectAnimation("bad_name.1", nullptr)->addChannel("a_b.c")->addKeyframe(0.0f, Variant(1));

    IO::MemoryStream stream;
    original.writeStream(stream);

    // u32 length 12, then the header text.
    ASSERT_GE(stream.getSize(), 16);
    uint32_t length = 0;
    // The size check above covers these 4 bytes and the 12 characters read after them.
    std::memcpy(&length, stream.getData(), 4);
    EXPECT_EQ(length, 12u);
    EXPECT_EQ(std::string(stream.getData() + 4, 12), "ANIMATION_V1");

    Animation copy;
    // The copy gets a speed, a current time and an object of its own before it reads, to show what
    // reading leaves alone. At speed 2 the update by 0.25 puts the time at 0.5.
    copy.setPlaybackSpeed(2.0f);
    copy.update(0.25f); // current time 0.5
    copy.addObjectAnimation("Kept", nullptr);
    stream.seek(0);
    copy.readStream(stream);
    // Reading has to use up every byte; a remainder would mean that reader and writer disagree on
    // the layout.
    EXPECT_EQ(stream.getBytesLeft(), 0);

    EXPECT_FALSE(copy.getLoop());
    EXPECT_TRUE(copy.getSeamlessLoop());
    EXPECT_EQ(copy.getStartTime(), 0.25f);
    EXPECT_EQ(copy.getEndTime(), 3.5f);
    EXPECT_EQ(copy.getCurrentTime(), 0.5f);
    EXPECT_EQ(copy.getPlaybackSpeed(), 2.0f);

    std::vector<std::string> names;
    for (const auto& entry : copy.getObjects())
        names.push_back(entry.first);
    // Reading adds to the objects already present, so "Kept" stays beside the three that came from
    // the stream.
    EXPECT_EQ(names, (std::vector<std::string>{"Arm", "Body 01", "Kept", "badname1"}));
    EXPECT_NE(copy.getObjectAnimation("badname1")->getChannel("abc"), nullptr);

    // These are the objects whose names come back unchanged, so the same name finds them on both
    // sides.
    for (const std::string object : {"Body 01", "Arm"}) {
        const auto& from = original.getObjectAnimation(object)->getObjectChannels();
        const auto& to = copy.getObjectAnimation(object)->getObjectChannels();
        ASSERT_EQ(from.size(), to.size());
        for (const auto& [name, channel] : from) {
            const ObjectAnimationChannel* read = copy.getObjectAnimation(object)->getChannel(name);
            ASSERT_NE(read, nullptr) << name;
            ASSERT_EQ(read->getKeyframes().size(), channel->getKeyframes().size());
            for (const auto& [key, k] : channel->getKeyframes()) {
                // Finding the keyframe under the same key shows that keys are stored too, and not
                // handed out anew on reading.
                const Keyframe* r = read->getKeyframe(key);
                ASSERT_NE(r, nullptr);
                EXPECT_EQ(r->time, k->time);
                EXPECT_EQ(r->interpolation, k->interpolation);
                EXPECT_EQ(r->easeIn, k->easeIn);
                EXPECT_EQ(r->easeOut, k->easeOut);
                // The kind is checked apart from the text because different kinds can print alike,
                // while text lets one check serve Float, Vector2 and Bool values.
                EXPECT_EQ(r->value.getType(), k->value.getType());
                EXPECT_EQ(r->value.getAsString(), k->value.getAsString());
            }
        }
    }
}

TEST(Animation, OtherHeadersAreRefusedBeforeAnythingChanges)
{
    for (const std::string header : {"ANIMATION_V2", "ANIMATION_V1 ", "animation_v1", ""}) {
        IO::MemoryStream stream;
        WriteStream<std::string>(stream, header);
        // A false follows the header so that a reader that carried on would have data to take in;
        // getLoop below must still be true.
        WriteStream<bool>(stream, false);
        stream.seek(0);
        Animation animation;
        animation.setEndTime(7.0f);
        animation.addObjectAnimation("a", nullptr);
        try {
            animation.readStream(stream);
            FAIL() << "no error for '" << header << "'";
        } catch (const Exception& e) {
            EXPECT_EQ(e.getMessage(), "Unsupported Animation Version.");
        }
        EXPECT_TRUE(animation.getLoop());
        EXPECT_EQ(animation.getEndTime(), 7.0f);
        EXPECT_EQ(animation.getObjects().size(), 1u);
    }

    // A stream cut short inside the fields is an error, not silent zeros.
    IO::MemoryStream cut;
    WriteStream<std::string>(cut, "ANIMATION_V1");
    WriteStream<bool>(cut, true);
    cut.seek(0);
    Animation animation;
    EXPECT_THROW(animation.readStream(cut), Exception);
}

TEST(Animation, UpdateWrapsOrClamps)
{
    struct Case {
        bool loop;
        // from is the time set before the step, and step is multiplied by speed before it is
        // added.
        float speed, start, end, from, step, expected;
    };
    // In the range 1 to 3, 2.5 + 3 reaches 5.5, which is 4.5 past the start; taking off two
    // lengths of 2 leaves 0.5, hence 1.5. Backwards, 0 - 0.25 wraps to 0.75 when looping and
    // clamps to 0 when not. Where the range is empty or the end lies before the start, the start
    // is expected.
    const Case cases[] = {
        {true, 1.0f, 0.0f, 1.0f, 0.0f, 1.25f, 0.25f},
        {false, 1.0f, 0.0f, 1.0f, 0.0f, 1.25f, 1.0f},
        {true, -1.0f, 0.0f, 1.0f, 0.0f, 0.25f, 0.75f},
        {false, -1.0f, 0.0f, 1.0f, 0.0f, 0.25f, 0.0f},
        {true, 1.0f, 1.0f, 3.0f, 2.5f, 3.0f, 1.5f},
        {true, 2.0f, 0.0f, 1.0f, 0.5f, 0.1f, 0.7f},
        // Empty ranges while looping clamp instead of dividing by zero.
        {true, 1.0f, 1.0f, 1.0f, 0.0f, 0.5f, 1.0f},
        {true, 1.0f, 1.0f, 1.0f, 0.0f, 5.0f, 1.0f},
        {true, 1.0f, 2.0f, 1.0f, 0.0f, 0.5f, 2.0f},
        {true, -1.0f, 2.0f, 1.0f, 0.0f, 0.5f, 2.0f},
    };
    for (const Case& c : cases) {
        RefPointer<AnimatedTestObject> target(new AnimatedTestObject());
        // These keyframes make x equal to the time from -10 to 10, so x shows whether the target
        // was sampled at the wrapped or clamped time and not at the raw one.
        RefPointer<Animation> animation = makeAnimation(target, {{-10.0f, -10.0f}, {10.0f, 10.0f}});
        animation->setLoop(c.loop);
        animation->setPlaybackSpeed(c.speed);
        animation->setStartTime(c.start);
        animation->setEndTime(c.end);
        animation->setCurrentTime(c.from);
        animation->update(c.step);
        // The comparison allows for rounding, because 0.5 + 2 * 0.1 is not exact in binary.
        EXPECT_FLOAT_EQ(animation->getCurrentTime(), c.expected)
            << c.loop << " " << c.speed << " " << c.start << ".." << c.end << " from " << c.from;
        EXPECT_FALSE(std::isnan(target->x));
        EXPECT_NEAR(target->x, c.expected, 1e-5f);
    }
}

TEST(Animation, BlendModesApplyTheSample)
{
    struct Case {
        AnimationBlendMode mode;
        float strength;
        float expectedX;
        bool expectedFlag;
    };
    // Sample x = 4 and flag = true; the target holds x = 2 and flag = false.
    const Case cases[] = {
        {Replace, 0.0f, 4.0f, true},  {Replace, 0.5f, 4.0f, true}, {Additive, 0.0f, 6.0f, true},
        {Blend, 1.0f, 4.0f, true},    {Blend, 0.5f, 3.0f, true},   {Blend, 0.0f, 2.0f, true},
        {static_cast<AnimationBlendMode>(7), 1.0f, 2.0f, false},
    };
    // Replace and Additive ignore the strength, as 4 and 2 + 4 = 6 at strength 0 show, while Blend
    // scales the change: 2 + (4 - 2) * 0.5 = 3. The bool has no halfway value and is set by all
    // three modes, even by Blend at 0. Mode 7 leaves both fields as they were.
    for (const Case& c : cases) {
        RefPointer<AnimatedTestObject> target(new AnimatedTestObject());
        target->x = 2.0f;
        RefPointer<Animation> animation = makeAnimation(target, {{0.0f, 4.0f}});
        animation->getObjectAnimation("obj")->addChannel("flag")->addKeyframe(0.0f, Variant(true));
        animation->getObjectAnimation("obj")->addChannel("empty"); // channels without keyframes are skipped
        animation->setCurrentTime(0.0f, true, c.strength, c.mode);
        EXPECT_EQ(target->x, c.expectedX) << c.mode << " " << c.strength;
        EXPECT_EQ(target->flag, c.expectedFlag) << c.mode << " " << c.strength;
    }

    // Without a target nothing happens.
    RefPointer<Animation> loose = makeAnimation(nullptr, {{0.0f, 4.0f}});
    loose->update(0.5f);
    EXPECT_EQ(loose->getCurrentTime(), 0.5f);
}

TEST(Animation, ResetTargetsRestoresSavedDefaults)
{
    RefPointer<AnimatedTestObject> target(new AnimatedTestObject());
    target->x = 9.0f;
    // Must come after x is set: resetTargets is expected to bring back the 9 that x held at this
    // moment.
    target->saveDefault();
    RefPointer<Animation> animation = makeAnimation(target, {{0.0f, 1.0f}});
    animation->setCurrentTime(0.0f);
    EXPECT_EQ(target->x, 1.0f);
    animation->resetTargets();
    EXPECT_EQ(target->x, 9.0f);
    // A missing object throws with its name in the message, whereas a missing channel gives null,
    // as the deletion test shows.
    try {
        animation->getObjectAnimation("absent");
        FAIL() << "no exception";
    } catch (const ZylEngine::Exception& e) {
        EXPECT_EQ(e.getMessage(), "No object animation named 'absent' exists in the animation.");
    }
}

TEST(Animation, TrimToKeyframes)
{
    // The first keyframe is at 2, so everything moves back by 2: times 2 and 5 become 0 and 3, and
    // the start and end times become 0 and 3 as well.
    RefPointer<Animation> late = makeAnimation(nullptr, {{2.0f, 0.0f}, {5.0f, 1.0f}});
    late->setStartTime(1.0f);
    late->trimToKeyframes();
    EXPECT_EQ(channelTimes(*late, "obj", "x"), (std::vector<float>{0.0f, 3.0f}));
    EXPECT_EQ(late->getStartTime(), 0.0f);
    EXPECT_EQ(late->getEndTime(), 3.0f);

    // With a keyframe already at 0 nothing shifts; just the end comes down from 4 to the last
    // keyframe at 1.
    RefPointer<Animation> early = makeAnimation(nullptr, {{0.0f, 0.0f}, {1.0f, 1.0f}});
    early->setEndTime(4.0f);
    early->trimToKeyframes();
    EXPECT_EQ(channelTimes(*early, "obj", "x"), (std::vector<float>{0.0f, 1.0f}));
    EXPECT_EQ(early->getEndTime(), 1.0f);

    // Without keyframes there is no first or last time to trim to, so the range stays as it was.
    Animation empty;
    empty.setEndTime(4.0f);
    empty.trimToKeyframes();
    EXPECT_EQ(empty.getEndTime(), 4.0f);
}

TEST(Animation, CloneCopyAndPaste)
{
    RefPointer<AnimatedTestObject> target(new AnimatedTestObject());
    RefPointer<Animation> source = makeAnimation(target, {{1.0f, 10.0f}, {2.0f, 20.0f}, {4.0f, 40.0f}});
    source->addObjectAnimation("other", nullptr)->addChannel("y")->addKeyframe(3.0f, Variant(1.0f));
    source->setPlaybackSpeed(3.0f);
    source->setLoop(false);
    source->selectFrame(2.0f);
    // Selecting a second frame adds to the selection instead of replacing it, hence the two
    // selected keyframes expected in the clone.
    source->selectFrame(4.0f);

    Animation clone;
    // Cloning replaces what the destination held, unlike readStream, so this object has to be gone
    // afterwards.
    clone.addObjectAnimation("stale", nullptr);
    source->clone(&clone);
    EXPECT_EQ(clone.getObjects().size(), 2u);
    EXPECT_EQ(clone.getPlaybackSpeed(), 3.0f);
    EXPECT_FALSE(clone.getLoop());
    // The target is shared, not duplicated: both animations point at the same object.
    EXPECT_EQ(clone.getObjectAnimation("obj")->getObject(), target.get());
    std::vector<RefPointer<Keyframe>> selected;
    clone.getSelectedKeyframes(selected);
    EXPECT_EQ(selected.size(), 2u);
    // Deep: the copy's keyframes are its own, under new keys.
    const auto& sourceKeys = source->getObjectAnimation("obj")->getChannel("x")->getKeyframes();
    for (const auto& entry : clone.getObjectAnimation("obj")->getChannel("x")->getKeyframes())
        EXPECT_EQ(sourceKeys.count(entry.first), 0u);

    Animation copied;
    source->copySelection(&copied);
    EXPECT_EQ(copied.getObjects().size(), 1u); // "other" had nothing selected
    // The selected keyframes at 2 and 4 are shifted so that the first lands on 0; the unselected
    // one at 1 stays behind.
    EXPECT_EQ(channelTimes(copied, "obj", "x"), (std::vector<float>{0.0f, 2.0f}));
    EXPECT_EQ(copied.getStartTime(), 0.0f);
    EXPECT_EQ(copied.getEndTime(), 2.0f);

    // Paste at offset 2 onto an animation with a keyframe at 2: it takes the pasted value.
    RefPointer<Animation> pasteSource = makeAnimation(nullptr, {{0.0f, 100.0f}, {1.0f, 200.0f}});
    RefPointer<Animation> destination = makeAnimation(nullptr, {{2.0f, 5.0f}, {7.0f, 7.0f}});
    destination->selectFrame(7.0f);
    // The pasted times are 0 + 2 and 1 + 2. At 2 the value 100 replaces the existing 5 instead of
    // adding a second keyframe at that time, 3 is new, and 7 is left alone.
    destination->pasteSelection(pasteSource, 2.0f);
    ObjectAnimationChannel* channel = destination->getObjectAnimation("obj")->getChannel("x");
    EXPECT_EQ(channelTimes(*destination, "obj", "x"), (std::vector<float>{2.0f, 3.0f, 7.0f}));
    std::vector<RefPointer<Keyframe>> pasted;
    destination->getSelectedKeyframes(pasted);
    // The keyframe at 7 was selected before the paste, so a count of 2 shows that pasting drops
    // the earlier selection and selects what it pasted.
    ASSERT_EQ(pasted.size(), 2u);
    for (const auto& k : pasted)
        EXPECT_TRUE(k->time == 2.0f || k->time == 3.0f);
    // The time asked for is itself excluded: before 3 means the keyframe at 2, not the pasted 200
    // at 3.
    EXPECT_EQ(channel->getLastKeyframeBefore(3.0f)->value.getFloat(), 100.0f);
}

TEST(Animation, DeleteSelectedRemovesEmptiedChannelsAndObjects)
{
    RefPointer<Animation> animation = makeAnimation(nullptr, {{0.0f, 0.0f}, {1.0f, 1.0f}});
    animation->getObjectAnimation("obj")->addChannel("y")->addKeyframe(1.0f, Variant(1.0f));
    animation->addObjectAnimation("gone", nullptr)->addChannel("z")->addKeyframe(1.0f, Variant(1.0f));
    // Selects the keyframe at 1 in all three channels. Deleting leaves x with its keyframe at 0,
    // while y and z become empty, so y is removed and "gone" disappears along with its one
    // channel.
    animation->selectFrame(1.0f);
    animation->deleteSelectedKeyframes();
    ASSERT_EQ(animation->getObjects().size(), 1u);
    EXPECT_EQ(animation->getObjectAnimation("obj")->getChannel("y"), nullptr);
    EXPECT_EQ(channelTimes(*animation, "obj", "x"), (std::vector<float>{0.0f}));
}
