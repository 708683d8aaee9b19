#pragma once

#include <string>
#include <vector>

#include "ZylEngine/Base/Service.h"
#include "ZylEngine/Tools/ValueMap.h"

namespace Serkala {

class ServerSimulationService;
class SimulationPosition;

/// The server's interest management: which client hears which object. The server simulation
/// supplies the bodies; each call queues a task that runs later on the service.
class ServerSpacialService : public ZylEngine::Base::Service {
public:
    ~ServerSpacialService() override = default;

    virtual void addObjectListener(const std::string& instanceID, const SimulationPosition& position,
                                   const std::string& connectionID) = 0;
    virtual void addObjectSceneListener(const std::string& instanceID, const SimulationPosition& position,
                                        const std::string& connectionID) = 0;
    virtual void removeObjectListener(const std::string& instanceID, const std::string& connectionID) = 0;
    virtual void removeObjectSceneListener(const std::string& instanceID, const std::string& connectionID) = 0;

    /// Queues the server-to-server message, as `sendMessageFromServer` does, for every object of
    /// the position's scene closer than the range whose tags hold every required tag and none of
    /// the excluded ones. A scene the service does not hold is logged and nothing is sent.
    virtual void broadcastToObjectsInRange(ServerSimulationService& simulation, const std::string& messageType,
                                           const ZylEngine::Tools::ValueMap& values,
                                           const SimulationPosition& position, float range,
                                           const std::vector<std::string>& requiredTags,
                                           const std::vector<std::string>& excludedTags) const = 0;
};

} // namespace Serkala
