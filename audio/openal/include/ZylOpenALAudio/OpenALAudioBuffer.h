#pragma once

#include <string>

#include "ZylAudio/AudioBuffer.h"
#include "ZylEngine/Tools/ValueMap.h"

namespace ZylOpenALAudio {

class OpenALAudioSystem;

/// A decoded sound in one OpenAL buffer, made by the class factory as "AudioBuffer" on the
/// current OpenAL back-end. Without a back-end its buffer name is 0 and it holds no sound.
class OpenALAudioBuffer : public ZylAudio::AudioBuffer {
public:
    OpenALAudioBuffer();
    ~OpenALAudioBuffer() override;

    static void* factory(const ZylEngine::Tools::ValueMap& values);

    std::string getClassName() const override { return "AudioBuffer"; }
    /// Maps (channels, bits) to an OpenAL format; any pair but 1 or 2 channels of 8 or 16 bits
    /// throws "Invalid sound format". The length becomes size / bytes per second.
    void setData(const void* data, int size, int channels, int bitsPerSample, int sampleRate) override;
    virtual std::string getType() const { return "AudioBuffer"; }

    unsigned int getID() const { return mID; }

    /// Called by the back-end's teardown: deletes the OpenAL buffer while the context lives.
    void detach();

private:
    unsigned int mID = 0;
    OpenALAudioSystem* mSystem = nullptr;
};

/// The OpenAL format and the bytes per second of a channel count and sample width; false
/// for a pair OpenAL cannot play.
bool getOpenALFormat(int channels, int bitsPerSample, int sampleRate, int& format, int& bytesPerSecond);

} // namespace ZylOpenALAudio
