/*
 * Copies a task's state and guards its status text with a mutex, so that one thread can replace
 * the text while another reads it; a task created with an empty ID gets a generated one.
 */
#include "ZylEngine/Base/Task.h"

#include <mutex>

#include "ZylEngine/Platform/Guid.h"

namespace ZylEngine::Base {

Task::Task(const std::string& taskID) : mTaskID(taskID.empty() ? Platform::Guid::generateString() : taskID) {}

Task::Task(const Task& other)
    : RefCounted(other), mTaskStage(other.getTaskStage()), mCanceled(other.getCanceled()),
      mCallback(other.mCallback), mStatusText(other.getStatusText()), mPercentComplete(other.getPercentComplete()),
      mTaskID(other.mTaskID)
{
}

Task& Task::operator=(const Task& other)
{
    if (this == &other)
        return *this;
    mTaskStage.store(other.getTaskStage());
    mCanceled.store(other.getCanceled());
    mCallback = other.mCallback;
    // The getter returns a copy and has released the other task's mutex before the setter takes
    // this one, so the two are not held together.
    setStatusText(other.getStatusText());
    mPercentComplete.store(other.getPercentComplete());
    mTaskID = other.mTaskID;
    return *this;
}

Task::~Task() = default;

std::string Task::getStatusText() const
{
    std::lock_guard<Platform::Mutex> lock(mStatusMutex);
    return mStatusText;
}

void Task::setStatusText(const std::string& text)
{
    std::lock_guard<Platform::Mutex> lock(mStatusMutex);
    mStatusText = text;
}

void Task::raiseCallback()
{
    if (mCallback)
        mCallback->onEvent();
}

} // namespace ZylEngine::Base
