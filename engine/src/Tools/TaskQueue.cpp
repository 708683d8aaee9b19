/*
 * Holds reference-counted tasks in first-in, first-out order, with the list guarded by a mutex. A
 * caller either takes tasks out one by one with getNextTask or runs them in place with process,
 * which leaves them in the list until clear or getNextTask removes them.
 */
#include "ZylEngine/Tools/TaskQueue.h"

#include <mutex>

namespace ZylEngine::Tools {

using Lock = std::lock_guard<Platform::Mutex>;

TaskQueue::TaskQueue(const TaskQueue& other) : Base::RefCounted(other)
{
    Lock lock(other.mMutex);
    mTasks = other.mTasks;
}

TaskQueue& TaskQueue::operator=(const TaskQueue& other)
{
    // Must come before the locks: on self-assignment both would take the same mutex.
    if (this == &other)
        return *this;
    Lock otherLock(other.mMutex);
    Lock lock(mMutex);
    mTasks = other.mTasks;
    return *this;
}

TaskQueue::~TaskQueue()
{
    Lock lock(mMutex);
    mTasks.clear();
}

void TaskQueue::addTask(Base::Task* task)
{
    Lock lock(mMutex);
    mTasks.emplace_back(task);
}

bool TaskQueue::getNextTask(RefPointer<Base::Task>& task)
{
    Lock lock(mMutex);
    if (mTasks.empty())
        return false;
    // The caller's reference is taken before the entry goes, so the task outlives its removal.
    task = mTasks.front();
    mTasks.pop_front();
    return true;
}

int TaskQueue::getPendingTaskCount() const
{
    Lock lock(mMutex);
    return static_cast<int>(mTasks.size());
}

void TaskQueue::clear()
{
    Lock lock(mMutex);
    mTasks.clear();
}

void TaskQueue::process()
{
    Lock lock(mMutex);
    // By index over the live list: tasks added by a task are reached in this pass.
    for (size_t i = 0; i < mTasks.size(); ++i) {
        // This reference keeps the task alive through all three calls even if its entry leaves the
        // list meanwhile.
        RefPointer<Base::Task> task = mTasks[i];
        task->prepare();
        task->run();
        task->cleanup();
    }
}

} // namespace ZylEngine::Tools
