#pragma once

#include "ZylEngine/Base/RefCounted.h"

#include <mutex>

namespace ZylEngine::Platform {

/// Re-entrant lock: the owning thread may lock it again and must unlock it as often.
/// Works with `std::lock_guard` / `std::scoped_lock`, which release it on every way out.
/// A copy is a new, unlocked lock; assignment leaves both locks as they are.
class Mutex : public Base::RefCounted {
public:
    Mutex() = default;
    Mutex(const Mutex&) : Base::RefCounted() {}
    Mutex& operator=(const Mutex&) { return *this; }
    ~Mutex() override = default;

    /// Spins briefly before it sleeps: most holds are a few list operations long, and
    /// sleeping and waking costs far more than waiting them out.
    void lock()
    {
        for (int i = 0; i < 100; ++i) {
            if (mCriticalSection.try_lock())
                return;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        mCriticalSection.lock();
    }
    void unlock() { mCriticalSection.unlock(); }
    /// Tries once without blocking; true when the caller now owns the lock.
    bool request() { return mCriticalSection.try_lock(); }

private:
    std::recursive_mutex mCriticalSection;
};

} // namespace ZylEngine::Platform
