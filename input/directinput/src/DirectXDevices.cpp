/*
 * Turns DirectInput data into InputMessages for the "InputManager" service, which must be
 * registered before a device is opened or ticked or a controller is constructed. Keyboard and
 * mouse are opened through `openBuffered()` as non-exclusive foreground devices, while a
 * controller is handed in ready made and polled. Their `tick()` reads the device and passes what
 * it finds to `handleMessage()`; keyboard and controller compare it with stored state first.
 * Foreground devices lose their input when another window takes over, so reads check `lostInput()`
 * and acquire the device again.
 */
#include <cmath>

#include "ZylDirectXInput/DirectXInput.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylInput/KeyID.h"
#include "ZylInput/MouseButtonID.h"

using namespace ZylDInput;
using ZylEngine::Tools::Variant;
using ZylInput::InputMessage;
using ZylInput::InputMessageType;

namespace ZylDirectXInput {

namespace {

// The most records taken by one read. The device buffer is set to 2048, eight times as many, and
// what a read leaves there waits for the next one.
constexpr DWORD kReadCount = 256;

ZylInput::InputManager& manager()
{
    // The cast is unchecked: the service registered under this name must be a
    // ZylInput::InputManager.
    return *static_cast<ZylInput::InputManager*>(ZylEngine::Core::Get().getService("InputManager"));
}

IDirectInput8A* directInput(const char* createError)
{
    auto* input = dynamic_cast<DirectXInputManager*>(ZylEngine::Core::Get().getService("InputManager"));
    if (!input || !input->getDirectInput8())
        throw ZylEngine::Exception(createError);
    return input->getDirectInput8();
}

bool lostInput(HRESULT hr)
{
    // Both codes mean that the device has to be acquired again before it can deliver data.
    return hr == DIERR_INPUTLOST || hr == DIERR_NOTACQUIRED;
}

// Opens one buffered device; on any failure the device is released again and the message thrown.
IDirectInputDevice8A* openBuffered(REFGUID guid, const DIDATAFORMAT* format, const char* createError,
                                   const char* formatError, const char* levelError, const char* bufferError)
{
    IDirectInputDevice8A* device = nullptr;
    if (failed(directInput(createError)->CreateDevice(guid, &device, nullptr)) || !device)
        throw ZylEngine::Exception(createError);
    // The first step that fails sets the message and skips the rest, so there is a single place
    // that releases the device and throws.
    const char* error = nullptr;
    if (failed(device->SetDataFormat(format)))
        error = formatError;
    else if (failed(device->SetCooperativeLevel(DirectXInputManager::getBindWindow(),
                                                DISCL_NONEXCLUSIVE | DISCL_FOREGROUND)))
        error = levelError;
    else {
        // DIPH_DEVICE with object 0 addresses the device as a whole. The buffer size has to be set
        // before the device is acquired.
        DIPROPDWORD buffer{};
        buffer.diph.dwSize = sizeof(DIPROPDWORD);
        buffer.diph.dwHeaderSize = sizeof(DIPROPHEADER);
        buffer.diph.dwObj = 0;
        buffer.diph.dwHow = DIPH_DEVICE;
        buffer.dwData = 2048;
        if (failed(device->SetProperty(DIPROP_BUFFERSIZE, &buffer.diph)))
            error = bufferError;
    }
    if (error) {
        device->Release();
        throw ZylEngine::Exception(error);
    }
    // The device is returned unacquired; the first tick's read reports that, and its lost-input
    // branch acquires it.
    return device;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Keyboard

DirectXKeyboardDevice::DirectXKeyboardDevice()
{
    setupKeyNameMap();
}

DirectXKeyboardDevice::~DirectXKeyboardDevice()
{
    close();
}

void DirectXKeyboardDevice::setupKeyNameMap()
{
    mKeyNames = ZylInput::getKeyNameTable();
}

const std::string& DirectXKeyboardDevice::getKeyName(int keyID) const
{
    // The result is a reference, so an unknown id needs an empty string that outlives the call.
    static const std::string none;
    auto it = mKeyNames.find(keyID);
    return it == mKeyNames.end() ? none : it->second;
}

int DirectXKeyboardDevice::getZylKeyID(int code) const
{
    // A KeyID is the scan code itself, and the gaps in these ranges are the codes not reported: 54
    // gives 54, 55 gives -1.
    if ((code >= 1 && code <= 54) || (code >= 56 && code <= 68) || (code >= 71 && code <= 82) ||
        code == 87 || code == 88 || code == 157 || code == 183 || code == 184 || code == 199 || code == 200 ||
        code == 201 || code == 203 || code == 205 || (code >= 207 && code <= 211))
        return code;
    return -1;
}

int DirectXKeyboardDevice::getKeyMods() const
{
    // The states are indexed by scan code; KeyIDs work here because the two are equal. Caps Lock
    // counts while its key is held down, not while its light is on.
    int mods = 0;
    if (mKeyStates[ZylInput::KEY_LEFT_SHIFT] || mKeyStates[ZylInput::KEY_RIGHT_SHIFT])
        mods |= ZylInput::MODIFIER_SHIFT;
    if (mKeyStates[ZylInput::KEY_LEFT_CONTROL] || mKeyStates[ZylInput::KEY_RIGHT_CONTROL])
        mods |= ZylInput::MODIFIER_CONTROL;
    if (mKeyStates[ZylInput::KEY_LEFT_ALT] || mKeyStates[ZylInput::KEY_RIGHT_ALT])
        mods |= ZylInput::MODIFIER_ALT;
    if (mKeyStates[ZylInput::KEY_CAPS_LOCK])
        mods |= ZylInput::MODIFIER_CAPS_LOCK;
    return mods;
}

void DirectXKeyboardDevice::open()
{
    mDevice = openBuffered(GUID_SysKeyboard, &c_dfDIKeyboard, "Unable to create DX8Input keyboard device",
                           "Unable to set DX8Input keyboard format",
                           "Unable to set DX8Input keyboard cooperative level",
                           "Unable to set keyboard to buffered mode");
}

void DirectXKeyboardDevice::close()
{
    // Clearing the pointer below lets the destructor call this again after an explicit close
    // without a second Release.
    if (mDevice) {
        mDevice->Release();
        mDevice = nullptr;
    }
}

void DirectXKeyboardDevice::releaseHeldKeys()
{
    ZylInput::InputManager& input = manager();
    for (int code = 0; code < 256; ++code) {
        if (!mKeyStates[code])
            continue;
        // Cleared before the message goes out, so `getKeyMods()` no longer counts this key, though
        // it still counts held keys with higher codes.
        mKeyStates[code] = 0;
        const int key = getZylKeyID(code);
        if (key == -1)
            continue;
        input.handleMessage(InputMessage(InputMessageType::Button, "Keyboard", getKeyName(key), key, Variant(0.0f),
                                         getKeyMods()));
    }
}

void DirectXKeyboardDevice::tick()
{
    if (!mDevice)
        return;
    ZylInput::InputManager& input = manager();
    static DIDEVICEOBJECTDATA records[kReadCount];
    DWORD count = kReadCount;
    const HRESULT hr = mDevice->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records, &count, 0);
    if (lostInput(hr)) {
        // Mended: keys held when input went to another window never got their release, so
        // actions bound to them (camera movement) stayed on. They are released now.
        releaseHeldKeys();
        // When the window still lacks focus this fails; the held keys are already released, and
        // the next tick tries again.
        if (failed(mDevice->Acquire()))
            return;
        std::fill(std::begin(mKeyStates), std::end(mKeyStates), 0);
        count = 0; // a failed read delivers nothing
    } else if (failed(hr)) {
        return;
    }
    for (DWORD i = 0; i < count && i < kReadCount; ++i) {
        // With the keyboard format the offset is the scan code; the mask keeps the index within
        // the 256 states.
        const int code = static_cast<int>(records[i].dwOfs & 0xFF);
        // The high bit marks a press: data 0x80 gives 1, data 0 gives 0.
        const uint8_t down = (records[i].dwData & 0x80) ? 1 : 0;
        if (mKeyStates[code] == down)
            continue;
        // Stored before the modifiers are computed, so pressing Shift is sent with the Shift
        // modifier set and letting go of the last Shift key is sent without it. Codes without a
        // KeyID are stored as well, but send nothing.
        mKeyStates[code] = down;
        const int key = getZylKeyID(code);
        const int mods = getKeyMods();
        if (key == -1)
            continue;
        input.handleMessage(InputMessage(InputMessageType::Button, "Keyboard", getKeyName(key), key,
                                         Variant(down ? 1.0f : 0.0f), mods));
    }
}

void DirectXKeyboardDevice::flushEvents()
{
    if (!mDevice)
        return;
    static DIDEVICEOBJECTDATA discarded[kReadCount];
    DWORD count = kReadCount;
    const HRESULT hr = mDevice->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), discarded, &count, 0);
    // Mended: a flush used to keep the key states, so a key released while its record was
    // discarded stayed down and its next press sent nothing. Held keys are released now.
    releaseHeldKeys();
    // The result can be ignored, since the next tick acquires the device again if this fails.
    if (lostInput(hr))
        mDevice->Acquire();
}

// ---------------------------------------------------------------------------------------------
// Mouse

DirectXMouseDevice::DirectXMouseDevice() = default;

DirectXMouseDevice::~DirectXMouseDevice()
{
    close();
}

void DirectXMouseDevice::open()
{
    mDevice = openBuffered(GUID_SysMouse, &c_dfDIMouse2, "Unable to create DX8Input mouse device",
                           "Unable to set DX8Input mouse data format",
                           "Unable to set DX8Input mouse device cooperative level",
                           "Unable to set DX8Input mouse buffer size");
}

void DirectXMouseDevice::close()
{
    if (mDevice) {
        mDevice->Release();
        mDevice = nullptr;
    }
}

// Buttons come from the buffered records, so a click that begins and ends between two ticks is
// still seen. Movement comes from the device state, whose axes are relative and hold the motion
// since the last read.
void DirectXMouseDevice::tick()
{
    if (!mDevice)
        return;
    ZylInput::InputManager& input = manager();
    static DIDEVICEOBJECTDATA records[kReadCount];
    DWORD count = kReadCount;
    HRESULT hr = mDevice->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records, &count, 0);
    if (lostInput(hr)) {
        if (failed(mDevice->Acquire()))
            return;
        // Mended: the tick used to go on with whatever the failed read left in its buffers,
        // repeating the previous tick's clicks. A failed read delivers nothing.
        count = 0;
    } else if (failed(hr)) {
        // Unlike the keyboard, the mouse goes on after such a failure, because the movement is
        // read separately below.
        count = 0;
    }
    DIMOUSESTATE2 state{};
    hr = mDevice->GetDeviceState(sizeof(DIMOUSESTATE2), &state);
    if (lostInput(hr)) {
        if (failed(mDevice->Acquire()))
            return;
        // A zeroed state has no movement, so the loop at the end sends nothing for it.
        state = DIMOUSESTATE2{};
    } else if (failed(hr)) {
        state = DIMOUSESTATE2{};
    }

    static const char* const buttons[3] = {"Left Button", "Right Button", "Center Button"};
    for (DWORD i = 0; i < count && i < kReadCount; ++i) {
        const DWORD offset = records[i].dwOfs;
        // The buffer also holds movement records and further buttons. Movement would be counted
        // twice if it were taken from here as well.
        if (offset < DIMOFS_BUTTON0 || offset > DIMOFS_BUTTON2)
            continue;
        // The button offsets are consecutive, so the difference is 0, 1 or 2 and indexes the
        // names.
        const int id = static_cast<int>(offset - DIMOFS_BUTTON0);
        input.handleMessage(InputMessage(InputMessageType::Button, "Mouse", buttons[id], id,
                                         Variant(records[i].dwData ? 1.0f : 0.0f), 0));
    }
    // Five units to the right send "X Axis" with id 0 and value 5. When the mouse stops, no
    // message with 0 follows.
    const LONG axes[3] = {state.lX, state.lY, state.lZ};
    static const char* const axisNames[3] = {"X Axis", "Y Axis", "Z Axis"};
    for (int i = 0; i < 3; ++i)
        if (axes[i] != 0)
            input.handleMessage(InputMessage(InputMessageType::Axis, "Mouse", axisNames[i], i,
                                             Variant(static_cast<float>(axes[i])), 0));
}

void DirectXMouseDevice::flushEvents()
{
    if (!mDevice)
        return;
    static DIDEVICEOBJECTDATA discarded[kReadCount];
    DWORD count = kReadCount;
    HRESULT hr = mDevice->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), discarded, &count, 0);
    if (lostInput(hr) && failed(mDevice->Acquire()))
        return;
    // The state is read only to be thrown away: this uses up the motion gathered so far, which the
    // next tick would otherwise report.
    DIMOUSESTATE2 state{};
    hr = mDevice->GetDeviceState(sizeof(DIMOUSESTATE2), &state);
    if (lostInput(hr))
        mDevice->Acquire();
}

// ---------------------------------------------------------------------------------------------
// Joysticks

DirectXJoyDevice::DirectXJoyDevice(IDirectInputDevice8A* device, const std::string& name)
    : mDevice(device), mName(name)
{
    // Mended: the stored hat reading used to start at 0 (Up), so the first tick released a hat
    // that was never pressed and a hat held up at start-up went unreported. It starts centred.
    for (auto& reading : mPovReadings)
        reading = POV_CENTERED;
    populateNames();
}

DirectXJoyDevice::~DirectXJoyDevice()
{
    if (mDevice) {
        // Gives back the reference that the constructor took over.
        mDevice->Release();
        mDevice = nullptr;
    }
}

void DirectXJoyDevice::populateNames()
{
    // Ids count from 0 and names from 1, so id 0 is "Button 1".
    for (int id = 0; id < 16; ++id) {
        mButtonNames[id] = "Button " + ZylEngine::Tools::IntToString(id + 1);
        mAxisNames[id] = "Axis " + ZylEngine::Tools::IntToString(id + 1);
    }
    ZylInput::InputManager& input = manager();
    for (int id = 0; id < 16; ++id) {
        input.addSignal(mName, "button", mButtonNames[id]);
        input.addSignal(mName, "axismotion", mAxisNames[id]);
    }
    // The keys are HatButtonID values less one, which is why `tick()` subtracts 1: HAT_RIGHT is 2
    // and finds "Hat Right" under 1.
    mHatNames = {{0, "Hat Up"}, {1, "Hat Right"}, {2, "Hat Down"}, {3, "Hat Left"}};
    for (int i = 0; i < 4; ++i)
        input.addSignal(mName, "button", mHatNames[i]);
}

void DirectXJoyDevice::send(InputMessageType type, const std::string& element, int id, float value)
{
    manager().handleMessage(InputMessage(type, mName, element, id, Variant(value), 0));
}

void DirectXJoyDevice::updateAxis(int axis, long raw)
{
    const float value = static_cast<float>(raw) / 1000.0f;
    // Outside the dead zone a message goes out on every tick, even for an unchanged value: raw 500
    // sends 0.5 each time. Back inside, a single 0 is sent, and the stored 0 keeps later ticks
    // quiet.
    if (std::fabs(value) > 0.1f) {
        send(InputMessageType::Axis, mAxisNames[axis], axis, value);
        mAxisValues[axis] = value;
    } else if (mAxisValues[axis] != 0.0f) {
        send(InputMessageType::Axis, mAxisNames[axis], axis, 0.0f);
        mAxisValues[axis] = 0.0f;
    }
}

void DirectXJoyDevice::getHatButtonID(uint32_t reading, HatButtonID* directions)
{
    // `directions` must have room for two entries. The reading is in hundredths of a degree,
    // clockwise from up, and is split into eight sectors of 45 degrees; a diagonal fills both
    // entries.
    directions[0] = directions[1] = HAT_NONE;
    // A centred hat may be reported as 0xFFFF or as 0xFFFFFFFF, so only the low word is compared.
    if ((reading & 0xFFFF) == 0xFFFF)
        return;
    // The up sector wraps around zero, so 1000 and 34000 both give Up alone, while 4500 falls into
    // the next branch and gives Up and Right.
    if (reading < 2251 || reading > 33750) {
        directions[0] = HAT_UP;
    } else if (reading <= 6750) {
        directions[0] = HAT_UP;
        directions[1] = HAT_RIGHT;
    } else if (reading <= 11250) {
        directions[0] = HAT_RIGHT;
    } else if (reading <= 15750) {
        directions[0] = HAT_RIGHT;
        directions[1] = HAT_DOWN;
    } else if (reading <= 20250) {
        directions[0] = HAT_DOWN;
    } else if (reading <= 24750) {
        directions[0] = HAT_LEFT;
        directions[1] = HAT_DOWN;
    } else if (reading <= 29250) {
        directions[0] = HAT_LEFT;
    } else {
        directions[0] = HAT_UP;
        directions[1] = HAT_LEFT;
    }
}

void DirectXJoyDevice::tick()
{
    if (!mDevice)
        return;
    // After a successful Acquire the tick carries on and reads the state at once.
    if (lostInput(mDevice->Poll()) && failed(mDevice->Acquire()))
        return;
    static DIJOYSTATE2 state;
    // Leaving here keeps the stored values, so a failed read does not look like released buttons.
    if (failed(mDevice->GetDeviceState(sizeof(DIJOYSTATE2), &state)))
        return;

    // The position in this list is the axis id that messages carry. lRz stands before lRx and lRy,
    // so it is id 3, "Axis 4"; reordering the list would change what existing bindings respond to.
    const long axes[11] = {state.lX,  state.lY,  state.lZ,  state.lRz,          state.lRx,         state.lRy,
                           state.lVX, state.lVY, state.lVZ, state.rglSlider[0], state.rglSlider[1]};
    for (int axis = 0; axis < 11; ++axis)
        updateAxis(axis, axes[axis]);

    // The old reading is decoded again to release exactly the names and slots it pressed, then the
    // new one is pressed. Moving from 0 to 4500 releases Hat Up, then presses Hat Up in slot 0 and
    // Hat Right in slot 1. The slot is sent as the id.
    if (state.rgdwPOV[0] != mPovReadings[0]) {
        HatButtonID directions[2];
        getHatButtonID(mPovReadings[0], directions);
        for (int slot = 0; slot < 2; ++slot)
            if (directions[slot] != HAT_NONE)
                send(InputMessageType::Button, mHatNames[directions[slot] - 1], slot, 0.0f);
        getHatButtonID(state.rgdwPOV[0], directions);
        for (int slot = 0; slot < 2; ++slot)
            if (directions[slot] != HAT_NONE)
                send(InputMessageType::Button, mHatNames[directions[slot] - 1], slot, 1.0f);
        mPovReadings[0] = state.rgdwPOV[0];
    }

    for (int id = 0; id < 16; ++id) {
        // The high bit means pressed; a message goes out only when it differs from the stored
        // state.
        const uint8_t down = (state.rgbButtons[id] & 0x80) ? 1 : 0;
        if (down != mButtonStates[id]) {
            send(InputMessageType::Button, mButtonNames[id], id, down ? 1.0f : 0.0f);
            mButtonStates[id] = down;
        }
    }
}

void DirectXJoyDevice::flushEvents()
{
    // No records are queued for a controller, so there is nothing to discard. The stored states
    // stay, and a button let go around a flush still gets its release from the next tick.
    if (mDevice && lostInput(mDevice->Poll()))
        mDevice->Acquire();
}

} // namespace ZylDirectXInput
