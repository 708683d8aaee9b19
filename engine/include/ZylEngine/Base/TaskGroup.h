#pragma once

#include <list>
#include <string>
#include <vector>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Base/Task.h"
#include "ZylEngine/Platform/Mutex.h"
#include "ZylEngine/Tools/RefPointer.h"

namespace ZylEngine::Base {

/// Hears of each finished task of a group and of the group running out of work; both on
/// the main thread.
class TaskGroupCallback : public RefCounted {
public:
    TaskGroupCallback() = default;
    ~TaskGroupCallback() override = default;

    virtual void onTaskComplete(const std::string& groupName, const std::string& taskID, Task* task) = 0;
    virtual void onTaskGroupComplete(const std::string& groupName) = 0;
};

/// Calls a member operation of an object with the group name when the group completes,
/// while the object lives.
template <class T>
class MemberFunctionTaskGroupCallback : public TaskGroupCallback {
public:
    using Function = void (T::*)(const std::string& groupName);

    MemberFunctionTaskGroupCallback(T* object, Function function) : mFunction(function), mObject(object) {}

    void onTaskComplete(const std::string&, const std::string&, Task*) override {}
    void onTaskGroupComplete(const std::string& groupName) override
    {
        if (T* object = mObject.get())
            (object->*mFunction)(groupName);
    }

protected:
    Function mFunction;
    Tools::WeakPointer<T> mObject;
};

/// Tasks of one priority with three lists: pending, processing and completed. Within a
/// group the newest pending task is started first.
///
/// Once a thread pool holds the group, its lists are guarded by the pool's lock, so the
/// group's own operations may be called from any thread; finish steps and callbacks run
/// outside that lock.
class TaskGroup : public RefCounted {
public:
    /// An empty name is replaced by a new 32-digit identifier.
    TaskGroup(TaskPriority priority, const std::string& name, bool keepCompletedTasks);
    TaskGroup(const TaskGroup& other);
    TaskGroup& operator=(const TaskGroup& other);
    ~TaskGroup() override;

    const std::string& getName() const { return mName; }

    virtual void setPriority(TaskPriority priority) { mPriority = priority; }
    virtual TaskPriority getPriority() const { return mPriority; }
    virtual void setCallback(TaskGroupCallback* callback) { mCallback = callback; }
    virtual TaskGroupCallback* getCallback() const { return mCallback.get(); }

    /// Sets the task pending, calls its `prepare` on this thread and queues it.
    virtual void addTask(Task* task);
    /// Pending + processing + kept completed tasks.
    virtual int getTaskCount() const;
    /// True when nothing is pending or processing.
    virtual bool getComplete() const;
    /// Progress of the processing tasks plus 1 per completed task, over the task count;
    /// 1 for a group without tasks.
    virtual float getPercentageComplete() const;
    /// Main thread only: lets the core's "ThreadPool" finish processed tasks until this
    /// group is complete.
    virtual void waitForTasks() const;
    /// Drops the pending tasks unrun, asks the processing ones to stop (they still get
    /// their finish step) and empties the completed list.
    virtual void cancel();

    /// Main thread: finish steps and callbacks for every processed task, then the
    /// group's completion, reported once in its life.
    virtual void _onUpdate();
    /// Moves the newest pending task to the processing list and returns it; null when
    /// nothing is pending.
    virtual Task* _getNextTaskForProcessing();

    /// The lock that guards the lists from now on (the pool's); null for none.
    void _setLock(Platform::Mutex* lock) { mLock = lock; }
    /// Called, under the lock, after every task queued from now on (the pool wakes a worker);
    /// null for none. Set and cleared under the lock.
    void _setWakeup(void (*wakeup)(void*), void* context)
    {
        mWakeup = wakeup;
        mWakeupContext = context;
    }

protected:
    class ListLock;
    void finishTask(Task* task);

    std::string mName;
    TaskPriority mPriority;
    Tools::RefPointer<TaskGroupCallback> mCallback;
    bool mKeepCompletedTasks;
    std::vector<Tools::RefPointer<Task>> mPendingTasks;
    std::list<Tools::RefPointer<Task>> mProcessingTasks;
    std::vector<Tools::RefPointer<Task>> mCompletedTasks;
    bool mCompletionReported = false;
    Platform::Mutex* mLock = nullptr;
    void (*mWakeup)(void*) = nullptr;
    void* mWakeupContext = nullptr;
};

} // namespace ZylEngine::Base
