#pragma once

#include <string>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"

namespace ZylEngine::Services {

/// An action fired by the scheduler (or raised by a task). An event whose callback is no
/// longer valid is dropped instead of fired.
class SchedulerCallback : public Base::RefCounted {
public:
    SchedulerCallback() = default;
    ~SchedulerCallback() override = default;

    virtual void onEvent() = 0;
    virtual bool isValid() { return true; }
};

/// Broadcasts a fixed message with fixed values through the core's "MessageService".
class MessageSchedulerCallback : public SchedulerCallback {
public:
    MessageSchedulerCallback(const std::string& messageName, const Tools::ValueMap& values);

    void onEvent() override;

    const std::string& getMessageName() const { return mMessageName; }
    const Tools::ValueMap& getValues() const { return mValues; }

protected:
    std::string mMessageName;
    Tools::ValueMap mValues;
};

/// Calls a member operation of an object while the object lives; invalid once it has died.
template <class T>
class MemberFunctionSchedulerCallback : public SchedulerCallback {
public:
    using Function = void (T::*)();

    MemberFunctionSchedulerCallback(T* object, Function function) : mFunction(function), mObject(object) {}

    void onEvent() override
    {
        if (T* object = mObject.get())
            (object->*mFunction)();
    }
    bool isValid() override { return mObject.isValid(); }

protected:
    Function mFunction;
    Tools::WeakPointer<T> mObject;
};

} // namespace ZylEngine::Services
