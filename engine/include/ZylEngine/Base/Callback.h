#pragma once

#include <map>
#include <string>
#include <vector>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"

namespace ZylEngine::Base {

/// One named event handler.
class Callback : public RefCounted {
public:
    Callback() = default;
    ~Callback() override = default;

    virtual void onEvent(const std::string& name, const Tools::ValueMap& values) = 0;
};

/// Calls a free function.
class StaticFunctionCallback : public Callback {
public:
    using Function = void (*)(const std::string& name, const Tools::ValueMap& values);

    explicit StaticFunctionCallback(Function function) : mFunction(function) {}

    void onEvent(const std::string& name, const Tools::ValueMap& values) override;

protected:
    Function mFunction;
};

/// Re-broadcasts the event as a message through the core's "MessageService"; the event's
/// name and values travel in "_CALLBACK_MESSAGE_TYPE_" and "_CALLBACK_VALUES_".
class MessageCallback : public Callback {
public:
    MessageCallback(const std::string& messageName, const Tools::ValueMap& values);

    void onEvent(const std::string& name, const Tools::ValueMap& values) override;

protected:
    std::string mMessageName;
    Tools::ValueMap mValues;
};

/// Named lists of callbacks; used from one thread, no lock.
class CallbackManager {
public:
    CallbackManager() = default;
    ~CallbackManager() = default;

    Callback* addCallback(const std::string& name, Callback* callback);
    Callback* addCallback(const std::string& name, StaticFunctionCallback::Function function);
    Callback* addCallback(const std::string& name, const std::string& messageName, const Tools::ValueMap& values);

    /// Removes every entry of the list holding the callback; the list itself stays.
    void removeCallback(const std::string& name, Callback* callback);
    void clearCallbacks(const std::string& name);
    void clearCallbacks();

    /// Calls every callback of the list in registration order. A callback must not change
    /// the list being raised.
    void raiseCallback(const std::string& name, const Tools::ValueMap& values);

protected:
    std::map<std::string, std::vector<Tools::RefPointer<Callback>>> mCallbacks;
};

} // namespace ZylEngine::Base
