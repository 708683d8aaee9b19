/*
 * Defines typed packets and the manager that creates them by type id. A concrete packet supplies
 * its id, its field encoding and a static create() that serves as its factory. The manager maps
 * ids to those factories, so received bytes can select the class to build.
 */
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Tools/Buffer.h"

namespace ZylNetworking {

/// A typed packet: [u16 type id][fields], little-endian.
class Packet : public ZylEngine::Base::RefCounted {
public:
    ~Packet() override = default;
    // Writing and reading must agree on the fields and their order, since a block carries no field
    // names.
    virtual void writeBuffer(ZylEngine::Tools::Buffer& out) = 0;
    virtual void readBuffer(const ZylEngine::Tools::Buffer& in) = 0;
    // Must be unique per class, because the manager keeps one factory for an id.
    virtual uint16_t getPacketType() = 0;
};

class ClientLoginPacket : public Packet {
public:
    // Static, so its address fits PacketFactoryFunction; a member function that needs an object
    // would not.
    static Packet* create();
    void writeBuffer(ZylEngine::Tools::Buffer& out) override;
    void readBuffer(const ZylEngine::Tools::Buffer& in) override;
    uint16_t getPacketType() override { return 1; }

    std::string firstText;
    std::string secondText;
    std::string thirdText;
    bool flag = false;
    std::string extraText;
};

class ServerLoginPacketResponse : public Packet {
public:
    static Packet* create();
    void writeBuffer(ZylEngine::Tools::Buffer& out) override;
    void readBuffer(const ZylEngine::Tools::Buffer& in) override;
    uint16_t getPacketType() override { return 2; }

    bool flag = false;
    std::string text;
};

class DisconnectPacket : public Packet {
public:
    static Packet* create();
    void writeBuffer(ZylEngine::Tools::Buffer& out) override;
    void readBuffer(const ZylEngine::Tools::Buffer& in) override;
    uint16_t getPacketType() override { return 10000; }

    std::string reason;
};

/// Ping and pong share their block: one double.
class TimePacket : public Packet {
public:
    // The type id stays pure virtual here, so this class cannot be created itself. Ping and pong
    // inherit this encoding, and changing it changes both.
    void writeBuffer(ZylEngine::Tools::Buffer& out) override;
    void readBuffer(const ZylEngine::Tools::Buffer& in) override;

    double time = 0.0;
};

class PingPacket : public TimePacket {
public:
    static Packet* create();
    uint16_t getPacketType() override { return 10010; }
};

class PongPacket : public TimePacket {
public:
    static Packet* create();
    uint16_t getPacketType() override { return 10011; }
};

using PacketFactoryFunction = Packet* (*)();

class PacketManager : public ZylEngine::Base::RefCounted {
public:
    PacketManager();
    // A copy gets its own factory table, so factories added later to one manager do not appear in
    // the other.
    PacketManager(const PacketManager&) = default;
    PacketManager& operator=(const PacketManager&) = default;
    ~PacketManager() override;

    /// The process's manager, created on first use.
    static PacketManager& Get();

    void addPacketFactory(int typeId, PacketFactoryFunction factory);
    Packet* createPacket(uint16_t typeId);
    Packet* createPacket(ZylEngine::Tools::Buffer& block);
    // The signed result can represent ids only up to 32767; the highest id declared here is 10011.
    int16_t peekPacketType(ZylEngine::Tools::Buffer& block);

    static PacketManager* mPtr;

private:
    std::map<int, PacketFactoryFunction> mFactories;
};

void registerAuthenticationPacketFactories();
void registerMiscPacketFactories();

} // namespace ZylNetworking
