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

    void lock() { mCriticalSection.lock(); }
    void unlock() { mCriticalSection.unlock(); }
    /// Tries once without blocking; true when the caller now owns the lock.
    bool request() { return mCriticalSection.try_lock(); }

private:
    std::recursive_mutex mCriticalSection;
};

} // namespace ZylEngine::Platform
