/*
 * Checks the threading and time classes of the platform layer: locks, events, threads, timers and
 * countdowns. Behaviour that depends on who holds a lock is probed from a second thread through
 * onOtherThread, while FunctionThread lets a test supply a thread body as a lambda. Several checks
 * poll up to a generous deadline or take their bounds from the steady clock, so that a slow
 * machine does not fail them. The process clock is shared by the timer and countdown tests, so a
 * test that freezes it with setTime has to release it with setTime(0).
 */
#include "ZylEngine/Exception.h"
#include "ZylEngine/Platform/CountdownTimer.h"
#include "ZylEngine/Platform/Event.h"
#include "ZylEngine/Platform/Mutex.h"
#include "ZylEngine/Platform/PlatformLog.h"
#include "ZylEngine/Platform/ReadersWriterMutex.h"
#include "ZylEngine/Platform/Thread.h"
#include "ZylEngine/Platform/Timer.h"
#include "ZylEngine/Tools/RefPointer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>
#include <cstdlib>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

using namespace ZylEngine::Platform;

namespace {

// Runs `work` on a plain std::thread and gives back its result.
template <class F>
auto onOtherThread(F work)
{
    return std::async(std::launch::async, work).get();
}

// A thread whose body is a function, stopped and joined in its own destructor.
class FunctionThread : public Thread {
public:
    explicit FunctionThread(std::function<void(FunctionThread&)> body) : mBody(std::move(body)) {}
    // Has to happen here: mBody is destroyed before the base destructor runs, and the thread may
    // still be calling it. signal(true) sets the flag and waits, so a body that does not watch
    // getSignaled and does not end would block here.
    ~FunctionThread() override { signal(true); }

    using Thread::sleep;

protected:
    void run() override { mBody(*this); }

private:
    std::function<void(FunctionThread&)> mBody;
};

} // namespace

TEST(Mutex, ReentrantOwnerMustUnlockAsOftenAsLocked)
{
    Mutex mutex;
    mutex.lock();
    EXPECT_TRUE(mutex.request()); // owner may take it again
    mutex.lock();
    EXPECT_FALSE(onOtherThread([&] { return mutex.request(); }));
    // Three holds were taken, by lock, request and lock, so after two unlocks the owner still has
    // one and others are refused.
    mutex.unlock();
    mutex.unlock();
    EXPECT_FALSE(onOtherThread([&] { return mutex.request(); }));
    mutex.unlock();
    EXPECT_TRUE(onOtherThread([&] {
        // A successful request is undone in the same thread, since the lock belongs to the thread
        // that took it.
        bool got = mutex.request();
        if (got)
            mutex.unlock();
        return got;
    }));
}

TEST(Mutex, CopyIsNewUnlockedLockAndScopedHolderReleasesOnThrow)
{
    Mutex original;
    original.lock();
    Mutex copy(original);
    EXPECT_TRUE(onOtherThread([&] {
        bool got = copy.request();
        if (got)
            copy.unlock();
        return got;
    }));
    original.unlock();

    try {
        // lock_guard needs just lock and unlock, so Mutex works with the standard holders;
        // unwinding releases it before the catch block is entered.
        std::lock_guard hold(original);
        throw ZylEngine::Exception("x");
    } catch (const ZylEngine::Exception&) {
    }
    EXPECT_TRUE(onOtherThread([&] {
        bool got = original.request();
        if (got)
            original.unlock();
        return got;
    }));
}

TEST(ReadersWriterMutex, SharedHoldersExcludeWriterAndWriterExcludesAll)
{
    ReadersWriterMutex lock;
    lock.lockShared();
    EXPECT_TRUE(onOtherThread([&] {
        bool got = lock.requestLockShared();
        if (got)
            lock.unlockShared();
        return got;
    }));
    EXPECT_FALSE(onOtherThread([&] { return lock.requestLockExclusive(); }));
    lock.unlockShared();

    lock.lockExclusive();
    EXPECT_FALSE(onOtherThread([&] { return lock.requestLockShared(); }));
    EXPECT_FALSE(onOtherThread([&] { return lock.requestLockExclusive(); }));
    ReadersWriterMutex copy(lock);
    EXPECT_TRUE(copy.requestLockExclusive());
    copy.unlockExclusive();
    lock.unlockExclusive();
}

TEST(ReadersWriterMutex, WaitingWriterIsNotStarvedByNewReaders)
{
    ReadersWriterMutex lock;
    lock.lockShared();
    std::atomic<bool> writerHasLock{false};
    std::thread writer([&] {
        lock.lockExclusive();
        writerHasLock = true;
        lock.unlockExclusive();
    });
    // Once the writer waits, a new reader must not get in ahead of it. Until its thread has
    // reached the lock a reader still may: asked again until refused, within a generous deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool readerRefused = false;
    while (!readerRefused && std::chrono::steady_clock::now() < deadline) {
        readerRefused = !onOtherThread([&] {
            bool got = lock.requestLockShared();
            if (got)
                lock.unlockShared();
            return got;
        });
        if (!readerRefused)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(readerRefused);
    EXPECT_FALSE(writerHasLock);
    // Must come before the join, since the writer waits for this lock and join would wait for the
    // writer.
    lock.unlockShared();
    writer.join();
    EXPECT_TRUE(writerHasLock);
}

TEST(Event, AutoResetAndTimeouts)
{
    Event event;
    EXPECT_FALSE(event.wait(0));
    event.signal();
    event.signal(); // stays set once, does not count
    // The first successful wait clears the event, which is why the second fails despite two
    // signals.
    EXPECT_TRUE(event.wait(0));
    EXPECT_FALSE(event.wait(0));

    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(event.wait(30));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));

    Event copy(event);
    event.signal();
    EXPECT_FALSE(copy.wait(0));
}

TEST(Event, SignalReleasesExactlyOneWaiter)
{
    Event event;
    std::atomic<int> released{0};
    std::thread a([&] { released += event.wait(500) ? 1 : 0; });
    std::thread b([&] { released += event.wait(500) ? 1 : 0; });
    // The pause lets both threads get to their wait, but the count holds without it: the event
    // stays set until one waiter takes it, and the other times out after 500 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    event.signal();
    a.join();
    b.join();
    EXPECT_EQ(released, 1);

    // -1 waits without limit. The signal may come before the wait begins and still counts, as the
    // event stays set.
    std::thread unlimited([&] { released += event.wait(-1) ? 1 : 0; });
    event.signal();
    unlimited.join();
    EXPECT_EQ(released, 2);
}

TEST(Thread, RunsUntilSignaledAndReportsFinished)
{
    std::atomic<int> loops{0};
    FunctionThread thread([&](FunctionThread& self) {
        while (!self.getSignaled()) {
            ++loops;
            FunctionThread::sleep(1);
        }
    });
    EXPECT_FALSE(thread.getFinished());
    EXPECT_TRUE(thread.wait(0)); // never started: nothing to wait for
    thread.start();
    EXPECT_FALSE(thread.wait(20));
    EXPECT_FALSE(thread.getFinished());
    // On a loaded machine the thread may not have had a turn yet: wait until it has looped.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (loops.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GT(loops.load(), 0);
    EXPECT_FALSE(thread.getFinished());
    thread.signal(true);
    EXPECT_TRUE(thread.getSignaled());
    EXPECT_TRUE(thread.getFinished());
}

TEST(Thread, CanRestartAfterFinishingButNotWhileRunning)
{
    std::atomic<int> runs{0};
    Event go;
    FunctionThread thread([&](FunctionThread&) {
        // Holds the first run here until go is signaled, so the second start is sure to meet a
        // running thread. The wait also resets the event, which makes the next run block again and
        // lets getFinished be checked as false.
        go.wait(-1);
        ++runs;
    });
    thread.start();
    EXPECT_THROW(thread.start(), ZylEngine::Exception);
    go.signal();
    EXPECT_TRUE(thread.wait(-1));
    thread.start(); // finished: a new run is allowed and the finished flag is cleared
    EXPECT_FALSE(thread.getFinished());
    go.signal();
    EXPECT_TRUE(thread.wait(2000));
    EXPECT_EQ(runs, 2);
}

TEST(Thread, DestructorStopsLoopingThread)
{
    std::atomic<bool> stopped{false};
    {
        FunctionThread thread([&](FunctionThread& self) {
            while (!self.getSignaled())
                FunctionThread::sleep(0);
            // Set as the last act of the body; seeing it true after the block proves that the
            // destructor waited for the thread.
            stopped = true;
        });
        thread.start();
        FunctionThread copy(thread); // a copy was never started
        EXPECT_TRUE(copy.wait(0));
        EXPECT_FALSE(copy.getFinished());
    }
    EXPECT_TRUE(stopped);
}

TEST(Thread, PriorityChangesNiceValueOfThatThreadOnly)
{
    errno = 0;
    // On Linux the nice value belongs to a thread, and id 0 means the calling one, so the same
    // call reads different values in the test and in the new thread.
    const int base = getpriority(PRIO_PROCESS, 0);
    Event applied;
    // -100 lies outside the nice range of -20 to 19, so a value that was not set cannot pass for a
    // real one.
    std::atomic<int> seen{-100};
    FunctionThread thread([&](FunctionThread&) {
        applied.wait(-1);
        seen = getpriority(PRIO_PROCESS, 0);
    });
    thread.start();
    thread.setPriority(ThreadPriorityBelowNormal);
    thread.setPriority(static_cast<ThreadPriority>(7)); // ignored
    applied.signal();
    thread.wait(-1);
    EXPECT_EQ(seen.load(), base + 1);
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), base);
}

TEST(Timer, DeltasGrowAndResetRestarts)
{
    // Every bound is taken from the steady clock around the call, never from how fast a loaded
    // machine runs the next line.
    using Clock = std::chrono::steady_clock;
    auto secondsSince = [](Clock::time_point start) {
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    const auto made = Clock::now();
    Timer timer;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const double seconds = timer.getDeltaSecondsConst();
    EXPECT_GE(seconds, 0.030);
    EXPECT_LE(seconds, secondsSince(made));
    EXPECT_GE(timer.getDelta(false), 30u);
    const auto reset = Clock::now();
    // Passing true returns the time elapsed so far and then restarts, so this is at least the
    // earlier reading, while the next one begins near zero.
    EXPECT_GE(timer.getDeltaSeconds(true), seconds);
    const double sinceReset = timer.getDeltaSecondsConst();
    EXPECT_LE(sinceReset, secondsSince(reset) + 1e-6);
    Timer copy(timer); // copies the start
    // Reading the original before and after the copy brackets the copy's value, which works
    // because both count from the same start.
    const double before = timer.getDeltaSecondsConst();
    const double copied = copy.getDeltaSecondsConst();
    const double after = timer.getDeltaSecondsConst();
    EXPECT_GE(copied, before);
    EXPECT_LE(copied, after);
    const auto restarted = Clock::now();
    timer.reset();
    const uint32_t milliseconds = timer.getDelta(true);
    EXPECT_LE(milliseconds, secondsSince(restarted) * 1000.0 + 1.0);
}

TEST(Timer, DateAndTimeStrings)
{
    std::tm time{};
    // tm counts years from 1900 and months from 0, so 115 and 1 stand for February 2015 and print
    // as 2015-02.
    time.tm_year = 2015 - 1900;
    time.tm_mon = 1;
    time.tm_mday = 3;
    time.tm_hour = 7;
    time.tm_min = 5;
    time.tm_sec = 9;
    EXPECT_EQ(Timer::getTimeString(time), "07:05:09");
    EXPECT_EQ(Timer::getDateString(time), "2015-02-03");
    EXPECT_EQ(Timer::getDateTimeString(time), "2015-02-03 07:05:09");
    time.tm_hour = 23;
    time.tm_mon = 11;
    time.tm_mday = 31;
    EXPECT_EQ(Timer::getDateTimeString(time), "2015-12-31 23:05:09");

    const std::string now = Timer::getDateTimeString();
    ASSERT_EQ(now.size(), 19u);
    EXPECT_EQ(now[4], '-');
    EXPECT_EQ(now[10], ' ');
    EXPECT_EQ(now[13], ':');
}

TEST(Timer, ProcessClockStartsAtLocalTimeAndCanBeFrozen)
{
    // First calls from several threads at once all see one origin.
    const auto began = std::chrono::steady_clock::now();
    std::vector<std::future<double>> firsts;
    for (int i = 0; i < 8; ++i)
        firsts.push_back(std::async(std::launch::async, [] { return Timer::getTime(); }));
    double earliest = 1e300;
    for (auto& f : firsts)
        earliest = std::min(earliest, f.get());

    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The clock counts local seconds since 1900 with years of 365 days, leap days of past years
    // left out: 2015 starts at 115 * 365 * 86400 = 3626640000. A leap day in the current year is
    // part of tm_yday.
    const double expected = double(local.tm_year) * 365 * 86400 + double(local.tm_yday) * 86400 +
                            local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
    const double t1 = Timer::getTime();
    // However long a loaded machine took between these lines, the clock moved no further.
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    EXPECT_GE(t1, expected - 5.0);
    EXPECT_LE(t1, expected + 5.0 + waited);
    EXPECT_LE(earliest, t1);
    EXPECT_LE(t1 - earliest, waited + 1e-3);

    // Setting 100 freezes the clock there; setting zero lets it run again from the real time,
    // which has moved past t1 meanwhile.
    Timer::setTime(100.0);
    EXPECT_EQ(Timer::getTime(), 100.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(Timer::getTime(), 100.0);
    Timer::setTime(0.0);
    EXPECT_GT(Timer::getTime(), t1);
}

namespace {
std::atomic<long> gClockReads{0};
}

// Run again as a child program: a thread reads the process clock while the process exits, and
// an exit handler registered before the clock was first read keeps the process alive until the
// thread has read it many times more, after every static object is gone.
TEST(Timer, ProcessClockOutlivesAThreadReadingItAtExit)
{
    // The variable marks the child; the parent skips this part and starts its own program with it
    // set.
    if (std::getenv("ZYL_TIMER_EXIT_CHILD")) {
        // Exit handlers and static destructors run in reverse order of registration, so
        // registering before the first clock read puts this handler after the destruction of any
        // static that read creates. The 10 second limit ends the child should the reader stall.
        std::atexit([] {
            const long seen = gClockReads.load();
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (gClockReads.load() < seen + 10000 && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
        });
        std::thread([] {
            for (;;) {
                volatile double now = Timer::getTime();
                (void)now;
                gClockReads.fetch_add(1);
            }
        }).detach();
        while (gClockReads.load() == 0)
            std::this_thread::yield();
        std::exit(0);
    }
    std::string filter = "--gtest_filter=Timer.ProcessClockOutlivesAThreadReadingItAtExit";
    std::string program = "/proc/self/exe";
    std::string child = "ZYL_TIMER_EXIT_CHILD=1";
    // posix_spawn takes a null-terminated array of pointers and does not own the strings. They
    // stay in environ and in child, which therefore must live until the call.
    std::vector<char*> environment;
    for (char** entry = environ; *entry; ++entry)
        environment.push_back(*entry);
    environment.push_back(child.data());
    environment.push_back(nullptr);
    char* argv[] = {program.data(), filter.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environment.data()), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A crash in the child ends it by signal, so WIFEXITED is false and the test fails.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST(CountdownTimer, CountsDownToZeroAndTracksObserved)
{
    CountdownTimer countdown;
    EXPECT_EQ(countdown.getTimeRemaining(), 0.0f);
    // A fresh countdown has nothing to report and counts as observed; setting a time clears that,
    // and running down to zero does not set it again.
    EXPECT_TRUE(countdown.getObserved());

    countdown.setTimeRemaining(0.05f);
    EXPECT_FALSE(countdown.getObserved());
    const float first = countdown.getTimeRemaining();
    EXPECT_LE(first, 0.05f);
    EXPECT_GT(first, 0.02f);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_LT(countdown.getTimeRemaining(), first);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(countdown.getTimeRemaining(), 0.0f);
    EXPECT_FALSE(countdown.getObserved());
    countdown.setObserved();
    EXPECT_TRUE(countdown.getObserved());

    // A frozen clock freezes the countdown too.
    Timer::setTime(50.0);
    // With the clock held at 50 the end is at 52: at 51.5 half a second is left, and at 60 the
    // result stops at 0 and does not become -8.
    countdown.setTimeRemaining(2.0f);
    EXPECT_EQ(countdown.getTimeRemaining(), 2.0f);
    Timer::setTime(51.5);
    EXPECT_EQ(countdown.getTimeRemaining(), 0.5f);
    Timer::setTime(60.0);
    EXPECT_EQ(countdown.getTimeRemaining(), 0.0f);
    Timer::setTime(0.0);
}

namespace {

std::mutex gEscapedLock;
std::vector<std::string> gEscaped;

void recordEscaped(PlatformLogLevel level, const std::string& text)
{
    if (level != PlatformLogLevel::Error)
        return;
    std::lock_guard lock(gEscapedLock);
    gEscaped.push_back(text);
}

} // namespace

TEST(PlatformThread, AnExceptionLeavingRunIsLoggedAndTheThreadFinishes)
{
    setPlatformLogHandler(&recordEscaped);
    struct Case {
        std::function<void(FunctionThread&)> body;
        const char* logged;
    } cases[] = {
        {[](FunctionThread&) { throw ZylEngine::Exception("engine failure"); }, "engine failure"},
        {[](FunctionThread&) { throw std::runtime_error("standard failure"); }, "standard failure"},
        {[](FunctionThread&) { throw 42; }, "unknown error"},
    };
    for (const Case& c : cases) {
        {
            // The extra block drops the lock before the thread starts; held any longer, it would
            // make the handler wait and keep the thread from finishing.
            std::lock_guard lock(gEscapedLock);
            gEscaped.clear();
        }
        ZylEngine::Tools::RefPointer<FunctionThread> thread(new FunctionThread(c.body));
        thread->start();
        ASSERT_TRUE(thread->wait(10000));
        EXPECT_TRUE(thread->getFinished());
        std::lock_guard lock(gEscapedLock);
        ASSERT_EQ(gEscaped.size(), 1u);
        EXPECT_NE(gEscaped[0].find(c.logged), std::string::npos) << gEscaped[0];
    }
    setPlatformLogHandler(nullptr);
}
