/*
 * Passes XML parser messages on to the platform log unchanged, at Event level.
 */
#include "ZylEngine/IO/XMLParserCallback.h"

#include "ZylEngine/Platform/PlatformLog.h"

namespace ZylEngine::IO {

void logXMLMessage(const std::string& message)
{
    Platform::writePlatformLog(Platform::PlatformLogLevel::Event, message);
}

} // namespace ZylEngine::IO
