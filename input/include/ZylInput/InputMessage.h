#pragma once
// One input event: what a device (or the program window) hands to the input manager.

#include <cstdint>
#include <string>

#include "ZylEngine/Tools/Variant.h"

namespace ZylInput {

enum class InputMessageType : int32_t {
    Button = 0, // a button or key changed state
    Axis = 1    // an axis moved
};

/// Modifier keys held when a message was made (the keyboard's bits; 0 when the sender knows none).
enum ModifierMask : int32_t {
    MODIFIER_SHIFT = 1,
    MODIFIER_CONTROL = 2,
    MODIFIER_ALT = 4,
    MODIFIER_CAPS_LOCK = 8
};

class InputMessage {
public:
    /// Note the argument order: the element id comes before the value and the modifier mask last.
    InputMessage(InputMessageType type, const std::string& deviceName, const std::string& elementName, int elementID,
                 const ZylEngine::Tools::Variant& value, int modifierMask);
    InputMessage(const InputMessage& other) = default;
    InputMessage& operator=(const InputMessage& other) = default;
    virtual ~InputMessage();

    InputMessageType getType() const { return mType; }
    const std::string& getDeviceName() const { return mDeviceName; }
    const std::string& getElementName() const { return mElementName; }
    int getElementID() const { return mElementID; }
    const ZylEngine::Tools::Variant& getValue() const { return mValue; }
    int getModifierMask() const { return mModifierMask; }

    virtual std::string getMessageType() const;

private:
    std::string mDeviceName;
    std::string mElementName;
    InputMessageType mType;
    int32_t mModifierMask;
    int32_t mElementID;
    ZylEngine::Tools::Variant mValue;
};

} // namespace ZylInput
