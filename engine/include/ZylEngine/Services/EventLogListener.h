#pragma once

#include <string>

#include "ZylEngine/Services/LogListener.h"

namespace ZylEngine::Services {

/// Broadcasts each log line as a message through the core's "MessageService", with the values
/// "message", "level", "library", "class" and "function". Inside a log write the broadcast waits
/// until the log lock is released, so listeners that log and this listener never hold the two
/// service locks in opposite orders.
class EventLogListener : public LogListener {
public:
    explicit EventLogListener(const std::string& messageName = "Application.Log.onWrite");

    const std::string& getMessageName() const { return mMessageName; }

protected:
    void logMessage(const std::string& message, LogLevel level, const std::string& library,
                    const std::string& className, const std::string& function) override;

    std::string mMessageName;
};

} // namespace ZylEngine::Services
