/*
 * An auto-reset event: a signal stays set until one wait consumes it, and signals repeated before
 * that count once.
 */
#include "ZylEngine/Platform/Event.h"

#include <chrono>

namespace ZylEngine::Platform {

void Event::signal()
{
    {
        std::lock_guard lock(mMutex);
        // Set under the mutex, or a waiter could miss it between testing and sleeping.
        mSignaled.store(true);
    }
    mCondition.notify_one();
}

bool Event::wait(int milliseconds)
{
    std::unique_lock lock(mMutex);
    auto isSet = [this] { return mSignaled.load(); };
    if (milliseconds < 0)
        mCondition.wait(lock, isSet);
    else if (!mCondition.wait_for(lock, std::chrono::milliseconds(milliseconds), isSet))
        return false;
    mSignaled.store(false);
    return true;
}

} // namespace ZylEngine::Platform
