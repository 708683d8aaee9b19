/*
 * Filters log messages by library and builds the text line that concrete listeners write.
 */
#include "ZylEngine/Services/LogListener.h"

#include "ZylEngine/Platform/Timer.h"

namespace ZylEngine::Services {

void LogListener::onLogMessage(const std::string& message, LogLevel level, const std::string& library,
                               const std::string& className, const std::string& function)
{
    // An empty filter accepts all libraries; otherwise the name must match exactly, case included.
    if (mLibraryFilter.empty() || mLibraryFilter == library)
        logMessage(message, level, library, className, function);
}

std::string LogListener::buildLine(const std::string& message, LogLevel level, const std::string& library,
                                   const std::string& className, const std::string& function, bool appendTime)
{
    std::string line;
    if (appendTime) {
        line += Platform::Timer::getTimeString();
        line += " - ";
    }
    // A level outside these three gets no prefix, and the message is still written.
    switch (static_cast<int>(level)) {
    case Event: line += "Event: "; break;
    case Warning: line += "Warning: "; break;
    case Error: line += "ERROR: "; break;
    default: break;
    }
    line += message;
    // Only the library decides whether the origin is added. A timed warning could read "12:30:05 -
    // Warning: Low memory        [Encountered in IO::File::open]".
    if (!library.empty()) {
        line += "        [Encountered in ";
        line += library;
        line += "::";
        line += className;
        line += "::";
        line += function;
        line += "]";
    }
    return line;
}

} // namespace ZylEngine::Services
