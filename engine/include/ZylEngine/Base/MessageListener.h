#pragma once

#include <string>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"

namespace ZylEngine::Base {

/// Receiver of broadcast messages.
class MessageListener2 : public RefCounted {
public:
    MessageListener2() = default;
    ~MessageListener2() override = default;

    virtual void onMessage(const std::string& name, const Tools::ValueMap& values) = 0;
    /// False once the receiver is gone; delivery skips invalid listeners.
    virtual bool isValid() { return true; }
    /// The receiving object, for removal by object.
    virtual void* getObject() { return nullptr; }
};

/// Calls a member operation of an object held through a weak pointer; silent once the
/// object has died.
template <class T>
class MemberFunctionMessageListener : public MessageListener2 {
public:
    using Function = void (T::*)(const std::string& name, const Tools::ValueMap& values);

    MemberFunctionMessageListener(T* object, Function function) : mFunction(function), mObject(object) {}

    void onMessage(const std::string& name, const Tools::ValueMap& values) override
    {
        if (T* object = mObject.get())
            (object->*mFunction)(name, values);
    }

    bool isValid() override { return mObject.isValid(); }
    void* getObject() override { return mObject.get(); }

protected:
    Function mFunction;
    Tools::WeakPointer<T> mObject;
};

} // namespace ZylEngine::Base
