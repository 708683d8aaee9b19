#pragma once

#include <string>

#include "ZylEngine/Base/Service.h"

namespace Serkala {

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
};

} // namespace Serkala
