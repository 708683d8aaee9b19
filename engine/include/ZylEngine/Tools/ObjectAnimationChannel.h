#pragma once

#include <map>
#include <string>
#include <vector>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Math/Spline2.h"
#include "ZylEngine/Tools/Keyframe.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/Variant.h"

namespace ZylEngine::Base {
class Stream;
}

namespace ZylEngine::Tools {

class Animation;

/// The keyframes of one named value of one target, and the sampling of that value at any time.
/// Sampling runs on a cache of subdivided keyframes and a timing curve carrying the ease
/// handles, both rebuilt once after each change.
class ObjectAnimationChannel : public Base::RefCounted {
public:
    using KeyframeMap = std::map<std::string, RefPointer<Keyframe>>;

    ObjectAnimationChannel() = default;
    ObjectAnimationChannel(const ObjectAnimationChannel& other);
    ObjectAnimationChannel& operator=(const ObjectAnimationChannel& other);
    ~ObjectAnimationChannel() override = default;

    /// Stores value at time and returns the key of the keyframe that holds it. A keyframe at
    /// exactly that time takes the value (the type unless UnchangedInterpolation, each ease flag
    /// unless its argument is -2) and keeps its key; otherwise a new keyframe under a new key.
    std::string addKeyframe(float time, const Variant& value,
                            Keyframe::KeyframeInterpolationType interpolation = Keyframe::Linear,
                            int easeIn = 0, int easeOut = 0, bool* added = nullptr);
    void deleteKeyframe(const std::string& key);
    /// Null when the key is absent.
    const Keyframe* getKeyframe(const std::string& key) const;
    /// Stores keyframe under key, replacing what the key held. A null keyframe throws and
    /// changes nothing.
    void setKeyframe(const std::string& key, Keyframe* keyframe);
    const KeyframeMap& getKeyframes() const { return mKeyframes; }
    void reset();
    void flagDirty() { mDirty = true; }

    /// The value at time; the animation supplies its end time and seamless-loop flag.
    Variant sample(float time, const Animation& animation, bool smoothing) const;

    void writeStream(Base::Stream& stream) const;
    void readStream(const Base::Stream& stream);

    // Editing. None of these marks the cache dirty: call flagDirty after them.
    void setAllKeyframesSelected(bool selected);
    void invertSelection();
    void deleteSelectedKeyframes();
    void getSelectedKeyframes(std::vector<RefPointer<Keyframe>>& out) const;
    void selectFrame(float time);
    void moveKeyframes(float delta);
    Keyframe* getFirstKeyframeAfter(float time) const;
    Keyframe* getLastKeyframeBefore(float time) const;
    /// Drops every keyframe that shares its time with a selected keyframe; of two selected
    /// keyframes at one time the first in key order stays.
    void replaceDuplicateTimesWithSelection();

    // The subdivided cache as last built (for inspection).
    const std::vector<RefPointer<Keyframe>>& getKeyframeCache() const { return mCache; }
    const Math::Spline2& getTimingCurve() const { return mTimingCurve; }
    bool isDirty() const { return mDirty; }

private:
    void buildKeyframeCache(const Animation& animation, bool smoothing) const;
    float remapTime(float time) const;
    Variant sampleCache(float t) const;

    KeyframeMap mKeyframes;
    mutable std::vector<RefPointer<Keyframe>> mCache;
    mutable Math::Spline2 mTimingCurve;
    mutable bool mDirty = true;
    mutable bool mCacheSmoothing = false;

    // Search aids built with the cache: the cache times, and whether they and the curve's
    // animation times never decrease (then a binary search finds what a walk from the front finds).
    mutable std::vector<float> mCacheTimes;
    mutable bool mCacheTimesSorted = false;
    mutable bool mCurveSorted = false;
};

} // namespace ZylEngine::Tools
