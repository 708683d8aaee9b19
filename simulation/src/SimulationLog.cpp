/*
 * Sends simulation events to the engine's log service; without a core, or without a service of the
 * expected type, the message is dropped.
 */
#include "SimulationLog.h"

#include "ZylEngine/Core.h"
#include "ZylEngine/Services/LogService.h"

namespace Serkala {

void logSimulationEvent(const std::string& message)
{
    ZylEngine::Core* core = ZylEngine::Core::GetPointer();
    if (!core)
        return;
    if (auto* log = dynamic_cast<ZylEngine::Services::LogService*>(core->findService("LogService")))
        log->write(message, ZylEngine::Services::Event, "", "", "");
}

} // namespace Serkala
