/*
 * Stores one input event's device, element, value and modifier mask, and defines named actions
 * that hand a value to a callback. An action derives its group from its name once, at
 * construction, and copies take that group over unchanged.
 */
#include "ZylInput/InputMessage.h"

#include "ZylInput/InputAction.h"

namespace ZylInput {

InputMessage::InputMessage(InputMessageType type, const std::string& deviceName, const std::string& elementName,
                           int elementID, const ZylEngine::Tools::Variant& value, int modifierMask)
    : mDeviceName(deviceName), mElementName(elementName), mType(type), mModifierMask(modifierMask),
      mElementID(elementID), mValue(value)
{
}

InputMessage::~InputMessage() = default;

std::string InputMessage::getMessageType() const
{
    return "InputMessage";
}

InputAction::InputAction(const std::string& name, InputMessageType eventType, InputActionCallback* callback)
    : mName(name), mGroupName(groupNameOf(name)), mEventType(eventType), mCallback(callback)
{
}

InputAction::InputAction(const InputAction& other)
    : RefCounted(other), mName(other.mName), mGroupName(other.mGroupName), mEventType(other.mEventType),
      mCallback(other.mCallback), mCachedState(other.mCachedState)
{
}

InputAction& InputAction::operator=(const InputAction& other)
{
    // The RefCounted base is not assigned here, so the other object's count does not replace this
    // one's.
    mName = other.mName;
    mGroupName = other.mGroupName;
    mEventType = other.mEventType;
    mCallback = other.mCallback;
    mCachedState = other.mCachedState;
    return *this;
}

InputAction::~InputAction() = default;

void InputAction::execute(const ZylEngine::Tools::Variant& value)
{
    // An action may have no callback; executing it then does nothing.
    if (mCallback)
        mCallback->onAction(value);
}

std::string InputAction::groupNameOf(const std::string& name)
{
    std::vector<std::string> segments;
    size_t start = 0;
    while (start <= name.size()) {
        size_t dot = name.find('.', start);
        if (dot == std::string::npos)
            dot = name.size();
        // Empty segments are dropped, so "A..B" splits just like "A.B".
        if (dot > start)
            segments.push_back(name.substr(start, dot - start));
        start = dot + 1;
    }
    std::string group;
    // Stops before the last segment: "Camera.Move.Left" gives "Camera.Move", while "Jump" or an
    // empty name gives an empty group.
    for (size_t i = 0; i + 1 < segments.size(); ++i) {
        if (i)
            group += '.';
        group += segments[i];
    }
    return group;
}

} // namespace ZylInput
