#pragma once
// Plain values: one element a device offers, and one binding of a device element to an action.

#include <atomic>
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
    InputBinding(const InputBinding&) = default;
    InputBinding(InputBinding&&) noexcept = default;
    InputBinding& operator=(const InputBinding& other)
    {
        assignFrom(other);
        return *this;
    }
    InputBinding& operator=(InputBinding&& other) noexcept
    {
        assignFrom(other);
        return *this;
    }

    float getScale() const { return mScale; }
    bool getInvert() const { return mInvert; }
    void setScale(float scale)
    {
        mScale = scale;
        noteChange();
    }
    void setInvert(bool invert)
    {
        mInvert = invert;
        noteChange();
    }

    bool operator==(const InputBinding& other) const
    {
        return mDeviceName == other.mDeviceName && mElementName == other.mElementName &&
               mActionName == other.mActionName && mScale == other.mScale && mInvert == other.mInvert;
    }

    /// Counts the changes made to any binding in place (setters and assignment). Whoever keeps
    /// copies of bindings compares it with the count of when the copies were made: a binding
    /// changed through a pointer then shows at once.
    static unsigned long getChangeCount() { return sChanges.load(std::memory_order_relaxed); }

private:
    static void noteChange() { sChanges.fetch_add(1, std::memory_order_relaxed); }
    void assignFrom(const InputBinding& other)
    {
        mDeviceName = other.mDeviceName;
        mElementName = other.mElementName;
        mActionName = other.mActionName;
        mScale = other.mScale;
        mInvert = other.mInvert;
        noteChange();
    }

    static inline std::atomic<unsigned long> sChanges{0};

    std::string mDeviceName;
    std::string mElementName;
    std::string mActionName;
    float mScale = 1.0f;
    bool mInvert = false;
};

} // namespace ZylInput
