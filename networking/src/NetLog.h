#pragma once
#include <string>

#include "ZylEngine/Services/LogListener.h"

namespace ZylNetworking::Detail {

/// Writes one line through the core's log service; without a core the line goes to the
/// platform log seam.
void netLog(const std::string& message, ZylEngine::Services::LogLevel level, const std::string& library = "",
            const std::string& className = "", const std::string& function = "");

} // namespace ZylNetworking::Detail
