#include "ZylInput/InputManager.h"

#include <algorithm>

#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/FileStream.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylEngine/Tools/ValueMap.h"

using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace ZylInput {

namespace {

void logEvent(const std::string& text)
{
    ZylEngine::Core* core = ZylEngine::Core::GetPointer();
    if (!core)
        return;
    if (auto* log = static_cast<ZylEngine::Services::LogService*>(core->findService("LogService")))
        log->write(text, ZylEngine::Services::Event, "", "", "");
}

} // namespace

InputManager::InputManager() = default;
InputManager::~InputManager() = default;

void InputManager::initialize(ZylEngine::Core& core)
{
    mConfigFile = "config/" + core.getApplicationName() + ".keys.config";
    loadMapping(mConfigFile);
}

void InputManager::shutdown(ZylEngine::Core& core)
{
    const auto devices = mDevices;
    for (const auto& device : devices)
        device->close();
}

void InputManager::onFrameStart(ZylEngine::Core& core, float seconds)
{
    // A device may be removed by what its own messages trigger: tick a snapshot.
    const auto devices = mDevices;
    for (const auto& device : devices)
        device->tick();
}

// ---------------------------------------------------------------------------------------------
// Devices

void InputManager::addInputDevice(InputDevice* device)
{
    RefPointer<InputDevice> hold(device);
    device->open();
    mDevices.push_back(hold);
}

void InputManager::removeInputDevice(InputDevice* device)
{
    auto it = std::find(mDevices.begin(), mDevices.end(), device);
    if (it != mDevices.end())
        mDevices.erase(it);
}

int InputManager::getCurrentMods()
{
    int mods = 0;
    for (const auto& device : mDevices)
        mods |= device->getMods();
    return mods;
}

// ---------------------------------------------------------------------------------------------
// Signals

void InputManager::addSignal(const std::string& deviceName, const std::string& signalType, std::string elementName)
{
    mSignals.emplace_back(deviceName, signalType, std::move(elementName));
}

void InputManager::removeSignal(const std::string& deviceName, const std::string& elementName)
{
    removeAllBindingsForSignal(deviceName, elementName);
    auto it = std::find_if(mSignals.begin(), mSignals.end(), [&](const InputSignal& signal) {
        return signal.getDeviceName() == deviceName && signal.getElementName() == elementName;
    });
    if (it != mSignals.end())
        mSignals.erase(it);
}

void InputManager::getSignalList(std::list<InputSignal>& out, const std::string& signalType) const
{
    out.clear();
    for (const auto& signal : mSignals)
        if (signal.getSignalType() == signalType)
            out.push_back(signal);
}

// ---------------------------------------------------------------------------------------------
// Actions and groups

void InputManager::addAction(InputAction* action)
{
    if (!action)
        return;
    // Mended: the replaced entry used to be released before the new one was stored, which freed
    // an action the manager alone held when that same object was added again. Hold it first.
    RefPointer<InputAction> hold(action);
    mActions.erase(action->getName());
    mActions[action->getName()] = hold;
}

InputAction* InputManager::getAction(const std::string& name) const
{
    auto it = mActions.find(name);
    return it == mActions.end() ? nullptr : it->second.get();
}

void InputManager::removeAction(const std::string& name, bool removeBindings)
{
    if (removeBindings)
        removeAllBindingsForAction(name);
    auto it = mActions.find(name);
    if (it == mActions.end())
        return;
    RefPointer<InputAction> hold = it->second; // released after the map no longer names it
    mActions.erase(it);
}

void InputManager::getActionList(const std::string& groupName, InputMessageType eventType,
                                 std::vector<std::string>& out) const
{
    out.clear();
    for (const auto& [name, action] : mActions)
        if (action && action->getGroupName() == groupName && action->getEventType() == eventType)
            out.push_back(name);
}

void InputManager::getGroupList(std::vector<std::string>& out) const
{
    out.clear();
    for (const auto& [name, action] : mActions) {
        if (!action)
            continue;
        std::string group = action->getGroupName();
        if (std::find(out.begin(), out.end(), group) == out.end())
            out.push_back(std::move(group));
    }
}

void InputManager::setGroupEnabled(const std::string& groupName, bool enabled)
{
    mGroupSwitches[groupName] = enabled;
}

bool InputManager::getGroupEnabled(const std::string& groupName) const
{
    auto it = mGroupSwitches.find(groupName);
    return it != mGroupSwitches.end() && it->second;
}

Variant InputManager::getActionState(const std::string& name)
{
    InputAction* action = getAction(name);
    if (!action)
        throw ZylEngine::Exception("Error: getActionState called with invalid action id: " + name);
    if (getGroupEnabled(action->getGroupName()))
        return action->getCachedState();
    action->setCachedState(Variant(0.0f));
    return Variant(0.0f);
}

void InputManager::clearCachedStates()
{
    for (auto& [name, action] : mActions)
        if (action)
            action->setCachedState(Variant(0));
    const auto devices = mDevices;
    for (const auto& device : devices)
        device->flushEvents();
}

// ---------------------------------------------------------------------------------------------
// Bindings

void InputManager::setBinding(const std::string& deviceName, const std::string& elementName,
                              const std::string& actionName, float scale, bool invert)
{
    if (InputBinding* binding = getBinding(deviceName, elementName, actionName)) {
        binding->setScale(scale);
        binding->setInvert(invert);
        return;
    }
    mBindings.emplace_back(deviceName, elementName, actionName, scale, invert);
}

InputBinding* InputManager::getBinding(const std::string& deviceName, const std::string& elementName,
                                       const std::string& actionName)
{
    for (auto& binding : mBindings)
        if (binding.getDeviceName() == deviceName && binding.getElementName() == elementName &&
            binding.getActionName() == actionName)
            return &binding;
    return nullptr;
}

void InputManager::removeBinding(const std::string& deviceName, const std::string& elementName,
                                 const std::string& actionName)
{
    std::erase_if(mBindings, [&](const InputBinding& binding) {
        return binding.getDeviceName() == deviceName && binding.getElementName() == elementName &&
               binding.getActionName() == actionName;
    });
}

void InputManager::removeAllBindings()
{
    mBindings.clear();
}

void InputManager::removeAllBindingsForSignal(const std::string& deviceName, const std::string& elementName)
{
    std::erase_if(mBindings, [&](const InputBinding& binding) {
        return binding.getDeviceName() == deviceName && binding.getElementName() == elementName;
    });
}

void InputManager::removeAllBindingsForAction(const std::string& actionName)
{
    std::erase_if(mBindings, [&](const InputBinding& binding) { return binding.getActionName() == actionName; });
}

void InputManager::getActionsForSignal(const std::string& deviceName, const std::string& elementName,
                                       std::vector<std::string>& out) const
{
    for (const auto& binding : mBindings)
        if (binding.getDeviceName() == deviceName && binding.getElementName() == elementName)
            out.push_back(binding.getActionName());
}

void InputManager::getSignalsForAction(const std::string& actionName, std::list<InputSignal>& out) const
{
    for (const auto& binding : mBindings)
        if (binding.getActionName() == actionName)
            out.emplace_back(binding.getDeviceName(), "", binding.getElementName());
}

// ---------------------------------------------------------------------------------------------
// Key-bindings file

void InputManager::loadMapping(const std::string& path)
{
    try {
        RefPointer<ZylEngine::IO::FileStream> stream(new ZylEngine::IO::FileStream);
        stream->open(path, "rb");
        while (stream->getSize() - stream->getPosition() >= 1) {
            const std::string line = stream->readLine();
            const auto fields = ZylEngine::Tools::SplitString(line, ":", false, true, false);
            // SplitString gives one empty token for an empty line; it has too few fields anyway.
            std::vector<std::string> present;
            for (const auto& field : fields)
                if (!field.empty())
                    present.push_back(field);
            if (present.size() == 3)
                setBinding(present[0], present[1], present[2], 1.0f, false);
            else if (present.size() == 4)
                setBinding(present[0], present[1], present[2], ZylEngine::Tools::StringToFloat(present[3]), false);
            else if (present.size() == 5)
                setBinding(present[0], present[1], present[2], ZylEngine::Tools::StringToFloat(present[3]),
                           ZylEngine::Tools::StringToBool(present[4]));
        }
        mConfigFileFound = true;
    } catch (const ZylEngine::Exception&) {
        logEvent("No Key Bindings specified.  No bindings set.");
    }
}

void InputManager::saveMapping(const std::string& path) {}

// ---------------------------------------------------------------------------------------------
// Callbacks

void InputManager::setBindingCallback(InputManagerCallback* callback)
{
    mBindingCallback = callback;
}

void InputManager::addCallback(InputManagerCallback* callback)
{
    mCallbacks.emplace_back(callback);
}

void InputManager::removeCallback(InputManagerCallback* callback)
{
    auto it = std::find(mCallbacks.begin(), mCallbacks.end(), callback);
    if (it != mCallbacks.end()) {
        RefPointer<InputManagerCallback> hold = *it;
        mCallbacks.erase(it);
    }
}

// ---------------------------------------------------------------------------------------------
// Dispatch

void InputManager::handleMessage(const InputMessage& message)
{
    const Variant value = message.getValue();

    ValueMap values;
    values["type"] = Variant(static_cast<int>(message.getType()));
    values["device"] = Variant(message.getDeviceName());
    values["element"] = Variant(message.getElementName());
    values["value"] = value;
    values["element-id"] = Variant(message.getElementID());
    if (ZylEngine::Core* core = ZylEngine::Core::GetPointer()) {
        auto* messages = static_cast<ZylEngine::Services::MessageService*>(core->getService("MessageService"));
        messages->broadcastMessage("Input.Devices." + message.getDeviceName() + "." + message.getElementName(),
                                   values);
    }

    // Mended: the callbacks and bindings used to be walked live, so a callback or action that
    // changed them invalidated the walk in progress. Each walk now runs over a snapshot that
    // also holds its own references.
    if (mBindingCallback) {
        RefPointer<InputManagerCallback> callback = mBindingCallback;
        callback->onInputMessage(message);
    } else {
        const auto callbacks = mCallbacks;
        for (const auto& callback : callbacks)
            if (callback && callback->onInputMessage(message))
                break;
    }

    const std::string& device = message.getDeviceName();
    const std::string& element = message.getElementName();
    std::vector<InputBinding> bindings;
    for (const auto& binding : mBindings)
        if (binding.getDeviceName() == device && binding.getElementName() == element)
            bindings.push_back(binding);

    for (const auto& binding : bindings) {
        if (binding.getDeviceName() != device || binding.getElementName() != element)
            continue;
        auto found = mActions.find(binding.getActionName());
        if (found == mActions.end() || !found->second)
            continue;
        RefPointer<InputAction> action = found->second;
        if (!getGroupEnabled(action->getGroupName()))
            continue;
        try {
            Variant result;
            if (value.getType() == Variant::ValueType::Float) {
                float scaled = binding.getScale() * value.getFloat();
                if (binding.getInvert())
                    scaled = -scaled;
                result = Variant(scaled);
            } else if (value.getType() == Variant::ValueType::Vector3) {
                ZylEngine::Math::Vector3 scaled = value.getVector3() * binding.getScale();
                if (binding.getInvert())
                    scaled = scaled * -1.0f;
                result = Variant(scaled);
            }
            action->execute(result);
            action->setCachedState(result);
        } catch (const ZylEngine::Exception& error) {
            logEvent("Error while handling input signal in InputManager - Device: " + device + ", Element: " +
                     element + ", Error: " + error.what());
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Library entry

const char* ZylInputExtension::getDescription() const
{
    return "Input messages, actions, bindings and camera controllers";
}
const char* ZylInputExtension::getVersion() const
{
    return "0.1.0";
}
const char* ZylInputExtension::getAuthor() const
{
    return "Halvern Inc";
}
const char* ZylInputExtension::getName() const
{
    return "ZylInput";
}

void ZylInputLibrary_Initialize(ZylEngine::Core& core)
{
    RefPointer<ZylInputExtension> extension(new ZylInputExtension);
    extension->initialize(core, ValueMap());
}

} // namespace ZylInput

extern "C" ZylEngine::Base::Extension* ZylCreatePlugin()
{
    return new ZylInput::ZylInputExtension;
}
