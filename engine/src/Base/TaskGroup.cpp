/*
 * Moves tasks through three lists: pending, processing and, if they are to be kept, completed.
 * _getNextTaskForProcessing files a pending task under processing and hands it out; once its stage
 * is TaskStageProcessed, _onUpdate cleans it up, finishes it and tells the callback. The lists are
 * used under the group's lock, while cleanup and callbacks run outside it. waitForTasks returns
 * only when the pending and processing lists are both empty, so running tasks must be finished
 * meanwhile.
 */
#include "ZylEngine/Base/TaskGroup.h"

#include <chrono>
#include <thread>

#include "ZylEngine/Core.h"
#include "ZylEngine/Platform/Guid.h"

namespace ZylEngine::Base {

// Holds the group's lock, when it has one, for a scope.
class TaskGroup::ListLock {
public:
    explicit ListLock(Platform::Mutex* lock) : mLock(lock)
    {
        if (mLock)
            mLock->lock();
    }
    ~ListLock()
    {
        if (mLock)
            mLock->unlock();
    }
    ListLock(const ListLock&) = delete;
    ListLock& operator=(const ListLock&) = delete;

private:
    Platform::Mutex* mLock;
};

TaskGroup::TaskGroup(TaskPriority priority, const std::string& name, bool keepCompletedTasks)
    : mName(name.empty() ? Platform::Guid::generateString() : name), mPriority(priority),
      mKeepCompletedTasks(keepCompletedTasks)
{
}

TaskGroup::TaskGroup(const TaskGroup& other) : RefCounted(other)
{
    *this = other;
}

TaskGroup& TaskGroup::operator=(const TaskGroup& other)
{
    if (this == &other)
        return *this;
    ListLock otherLock(other.mLock);
    ListLock lock(mLock);
    // The lists copy references, so both groups then hold the same task objects. The lock and the
    // wake-up hook stay this group's own.
    mName = other.mName;
    mPriority = other.mPriority;
    mCallback = other.mCallback;
    mKeepCompletedTasks = other.mKeepCompletedTasks;
    mPendingTasks = other.mPendingTasks;
    mProcessingTasks = other.mProcessingTasks;
    mCompletedTasks = other.mCompletedTasks;
    mCompletionReported = other.mCompletionReported;
    return *this;
}

TaskGroup::~TaskGroup() = default;

void TaskGroup::addTask(Task* task)
{
    // Stage and preparation come before queuing, because a worker may take the task as soon as the
    // lock is free. If prepare throws, nothing has been queued.
    task->setTaskStage(TaskStagePending);
    task->prepare();
    ListLock lock(mLock);
    mPendingTasks.emplace_back(task);
    if (mWakeup)
        mWakeup(mWakeupContext);
}

Task* TaskGroup::_getNextTaskForProcessing()
{
    ListLock lock(mLock);
    if (mPendingTasks.empty())
        return nullptr;
    // Taken from the back: tasks added as A, B, C are handed out as C, B, A. The raw pointer
    // returned stays valid through the reference in mProcessingTasks.
    Tools::RefPointer<Task> task = mPendingTasks.back();
    mPendingTasks.pop_back();
    mProcessingTasks.push_back(task);
    return task.get();
}

int TaskGroup::getTaskCount() const
{
    ListLock lock(mLock);
    return static_cast<int>(mPendingTasks.size() + mProcessingTasks.size() + mCompletedTasks.size());
}

bool TaskGroup::getComplete() const
{
    ListLock lock(mLock);
    return mPendingTasks.empty() && mProcessingTasks.empty();
}

float TaskGroup::getPercentageComplete() const
{
    ListLock lock(mLock);
    const size_t count = mPendingTasks.size() + mProcessingTasks.size() + mCompletedTasks.size();
    if (count == 0)
        return 1.0f;
    // Pending tasks count as 0 and completed ones as 1. With one pending, one processing at 0.5
    // and two completed, the result is 2.5 / 4 = 0.625.
    float sum = 0.0f;
    for (const Tools::RefPointer<Task>& task : mProcessingTasks)
        sum += task->getPercentComplete();
    sum += static_cast<float>(mCompletedTasks.size());
    return sum / static_cast<float>(count);
}

void TaskGroup::waitForTasks() const
{
    while (!getComplete()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Core& core = Core::Get();
        core.getService("ThreadPool")->onFrameStart(core, 0.01f);
    }
}

void TaskGroup::cancel()
{
    std::vector<Tools::RefPointer<Task>> dropped;
    {
        ListLock lock(mLock);
        dropped.swap(mPendingTasks);
        // Tasks already handed out are only told to cancel. They stay in the processing list until
        // finishTask removes them, so getComplete can still be false afterwards.
        for (const Tools::RefPointer<Task>& task : mProcessingTasks)
            task->cancel();
        mCompletedTasks.clear();
    }
    // The dropped tasks are released here, outside the lock.
}

void TaskGroup::finishTask(Task* task)
{
    // The caller must hold its own reference: erasing the list entry drops the group's, and the
    // task is still used below.
    ListLock lock(mLock);
    for (auto it = mProcessingTasks.begin(); it != mProcessingTasks.end(); ++it) {
        if (it->get() == task) {
            mProcessingTasks.erase(it);
            break;
        }
    }
    task->setTaskStage(TaskStageComplete);
    if (mKeepCompletedTasks)
        mCompletedTasks.emplace_back(task);
}

void TaskGroup::_onUpdate()
{
    // The finish steps run outside the lock: they may queue tasks, hand over groups or
    // wait for things that a worker needs the lock for.
    std::vector<Tools::RefPointer<Task>> processed;
    {
        ListLock lock(mLock);
        for (const Tools::RefPointer<Task>& task : mProcessingTasks)
            if (task->getTaskStage() == TaskStageProcessed)
                processed.push_back(task);
    }

    for (Tools::RefPointer<Task>& task : processed) {
        try {
            task->cleanup();
        } catch (...) {
            // The task is finished all the same, so it is not cleaned up a second time.
            finishTask(task);
            // Processed tasks not yet reached keep their stage and their place in the processing
            // list, so the next update picks them up.
            throw;
        }
        finishTask(task);
        Tools::RefPointer<TaskGroupCallback> callback = mCallback;
        if (callback)
            callback->onTaskComplete(mName, task->getTaskID(), task);
        // A task that is neither kept nor held elsewhere ends here.
        task.release();
    }

    bool report = false;
    {
        ListLock lock(mLock);
        if (!mCompletionReported && mPendingTasks.empty() && mProcessingTasks.empty()) {
            // Set under the lock before the callback runs, so a later update does not report
            // again.
            mCompletionReported = true;
            report = true;
        }
    }
    if (report) {
        Tools::RefPointer<TaskGroupCallback> callback = mCallback;
        if (callback)
            callback->onTaskGroupComplete(mName);
    }
}

} // namespace ZylEngine::Base
