/*
 * Sends each message to the installed handler or, with none set, to stderr with a prefix for its
 * level.
 */
#include "ZylEngine/Platform/PlatformLog.h"

#include <atomic>
#include <cstdio>

namespace ZylEngine::Platform {

namespace {
std::atomic<PlatformLogHandler> gHandler{nullptr};
}

void setPlatformLogHandler(PlatformLogHandler handler) { gHandler.store(handler); }

PlatformLogHandler getPlatformLogHandler() { return gHandler.load(); }

void writePlatformLog(PlatformLogLevel level, const std::string& text)
{
    // Loaded once, so a handler change on another thread cannot make the pointer null between the
    // test and the call.
    if (PlatformLogHandler handler = gHandler.load()) {
        handler(level, text);
        return;
    }
    const char* prefix = level == PlatformLogLevel::Error     ? "ERROR: "
                         : level == PlatformLogLevel::Warning ? "Warning: "
                                                               : "Event: ";
    std::fprintf(stderr, "%s%s\n", prefix, text.c_str());
    std::fflush(stderr);
}

} // namespace ZylEngine::Platform
