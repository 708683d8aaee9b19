#pragma once

#include <string>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Tools/ValueMap.h"

namespace Serkala {

class SimulationObjectInstance;
class ServerSimulationService;

/// The facade that server-side operations of instances and components receive. The server
/// simulation supplies the bodies.
class ServerCallbackFunctions : public ZylEngine::Base::RefCounted {
public:
    ~ServerCallbackFunctions() override = default;

    /// Sends the message to every client that holds the instance, as a server-to-client
    /// message of that type.
    virtual void sendMessageToAllClientInstances(const SimulationObjectInstance& instance,
                                                 const std::string& messageType,
                                                 const ZylEngine::Tools::ValueMap& values) = 0;
    virtual ServerSimulationService& getServerSimulationService() = 0;
    /// The server's world time in world days. The server simulation supplies the clock; without
    /// one the world stands at 0.
    virtual double getWorldTime() { return 0.0; }
};

} // namespace Serkala
