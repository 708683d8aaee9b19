#pragma once

#include <string>

#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"

namespace Serkala {

class SimulationObjectInstance;
class ServerSimulationService;

/// The facade that server-side operations of instances and components receive, bound to the
/// server simulation service (not held: the service holds the facade). Its operations may be
/// called from the simulation threads and the main thread; they hold no lock of their own.
/// They are virtual so that a test can record what a component asks.
class ServerCallbackFunctions : public ZylEngine::Base::RefCounted {
public:
    explicit ServerCallbackFunctions(ServerSimulationService* service) : mService(service) {}
    ~ServerCallbackFunctions() override = default;

    /// Queues a server-to-server message on the instance's simulation thread.
    virtual void sendMessageToServerInstance(const std::string& instanceID, const std::string& messageType,
                                             const ZylEngine::Tools::ValueMap& values);
    /// Sends a packet to one client session.
    virtual void sendMessageToClient(const std::string& sessionID, const std::string& packet,
                                     const ZylEngine::Tools::ValueMap& values);
    /// Sends "ClientSimulation.SendMessageToInstance" for the instance to one session.
    virtual void sendMessageToClientInstance(const std::string& sessionID, const SimulationObjectInstance& instance,
                                             const std::string& messageType,
                                             const ZylEngine::Tools::ValueMap& values);
    /// Sends the same packet to every session that hears the instance's position.
    virtual void sendMessageToAllClientInstances(const SimulationObjectInstance& instance,
                                                 const std::string& messageType,
                                                 const ZylEngine::Tools::ValueMap& values);
    /// Sends it to the session of the instance's owner, when the owner is signed in.
    virtual void sendMessageToOwnerClientInstance(const SimulationObjectInstance& instance,
                                                  const std::string& messageType,
                                                  const ZylEngine::Tools::ValueMap& values);
    /// The server's world time in world days.
    virtual double getWorldTime();
    virtual ServerSimulationService& getServerSimulationService() { return *mService; }

    /// The value map of "ClientSimulation.SendMessageToInstance".
    static ZylEngine::Tools::ValueMap buildInstanceMessage(const SimulationObjectInstance& instance,
                                                           const std::string& messageType,
                                                           const ZylEngine::Tools::ValueMap& values);

private:
    ServerSimulationService* mService;
};

/// The server's world clock: the start world time plus one per real hour. Answers the clients'
/// synchronisation packets.
class ServerWorldTimeSync : public ZylEngine::Base::RefCounted {
public:
    explicit ServerWorldTimeSync(float startWorldTime = 0.0f);
    ~ServerWorldTimeSync() override;

    double getWorldTime() const;

private:
    void onWorldTimeSyncPacket(const std::string& name, const ZylEngine::Tools::ValueMap& values);

    double mStartTime;
    double mStartWorldTime;
    ZylEngine::Tools::RefPointer<ZylEngine::Base::MessageListener2> mListener;
};

} // namespace Serkala
