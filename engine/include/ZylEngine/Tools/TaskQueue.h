#pragma once

#include <deque>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Base/Task.h"
#include "ZylEngine/Platform/Mutex.h"
#include "ZylEngine/Tools/RefPointer.h"

namespace ZylEngine::Tools {

/// Thread-safe list of tasks that the owner runs synchronously, all at once, with
/// `process`. Every operation holds the queue's re-entrant lock.
class TaskQueue : public Base::RefCounted {
public:
    TaskQueue() = default;
    TaskQueue(const TaskQueue& other);
    TaskQueue& operator=(const TaskQueue& other);
    ~TaskQueue() override;

    /// Queues the task; its stage and `prepare` are left alone.
    void addTask(Base::Task* task);
    /// Takes the oldest task out into the argument; false (argument untouched) when none.
    bool getNextTask(RefPointer<Base::Task>& task);
    int getPendingTaskCount() const;
    /// Drops every queued task.
    void clear();
    /// Runs prepare, run and cleanup of every queued task, oldest first, on this thread;
    /// the tasks stay queued. Tasks added meanwhile are reached in the same pass.
    void process();

private:
    mutable Platform::Mutex mMutex;
    std::deque<RefPointer<Base::Task>> mTasks;
};

} // namespace ZylEngine::Tools
