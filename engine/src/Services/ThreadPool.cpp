#include "ZylEngine/Services/ThreadPool.h"

#include <pthread.h>
#include <sched.h>

#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Platform/Timer.h"

namespace ZylEngine::Services {

using Base::Task;
using Base::TaskGroup;
using Base::TaskPriority;

namespace {

constexpr TaskPriority kPriorities[] = {Base::TaskPriorityBackground, Base::TaskPriorityLow,
                                        Base::TaskPriorityAverage, Base::TaskPriorityHigh,
                                        Base::TaskPriorityUrgent};

const char* defaultGroupName(TaskPriority priority)
{
    switch (priority) {
    case Base::TaskPriorityBackground: return "BACKGROUND_DEFAULT_TASKGROUP";
    case Base::TaskPriorityLow: return "LOW_DEFAULT_TASKGROUP";
    case Base::TaskPriorityAverage: return "AVERAGE_DEFAULT_TASKGROUP";
    case Base::TaskPriorityHigh: return "HIGH_DEFAULT_TASKGROUP";
    case Base::TaskPriorityUrgent: return "URGENT_DEFAULT_TASKGROUP";
    }
    return "";
}

void logTaskFailure(const std::string& taskID, const std::string& message)
{
    const std::string line =
        "*** Unhandled Exception Encountered Processing Task.  TaskID: " + taskID + ", Message: " + message + " ***";
    if (Core* core = Core::GetPointer()) {
        core->log(line, Error);
        return;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// ThreadPoolThread

ThreadPoolThread::ThreadPoolThread(ThreadPool& pool, TaskPriority minPriority, TaskPriority maxPriority)
    : mThreadPool(pool), mMinPriority(minPriority), mMaxPriority(maxPriority)
{
}

ThreadPoolThread::~ThreadPoolThread()
{
    shutdown();
}

void ThreadPoolThread::shutdown()
{
    signal(false);
    mBeginEvent.signal();
    wait(-1);
}

Task* ThreadPoolThread::nextTask()
{
    Task* task = mThreadPool._getNextTaskForProcessing(mMinPriority, mMaxPriority);
    if (!task && mMinPriority > Base::TaskPriorityBackground)
        task = mThreadPool._getNextTaskForProcessing(Base::TaskPriorityBackground, Base::TaskPriorityBackground);
    return task;
}

bool ThreadPoolThread::wakeIfIdle()
{
    if (!mIdle.load(std::memory_order_relaxed) || !mIdle.exchange(false, std::memory_order_acq_rel))
        return false;
    mThreadPool.mIdleWorkers.fetch_sub(1, std::memory_order_relaxed);
    mBeginEvent.signal();
    return true;
}

void ThreadPoolThread::setIdle(bool idle)
{
    if (idle) {
        mIdle.store(true, std::memory_order_seq_cst);
        mThreadPool.mIdleWorkers.fetch_add(1, std::memory_order_seq_cst);
    } else if (mIdle.exchange(false, std::memory_order_acq_rel)) {
        mThreadPool.mIdleWorkers.fetch_sub(1, std::memory_order_relaxed);
    }
}

void ThreadPoolThread::run()
{
    // Named, so a look at the process's threads tells the pool's workers from the rest.
    ::pthread_setname_np(::pthread_self(), ThreadPool::WorkerThreadName);
    // The stop request is tested only between passes, so a stopping worker drains first.
    do {
        // Idle is announced before the last look for work: a task queued after that look
        // finds the worker idle and wakes it, one queued before it is found by the look.
        setIdle(true);
        Task* task = nextTask();
        if (!task) {
            mBeginEvent.wait(10);
            setIdle(false);
            task = nextTask();
        } else {
            setIdle(false);
        }
        for (; task; task = nextTask())
            processTask(task);
        mDoneEvent.signal();
    } while (!getSignaled());
}

void ThreadPoolThread::processTask(Task* task)
{
    Tools::RefPointer<Task> hold(task);
    struct Running {
        std::atomic<int>& count;
        explicit Running(std::atomic<int>& count) : count(count) { count.fetch_add(1, std::memory_order_relaxed); }
        ~Running() { count.fetch_sub(1, std::memory_order_relaxed); }
    } running(mThreadPool.mRunningWorkers);
    task->setTaskStage(Base::TaskStageRunning);
    try {
        task->run();
    } catch (const Exception& e) {
        logTaskFailure(task->getTaskID(), e.getMessage());
    } catch (const std::exception& e) {
        logTaskFailure(task->getTaskID(), e.what());
    } catch (...) {
        logTaskFailure(task->getTaskID(), "Unknown exception");
    }
    task->setTaskStage(Base::TaskStageProcessed);
}

// ---------------------------------------------------------------------------------------------
// ThreadPool

ThreadPool::ThreadPool(unsigned int threadCount)
{
    for (TaskPriority priority : kPriorities) {
        Tools::RefPointer<TaskGroup> group(new TaskGroup(priority, defaultGroupName(priority), false));
        group->_setLock(&mMutex);
        group->_setWakeup(&ThreadPool::wakeIdleWorker, this);
        mDefaultTaskGroups[priority] = group;
    }
    for (unsigned int i = 0; i < threadCount; ++i) {
        Tools::RefPointer<ThreadPoolThread> thread(
            new ThreadPoolThread(*this, Base::TaskPriorityLow, Base::TaskPriorityUrgent));
        thread->start();
        mThreads.push_back(thread);
        mWorkerCount.store(static_cast<int>(mThreads.size()), std::memory_order_relaxed);
    }
}

ThreadPool::~ThreadPool()
{
    // Workers first: they drain what is still pending (without finish steps) and must be
    // gone before the groups they take from.
    joinWorkers();
    for (const Tools::RefPointer<TaskGroup>& group :
         collectGroups(Base::TaskPriorityBackground, Base::TaskPriorityUrgent, false)) {
        {
            std::lock_guard<Platform::Mutex> lock(mMutex);
            group->_setWakeup(nullptr, nullptr);
        }
        group->_setLock(nullptr);
    }
}

void ThreadPool::checkPriority(int priority, const char* operation)
{
    if (priority < Base::TaskPriorityBackground || priority > Base::TaskPriorityUrgent)
        throw Exception(std::string("Error in ThreadPool::") + operation + " - Invalid task priority: " +
                        std::to_string(priority));
}

void ThreadPool::shutdown(Core&)
{
    stopThreads();
}

void ThreadPool::stopThreads()
{
    for (const Tools::RefPointer<TaskGroup>& group :
         collectGroups(Base::TaskPriorityBackground, Base::TaskPriorityUrgent, false))
        group->cancel();
    joinWorkers();
}

void ThreadPool::addTask(Task* task, TaskPriority priority)
{
    checkPriority(priority, "addTask");
    // The group takes the pool lock only to queue the task; its `prepare` runs outside.
    // The group wakes a worker once the task is queued.
    mDefaultTaskGroups.at(priority)->addTask(task);
}

void ThreadPool::wakeIdleWorker(void* pool)
{
    static_cast<ThreadPool*>(pool)->wakeIdleWorker();
}

void ThreadPool::wakeIdleWorker() const
{
    // Only when no worker is awake between tasks: such a worker looks for work again before
    // it waits (idle is announced before that last look), so it takes this task, and waking
    // more of them for a burst of small tasks costs more in contention than it gains.
    // Workers busy in a task do not count.
    const int idle = mIdleWorkers.load(std::memory_order_seq_cst);
    if (idle == 0 || mWorkerCount.load(std::memory_order_relaxed) - idle - mRunningWorkers.load(std::memory_order_relaxed) > 0)
        return;
    std::lock_guard<Platform::Mutex> lock(mMutex);
    for (const Tools::RefPointer<ThreadPoolThread>& thread : mThreads)
        if (thread->wakeIfIdle())
            return;
}

void ThreadPool::joinWorkers()
{
    // Taken out of the list first, so tasks queued meanwhile (by other threads or by the
    // draining workers) wake nobody; the workers are joined without the pool lock, which
    // they need to drain.
    std::vector<Tools::RefPointer<ThreadPoolThread>> threads;
    {
        std::lock_guard<Platform::Mutex> lock(mMutex);
        threads.swap(mThreads);
        mWorkerCount.store(0, std::memory_order_relaxed);
    }
    for (const Tools::RefPointer<ThreadPoolThread>& thread : threads)
        thread->shutdown();
}

void ThreadPool::addTaskGroup(TaskGroup* group)
{
    const TaskPriority priority = group->getPriority();
    checkPriority(priority, "addTaskGroup");
    std::lock_guard<Platform::Mutex> lock(mMutex);
    group->_setLock(&mMutex);
    group->_setWakeup(&ThreadPool::wakeIdleWorker, this);
    mTaskGroups[priority].emplace_back(group);
}

std::vector<Tools::RefPointer<TaskGroup>> ThreadPool::collectGroups(TaskPriority minPriority,
                                                                    TaskPriority maxPriority,
                                                                    bool highestFirst) const
{
    std::vector<Tools::RefPointer<TaskGroup>> groups;
    std::lock_guard<Platform::Mutex> lock(mMutex);
    for (int i = 0; i <= maxPriority - minPriority; ++i) {
        const auto priority = static_cast<TaskPriority>(highestFirst ? maxPriority - i : minPriority + i);
        auto found = mDefaultTaskGroups.find(priority);
        if (found != mDefaultTaskGroups.end())
            groups.push_back(found->second);
        auto handed = mTaskGroups.find(priority);
        if (handed != mTaskGroups.end())
            groups.insert(groups.end(), handed->second.begin(), handed->second.end());
    }
    return groups;
}

Task* ThreadPool::_getNextTaskForProcessing(TaskPriority minPriority, TaskPriority maxPriority)
{
    std::lock_guard<Platform::Mutex> lock(mMutex);
    for (int p = maxPriority; p >= minPriority; --p) {
        const auto priority = static_cast<TaskPriority>(p);
        auto found = mDefaultTaskGroups.find(priority);
        if (found != mDefaultTaskGroups.end())
            if (Task* task = found->second->_getNextTaskForProcessing())
                return task;
        auto handed = mTaskGroups.find(priority);
        if (handed == mTaskGroups.end())
            continue;
        for (const Tools::RefPointer<TaskGroup>& group : handed->second)
            if (Task* task = group->_getNextTaskForProcessing())
                return task;
    }
    return nullptr;
}

int ThreadPool::getTaskCount(TaskPriority minPriority, TaskPriority maxPriority) const
{
    std::lock_guard<Platform::Mutex> lock(mMutex);
    int count = 0;
    for (const Tools::RefPointer<TaskGroup>& group : collectGroups(minPriority, maxPriority, true))
        count += group->getTaskCount();
    return count;
}

void ThreadPool::waitForTasks(TaskPriority minPriority, TaskPriority maxPriority) const
{
    for (const Tools::RefPointer<TaskGroup>& group : collectGroups(minPriority, maxPriority, true))
        group->waitForTasks();
}

int ThreadPool::getCPUCount()
{
    // The processors this process may run on (its affinity mask, as `taskset` or a container
    // sets it), not every processor of the machine.
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (::sched_getaffinity(0, sizeof mask, &mask) == 0) {
        const int allowed = CPU_COUNT(&mask);
        if (allowed > 0)
            return allowed;
    }
    const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    return count < 1 ? 1 : static_cast<int>(count);
}

void ThreadPool::onFrameStart(Core&, float)
{
    // The finish steps run without the pool lock (see TaskGroup::_onUpdate), so they may
    // queue tasks and hand over groups.
    for (const Tools::RefPointer<TaskGroup>& group :
         collectGroups(Base::TaskPriorityBackground, Base::TaskPriorityUrgent, false))
        group->_onUpdate();

    // A single worker gets the processor for a moment.
    if (mThreads.size() == 1) {
        Platform::Timer timer;
        while (timer.getDeltaSeconds(false) < 0.001)
            std::this_thread::yield();
    }
}

} // namespace ZylEngine::Services
