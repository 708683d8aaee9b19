/*
 * Gives logging a console output, inheriting the library filter and time setting from LogListener.
 */
#pragma once

#include "ZylEngine/Services/LogListener.h"

namespace ZylEngine::Services {

/// Writes log lines to standard output.
class ConsoleLogListener : public LogListener {
public:
    ConsoleLogListener() = default;

protected:
    // Reached through onLogMessage once the filter is empty or equals library.
    void logMessage(const std::string& message, LogLevel level, const std::string& library,
                    const std::string& className, const std::string& function) override;
};

} // namespace ZylEngine::Services
