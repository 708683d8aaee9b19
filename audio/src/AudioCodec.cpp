/*
 * Maps file extensions to codec factories for the whole process; registering an extension again
 * replaces its factory.
 */
#include "ZylAudio/AudioCodec.h"

#include "ZylEngine/Exception.h"

namespace ZylAudio {

AudioCodec::FactoryMap& AudioCodec::getFactories()
{
    // Built on first use, so registration works even during static initialisation.
    static FactoryMap factories;
    return factories;
}

void AudioCodec::addFactory(const std::string& extension, FactoryFunction factory)
{
    getFactories()[extension] = factory;
}

AudioCodec* AudioCodec::create(const std::string& extension)
{
    auto it = getFactories().find(extension);
    if (it == getFactories().end() || !it->second)
        throw ZylEngine::Exception("No audio codec is registered for the extension '" + extension + "'.");
    return it->second();
}

} // namespace ZylAudio
