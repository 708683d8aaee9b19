/*
 * Joins framed network peers to the message bus. On each frame start the pool accepts at most one
 * waiting socket, wraps it in a connection and updates its connections in turn; an update reads at
 * most one frame and broadcasts it with the sender's session data added. Traffic the other way
 * starts as a bus message whose name says which peer gets it and under which frame name. Both
 * directions share one packet writer, held in a link and guarded by its lock.
 */
#include "ZylNetworking/ClientConnection.h"

#include "NetLog.h"

#include <mutex>

#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Platform/Guid.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Tools/StringTools.h"

namespace ZylNetworking {

// Shared by the connection and its send listeners, so it lives until the last of them lets go. The
// session ID is a copy set before the listeners exist and not changed here afterwards, which is
// why they read it without the lock.
struct ClientConnection::Link {
    std::mutex lock;
    ZylEngine::Tools::RefPointer<BasicPacketWriter> writer; // null once closed
    std::string sessionID;
};

using ZylEngine::Services::Error;
using ZylEngine::Services::Event;
using ZylEngine::Services::Warning;
using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

const std::string PoolPrefix = "ClientConnectionPoolService.";

ZylEngine::Services::MessageService* messageService()
{
    ZylEngine::Core* core = ZylEngine::Core::GetPointer();
    if (!core)
        return nullptr;
    return dynamic_cast<ZylEngine::Services::MessageService*>(core->findService("MessageService"));
}

void broadcast(const std::string& name, const ValueMap& values)
{
    if (auto* bus = messageService())
        bus->broadcastMessage(name, values);
}

// Delivers the connection's sends from any thread through the shared link, never through the
// connection object, which the frame loop may release while a send is under way.
class SendListener : public ZylEngine::Base::MessageListener2 {
public:
    explicit SendListener(std::shared_ptr<ClientConnection::Link> link) : mLink(std::move(link)) {}
    void onMessage(const std::string& name, const ValueMap& values) override;

private:
    std::shared_ptr<ClientConnection::Link> mLink;
};

bool holdsPermission(const ValueList& permissions, const std::string& name)
{
    for (const Variant& p : permissions)
        if (p.getAsString() == name)
            return true;
    return false;
}

} // namespace

// The order matters: the session ID comes first because prefix() builds the listener names from
// it, and the announcement comes last so that whoever hears of the new client can already send to
// it or set its data and permissions.
ClientConnection::ClientConnection(NetSocket* socket) : mSocket(socket), mLink(std::make_shared<Link>())
{
    mLink->writer = new BasicPacketWriter(socket);
    mActivityTimer.reset();
    mConnectTimer.reset();
    mSessionID = ZylEngine::Platform::Guid::generateString();
    mLink->sessionID = mSessionID;
    mClientData["sessionid"] = mSessionID;
    Detail::netLog("New Network Connection Accepted - " + mSessionID, Event);

    mSendListener = new SendListener(mLink);
    mBroadcastListener = new SendListener(mLink);
    mClientDataListener = new Listener(this, &ClientConnection::onSetClientData);
    mPermissionsListener = new Listener(this, &ClientConnection::onSetPermissions);
    mDisconnectListener = new Listener(this, &ClientConnection::onDisconnect);
    if (auto* bus = messageService()) {
        bus->addListener(prefix() + ".Send.*", mSendListener);
        // The wildcard also receives the bare "ClientConnectionPoolService.Broadcast".
        bus->addListener(PoolPrefix + "Broadcast.*", mBroadcastListener);
        bus->addListener(prefix() + ".SetClientData", mClientDataListener);
        bus->addListener(prefix() + ".SetPermissions", mPermissionsListener);
        bus->addListener(prefix() + ".Disconnect", mDisconnectListener);
    }
    ValueMap values;
    values["clientvalues"] = mClientData;
    broadcast(PoolPrefix + "OnClientConnected", values);
}

// Releasing the writer under the lock waits for a send under way and turns later ones into no-ops.
// The names passed to removeListener must match those the constructor registered.
ClientConnection::~ClientConnection()
{
    {
        std::lock_guard lock(mLink->lock);
        mLink->writer.release();
    }
    ValueMap values;
    values["_SESSIONID_"] = mSessionID;
    values["_CLIENTDATA_"] = mClientData;
    values["_PERMISSIONS_"] = mPermissions;
    broadcast(PoolPrefix + "OnClientDisconnected", values);
    if (auto* bus = messageService()) {
        bus->removeListener(prefix() + ".Send.*", mSendListener.get());
        bus->removeListener(PoolPrefix + "Broadcast.*", mBroadcastListener.get());
        bus->removeListener(prefix() + ".SetClientData", mClientDataListener.get());
        bus->removeListener(prefix() + ".SetPermissions", mPermissionsListener.get());
        bus->removeListener(prefix() + ".Disconnect", mDisconnectListener.get());
    }
    Detail::netLog("Network Connection Destroyed - " + mSessionID, Event);
}

std::string ClientConnection::prefix() const
{
    return PoolPrefix + "Connection." + mSessionID;
}

double ClientConnection::getLastActivity() const
{
    return mActivityTimer.getDeltaSecondsConst();
}

// Accepts dot-separated segments of ASCII letters, digits and underscores, 1 to 256 bytes in all.
// "chat.say" passes; ".say" and "chat..say" fail at the dot that finds its segment empty, and
// "chat." fails at the end because the flag is still set.
bool ClientConnection::isValidMessageName(const std::string& name)
{
    if (name.empty() || name.size() > 256)
        return false;
    bool segmentEmpty = true;
    for (char c : name) {
        if (c == '.') {
            if (segmentEmpty)
                return false;
            segmentEmpty = true;
            continue;
        }
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!allowed)
            return false;
        segmentEmpty = false;
    }
    return !segmentEmpty;
}

// False tells the pool to drop the connection, true to call again next frame. The deadlines are
// checked before reading, so a frame that arrives too late is not read.
bool ClientConnection::update(ZylEngine::Core&, ClientConnectionPoolService& pool)
{
    // A socket closed under the connection (its peer stopped reading) ends it.
    if (mDisconnectRequested || !mSocket || !mSocket->isOpen())
        return false;
    // During updates only an answered ping or a delivered packet restarts this timer; the bytes of
    // an unfinished frame do not.
    if (pool.getInactiveDisconnectEnabled() && mActivityTimer.getDeltaSecondsConst() > pool.getInactiveDisconnectTime()) {
        Detail::netLog("Network Connection Disconnected due to Inactivity - " + mSessionID, Event);
        return false;
    }
    // Traffic does not restart the connect timer, so pings cannot put this deadline off. It also
    // runs on after a login: a connection that loses its last permission past the deadline is
    // dropped at the next update.
    if (pool.getAuthorizationDisconnectEnabled() && mPermissions.empty() &&
        mConnectTimer.getDeltaSecondsConst() > pool.getAuthorizationDisconnectTime()) {
        Detail::netLog("Network Connection Disconnected due to No Authorization - " + mSessionID, Event);
        return false;
    }

    std::string name;
    ValueMap values;
    NetSocketReadState state;
    try {
        std::lock_guard lock(mLink->lock);
        if (!mLink->writer)
            return false;
        mLink->writer->setMaxPayloadLength(pool.getMaxPayloadLength());
        state = mLink->writer->read(name, values);
    } catch (const ZylEngine::Exception& e) {
        // Mended: a malformed frame threw out of the frame loop; the peer is dropped instead.
        Detail::netLog("Unreadable message from SessionID: " + mSessionID + " - " + e.getMessage(), Error);
        return false;
    }
    if (state == Disconnected) {
        Detail::netLog("Connection Lost from SessionID:" + mSessionID, Event);
        return false;
    }
    if (state != Complete)
        return true;

    // Mended: the peer's own bytes went into broadcast names unchecked.
    if (!isValidMessageName(name)) {
        Detail::netLog("Refused message name from SessionID: " + mSessionID + " (" + std::to_string(name.size()) +
                           " bytes)",
                       Error);
        return false;
    }
    if (name == "_ping_") {
        // Every ping is answered, also before login and however slowly its bytes came: a peer
        // learns that it is heard while it logs in. Mended: pings before login were dropped, so
        // such a peer waited for a pong until the authorisation deadline dropped it. A peer that
        // pings and never reads is dropped by the socket's bounded output queue.
        std::lock_guard lock(mLink->lock);
        if (mLink->writer)
            mLink->writer->write("_pong_", values);
        mActivityTimer.reset();
        return true;
    }
    if (values.count("_SESSIONID_") || values.count("_CLIENTVLAUES_") || values.count("_PERMISSIONS_")) {
        Detail::netLog("WARNING: Hack attempted by SessionID: " + mSessionID +
                           ".  Packet attempted to embed permission data.",
                       Event);
        return false;
    }
    // getSessionID, getClientData and getPermissions find the sender by these keys. Assigning
    // replaces a value the frame may have brought under the same key.
    values["_SESSIONID_"] = mSessionID;
    values["_CLIENTDATA_"] = mClientData;
    values["_PERMISSIONS_"] = mPermissions;

    // The connection may be released by a listener; keep it alive to the end of this call.
    ZylEngine::Tools::RefPointer<ClientConnection> self(this);
    // The lock is no longer held here, so a listener can answer at once through the send path,
    // which takes it. For "chat.say" from session S with permission "admin" the names end in
    // "OnPacket.chat.say", "Connection.S.OnPacket.chat.say" and
    // "Permission.admin.OnPacket.chat.say".
    broadcast(PoolPrefix + "OnPacket." + name, values);
    broadcast(prefix() + ".OnPacket." + name, values);
    // Looped over as a copy, since a listener may change mPermissions through onSetPermissions and
    // so invalidate the iterators.
    const ValueList permissions = mPermissions;
    for (const Variant& permission : permissions)
        broadcast(PoolPrefix + "Permission." + permission.getAsString() + ".OnPacket." + name, values);
    Detail::netLog("Packet Received from SessionID: " + mSessionID + " PacketType: " + name, Event);
    mActivityTimer.reset();
    return true;
}

// Cuts the routing part off the bus name and sends the rest as the frame name.
// "ClientConnectionPoolService.Broadcast.chat.say" has four parts and skips two;
// "ClientConnectionPoolService.Connection.S.Send.chat.say" has six and skips four; both give
// "chat.say".
void SendListener::onMessage(const std::string& name, const ValueMap& values)
{
    const ZylEngine::Tools::StringList parts = ZylEngine::Tools::SplitString(name, ".", false, true, false);
    // "ClientConnectionPoolService.Broadcast." + name goes to every peer under that name;
    // "ClientConnectionPoolService.Connection." + id + ".Send." + name to this one.
    const size_t skip = parts.size() > 1 && parts[1] == "Broadcast" ? 2 : 4;
    if (parts.size() <= skip) {
        Detail::netLog("No message name in " + name + "; nothing sent to SessionID: " + mLink->sessionID, Warning);
        return;
    }
    const std::string frameName =
        ZylEngine::Tools::CombineStringList(parts.begin() + static_cast<long>(skip), parts.end(), ".");
    {
        // One lock covers sends from several threads and the read in update, so frames do not mix
        // and the writer cannot be released during the write.
        std::lock_guard lock(mLink->lock);
        if (!mLink->writer)
            return; // closed meanwhile: nobody to send to
        mLink->writer->write(frameName, values);
    }
    Detail::netLog("Sending Packet to SessionID: " + mLink->sessionID + " PacketType: " + frameName, Event);
}

// Merges into the stored data: a None value erases its key, and keys not named stay as they are.
void ClientConnection::onSetClientData(const std::string&, const ValueMap& values)
{
    for (const auto& [key, value] : values) {
        if (value.getType() == Variant::ValueType::None)
            mClientData.erase(key);
        else
            mClientData[key] = value;
    }
}

// The keys are permission names, the values switches: {"admin": true, "guest": false} adds "admin"
// unless already held and removes "guest"; other permissions stay.
void ClientConnection::onSetPermissions(const std::string&, const ValueMap& values)
{
    for (const auto& entry : values) {
        // A plain reference, not a structured binding: clang 14 cannot capture the latter in a lambda.
        const std::string& permission = entry.first;
        if (entry.second.getAsBool()) {
            if (!holdsPermission(mPermissions, permission))
                mPermissions.emplace_back(permission);
        } else {
            std::erase_if(mPermissions, [&](const Variant& p) { return p.getAsString() == permission; });
        }
    }
}

// Only sets a flag, so the connection is not destroyed inside its own listener call; the next
// update returns false and the pool lets go of it.
void ClientConnection::onDisconnect(const std::string&, const ValueMap&)
{
    mDisconnectRequested = true;
}

// Drops the writer before closing the socket, both under the lock, so later sends find no writer.
// The session ID and the listeners stay; without a socket the next update returns false.
void ClientConnection::reset()
{
    Detail::netLog("Network Connection Reset - " + mSessionID, Event);
    if (mSocket) {
        Detail::netLog("Closing Socket - " + ZylEngine::Tools::PointerToString(mSocket.get()), Event);
        std::lock_guard lock(mLink->lock);
        mLink->writer.release();
        mSocket->close();
        mSocket.release();
    }
    mClientData.clear();
    mActivityTimer.reset();
    mConnectTimer.reset();
}

// The result is a reference, so the message must outlive its use; the fallback is static so that
// it outlives this call.
const ValueMap& ClientConnection::getClientData(const ValueMap& values)
{
    static const Variant none;
    auto it = values.find("_CLIENTDATA_");
    return (it == values.end() ? none : it->second).getMap();
}

std::string ClientConnection::getSessionID(const ValueMap& values)
{
    auto it = values.find("_SESSIONID_");
    return it == values.end() ? std::string() : it->second.getAsString();
}

std::string ClientConnection::getUserID(const ValueMap& clientData)
{
    auto it = clientData.find("userid");
    return it == clientData.end() ? std::string() : it->second.getAsString();
}

// Appends to the caller's list without clearing it; a message without the key leaves it as it was.
void ClientConnection::getPermissions(const ValueMap& values, std::list<std::string>& permissions)
{
    auto it = values.find("_PERMISSIONS_");
    if (it == values.end())
        return;
    for (const Variant& p : it->second.getList())
        permissions.push_back(p.getAsString());
}

void ClientConnection::getClientData(const ValueMap& values, ValueMap& clientData, std::string& sessionID,
                                     std::string& userID, std::list<std::string>& permissions)
{
    clientData = getClientData(values);
    sessionID = getSessionID(values);
    userID = getUserID(clientData);
    getPermissions(values, permissions);
}

// The connection's own Send listener picks this name up; an ID that no connection holds matches
// none of them.
void ClientConnection::sendPacketMessage(const std::string& sessionID, const std::string& name, const ValueMap& values)
{
    broadcast(PoolPrefix + "Connection." + sessionID + ".Send." + name, values);
}

// Pool

ClientConnectionPoolService::ClientConnectionPoolService() = default;

ClientConnectionPoolService::~ClientConnectionPoolService()
{
    mConnections.clear();
}

void ClientConnectionPoolService::initialize(ZylEngine::Core&)
{
    mServer.listen(mListenPort, mListenAddress);
}

void ClientConnectionPoolService::shutdown(ZylEngine::Core&)
{
    mServer.close();
    mConnections.clear();
}

// Takes at most one new peer per frame: ten arriving together need ten frames, and at the
// connection limit none is accepted until one leaves. The new connection gets its first update in
// the same frame.
void ClientConnectionPoolService::onFrameStart(ZylEngine::Core&, float)
{
    if (mAcceptingNewClients && getCurrentConnections() < mMaxConnections) {
        if (NetSocket* socket = mServer.accept(0)) {
            // Writes on the frame loop queue what the peer does not take at once.
            socket->setWriteMode(NetSocket::WriteMode::Queued);
            mConnections.emplace_back(new ClientConnection(socket));
        }
    }
    ZylEngine::Core& core = ZylEngine::Core::Get();
    for (auto it = mConnections.begin(); it != mConnections.end();) {
        // This reference keeps the object alive past erase. If it is the last one, the destructor
        // and its broadcast run at the end of the loop body, when the list no longer holds the
        // connection.
        ZylEngine::Tools::RefPointer<ClientConnection> connection = *it;
        if (connection->update(core, *this)) {
            ++it;
        } else {
            it = mConnections.erase(it);
        }
    }
}

void ClientConnectionPoolService::sendPacket(const std::string& sessionID, const std::string& name,
                                             const ValueMap& values)
{
    // Mended: this did nothing at all, silently.
    ClientConnection::sendPacketMessage(sessionID, name, values);
}

} // namespace ZylNetworking
