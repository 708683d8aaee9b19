#pragma once

#include <map>
#include <string>
#include <vector>

#include "ZylEngine/Base/Service.h"
#include "ZylEngine/Services/SchedulerCallback.h"
#include "ZylEngine/Tools/RefPointer.h"

namespace ZylEngine::Services {

/// One entry of the schedule: a callback, its interval in seconds and whether it repeats.
class ScheduledEvent : public Base::RefCounted {
public:
    ScheduledEvent(SchedulerCallback* callback, bool repeat, float interval)
        : mRepeat(repeat), mInterval(interval), mCallback(callback)
    {
    }

    bool mRepeat;
    float mInterval;
    Tools::RefPointer<SchedulerCallback> mCallback;
};

/// Fires callbacks after a delay, once or repeatedly, on the main thread in the update
/// stage of the frame loop. Main thread only; there is no lock.
class SchedulerService : public Base::Service {
public:
    SchedulerService() = default;
    ~SchedulerService() override = default;

    std::string getClassName() const override { return "SchedulerService"; }

    /// Queues the callback to fire `interval` seconds from now on the process clock
    /// (`Platform::Timer::getTime`); each call is a separate event.
    void schedule(SchedulerCallback* callback, float interval, bool repeat);

    /// Fires every event whose due time has passed, at most once per call; a repeating
    /// event is re-armed from the time it fired.
    void onFrameUpdate(Core& core, float deltaTime) override;

    /// The number of events waiting.
    size_t getEventCount() const;

protected:
    std::map<double, std::vector<Tools::RefPointer<ScheduledEvent>>> mEvents;
};

} // namespace ZylEngine::Services
