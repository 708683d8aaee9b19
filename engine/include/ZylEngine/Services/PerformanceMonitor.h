#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ZylEngine/Base/Service.h"
#include "ZylEngine/Platform/Mutex.h"
#include "ZylEngine/Platform/Timer.h"
#include "ZylEngine/Tools/RefPointer.h"

namespace ZylEngine::Base {
class Stream;
}

namespace ZylEngine::Services {

/// Hierarchical profiler: nested `ScopePerformanceTimer`s on one thread form a call path
/// ("Frame.Update.Physics"); the monitor sums time and calls per path and writes them as
/// an indented table. Safe to use from any thread.
class PerformanceMonitor : public Base::Service {
public:
    /// One node of the table built for writing.
    class PerformanceDataTable : public Base::RefCounted {
    public:
        float mTime = 0.0f;
        uint32_t mCount = 0;
        std::map<std::string, Tools::RefPointer<PerformanceDataTable>> mChildren;
    };
    using Table = std::map<std::string, Tools::RefPointer<PerformanceDataTable>>;

    /// Becomes the instance that `Get` returns.
    PerformanceMonitor();
    PerformanceMonitor(const PerformanceMonitor& other);
    PerformanceMonitor& operator=(const PerformanceMonitor& other);
    ~PerformanceMonitor() override;

    /// The monitor; throws when none exists.
    static PerformanceMonitor& Get();

    std::string getClassName() const override { return "PerformanceMonitor"; }

    /// Writes the header, a line per call path (percentage of its parent, name, calls,
    /// seconds at character 101), then the footer.
    void writePerformanceTable(const std::string& fileName, const std::string& header, const std::string& footer,
                               float totalTime);

    /// Accumulated seconds and calls of a call path (0 for an unknown path).
    float getTime(const std::string& path) const;
    uint32_t getCount(const std::string& path) const;

private:
    friend class ScopePerformanceTimer;

    void pushCall(const std::string& name);
    void popCall();
    void addTime(float seconds);
    void getPerformanceTable(Table& table) const;
    void writePerformanceTableEntry(Base::Stream& stream, const std::string& name, const PerformanceDataTable& entry,
                                    float parentTime, const std::string& indent) const;

    mutable Platform::Mutex mMutex;
    std::map<std::string, float> mTimes;
    std::map<std::string, uint32_t> mCounts;
    std::map<uint32_t, std::vector<std::string>> mCallStacks;

    static std::atomic<PerformanceMonitor*> mPtr;
};

/// Times the scope it lives in under its name, nested inside the thread's open timers.
class ScopePerformanceTimer : public Base::RefCounted {
public:
    explicit ScopePerformanceTimer(const std::string& name);
    ~ScopePerformanceTimer() override;

    ScopePerformanceTimer(const ScopePerformanceTimer&) = delete;
    ScopePerformanceTimer& operator=(const ScopePerformanceTimer&) = delete;

private:
    Platform::Timer mTimer;
    std::string mName;
};

} // namespace ZylEngine::Services
