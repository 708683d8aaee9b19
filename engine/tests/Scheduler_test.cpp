/*
 * Tests the scheduler service against a clock that moves just when a test moves it. The fixture
 * puts a log, a message and a scheduler service into a core, and its helper at() sets the time,
 * runs a single update and returns the tags of the callbacks that fired. Set-up leaves the clock
 * at 1000, so an event scheduled there with interval 1 is due at 1001 and fires in the first
 * update later than that.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Platform/Timer.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Services/SchedulerService.h"
#include "ZylEngine/Tools/Variant.h"

using namespace ZylEngine;
using Platform::Timer;
using Services::SchedulerService;
using Tools::RefPointer;
using Tools::ValueMap;

namespace {

struct Line {
    std::string message;
    int level;
};

// Keeps the text and level of each message in memory, so a test can pick out the errors
// afterwards.
struct MemoryLog : Services::LogListener {
    std::vector<Line> lines;
    void logMessage(const std::string& message, Services::LogLevel level, const std::string&, const std::string&,
                    const std::string&) override
    {
        lines.push_back({message, static_cast<int>(level)});
    }
};

// Counts its firings into a journal under its tag; may throw instead.
struct Counter : Services::SchedulerCallback {
    // The journal is held by reference and has to outlive every firing.
    Counter(std::vector<std::string>& journal, std::string tag) : journal(journal), tag(std::move(tag)) {}
    void onEvent() override
    {
        // Recorded before anything is thrown, so a firing that fails still counts.
        journal.push_back(tag);
        if (!throwMessage.empty())
            throw Exception(throwMessage);
        if (throwOther)
            throw std::runtime_error("not an engine exception");
    }
    std::vector<std::string>& journal;
    std::string tag;
    // Empty means that no engine exception is thrown. It is tested before throwOther, so it wins
    // if both are set.
    std::string throwMessage;
    bool throwOther = false;
};

// The process clock is frozen at chosen times, so every firing is decided exactly.
class Scheduler : public ::testing::Test {
protected:
    void SetUp() override
    {
        RefPointer<Services::LogService> logService(new Services::LogService);
        // The listener is attached before the other services are added, so what they log is
        // captured as well.
        logService->addListener(log);
        core.addService("LogService", logService);
        core.addService("MessageService", new Services::MessageService);
        core.addService("SchedulerService", scheduler);
        at(1000.0);
    }
    // The setting applies to the whole process, so it is reset to keep later tests from starting
    // at this fixture's last time.
    void TearDown() override { Timer::setTime(0); }

    // Freezes the clock at the time and runs one update stage.
    std::vector<std::string> at(double time)
    {
        Timer::setTime(time);
        // Emptied before the update, so the result holds the firings of this call alone.
        journal.clear();
        scheduler->onFrameUpdate(core, 0.016f);
        return journal;
    }

    Core core{"SchedulerTest"};
    RefPointer<MemoryLog> log{new MemoryLog};
    RefPointer<SchedulerService> scheduler{new SchedulerService};
    std::vector<std::string> journal;
    using Fired = std::vector<std::string>;
};

TEST_F(Scheduler, RepeatingEventRearmsFromItsFiringTime)
{
    scheduler->schedule(new Counter(journal, "tick"), 1.0f, true);
    EXPECT_EQ(at(1000.5), Fired{});
    EXPECT_EQ(at(1001.0), Fired{}); // due, but not yet strictly past
    EXPECT_EQ(at(1001.5), Fired{"tick"});
    EXPECT_EQ(at(1001.5), Fired{}); // at most once per update
    // Re-armed at 1002.5, not at the previous due time plus the interval (1002.0).
    EXPECT_EQ(at(1002.2), Fired{});
    // Due at 1002.5, so it fires here and is re-armed for 1003.6. Seven due times, 1003.6 to
    // 1009.6, go by before 1010.0, yet a single firing follows.
    EXPECT_EQ(at(1002.6), Fired{"tick"});
    // Far behind: still one firing per update.
    EXPECT_EQ(at(1010.0), Fired{"tick"});
    EXPECT_EQ(scheduler->getEventCount(), 1u);
}

TEST_F(Scheduler, ZeroIntervalFiresOnTheNextUpdateOnly)
{
    // Both events are due at 1000.0, the time of the set-up's update, so 1000.001 is the first
    // time past it. The repeating one is re-armed at its own firing time, which puts it past due
    // again in each later update.
    scheduler->schedule(new Counter(journal, "once"), 0.0f, false);
    scheduler->schedule(new Counter(journal, "every"), 0.0f, true);
    EXPECT_EQ(at(1000.001), (Fired{"once", "every"}));
    EXPECT_EQ(at(1000.002), Fired{"every"});
    EXPECT_EQ(at(1000.003), Fired{"every"});
    EXPECT_EQ(scheduler->getEventCount(), 1u);
}

TEST_F(Scheduler, EventsDueTogetherFireInSchedulingOrder)
{
    // The same callback object is scheduled twice with different intervals, and each entry fires
    // on its own.
    RefPointer<Counter> shared(new Counter(journal, "shared"));
    scheduler->schedule(new Counter(journal, "first"), 2.0f, false);
    scheduler->schedule(shared, 2.0f, false);
    scheduler->schedule(new Counter(journal, "third"), 2.0f, false);
    scheduler->schedule(shared, 1.0f, false);
    // The due times are 1002, 1002, 1002 and 1001. The entry scheduled last is due first and
    // leads; the other three tie and keep their scheduling order.
    EXPECT_EQ(at(1003.0), (Fired{"shared", "first", "shared", "third"}));
    EXPECT_EQ(scheduler->getEventCount(), 0u);
}

struct Owner : Base::RefCounted {
    int calls = 0;
    void onTick() { ++calls; }
};

TEST_F(Scheduler, MemberCallbackIsDroppedOnceItsObjectDied)
{
    RefPointer<Owner> owner(new Owner);
    scheduler->schedule(new Services::MemberFunctionSchedulerCallback<Owner>(owner, &Owner::onTick), 1.0f, true);
    at(1001.5);
    EXPECT_EQ(owner->calls, 1);

    // Releases the test's reference. If the callback kept the object alive, this repeating event
    // would still be counted after the next update.
    owner = nullptr;
    at(1003.0);
    EXPECT_EQ(scheduler->getEventCount(), 0u);
}

TEST_F(Scheduler, ThrowingRepeatingCallbackIsLoggedAndKeepsRepeating)
{
    RefPointer<Counter> engine(new Counter(journal, "engine"));
    engine->throwMessage = "boom";
    RefPointer<Counter> other(new Counter(journal, "other"));
    other->throwOther = true;
    scheduler->schedule(engine, 1.0f, true);
    scheduler->schedule(other, 1.0f, true);
    // Scheduled behind the two that throw and due at the same time, so its firing shows that an
    // exception does not end the update.
    scheduler->schedule(new Counter(journal, "after"), 1.0f, false);

    EXPECT_EQ(at(1001.5), (Fired{"engine", "other", "after"}));
    // Both were re-armed for 1002.5 in spite of throwing; "after" was a single event and is gone.
    EXPECT_EQ(at(1003.0), (Fired{"engine", "other"}));

    std::vector<std::string> errors;
    for (const Line& line : log->lines)
        if (line.level == Services::Error)
            errors.push_back(line.message);
    const std::string engineLine = "Unhandled Exception executing scheduled event. Exception: boom";
    const std::string otherLine = "Unknown Exception executing scheduled event.";
    // Two failing callbacks in two updates make four errors, in firing order.
    EXPECT_EQ(errors, (std::vector<std::string>{engineLine, otherLine, engineLine, otherLine}));
}

struct Inbox : Base::MessageListener2 {
    std::vector<std::string> names;
    std::vector<int> values;
    void onMessage(const std::string& name, const ValueMap& map) override
    {
        names.push_back(name);
        // at() throws if the value is missing, which would leave this list shorter than names.
        values.push_back(map.at("n").getInteger());
    }
};

TEST_F(Scheduler, MessageCallbackBroadcastsItsMessageAndValues)
{
    RefPointer<Inbox> inbox(new Inbox);
    static_cast<Services::MessageService*>(core.getService("MessageService"))->addListener("Game.Tick", inbox);
    ValueMap values;
    values["n"] = Tools::Variant(7);
    // Due at 1000.5, it fires at 1001.0, is re-armed for 1001.5 and fires again at 1002.0,
    // carrying the same values both times.
    scheduler->schedule(new Services::MessageSchedulerCallback("Game.Tick", values), 0.5f, true);
    at(1001.0);
    at(1002.0);
    EXPECT_EQ(inbox->names, (std::vector<std::string>{"Game.Tick", "Game.Tick"}));
    EXPECT_EQ(inbox->values, (std::vector<int>{7, 7}));
}

} // namespace
