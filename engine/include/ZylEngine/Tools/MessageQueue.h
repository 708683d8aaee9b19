#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Platform/Mutex.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"

namespace ZylEngine::Tools {

/// Told after every post to a message queue, inside the queue's lock: it should only
/// signal, never wait for a thread that needs the same queue.
class MessageCallback : public Base::RefCounted {
public:
    MessageCallback() = default;
    ~MessageCallback() override = default;

    virtual void onMessagePosted() = 0;
};

/// Calls a free function.
class StaticFunctionMessageCallback : public MessageCallback {
public:
    using Function = void (*)();

    explicit StaticFunctionMessageCallback(Function function) : mFunction(function) {}

    void onMessagePosted() override { mFunction(); }

protected:
    Function mFunction;
};

/// Thread-safe first-in first-out queue of messages (a name and a value map) that a
/// consumer polls. Every operation holds the queue's re-entrant lock.
class MessageQueue : public Base::RefCounted {
public:
    MessageQueue() = default;
    MessageQueue(const MessageQueue& other);
    MessageQueue& operator=(const MessageQueue& other);
    ~MessageQueue() override = default;

    /// Queues a copy, then tells every callback in order.
    void postMessage(const std::string& name, const ValueMap& values);
    /// Copies the oldest message out; false (arguments untouched) when none is waiting.
    bool peekMessage(std::string& name, ValueMap& values) const;
    /// Like `peekMessage`, and removes the message.
    bool getMessage(std::string& name, ValueMap& values);
    int getPendingMessageCount() const;
    /// Drops the waiting messages; the callbacks stay.
    void clear();

    void addCallback(MessageCallback* callback);
    void addCallback(StaticFunctionMessageCallback::Function function);
    /// Removes every entry holding the callback.
    void removeCallback(MessageCallback* callback);

private:
    void fireMessagePostedCallbacks();

    mutable Platform::Mutex mMutex;
    std::deque<std::pair<std::string, ValueMap>> mMessages;
    std::vector<RefPointer<MessageCallback>> mCallbacks;
};

} // namespace ZylEngine::Tools
