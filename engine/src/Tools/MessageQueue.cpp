/*
 * A first-in, first-out queue of named messages, guarded by one mutex, that tells its callbacks
 * about each post. Callbacks run on the posting thread with the mutex still held, so other threads
 * wait until they return. postMessage and fireMessagePostedCallbacks both lock, which relies on a
 * Platform::Mutex that its owner can lock again.
 */
#include "ZylEngine/Tools/MessageQueue.h"

#include <algorithm>
#include <mutex>

namespace ZylEngine::Tools {

using Lock = std::lock_guard<Platform::Mutex>;

MessageQueue::MessageQueue(const MessageQueue& other) : Base::RefCounted(other)
{
    Lock lock(other.mMutex);
    mMessages = other.mMessages;
    mCallbacks = other.mCallbacks;
}

MessageQueue& MessageQueue::operator=(const MessageQueue& other)
{
    if (this == &other)
        return *this;
    Lock otherLock(other.mMutex);
    Lock lock(mMutex);
    mMessages = other.mMessages;
    mCallbacks = other.mCallbacks;
    return *this;
}

void MessageQueue::postMessage(const std::string& name, const ValueMap& values)
{
    Lock lock(mMutex);
    mMessages.emplace_back(name, values);
    // The message is queued first, so a callback can already fetch it.
    fireMessagePostedCallbacks();
}

bool MessageQueue::peekMessage(std::string& name, ValueMap& values) const
{
    Lock lock(mMutex);
    // On an empty queue, name and values keep what the caller had in them.
    if (mMessages.empty())
        return false;
    name = mMessages.front().first;
    values = mMessages.front().second;
    return true;
}

bool MessageQueue::getMessage(std::string& name, ValueMap& values)
{
    Lock lock(mMutex);
    if (mMessages.empty())
        return false;
    // Moving is enough here because the entry is popped next; peekMessage has to copy.
    name = std::move(mMessages.front().first);
    values = std::move(mMessages.front().second);
    mMessages.pop_front();
    return true;
}

int MessageQueue::getPendingMessageCount() const
{
    Lock lock(mMutex);
    return static_cast<int>(mMessages.size());
}

void MessageQueue::clear()
{
    Lock lock(mMutex);
    mMessages.clear();
}

void MessageQueue::addCallback(MessageCallback* callback)
{
    Lock lock(mMutex);
    mCallbacks.emplace_back(callback);
}

void MessageQueue::addCallback(StaticFunctionMessageCallback::Function function)
{
    addCallback(new StaticFunctionMessageCallback(function));
}

void MessageQueue::removeCallback(MessageCallback* callback)
{
    Lock lock(mMutex);
    // A callback that was added more than once loses all its entries.
    std::erase_if(mCallbacks, [callback](const RefPointer<MessageCallback>& entry) { return entry.get() == callback; });
}

void MessageQueue::fireMessagePostedCallbacks()
{
    Lock lock(mMutex);
    // A callback may add or remove callbacks; the ones present at the post are told.
    const std::vector<RefPointer<MessageCallback>> callbacks = mCallbacks;
    // The copied list holds counted references, so a callback that removes itself stays alive
    // until the loop ends.
    for (const RefPointer<MessageCallback>& callback : callbacks)
        callback->onMessagePosted();
}

} // namespace ZylEngine::Tools
