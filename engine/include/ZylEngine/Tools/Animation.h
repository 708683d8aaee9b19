#pragma once

#include <map>
#include <string>
#include <vector>

#include "ZylEngine/Base/Object.h"
#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Tools/ObjectAnimation.h"
#include "ZylEngine/Tools/RefPointer.h"

namespace ZylEngine::Base {
class Stream;
}

namespace ZylEngine::Tools {

/// Drives named values of several objects over time: one object animation per target,
/// one channel per value. Stored in the "ANIMATION_V1" stream form.
class Animation : public Base::RefCounted {
public:
    using ObjectMap = std::map<std::string, RefPointer<ObjectAnimation>>;

    Animation() = default;
    /// Shares the object animations of other; clone makes a deep copy.
    Animation(const Animation& other);
    Animation& operator=(const Animation& other);
    ~Animation() override = default;

    /// The object animation of that name (its target unchanged), or a new one driving object.
    ObjectAnimation* addObjectAnimation(const std::string& name, Base::Object* object, bool* added = nullptr);
    void removeObjectAnimation(const std::string& name) { mObjects.erase(name); }
    ObjectMap& getObjects() { return mObjects; }
    const ObjectMap& getObjects() const { return mObjects; }
    /// Throws std::out_of_range for an absent name.
    ObjectAnimation* getObjectAnimation(const std::string& name) const;
    void clear() { mObjects.clear(); }

    void setStartTime(float time) { mStartTime = time; }
    float getStartTime() const { return mStartTime; }
    void setEndTime(float time) { mEndTime = time; }
    float getEndTime() const { return mEndTime; }
    void setLoop(bool loop) { mLoop = loop; }
    bool getLoop() const { return mLoop; }
    void setSeamlessLoop(bool seamless) { mSeamlessLoop = seamless; }
    bool getSeamlessLoop() const { return mSeamlessLoop; }
    void setPlaybackSpeed(float speed) { mPlaybackSpeed = speed; }
    float getPlaybackSpeed() const { return mPlaybackSpeed; }
    float getCurrentTime() const { return mCurrentTime; }
    /// The current time becomes 0 (not the start time).
    void resetTime() { mCurrentTime = 0.0f; }

    /// Moves to time and applies every object animation there.
    void setCurrentTime(float time, bool smoothing = true, float strength = 1.0f, AnimationBlendMode mode = Replace);
    /// Advances by speed x timeStep, wraps (loop) or clamps to the range, and applies.
    void update(float timeStep, float strength = 1.0f, AnimationBlendMode mode = Replace);
    /// Returns every target to its saved defaults.
    void resetTargets();

    void writeStream(Base::Stream& stream) const;
    /// Throws "Unsupported Animation Version." for any header but "ANIMATION_V1", before
    /// anything changes. Object animations of other names stay.
    void readStream(const Base::Stream& stream);

    /// Replaces target's content by a deep copy (new keys; keyframes of one channel at one time merge).
    void clone(Animation* target) const;
    /// Clones into target and keeps only the selected keyframes, moved to start at 0.
    void copySelection(Animation* target, bool unused = false) const;
    /// Adds source's keyframes moved by offset, replacing keyframes at the same times; the
    /// pasted keyframes become the selection.
    void pasteSelection(const Animation* source, float offset);
    /// Moves the keyframes to start at 0 and makes the range cover them.
    void trimToKeyframes();

    // Editing, forwarded to every object animation in name order.
    void setAllKeyframesSelected(bool selected);
    void invertSelection();
    /// Also removes every object animation left without channels.
    void deleteSelectedKeyframes();
    void getSelectedKeyframes(std::vector<RefPointer<Keyframe>>& out) const;
    void selectFrame(float time);
    void moveKeyframes(float delta);
    void replaceDuplicateTimesWithSelection();
    void flagCacheDirty();
    Keyframe* getFirstKeyframeAfter(float time) const;
    Keyframe* getLastKeyframeBefore(float time) const;

private:
    /// Earliest and latest keyframe time; false when there are no keyframes.
    bool getKeyframeRange(float& earliest, float& latest) const;

    ObjectMap mObjects;
    bool mLoop = true;
    bool mSeamlessLoop = false;
    float mCurrentTime = 0.0f;
    float mStartTime = 0.0f;
    float mEndTime = 1.0f;
    float mPlaybackSpeed = 1.0f;
};

} // namespace ZylEngine::Tools
