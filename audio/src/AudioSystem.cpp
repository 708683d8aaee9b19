/*
 * Creates audio back-ends by name and tracks the current one, which is the last constructed. Get
 * throws when there is none, while GetPointer returns null.
 */
#include "ZylAudio/AudioSystem.h"

#include <atomic>

#include "ZylEngine/Exception.h"

namespace ZylAudio {

namespace {
std::atomic<AudioSystem*> sCurrent{nullptr};
}

AudioSystem::AudioSystem() { sCurrent.store(this); }

AudioSystem::~AudioSystem()
{
    AudioSystem* self = this;
    // Takes effect only if this system is still the current one; a newer system stays registered.
    sCurrent.compare_exchange_strong(self, nullptr);
}

AudioSystem& AudioSystem::Get()
{
    AudioSystem* current = sCurrent.load();
    if (!current)
        throw ZylEngine::Exception("No audio system exists.");
    return *current;
}

AudioSystem* AudioSystem::GetPointer() { return sCurrent.load(); }

AudioSystem::FactoryMap& AudioSystem::getFactories()
{
    static FactoryMap factories;
    return factories;
}

void AudioSystem::addFactory(const std::string& name, FactoryFunction factory) { getFactories()[name] = factory; }

AudioSystem* AudioSystem::create(const std::string& name)
{
    auto it = getFactories().find(name);
    // A name registered with a null factory counts as unregistered.
    if (it == getFactories().end() || !it->second)
        throw ZylEngine::Exception("No audio system is registered under the name " + name + ".");
    return it->second();
}

} // namespace ZylAudio
