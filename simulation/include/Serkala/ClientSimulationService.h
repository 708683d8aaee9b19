#pragma once

#include <string>

#include "ZylEngine/Base/Service.h"

namespace Serkala {

class ClientSimulationScene;

/// The client simulation: instances, scenes and local message subscriptions. The client
/// simulation supplies the bodies.
class ClientSimulationService : public ZylEngine::Base::Service {
public:
    ~ClientSimulationService() override = default;

    std::string getClassName() const override { return "ClientSimulationService"; }

    /// Forwards the engine message to the instance as a client-to-client message of the type.
    virtual void addClientMessageSubscription(const std::string& messageName, const std::string& instanceID,
                                              const std::string& messageType) = 0;
    virtual void removeClientMessageSubscription(const std::string& messageName, const std::string& instanceID,
                                                 const std::string& messageType) = 0;
    virtual ClientSimulationScene* getSimulationScene(const std::string& sceneID) const = 0;
};

} // namespace Serkala
