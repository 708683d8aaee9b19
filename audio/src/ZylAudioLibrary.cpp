/*
 * Registers an audio service with an engine core. A host can obtain the extension object through
 * the C entry point, or call the library function, which runs the same `initialize` on an
 * extension of its own.
 */
#include "ZylAudio/AudioService.h"
#include "ZylAudio/ZylAudioExtension.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Tools/RefPointer.h"

namespace ZylAudio {

void ZylAudioExtension::initialize(ZylEngine::Core& core, const ZylEngine::Tools::ValueMap&)
{
    // Initialised before it is registered, so a failing back-end leaves no service behind.
    ZylEngine::Tools::RefPointer<AudioService> service(new AudioService());
    service->initialize(core);
    core.addService("AudioService", service);
}

const char* ZylAudioExtension::getDescription() const
{
    return "Audio service, music mixer and playlists, and the back-end and codec interfaces.";
}
const char* ZylAudioExtension::getVersion() const { return "1.0.0"; }
const char* ZylAudioExtension::getAuthor() const { return "Halvern Inc"; }
const char* ZylAudioExtension::getName() const { return "ZylAudio"; }

void ZylAudioLibrary_Initialize(ZylEngine::Core& core)
{
    ZylEngine::Tools::RefPointer<ZylAudioExtension> extension(new ZylAudioExtension());
    // `initialize` ignores its settings, so an empty map is enough; the local reference to the
    // extension ends on return.
    extension->initialize(core, ZylEngine::Tools::ValueMap());
}

} // namespace ZylAudio

// C linkage keeps the symbol unmangled for lookup by name. The raw pointer passes to the caller
// with no reference held here.
extern "C" ZylEngine::Base::Extension* ZylCreatePlugin() { return new ZylAudio::ZylAudioExtension(); }
