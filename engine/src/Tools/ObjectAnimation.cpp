/*
 * Animates the named values of one object, with one channel of keyframes for each name.
 * updateObject samples the channels at a given time and writes each result to the object under the
 * channel's name, combined with the current value as the blend mode says. Editing calls are passed
 * on to the channels, and keyframe searches compare the channels' answers. Copies share the
 * channels through counted pointers, so an edit made through one shows in the other.
 */
#include "ZylEngine/Tools/ObjectAnimation.h"

#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Tools/Animation.h"
#include "ZylEngine/Tools/StringTools.h"

namespace ZylEngine::Tools {

ObjectAnimation::ObjectAnimation(Base::Object* object) : mObject(object) {}

ObjectAnimation::ObjectAnimation(const ObjectAnimation& other)
    : RefCounted(), mChannels(other.mChannels), mObject(other.mObject)
{
}

ObjectAnimation& ObjectAnimation::operator=(const ObjectAnimation& other)
{
    if (this != &other) {
        mChannels = other.mChannels;
        mObject = other.mObject;
    }
    return *this;
}

// An existing channel is returned, not replaced. The optional added flag tells the caller which
// case occurred.
ObjectAnimationChannel* ObjectAnimation::addChannel(const std::string& name, bool* added)
{
    auto it = mChannels.find(name);
    if (it != mChannels.end()) {
        if (added)
            *added = false;
        return it->second.get();
    }
    if (added)
        *added = true;
    RefPointer<ObjectAnimationChannel>& slot = mChannels[name];
    slot = new ObjectAnimationChannel();
    return slot.get();
}

ObjectAnimationChannel* ObjectAnimation::getChannel(const std::string& name) const
{
    auto it = mChannels.find(name);
    return it == mChannels.end() ? nullptr : it->second.get();
}

void ObjectAnimation::resetChannel(const std::string& name)
{
    if (ObjectAnimationChannel* channel = getChannel(name))
        channel->reset();
}

void ObjectAnimation::resetObject()
{
    if (mObject)
        mObject->restoreDefault();
}

void ObjectAnimation::updateObject(float time, const Animation& animation, bool smoothing, float strength,
                                   AnimationBlendMode mode)
{
    if (!mObject)
        return;
    for (const auto& [name, channel] : mChannels) {
        // A channel without keyframes samples as an empty Variant, which would otherwise be
        // written to the object.
        if (channel->getKeyframes().empty())
            continue;
        const Variant sampled = channel->sample(time, animation, smoothing);
        // strength counts only for Blend; Replace and Additive apply the sample in full.
        switch (mode) {
        case Replace:
            mObject->setValue(name, sampled);
            break;
        case Additive:
            // Adds to whatever the object holds now, so without a reset between updates the sum
            // would keep building up.
            mObject->setValue(name, sampled + mObject->getValue(name));
            break;
        case Blend:
            // The factor is the share of the current value: at strength 0.25, a sample of 10 over
            // a current 2 gives 10 + (2 - 10) * 0.75 = 4.
            mObject->setValue(name, sampled.lerp(mObject->getValue(name), 1.0f - strength));
            break;
        default:
            break;
        }
    }
}

void ObjectAnimation::writeStream(Base::Stream& stream) const
{
    WriteStream<int>(stream, static_cast<int>(mChannels.size()));
    for (const auto& [name, channel] : mChannels) {
        WriteStream<std::string>(stream, name);
        channel->writeStream(stream);
    }
}

void ObjectAnimation::readStream(const Base::Stream& stream)
{
    mChannels.clear();
    int count = 0;
    ReadStream<int>(stream, count);
    for (int i = 0; i < count; ++i) {
        std::string name;
        ReadStream<std::string>(stream, name);
        RefPointer<ObjectAnimationChannel> channel(new ObjectAnimationChannel());
        channel->readStream(stream);
        // Names are filtered before they become keys. If two stored names come out alike, the
        // later channel replaces the earlier one.
        mChannels[FilterStringOnlyCharacters(name, AnimationNameCharacters)] = channel;
    }
}

void ObjectAnimation::setAllKeyframesSelected(bool selected)
{
    for (auto& entry : mChannels)
        entry.second->setAllKeyframesSelected(selected);
}

void ObjectAnimation::invertSelection()
{
    for (auto& entry : mChannels)
        entry.second->invertSelection();
}

void ObjectAnimation::deleteSelectedKeyframes()
{
    for (auto it = mChannels.begin(); it != mChannels.end();) {
        it->second->deleteSelectedKeyframes();
        // Also drops channels that had no keyframes to begin with. erase returns the next
        // iterator, so only the other branch advances.
        if (it->second->getKeyframes().empty())
            it = mChannels.erase(it);
        else
            ++it;
    }
}

void ObjectAnimation::getSelectedKeyframes(std::vector<RefPointer<Keyframe>>& out) const
{
    for (const auto& entry : mChannels)
        entry.second->getSelectedKeyframes(out);
}

void ObjectAnimation::selectFrame(float time)
{
    for (auto& entry : mChannels)
        entry.second->selectFrame(time);
}

void ObjectAnimation::moveKeyframes(float delta)
{
    for (auto& entry : mChannels)
        entry.second->moveKeyframes(delta);
}

void ObjectAnimation::replaceDuplicateTimesWithSelection()
{
    for (auto& entry : mChannels)
        entry.second->replaceDuplicateTimesWithSelection();
}

// Sampling keeps using a channel's cache until it is flagged or the smoothing changes. Call this
// after moveKeyframes or the selection-based removals, which don't set mDirty themselves, and
// after a change to the animation's end time or looping, which are built into the cache.
void ObjectAnimation::flagCacheDirty()
{
    for (auto& entry : mChannels)
        entry.second->flagDirty();
}

Keyframe* ObjectAnimation::getFirstKeyframeAfter(float time) const
{
    Keyframe* best = nullptr;
    for (const auto& entry : mChannels) {
        Keyframe* k = entry.second->getFirstKeyframeAfter(time);
        // On equal times the channel met first wins; the result is null if no channel has a later
        // keyframe.
        if (k && (!best || k->time < best->time))
            best = k;
    }
    return best;
}

Keyframe* ObjectAnimation::getLastKeyframeBefore(float time) const
{
    Keyframe* best = nullptr;
    for (const auto& entry : mChannels) {
        Keyframe* k = entry.second->getLastKeyframeBefore(time);
        if (k && (!best || k->time > best->time))
            best = k;
    }
    return best;
}

} // namespace ZylEngine::Tools
