#include "ZylNetworking/ZylNetworking.h"

#include <new>

#include "ZylEngine/Tools/ValueMap.h"

namespace ZylNetworking {

namespace {
const char* const Description = "Provides networking for the Zyl Engine.";
const char* const Version = "0.1.0";
const char* const Author = "Halvern Inc";
// Mended: the extension answered to the graphics library's name, so a lookup of "ZylGraphics"
// could hand out this object and "ZylNetworking" found nothing.
const char* const Name = "ZylNetworking";
} // namespace

void ZylNetworkingExtension::initialize(ZylEngine::Core&, const ZylEngine::Tools::ValueMap&) {}
void ZylNetworkingExtension::shutdown(ZylEngine::Core&) {}
const char* ZylNetworkingExtension::getDescription() const { return Description; }
const char* ZylNetworkingExtension::getVersion() const { return Version; }
const char* ZylNetworkingExtension::getAuthor() const { return Author; }
const char* ZylNetworkingExtension::getName() const { return Name; }

void ZylNetworkingLibrary_Initialize(ZylEngine::Core& core)
{
    ZylEngine::Tools::RefPointer<ZylNetworkingExtension> extension(new ZylNetworkingExtension);
    ZylEngine::Tools::ValueMap values;
    extension->initialize(core, values);
}

} // namespace ZylNetworking

// Sockets need no start-up call on this platform; every send passes MSG_NOSIGNAL, so a peer that
// resets the connection never raises SIGPIPE.
extern "C" __attribute__((visibility("default"))) ZylEngine::Base::Extension* ZylCreatePlugin()
{
    return new (std::nothrow) ZylNetworking::ZylNetworkingExtension;
}
