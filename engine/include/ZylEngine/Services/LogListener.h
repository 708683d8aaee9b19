#pragma once

#include <string>

#include "ZylEngine/Base/RefCounted.h"

namespace ZylEngine::Services {

enum LogLevel { Event = 0, Warning = 1, Error = 2 };

/// Receives every line of the log service; decides by its library filter whether the line
/// concerns it and writes it in its own way.
class LogListener : public Base::RefCounted {
public:
    LogListener() = default;
    ~LogListener() override = default;

    /// Passes the message on to `logMessage` when the filter is empty or equals the library.
    virtual void onLogMessage(const std::string& message, LogLevel level, const std::string& library,
                              const std::string& className, const std::string& function);
    virtual void setLibraryFilter(const std::string& filter) { mLibraryFilter = filter; }
    virtual void setAppendTime(bool appendTime) { mAppendTime = appendTime; }

    const std::string& getLibraryFilter() const { return mLibraryFilter; }
    bool getAppendTime() const { return mAppendTime; }

    /// The log line without line end: optional "HH:MM:SS - ", the level prefix, the message and
    /// the "[Encountered in library::class::function]" suffix when the library is named.
    static std::string buildLine(const std::string& message, LogLevel level, const std::string& library,
                                 const std::string& className, const std::string& function, bool appendTime);

protected:
    virtual void logMessage(const std::string& message, LogLevel level, const std::string& library,
                            const std::string& className, const std::string& function) = 0;

    bool mAppendTime = false;
    std::string mLibraryFilter;
};

} // namespace ZylEngine::Services
