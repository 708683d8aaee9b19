#pragma once

#include <atomic>
#include <string>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Platform/Mutex.h"
#include "ZylEngine/Services/SchedulerCallback.h"
#include "ZylEngine/Tools/RefPointer.h"

namespace ZylEngine::Base {

/// Higher values are served first.
enum TaskPriority {
    TaskPriorityBackground = 1,
    TaskPriorityLow = 2,
    TaskPriorityAverage = 3,
    TaskPriorityHigh = 4,
    TaskPriorityUrgent = 5,
};

/// The life of a task.
enum TaskStage {
    TaskStagePending = 1,   // queued in a group
    TaskStageRunning = 2,   // a worker executes `run`
    TaskStageProcessed = 3, // `run` has returned, the finish step is due
    TaskStageComplete = 4,  // the finish step has run
};

/// One unit of background work: `prepare` on the adding thread, `run` on a worker of the
/// thread pool, then `cleanup` on the main thread in a later frame start.
class Task : public RefCounted {
public:
    /// An empty ID is replaced by a new 32-digit identifier.
    explicit Task(const std::string& taskID = "");
    Task(const Task& other);
    Task& operator=(const Task& other);
    ~Task() override;

    const std::string& getTaskID() const { return mTaskID; }

    TaskStage getTaskStage() const { return mTaskStage.load(); }
    void setTaskStage(TaskStage stage) { mTaskStage.store(stage); }
    bool getComplete() const { return getTaskStage() == TaskStageComplete; }

    float getPercentComplete() const { return mPercentComplete.load(); }
    std::string getStatusText() const;

    /// A request to stop that `run` is expected to poll; nothing is stopped by force.
    void cancel() { mCanceled.store(true); }
    bool getCanceled() const { return mCanceled.load(); }

    void setCallback(Services::SchedulerCallback* callback) { mCallback = callback; }
    Services::SchedulerCallback* getCallback() const { return mCallback.get(); }
    /// Fires the callback when one is set.
    void raiseCallback();

    /// The work, on a worker thread.
    virtual void run() = 0;
    /// Called when the task is added to a group, on the adding thread.
    virtual void prepare() {}
    /// The finish step, on the main thread.
    virtual void cleanup() {}

protected:
    void setPercentComplete(float percent) { mPercentComplete.store(percent); }
    void setStatusText(const std::string& text);

private:
    std::atomic<TaskStage> mTaskStage{TaskStagePending};
    std::atomic<bool> mCanceled{false};
    Tools::RefPointer<Services::SchedulerCallback> mCallback;
    std::string mStatusText;
    mutable Platform::Mutex mStatusMutex;
    std::atomic<float> mPercentComplete{0.0f};
    std::string mTaskID;
};

} // namespace ZylEngine::Base
