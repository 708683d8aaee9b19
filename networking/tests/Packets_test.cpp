/*
 * Checks the byte layout of network packets and their way back through PacketManager. A packet is
 * written to a Buffer and compared as hex, or a Buffer goes to createPacket, which picks a factory
 * by the leading 16-bit id and returns the packet or throws. The factories sit in the manager that
 * Get() returns, so a registration made in one test lasts into later ones in the same process.
 */
#include <gtest/gtest.h>

#include "support/NetTestSupport.h"
#include "ZylEngine/Exception.h"
#include "ZylNetworking/Packets.h"

using namespace ZylNetworking;
using ZylEngine::Tools::Buffer;

namespace {

std::string bytesOf(const Buffer& b)
{
    return NetTest::hexBytes(std::string(reinterpret_cast<const char*>(b.get()), b.getSize()));
}

// The length comes from the string, so zero bytes survive only if the caller built it with an
// explicit size.
Buffer blockOf(const std::string& bytes)
{
    Buffer b;
    b.setCopy(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned int>(bytes.size()));
    return b;
}

// A block that decodes yields "(no exception)", which matches no expected message, and its packet
// is freed.
std::string messageOf(Buffer& block)
{
    try {
        delete PacketManager::Get().createPacket(block);
    } catch (const ZylEngine::Exception& e) {
        return e.getMessage();
    }
    return "(no exception)";
}

} // namespace

TEST(Packets, WrittenBlocks)
{
    Buffer out;
    PingPacket ping;
    ping.time = 2.0;
    ping.writeBuffer(out);
    // Low byte first: 1A 27 is 0x271A, or 10010, then the eight bytes of the double 2.0.
    EXPECT_EQ(bytesOf(out), "1A 27 00 00 00 00 00 00 00 40");

    ServerLoginPacketResponse response;
    response.flag = true;
    response.text = "AB";
    response.writeBuffer(out);
    // The same buffer is reused, and only the new packet's bytes are expected. The text is
    // preceded by its four-byte length, here 2.
    EXPECT_EQ(bytesOf(out), "02 00 01 02 00 00 00 41 42");

    PongPacket pong;
    EXPECT_EQ(pong.getPacketType(), 10011);
    DisconnectPacket bye;
    bye.reason = "x";
    bye.writeBuffer(out);
    EXPECT_EQ(bytesOf(out), "10 27 01 00 00 00 78");
}

TEST(Packets, DecodeThroughTheManager)
{
    registerAuthenticationPacketFactories(); // the manager is created on first use
    registerMiscPacketFactories();

    ClientLoginPacket login;
    login.firstText = "user";
    login.secondText = "pw";
    login.thirdText = "v1";
    login.flag = true;
    login.extraText = "extra";
    Buffer block;
    login.writeBuffer(block);
    Packet* decoded = PacketManager::Get().createPacket(block);
    ASSERT_NE(decoded, nullptr);
    auto* back = dynamic_cast<ClientLoginPacket*>(decoded);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->firstText, "user");
    EXPECT_EQ(back->extraText, "extra");
    EXPECT_TRUE(back->flag);
    delete decoded;

    // A block that ends right after the flag leaves the extra text empty.
    Buffer shortBlock = blockOf(std::string("\x01\x00", 2) + std::string("\0\0\0\0", 4) + std::string("\0\0\0\0", 4) +
                                std::string("\0\0\0\0", 4) + "\x01");
    // Fifteen bytes: id 1, three zero text lengths and the flag.
    Packet* p = PacketManager::Get().createPacket(shortBlock);
    EXPECT_EQ(dynamic_cast<ClientLoginPacket*>(p)->extraText, "");
    delete p;
}

TEST(Packets, DecodeErrors)
{
    registerMiscPacketFactories();
    registerAuthenticationPacketFactories();
    struct Case {
        std::string bytes;
        std::string message;
    };
    // The first length, 01 08 00 00, is 2049 and its text is really there, so the size limit
    // refuses it, not a shortage of bytes. The last claims 5 characters but holds 2.
    const Case cases[] = {
        {std::string("\x10\x27", 2) + std::string("\x01\x08\x00\x00", 4) + std::string(2049, 'r'),
         "Error Decoding Packet (Type: 10000).  Error: Exception in ReadStream<String> - String exceeds max allowable "
         "size."},
        {std::string("\x07\x00", 2), "Error Decoding Packet (Type: 7).  Error: Invalid Packet Type"},
        {std::string("\x1A", 1), "Cannot decode packet, packet does not contain a valid packet id."},
        {std::string("\x1A\x27\x00\x00", 4), "Error Decoding Packet (Type: 10010).  Error: "},
        {std::string("\x02\x00\x01\x05\x00\x00\x00" "AB", 9), "Error Decoding Packet (Type: 2).  Error: "},
    };
    for (const Case& c : cases) {
        Buffer block = blockOf(c.bytes);
        // Matches only the start, so cases ending in "Error: " leave the reason open.
        EXPECT_EQ(messageOf(block).rfind(c.message, 0), 0u) << messageOf(block);
    }
}

TEST(Packets, PeekAndReplaceFactories)
{
    Buffer block = blockOf(std::string("\x11\x27", 2));
    EXPECT_EQ(PacketManager::Get().peekPacketType(block), 10001);
    Buffer one = blockOf("x");
    EXPECT_THROW(PacketManager::Get().peekPacketType(one), ZylEngine::Exception);
    // A second registration for an id replaces the first, so 10010 now builds a PongPacket.
    PacketManager::Get().addPacketFactory(10010, &PongPacket::create);
    Packet* p = PacketManager::Get().createPacket(static_cast<uint16_t>(10010));
    EXPECT_EQ(p->getPacketType(), 10011);
    delete p;
    // Restores the ping factory for tests that run later.
    PacketManager::Get().addPacketFactory(10010, &PingPacket::create);
}
