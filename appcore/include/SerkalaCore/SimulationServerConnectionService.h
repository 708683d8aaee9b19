#pragma once

#include <string>

#include "ZylEngine/Base/Service.h"
#include "ZylEngine/Platform/Timer.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylNetworking/NetSocket.h"
#include "ZylNetworking/PacketWriter.h"
#include "ZylNetworking/ServerConnectionService.h"

namespace Serkala {

/// The login on a worker is the networking library's: it opens the socket, sends
/// "Authorization.Login", waits for "Authorization.LoginResponse" and closes the socket again
/// when the login fails.
using ConnectToServerTask = ZylNetworking::ConnectToServerTask;

/// The one connection to a simulation server, bridged to messages: "SimulationServerConnection.
/// Connect", ".Send.<packet>" and ".Disconnect" are heard; every packet that arrives is
/// broadcast as "SimulationServerConnection.OnPacket.<packet>".
class SimulationServerConnectionService : public ZylEngine::Base::Service {
public:
    /// Packets broadcast per frame at most; the rest wait for the next frame.
    static constexpr int MaxPacketsPerFrame = 256;
    /// Seconds between pings while connected.
    static constexpr double PingInterval = 3.0;

    SimulationServerConnectionService();
    ~SimulationServerConnectionService() override;

    static std::string getClassNameStatic() { return "SimulationServerConnectionService"; }
    std::string getClassName() const override { return getClassNameStatic(); }
    /// A graceful disconnect when connected.
    void shutdown(ZylEngine::Core& core) override;
    /// Reports a finished login, or delivers the packets that arrived and pings.
    void onFrameStart(ZylEngine::Core& core, float timeStep) override;

    /// Starts a login on a thread-pool worker; throws while an attempt is held or while
    /// connected.
    void connect(const std::string& address, int port, const std::string& login, const std::string& password,
                 float timeOut);
    /// False when not connected or when the connection was lost on this write.
    bool sendPacket(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    bool immediateDisconnect();
    bool gracefulDisconnect();

    /// Takes over a socket whose login was done elsewhere (a connection handed over, a test's
    /// socket pair) as the connected link; refused while an attempt is held or a link is up.
    void adoptConnectedSocket(ZylNetworking::NetSocket* socket);

    bool getConnected() const { return mConnected; }
    bool getAttemptHeld() const { return bool(mConnectTask); }
    ZylNetworking::NetSocket* getSocket() const { return mSocket.get(); }

    /// Reads and broadcasts what the reader has whole, at most MaxPacketsPerFrame packets; a
    /// lost connection or a malformed frame ends the connection. Used by onFrameStart.
    void deliverPackets();

private:
    void onConnect(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void onSendPacket(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void onDisconnect(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void connectionLost(const std::string& reason);
    void reportAttempt();

    ZylEngine::Tools::RefPointer<ZylNetworking::NetSocket> mSocket;
    ZylEngine::Tools::RefPointer<ZylNetworking::BasicPacketWriter> mReader;
    ZylEngine::Tools::RefPointer<ConnectToServerTask> mConnectTask;
    bool mConnected = false;
    ZylEngine::Platform::Timer mPingTimer;
};

} // namespace Serkala
