#pragma once

#include <list>
#include <memory>
#include <string>

#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Base/Service.h"
#include "ZylEngine/Platform/Timer.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylNetworking/NetServer.h"
#include "ZylNetworking/NetSocket.h"
#include "ZylNetworking/PacketWriter.h"

namespace ZylEngine {
class Core;
}

namespace ZylNetworking {

class ClientConnectionPoolService;

/// One accepted peer, bridged to the message service.
class ClientConnection : public ZylEngine::Base::RefCounted {
public:
    explicit ClientConnection(NetSocket* socket);
    ~ClientConnection() override;
    ClientConnection(const ClientConnection&) = delete;
    ClientConnection& operator=(const ClientConnection&) = delete;

    bool update(ZylEngine::Core& core, ClientConnectionPoolService& pool);
    double getLastActivity() const;
    const std::string& getSessionID() const { return mSessionID; }
    const ZylEngine::Tools::ValueMap& getClientDataMap() const { return mClientData; }
    const ZylEngine::Tools::ValueList& getPermissionList() const { return mPermissions; }
    NetSocket* getSocket() const { return mSocket.get(); }

    static const ZylEngine::Tools::ValueMap& getClientData(const ZylEngine::Tools::ValueMap& values);
    static std::string getSessionID(const ZylEngine::Tools::ValueMap& values);
    static std::string getUserID(const ZylEngine::Tools::ValueMap& clientData);
    static void getPermissions(const ZylEngine::Tools::ValueMap& values, std::list<std::string>& permissions);
    static void getClientData(const ZylEngine::Tools::ValueMap& values, ZylEngine::Tools::ValueMap& clientData,
                              std::string& sessionID, std::string& userID, std::list<std::string>& permissions);
    static void sendPacketMessage(const std::string& sessionID, const std::string& name,
                                  const ZylEngine::Tools::ValueMap& values);

    /// Whether a peer's message name may become part of broadcast names: non-empty dot-separated
    /// segments of letters, digits and "_", at most 256 bytes.
    static bool isValidMessageName(const std::string& name);

    /// The writer and its lock, shared with the send listeners: a send from any thread takes
    /// the lock against the frame loop's reads and the closing, and finds no writer once the
    /// connection is closed or gone.
    struct Link;

private:
    void onSetClientData(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void onSetPermissions(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void onDisconnect(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void reset();
    std::string prefix() const;

    using Listener = ZylEngine::Base::MemberFunctionMessageListener<ClientConnection>;

    ZylEngine::Tools::RefPointer<NetSocket> mSocket;
    std::shared_ptr<Link> mLink;
    ZylEngine::Tools::RefPointer<ZylEngine::Base::MessageListener2> mSendListener;
    ZylEngine::Tools::RefPointer<ZylEngine::Base::MessageListener2> mBroadcastListener;
    ZylEngine::Tools::RefPointer<ZylEngine::Base::MessageListener2> mClientDataListener;
    ZylEngine::Tools::RefPointer<ZylEngine::Base::MessageListener2> mPermissionsListener;
    ZylEngine::Tools::RefPointer<ZylEngine::Base::MessageListener2> mDisconnectListener;
    ZylEngine::Tools::ValueMap mClientData;
    ZylEngine::Tools::ValueList mPermissions;
    std::string mSessionID;
    ZylEngine::Platform::Timer mActivityTimer;
    ZylEngine::Platform::Timer mConnectTimer;
    bool mDisconnectRequested = false;
};

/// The server side of the game link: listens, accepts and drives the connections every frame.
class ClientConnectionPoolService : public ZylEngine::Base::Service {
public:
    ClientConnectionPoolService();
    ~ClientConnectionPoolService() override;

    std::string getClassName() const override { return "ClientConnectionPoolService"; }
    void initialize(ZylEngine::Core& core) override;
    void shutdown(ZylEngine::Core& core) override;
    void onFrameStart(ZylEngine::Core& core, float deltaTime) override;

    void setListenPort(int port) { mListenPort = port; }
    /// The local IPv4 address listened on, in dotted form; empty (the default) for every one.
    void setListenAddress(const std::string& address) { mListenAddress = address; }
    const std::string& getListenAddress() const { return mListenAddress; }
    int getListenPort() const { return mListenPort; }
    /// The port the listening socket got (differs from the listen port when that is 0).
    int getBoundPort() const { return mServer.getPort(); }
    void setAcceptingNewClients(bool accepting) { mAcceptingNewClients = accepting; }
    bool getAcceptingNewClients() const { return mAcceptingNewClients; }
    void setMaxConnections(int count) { mMaxConnections = count; }
    int getMaxConnections() const { return mMaxConnections; }
    void setInactiveDisconnect(bool enabled, float seconds)
    {
        mInactiveDisconnectEnabled = enabled;
        mInactiveDisconnectTime = seconds;
    }
    bool getInactiveDisconnectEnabled() const { return mInactiveDisconnectEnabled; }
    float getInactiveDisconnectTime() const { return mInactiveDisconnectTime; }
    void setAuthorizationDisconnect(bool enabled, float seconds)
    {
        mAuthorizationDisconnectEnabled = enabled;
        mAuthorizationDisconnectTime = seconds;
    }
    bool getAuthorizationDisconnectEnabled() const { return mAuthorizationDisconnectEnabled; }
    float getAuthorizationDisconnectTime() const { return mAuthorizationDisconnectTime; }
    int getCurrentConnections() const { return static_cast<int>(mConnections.size()); }
    /// Largest payload accepted from a peer.
    void setMaxPayloadLength(uint32_t bytes) { mMaxPayloadLength = bytes; }
    uint32_t getMaxPayloadLength() const { return mMaxPayloadLength; }

    /// Sends one message to the peer of a session, as ClientConnection::sendPacketMessage does.
    void sendPacket(const std::string& sessionID, const std::string& name, const ZylEngine::Tools::ValueMap& values);

private:
    NetServer mServer;
    std::list<ZylEngine::Tools::RefPointer<ClientConnection>> mConnections;
    bool mAcceptingNewClients = true;
    int mMaxConnections = 32;
    int mListenPort = 11000;
    std::string mListenAddress;
    bool mInactiveDisconnectEnabled = false;
    float mInactiveDisconnectTime = 10.0f;
    bool mAuthorizationDisconnectEnabled = true;
    float mAuthorizationDisconnectTime = 10.0f;
    uint32_t mMaxPayloadLength = DefaultMaxPayloadLength;
};

} // namespace ZylNetworking
