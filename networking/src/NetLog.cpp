/*
 * Sends one log line to the core's LogService, or to the platform log when there is no core or no
 * such service; the lookup is made on each call, so lines from before the service exists are still
 * written.
 */
#include "NetLog.h"

#include "ZylEngine/Core.h"
#include "ZylEngine/Platform/PlatformLog.h"
#include "ZylEngine/Services/LogService.h"

namespace ZylNetworking::Detail {

void netLog(const std::string& message, ZylEngine::Services::LogLevel level, const std::string& library,
            const std::string& className, const std::string& function)
{
    if (ZylEngine::Core* core = ZylEngine::Core::GetPointer()) {
        if (auto* log = dynamic_cast<ZylEngine::Services::LogService*>(core->findService("LogService"))) {
            log->write(message, level, library, className, function);
            return;
        }
    }
    using ZylEngine::Platform::PlatformLogLevel;
    // Levels other than Error and Warning go out as Event, and the library, class and function
    // names are dropped.
    ZylEngine::Platform::writePlatformLog(level == ZylEngine::Services::Error     ? PlatformLogLevel::Error
                                          : level == ZylEngine::Services::Warning ? PlatformLogLevel::Warning
                                                                                  : PlatformLogLevel::Event,
                                          message);
}

} // namespace ZylNetworking::Detail
