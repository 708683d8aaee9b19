#include "SerkalaCore/SimulationServerConnectionService.h"

#include <chrono>
#include <thread>

#include "CoreLog.h"
#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Services/ThreadPool.h"
#include "ZylEngine/Tools/StringTools.h"

namespace Serkala {

using ZylEngine::Tools::ValueMap;

namespace {

const std::string Prefix = "SimulationServerConnection.";

void broadcast(const std::string& name, const ValueMap& values = ValueMap())
{
    if (auto* messages = Detail::findService<ZylEngine::Services::MessageService>("MessageService"))
        messages->broadcastMessage(name, values);
}

// Results of the networking library's login task.
constexpr int AttemptRunning = 1;
constexpr int AttemptLoggedIn = 2;
constexpr int AttemptRefused = -102;

} // namespace

SimulationServerConnectionService::SimulationServerConnectionService()
    : mSocket(new ZylNetworking::NetSocket), mReader(new ZylNetworking::BasicPacketWriter(mSocket))
{
    if (auto* messages = Detail::findService<ZylEngine::Services::MessageService>("MessageService")) {
        using Listener = ZylEngine::Base::MemberFunctionMessageListener<SimulationServerConnectionService>;
        messages->addListener(Prefix + "Connect", new Listener(this, &SimulationServerConnectionService::onConnect));
        messages->addListener(Prefix + "Send.*", new Listener(this, &SimulationServerConnectionService::onSendPacket));
        messages->addListener(Prefix + "Disconnect",
                              new Listener(this, &SimulationServerConnectionService::onDisconnect));
    }
}

SimulationServerConnectionService::~SimulationServerConnectionService()
{
    // A worker running the login still uses the socket: let it finish (it ends within its
    // time-out) before the socket is closed. A task that never started (the pool stopped
    // first) is not waited for; it holds the socket itself.
    if (mConnectTask) {
        while (mConnectTask->getResult() == AttemptRunning &&
               mConnectTask->getTaskStage() == ZylEngine::Base::TaskStageRunning)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (mConnectTask->getResult() == AttemptRunning)
            return;
    }
    if (mSocket)
        mSocket->close();
}

void SimulationServerConnectionService::shutdown(ZylEngine::Core&)
{
    if (mConnected)
        gracefulDisconnect();
}

void SimulationServerConnectionService::connect(const std::string& address, int port, const std::string& login,
                                                const std::string& password, float timeOut)
{
    if (mConnectTask)
        throw ZylEngine::Exception("Connection attempt already in progress.");
    // A second login would open the socket under the frame loop's reading.
    if (mConnected)
        throw ZylEngine::Exception("Already connected to a server.");
    auto* pool = dynamic_cast<ZylEngine::Services::ThreadPool*>(ZylEngine::Core::Get().getService("ThreadPool"));
    if (!pool)
        throw ZylEngine::Exception("The service ThreadPool is not a thread pool");
    mConnectTask = new ConnectToServerTask(mSocket, address, port, login, password, timeOut);
    pool->addTask(mConnectTask, ZylEngine::Base::TaskPriorityAverage);
}

bool SimulationServerConnectionService::sendPacket(const std::string& name, const ValueMap& values)
{
    if (!mConnected)
        return false;
    Detail::log("Sending Packet: " + name + ", Variant Count: " + std::to_string(values.size()));
    // A packet the socket cannot take whole waits in the socket's queue and leaves, in order,
    // at the next read or write; a write that fails ends the connection.
    ZylEngine::Tools::RefPointer<ZylNetworking::BasicPacketWriter> writer(new ZylNetworking::BasicPacketWriter(mSocket));
    if (writer->write(name, values) > 0 && mSocket->isOpen())
        return true;
    connectionLost("a packet could not be sent");
    return false;
}

bool SimulationServerConnectionService::immediateDisconnect()
{
    if (!mConnected)
        return false;
    mSocket->close();
    mConnected = false;
    return true;
}

bool SimulationServerConnectionService::gracefulDisconnect()
{
    if (!mConnected)
        return false;
    sendPacket("Disconnect", ValueMap());
    // Give the farewell a moment to leave before the socket closes.
    if (mConnected)
        mSocket->flush(100);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    mSocket->close();
    mConnected = false;
    return true;
}

void SimulationServerConnectionService::adoptConnectedSocket(ZylNetworking::NetSocket* socket)
{
    ZylEngine::Tools::RefPointer<ZylNetworking::NetSocket> held(socket);
    if (mConnectTask || mConnected)
        throw ZylEngine::Exception("Connection attempt already in progress.");
    mSocket = held;
    mSocket->setWriteMode(ZylNetworking::NetSocket::WriteMode::Queued);
    mReader = new ZylNetworking::BasicPacketWriter(mSocket);
    mConnected = true;
    mPingTimer.reset();
}

void SimulationServerConnectionService::connectionLost(const std::string& reason)
{
    // Mended: a connection the server closed went unnoticed and sends were reported as done.
    if (!mConnected)
        return;
    Detail::log("Connection to the simulation server lost - " + reason, ZylEngine::Services::Error);
    mSocket->close();
    mConnected = false;
    broadcast(Prefix + "OnDisconnected");
}

void SimulationServerConnectionService::deliverPackets()
{
    // Mended: one packet per frame let the backlog grow without bound; every packet that is
    // whole is delivered now, up to a cap that keeps one frame bounded. A read that makes
    // progress without finishing a packet (its length, part of its bytes) is followed by
    // another; the calls are bounded too.
    int delivered = 0;
    for (int calls = 0; mConnected && delivered < MaxPacketsPerFrame && calls < 4 * MaxPacketsPerFrame; ++calls) {
        std::string name;
        ValueMap values;
        ZylNetworking::NetSocketReadState state;
        try {
            state = mReader->read(name, values);
        } catch (const ZylEngine::Exception& e) {
            connectionLost(e.getMessage());
            return;
        }
        if (state == ZylNetworking::Disconnected) {
            connectionLost("the connection ended");
            return;
        }
        if (state == ZylNetworking::NoData)
            return;
        if (state == ZylNetworking::Complete) {
            ++delivered;
            broadcast(Prefix + "OnPacket." + name, values);
        }
    }
}

void SimulationServerConnectionService::reportAttempt()
{
    const int result = mConnectTask->getResult();
    if (result == AttemptRunning)
        return;
    mConnectTask.release();
    if (result == AttemptLoggedIn) {
        mConnected = true;
        // From now on the frame loop owns the socket: a fresh reader, and writes that queue
        // what the socket does not take at once.
        mSocket->setWriteMode(ZylNetworking::NetSocket::WriteMode::Queued);
        mReader = new ZylNetworking::BasicPacketWriter(mSocket);
        mPingTimer.reset();
        broadcast(Prefix + "OnConnected");
    } else if (result == AttemptRefused) {
        mConnected = false;
        broadcast(Prefix + "OnInvalidLogin");
    } else {
        mConnected = false;
        broadcast(Prefix + "OnCouldNotReachServer");
    }
}

void SimulationServerConnectionService::onFrameStart(ZylEngine::Core&, float)
{
    if (mConnected) {
        deliverPackets();
        if (mConnected && mPingTimer.getDeltaSeconds(false) > PingInterval) {
            sendPacket("Ping", ValueMap());
            mPingTimer.reset();
        }
        return;
    }
    if (mConnectTask)
        reportAttempt();
}

void SimulationServerConnectionService::onConnect(const std::string&, const ValueMap& values)
{
    // Mended: a malformed or overlapping request threw through the broadcaster into whoever
    // sent the message. The request is refused in the log (never with its password).
    try {
        using ZylEngine::Tools::getValueFromMap;
        const std::string address = getValueFromMap(values, "address").getAsString();
        const int port = getValueFromMap(values, "port").getAsInteger();
        const std::string login = getValueFromMap(values, "login").getAsString();
        const std::string password = getValueFromMap(values, "password").getAsString();
        if (port <= 0 || port > 65535)
            throw ZylEngine::Exception("Invalid port " + std::to_string(port));
        connect(address, port, login, password, 5.0f);
    } catch (const ZylEngine::Exception& e) {
        Detail::log("Connection request refused: " + e.getMessage(), ZylEngine::Services::Error);
    }
}

void SimulationServerConnectionService::onSendPacket(const std::string& name, const ValueMap& values)
{
    const std::vector<std::string> parts = ZylEngine::Tools::SplitString(name, ".", false, true, false);
    if (parts.size() <= 2)
        return;
    sendPacket(ZylEngine::Tools::CombineStringList(parts.begin() + 2, parts.end(), "."), values);
}

void SimulationServerConnectionService::onDisconnect(const std::string&, const ValueMap&)
{
    gracefulDisconnect();
}

} // namespace Serkala
