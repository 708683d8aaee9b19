#pragma once

#include <string>

namespace ZylEngine::Platform {

/// Levels of the messages the platform layer reports (the log service's Event, Warning
/// and Error levels).
enum class PlatformLogLevel { Event, Warning, Error };

/// Receives every message of the platform layer. The kernel connects its log service here
/// once it exists; until then (or after `setPlatformLogHandler(nullptr)`) the messages go
/// to stderr.
using PlatformLogHandler = void (*)(PlatformLogLevel level, const std::string& text);

void setPlatformLogHandler(PlatformLogHandler handler);
PlatformLogHandler getPlatformLogHandler();

/// The one way the platform layer logs: to the connected handler, or to stderr.
void writePlatformLog(PlatformLogLevel level, const std::string& text);

} // namespace ZylEngine::Platform
