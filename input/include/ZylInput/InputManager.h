#pragma once
// The input service ("InputManager"): devices, signals, actions with their groups, bindings from
// device elements to actions, and callbacks. Every input event passes through handleMessage:
// broadcast as "Input.Devices.<device>.<element>", handed to the callbacks, then mapped through
// the bindings to the actions.

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ZylEngine/Base/Extension.h"
#include "ZylEngine/Base/Service.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/Variant.h"
#include "ZylInput/InputAction.h"
#include "ZylInput/InputDevice.h"
#include "ZylInput/InputMessage.h"
#include "ZylInput/InputSignal.h"

namespace ZylInput {

class InputManager : public ZylEngine::Base::Service {
public:
    InputManager();
    ~InputManager() override;

    std::string getClassName() const override { return "InputManager"; }
    /// Reads the key bindings from "config/<application name>.keys.config".
    void initialize(ZylEngine::Core& core) override;
    /// Closes every device (they stay in the list).
    void shutdown(ZylEngine::Core& core) override;
    /// Ticks every device in the order added.
    void onFrameStart(ZylEngine::Core& core, float seconds) override;

    virtual void createJoyDevices() {}
    virtual void handleMessage(const InputMessage& message);

    // Devices
    /// Opens the device, then keeps it; a device whose open throws is left out (the exception passes on).
    void addInputDevice(InputDevice* device);
    void removeInputDevice(InputDevice* device);
    const std::list<ZylEngine::Tools::RefPointer<InputDevice>>& getDevices() const { return mDevices; }
    int getCurrentMods();

    // Signals
    void addSignal(const std::string& deviceName, const std::string& signalType, std::string elementName);
    void removeSignal(const std::string& deviceName, const std::string& elementName);
    void getSignalList(std::list<InputSignal>& out, const std::string& signalType) const;

    // Actions and groups
    void addAction(InputAction* action);
    InputAction* getAction(const std::string& name) const;
    void removeAction(const std::string& name, bool removeBindings);
    void getActionList(const std::string& groupName, InputMessageType eventType, std::vector<std::string>& out) const;
    void getGroupList(std::vector<std::string>& out) const;
    void setGroupEnabled(const std::string& groupName, bool enabled);
    bool getGroupEnabled(const std::string& groupName) const;
    /// Throws for an unknown name; Float 0.0 (also stored) while the action's group is disabled.
    ZylEngine::Tools::Variant getActionState(const std::string& name);
    /// Every action's cached state becomes Integer 0, then every device is flushed.
    void clearCachedStates();

    // Bindings
    void setBinding(const std::string& deviceName, const std::string& elementName, const std::string& actionName,
                    float scale = 1.0f, bool invert = false);
    /// The first binding with these three names, or null; valid until the bindings change.
    InputBinding* getBinding(const std::string& deviceName, const std::string& elementName,
                             const std::string& actionName);
    const std::vector<InputBinding>& getBindings() const { return mBindings; }
    void removeBinding(const std::string& deviceName, const std::string& elementName, const std::string& actionName);
    void removeAllBindings();
    void removeAllBindingsForSignal(const std::string& deviceName, const std::string& elementName);
    void removeAllBindingsForAction(const std::string& actionName);
    void getActionsForSignal(const std::string& deviceName, const std::string& elementName,
                             std::vector<std::string>& out) const;
    void getSignalsForAction(const std::string& actionName, std::list<InputSignal>& out) const;

    // Key-bindings file: lines "device:element:action[:scale[:invert]]"
    void loadMapping(const std::string& path);
    void saveMapping(const std::string& path);
    bool getConfigFileFound() const { return mConfigFileFound; }
    const std::string& getConfigFile() const { return mConfigFile; }

    // Callbacks
    void setBindingCallback(InputManagerCallback* callback);
    void addCallback(InputManagerCallback* callback);
    void removeCallback(InputManagerCallback* callback);

private:
    struct DispatchCache;
    /// Forgets what dispatch derived from the bindings, actions and groups.
    void bindingsChanged();

    std::list<InputSignal> mSignals;
    std::map<std::string, ZylEngine::Tools::RefPointer<InputAction>> mActions;
    std::vector<InputBinding> mBindings;
    ZylEngine::Tools::RefPointer<InputManagerCallback> mBindingCallback;
    std::vector<ZylEngine::Tools::RefPointer<InputManagerCallback>> mCallbacks;
    std::list<ZylEngine::Tools::RefPointer<InputDevice>> mDevices;
    std::map<std::string, bool> mGroupSwitches;
    std::string mConfigFile;
    bool mConfigFileFound = false;
    std::unique_ptr<DispatchCache> mDispatch;
};

/// The input library's plug-in object; it registers nothing.
class ZylInputExtension : public ZylEngine::Base::Extension {
public:
    void initialize(ZylEngine::Core& core, const ZylEngine::Tools::ValueMap& values) override {}
    void shutdown(ZylEngine::Core& core) override {}
    const char* getDescription() const override;
    const char* getVersion() const override;
    const char* getAuthor() const override;
    const char* getName() const override;
};

/// Entry for linked use: runs a temporary extension's initialize (which registers nothing).
void ZylInputLibrary_Initialize(ZylEngine::Core& core);

} // namespace ZylInput
