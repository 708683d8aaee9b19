/*
 * Collects log messages for tests: the logger's callback appends each one under a mutex, and a
 * test then searches or empties the list, so a thread still logging cannot disturb the search.
 */
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "ZylEngine/Services/LogListener.h"

namespace CoreTest {

/// Keeps every log line's text; safe to write from several threads.
class LogLines : public ZylEngine::Services::LogListener {
public:
    // Substring match within one message; text split over two messages is not found.
    bool contains(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const std::string& line : lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.clear();
    }

    // Public for direct inspection; hold the mutex while other threads may still log.
    std::vector<std::string> lines;
    std::mutex mutex;

protected:
    void logMessage(const std::string& message, ZylEngine::Services::LogLevel, const std::string&, const std::string&,
                    const std::string&) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(message);
    }
};

} // namespace CoreTest
