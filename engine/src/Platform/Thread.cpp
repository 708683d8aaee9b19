/*
 * Runs an object's run method on its own thread and lets others signal it, wait for it and change
 * its priority. start resets the shared State and spawns threadProcedure, which records its kernel
 * id, applies a requested priority, calls run, then marks the state finished and wakes the
 * waiters. Signalling only sets a flag, which run must poll through getSignaled to stop early. The
 * destructor sets that flag too and normally joins, so it blocks until run returns.
 */
#include "ZylEngine/Platform/Thread.h"

#include "ZylEngine/Exception.h"
#include "ZylEngine/Platform/PlatformLog.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sched.h>
#include <sys/resource.h>
#include <system_error>
#include <unistd.h>

namespace ZylEngine::Platform {

// Held through shared_ptr by both the Thread and its running procedure, so it stays valid if the
// Thread is destroyed from inside run. The mutex guards the plain fields; the atomics can be read
// without it.
struct Thread::State {
    std::mutex mutex;
    std::condition_variable finishedCondition;
    std::atomic<bool> finished{false};
    std::atomic<bool> signaled{false};
    bool started = false;    // a thread was started (and its run may be active)
    bool destroying = false; // the owner is being destroyed: run must not start
    pid_t threadId = 0;      // kernel id of the running thread, 0 until it runs
    int priority = 0;        // requested ThreadPriority, 0 when none
};

namespace {

void applyPriority(pid_t threadId, int priority)
{
    int delta;
    switch (priority) {
    case ThreadPriorityBelowNormal: delta = 1; break;
    case ThreadPriorityNormal: delta = 0; break;
    case ThreadPriorityAboveNormal: delta = -1; break;
    default: return;
    }
    // -1 is also a legal priority, so only a changed errno tells an error from a value.
    errno = 0;
    int base = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    if (base == -1 && errno != 0)
        base = 0;
    // EPERM/EACCES when raising without privileges: ignored, priority is best effort.
    setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), base + delta);
}

} // namespace

Thread::Thread() : mState(std::make_shared<State>()) {}

// A copy starts with its own idle state; the running thread stays with the source.
Thread::Thread(const Thread&) : Base::RefCounted(), mState(std::make_shared<State>()) {}

Thread::~Thread()
{
    pid_t threadId;
    {
        std::lock_guard lock(mState->mutex);
        mState->destroying = true;
        mState->signaled.store(true);
        // Copied under the lock because the thread clears its id when it ends.
        threadId = mState->threadId;
    }
    if (mHandle.joinable()) {
        if (threadId == gettid())
            mHandle.detach(); // destroyed from its own run: the state block outlives us
        else
            mHandle.join();
    }
}

void Thread::threadProcedure(Thread* thread, std::shared_ptr<State> state)
{
    {
        std::lock_guard lock(state->mutex);
        state->threadId = gettid();
        if (state->priority != 0)
            applyPriority(state->threadId, state->priority);
        // Tested under the mutex the destructor uses to set it, so a thread that gets here late
        // never calls run on an object being destroyed.
        if (state->destroying) {
            state->threadId = 0;
            state->finished.store(true);
            state->finishedCondition.notify_all();
            return;
        }
    }
    // Mended: an exception leaving `run` reached the end of the thread's procedure, where the
    // runtime ends the whole process; it is logged and the thread finishes as if `run` returned.
    try {
        thread->run();
    } catch (const Exception& error) {
        writePlatformLog(PlatformLogLevel::Error, "Unhandled exception ended a thread: " + error.getMessage());
    } catch (const std::exception& error) {
        writePlatformLog(PlatformLogLevel::Error, std::string("Unhandled exception ended a thread: ") + error.what());
    } catch (...) {
        writePlatformLog(PlatformLogLevel::Error, "Unhandled exception ended a thread: unknown error");
    }
    // Uses only the state from here on, because run may have destroyed the Thread object.
    std::lock_guard lock(state->mutex);
    state->threadId = 0;
    state->finished.store(true);
    state->finishedCondition.notify_all();
}

void Thread::start()
{
    if (mHandle.joinable()) {
        if (!mState->finished.load())
            throw Exception("Thread is already running");
        // A finished thread stays joinable, and assigning a new std::thread over a joinable one
        // would terminate the process.
        mHandle.join();
    }
    {
        std::lock_guard lock(mState->mutex);
        // Reset before spawning, so that a wait right after start does not see the end of the
        // previous run.
        mState->finished.store(false);
        mState->started = true;
        mState->threadId = 0;
        mState->priority = 0;
    }
    try {
        mHandle = std::thread(&Thread::threadProcedure, this, mState);
    } catch (const std::system_error&) {
        std::lock_guard lock(mState->mutex);
        // Without this, wait would block for a thread that does not exist.
        mState->started = false;
        throw Exception("Unable to spawn thread");
    }
}

void Thread::signal(bool wait)
{
    mState->signaled.store(true);
    if (wait)
        this->wait(-1);
}

bool Thread::wait(int milliseconds) const
{
    std::unique_lock lock(mState->mutex);
    if (mState->threadId == gettid())
        return false; // waiting for itself would never end
    // True at once for a Thread that was never started, so such a wait does not block.
    auto ended = [this] { return !mState->started || mState->finished.load(); };
    if (milliseconds < 0) {
        mState->finishedCondition.wait(lock, ended);
        return true;
    }
    return mState->finishedCondition.wait_for(lock, std::chrono::milliseconds(milliseconds), ended);
}

bool Thread::getSignaled() const { return mState->signaled.load(); }

bool Thread::getFinished() const { return mState->finished.load(); }

void Thread::setPriority(ThreadPriority priority)
{
    if (priority < ThreadPriorityBelowNormal || priority > ThreadPriorityAboveNormal)
        return;
    std::lock_guard lock(mState->mutex);
    // A priority set before start is ignored; start clears the stored value anyway.
    if (!mState->started)
        return;
    // Stored even when no id is known yet: threadProcedure applies it once the thread runs.
    mState->priority = priority;
    if (mState->threadId != 0 && !mState->finished.load())
        applyPriority(mState->threadId, priority);
}

void Thread::sleep(int milliseconds)
{
    // Zero or less only gives other threads a chance to run.
    if (milliseconds <= 0)
        sched_yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace ZylEngine::Platform
