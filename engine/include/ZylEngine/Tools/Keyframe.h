#pragma once

#include <cstdint>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Tools/Variant.h"

namespace ZylEngine::Base {
class Stream;
}

namespace ZylEngine::Tools {

/// One timed value of an animation channel.
class Keyframe : public Base::RefCounted {
public:
    enum KeyframeInterpolationType : uint32_t {
        /// Entries subdivided after this keyframe copy it (its time and value) and are never
        /// smoothed; a sample still runs in a straight line to the next keyframe.
        Straight = 0,
        /// Half-way blends; the keyframe itself is never smoothed.
        Linear = 1,
        /// Half-way blends; the keyframe itself is smoothed toward its neighbours.
        Smooth = 2,
    };

    /// Not a type: handed to ObjectAnimationChannel::addKeyframe it keeps the interpolation of
    /// an existing keyframe (and means Linear for a new one).
    static constexpr KeyframeInterpolationType UnchangedInterpolation =
        static_cast<KeyframeInterpolationType>(1000);

    Keyframe() = default;
    Keyframe(float time, const Variant& value, KeyframeInterpolationType interpolation = Smooth,
             bool easeIn = false, bool easeOut = false);
    /// A new keyframe with the time, interpolation, ease flags, value and selected mark of other.
    Keyframe(const Keyframe& other);
    Keyframe& operator=(const Keyframe& other);
    ~Keyframe() override = default;

    void setSelected(bool selected) const { mSelected = selected; }
    bool getSelected() const { return mSelected; }

    /// Time f32, interpolation u32, ease-in byte, ease-out byte, then the value in the older
    /// binary value form. Kinds without an older code throw "Unable to save value type: ".
    void writeStream(Base::Stream& stream) const;
    /// Reads the same record. A value code outside the older table leaves the value unchanged.
    void readStream(const Base::Stream& stream);

    /// Writes one value in the older binary form (type byte of the older table and payload).
    /// A unit of measure is written as an embedded serialisable object; bytes kept for a class
    /// that could not be created are written under the code they were read with.
    static void writeLegacyValue(Base::Stream& stream, const Variant& value);

    float time = 0.0f;
    KeyframeInterpolationType interpolation = Smooth;
    bool easeIn = false;
    bool easeOut = false;
    Variant value;

private:
    mutable bool mSelected = false;
};

} // namespace ZylEngine::Tools
