#pragma once

#include "ZylEngine/Base/RefCounted.h"

#include <cstddef>

namespace ZylEngine::Tools {

/// Owning pointer: holds exactly one reference of its object while not null.
template <class T>
class RefPointer {
public:
    RefPointer() = default;
    RefPointer(T* object) { set(object); }
    RefPointer(const RefPointer& other) { set(other.mPointer); }
    template <class U>
    RefPointer(const RefPointer<U>& other) { set(other.get()); }
    ~RefPointer() { release(); }

    RefPointer& operator=(const RefPointer& other) { set(other.mPointer); return *this; }
    RefPointer& operator=(T* object) { set(object); return *this; }

    /// Adds the new reference before dropping the old one, so self-assignment and taking an
    /// object only reachable through the old one are safe.
    void set(T* object)
    {
        if (object)
            object->addRef();
        if (mPointer) {
            T* old = mPointer;
            mPointer = nullptr;
            old->release();
        }
        mPointer = object;
    }
    void set(const RefPointer& other) { set(other.mPointer); }

    void release()
    {
        if (mPointer) {
            T* old = mPointer;
            mPointer = nullptr;
            old->release();
        }
    }

    T* get() const { return mPointer; }
    T* operator->() const { return mPointer; }
    T& operator*() const { return *mPointer; }
    operator T*() const { return mPointer; }

    bool isNull() const { return mPointer == nullptr; }
    bool isValid() const { return mPointer != nullptr; }

    bool operator==(const RefPointer& other) const { return mPointer == other.mPointer; }
    bool operator!=(const RefPointer& other) const { return mPointer != other.mPointer; }
    bool operator==(const T* other) const { return mPointer == other; }
    bool operator!=(const T* other) const { return mPointer != other; }
    // Mended: a plain T* matched the const T* overload and the built-in comparison through
    // operator T*() equally well, which some compilers reject as ambiguous.
    bool operator==(T* other) const { return mPointer == other; }
    bool operator!=(T* other) const { return mPointer != other; }
    bool operator==(std::nullptr_t) const { return mPointer == nullptr; }
    bool operator!=(std::nullptr_t) const { return mPointer != nullptr; }

private:
    T* mPointer = nullptr;
};

/// Non-owning pointer registered in its target's weak list: reads null once the target died.
/// Copies register their own field; there are no move operations, so a container that moves
/// elements copies and re-registers them instead of leaving a stale slot behind.
template <class T>
class WeakPointer {
public:
    WeakPointer() = default;
    explicit WeakPointer(T* object) { set(object); }
    WeakPointer(const WeakPointer& other) { set(other.mPointer); }
    WeakPointer& operator=(const WeakPointer& other) { set(other.mPointer); return *this; }
    WeakPointer& operator=(T* object) { set(object); return *this; }
    ~WeakPointer() { reset(); }

    void set(T* object)
    {
        if (object)
            static_cast<Base::RefCounted*>(object)->addWeakReference(slot());
        if (mPointer) {
            static_cast<Base::RefCounted*>(mPointer)->removeWeakReference(slot());
            mPointer = nullptr;
        }
        mPointer = object;
    }

    void reset()
    {
        if (mPointer) {
            static_cast<Base::RefCounted*>(mPointer)->removeWeakReference(slot());
            mPointer = nullptr;
        }
    }

    T* get() const { return mPointer; }
    T* operator->() const { return mPointer; }
    bool isNull() const { return mPointer == nullptr; }
    bool isValid() const { return mPointer != nullptr; }

private:
    void** slot() { return reinterpret_cast<void**>(&mPointer); }
    T* mPointer = nullptr;
};

} // namespace ZylEngine::Tools
