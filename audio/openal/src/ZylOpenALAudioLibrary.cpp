/*
 * Connects the OpenAL back-end to the engine. Initialising puts a factory under "OpenAL" in the
 * audio system's map and registers OpenALAudioBuffer with the class factory as "AudioBuffer". Only
 * the factory's address is stored, so no audio system exists until AudioSystem::create is called.
 */
#include "ZylEngine/Core.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylOpenALAudio/OpenALAudioBuffer.h"
#include "ZylOpenALAudio/OpenALAudioSystem.h"
#include "ZylOpenALAudio/ZylOpenALAudioExtension.h"

namespace ZylOpenALAudio {

void ZylOpenALAudioExtension::initialize(ZylEngine::Core& core, const ZylEngine::Tools::ValueMap&)
{
    core.log("Initializing OpenAL Audio Library.", ZylEngine::Services::Event);
    // The key must match the name AudioService::initialize asks for, or creation throws there.
    ZylAudio::AudioSystem::addFactory("OpenAL", &OpenALAudioSystem::factory);
    core.log("   Registering Class Factories...", ZylEngine::Services::Event);
    ZylEngine::Services::ClassFactory::Get().addClass<OpenALAudioBuffer>("AudioBuffer", "RefCounted");
}

const char* ZylOpenALAudioExtension::getDescription() const
{
    return "Audio back-end on OpenAL: sources, buffers and streaming.";
}
const char* ZylOpenALAudioExtension::getVersion() const { return "1.0.0"; }
const char* ZylOpenALAudioExtension::getAuthor() const { return "Halvern Inc"; }
const char* ZylOpenALAudioExtension::getName() const { return "ZylOpenALAudio"; }

void OpenALAudioLibrary_Initialize(ZylEngine::Core& core)
{
    ZylEngine::Tools::RefPointer<ZylOpenALAudioExtension> extension(new ZylOpenALAudioExtension());
    extension->initialize(core, ZylEngine::Tools::ValueMap());
}

} // namespace ZylOpenALAudio

// The C linkage keeps the symbol unmangled so that it can be looked up by name.
extern "C" ZylEngine::Base::Extension* ZylCreatePlugin() { return new ZylOpenALAudio::ZylOpenALAudioExtension(); }
