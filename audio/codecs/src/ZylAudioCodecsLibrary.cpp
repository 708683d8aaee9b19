/*
 * Makes WAV and Ogg Vorbis decoding available by storing one factory per file extension in the map
 * that `AudioCodec::create` searches. The library entry does this at once through a temporary
 * extension object, while `ZylCreatePlugin` only returns a new extension, whose `initialize` its
 * caller still has to run.
 */
#include "ZylAudio/AudioCodec.h"
#include "ZylAudioCodecs/OggAudioCodec.h"
#include "ZylAudioCodecs/WAVAudioCodec.h"
#include "ZylAudioCodecs/ZylAudioCodecsExtension.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Tools/RefPointer.h"

namespace ZylAudioCodecs {

void ZylAudioCodecsExtension::initialize(ZylEngine::Core& core, const ZylEngine::Tools::ValueMap&)
{
    core.log("Initializing AudioCodecs Library.", ZylEngine::Services::Event);
    ZylAudio::AudioCodec::addFactory("ogg", &OggAudioCodec::create);
    ZylAudio::AudioCodec::addFactory("wav", &WAVAudioCodec::create);
}

const char* ZylAudioCodecsExtension::getDescription() const { return "WAV and Ogg Vorbis audio decoders."; }
const char* ZylAudioCodecsExtension::getVersion() const { return "1.0.0"; }
const char* ZylAudioCodecsExtension::getAuthor() const { return "Halvern Inc"; }
const char* ZylAudioCodecsExtension::getName() const { return "ZylAudioCodecs"; }

void ZylAudioCodecsLibrary_Initialize(ZylEngine::Core& core)
{
    // The extension can go when this function returns, because the map holds plain function
    // pointers.
    ZylEngine::Tools::RefPointer<ZylAudioCodecsExtension> extension(new ZylAudioCodecsExtension());
    extension->initialize(core, ZylEngine::Tools::ValueMap());
}

} // namespace ZylAudioCodecs

extern "C" ZylEngine::Base::Extension* ZylCreatePlugin() { return new ZylAudioCodecs::ZylAudioCodecsExtension(); }
