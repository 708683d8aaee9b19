#pragma once

#include <string>

#include "ZylEngine/Base/Service.h"
#include "ZylEngine/Tools/ValueMap.h"

namespace Serkala {

class ServerSpacialService;

/// The server simulation. The server simulation supplies the bodies.
class ServerSimulationService : public ZylEngine::Base::Service {
public:
    ~ServerSimulationService() override = default;

    /// Queues a server-to-server message for the instance on the thread that owns it.
    virtual void sendMessageFromServer(const std::string& messageType, const ZylEngine::Tools::ValueMap& values,
                                       const std::string& instanceID) = 0;
    virtual ServerSpacialService& getSpacialService() = 0;
};

} // namespace Serkala
