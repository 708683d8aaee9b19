/*
 * Checks how an animation channel turns its keyframes into sampled values, how keyframes are
 * edited, and how they are written to and read from a byte stream. Sampling goes through a cache
 * of keyframes that the channel builds from its own, with extra points in between and, for looping
 * animations, wrapped copies; several tests look into that cache directly. The helpers that read
 * the cache do not build it, so a sample call has to come first. Expected values come from
 * hand-computed numbers, from a plain reference walk over the same cache, or from straight-line
 * arithmetic.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Tools/Animation.h"
#include "ZylEngine/Tools/Keyframe.h"
#include "ZylEngine/Tools/ObjectAnimationChannel.h"
#include "ZylEngine/Tools/ValueMap.h"

using namespace ZylEngine;
using namespace ZylEngine::Tools;

namespace {

using KF = Keyframe;

float sampleFloat(const ObjectAnimationChannel& channel, float time, const Animation& animation, bool smoothing)
{
    return channel.sample(time, animation, smoothing).getFloat();
}

// Reads the cache as it stands, so the result reflects the smoothing argument and animation of the
// latest sample call that rebuilt it.
std::vector<float> cacheValues(const ObjectAnimationChannel& channel)
{
    std::vector<float> out;
    for (const auto& k : channel.getKeyframeCache())
        out.push_back(k->value.getFloat());
    return out;
}

std::vector<float> cacheTimes(const ObjectAnimationChannel& channel)
{
    std::vector<float> out;
    for (const auto& k : channel.getKeyframeCache())
        out.push_back(k->time);
    return out;
}

// Sampling as a walk over the pairs from the front, for comparison with the channel's search.
Variant walkSample(const ObjectAnimationChannel& channel, float time)
{
    // The timing curve is applied first, so the walk compares the remapped time with the cache
    // times, not the time the caller passed.
    const auto& curve = channel.getTimingCurve();
    const float t = curve.sampleY(time);
    const auto& cache = channel.getKeyframeCache();
    if (cache.empty())
        return Variant();
    // A lone keyframe has no pair to interpolate over, so its value holds for every time.
    if (cache.size() == 1)
        return cache[0]->value;
    // The half-open test skips pairs of equal times, which keeps the division below from dividing
    // by zero. With cache times 0, 0, 0, 0, 1 and t = 0.5, only the last pair matches and the
    // fraction is 0.5. If the times are out of order, the first matching pair wins.
    for (size_t i = 0; i + 1 < cache.size(); ++i)
        if (cache[i]->time <= t && t < cache[i + 1]->time)
            return cache[i]->value.lerp(cache[i + 1]->value, (t - cache[i]->time) / (cache[i + 1]->time - cache[i]->time));
    // Reached when no pair contains t: before the first entry the front value holds, otherwise the
    // back value. A NaN t fails each comparison and so also ends at the back value.
    return t < cache.front()->time ? cache.front()->value : cache.back()->value;
}

} // namespace

TEST(Keyframe, EmptyAndSingleKeyframeChannels)
{
    Animation animation;
    ObjectAnimationChannel channel;
    // With nothing to sample the result is an untyped value rather than a zero, so the test checks
    // the type instead of reading a float.
    EXPECT_EQ(channel.sample(0.5f, animation, true).getType(), Variant::ValueType::None);

    channel.addKeyframe(0.3f, Variant(4.0f));
    for (float t : {-5.0f, 0.0f, 0.3f, 7.0f})
        EXPECT_EQ(sampleFloat(channel, t, animation, true), 4.0f) << t;
}

TEST(Keyframe, LinearStraightAndSmoothCaches)
{
    Animation animation;
    {
        ObjectAnimationChannel channel;
        channel.addKeyframe(0.0f, Variant(0.0f), KF::Linear);
        channel.addKeyframe(1.0f, Variant(1.0f), KF::Linear);
        EXPECT_EQ(sampleFloat(channel, 0.5f, animation, true), 0.5f);
        // Three points are added between two neighbouring keyframes, at quarters of the gap, so n
        // keyframes give 4 * (n - 1) + 1 entries: here 5.
        EXPECT_EQ(cacheTimes(channel), (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f, 1.0f}));
        // Times outside the keyframes clamp to the nearest end value; nothing is extrapolated.
        EXPECT_EQ(sampleFloat(channel, -1.0f, animation, true), 0.0f);
        EXPECT_EQ(sampleFloat(channel, 1.0f, animation, true), 1.0f);
        EXPECT_EQ(sampleFloat(channel, 2.0f, animation, true), 1.0f);
    }
    {
        ObjectAnimationChannel channel;
        channel.addKeyframe(0.0f, Variant(0.0f), KF::Straight);
        channel.addKeyframe(1.0f, Variant(1.0f), KF::Linear);
        EXPECT_EQ(sampleFloat(channel, 0.5f, animation, true), 0.5f);
        // After a Straight keyframe the three added points collapse onto its own time and value.
        // The only pair with any length then runs from 0 to 1, so sampling at 0.5 still gives 0.5.
        EXPECT_EQ(cacheTimes(channel), (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f, 1.0f}));
        EXPECT_EQ(cacheValues(channel), (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f, 1.0f}));
    }
    {
        ObjectAnimationChannel channel;
        channel.addKeyframe(0.0f, Variant(0.0f), KF::Smooth);
        channel.addKeyframe(1.0f, Variant(1.0f), KF::Smooth);
        channel.addKeyframe(2.0f, Variant(0.0f), KF::Smooth);
        // Smoothing pulls the peak below its keyframe: the middle keyframe holds 1, yet the
        // channel gives 0.6875 there. The end values stay at 0 and the cache times remain evenly
        // spaced.
        EXPECT_EQ(sampleFloat(channel, 1.0f, animation, true), 0.6875f);
        EXPECT_EQ(cacheValues(channel),
                  (std::vector<float>{0, 0.25f, 0.46875f, 0.625f, 0.6875f, 0.625f, 0.46875f, 0.25f, 0}));
        EXPECT_EQ(cacheTimes(channel),
                  (std::vector<float>{0, 0.25f, 0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f}));
        // Turning smoothing off rebuilds the cache as straight lines through the keyframes.
        EXPECT_EQ(sampleFloat(channel, 1.0f, animation, false), 1.0f);
        EXPECT_EQ(cacheValues(channel), (std::vector<float>{0, 0.25f, 0.5f, 0.75f, 1, 0.75f, 0.5f, 0.25f, 0}));
        // The channel's own keyframes are not altered by smoothing.
        EXPECT_EQ(sampleFloat(channel, 1.0f, animation, true), 0.6875f);
        for (const auto& entry : channel.getKeyframes())
            EXPECT_TRUE(entry.second->value.getFloat() == 0.0f || entry.second->value.getFloat() == 1.0f);
    }
}

TEST(Keyframe, SeamlessLoopAddsWrapAroundCopies)
{
    Animation animation;
    animation.setEndTime(1.0f);
    ObjectAnimationChannel channel;
    channel.addKeyframe(0.0f, Variant(0.0f), KF::Linear);
    channel.addKeyframe(0.5f, Variant(1.0f), KF::Linear);

    // Without looping, 0.75 lies past the last keyframe at 0.5, so its value 1 holds.
    EXPECT_EQ(sampleFloat(channel, 0.75f, animation, true), 1.0f);

    animation.setSeamlessLoop(true);
    // The loop setting lives on the animation, not on the channel, so the cache is marked stale by
    // hand after the change. The smoothing argument needs no such call, as the smooth case in the
    // previous test shows.
    channel.flagDirty();
    // The keyframe at 0 now reappears at 1.0, one end time later. 0.75 is halfway from value 1 at
    // 0.5 to value 0 at 1.0, hence 0.5.
    EXPECT_EQ(sampleFloat(channel, 0.75f, animation, true), 0.5f);
    const auto& cache = channel.getKeyframeCache();
    // Two keyframes plus three copies make five, and 4 * (5 - 1) + 1 = 17 entries. The size is
    // asserted because the loop below indexes up to entry 16.
    ASSERT_EQ(cache.size(), 17u);
    const float times[] = {-0.5f, 0.0f, 0.5f, 1.0f, 1.5f};
    const float values[] = {1.0f, 0.0f, 1.0f, 0.0f, 1.0f};
    // Each fourth entry is a keyframe or a wrapped copy, with the added points between. The
    // keyframe at 0.5 shows up at -0.5 and 1.5 as well, shifted by the end time of 1.
    for (size_t j = 0; j < 5; ++j) {
        EXPECT_EQ(cache[4 * j]->time, times[j]);
        EXPECT_EQ(cache[4 * j]->value.getFloat(), values[j]);
    }
    // The copies are new keyframes; the channel still holds two.
    EXPECT_EQ(channel.getKeyframes().size(), 2u);
}

// The first keyframe eases out and the second eases in. A plain line would give 0.1 at time 0.1,
// so a smaller positive result shows the slow start, while the values at the keyframes themselves
// stay exact.
TEST(Keyframe, EaseHandlesSlowTheStartOfASegment)
{
    Animation animation;
    ObjectAnimationChannel channel;
    channel.addKeyframe(0.0f, Variant(0.0f), KF::Linear, 0, 1);
    channel.addKeyframe(1.0f, Variant(1.0f), KF::Linear, 1, 0);
    const float early = sampleFloat(channel, 0.1f, animation, false);
    EXPECT_GT(early, 0.0f);
    EXPECT_LT(early, 0.1f);
    EXPECT_EQ(sampleFloat(channel, 0.0f, animation, false), 0.0f);
    EXPECT_EQ(sampleFloat(channel, 1.0f, animation, false), 1.0f);
}

TEST(Keyframe, SearchMatchesAWalkOnRandomChannels)
{
    // The fixed seed repeats the same channels from run to run with one toolchain. The
    // distributions' algorithms are left to the standard library, so another one may produce
    // different channels.
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> timeDist(-2.0f, 6.0f);
    std::uniform_real_distribution<float> valueDist(-10.0f, 10.0f);
    std::uniform_int_distribution<int> typeDist(0, 2);
    std::uniform_int_distribution<int> flagDist(0, 3);
    for (int round = 0; round < 60; ++round) {
        Animation animation;
        animation.setEndTime(round % 3 == 0 ? 0.5f : 4.0f); // short ends make unsorted wrap-around copies
        // Looping is on in odd rounds only, while smoothing is off in rounds divisible by 4, so
        // unsmoothed channels here never loop. Short ends meet looping in rounds such as 3 and 9.
        animation.setSeamlessLoop(round % 2 == 1);
        ObjectAnimationChannel channel;
        // Counts run from 1 to 12; a count of 1 falls on rounds 0, 12, 24 and so on, which
        // exercises the single-entry cache. When two rounded times coincide, addKeyframe updates
        // the earlier keyframe, so a channel may hold fewer than count.
        const int count = 1 + round % 12;
        for (int i = 0; i < count; ++i) {
            // Some repeated times to make runs of equal times in the cache.
            const float t = (i % 4 == 3) ? std::floor(timeDist(random)) : timeDist(random);
            channel.addKeyframe(t, Variant(valueDist(random)), static_cast<KF::KeyframeInterpolationType>(typeDist(random)),
                                flagDist(random) == 0, flagDist(random) == 0);
        }
        const bool smoothing = round % 4 != 0;
        channel.sample(0.0f, animation, smoothing); // builds the cache
        for (int s = 0; s < 200; ++s) {
            // Scaling widens the sampled range to -3 to 9, past the keyframe times of -2 to 6, so
            // both clamped ends are covered too.
            const float t = timeDist(random) * 1.5f;
            // The channel is sampled before the walk so that both read the same cache. The
            // comparison is exact, so the search must choose the same pair as the walk, not just
            // one with a similar value.
            const Variant fast = channel.sample(t, animation, smoothing);
            const Variant slow = walkSample(channel, t);
            ASSERT_EQ(fast.getFloat(), slow.getFloat()) << "round " << round << " t " << t;
        }
        // Random times seldom land exactly on an entry, so the entries' own times are tried as
        // well. There the inclusive lower bound and runs of equal times decide which pair is used.
        for (const auto& k : channel.getKeyframeCache()) {
            ASSERT_EQ(channel.sample(k->time, animation, smoothing).getFloat(), walkSample(channel, k->time).getFloat());
        }
        EXPECT_EQ(channel.sample(NAN, animation, smoothing).getFloat(), walkSample(channel, NAN).getFloat());
    }
}

TEST(Keyframe, EachKeyframeGivesItsValueAndTheLineRunsBetweenThem)
{
    // Linear keyframes, and smooth ones sampled without smoothing, run straight from one value
    // to the next: sampled at a keyframe's time the channel gives that keyframe's value, and
    // between two keyframes the point on the line through theirs. Uneven times; each value lies
    // 4 or 7 from its neighbours'; the keyframes are added last first.
    struct Case {
        int keyframes;
        KF::KeyframeInterpolationType type;
        bool smoothing;
        bool seamlessLoop;
    };
    const Case cases[] = {
        {2, KF::Linear, true, false},   {10, KF::Linear, true, false},  {11, KF::Linear, true, false},
        {12, KF::Smooth, false, false}, {40, KF::Linear, false, true},  {64, KF::Smooth, false, true},
        {200, KF::Linear, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.keyframes) + " keyframes, type " + std::to_string(int(c.type)) +
                     (c.smoothing ? ", smoothing" : "") + (c.seamlessLoop ? ", seamless loop" : ""));
        std::vector<float> times, values;
        for (int k = 0; k < c.keyframes; ++k) {
            // Gaps between keyframes vary: the times start 0, 0.625, 1.25, 1.5. Multiples of 0.125
            // are exact in a float at this size, so the times add no rounding error.
            times.push_back(0.5f * float(k) + 0.125f * float(k % 3));
            // The values start -5, 2, -2, 5, 1. Neighbours are far enough apart that picking the
            // wrong pair shows up well beyond the tolerance.
            values.push_back(float((k * 7) % 11) - 5.0f);
        }
        Animation animation;
        // Ending half a unit after the last keyframe keeps wrapped copies outside the sampled
        // span: the last keyframe's earlier copy lands at -0.5 and the first one's later copy at
        // the end time.
        animation.setEndTime(times.back() + 0.5f);
        animation.setSeamlessLoop(c.seamlessLoop);
        ObjectAnimationChannel channel;
        // Adding in reverse means the lines only come out right if the channel orders keyframes by
        // time rather than by insertion.
        for (int k = c.keyframes - 1; k >= 0; --k)
            channel.addKeyframe(times[size_t(k)], Variant(values[size_t(k)]), c.type);
        for (size_t k = 0; k < times.size(); ++k) {
            EXPECT_NEAR(sampleFloat(channel, times[k], animation, c.smoothing), values[k], 1e-4f) << "keyframe " << k;
            if (k + 1 == times.size())
                continue;
            // The fractions 0.25 and 0.5 fall on points added to the cache, while 0.8 falls
            // between two of them. From keyframe 0, 0.8 of the way is time 0.5 and value -5 + 0.8
            // * 7 = 0.6.
            for (const float f : {0.25f, 0.5f, 0.8f}) {
                const float t = times[k] + f * (times[k + 1] - times[k]);
                EXPECT_NEAR(sampleFloat(channel, t, animation, c.smoothing), values[k] + f * (values[k + 1] - values[k]),
                            1e-4f)
                    << f << " of the way from keyframe " << k;
            }
        }
    }
}

TEST(Keyframe, AddKeyframeAtAnExistingTime)
{
    ObjectAnimationChannel channel;
    bool added = false;
    const std::string key = channel.addKeyframe(1.0f, Variant(1.0f), KF::Straight, 1, 0, &added);
    EXPECT_TRUE(added);
    EXPECT_EQ(key.size(), 32u);

    // A time that is already taken updates that keyframe and returns its key.
    // UnchangedInterpolation and -2 keep the stored interpolation and ease flags, so only the
    // value changes.
    const std::string again = channel.addKeyframe(1.0f, Variant(5.0f), KF::UnchangedInterpolation, -2, -2, &added);
    EXPECT_FALSE(added);
    EXPECT_EQ(again, key);
    const Keyframe* k = channel.getKeyframe(key);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->value.getFloat(), 5.0f);
    EXPECT_EQ(k->interpolation, KF::Straight);
    EXPECT_TRUE(k->easeIn);
    EXPECT_FALSE(k->easeOut);

    // Any explicit setting overwrites the stored one; 7 counts as set just as 1 does. The pointer
    // k is read again without a new lookup, which relies on the keyframe being changed in place.
    channel.addKeyframe(1.0f, Variant(6.0f), KF::Smooth, 0, 7, nullptr);
    EXPECT_EQ(k->interpolation, KF::Smooth);
    EXPECT_FALSE(k->easeIn);
    EXPECT_TRUE(k->easeOut);

    // New keyframes: 1000 means Linear, -2 counts as a set flag.
    const std::string other = channel.addKeyframe(2.0f, Variant(0.0f), KF::UnchangedInterpolation, -2, 0);
    EXPECT_EQ(channel.getKeyframe(other)->interpolation, KF::Linear);
    EXPECT_TRUE(channel.getKeyframe(other)->easeIn);
    EXPECT_EQ(channel.getKeyframe("absent"), nullptr);

    // A null keyframe is rejected before the entry is touched, so the key still leads to the same
    // object.
    EXPECT_THROW(channel.setKeyframe(key, nullptr), Exception);
    EXPECT_EQ(channel.getKeyframe(key), k);
}

TEST(Keyframe, EditingOperations)
{
    ObjectAnimationChannel channel;
    const std::string a = channel.addKeyframe(0.0f, Variant(0.0f));
    const std::string b = channel.addKeyframe(1.0f, Variant(1.0f));
    const std::string c = channel.addKeyframe(2.0f, Variant(2.0f));

    // Both searches are strict: asked about 1.0, they skip the keyframe at exactly that time and
    // return its neighbours, or null at either end.
    EXPECT_EQ(channel.getFirstKeyframeAfter(1.0f), channel.getKeyframe(c));
    EXPECT_EQ(channel.getLastKeyframeBefore(1.0f), channel.getKeyframe(a));
    EXPECT_EQ(channel.getFirstKeyframeAfter(2.0f), nullptr);
    EXPECT_EQ(channel.getLastKeyframeBefore(0.0f), nullptr);

    channel.selectFrame(1.0f);
    std::vector<RefPointer<Keyframe>> selected;
    channel.getSelectedKeyframes(selected);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0].get(), channel.getKeyframe(b));

    // Only b was selected, so inverting selects a and c, and the deletion leaves b alone.
    channel.invertSelection();
    channel.deleteSelectedKeyframes();
    ASSERT_EQ(channel.getKeyframes().size(), 1u);
    EXPECT_NE(channel.getKeyframe(b), nullptr);

    // The argument is an offset, not a target time: 1.0 + 0.5 = 1.5. Since b is unselected after
    // the inversion, the move does not depend on selection.
    channel.moveKeyframes(0.5f);
    EXPECT_EQ(channel.getKeyframe(b)->time, 1.5f);
}

TEST(Keyframe, ReplaceDuplicateTimesKeepsTheSelectedKeyframe)
{
    ObjectAnimationChannel channel;
    RefPointer<Keyframe> plain(new Keyframe(1.0f, Variant(1.0f)));
    RefPointer<Keyframe> chosen(new Keyframe(1.0f, Variant(2.0f)));
    RefPointer<Keyframe> alsoChosen(new Keyframe(1.0f, Variant(3.0f)));
    RefPointer<Keyframe> elsewhere(new Keyframe(3.0f, Variant(4.0f)));
    chosen->setSelected(true);
    alsoChosen->setSelected(true);
    // setKeyframe stores under the given key without matching times, which is how three keyframes
    // can share time 1.0; addKeyframe would have merged them into one.
    channel.setKeyframe("A", plain);
    channel.setKeyframe("B", chosen);
    channel.setKeyframe("C", alsoChosen);
    channel.setKeyframe("D", elsewhere);

    // Of the three at time 1.0, unselected A goes, and of the two selected ones B stays and C
    // goes. D is unselected but has its time to itself, so it is kept.
    channel.replaceDuplicateTimesWithSelection();
    ASSERT_EQ(channel.getKeyframes().size(), 2u);
    EXPECT_EQ(channel.getKeyframe("B"), chosen.get());
    EXPECT_EQ(channel.getKeyframe("D"), elsewhere.get());
}

TEST(Keyframe, ChannelStreamRoundTrip)
{
    ValueMap map;
    map["n"] = Variant(3);
    map["list"] = Variant(ValueList{Variant("a"), Variant(2.5)});
    const std::vector<Variant> values = {
        Variant(1.5f),           Variant(7),          Variant("text"),
        Variant(true),           Variant(Math::Vector3(1, 2, 3)), Variant(2.25),
        Variant(map),            Variant()};

    ObjectAnimationChannel channel;
    // Distinct times keep the keyframes from merging. The index also varies the settings: the
    // first four cover all four pairs of ease flags, and the interpolation cycles through three
    // kinds.
    for (size_t i = 0; i < values.size(); ++i)
        channel.addKeyframe(static_cast<float>(i), values[i], static_cast<KF::KeyframeInterpolationType>(i % 3),
                            static_cast<int>(i % 2), static_cast<int>((i / 2) % 2));

    IO::MemoryStream stream;
    channel.writeStream(stream);
    stream.seek(0);
    ObjectAnimationChannel copy;
    copy.addKeyframe(9.0f, Variant(9.0f)); // reading empties the channel first
    copy.readStream(stream);
    // No bytes left over shows that the reader consumed exactly what the writer produced,
    // including for nested and empty values.
    EXPECT_EQ(stream.getBytesLeft(), 0);

    // Equal counts also prove that the keyframe added at 9.0 is gone, since it would otherwise
    // make one too many.
    ASSERT_EQ(copy.getKeyframes().size(), values.size());
    for (const auto& [key, original] : channel.getKeyframes()) {
        const Keyframe* k = copy.getKeyframe(key);
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->time, original->time);
        EXPECT_EQ(k->interpolation, original->interpolation);
        EXPECT_EQ(k->easeIn, original->easeIn);
        EXPECT_EQ(k->easeOut, original->easeOut);
        // The type is compared first because text alone could match across types, such as an
        // integer and a string with the same digits.
        ASSERT_EQ(k->value.getType(), original->value.getType());
        EXPECT_EQ(k->value.getAsString(), original->value.getAsString());
    }
}

TEST(Keyframe, RecordBytesUseTheOlderValueCodes)
{
    struct Case {
        Variant value;
        uint8_t code;
        long payload;
    };
    const Case cases[] = {
        {Variant(), 0, 0},           {Variant("ab"), 1, 6},   {Variant(1.0f), 2, 4},
        {Variant(3), 3, 4},          {Variant(Math::Vector3()), 7, 12}, {Variant(true), 11, 1},
        {Variant(1.0), 19, 8},
    };
    for (const Case& c : cases) {
        IO::MemoryStream stream;
        Keyframe(0.5f, c.value, KF::Linear, true, false).writeStream(stream);
        // A record starts with 10 bytes: four for the time, four for the interpolation and one for
        // each ease flag. The value code takes one more and the payload follows, so a Vector3
        // record has 10 + 1 + 12 = 23 bytes.
        ASSERT_EQ(stream.getSize(), 10 + 1 + c.payload);
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(stream.getData());
        EXPECT_EQ(bytes[4], 1); // Linear, little-endian
        EXPECT_EQ(bytes[8], 1);
        EXPECT_EQ(bytes[9], 0);
        EXPECT_EQ(bytes[10], c.code);
    }

    // A kind without an older code is refused.
    IO::MemoryStream stream;
    Variant vector4;
    vector4.setVector4(Math::Vector4(1, 2, 3, 4));
    // Writing throws instead of storing a code that the reader could not map back to this kind of
    // value.
    EXPECT_THROW(Keyframe(0.0f, vector4).writeStream(stream), Exception);

    // An unknown code reads no payload and leaves the value as it was.
    const unsigned char record[] = {0, 0, 0x80, 0x3F, 2, 0, 0, 0, 0, 1, 0x63};
    IO::MemoryStream in(record, sizeof(record));
    // Starting from a value of 8 makes the last check meaningful: the fields ahead of the value
    // code are taken from the record, while the 8 has to survive.
    Keyframe k(0.0f, Variant(8.0f));
    k.readStream(in);
    EXPECT_EQ(k.time, 1.0f);
    EXPECT_EQ(k.interpolation, KF::Smooth);
    EXPECT_TRUE(k.easeOut);
    EXPECT_EQ(k.value.getFloat(), 8.0f);
}
