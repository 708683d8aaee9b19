#include "ZylNetworking/ServerConnectionService.h"

#include "ZylNetworking/ClientConnection.h"

#include "NetLog.h"
#include "NetPlatform.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Services/ThreadPool.h"
#include "ZylEngine/Tools/StringTools.h"

namespace ZylNetworking {

using ZylEngine::Services::Error;
using ZylEngine::Services::Event;
using ZylEngine::Tools::ValueMap;

namespace {

const std::string Prefix = "Services.ServerConnection.";

ZylEngine::Services::MessageService* messageService()
{
    ZylEngine::Core* core = ZylEngine::Core::GetPointer();
    return core ? dynamic_cast<ZylEngine::Services::MessageService*>(core->findService("MessageService")) : nullptr;
}

void broadcast(const std::string& name, const ValueMap& values = ValueMap())
{
    if (auto* bus = messageService())
        bus->broadcastMessage(name, values);
}

// Overwrites the text's bytes before it lets them go, so a password leaves no copy behind.
void wipe(std::string& text)
{
    volatile char* bytes = text.data();
    for (size_t i = 0; i < text.size(); ++i)
        bytes[i] = 0;
    text.clear();
    text.shrink_to_fit();
}

} // namespace

ConnectToServerTask::ConnectToServerTask(NetSocket* socket, const std::string& address, int port,
                                         const std::string& login, const std::string& password, float timeout)
    : ZylEngine::Base::Task(""), mSocket(socket), mAddress(address), mPort(port), mLogin(login),
      mPassword(password), mTimeout(timeout)
{
}

ConnectToServerTask::~ConnectToServerTask() = default;

void ConnectToServerTask::run()
{
    int result = -100;
    try {
        // The worker waits in poll for the socket; the frame loop never touches it meanwhile.
        mSocket->setWriteMode(NetSocket::WriteMode::Blocking);
        mSocket->setConnectTimeout(mTimeout > 0 ? mTimeout : 5.0);
        mSocket->open(mAddress, mPort);
        ZylEngine::Tools::RefPointer<BasicPacketWriter> writer(new BasicPacketWriter(mSocket));
        ValueMap login;
        login["name"] = mLogin;
        login["password"] = mPassword;
        const int sent = writer->write("Authorization.Login", login);
        // The password is needed once: the packet's copy and the task's go as soon as it left.
        wipe(const_cast<std::string&>(login["password"].getString()));
        wipe(mPassword);
        if (sent == 0)
            throw ZylEngine::Exception("login not sent");
        ZylEngine::Platform::Timer timer;
        for (;;) {
            if (!(timer.getDeltaSecondsConst() < mTimeout))
                break;
            std::string name;
            ValueMap values;
            const NetSocketReadState state = writer->read(name, values);
            if (state == Disconnected)
                break;
            if (state == Complete && name == "Authorization.LoginResponse") {
                result = ZylEngine::Tools::getValueFromMap(values, "authorized").getAsBool() ? 2 : -102;
                break;
            }
            if (state != Complete)
                mSocket->poll(1);
        }
    } catch (const ZylEngine::Exception&) {
        result = -100;
    }
    wipe(mPassword);
    if (result != 2)
        mSocket->close();
    // Published last: the frame loop sees the open socket before it sees the result.
    mResult.store(result, std::memory_order_release);
}

ServerConnectionService::ServerConnectionService()
    : mSocket(new NetSocket), mWriter(new BasicPacketWriter(mSocket))
{
    if (auto* bus = messageService()) {
        using Listener = ZylEngine::Base::MemberFunctionMessageListener<ServerConnectionService>;
        bus->addListener(Prefix + "Connect", new Listener(this, &ServerConnectionService::onConnect));
        bus->addListener(Prefix + "Send.*", new Listener(this, &ServerConnectionService::onSendPacket));
        bus->addListener(Prefix + "Disconnect", new Listener(this, &ServerConnectionService::onDisconnect));
    }
}

ServerConnectionService::~ServerConnectionService()
{
    if (mConnectTask) {
        // A worker may still use the socket: let it finish before the socket goes.
        while (mConnectTask->getResult() == 1)
            NetPlatform::sleepMs(1);
    }
}

void ServerConnectionService::shutdown(ZylEngine::Core&)
{
    if (mConnected)
        gracefulDisconnect();
}

void ServerConnectionService::connect(const std::string& address, int port, const std::string& login,
                                      const std::string& password, float timeout)
{
    if (mConnectTask)
        throw ZylEngine::Exception("Connection attempt already in progress.");
    // A second login on a socket the frame loop reads would race with it.
    if (mConnected)
        throw ZylEngine::Exception("Already connected to a server.");
    mConnectTask = new ConnectToServerTask(mSocket, address, port, login, password, timeout);
    auto* pool = dynamic_cast<ZylEngine::Services::ThreadPool*>(ZylEngine::Core::Get().getService("ThreadPool"));
    if (!pool) {
        mConnectTask.release();
        throw ZylEngine::Exception("Error - A service named ThreadPool does not exist.");
    }
    pool->addTask(mConnectTask, ZylEngine::Base::TaskPriorityAverage);
}

bool ServerConnectionService::immediateDisconnect()
{
    if (!mConnected)
        return false;
    mSocket->close();
    mConnected = false;
    return true;
}

bool ServerConnectionService::gracefulDisconnect()
{
    if (!mConnected)
        return false;
    sendPacket("Disconnect", ValueMap());
    // Give the queued farewell a moment to leave before the socket closes.
    mSocket->flush(100);
    NetPlatform::sleepMs(1);
    if (mConnected) {
        mSocket->close();
        mConnected = false;
    }
    return true;
}

bool ServerConnectionService::sendPacket(const std::string& name, const ValueMap& values)
{
    if (!mConnected)
        return false;
    mSendTimer.reset();
    Detail::netLog("Sending Packet: " + name + ", Variant Count: " + std::to_string(values.size()), Event);
    // Mended: a failed write was reported as sent.
    return mWriter->write(name, values) > 0;
}

void ServerConnectionService::setAutoPingFrequency(float seconds)
{
    mAutoPingFrequency = seconds;
    if (seconds > 0)
        mPingTimer.reset();
}

void ServerConnectionService::connectionLost(const std::string& reason)
{
    // Mended: a lost connection went unnoticed, so game code kept sending into a dead socket.
    Detail::netLog("Connection to the server lost - " + reason, Error);
    mSocket->close();
    mConnected = false;
    broadcast(Prefix + "OnDisconnected");
}

void ServerConnectionService::onFrameStart(ZylEngine::Core&, float)
{
    if (mConnected) {
        std::string name;
        ValueMap values;
        try {
            const NetSocketReadState state = mWriter->read(name, values);
            if (state == Disconnected) {
                connectionLost("the connection ended");
                return;
            }
            if (state == Complete && !ClientConnection::isValidMessageName(name)) {
                // Mended: the server's own bytes went into broadcast names unchecked ("a..b",
                // "*", names of any length); such a packet is dropped, as the pool drops its
                // peers' frames.
                Detail::netLog("Refused packet name from the server (" + std::to_string(name.size()) + " bytes)",
                               Error);
            } else if (state == Complete) {
                mReceiveTimer.reset();
                if (name == "_pong_")
                    mLastPingTime = static_cast<float>(ZylEngine::Platform::Timer::getTime() -
                                                       ZylEngine::Tools::getValueFromMap(values, "time").getDouble());
                else
                    broadcast(Prefix + "OnPacket." + name, values);
            }
        } catch (const ZylEngine::Exception& e) {
            // Mended: a malformed frame or a pong without its time threw out of the frame loop.
            connectionLost(e.getMessage());
            return;
        }
        if (mConnected && mAutoPingFrequency > 0 && mPingTimer.getDeltaSecondsConst() > mAutoPingFrequency) {
            ValueMap ping;
            ping["time"] = ZylEngine::Platform::Timer::getTime();
            sendPacket("_ping_", ping);
            mPingTimer.reset();
        }
        return;
    }
    if (mConnectTask && mConnectTask->getResult() != 1) {
        switch (mConnectTask->getResult()) {
        case 2:
            mConnected = true;
            // From now on the frame loop owns the socket: a fresh reader, and queued writes.
            mSocket->setWriteMode(NetSocket::WriteMode::Queued);
            mWriter = new BasicPacketWriter(mSocket);
            mReceiveTimer.reset();
            broadcast(Prefix + "OnConnected");
            break;
        case -100:
            mConnected = false;
            broadcast(Prefix + "OnCouldNotReachServer");
            break;
        case -102:
            mConnected = false;
            broadcast(Prefix + "OnInvalidLogin");
            break;
        default:
            break;
        }
        mConnectTask.release();
    }
}

void ServerConnectionService::onConnect(const std::string&, const ValueMap& values)
{
    using ZylEngine::Tools::getValueFromMap;
    const std::string address = getValueFromMap(values, "address").getAsString();
    const int port = getValueFromMap(values, "port").getAsInteger();
    const std::string login = getValueFromMap(values, "login").getAsString();
    const std::string password = getValueFromMap(values, "password").getAsString();
    connect(address, port, login, password, 5.0f);
}

void ServerConnectionService::onSendPacket(const std::string& name, const ValueMap& values)
{
    const ZylEngine::Tools::StringList parts = ZylEngine::Tools::SplitString(name, ".", false, true, false);
    if (parts.size() <= 3)
        return;
    sendPacket(ZylEngine::Tools::CombineStringList(parts.begin() + 3, parts.end(), "."), values);
}

void ServerConnectionService::onDisconnect(const std::string&, const ValueMap&)
{
    gracefulDisconnect();
}

} // namespace ZylNetworking
