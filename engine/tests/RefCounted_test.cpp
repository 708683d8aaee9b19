/*
 * Pins down the ownership rules of intrusive reference counting. A counted object starts at zero,
 * strong pointers raise and lower its count, and the drop to zero deletes it. Weak pointers
 * register their own address with the target, which sets them to null when it dies. A counter
 * outside the object records deletions, so a test can check them after the object is gone.
 */
#include "ZylEngine/Tools/RefPointer.h"

#include <gtest/gtest.h>

using ZylEngine::Base::RefCounted;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::WeakPointer;

namespace {

struct Counted : RefCounted {
    explicit Counted(int* deaths) : mDeaths(deaths) {}
    ~Counted() override { ++*mDeaths; }
    int* mDeaths;
};

} // namespace

TEST(RefPointer, OwnsAndFreesOnce)
{
    int deaths = 0;
    auto* object = new Counted(&deaths);
    EXPECT_EQ(object->getReferenceCount(), 0u);
    {
        RefPointer<Counted> a(object);
        EXPECT_EQ(object->getReferenceCount(), 1u);
        {
            RefPointer<Counted> b = a;
            EXPECT_EQ(object->getReferenceCount(), 2u);
        }
        EXPECT_EQ(object->getReferenceCount(), 1u);
        a = a;                // self-assignment
        // Neither assignment may let the count touch zero in between, or the object would be
        // deleted while still in use.
        a = object;           // the same object again
        EXPECT_EQ(object->getReferenceCount(), 1u);
        EXPECT_EQ(deaths, 0);
    }
    EXPECT_EQ(deaths, 1);
}

TEST(RefPointer, ReleaseReturnsTrueOnlyOnLastReference)
{
    int deaths = 0;
    auto* object = new Counted(&deaths);
    // Counts by hand from 0 to 2; the first release leaves 1 and returns false, the second reaches
    // 0, deletes and returns true.
    object->addRef();
    object->addRef();
    EXPECT_FALSE(object->release());
    EXPECT_TRUE(object->release());
    EXPECT_EQ(deaths, 1);
}

TEST(WeakPointer, NulledWhenTargetDiesAndUnregistersWhenDestroyedFirst)
{
    int deaths = 0;
    RefPointer<Counted> owner(new Counted(&deaths));
    WeakPointer<Counted> first(owner.get());
    {
        WeakPointer<Counted> temporary(owner.get());
        EXPECT_EQ(owner->getWeakReferenceCount(), 2u);
    }
    EXPECT_EQ(owner->getWeakReferenceCount(), 1u);
    WeakPointer<Counted> second(owner.get());
    second.set(owner.get());  // setting the same object keeps one registration
    EXPECT_EQ(owner->getWeakReferenceCount(), 2u);
    // A copy registers itself separately, so the count goes from 2 to 3 and the copy is nulled
    // along with the others.
    WeakPointer<Counted> copy = second;
    EXPECT_EQ(owner->getWeakReferenceCount(), 3u);

    int unregistered = 0;
    // This address was never registered, so removing it must change nothing; it serves as an
    // address alone.
    owner->removeWeakReference(reinterpret_cast<void**>(&unregistered));
    EXPECT_EQ(owner->getWeakReferenceCount(), 3u);

    // Drops the one strong reference, which deletes the object although three weak pointers still
    // watch it.
    owner.release();
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(first.get(), nullptr);
    EXPECT_EQ(second.get(), nullptr);
    EXPECT_EQ(copy.get(), nullptr);
}

TEST(RefPointer, ComparesWithPlainConstAndNullPointersBothWays)
{
    // Written so every compiler picks one overload: a plain T* once matched the const T*
    // comparison and the built-in one through operator T*() equally well.
    int deaths = 0;
    Counted* object = new Counted(&deaths);
    Counted* other = new Counted(&deaths);
    RefPointer<Counted> keepOther(other);
    const Counted* constant = object;
    RefPointer<Counted> a(object);
    RefPointer<Counted> empty;
    EXPECT_TRUE(a == object && object == a && a == constant && constant == a);
    EXPECT_TRUE(a != other && other != a && !(a != object));
    EXPECT_TRUE(empty == nullptr && nullptr == empty && a != nullptr);
    // The temporary raises the count to 2 and back to 1, so the object survives because "a"
    // already holds it.
    EXPECT_TRUE(a != empty && a == RefPointer<Counted>(object));
}
