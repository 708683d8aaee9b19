/*
 * Holds a set of named object animations with a shared time range, and plays, stores and edits
 * them as one. Playback runs through update, which advances and wraps or clamps the time, then
 * setCurrentTime, which hands it to each object. The stream methods write and read the same field
 * order and have to change together. The editing methods mostly pass the work on to the objects,
 * and copySelection is built from clone, the selection methods and trimToKeyframes.
 */
#include "ZylEngine/Tools/Animation.h"

#include <cmath>

#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Tools/StringTools.h"

namespace ZylEngine::Tools {

namespace {
// Written first in the stream and compared exactly on reading, so changing it makes streams
// written earlier unreadable.
const char* const AnimationHeader = "ANIMATION_V1";
}

// The map holds reference-counted pointers, so the copy shares its ObjectAnimation instances with
// the source, and an edit to a keyframe shows in both. Use clone for separate keyframes. The
// RefCounted base is freshly constructed rather than copied from the other animation.
Animation::Animation(const Animation& other)
    : RefCounted(), mObjects(other.mObjects), mLoop(other.mLoop), mSeamlessLoop(other.mSeamlessLoop),
      mCurrentTime(other.mCurrentTime), mStartTime(other.mStartTime), mEndTime(other.mEndTime),
      mPlaybackSpeed(other.mPlaybackSpeed)
{
}

Animation& Animation::operator=(const Animation& other)
{
    if (this != &other) {
        mObjects = other.mObjects;
        mLoop = other.mLoop;
        mSeamlessLoop = other.mSeamlessLoop;
        mCurrentTime = other.mCurrentTime;
        mStartTime = other.mStartTime;
        mEndTime = other.mEndTime;
        mPlaybackSpeed = other.mPlaybackSpeed;
    }
    return *this;
}

// An unknown name throws instead of returning null. The map keeps ownership of the returned
// object.
ObjectAnimation* Animation::getObjectAnimation(const std::string& name) const
{
    auto it = mObjects.find(name);
    if (it == mObjects.end())
        throw Exception("No object animation named '" + name + "' exists in the animation.");
    return it->second.get();
}

// Returns the existing entry when the name is taken, and the object argument is then ignored. The
// optional added flag tells the two cases apart. The map owns the result.
ObjectAnimation* Animation::addObjectAnimation(const std::string& name, Base::Object* object, bool* added)
{
    auto it = mObjects.find(name);
    if (it != mObjects.end()) {
        if (added)
            *added = false;
        return it->second.get();
    }
    if (added)
        *added = true;
    RefPointer<ObjectAnimation>& slot = mObjects[name];
    slot = new ObjectAnimation(object);
    return slot.get();
}

// Applies the time as given, with no wrapping or clamping to the start and end; update does that
// before calling here.
void Animation::setCurrentTime(float time, bool smoothing, float strength, AnimationBlendMode mode)
{
    mCurrentTime = time;
    for (auto& entry : mObjects)
        entry.second->updateObject(mCurrentTime, *this, smoothing, strength, mode);
}

void Animation::update(float timeStep, float strength, AnimationBlendMode mode)
{
    float current = mCurrentTime + mPlaybackSpeed * timeStep;
    const double range = static_cast<double>(mEndTime - mStartTime);
    // A looping animation whose range is empty (end <= start) cannot wrap: it clamps instead.
    const bool wrap = mLoop && range > 0.0 && std::isfinite(range);
    // A time exactly at the end is kept, so the last frame is shown before a loop wraps. With
    // start 0 and end 2, a time of 5 wraps to 1.
    if (current > mEndTime) {
        if (wrap)
            current = static_cast<float>(mStartTime + std::fmod(static_cast<double>(current - mStartTime), range));
        else
            current = mEndTime;
    }
    // Reached by negative playback speed or time steps, and also after clamping to an end that
    // lies before the start, in which case the start wins.
    if (current < mStartTime) {
        if (wrap) {
            double r = std::fmod(static_cast<double>(current - mStartTime), range);
            // fmod keeps the sign of its first argument, so a negative remainder is lifted into
            // the range. With start 1 and end 3, a time of 0.5 gives -0.5, then 1.5, and ends at
            // 2.5.
            if (r < 0.0)
                r += range;
            current = static_cast<float>(mStartTime + r);
        } else {
            current = mStartTime;
        }
    }
    setCurrentTime(current, true, strength, mode);
}

void Animation::resetTargets()
{
    for (auto& entry : mObjects)
        entry.second->resetObject();
}

// ---------------------------------------------------------------------------------------------
// Stream form

void Animation::writeStream(Base::Stream& stream) const
{
    // The current time and playback speed are not part of the stream, so they do not survive a
    // write and read.
    WriteStream<std::string>(stream, AnimationHeader);
    WriteStream<bool>(stream, mLoop);
    WriteStream<bool>(stream, mSeamlessLoop);
    // The times are stored as the raw four bytes of each float, and readStream reads them back the
    // same way.
    stream.writeData(&mStartTime, 4);
    stream.writeData(&mEndTime, 4);
    WriteStream<int>(stream, static_cast<int>(mObjects.size()));
    for (const auto& [name, object] : mObjects) {
        WriteStream<std::string>(stream, name);
        object->writeStream(stream);
    }
}

void Animation::readStream(const Base::Stream& stream)
{
    std::string header;
    ReadStream<std::string>(stream, header);
    // Checked before any member is assigned, so a stream with another header leaves the animation
    // as it was.
    if (header != AnimationHeader)
        throw Exception("Unsupported Animation Version.");

    bool loop = false;
    bool seamless = false;
    ReadStream<bool>(stream, loop);
    ReadStream<bool>(stream, seamless);
    float start = 0.0f;
    float end = 0.0f;
    stream.readExact(&start, 4, "the animation start time");
    stream.readExact(&end, 4, "the animation end time");
    // Assigned only after the flags and both times have been read, so an exception from one of
    // those reads leaves the old values in place.
    mLoop = loop;
    mSeamlessLoop = seamless;
    mStartTime = start;
    mEndTime = end;

    int count = 0;
    ReadStream<int>(stream, count);
    for (int i = 0; i < count; ++i) {
        std::string name;
        ReadStream<std::string>(stream, name);
        RefPointer<ObjectAnimation> object(new ObjectAnimation());
        object->readStream(stream);
        // Names are filtered before use as keys, so two stored names that differ only in removed
        // characters end up as one entry, the later one winning. Entries already in the map under
        // other names stay.
        mObjects[FilterStringOnlyCharacters(name, AnimationNameCharacters)] = object;
    }
}

// ---------------------------------------------------------------------------------------------
// Copying and editing

void Animation::clone(Animation* target) const
{
    // Without this check, cloning onto itself would clear the source before it is copied.
    if (target == this)
        return;
    target->clear();
    target->mLoop = mLoop;
    target->mSeamlessLoop = mSeamlessLoop;
    target->mStartTime = mStartTime;
    target->mEndTime = mEndTime;
    target->mPlaybackSpeed = mPlaybackSpeed;
    for (const auto& [name, object] : mObjects) {
        // The copy refers to the same target object as the source, while its channels and
        // keyframes are added anew.
        ObjectAnimation* copy = target->addObjectAnimation(name, object->getObject());
        for (const auto& [channelName, channel] : object->getObjectChannels()) {
            ObjectAnimationChannel* copyChannel = copy->addChannel(channelName);
            for (const auto& entry : channel->getKeyframes()) {
                const Keyframe& k = *entry.second;
                const std::string key =
                    copyChannel->addKeyframe(k.time, k.value, k.interpolation, k.easeIn ? 1 : 0, k.easeOut ? 1 : 0);
                // addKeyframe takes no selection state, so it is carried over afterwards through
                // the returned key. copySelection depends on this.
                copyChannel->getKeyframe(key)->setSelected(k.getSelected());
            }
        }
    }
}

// Returns false and leaves both outputs untouched when there are no keyframes. Otherwise the first
// keyframe found sets both, so the caller's initial values do not matter.
bool Animation::getKeyframeRange(float& earliest, float& latest) const
{
    bool any = false;
    for (const auto& object : mObjects)
        for (const auto& channel : object.second->getObjectChannels())
            for (const auto& entry : channel.second->getKeyframes()) {
                const float t = entry.second->time;
                if (!any || t < earliest)
                    earliest = t;
                if (!any || t > latest)
                    latest = t;
                any = true;
            }
    return any;
}

void Animation::trimToKeyframes()
{
    float earliest = 0.0f;
    float latest = 0.0f;
    if (!getKeyframeRange(earliest, latest))
        return;
    // Shifts the earliest keyframe to time 0. Keyframes from 2 to 5 become 0 to 3, and the end
    // time becomes 3. The end is computed from the times measured before the move. An animation
    // without keyframes keeps its start and end.
    moveKeyframes(-earliest);
    mStartTime = 0.0f;
    mEndTime = latest - earliest;
}

void Animation::copySelection(Animation* target, bool /*unused*/) const
{
    clone(target);
    // Inverting marks the keyframes that were not selected, so the delete leaves just the original
    // selection, now unselected. With keyframes at 1, 2 and 4 and those at 1 and 4 selected, the
    // target ends up with 0 and 3.
    target->invertSelection();
    target->deleteSelectedKeyframes();
    target->trimToKeyframes();
}

void Animation::pasteSelection(const Animation* source, float offset)
{
    // Clearing the old selection first leaves the pasted keyframes as the selected ones, ready to
    // be moved or deleted together.
    setAllKeyframesSelected(false);
    for (const auto& [name, object] : source->mObjects) {
        ObjectAnimation* mine = addObjectAnimation(name, object->getObject());
        for (const auto& [channelName, channel] : object->getObjectChannels()) {
            ObjectAnimationChannel* target = mine->addChannel(channelName);
            for (const auto& entry : channel->getKeyframes()) {
                const Keyframe& k = *entry.second;
                // The offset is added to each source time, so a keyframe at 0.5 pasted with offset
                // 2 lands at 2.5. The animation's start and end times are not extended to cover
                // it.
                const std::string key = target->addKeyframe(k.time + offset, k.value, k.interpolation,
                                                            k.easeIn ? 1 : 0, k.easeOut ? 1 : 0);
                target->getKeyframe(key)->setSelected(true);
            }
        }
    }
}

void Animation::setAllKeyframesSelected(bool selected)
{
    for (auto& entry : mObjects)
        entry.second->setAllKeyframesSelected(selected);
}

void Animation::invertSelection()
{
    for (auto& entry : mObjects)
        entry.second->invertSelection();
}

void Animation::deleteSelectedKeyframes()
{
    for (auto it = mObjects.begin(); it != mObjects.end();) {
        it->second->deleteSelectedKeyframes();
        // An object left without channels is dropped from the animation. erase returns the
        // following iterator, which is why the loop header does not advance.
        if (it->second->getObjectChannels().empty())
            it = mObjects.erase(it);
        else
            ++it;
    }
}

// The vector is not cleared here; the same one is passed to each object in turn.
void Animation::getSelectedKeyframes(std::vector<RefPointer<Keyframe>>& out) const
{
    for (const auto& entry : mObjects)
        entry.second->getSelectedKeyframes(out);
}

void Animation::selectFrame(float time)
{
    for (auto& entry : mObjects)
        entry.second->selectFrame(time);
}

void Animation::moveKeyframes(float delta)
{
    for (auto& entry : mObjects)
        entry.second->moveKeyframes(delta);
}

void Animation::replaceDuplicateTimesWithSelection()
{
    for (auto& entry : mObjects)
        entry.second->replaceDuplicateTimesWithSelection();
}

void Animation::flagCacheDirty()
{
    for (auto& entry : mObjects)
        entry.second->flagCacheDirty();
}

// Takes each object's own candidate and keeps the earliest. On equal times the object that comes
// first in the map wins, and the result is null when no object has a candidate.
Keyframe* Animation::getFirstKeyframeAfter(float time) const
{
    Keyframe* best = nullptr;
    for (const auto& entry : mObjects) {
        Keyframe* k = entry.second->getFirstKeyframeAfter(time);
        if (k && (!best || k->time < best->time))
            best = k;
    }
    return best;
}

// The mirror of getFirstKeyframeAfter: the latest candidate wins, with the same handling of ties
// and of no match.
Keyframe* Animation::getLastKeyframeBefore(float time) const
{
    Keyframe* best = nullptr;
    for (const auto& entry : mObjects) {
        Keyframe* k = entry.second->getLastKeyframeBefore(time);
        if (k && (!best || k->time > best->time))
            best = k;
    }
    return best;
}

} // namespace ZylEngine::Tools
