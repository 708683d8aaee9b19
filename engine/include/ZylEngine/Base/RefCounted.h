#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

namespace ZylEngine::Base {

/// Intrusive reference count plus a list of weak back-pointers. When the last owning
/// reference goes, every registered weak slot is nulled first and then the object frees
/// itself through its virtual `destroy`, so the library that built it also frees it.
///
/// The count is atomic so that hand-overs between threads are clean; nothing relies on it,
/// the owners' lifetimes are still ordered by the code that shares an object.
class RefCounted {
public:
    RefCounted() = default;
    RefCounted(const RefCounted&) : mReferenceCount(0) {}
    RefCounted& operator=(const RefCounted&) { return *this; }
    virtual ~RefCounted() = default;

    void addRef() { mReferenceCount.fetch_add(1, std::memory_order_relaxed); }

    /// Drops one reference; true when this call destroyed the object.
    bool release()
    {
        const uint32_t old = mReferenceCount.fetch_sub(1, std::memory_order_acq_rel);
        if (old != 1)
            return false;
        for (void** slot : mWeakReferences)
            *slot = nullptr;
        destroy();
        return true;
    }

    virtual void destroy() { delete this; }

    uint32_t getReferenceCount() const { return mReferenceCount.load(std::memory_order_relaxed); }

    void addWeakReference(void** slot) { mWeakReferences.push_back(slot); }

    void removeWeakReference(void** slot)
    {
        auto it = std::find(mWeakReferences.begin(), mWeakReferences.end(), slot);
        if (it != mWeakReferences.end())
            mWeakReferences.erase(it);
    }

    size_t getWeakReferenceCount() const { return mWeakReferences.size(); }

private:
    std::vector<void**> mWeakReferences;
    std::atomic<uint32_t> mReferenceCount{0};
};

} // namespace ZylEngine::Base
