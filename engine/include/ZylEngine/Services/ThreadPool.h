#pragma once

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "ZylEngine/Base/Service.h"
#include "ZylEngine/Base/Task.h"
#include "ZylEngine/Base/TaskGroup.h"
#include "ZylEngine/Platform/Event.h"
#include "ZylEngine/Platform/Mutex.h"
#include "ZylEngine/Platform/Thread.h"
#include "ZylEngine/Tools/RefPointer.h"

namespace ZylEngine::Services {

class ThreadPool;

/// One worker of the pool: runs tasks of its priority range, highest first. An idle worker
/// is woken when a task is queued in any of the pool's groups while no other worker is awake
/// between tasks, and polls the pool every 10 ms besides. When its range has nothing, an idle
/// worker also serves the background priority.
class ThreadPoolThread : public Platform::Thread {
public:
    ThreadPoolThread(ThreadPool& pool, Base::TaskPriority minPriority, Base::TaskPriority maxPriority);
    ~ThreadPoolThread() override;

    void beginTask() { mBeginEvent.signal(); }
    /// Wakes the worker when it waits for work; false when it is busy (it looks for more
    /// work before it waits again).
    bool wakeIfIdle();
    void waitTask() const { mDoneEvent.wait(-1); }
    /// Requests the stop, wakes the worker and waits for it to end; it first drains every
    /// task it can take.
    void shutdown();

protected:
    void run() override;
    void processTask(Base::Task* task);
    Base::Task* nextTask();
    void setIdle(bool idle);

    Platform::Event mBeginEvent;
    mutable Platform::Event mDoneEvent;
    ThreadPool& mThreadPool;
    Base::TaskPriority mMinPriority;
    Base::TaskPriority mMaxPriority;
    /// Set while the worker has found nothing to do and is about to wait or waits.
    std::atomic<bool> mIdle{false};
};

/// Runs tasks in the background: one default group per priority, further groups handed
/// over by callers, and a fixed set of workers. Every frame start lets each group give its
/// processed tasks their finish step on the main thread.
class ThreadPool : public Base::Service {
public:
    explicit ThreadPool(unsigned int threadCount);
    ~ThreadPool() override;
    // Workers and groups belong to exactly one pool.
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    std::string getClassName() const override { return "ThreadPool"; }
    /// Stops the workers (see `stopThreads`).
    void shutdown(Core& core) override;
    void onFrameStart(Core& core, float deltaTime) override;

    /// Queues the task in the default group of the priority; its `prepare` runs here.
    /// Throws for a priority outside background to urgent.
    void addTask(Base::Task* task, Base::TaskPriority priority);
    /// Keeps the group for the pool's life, filed under its present priority. Throws for a
    /// priority outside background to urgent.
    void addTaskGroup(Base::TaskGroup* group);

    /// The next task of the highest priority from max down to min; default group first,
    /// then the handed-over groups in order of addition. Null when none is pending.
    Base::Task* _getNextTaskForProcessing(Base::TaskPriority minPriority, Base::TaskPriority maxPriority);
    int getTaskCount(Base::TaskPriority minPriority, Base::TaskPriority maxPriority) const;
    /// Main thread only: waits until every group of the range is complete, finishing
    /// processed tasks meanwhile.
    void waitForTasks(Base::TaskPriority minPriority, Base::TaskPriority maxPriority) const;

    int getThreadCount() const { return static_cast<int>(mThreads.size()); }
    /// The processors this process may run on (its affinity mask), at least 1.
    static int getCPUCount();
    /// The name every worker gives its thread (as /proc/<pid>/task/<tid>/comm shows it).
    static constexpr const char* WorkerThreadName = "zyl-pool";

    /// Drops every pending task of every group, asks the running ones to stop and joins
    /// the workers; the core calls it before shutting down any service. Tasks added later
    /// stay pending.
    void stopThreads();

protected:
    std::vector<Tools::RefPointer<Base::TaskGroup>> collectGroups(Base::TaskPriority minPriority,
                                                                  Base::TaskPriority maxPriority,
                                                                  bool highestFirst) const;
    static void checkPriority(int priority, const char* operation);
    /// Wakes one idle worker, if any, for a newly queued task.
    void wakeIdleWorker() const;
    static void wakeIdleWorker(void* pool);
    void joinWorkers();

    mutable Platform::Mutex mMutex;
    std::map<Base::TaskPriority, Tools::RefPointer<Base::TaskGroup>> mDefaultTaskGroups;
    std::map<Base::TaskPriority, std::vector<Tools::RefPointer<Base::TaskGroup>>> mTaskGroups;
    std::vector<Tools::RefPointer<ThreadPoolThread>> mThreads;
    /// Workers waiting for work (or about to).
    mutable std::atomic<int> mIdleWorkers{0};
    std::atomic<int> mWorkerCount{0};
    /// Workers inside a task's work.
    std::atomic<int> mRunningWorkers{0};
    friend class ThreadPoolThread;
};

} // namespace ZylEngine::Services
