#pragma once

#include <map>
#include <string>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Math/Vector3.h"

namespace ZylAudio {

class AudioInstance;
class AudioBuffer;

/// One audio back-end: the listener, the making of playing instances and the two global
/// volumes. Back-ends are found by name in a factory map that the back-end libraries fill
/// at start-up ("OpenAL").
class AudioSystem : public ZylEngine::Base::RefCounted {
public:
    using FactoryFunction = AudioSystem* (*)();
    using FactoryMap = std::map<std::string, FactoryFunction>;

    /// Both global volumes start at 2.0; the new back-end becomes the one `Get` returns.
    AudioSystem();
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;
    /// Mended: `Get` no longer answers a back-end that is gone; it is cleared here.
    ~AudioSystem() override;

    virtual void setListenerPosition(const ZylEngine::Math::Vector3& position) {}
    virtual void setListenerDirection(const ZylEngine::Math::Vector3& direction) {}
    virtual void setListenerVelocity(const ZylEngine::Math::Vector3& velocity) {}
    virtual AudioInstance* createAudioInstance() { return nullptr; }
    /// Buffers are made by the class factory as resources; the base makes none.
    virtual AudioBuffer* createAudioBuffer() { return nullptr; }
    virtual void update(float seconds) {}
    /// Opens a batch of changes to the sources: what is changed until the matching `commitBatch`
    /// reaches the mix together, in one mixing period, however long the caller takes between the
    /// calls. Batches nest; the outermost commit applies them. A back-end that cannot hold changes
    /// back applies each as it is made (the base does).
    virtual void beginBatch() {}
    virtual void commitBatch() {}

    /// Holds a batch open for its lifetime; on a null back-end it does nothing.
    class Batch {
    public:
        explicit Batch(AudioSystem* system) : mSystem(system)
        {
            if (mSystem)
                mSystem->beginBatch();
        }
        ~Batch()
        {
            if (mSystem)
                mSystem->commitBatch();
        }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        AudioSystem* mSystem;
    };
    virtual void setGlobalMusicVolume(float volume) { mGlobalMusicVolume = volume; }
    virtual float getGlobalMusicVolume() const { return mGlobalMusicVolume; }
    virtual void setGlobalSoundVolume(float volume) { mGlobalSoundVolume = volume; }
    virtual float getGlobalSoundVolume() const { return mGlobalSoundVolume; }

    /// The most recently constructed back-end that still exists; throws when there is none.
    static AudioSystem& Get();
    /// The same, or null.
    static AudioSystem* GetPointer();

    /// Stores the factory under the name, replacing an earlier one.
    static void addFactory(const std::string& name, FactoryFunction factory);
    static FactoryMap& getFactories();
    /// A new back-end from the factory under the name; throws when none is registered.
    static AudioSystem* create(const std::string& name);

protected:
    float mGlobalMusicVolume = 2.0f;
    float mGlobalSoundVolume = 2.0f;
};

} // namespace ZylAudio
