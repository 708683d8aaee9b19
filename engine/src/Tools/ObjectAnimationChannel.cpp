/*
 * Holds the keyframes of one animated value and works out the value at any time. Keyframes are
 * mapped by key, not by time, so time searches scan them all. sample rebuilds the cache if needed,
 * then takes two steps: remapTime turns animation time into keyframe time through the easing
 * curve, and sampleCache interpolates between neighbouring cache entries. Copies of a channel
 * share their Keyframe objects, so edits to a keyframe and its selection are seen through both.
 */
#include "ZylEngine/Tools/ObjectAnimationChannel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Platform/Guid.h"
#include "ZylEngine/Tools/Animation.h"

namespace ZylEngine::Tools {

ObjectAnimationChannel::ObjectAnimationChannel(const ObjectAnimationChannel& other)
    : RefCounted(), mKeyframes(other.mKeyframes), mCache(other.mCache), mTimingCurve(other.mTimingCurve),
      mDirty(other.mDirty), mCacheSmoothing(other.mCacheSmoothing), mCacheTimes(other.mCacheTimes),
      mCacheTimesSorted(other.mCacheTimesSorted), mCurveSorted(other.mCurveSorted)
{
}

ObjectAnimationChannel& ObjectAnimationChannel::operator=(const ObjectAnimationChannel& other)
{
    if (this != &other) {
        mKeyframes = other.mKeyframes;
        mCache = other.mCache;
        mTimingCurve = other.mTimingCurve;
        mDirty = other.mDirty;
        mCacheSmoothing = other.mCacheSmoothing;
        mCacheTimes = other.mCacheTimes;
        mCacheTimesSorted = other.mCacheTimesSorted;
        mCurveSorted = other.mCurveSorted;
    }
    return *this;
}

std::string ObjectAnimationChannel::addKeyframe(float time, const Variant& value,
                                                Keyframe::KeyframeInterpolationType interpolation, int easeIn,
                                                int easeOut, bool* added)
{
    std::string key = Platform::Guid::generateString();
    mDirty = true;
    for (auto& [existingKey, keyframe] : mKeyframes) {
        // Times are compared exactly. A match is updated in place and keeps its key, and the key
        // generated above goes unused.
        if (keyframe->time != time)
            continue;
        keyframe->value = value;
        // UnchangedInterpolation, and -2 for the ease arguments, mean that the existing setting
        // stays.
        if (interpolation != Keyframe::UnchangedInterpolation)
            keyframe->interpolation = interpolation;
        if (easeIn != -2)
            keyframe->easeIn = easeIn != 0;
        if (easeOut != -2)
            keyframe->easeOut = easeOut != 0;
        if (added)
            *added = false;
        return existingKey;
    }
    if (added)
        *added = true;
    // A new keyframe has no earlier interpolation to keep, so Linear stands in.
    const Keyframe::KeyframeInterpolationType type =
        interpolation == Keyframe::UnchangedInterpolation ? Keyframe::Linear : interpolation;
    mKeyframes[key] = new Keyframe(time, value, type, easeIn != 0, easeOut != 0);
    return key;
}

void ObjectAnimationChannel::deleteKeyframe(const std::string& key)
{
    mKeyframes.erase(key);
    mDirty = true;
}

const Keyframe* ObjectAnimationChannel::getKeyframe(const std::string& key) const
{
    auto it = mKeyframes.find(key);
    return it == mKeyframes.end() ? nullptr : it->second.get();
}

void ObjectAnimationChannel::setKeyframe(const std::string& key, Keyframe* keyframe)
{
    // Null is refused because the other methods dereference the entries without a check.
    if (!keyframe)
        throw Exception("Error in ObjectAnimationChannel::setKeyframe - Keyframe is null (" + key + ")");
    mKeyframes[key] = keyframe;
    mDirty = true;
}

void ObjectAnimationChannel::reset()
{
    mKeyframes.clear();
    mDirty = true;
}

// ---------------------------------------------------------------------------------------------
// Cache and sampling

void ObjectAnimationChannel::buildKeyframeCache(const Animation& animation, bool smoothing) const
{
    mCacheSmoothing = smoothing;
    mCache.clear();

    std::vector<RefPointer<Keyframe>> list;
    // Leaves room for the three keyframes that a seamless loop can add.
    list.reserve(mKeyframes.size() + 3);
    for (const auto& entry : mKeyframes)
        list.push_back(entry.second);
    // The map's order says nothing about time. A stable sort keeps keyframes with equal times in
    // map order.
    std::stable_sort(list.begin(), list.end(),
                     [](const RefPointer<Keyframe>& a, const RefPointer<Keyframe>& b) { return a->time < b->time; });

    if (!list.empty() && animation.getSeamlessLoop()) {
        // Continues the list past both ends so that the loop point has neighbours. Keyframes at 0,
        // 4 and 8 with an end time of 10 become -2, 0, 4, 8, 10 and 14: the last one a cycle
        // earlier, the first one at the end and the second one a cycle later. A single keyframe
        // only gets its copy at the end.
        const float end = animation.getEndTime();
        const size_t n = list.size();
        // Both are held before the insertion below shifts the positions in the list.
        const RefPointer<Keyframe> first = list[0];
        const RefPointer<Keyframe> second = n > 1 ? list[1] : RefPointer<Keyframe>();
        if (n > 1) {
            // A copy is needed because its time changes, while the original still belongs to
            // mKeyframes.
            RefPointer<Keyframe> wrapped(new Keyframe(*list.back()));
            wrapped->time = list.back()->time - end;
            list.insert(list.begin(), wrapped);
        }
        RefPointer<Keyframe> atEnd(new Keyframe(*first));
        atEnd->time = end;
        list.push_back(atEnd);
        if (n > 1) {
            RefPointer<Keyframe> afterEnd(new Keyframe(*second));
            afterEnd->time = second->time + end;
            list.push_back(afterEnd);
        }
    }
    const size_t m = list.size();

    // Timing curve: keyframe time (x) against animation time (y), with a handle a third of the
    // way toward the neighbour for each ease flag.
    mTimingCurve.clear();
    for (size_t i = 0; i < m; ++i) {
        const float t = list[i]->time;
        // The outermost keyframes have no neighbour on one side and get no handle there. For
        // keyframes at 0 and 3, ease-in on the second puts a handle at (3, 2.01), ahead of the
        // point (3, 3).
        if (i > 0 && list[i]->easeIn)
            mTimingCurve.addPoint(Math::Vector2(t, t + 0.33f * (list[i - 1]->time - t)));
        mTimingCurve.addPoint(Math::Vector2(t, t));
        if (i + 1 < m && list[i]->easeOut)
            mTimingCurve.addPoint(Math::Vector2(t, t + 0.33f * (list[i + 1]->time - t)));
    }
    const std::vector<Math::Vector2>& curve = mTimingCurve.tessellate(2);
    // remapTime may use its binary search only if y never decreases along the curve, so this is
    // checked once for each rebuild.
    mCurveSorted = true;
    for (size_t i = 1; i < curve.size() && mCurveSorted; ++i)
        mCurveSorted = curve[i].y >= curve[i - 1].y;

    // Three entries go between each pair of keyframes: 3 keyframes give 9 entries, with the
    // keyframes at 0, 4 and 8. The test for m keeps m - 1 from wrapping when there are none.
    const size_t size = m > 0 ? 4 * (m - 1) + 1 : 0;
    mCache.resize(size);
    for (size_t j = 0; j < m; ++j)
        mCache[4 * j] = list[j];

    // Fills the gaps from coarse to fine: the first pass sets entries 2, 6 and so on, the second
    // the odd ones. The order matters, since the second pass reads the midpoints made by the
    // first.
    for (int level = 2; level >= 1; --level) {
        const size_t step = size_t(1) << level;
        const size_t half = step / 2;
        for (size_t i = half; i < size && i + half < size; i += step) {
            const Keyframe& left = *mCache[i - half];
            const Keyframe& right = *mCache[i + half];
            // A copy keeps the left time too, so all three entries up to the next keyframe sit at
            // the left one. Sampling then runs in a single straight line from the last copy to the
            // right keyframe.
            if (left.interpolation == Keyframe::Straight)
                mCache[i] = new Keyframe(left);
            else
                mCache[i] = new Keyframe((left.time + right.time) * 0.5f, left.value.lerp(right.value, 0.5f),
                                         Keyframe::Smooth, false, false);
        }
        if (!smoothing)
            continue;
        for (size_t j = 0; j < size; j += step) {
            // The first and last entries lack a neighbour and stay as they are, as do entries not
            // marked Smooth. The neighbours at distance half are never replaced in this pass, so
            // no smoothed result feeds into another.
            if (j < half || j + half >= size || mCache[j]->interpolation != Keyframe::Smooth)
                continue;
            const Keyframe& left = *mCache[j - half];
            const Keyframe& right = *mCache[j + half];
            // Moves the entry halfway towards the middle of its neighbours: 1 and 3 around a 4
            // give 2, then 3. The slot gets a new Keyframe because the old one may belong to
            // mKeyframes.
            RefPointer<Keyframe> smoothed(new Keyframe(left));
            smoothed->time = (left.time + right.time) * 0.5f;
            const Variant middle = left.value.lerp(right.value, 0.5f);
            smoothed->value = middle.lerp(mCache[j]->value, 0.5f);
            mCache[j] = smoothed;
        }
    }

    mCacheTimes.resize(size);
    mCacheTimesSorted = true;
    for (size_t i = 0; i < size; ++i) {
        mCacheTimes[i] = mCache[i]->time;
        // Written as a negated comparison so that a NaN time also counts as unsorted.
        if (i > 0 && !(mCacheTimes[i] >= mCacheTimes[i - 1]))
            mCacheTimesSorted = false;
    }
    mDirty = false;
}

// Looks up the curve backwards: the given time is matched against y, and the x found there is the
// keyframe time to sample. Times beyond either end are held at that end.
float ObjectAnimationChannel::remapTime(float time) const
{
    // Same result as the curve's own sampleY, found by binary search when the curve's
    // animation times never decrease.
    if (!mCurveSorted || std::isnan(time))
        return mTimingCurve.sampleY(time);
    const std::vector<Math::Vector2>& t = mTimingCurve.getTessellatePointList();
    // With fewer than two points there are no segments. The 0 does no harm for a single keyframe,
    // as sampleCache then ignores the time.
    if (t.size() < 2)
        return 0.0f;
    if (time <= t.front().y)
        return t.front().x;
    if (time >= t.back().y)
        return t.back().x;
    // Starting at the second point means that it - 1 exists. The checks above put time strictly
    // between the end values, so a.y < time <= b.y and the division below can't be by zero.
    auto it = std::lower_bound(t.begin() + 1, t.end(), time,
                               [](const Math::Vector2& p, float y) { return p.y < y; });
    const Math::Vector2& a = *(it - 1);
    const Math::Vector2& b = *it;
    // Between (2, 1) and (4, 3), time 2 gives 2 + 2 * 1 / 2 = 3.
    return a.x + (b.x - a.x) * (time - a.y) / (b.y - a.y);
}

Variant ObjectAnimationChannel::sampleCache(float t) const
{
    const size_t size = mCache.size();
    if (size == 0)
        return Variant();
    if (size == 1)
        return mCache[0]->value;

    size_t pair = size; // the first pair (i, i + 1) with time i <= t < time i + 1
    if (mCacheTimesSorted && !std::isnan(t)) {
        // Finds the first entry later than t, so the one before it is at or before t. With times
        // 0, 0, 0, 0, 1 and t = 0.5, upper is 4 and the pair is 3 and 4. Entries with equal times
        // are thus never paired, which keeps the divisor above zero.
        const size_t upper = static_cast<size_t>(std::upper_bound(mCacheTimes.begin(), mCacheTimes.end(), t) -
                                                 mCacheTimes.begin());
        if (upper > 0 && upper < size)
            pair = upper - 1;
    } else {
        // Unsorted times rule out the binary search, so the first matching pair is found by
        // scanning.
        for (size_t i = 0; i + 1 < size; ++i) {
            if (mCacheTimes[i] <= t && t < mCacheTimes[i + 1]) {
                pair = i;
                break;
            }
        }
    }
    if (pair < size) {
        const Keyframe& a = *mCache[pair];
        const Keyframe& b = *mCache[pair + 1];
        return a.value.lerp(b.value, (t - a.time) / (b.time - a.time));
    }
    // No pair matched: a time before the first entry takes its value, and any other, NaN included,
    // takes the last.
    if (t < mCacheTimes.front())
        return mCache.front()->value;
    return mCache.back()->value;
}

Variant ObjectAnimationChannel::sample(float time, const Animation& animation, bool smoothing) const
{
    // The rebuild happens here, inside a const method, so sampling can change the cache. Only
    // mDirty and smoothing are compared; passing a different animation doesn't cause a rebuild.
    if (mDirty || smoothing != mCacheSmoothing)
        buildKeyframeCache(animation, smoothing);
    return sampleCache(remapTime(time));
}

// ---------------------------------------------------------------------------------------------
// Stream form

void ObjectAnimationChannel::writeStream(Base::Stream& stream) const
{
    WriteStream<int>(stream, static_cast<int>(mKeyframes.size()));
    for (const auto& [key, keyframe] : mKeyframes) {
        WriteStream<std::string>(stream, key);
        keyframe->writeStream(stream);
    }
}

void ObjectAnimationChannel::readStream(const Base::Stream& stream)
{
    // Earlier keyframes are dropped before the count is read, so they are gone even if reading
    // fails.
    mKeyframes.clear();
    mDirty = true;
    int count = 0;
    ReadStream<int>(stream, count);
    const uint32_t n = static_cast<uint32_t>(count);
    for (uint32_t i = 0; i < n; ++i) {
        std::string key;
        ReadStream<std::string>(stream, key);
        RefPointer<Keyframe> keyframe(new Keyframe());
        keyframe->readStream(stream);
        // If a key occurs twice in the stream, the later keyframe wins.
        mKeyframes[key] = keyframe;
    }
}

// ---------------------------------------------------------------------------------------------
// Editing

void ObjectAnimationChannel::setAllKeyframesSelected(bool selected)
{
    for (auto& entry : mKeyframes)
        entry.second->setSelected(selected);
}

void ObjectAnimationChannel::invertSelection()
{
    for (auto& entry : mKeyframes)
        entry.second->setSelected(!entry.second->getSelected());
}

void ObjectAnimationChannel::deleteSelectedKeyframes()
{
    for (auto it = mKeyframes.begin(); it != mKeyframes.end();) {
        if (it->second->getSelected())
            it = mKeyframes.erase(it);
        else
            ++it;
    }
}

void ObjectAnimationChannel::getSelectedKeyframes(std::vector<RefPointer<Keyframe>>& out) const
{
    for (const auto& entry : mKeyframes)
        if (entry.second->getSelected())
            out.push_back(entry.second);
}

void ObjectAnimationChannel::selectFrame(float time)
{
    // Adds to the selection without clearing it, and needs an exact match of the time.
    for (auto& entry : mKeyframes)
        if (entry.second->time == time)
            entry.second->setSelected(true);
}

void ObjectAnimationChannel::moveKeyframes(float delta)
{
    // Shifts every keyframe, selected or not, and leaves mDirty as it is.
    for (auto& entry : mKeyframes)
        entry.second->time += delta;
}

Keyframe* ObjectAnimationChannel::getFirstKeyframeAfter(float time) const
{
    Keyframe* best = nullptr;
    for (const auto& entry : mKeyframes) {
        Keyframe* k = entry.second.get();
        // A keyframe exactly at the given time is skipped, so repeated calls with the returned
        // time step forward.
        if (k->time > time && (!best || k->time < best->time))
            best = k;
    }
    return best;
}

Keyframe* ObjectAnimationChannel::getLastKeyframeBefore(float time) const
{
    Keyframe* best = nullptr;
    for (const auto& entry : mKeyframes) {
        Keyframe* k = entry.second.get();
        if (k->time < time && (!best || k->time > best->time))
            best = k;
    }
    return best;
}

void ObjectAnimationChannel::replaceDuplicateTimesWithSelection()
{
    // Each pass removes at most one keyframe and then starts over, until a pass finds nothing; the
    // map shrinks every time, so this ends.
    bool removed = true;
    while (removed) {
        removed = false;
        for (auto s = mKeyframes.begin(); s != mKeyframes.end() && !removed; ++s) {
            if (!s->second->getSelected())
                continue;
            for (auto o = mKeyframes.begin(); o != mKeyframes.end(); ++o) {
                // The selected keyframe stays and the other at its time goes, even if that one is
                // selected too. Of two selected ones, the first in map order therefore survives.
                if (o != s && o->second->time == s->second->time) {
                    mKeyframes.erase(o);
                    removed = true;
                    break;
                }
            }
        }
    }
}

} // namespace ZylEngine::Tools
