// A received block decoded into a typed packet.
#include <cstddef>
#include <cstdint>

#include "ZylEngine/Exception.h"
#include "ZylNetworking/Packets.h"

// Decodes each input as a packet block and encodes the resulting packet again. Packet factories
// are registered by a static initialiser, hence once, before the first decode. The caller owns the
// packet that createPacket returns and deletes it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool registered = [] {
        ZylNetworking::registerAuthenticationPacketFactories();
        ZylNetworking::registerMiscPacketFactories();
        return true;
    }();
    (void)registered;
    ZylEngine::Tools::Buffer block;
    block.setCopy(data, static_cast<unsigned int>(size));
    try {
        ZylNetworking::Packet* packet = ZylNetworking::PacketManager::Get().createPacket(block);
        ZylEngine::Tools::Buffer out;
        packet->writeBuffer(out);
        delete packet;
    } catch (const ZylEngine::Exception&) {
    }
    return 0;
}
