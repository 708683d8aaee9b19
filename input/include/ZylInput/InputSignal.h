#pragma once
// Plain values: one element a device offers, and one binding of a device element to an action.

#include <string>

namespace ZylInput {

class InputSignal {
public:
    InputSignal() = default;
    InputSignal(std::string deviceName, const std::string& signalType, std::string elementName)
        : mDeviceName(std::move(deviceName)), mElementName(std::move(elementName)), mSignalType(signalType)
    {
    }

    const std::string& getDeviceName() const { return mDeviceName; }
    const std::string& getElementName() const { return mElementName; }
    const std::string& getSignalType() const { return mSignalType; }

    bool operator==(const InputSignal& other) const = default;

private:
    std::string mDeviceName;
    std::string mElementName;
    std::string mSignalType; // "button", "axismotion", or empty for the elements bound to an action
};

class InputBinding {
public:
    InputBinding() = default;
    InputBinding(const std::string& deviceName, const std::string& elementName, const std::string& actionName,
                 float scale, bool invert)
        : mDeviceName(deviceName), mElementName(elementName), mActionName(actionName), mScale(scale), mInvert(invert)
    {
    }

    const std::string& getDeviceName() const { return mDeviceName; }
    const std::string& getElementName() const { return mElementName; }
    const std::string& getActionName() const { return mActionName; }
    float getScale() const { return mScale; }
    bool getInvert() const { return mInvert; }
    void setScale(float scale) { mScale = scale; }
    void setInvert(bool invert) { mInvert = invert; }

    bool operator==(const InputBinding& other) const = default;

private:
    std::string mDeviceName;
    std::string mElementName;
    std::string mActionName;
    float mScale = 1.0f;
    bool mInvert = false;
};

} // namespace ZylInput
