#pragma once
// Named actions driven by bound input, and the two callback interfaces of the input manager.

#include <string>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/Variant.h"
#include "ZylInput/InputMessage.h"

namespace ZylInput {

class InputActionCallback : public ZylEngine::Base::RefCounted {
public:
    virtual void onAction(const ZylEngine::Tools::Variant& value) = 0;
};

/// Calls a member function of an object held only weakly: once the object is destroyed the
/// callback does nothing.
template <class T>
class MemberInputActionCallback : public InputActionCallback {
public:
    using Function = void (T::*)(const ZylEngine::Tools::Variant& value);

    MemberInputActionCallback(T* object, Function function) : mObject(object), mFunction(function) {}

    void onAction(const ZylEngine::Tools::Variant& value) override
    {
        if (T* object = mObject.get())
            (object->*mFunction)(value);
    }

private:
    ZylEngine::Tools::WeakPointer<T> mObject;
    Function mFunction;
};

/// A hook on every input message; returning true consumes it (later chain entries are skipped,
/// bindings still run).
class InputManagerCallback : public ZylEngine::Base::RefCounted {
public:
    virtual bool onInputMessage(const InputMessage& message) = 0;
};

class InputAction : public ZylEngine::Base::RefCounted {
public:
    InputAction(const std::string& name, InputMessageType eventType, InputActionCallback* callback);

    template <class T>
    InputAction(const std::string& name, InputMessageType eventType,
                typename MemberInputActionCallback<T>::Function function, T* object)
        : InputAction(name, eventType, new MemberInputActionCallback<T>(object, function))
    {
    }

    InputAction(const InputAction& other);
    InputAction& operator=(const InputAction& other);
    ~InputAction() override;

    const std::string& getName() const { return mName; }
    std::string getGroupName() const { return mGroupName; }
    InputMessageType getEventType() const { return mEventType; }

    virtual void execute(const ZylEngine::Tools::Variant& value);

    void setCachedState(const ZylEngine::Tools::Variant& state) { mCachedState = state; }
    const ZylEngine::Tools::Variant& getCachedState() const { return mCachedState; }

    /// The group of a dotted name: every segment but the last ("A.B.C" -> "A.B"); empty segments
    /// are dropped and a name of fewer than two segments has the empty group.
    static std::string groupNameOf(const std::string& name);

private:
    std::string mName;
    std::string mGroupName;
    InputMessageType mEventType;
    ZylEngine::Tools::RefPointer<InputActionCallback> mCallback;
    ZylEngine::Tools::Variant mCachedState;
};

} // namespace ZylInput
