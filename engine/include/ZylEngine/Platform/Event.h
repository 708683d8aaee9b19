#pragma once

#include "ZylEngine/Base/RefCounted.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace ZylEngine::Platform {

/// Auto-reset event, initially not signalled: `signal` releases one waiting thread, or
/// stays set until one `wait` consumes it. A copy is a new, unsignalled event; assignment
/// leaves both events as they are.
class Event : public Base::RefCounted {
public:
    Event() = default;
    Event(const Event&) : Base::RefCounted() {}
    Event& operator=(const Event&) { return *this; }
    ~Event() override = default;

    void signal();
    /// Waits for the event and consumes it; false only on time-out. A negative time-out
    /// waits without limit.
    bool wait(int milliseconds);

private:
    std::mutex mMutex;
    std::condition_variable mCondition;
    std::atomic<bool> mSignaled{false};
};

} // namespace ZylEngine::Platform
