#pragma once

#include <map>
#include <string>
#include <vector>

#include "ZylEngine/Base/Object.h"
#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Tools/Keyframe.h"
#include "ZylEngine/Tools/ObjectAnimationChannel.h"
#include "ZylEngine/Tools/RefPointer.h"

namespace ZylEngine::Base {
class Stream;
}

namespace ZylEngine::Tools {

class Animation;

/// How a sampled value reaches its target value.
enum AnimationBlendMode : int {
    /// The target takes the sampled value.
    Replace = 0,
    /// The target takes sampled + current.
    Additive = 1,
    /// The target takes the sampled value blended toward the current one by (1 - strength).
    Blend = 2,
};

/// The channels of one animated object, one per value name, and the object they drive.
class ObjectAnimation : public Base::RefCounted {
public:
    using ChannelMap = std::map<std::string, RefPointer<ObjectAnimationChannel>>;

    ObjectAnimation() = default;
    explicit ObjectAnimation(Base::Object* object);
    ObjectAnimation(const ObjectAnimation& other);
    ObjectAnimation& operator=(const ObjectAnimation& other);
    ~ObjectAnimation() override = default;

    /// The channel of that name, made empty when absent (added tells which).
    ObjectAnimationChannel* addChannel(const std::string& name, bool* added = nullptr);
    /// Null when there is no channel of that name.
    ObjectAnimationChannel* getChannel(const std::string& name) const;
    /// Removes every keyframe of the channel; nothing when there is no such channel.
    void resetChannel(const std::string& name);
    ChannelMap& getObjectChannels() { return mChannels; }
    const ChannelMap& getObjectChannels() const { return mChannels; }

    void setObject(Base::Object* object) { mObject = object; }
    Base::Object* getObject() const { return mObject.get(); }
    /// Returns the target to its saved defaults.
    void resetObject();
    /// Samples every channel that has keyframes and hands the results to the target.
    void updateObject(float time, const Animation& animation, bool smoothing, float strength,
                      AnimationBlendMode mode);
    /// Removes every channel.
    void reset() { mChannels.clear(); }

    /// Channel count, then per channel its name and its record.
    void writeStream(Base::Stream& stream) const;
    /// Empties the channels and reads them; names keep only letters, digits and spaces.
    void readStream(const Base::Stream& stream);

    // Editing, forwarded to every channel in name order.
    void setAllKeyframesSelected(bool selected);
    void invertSelection();
    /// Deletes the selected keyframes, then every channel left without keyframes.
    void deleteSelectedKeyframes();
    void getSelectedKeyframes(std::vector<RefPointer<Keyframe>>& out) const;
    void selectFrame(float time);
    void moveKeyframes(float delta);
    void replaceDuplicateTimesWithSelection();
    void flagCacheDirty();
    Keyframe* getFirstKeyframeAfter(float time) const;
    Keyframe* getLastKeyframeBefore(float time) const;

private:
    ChannelMap mChannels;
    RefPointer<Base::Object> mObject;
};

/// Characters kept in object and channel names read from an animation stream.
inline constexpr const char* AnimationNameCharacters =
    "abcdefghijklmonpqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ";

} // namespace ZylEngine::Tools
