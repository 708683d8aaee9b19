/*
 * Collects log messages from several threads and counts them for a test. Writers and both counting
 * methods take the same mutex, so a count is a consistent snapshot, though more lines may arrive
 * right after it.
 */
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "ZylEngine/Core.h"
#include "ZylEngine/Services/LogListener.h"
#include "ZylEngine/Services/LogService.h"

namespace WorldTest {

/// Log lines captured under a lock: pool workers write while the test thread counts.
class LockedLog : public ZylEngine::Services::LogListener {
public:
    /// Listens on the core's log service.
    static ZylEngine::Tools::RefPointer<LockedLog> attach(ZylEngine::Core& core)
    {
        ZylEngine::Tools::RefPointer<LockedLog> log(new LockedLog());
        // The reference cast throws std::bad_cast if the service has another type. `log` already
        // holds the object while it is being registered.
        dynamic_cast<ZylEngine::Services::LogService&>(*core.getService("LogService")).addListener(log.get());
        return log;
    }
    // Counts lines equal to the whole text.
    int count(const std::string& line) const
    {
        std::lock_guard<std::mutex> hold(mMutex);
        int n = 0;
        for (const std::string& seen : mLines)
            n += seen == line ? 1 : 0;
        return n;
    }
    int countPrefix(const std::string& prefix) const
    {
        std::lock_guard<std::mutex> hold(mMutex);
        int n = 0;
        for (const std::string& seen : mLines)
            n += seen.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }

protected:
    void logMessage(const std::string& message, ZylEngine::Services::LogLevel, const std::string&, const std::string&,
                    const std::string&) override
    {
        std::lock_guard<std::mutex> hold(mMutex);
        mLines.push_back(message);
    }

private:
    // Mutable so the const counting methods can lock it.
    mutable std::mutex mMutex;
    std::vector<std::string> mLines;
};

} // namespace WorldTest
