/*
 * Provides the client end of the game link. The slow connect and login run in a task on a worker
 * thread, which reports its outcome through an atomic number. The service keeps the task, the
 * socket and the packet writer between frames, and offers sending, disconnecting and timing
 * queries to the rest of the program.
 */
#pragma once

#include <atomic>
#include <string>

#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Base/Service.h"
#include "ZylEngine/Base/Task.h"
#include "ZylEngine/Platform/Timer.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylNetworking/NetSocket.h"
#include "ZylNetworking/PacketWriter.h"

namespace ZylNetworking {

/// Connects and logs in on a thread-pool worker.
class ConnectToServerTask : public ZylEngine::Base::Task {
public:
    ConnectToServerTask(NetSocket* socket, const std::string& address, int port, const std::string& login,
                        const std::string& password, float timeout);
    ~ConnectToServerTask() override;

    void run() override;
    /// 1 running, 2 logged in, -100 unreachable or no answer, -102 login refused.
    int getResult() const { return mResult.load(std::memory_order_acquire); }

private:
    // Starts at 1, so a reader that looks before the worker has begun already sees "running". The
    // acquire load in getResult needs a release store on the worker's side to make earlier writes
    // visible.
    std::atomic<int> mResult{1};
    // The task's own reference keeps the socket object alive while the worker runs, even if the
    // service drops its pointer.
    ZylEngine::Tools::RefPointer<NetSocket> mSocket;
    // The address and login texts are copies, so the caller's strings may go away before the
    // worker reads them.
    std::string mAddress;
    int mPort;
    std::string mLogin;
    std::string mPassword;
    float mTimeout;
};

/// The client side of the game link as an engine service.
class ServerConnectionService : public ZylEngine::Base::Service {
public:
    ServerConnectionService();
    ~ServerConnectionService() override;

    static std::string getClassNameStatic() { return "ServerConnectionService"; }
    std::string getClassName() const override { return getClassNameStatic(); }
    void shutdown(ZylEngine::Core& core) override;
    void onFrameStart(ZylEngine::Core& core, float deltaTime) override;

    void connect(const std::string& address, int port, const std::string& login, const std::string& password,
                 float timeout);
    bool immediateDisconnect();
    bool gracefulDisconnect();
    bool sendPacket(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void setAutoPingFrequency(float seconds);
    // A plain bool without a lock, unlike the task's result, so read it on the thread that updates
    // the service.
    bool getConnected() const { return mConnected; }
    float getLastPingTime() const { return mLastPingTime; }
    float getLastReceiveTime() const { return static_cast<float>(mReceiveTimer.getDeltaSecondsConst()); }
    float getLastSendTime() const { return static_cast<float>(mSendTimer.getDeltaSecondsConst()); }

private:
    void onConnect(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void onSendPacket(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void onDisconnect(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void connectionLost(const std::string& reason);

    ZylEngine::Tools::RefPointer<NetSocket> mSocket;
    // Keeps a partly received frame between reads and holds its own reference to the socket it was
    // built with. A new socket therefore needs a new writer, and releasing mSocket alone does not
    // destroy the old socket.
    ZylEngine::Tools::RefPointer<BasicPacketWriter> mWriter;
    ZylEngine::Tools::RefPointer<ConnectToServerTask> mConnectTask;
    bool mConnected = false;
    float mLastPingTime = 0.0f;
    ZylEngine::Platform::Timer mPingTimer;
    ZylEngine::Platform::Timer mReceiveTimer;
    ZylEngine::Platform::Timer mSendTimer;
    float mAutoPingFrequency = 0.0f;
};

} // namespace ZylNetworking
