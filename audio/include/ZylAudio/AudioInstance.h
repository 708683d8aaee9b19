/*
 * Gives back-ends a common interface for one sound source, with defaults that let them override
 * only part of it. The attached buffer is the only state kept here: `setBuffer` stores it and
 * `getBuffer` hands it back as a plain pointer. Gain, placement and playback calls are dropped,
 * and the length and position queries answer 0.
 */
#pragma once

#include <string>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylAudio/AudioBuffer.h"

namespace ZylAudio {

/// One playing sound source of a back-end. The base class does nothing and reports
/// nothing playing; back-ends override what they support.
class AudioInstance : public ZylEngine::Base::RefCounted {
public:
    AudioInstance() = default;
    AudioInstance(const AudioInstance&) = delete;
    AudioInstance& operator=(const AudioInstance&) = delete;
    ~AudioInstance() override = default;

    virtual void setRange(float nearDistance, float farDistance) {}
    virtual void setBuffer(AudioBuffer* buffer) { mBuffer = buffer; }
    virtual AudioBuffer* getBuffer() const { return mBuffer.get(); }
    virtual void setGain(float gain) {}
    virtual void setPitch(float pitch) {}
    virtual void setStream(const std::string& path) {}
    virtual void setPosition(const ZylEngine::Math::Vector3& position) {}
    virtual void setDirection(const ZylEngine::Math::Vector3& direction) {}
    virtual void setVelocity(const ZylEngine::Math::Vector3& velocity) {}
    virtual void setLooping(bool looping) {}
    virtual bool getPlaying() const { return false; }
    virtual float getLength() const { return 0.0f; }
    virtual float getStreamPosition() const { return 0.0f; }
    virtual void pause() {}
    virtual void play() {}
    virtual void stop() {}

protected:
    // Shares ownership, so the buffer outlives its other holders while this instance uses it; null
    // until `setBuffer` is called.
    ZylEngine::Tools::RefPointer<AudioBuffer> mBuffer;
};

} // namespace ZylAudio
