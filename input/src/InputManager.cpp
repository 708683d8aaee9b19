#include "ZylInput/InputManager.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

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

// The value an action receives through a binding: Float and Vector3 scaled and, when the
// binding inverts, negated; every other kind arrives as None.
Variant deliveredValue(const Variant& value, const InputBinding& binding)
{
    if (value.getType() == Variant::ValueType::Float) {
        const float scaled = binding.getScale() * value.getFloat();
        return Variant(binding.getInvert() ? -scaled : scaled);
    }
    if (value.getType() == Variant::ValueType::Vector3) {
        ZylEngine::Math::Vector3 scaled = value.getVector3() * binding.getScale();
        if (binding.getInvert())
            scaled = scaled * -1.0f;
        return Variant(scaled);
    }
    return Variant();
}

struct StringHash {
    using is_transparent = void;
    // FNV-1a: element names are short, where it beats the library's general-purpose hash.
    size_t operator()(std::string_view text) const
    {
        uint64_t hash = 14695981039346656037ull;
        for (unsigned char c : text)
            hash = (hash ^ c) * 1099511628211ull;
        return static_cast<size_t>(hash);
    }
};

} // namespace

// What dispatch derives from the bindings, actions and group switches for one device element:
// the broadcast name and the bindings that reach an action of an enabled group, in binding
// order. Entries are immutable and shared, so a dispatch in progress keeps its own snapshot
// while callbacks and actions change the manager (which drops the cache).
struct InputManager::DispatchCache {
    struct Target {
        InputBinding binding;
        RefPointer<InputAction> action;
    };
    struct Entry {
        std::string messageName;
        std::vector<Target> targets;
        // The broadcast values: device and element are fixed, the rest is set per message.
        // While a broadcast of this entry runs they are not reused (input sent by a listener).
        ValueMap values;
        Variant* type;
        Variant* value;
        Variant* elementID;
        bool broadcasting = false;
    };
    struct Slot {
        std::string device;
        std::unique_ptr<Entry> entry;
    };
    // Keyed by element name, then the device among the few that share an element name.
    std::unordered_map<std::string, std::vector<Slot>, StringHash, std::equal_to<>> entries;
    size_t entryCount = 0;
    // Entries dropped while a dispatch may still walk them; freed once no dispatch runs.
    int dispatchDepth = 0;
    std::vector<std::unique_ptr<Entry>> retired;
    // The bindings' change count when the entries were built (see InputBinding::getChangeCount).
    unsigned long bindingChanges = 0;

    // The message service of the core last seen, looked up once per core.
    ZylEngine::Core* core = nullptr;
    RefPointer<ZylEngine::Services::MessageService> messages;

};

InputManager::InputManager() : mDispatch(std::make_unique<DispatchCache>()) {}
InputManager::~InputManager() = default;

void InputManager::bindingsChanged()
{
    DispatchCache& cache = *mDispatch;
    if (cache.entryCount == 0)
        return;
    if (cache.dispatchDepth > 0)
        for (auto& [element, slots] : cache.entries)
            for (auto& slot : slots)
                cache.retired.push_back(std::move(slot.entry));
    cache.entries.clear();
    cache.entryCount = 0;
}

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
    bindingsChanged();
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
    bindingsChanged();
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
    bindingsChanged();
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
    bindingsChanged();
}

InputBinding* InputManager::getBinding(const std::string& deviceName, const std::string& elementName,
                                       const std::string& actionName)
{
    bindingsChanged(); // the caller may change the binding through the pointer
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
    bindingsChanged();
}

void InputManager::removeAllBindings()
{
    mBindings.clear();
    bindingsChanged();
}

void InputManager::removeAllBindingsForSignal(const std::string& deviceName, const std::string& elementName)
{
    std::erase_if(mBindings, [&](const InputBinding& binding) {
        return binding.getDeviceName() == deviceName && binding.getElementName() == elementName;
    });
    bindingsChanged();
}

void InputManager::removeAllBindingsForAction(const std::string& actionName)
{
    std::erase_if(mBindings, [&](const InputBinding& binding) { return binding.getActionName() == actionName; });
    bindingsChanged();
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
    DispatchCache& cache = *mDispatch;
    const std::string& device = message.getDeviceName();
    const std::string& element = message.getElementName();
    // Mended: the entries keep copies of the bindings, so a binding changed through the pointer
    // getBinding returns kept its old scale for as long as the entry lived; any change to a
    // binding now drops the entries before this message is dispatched.
    if (const unsigned long changes = InputBinding::getChangeCount(); changes != cache.bindingChanges) {
        bindingsChanged();
        cache.bindingChanges = changes;
    }

    DispatchCache::Entry* entry = nullptr;
    if (auto found = cache.entries.find(element); found != cache.entries.end())
        for (const auto& slot : found->second)
            if (slot.device == device) {
                entry = slot.entry.get();
                break;
            }
    if (!entry) {
        auto built = std::make_unique<DispatchCache::Entry>();
        built->messageName = "Input.Devices." + device + "." + element;
        built->type = &built->values["type"];
        built->values["device"] = Variant(device);
        built->values["element"] = Variant(element);
        built->value = &built->values["value"];
        built->elementID = &built->values["element-id"];
        for (const auto& binding : mBindings) {
            if (binding.getDeviceName() != device || binding.getElementName() != element)
                continue;
            auto found = mActions.find(binding.getActionName());
            if (found == mActions.end() || !found->second)
                continue;
            if (!getGroupEnabled(found->second->getGroupName()))
                continue;
            built->targets.push_back({binding, found->second});
        }
        if (cache.entryCount >= 4096)
            bindingsChanged(); // element names are outside input: keep the cache bounded
        entry = built.get();
        cache.entries[element].push_back({device, std::move(built)});
        ++cache.entryCount;
    }
    struct Dispatching {
        DispatchCache& cache;
        explicit Dispatching(DispatchCache& cache) : cache(cache) { ++cache.dispatchDepth; }
        ~Dispatching()
        {
            if (--cache.dispatchDepth == 0)
                cache.retired.clear();
        }
    } dispatching(cache);

    const Variant& value = message.getValue();
    ZylEngine::Core* core = ZylEngine::Core::GetPointer();
    if (core != cache.core) {
        cache.messages.release();
        cache.core = nullptr;
        if (core) {
            cache.messages = static_cast<ZylEngine::Services::MessageService*>(core->getService("MessageService"));
            cache.core = core;
        }
    }
    if (ZylEngine::Services::MessageService* messages = cache.messages.get()) {
        if (!entry->broadcasting) {
            struct Broadcasting {
                bool& flag;
                explicit Broadcasting(bool& flag) : flag(flag) { flag = true; }
                ~Broadcasting() { flag = false; }
            } broadcasting(entry->broadcasting);
            // Type and element id rarely change for one element; set them only when they do.
            const int type = static_cast<int>(message.getType());
            if (entry->type->getType() != Variant::ValueType::Integer || entry->type->getInteger() != type)
                entry->type->setInteger(type);
            if (value.getType() == Variant::ValueType::Float)
                entry->value->setFloat(value.getFloat());
            else
                *entry->value = value;
            if (entry->elementID->getType() != Variant::ValueType::Integer ||
                entry->elementID->getInteger() != message.getElementID())
                entry->elementID->setInteger(message.getElementID());
            messages->broadcastMessage(entry->messageName, entry->values);
        } else {
            ValueMap values;
            values["type"] = Variant(static_cast<int>(message.getType()));
            values["device"] = Variant(device);
            values["element"] = Variant(element);
            values["value"] = value;
            values["element-id"] = Variant(message.getElementID());
            messages->broadcastMessage(entry->messageName, values);
        }
    }

    // Mended: the callbacks and bindings used to be walked live, so a callback or action that
    // changed them invalidated the walk in progress. Each walk now runs over a snapshot that
    // also holds its own references.
    if (mBindingCallback) {
        RefPointer<InputManagerCallback> callback = mBindingCallback;
        callback->onInputMessage(message);
    } else if (!mCallbacks.empty()) {
        const auto callbacks = mCallbacks;
        for (const auto& callback : callbacks)
            if (callback && callback->onInputMessage(message))
                break;
    }

    for (const auto& target : entry->targets) {
        try {
            Variant result = deliveredValue(value, target.binding);
            target.action->execute(result);
            target.action->setCachedState(std::move(result));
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
