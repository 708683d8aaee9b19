#pragma once

#include <map>
#include <string>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Base/Stream.h"

namespace ZylAudio {

/// A decoder of one audio stream into PCM. The codec keeps the stream given to `prepare`
/// without a reference: the caller keeps it alive while the codec decodes.
class AudioCodec : public ZylEngine::Base::RefCounted {
public:
    using FactoryFunction = AudioCodec* (*)();
    using FactoryMap = std::map<std::string, FactoryFunction>;

    AudioCodec() = default;
    AudioCodec(const AudioCodec&) = delete;
    AudioCodec& operator=(const AudioCodec&) = delete;
    ~AudioCodec() override = default;

    /// Reads the header and readies decoding; throws on a stream the codec does not accept.
    virtual void prepare(ZylEngine::Base::Stream* stream) {}
    virtual int getChannels() const { return 0; }
    /// Bits per sample of the decoded output.
    virtual int getBitRate() const { return 0; }
    virtual int getSampleRate() const { return 0; }
    /// Writes at most maxBytes bytes of PCM; the count written, 0 at the end, negative on an error.
    virtual int decode(int maxBytes, char* out) { return 0; }
    /// Back to the first sample.
    virtual void reset() {}

    /// Registers the factory under a lower-case file extension, replacing an earlier one.
    static void addFactory(const std::string& extension, FactoryFunction factory);
    static FactoryMap& getFactories();
    /// A new codec for the extension; throws when no codec is registered for it.
    static AudioCodec* create(const std::string& extension);
};

} // namespace ZylAudio
