#pragma once
// The DirectInput plug-in: the "InputManager" service over the DirectInput 8 shaped layer, with
// the keyboard, the mouse and one device per game controller attached at start-up.

#include <cstdint>
#include <map>
#include <string>

#include "ZylDInput/DInput.h"
#include "ZylEngine/Base/Extension.h"
#include "ZylInput/InputDevice.h"
#include "ZylInput/InputManager.h"

namespace ZylDirectXInput {

class DirectXInputManager : public ZylInput::InputManager {
public:
    /// Throws "Failed to initialize DirectInput8" when the interface cannot be made.
    DirectXInputManager();
    ~DirectXInputManager() override;

    void shutdown(ZylEngine::Core& core) override;
    void onFrameUpdate(ZylEngine::Core& core, float seconds) override {}
    /// Adds one device per game controller attached now; throws "Unable to enumerate joystick
    /// devices" when the enumeration fails.
    void createJoyDevices() override;

    ZylDInput::IDirectInput8A* getDirectInput8() const { return mDirectInput; }
    int getJoystickCount() const { return mJoystickCount; }

    /// The window devices bind to: the program window with keyboard focus, or none yet (then
    /// the first program window that gets focus).
    static ZylDInput::HWND getBindWindow();

private:
    static ZylDInput::BOOL joystickCallback(const ZylDInput::DIDEVICEINSTANCEA* instance, void* context);
    static ZylDInput::BOOL joystickAxisCallback(const ZylDInput::DIDEVICEOBJECTINSTANCEA* object, void* context);

    ZylDInput::IDirectInput8A* mDirectInput = nullptr;
    int32_t mJoystickCount = 0;
};

class DirectXKeyboardDevice : public ZylInput::InputDevice {
public:
    DirectXKeyboardDevice();
    ~DirectXKeyboardDevice() override;

    void open() override;
    void close() override;
    void tick() override;
    void flushEvents() override;
    int getMods() override { return getKeyMods(); }

    /// The KeyID of a scan code, or -1 for codes the keyboard does not report.
    int getZylKeyID(int scanCode) const;
    const std::string& getKeyName(int keyID) const;
    bool isKeyDown(int scanCode) const { return scanCode >= 0 && scanCode < 256 && mKeyStates[scanCode]; }

private:
    void setupKeyNameMap();
    int getKeyMods() const;
    /// Sends a release for every held key that has a KeyID, then forgets every key state.
    void releaseHeldKeys();

    ZylDInput::IDirectInputDevice8A* mDevice = nullptr;
    std::map<int, std::string> mKeyNames;
    uint8_t mKeyStates[256] = {};
};

class DirectXMouseDevice : public ZylInput::InputDevice {
public:
    DirectXMouseDevice();
    ~DirectXMouseDevice() override;

    void open() override;
    void close() override;
    void tick() override;
    void flushEvents() override;

private:
    ZylDInput::IDirectInputDevice8A* mDevice = nullptr;
};

class DirectXJoyDevice : public ZylInput::InputDevice {
public:
    enum HatButtonID { HAT_NONE = 0, HAT_UP = 1, HAT_RIGHT = 2, HAT_DOWN = 3, HAT_LEFT = 4 };

    /// Takes over one reference to an acquired device; registers the controller's signals.
    DirectXJoyDevice(ZylDInput::IDirectInputDevice8A* device, const std::string& name);
    ~DirectXJoyDevice() override;

    void open() override {}
    void close() override {}
    void tick() override;
    void flushEvents() override;

    const std::string& getName() const { return mName; }
    static void getHatButtonID(uint32_t reading, HatButtonID* directions);

private:
    void populateNames();
    void updateAxis(int axis, long raw);
    void send(ZylInput::InputMessageType type, const std::string& element, int id, float value);

    ZylDInput::IDirectInputDevice8A* mDevice;
    std::string mName;
    uint8_t mButtonStates[16] = {};
    float mAxisValues[16] = {};
    uint32_t mPovReadings[4];
    std::map<int, std::string> mButtonNames;
    std::map<int, std::string> mAxisNames;
    std::map<int, std::string> mHatNames;
};

class ZylDirectXInputExtension : public ZylEngine::Base::Extension {
public:
    void initialize(ZylEngine::Core& core, const ZylEngine::Tools::ValueMap& values) override;
    void shutdown(ZylEngine::Core& core) override {}
    const char* getDescription() const override;
    const char* getVersion() const override;
    const char* getAuthor() const override;
    const char* getName() const override;
};

void ZylDirectXInputLibrary_Initialize(ZylEngine::Core& core);

} // namespace ZylDirectXInput
