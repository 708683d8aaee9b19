/*
 * Drives a real thread pool through a Core and checks on which thread, in what order and how often
 * task steps run. Workers call run(); cleanup() and the group callbacks follow on the test's
 * thread, mostly from onFrameStart, so a test must keep pumping frames before it can expect a task
 * to be complete. FnTask records what happened to each task, MemoryLog keeps the log lines and
 * GroupJournal the order of the group callbacks. Tests that need a fixed order hold a single
 * worker inside a task with atomic flags while they fill the queue. The last test needs no pool
 * and changes the processor mask of its thread for a moment.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <sched.h>
#include <unistd.h>
#include <vector>

#include "ZylEngine/Base/Task.h"
#include "ZylEngine/Base/TaskGroup.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/ThreadPool.h"

using namespace ZylEngine;
using Base::Task;
using Base::TaskGroup;
using Base::TaskPriority;
using Services::ThreadPool;
using Tools::RefPointer;

namespace {

struct Line {
    std::string message;
    int level;
};

// Keeps every log line; the log service calls it under its own lock.
struct MemoryLog : Services::LogListener {
    // Needed in addition to the service's lock, since copy() is called straight from the test and
    // does not go through the service.
    std::mutex mutex;
    std::vector<Line> lines;
    void logMessage(const std::string& message, Services::LogLevel level, const std::string&, const std::string&,
                    const std::string&) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back({message, static_cast<int>(level)});
    }
    // Returns a snapshot, so the caller can walk the lines while workers go on logging.
    std::vector<Line> copy()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return lines;
    }
};

// A task built from functions; records on which threads its steps ran.
class FnTask : public Task {
public:
    // Either function may be left empty; that step then just records its thread and count.
    explicit FnTask(std::function<void(FnTask&)> work = {}, std::function<void(FnTask&)> finish = {},
                    const std::string& id = "")
        : Task(id), mWork(std::move(work)), mFinish(std::move(finish))
    {
    }

    void run() override
    {
        // Thread and count are stored before the work runs, so a task that throws still shows that
        // it ran. The kernel thread id is used because it is compared with the core's primary
        // thread id.
        runThread = ::gettid();
        runCount.fetch_add(1);
        if (mWork)
            mWork(*this);
    }
    void cleanup() override
    {
        cleanupThread = ::gettid();
        cleanupCount.fetch_add(1);
        if (mFinish)
            mFinish(*this);
    }

    // Atomic because workers write these while the test's thread may read them.
    std::atomic<int> runThread{0};
    std::atomic<int> cleanupThread{0};
    std::atomic<int> runCount{0};
    std::atomic<int> cleanupCount{0};

private:
    std::function<void(FnTask&)> mWork;
    std::function<void(FnTask&)> mFinish;
};

// A core with a memory log and a pool registered as "ThreadPool".
class PoolTest : public ::testing::Test {
protected:
    // Has to be called first in each test, since the pool is null until then. With 0 workers,
    // tasks stay queued, which some tests use on purpose.
    void makePool(unsigned int workers)
    {
        RefPointer<Services::LogService> logService(new Services::LogService);
        logService->addListener(log);
        core.addService("LogService", logService);
        pool = new ThreadPool(workers);
        core.addService("ThreadPool", pool);
    }

    // Runs frame starts until the condition holds; fails instead of hanging.
    bool pumpUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            pool->onFrameStart(core, 0.01f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Returns without a word when the time is up, so callers must check the flag or its effects
    // afterwards. It runs no frames, which makes it usable inside a worker's task or a cleanup
    // step.
    static void waitFor(const std::atomic<bool>& flag)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!flag.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    Core core{"PoolTest"};
    RefPointer<MemoryLog> log{new MemoryLog};
    // The core holds a reference as well, and this one keeps the pool alive after core.shutdown()
    // so that its thread count can still be read.
    RefPointer<ThreadPool> pool;
};

TEST_F(PoolTest, ThousandMixedTasksFinishWithCleanupOnTheMainThread)
{
    makePool(4);
    EXPECT_EQ(pool->getThreadCount(), 4);

    std::vector<RefPointer<FnTask>> tasks;
    // 1 + i % 5 runs through the priorities 1 to 5, which gives 200 tasks for each.
    for (int i = 0; i < 1000; ++i) {
        RefPointer<FnTask> task(new FnTask);
        tasks.push_back(task);
        // Every priority, background included: idle workers serve it too.
        pool->addTask(task, static_cast<TaskPriority>(1 + i % 5));
    }
    // The count must not reach zero before the cleanups are done, because the checks below expect
    // every task to be complete as soon as the loop ends.
    ASSERT_TRUE(pumpUntil([&] { return pool->getTaskCount(Base::TaskPriorityBackground, Base::TaskPriorityUrgent) == 0; }));

    const int mainThread = core.getPrimaryThreadID();
    for (const RefPointer<FnTask>& task : tasks) {
        EXPECT_EQ(task->getTaskStage(), Base::TaskStageComplete);
        EXPECT_EQ(task->runCount.load(), 1);
        EXPECT_EQ(task->cleanupCount.load(), 1);
        EXPECT_NE(task->runThread.load(), mainThread);
        EXPECT_EQ(task->cleanupThread.load(), mainThread);
    }
}

// Tasks queued from other threads wake idle workers while the pool stops its workers: every
// task runs at most once, and none is lost before the stop.
TEST_F(PoolTest, TasksQueuedFromOtherThreadsWhileWorkersStop)
{
    makePool(4);
    std::vector<RefPointer<FnTask>> early;
    for (int i = 0; i < 200; ++i) {
        early.emplace_back(new FnTask);
        pool->addTask(early.back(), Base::TaskPriorityAverage);
    }
    ASSERT_TRUE(pumpUntil([&] { return pool->getTaskCount(Base::TaskPriorityBackground, Base::TaskPriorityUrgent) == 0; }));
    for (const RefPointer<FnTask>& task : early)
        EXPECT_EQ(task->runCount.load(), 1);

    // Each adding thread fills its own list, so the lists need no lock. All four exist before the
    // first thread starts, since growing the outer vector would invalidate the references.
    std::vector<std::vector<RefPointer<FnTask>>> late(4);
    std::vector<std::thread> adders;
    for (auto& tasks : late)
        adders.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                tasks.emplace_back(new FnTask);
                pool->addTask(tasks.back(), static_cast<TaskPriority>(1 + i % 5));
            }
        });
    // Gives the adding threads a moment to start, so that the stop falls in the middle of their
    // work. The checks hold for any timing.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    pool->stopThreads();
    // The lists may be read only after the joins. Tasks added after the stop are accepted but may
    // stay in the queue, so the run count below may be 0 or 1.
    for (auto& adder : adders)
        adder.join();
    EXPECT_EQ(pool->getThreadCount(), 0);
    for (const auto& tasks : late)
        for (const RefPointer<FnTask>& task : tasks)
            EXPECT_LE(task->runCount.load(), 1);
}

TEST_F(PoolTest, BusyWorkerTakesHigherPriorityFirstThenNewestFirst)
{
    makePool(1);
    std::atomic<bool> started{false}, release{false};
    // Occupies the only worker until released, so the four tasks added below are all waiting when
    // it makes its next choice.
    pool->addTask(new FnTask([&](FnTask&) {
                      started = true;
                      waitFor(release);
                  }),
                  Base::TaskPriorityAverage);
    // Without this wait the worker could pick up A before the blocking task or before the others
    // are queued.
    waitFor(started);

    std::mutex orderMutex;
    std::vector<std::string> order;
    // The name is captured by value because the parameter is gone when the task runs. The mutex
    // and the list are captured by reference and have to outlive the tasks.
    auto recorder = [&](const std::string& name) {
        return new FnTask([&, name](FnTask&) {
            std::lock_guard<std::mutex> lock(orderMutex);
            order.push_back(name);
        });
    };
    pool->addTask(recorder("A"), Base::TaskPriorityAverage);
    pool->addTask(recorder("B"), Base::TaskPriorityAverage);
    pool->addTask(recorder("C"), Base::TaskPriorityAverage);
    pool->addTask(recorder("U"), Base::TaskPriorityUrgent);
    release = true;

    ASSERT_TRUE(pumpUntil([&] { return pool->getTaskCount(Base::TaskPriorityBackground, Base::TaskPriorityUrgent) == 0; }));
    // The urgent task goes first although it was added last. The three of equal priority follow in
    // reverse order of adding: C, B, A.
    EXPECT_EQ(order, (std::vector<std::string>{"U", "C", "B", "A"}));
}

TEST_F(PoolTest, ThrowingTaskIsLoggedAndStillFinished)
{
    makePool(2);
    struct Case {
        std::string id;
        std::function<void(FnTask&)> work;
        std::string message;
    };
    // Covers the three kinds of exception a worker must tell apart: the engine's own, one from the
    // standard library, and a thrown value that carries no message and gets a fixed text.
    const std::vector<Case> cases = {
        {"engine", [](FnTask&) { throw Exception("disk on fire"); }, "disk on fire"},
        {"standard", [](FnTask&) { throw std::out_of_range("no such key"); }, "no such key"},
        {"other", [](FnTask&) { throw 42; }, "Unknown exception"},
    };
    std::vector<RefPointer<FnTask>> tasks;
    for (const Case& c : cases) {
        tasks.emplace_back(new FnTask(c.work, {}, c.id));
        pool->addTask(tasks.back(), Base::TaskPriorityHigh);
    }
    ASSERT_TRUE(pumpUntil([&] { return pool->getTaskCount(Base::TaskPriorityBackground, Base::TaskPriorityUrgent) == 0; }));

    const std::vector<Line> lines = log->copy();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].id);
        EXPECT_EQ(tasks[i]->getTaskStage(), Base::TaskStageComplete);
        // A failed run does not skip the later steps: the task still gets its cleanup and reaches
        // the complete stage.
        EXPECT_EQ(tasks[i]->cleanupCount.load(), 1);
        const std::string expected = "*** Unhandled Exception Encountered Processing Task.  TaskID: " + cases[i].id +
                                     ", Message: " + cases[i].message + " ***";
        bool found = false;
        // Searches the whole log because the order of the messages depends on the two workers and
        // other lines may stand between them.
        for (const Line& line : lines)
            if (line.message == expected) {
                found = true;
                EXPECT_EQ(line.level, Services::Error);
            }
        EXPECT_TRUE(found) << expected;
    }
    // The workers survived: a later task still runs.
    RefPointer<FnTask> after(new FnTask);
    pool->addTask(after, Base::TaskPriorityLow);
    ASSERT_TRUE(pumpUntil([&] { return after->getComplete(); }));
}

TEST_F(PoolTest, CleanupMayQueueTasksAndWaitForWorkers)
{
    makePool(2);
    // The last argument makes the group keep its finished tasks, which is why its count is still 1
    // at the end of the test.
    RefPointer<TaskGroup> handed(new TaskGroup(Base::TaskPriorityHigh, "handed", true));
    pool->addTaskGroup(handed);

    std::atomic<bool> chainedRan{false}, ranWhileWaiting{false};
    // Declared out here because the finish step assigns them and the wait below reads them. Both
    // happen on the test's thread, so no lock is needed.
    RefPointer<FnTask> viaPool, viaGroup, viaNewGroup;
    RefPointer<TaskGroup> lateGroup(new TaskGroup(Base::TaskPriorityLow, "late", false));

    // The finish step queues through every path and then waits until a worker has run the
    // task it queued through the pool: a finish step that held the pool lock would block
    // that worker forever.
    pool->addTask(new FnTask({},
                             [&](FnTask&) {
                                 viaPool = new FnTask([&](FnTask&) { chainedRan = true; });
                                 pool->addTask(viaPool, Base::TaskPriorityAverage);
                                 viaGroup = new FnTask;
                                 handed->addTask(viaGroup);
                                 viaNewGroup = new FnTask;
                                 lateGroup->addTask(viaNewGroup);
                                 pool->addTaskGroup(lateGroup);
                                 waitFor(chainedRan);
                                 // Stored separately because chainedRan could still become true
                                 // after the wait has timed out, which would hide that the worker
                                 // was blocked.
                                 ranWhileWaiting = chainedRan.load();
                             }),
                  Base::TaskPriorityAverage);

    ASSERT_TRUE(pumpUntil([&] {
        // viaPool is null until the finish step has run. The other two are set in the same step,
        // so testing the first one is enough before using them.
        return viaPool && viaPool->getComplete() && viaGroup->getComplete() && viaNewGroup->getComplete();
    }));
    EXPECT_TRUE(ranWhileWaiting.load());
    EXPECT_EQ(handed->getTaskCount(), 1);
}

TEST_F(PoolTest, InvalidPrioritiesAreRejected)
{
    makePool(0);
    // Valid priorities run from 1 to 5, so these are the nearest values on either side. The
    // group's constructor accepts them; the check comes when the group is handed to the pool.
    for (int priority : {0, 6}) {
        RefPointer<FnTask> task(new FnTask);
        EXPECT_THROW(pool->addTask(task, static_cast<TaskPriority>(priority)), Exception) << priority;
        RefPointer<TaskGroup> group(new TaskGroup(static_cast<TaskPriority>(priority), "bad", false));
        EXPECT_THROW(pool->addTaskGroup(group), Exception) << priority;
    }
}

TEST_F(PoolTest, WithoutWorkersTasksStayPending)
{
    makePool(0);
    RefPointer<FnTask> task(new FnTask);
    pool->addTask(task, Base::TaskPriorityUrgent);
    pool->addTask(new FnTask, Base::TaskPriorityBackground);
    // Frame starts deal with finished tasks and do not run pending ones, so without workers
    // nothing moves, not even an urgent task.
    for (int i = 0; i < 5; ++i)
        pool->onFrameStart(core, 0.01f);
    EXPECT_EQ(task->getTaskStage(), Base::TaskStagePending);
    EXPECT_EQ(task->runCount.load(), 0);
    EXPECT_EQ(pool->getTaskCount(Base::TaskPriorityBackground, Base::TaskPriorityBackground), 1);
    EXPECT_EQ(pool->getTaskCount(Base::TaskPriorityBackground, Base::TaskPriorityUrgent), 2);
}

TEST(ThreadPoolDestruction, DrainsPendingTasksOfLowToUrgentWithoutCleanup)
{
    // Made without a core, so this pointer is the last reference and setting it to null runs the
    // destructor right there.
    RefPointer<ThreadPool> pool(new ThreadPool(1));
    std::atomic<bool> started{false}, release{false};
    pool->addTask(new FnTask([&](FnTask&) {
                      started = true;
                      while (!release.load())
                          std::this_thread::sleep_for(std::chrono::milliseconds(1));
                  }),
                  Base::TaskPriorityAverage);
    // The worker has to be inside the blocking task before more is queued; otherwise some of the
    // tasks could finish before the destructor starts.
    while (!started.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::vector<RefPointer<FnTask>> pending;
    for (int priority = Base::TaskPriorityLow; priority <= Base::TaskPriorityUrgent; ++priority) {
        pending.emplace_back(new FnTask);
        pool->addTask(pending.back(), static_cast<TaskPriority>(priority));
    }
    // Must come before the pool is dropped: the destructor joins the worker, which would wait for
    // this flag for ever.
    release = true;
    pool = nullptr;
    for (const RefPointer<FnTask>& task : pending) {
        EXPECT_EQ(task->runCount.load(), 1);
        // Cleanup belongs to a frame start, and none follows once the pool is gone. The tasks
        // therefore stop at the processed stage, one short of complete.
        EXPECT_EQ(task->cleanupCount.load(), 0);
        EXPECT_EQ(task->getTaskStage(), Base::TaskStageProcessed);
    }
}

// A service that records whether pool work was still running when it shut down.
struct ProbeService : Base::Service {
    explicit ProbeService(std::atomic<bool>& busy) : busy(busy) {}
    std::string getClassName() const override { return "Probe"; }
    void shutdown(Core&) override { busyAtShutdown = busy.load(); }
    // A reference to the test's flag, which must outlive the service.
    std::atomic<bool>& busy;
    bool busyAtShutdown = false;
};

TEST_F(PoolTest, CoreShutdownJoinsWorkersBeforeAnyServiceGoes)
{
    makePool(1);
    std::atomic<bool> busy{false}, started{false}, sawProbe{false};
    RefPointer<ProbeService> probe(new ProbeService(busy));
    // Registered after the pool on purpose: the running task looks it up during shutdown, so the
    // workers have to be joined before later services go as well.
    core.addService("Probe", probe);

    // The task ends only once it is told to cancel, so shutdown() has to request that before it
    // joins the worker.
    RefPointer<FnTask> running(new FnTask([&](FnTask& self) {
        busy = true;
        started = true;
        // Ends when asked to stop, then still uses a service registered after the pool.
        while (!self.getCanceled())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sawProbe = Core::Get().findService("Probe") != nullptr;
        busy = false;
    }));
    pool->addTask(running, Base::TaskPriorityAverage);
    waitFor(started);
    RefPointer<FnTask> pending(new FnTask);
    // Urgent, yet it cannot start while the only worker is busy. Shutdown drops it, unlike the
    // destructor, which runs the tasks still pending.
    pool->addTask(pending, Base::TaskPriorityUrgent);

    core.shutdown();
    EXPECT_TRUE(sawProbe.load());
    EXPECT_FALSE(probe->busyAtShutdown);
    // Processed and not complete, since no frame start comes after the shutdown to run its
    // cleanup.
    EXPECT_EQ(running->getTaskStage(), Base::TaskStageProcessed);
    EXPECT_EQ(pending->runCount.load(), 0);
    EXPECT_EQ(pool->getThreadCount(), 0);
}

// Records the group callbacks in order.
struct GroupJournal : Base::TaskGroupCallback {
    // Has no lock, so it relies on the callbacks and cleanups coming on the test's own thread.
    std::vector<std::string> events;
    void onTaskComplete(const std::string& group, const std::string& taskID, Task* task) override
    {
        // Records the stage as seen inside the callback: the task must already count as complete
        // when it is reported.
        events.push_back(group + ":" + taskID + (task->getComplete() ? ":complete" : ":not-complete"));
    }
    void onTaskGroupComplete(const std::string& group) override { events.push_back(group + ":done"); }
};

TEST_F(PoolTest, GroupReportsEachTaskAfterItsCleanupAndCompletionOnce)
{
    makePool(2);
    RefPointer<GroupJournal> journal(new GroupJournal);
    // Runs the same sequence for a group that drops its finished tasks and for one that keeps
    // them; only the task count at the end differs.
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        journal->events.clear();
        RefPointer<TaskGroup> group(new TaskGroup(Base::TaskPriorityHigh, keep ? "kept" : "dropped", keep));
        group->setCallback(journal);
        std::vector<RefPointer<FnTask>> tasks;
        for (const char* id : {"t1", "t2", "t3"}) {
            // The cleanup writes into the same journal as the callbacks, so the order of the two
            // shows up in one list. The id is captured by value, as the loop variable changes.
            tasks.emplace_back(new FnTask({}, [&journal, id](FnTask&) { journal->events.push_back(std::string("cleanup:") + id); }, id));
            group->addTask(tasks.back());
        }
        // Handed over after the three tasks are in, since a group that is empty at a frame start
        // reports its completion at once.
        pool->addTaskGroup(group);
        ASSERT_TRUE(pumpUntil([&] { return !journal->events.empty() && journal->events.back() == group->getName() + ":done"; }));

        // cleanup, then its report, per task; completion last and once.
        ASSERT_EQ(journal->events.size(), 7u);
        // With two workers the order of the tasks is open, so just the pairing is checked: entries
        // 0 and 1, 2 and 3, 4 and 5 must each name the same task. substr(8) cuts off "cleanup:",
        // and the seventh entry is the group's own report.
        for (size_t i = 0; i < 3; ++i) {
            const std::string& cleanup = journal->events[2 * i];
            ASSERT_EQ(cleanup.rfind("cleanup:", 0), 0u);
            EXPECT_EQ(journal->events[2 * i + 1], group->getName() + ":" + cleanup.substr(8) + ":complete");
        }
        EXPECT_EQ(group->getTaskCount(), keep ? 3 : 0);
        // Stays at 1 even for the group that has dropped its finished tasks and now counts 0 of
        // them.
        EXPECT_FLOAT_EQ(group->getPercentageComplete(), 1.0f);

        // Completion is reported once in the group's life, even after more work.
        group->addTask(new FnTask({}, {}, "t4"));
        ASSERT_TRUE(pumpUntil([&] { return group->getComplete(); }));
        // One more frame gives a second completion report the chance to appear; the last entry
        // must still be that of t4.
        pool->onFrameStart(core, 0.01f);
        EXPECT_EQ(journal->events.back(), group->getName() + ":t4:complete");
    }

    // A group handed over without tasks reports at the next frame start.
    journal->events.clear();
    RefPointer<TaskGroup> empty(new TaskGroup(Base::TaskPriorityLow, "empty", false));
    empty->setCallback(journal);
    pool->addTaskGroup(empty);
    pool->onFrameStart(core, 0.01f);
    EXPECT_EQ(journal->events, std::vector<std::string>{"empty:done"});
}

TEST_F(PoolTest, CancelDropsPendingTasksAndLetsTheRunningOneFinish)
{
    makePool(1);
    RefPointer<GroupJournal> journal(new GroupJournal);
    RefPointer<TaskGroup> group(new TaskGroup(Base::TaskPriorityAverage, "group", false));
    group->setCallback(journal);
    std::atomic<bool> started{false}, sawCancel{false};
    // Keeps the only worker busy until it is canceled, so the two tasks added later are certain to
    // be pending at that moment.
    RefPointer<FnTask> running(new FnTask(
        [&](FnTask& self) {
            started = true;
            while (!self.getCanceled())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            sawCancel = true;
        },
        {}, "running"));
    group->addTask(running);
    pool->addTaskGroup(group);
    waitFor(started);
    RefPointer<FnTask> first(new FnTask), second(new FnTask);
    group->addTask(first);
    group->addTask(second);
    EXPECT_EQ(group->getTaskCount(), 3);

    // Canceling drops the two waiting tasks but only sets a flag for the running one, which has to
    // look at it to end early.
    group->cancel();
    // No frame is pumped in this test, yet the running task is complete with its cleanup done when
    // this returns. The wait does not depend on onFrameStart being called.
    group->waitForTasks();

    EXPECT_TRUE(sawCancel.load());
    EXPECT_EQ(running->cleanupCount.load(), 1);
    EXPECT_EQ(running->getTaskStage(), Base::TaskStageComplete);
    for (const RefPointer<FnTask>& task : {first, second}) {
        EXPECT_EQ(task->runCount.load(), 0);
        EXPECT_EQ(task->cleanupCount.load(), 0);
        // Dropped tasks keep the pending stage, so waiting for them with getComplete() would never
        // end. They are not reported to the callback either, while the group still reports that it
        // is done.
        EXPECT_EQ(task->getTaskStage(), Base::TaskStagePending);
    }
    EXPECT_EQ(journal->events, (std::vector<std::string>{"group:running:complete", "group:done"}));
}

TEST(TaskIdentity, EmptyTaskIDAndGroupNameBecomeIdentifiers)
{
    struct Nothing : Task {
        void run() override {}
    };
    RefPointer<Task> a(new Nothing), b(new Nothing);
    RefPointer<TaskGroup> group(new TaskGroup(Base::TaskPriorityLow, "", false));
    // An empty name is replaced by 32 upper-case hex digits, different for each task, so log lines
    // and group reports can still tell them apart.
    for (const std::string& id : {a->getTaskID(), b->getTaskID(), group->getName()}) {
        ASSERT_EQ(id.size(), 32u);
        EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos) << id;
    }
    EXPECT_NE(a->getTaskID(), b->getTaskID());
}

} // namespace

TEST(ThreadPoolCPUCount, CountsTheProcessorsThisProcessMayUse)
{
    cpu_set_t original;
    CPU_ZERO(&original);
    // The 0 stands for the calling thread. Its mask may allow fewer processors than the machine
    // has, so the expected number comes from the mask.
    ASSERT_EQ(::sched_getaffinity(0, sizeof original, &original), 0);
    const int allowed = CPU_COUNT(&original);
    EXPECT_EQ(ZylEngine::Services::ThreadPool::getCPUCount(), allowed);

    // Narrowed to at most two of the allowed processors, as `taskset -c` does.
    cpu_set_t narrow;
    CPU_ZERO(&narrow);
    int kept = 0;
    // Picks from the allowed processors, because a mask without any usable one would be refused.
    // With a single allowed processor, kept ends at 1 and the test still works.
    for (int cpu = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu)
        if (CPU_ISSET(cpu, &original)) {
            CPU_SET(cpu, &narrow);
            ++kept;
        }
    ASSERT_EQ(::sched_setaffinity(0, sizeof narrow, &narrow), 0);
    // Stored first and compared after the original mask is back, so the narrow mask does not stay
    // in force for later tests.
    const int narrowed = ZylEngine::Services::ThreadPool::getCPUCount();
    ::sched_setaffinity(0, sizeof original, &original);
    EXPECT_EQ(narrowed, kept);
}
