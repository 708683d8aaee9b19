/*
 * Writes each log line to standard output in a single call, newline included, and flushes at once
 * so that the line does not wait in the buffer.
 */
#include "ZylEngine/Services/ConsoleLogListener.h"

#include <cstdio>

namespace ZylEngine::Services {

void ConsoleLogListener::logMessage(const std::string& message, LogLevel level, const std::string& library,
                                    const std::string& className, const std::string& function)
{
    std::string line = buildLine(message, level, library, className, function, mAppendTime);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

} // namespace ZylEngine::Services
