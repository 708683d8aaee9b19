/*
 * Wraps a pthread readers-writer lock: many shared holders or one exclusive holder, with request
 * variants that return false instead of waiting.
 */
#include "ZylEngine/Platform/ReadersWriterMutex.h"

#include "ZylEngine/Exception.h"

namespace ZylEngine::Platform {

ReadersWriterMutex::ReadersWriterMutex() { initialize(); }

// A copy gets a fresh, unlocked lock; the state of the source is not taken over.
ReadersWriterMutex::ReadersWriterMutex(const ReadersWriterMutex&) : Base::RefCounted() { initialize(); }

ReadersWriterMutex::~ReadersWriterMutex() { pthread_rwlock_destroy(&mLock); }

void ReadersWriterMutex::initialize()
{
    pthread_rwlockattr_t attributes;
    pthread_rwlockattr_init(&attributes);
    // A waiting writer holds back new readers, so a thread that already holds the shared lock must
    // not take it again: it could deadlock behind that writer.
    pthread_rwlockattr_setkind_np(&attributes, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
    const int result = pthread_rwlock_init(&mLock, &attributes);
    pthread_rwlockattr_destroy(&attributes);
    if (result != 0)
        throw Exception("Unable to create readers-writer lock");
}

void ReadersWriterMutex::lockExclusive() { pthread_rwlock_wrlock(&mLock); }
void ReadersWriterMutex::unlockExclusive() { pthread_rwlock_unlock(&mLock); }
void ReadersWriterMutex::lockShared() { pthread_rwlock_rdlock(&mLock); }
void ReadersWriterMutex::unlockShared() { pthread_rwlock_unlock(&mLock); }
bool ReadersWriterMutex::requestLockExclusive() { return pthread_rwlock_trywrlock(&mLock) == 0; }
bool ReadersWriterMutex::requestLockShared() { return pthread_rwlock_tryrdlock(&mLock) == 0; }

} // namespace ZylEngine::Platform
