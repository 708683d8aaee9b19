#pragma once

#include "ZylEngine/Base/RefCounted.h"

#include <pthread.h>

namespace ZylEngine::Platform {

/// Readers-writer lock that prefers writers (waiting writers are not starved by a stream
/// of readers). Not re-entrant: a shared holder must not ask for exclusive access.
/// A copy is a new, unlocked lock; assignment leaves both locks as they are.
class ReadersWriterMutex : public Base::RefCounted {
public:
    ReadersWriterMutex();
    ReadersWriterMutex(const ReadersWriterMutex&);
    ReadersWriterMutex& operator=(const ReadersWriterMutex&) { return *this; }
    ~ReadersWriterMutex() override;

    void lockExclusive();
    void unlockExclusive();
    void lockShared();
    void unlockShared();
    bool requestLockExclusive();
    bool requestLockShared();

private:
    void initialize();

    pthread_rwlock_t mLock;
};

} // namespace ZylEngine::Platform
