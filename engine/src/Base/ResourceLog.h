#pragma once

#include <string>

#include "ZylEngine/Core.h"
#include "ZylEngine/Services/LogService.h"

namespace ZylEngine::Base::Detail {

/// Writes through the current core's log service; nothing when there is no core or no log.
inline void resourceLog(const std::string& message, Services::LogLevel level, const std::string& library = "",
                        const std::string& className = "", const std::string& function = "")
{
    Core* core = Core::GetPointer();
    if (!core)
        return;
    if (auto* log = dynamic_cast<Services::LogService*>(core->findService("LogService")))
        log->write(message, level, library, className, function);
}

} // namespace ZylEngine::Base::Detail
