/*
 * Keeps events in a map ordered by due time and fires those whose time has passed once per frame.
 * schedule files an event under the current timer time plus its interval, and onFrameUpdate takes
 * due entries off the front, runs their callbacks and files repeating ones again.
 * MessageSchedulerCallback is a callback that broadcasts a stored message when it fires.
 */
#include "ZylEngine/Services/SchedulerService.h"

#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Platform/Timer.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/MessageService.h"

namespace ZylEngine::Services {

namespace {

void logError(const std::string& message)
{
    if (Core* core = Core::GetPointer())
        core->log(message, Error);
}

} // namespace

MessageSchedulerCallback::MessageSchedulerCallback(const std::string& messageName, const Tools::ValueMap& values)
    : mMessageName(messageName), mValues(values)
{
}

void MessageSchedulerCallback::onEvent()
{
    auto* messages = static_cast<MessageService*>(Core::Get().getService("MessageService"));
    messages->broadcastMessage(mMessageName, mValues);
}

void SchedulerService::schedule(SchedulerCallback* callback, float interval, bool repeat)
{
    const double due = Platform::Timer::getTime() + static_cast<double>(interval);
    // Events with the same due time share one list and fire in the order they were scheduled.
    mEvents[due].push_back(Tools::RefPointer<ScheduledEvent>(new ScheduledEvent(callback, repeat, interval)));
}

size_t SchedulerService::getEventCount() const
{
    // The map's own size would count distinct due times, not events.
    size_t count = 0;
    for (const auto& [due, events] : mEvents)
        count += events.size();
    return count;
}

void SchedulerService::onFrameUpdate(Core&, float)
{
    std::vector<Tools::RefPointer<ScheduledEvent>> repeats;
    // The earliest entry each time: a callback may schedule new events, also earlier ones.
    while (!mEvents.empty()) {
        auto entry = mEvents.begin();
        // The clock is read again on each pass, so an event that falls due while earlier callbacks
        // run still fires in this call.
        if (!(entry->first < Platform::Timer::getTime()))
            break;
        // The list leaves the map before any callback runs, because a callback may call schedule
        // and change mEvents.
        std::vector<Tools::RefPointer<ScheduledEvent>> events = std::move(entry->second);
        mEvents.erase(entry);

        for (const Tools::RefPointer<ScheduledEvent>& event : events) {
            SchedulerCallback* callback = event->mCallback.get();
            // Skipping here also bypasses the repeat step, so a repeating event ends once its
            // callback is no longer valid.
            if (!callback || !callback->isValid())
                continue;
            try {
                callback->onEvent();
            } catch (const Exception& e) {
                logError("Unhandled Exception executing scheduled event. Exception: " + e.getMessage());
            } catch (...) {
                logError("Unknown Exception executing scheduled event.");
            }
            // Held back until the loop ends, so a repeat with a zero interval fires at most once
            // per frame. With interval 2.5, an event due at 12.5 but fired at 12.6 is next due at
            // about 15.1.
            if (event->mRepeat)
                repeats.push_back(new ScheduledEvent(callback, true, event->mInterval));
        }
    }

    // Re-armed from now, after the firing, not from the previous due time.
    for (const Tools::RefPointer<ScheduledEvent>& event : repeats)
        mEvents[Platform::Timer::getTime() + static_cast<double>(event->mInterval)].push_back(event);
}

} // namespace ZylEngine::Services
