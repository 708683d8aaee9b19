#pragma once

#include "ZylEngine/Base/RefCounted.h"

#include <memory>
#include <thread>

namespace ZylEngine::Platform {

enum ThreadPriority {
    ThreadPriorityBelowNormal = 1,
    ThreadPriorityNormal = 2,
    ThreadPriorityAboveNormal = 3,
};

/// Base of an operating-system thread whose body is `run`. `run` polls `getSignaled` and
/// returns once a stop is requested.
///
/// Derived classes stop and join in their own destructor, by calling `signal(true)` first
/// thing: by the time the base destructor runs, the derived members are gone, so a `run`
/// still looping would touch freed members. The base destructor still requests the stop
/// and joins as a last resort, and never starts `run` on an object already being
/// destroyed. `run` must not drop the last reference to its own thread object.
///
/// A copy is a thread that was never started; assignment leaves both threads as they are.
class Thread : public Base::RefCounted {
public:
    Thread();
    Thread(const Thread&);
    Thread& operator=(const Thread&) { return *this; }
    ~Thread() override;

    /// Clears the finished flag and starts `run` on a new thread (the stop request is kept).
    /// Throws "Unable to spawn thread" when no thread can be created, and "Thread is already
    /// running" when the previous `run` has not returned yet.
    void start();
    /// Requests the stop; with `wait` true also waits without limit for `run` to return
    /// (it does not wait when called from the thread itself).
    void signal(bool wait);
    /// Waits for `run` to return; a negative time-out waits without limit. True when no
    /// `run` is active any more (also for a thread never started), false on time-out.
    bool wait(int milliseconds) const;

    bool getSignaled() const;
    bool getFinished() const;

    /// Best effort: below normal, normal and above normal are a nice value of +1, 0 and -1
    /// relative to the process. Raising needs privileges and is then ignored, as are other
    /// values and a thread that was never started.
    void setPriority(ThreadPriority priority);

protected:
    virtual void run() = 0;
    /// Suspends the calling thread; 0 or less only yields the processor.
    static void sleep(int milliseconds);

private:
    struct State;
    static void threadProcedure(Thread* thread, std::shared_ptr<State> state);

    // Flags, lock and wake-up live in a shared block so the ending thread never touches
    // the object after `run` has returned.
    std::shared_ptr<State> mState;
    std::thread mHandle;
};

} // namespace ZylEngine::Platform
