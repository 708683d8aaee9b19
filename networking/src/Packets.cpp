/*
 * Turns packet objects into byte blocks and back. A block starts with a two-byte type id, followed
 * by the packet's fields in a fixed order with no field tags, so each writeBuffer and its
 * readBuffer must change together. On the way in, the manager peeks at the id, asks the factory
 * registered under it for an empty packet and lets that packet read the block. The register
 * functions must run before blocks of their types can be decoded.
 */
#include "ZylNetworking/Packets.h"

#include <new>

#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Tools/RefPointer.h"

namespace ZylNetworking {

using ZylEngine::IO::MemoryStream;
using ZylEngine::Tools::Buffer;

namespace {

// Low byte first whatever the host's byte order: 10010 (0x271A) goes out as 0x1A, 0x27, which
// peekPacketType puts back together as 26 + 39 * 256.
void writeU16(MemoryStream& s, uint16_t v)
{
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    s.writeData(b, 2);
}

void writeText(MemoryStream& s, const std::string& text)
{
    ZylEngine::WriteStream<std::string>(s, text);
}

void writeFlag(MemoryStream& s, bool flag)
{
    const unsigned char b = flag ? 1 : 0;
    s.writeData(&b, 1);
}

// Copies the bytes out because the stream is a local of the calling writeBuffer and ends with it.
void finish(MemoryStream& s, Buffer& out)
{
    out.setCopy(reinterpret_cast<const unsigned char*>(s.getData()), static_cast<unsigned int>(s.getSize()));
}

// A reader over a block; a field cut short by the end of the block throws instead of reading past it.
struct BlockReader {
    explicit BlockReader(const Buffer& in) : stream(in.get(), static_cast<long>(in.getSize()))
    {
        // Steps over the type id, which createPacket has already used to choose the packet class.
        unsigned char skip[2];
        stream.readData(skip, 2);
    }
    std::string text(uint32_t limit)
    {
        std::string value;
        ZylEngine::ReadStream<std::string>(stream, value, limit);
        return value;
    }
    bool flag()
    {
        unsigned char b = 0;
        stream.readExact(&b, 1, "a flag");
        return b != 0;
    }
    double time()
    {
        double value = 0;
        // The eight bytes are the double's in-memory form, as TimePacket::writeBuffer wrote them,
        // so both ends must share its representation and byte order.
        stream.readExact(&value, 8, "a time");
        return value;
    }
    MemoryStream stream;
};

template <class T>
Packet* make()
{
    // A failed allocation gives null instead of std::bad_alloc; createPacket(Buffer&) turns that
    // null into an exception.
    return new (std::nothrow) T;
}

} // namespace

Packet* ClientLoginPacket::create() { return make<ClientLoginPacket>(); }
Packet* ServerLoginPacketResponse::create() { return make<ServerLoginPacketResponse>(); }
Packet* DisconnectPacket::create() { return make<DisconnectPacket>(); }
Packet* PingPacket::create() { return make<PingPacket>(); }
Packet* PongPacket::create() { return make<PongPacket>(); }

void ClientLoginPacket::writeBuffer(Buffer& out)
{
    MemoryStream s;
    writeU16(s, getPacketType());
    writeText(s, firstText);
    writeText(s, secondText);
    writeText(s, thirdText);
    writeFlag(s, flag);
    writeText(s, extraText);
    finish(s, out);
}

void ClientLoginPacket::readBuffer(const Buffer& in)
{
    BlockReader r(in);
    // The limits are passed only on reading; writeBuffer does not check lengths against them.
    firstText = r.text(32);
    secondText = r.text(32);
    thirdText = r.text(33);
    flag = r.flag();
    // The last text is optional: a block that ends after the flag is accepted and leaves extraText
    // as it was.
    if (!r.stream.getEndOfStream())
        extraText = r.text(10000000);
}

void ServerLoginPacketResponse::writeBuffer(Buffer& out)
{
    MemoryStream s;
    writeU16(s, getPacketType());
    writeFlag(s, flag);
    writeText(s, text);
    finish(s, out);
}

void ServerLoginPacketResponse::readBuffer(const Buffer& in)
{
    BlockReader r(in);
    flag = r.flag();
    text = r.text(33);
}

void DisconnectPacket::writeBuffer(Buffer& out)
{
    MemoryStream s;
    writeU16(s, getPacketType());
    writeText(s, reason);
    finish(s, out);
}

void DisconnectPacket::readBuffer(const Buffer& in)
{
    BlockReader r(in);
    reason = r.text(2048);
}

void TimePacket::writeBuffer(Buffer& out)
{
    MemoryStream s;
    writeU16(s, getPacketType());
    s.writeData(&time, 8);
    finish(s, out);
}

void TimePacket::readBuffer(const Buffer& in)
{
    BlockReader r(in);
    time = r.time();
}

PacketManager* PacketManager::mPtr = nullptr;

PacketManager::PacketManager()
{
    mPtr = this;
}

PacketManager::~PacketManager()
{
    // A manager constructed later may have taken over mPtr, and destroying the older one must not
    // clear it.
    if (mPtr == this)
        mPtr = nullptr;
}

PacketManager& PacketManager::Get()
{
    // Mended: nothing constructed a manager, so the first use dereferenced a null instance.
    if (!mPtr) {
        static ZylEngine::Tools::RefPointer<PacketManager> instance;
        // The constructor sets mPtr, so the return below works; the static RefPointer holds the
        // reference. A manager constructed elsewhere beforehand is used instead.
        instance = new PacketManager;
    }
    return *mPtr;
}

void PacketManager::addPacketFactory(int typeId, PacketFactoryFunction factory)
{
    // Registering an id again replaces its factory. Ids have to fit in the two bytes a block
    // carries.
    mFactories[typeId] = factory;
}

Packet* PacketManager::createPacket(uint16_t typeId)
{
    auto it = mFactories.find(typeId);
    if (it == mFactories.end() || !it->second)
        throw ZylEngine::Exception("Invalid Packet Type");
    return it->second();
}

int16_t PacketManager::peekPacketType(Buffer& block)
{
    if (block.getSize() < 2)
        throw ZylEngine::Exception("Cannot decode packet, packet does not contain a valid packet id.");
    // Ids above 32767 come back negative, so callers cast to uint16_t: 40000 returns as -25536 and
    // the cast restores it.
    return static_cast<int16_t>(block.get()[0] | block.get()[1] << 8);
}

Packet* PacketManager::createPacket(Buffer& block)
{
    // Done outside the try, so a block that is too short throws its own message without the type
    // prefix added below.
    const uint16_t typeId = static_cast<uint16_t>(peekPacketType(block));
    Packet* packet = nullptr;
    try {
        packet = createPacket(typeId);
        if (!packet)
            throw ZylEngine::Exception("Invalid Packet Type");
        packet->readBuffer(block);
    } catch (const ZylEngine::Exception& e) {
        delete packet; // never reached the caller, which owns packets only once they are returned
        throw ZylEngine::Exception("Error Decoding Packet (Type: " + std::to_string(typeId) +
                                   ").  Error: " + e.getMessage());
    } catch (...) {
        delete packet;
        throw;
    }
    return packet;
}

void registerAuthenticationPacketFactories()
{
    // Each id must equal what the class's getPacketType writes, or its blocks are decoded as
    // another type or refused.
    PacketManager::Get().addPacketFactory(1, &ClientLoginPacket::create);
    PacketManager::Get().addPacketFactory(2, &ServerLoginPacketResponse::create);
}

void registerMiscPacketFactories()
{
    PacketManager::Get().addPacketFactory(10000, &DisconnectPacket::create);
    PacketManager::Get().addPacketFactory(10010, &PingPacket::create);
    PacketManager::Get().addPacketFactory(10011, &PongPacket::create);
}

} // namespace ZylNetworking
