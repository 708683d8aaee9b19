#pragma once

#include <atomic>
#include <string>

#include "ZylAudio/AudioInstance.h"
#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Tools/RefPointer.h"

namespace ZylOpenALAudio {

class OpenALAudioSystem;
class OpenALStreamer;

/// One OpenAL source playing a whole decoded buffer or a stream refilled by the stream thread.
class OpenALAudioInstance : public ZylAudio::AudioInstance {
public:
    /// Throws "Unable to create audio source" when OpenAL gives no source.
    explicit OpenALAudioInstance(OpenALAudioSystem* system);
    ~OpenALAudioInstance() override;

    void setRange(float nearDistance, float farDistance) override;
    void setBuffer(ZylAudio::AudioBuffer* buffer) override;
    ZylAudio::AudioBuffer* getBuffer() const override { return mBuffer.get(); }
    void setGain(float gain) override;
    void setPitch(float pitch) override;
    /// Opens the resource file and streams it; every failure becomes "Error while opening
    /// audio stream from file <path>: <reason>".
    void setStream(const std::string& path) override;
    void setPosition(const ZylEngine::Math::Vector3& position) override;
    void setDirection(const ZylEngine::Math::Vector3& direction) override;
    void setVelocity(const ZylEngine::Math::Vector3& velocity) override;
    void setLooping(bool looping) override;
    bool getPlaying() const override;
    float getLength() const override;
    float getStreamPosition() const override;
    void pause() override;
    void play() override;
    void stop() override;
    /// Streams from a stream the caller keeps alive, decoded by the codec of the extension.
    virtual void setStream(ZylEngine::Base::Stream* stream, const std::string& extension);

    unsigned int getID() const { return mSource; }
    bool getLooping() const { return mLooping.load(); }
    OpenALStreamer* getStreamer() const { return mStreamer.get(); }

    /// Called by the back-end's teardown: stops and deletes the source while the context lives.
    void detach();

protected:
    void close();

private:
    void report(const char* text) const;

    ZylEngine::Tools::RefPointer<OpenALStreamer> mStreamer;
    ZylEngine::Tools::RefPointer<ZylEngine::Base::Stream> mStream;
    std::atomic<bool> mLooping{false};
    unsigned int mSource = 0;
    OpenALAudioSystem* mSystem = nullptr;
};

} // namespace ZylOpenALAudio
