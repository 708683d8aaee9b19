// The SDL2 back-end: events from the window layer's observers, focus from the window layer,
// game controllers from SDL's joystick API.

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Internal.h"
#include "ZylWindow/Window.h"

namespace ZylDInput {

using namespace detail;

namespace Sdl {

// Turns an SDL scancode, which names a key by its position, into DirectInput's DIK number, or -1
// for a key that has none here. Keys with an extended (E0) code carry 128 on top of the base code:
// Enter is 28, keypad Enter 28 + 128 = 156.
int scanCodeFromSdl(int code)
{
    // Indexed by letter from A to Z. SDL numbers the letters alphabetically while DIK codes follow
    // the keyboard's rows, so no formula fits: A gives 30, Q (index 16) gives 16, Z gives 44.
    static const int letters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z)
        return letters[code - SDL_SCANCODE_A];
    // Both sides order the digits 1 to 9 and then 0, so an offset is enough: 1 gives 2, 0 gives 2
    // + 9 = 11.
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_0)
        return 2 + (code - SDL_SCANCODE_1);
    // Only F1 to F10 run on without a gap (59 to 68). F11 and F12 are 87 and 88 and have cases of
    // their own below.
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F10)
        return 59 + (code - SDL_SCANCODE_F1);
    switch (code) {
    case SDL_SCANCODE_RETURN: return 28;
    case SDL_SCANCODE_ESCAPE: return 1;
    case SDL_SCANCODE_BACKSPACE: return 14;
    case SDL_SCANCODE_TAB: return 15;
    case SDL_SCANCODE_SPACE: return 57;
    case SDL_SCANCODE_MINUS: return 12;
    case SDL_SCANCODE_EQUALS: return 13;
    case SDL_SCANCODE_LEFTBRACKET: return 26;
    case SDL_SCANCODE_RIGHTBRACKET: return 27;
    case SDL_SCANCODE_BACKSLASH: return 43;
    case SDL_SCANCODE_SEMICOLON: return 39;
    case SDL_SCANCODE_APOSTROPHE: return 40;
    case SDL_SCANCODE_GRAVE: return 41;
    case SDL_SCANCODE_COMMA: return 51;
    case SDL_SCANCODE_PERIOD: return 52;
    case SDL_SCANCODE_SLASH: return 53;
    case SDL_SCANCODE_CAPSLOCK: return 58;
    case SDL_SCANCODE_F11: return 87;
    case SDL_SCANCODE_F12: return 88;
    case SDL_SCANCODE_PRINTSCREEN: return 183;
    case SDL_SCANCODE_SCROLLLOCK: return 70;
    case SDL_SCANCODE_PAUSE: return 197;
    case SDL_SCANCODE_INSERT: return 210;
    case SDL_SCANCODE_HOME: return 199;
    case SDL_SCANCODE_PAGEUP: return 201;
    case SDL_SCANCODE_DELETE: return 211;
    case SDL_SCANCODE_END: return 207;
    case SDL_SCANCODE_PAGEDOWN: return 209;
    case SDL_SCANCODE_RIGHT: return 205;
    case SDL_SCANCODE_LEFT: return 203;
    case SDL_SCANCODE_DOWN: return 208;
    case SDL_SCANCODE_UP: return 200;
    case SDL_SCANCODE_NUMLOCKCLEAR: return 69;
    case SDL_SCANCODE_KP_DIVIDE: return 181;
    case SDL_SCANCODE_KP_MULTIPLY: return 55;
    case SDL_SCANCODE_KP_MINUS: return 74;
    case SDL_SCANCODE_KP_PLUS: return 78;
    case SDL_SCANCODE_KP_ENTER: return 156;
    case SDL_SCANCODE_KP_1: return 79;
    case SDL_SCANCODE_KP_2: return 80;
    case SDL_SCANCODE_KP_3: return 81;
    case SDL_SCANCODE_KP_4: return 75;
    case SDL_SCANCODE_KP_5: return 76;
    case SDL_SCANCODE_KP_6: return 77;
    case SDL_SCANCODE_KP_7: return 71;
    case SDL_SCANCODE_KP_8: return 72;
    case SDL_SCANCODE_KP_9: return 73;
    case SDL_SCANCODE_KP_0: return 82;
    case SDL_SCANCODE_KP_PERIOD: return 83;
    case SDL_SCANCODE_APPLICATION: return 221;
    case SDL_SCANCODE_LCTRL: return 29;
    case SDL_SCANCODE_LSHIFT: return 42;
    case SDL_SCANCODE_LALT: return 56;
    case SDL_SCANCODE_LGUI: return 219;
    case SDL_SCANCODE_RCTRL: return 157;
    case SDL_SCANCODE_RSHIFT: return 54;
    case SDL_SCANCODE_RALT: return 184;
    case SDL_SCANCODE_RGUI: return 220;
    default: return -1;
    }
}

// Turns one SDL event into records or motion for the devices it concerns. The lock is held
// throughout, because the device list and each device's queue are shared with the calls that read
// them.
void feedEvent(const SDL_Event& event)
{
    std::lock_guard<std::recursive_mutex> guard(lock());
    // Hands the event to each acquired device of one kind. A device that fails its focus rule
    // loses its acquisition instead of getting the data, so its next read answers DIERR_INPUTLOST
    // and input meant for another window is not queued.
    auto deliver = [](Kind kind, auto&& action) {
        for (Device* device : devices()) {
            if (device->kind() != kind || !device->isAcquired())
                continue;
            if (!device->hasFocus()) {
                device->takeAway();
                continue;
            }
            action(*device);
        }
    };
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        if (event.key.repeat)
            break; // held keys repeat as text, not as key transitions
        const int code = scanCodeFromSdl(event.key.keysym.scancode);
        if (code < 0)
            break;
        // DirectInput marks a pressed key or button by the high bit of the low byte, hence 0x80
        // for down and 0 for up.
        const DWORD data = event.type == SDL_KEYDOWN ? 0x80u : 0u;
        deliver(Kind::Keyboard, [&](Device& device) { device.queue(static_cast<DWORD>(code), data); });
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        // SDL also makes mouse events out of touches and marks them with this id. They are dropped
        // here, as in the motion and wheel cases below.
        if (event.button.which == SDL_TOUCH_MOUSEID)
            break;
        DWORD offset;
        // SDL counts middle as 2 and right as 3, DirectInput has right second and middle third, so
        // these buttons are matched by name and not by number.
        switch (event.button.button) {
        case SDL_BUTTON_LEFT: offset = DIMOFS_BUTTON0; break;
        case SDL_BUTTON_RIGHT: offset = DIMOFS_BUTTON1; break;
        case SDL_BUTTON_MIDDLE: offset = DIMOFS_BUTTON2; break;
        default: offset = DIMOFS_BUTTON2 + (event.button.button - SDL_BUTTON_MIDDLE); break;
        }
        const DWORD data = event.type == SDL_MOUSEBUTTONDOWN ? 0x80u : 0u;
        deliver(Kind::Mouse, [&](Device& device) { device.queue(offset, data); });
        break;
    }
    case SDL_MOUSEMOTION:
        if (event.motion.which == SDL_TOUCH_MOUSEID)
            break;
        deliver(Kind::Mouse, [&](Device& device) { device.addMotion(event.motion.xrel, event.motion.yrel, 0); });
        break;
    case SDL_MOUSEWHEEL: {
        if (event.wheel.which == SDL_TOUCH_MOUSEID)
            break;
        LONG notches = event.wheel.y;
        // With flipped ("natural") scrolling SDL reports the opposite sign. Negating it gives the
        // same direction for the same turn of the wheel: a flipped -1 becomes 1 and is passed on
        // as 120.
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            notches = -notches;
        // DirectInput counts 120 units to a wheel notch. The wheel is the third motion component
        // and is read back as lZ.
        deliver(Kind::Mouse, [&](Device& device) { device.addMotion(0, 0, notches * 120); });
        break;
    }
    case SDL_WINDOWEVENT:
        // Takes devices away as soon as focus goes, without waiting for further input. Each device
        // is asked for its own rule, so one that may still read keeps its acquisition.
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            for (Device* device : devices())
                if (device->isAcquired() && !device->hasFocus())
                    device->takeAway();
        break;
    default:
        break;
    }
}

} // namespace Sdl

namespace detail {

void sdlStartEvents()
{
    // A function-local static is initialised once, even with several threads, so repeated calls
    // such as the one in sdlOpenJoystick add no second observer. A second one would queue every
    // key twice.
    static const int token = ZylWindow::Window::addGlobalEventObserver(
        [](const SDL_Event& event) { Sdl::feedEvent(event); });
    (void)token;
}

// Tells whether the bound window has the keyboard focus. An unbound device may adopt the focused
// window through the reference, and from then on answers for that window alone. While no program
// window has focus the answer is false and nothing is bound.
bool sdlHasFocus(HWND& boundWindow, bool bindIfUnbound)
{
    ZylWindow::Window* focus = ZylWindow::Window::getKeyboardFocusWindow();
    if (!focus)
        return false;
    if (!boundWindow) {
        if (!bindIfUnbound)
            return false;
        boundWindow = focus->getHandle(); // the first program window that has focus
    }
    return focus->getHandle() == boundWindow;
}

HWND sdlActiveWindow()
{
    ZylWindow::Window* focus = ZylWindow::Window::getKeyboardFocusWindow();
    return focus ? focus->getHandle() : nullptr;
}

namespace {

bool startJoysticks()
{
    // SDL counts subsystem starts, so checking first keeps the count from growing with each
    // enumeration or open.
    if (SDL_WasInit(SDL_INIT_JOYSTICK))
        return true;
    return SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
}

} // namespace

// Collects the controllers under the lock, then calls back after giving up its own hold on it. The
// callback therefore works from a snapshot and may open devices without disturbing the loop over
// SDL's list.
HRESULT sdlEnumJoysticks(LPDIENUMDEVICESCALLBACKA callback, void* context)
{
    std::vector<DIDEVICEINSTANCEA> instances;
    {
        std::lock_guard<std::recursive_mutex> guard(lock());
        if (!startJoysticks())
            return DIERR_GENERIC;
        // Lets SDL notice controllers plugged in or removed since the last update, before they are
        // counted.
        SDL_JoystickUpdate();
        const int count = SDL_NumJoysticks();
        for (int i = 0; i < count; ++i) {
            DIDEVICEINSTANCEA instance{};
            instance.dwSize = sizeof instance;
            const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
            // The mark tells SDL joysticks from scripted ones. The index is only the position at
            // this moment; the instance id copied into Data4 is what sdlOpenJoystick searches by,
            // and it keeps two controllers of the same model apart.
            instance.guidInstance = {kSdlJoystickMark, static_cast<uint16_t>(i), 0, {}};
            std::memcpy(instance.guidInstance.Data4, &id, std::min(sizeof id, sizeof instance.guidInstance.Data4));
            instance.dwDevType = DI8DEVCLASS_GAMECTRL;
            const char* name = SDL_JoystickNameForIndex(i);
            std::snprintf(instance.tszInstanceName, sizeof instance.tszInstanceName, "%s", name ? name : "");
            std::snprintf(instance.tszProductName, sizeof instance.tszProductName, "%s", name ? name : "");
            instances.push_back(instance);
        }
    }
    for (const auto& instance : instances)
        if (callback(&instance, context) != DIENUM_CONTINUE)
            break;
    return DI_OK;
}

// Opens the joystick named by a GUID from sdlEnumJoysticks. device.joystick must be null on entry,
// because a null left after the search is what reports a controller that is gone or could not be
// opened.
HRESULT sdlOpenJoystick(const GUID& guid, Device& device)
{
    if (!startJoysticks())
        return DIERR_GENERIC;
    SDL_JoystickID id;
    std::memcpy(&id, guid.Data4, sizeof id);
    // The device index may have moved since the enumeration; find the joystick by its id.
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == id) {
            device.joystick = SDL_JoystickOpen(i);
            break;
        }
    if (!device.joystick)
        return DIERR_DEVICENOTREG;
    sdlStartEvents();
    return DI_OK;
}

void sdlCloseJoystick(Device& device)
{
    // SDL counts the opens of a joystick, so another handle to the same one stays usable. The
    // pointer is cleared afterwards because the axis count and the read both test it.
    SDL_JoystickClose(device.joystick);
    device.joystick = nullptr;
}

void sdlPollJoystick(Device& device)
{
    // SDL refreshes all open joysticks in one call, so no single handle is passed.
    SDL_JoystickUpdate();
}

int sdlJoystickAxes(Device& device)
{
    return device.joystick ? SDL_JoystickNumAxes(device.joystick) : 0;
}

// Copies the values of SDL's last update into the state; it does not poll by itself. Fields
// without a matching axis, button or hat keep what the caller put there, and for a detached
// joystick only the POVs are written.
void sdlReadJoystick(Device& device, DIJOYSTATE2& state)
{
    // A POV of 0 means up, so a zeroed state would read as a hat held forward. All of them are
    // centred first.
    for (auto& pov : state.rgdwPOV)
        pov = POV_CENTERED;
    SDL_Joystick* joystick = device.joystick;
    if (!joystick || !SDL_JoystickGetAttached(joystick))
        return;
    // SDL's axis number picks the field, so axis 6 is the first slider. The same number is the key
    // into device.ranges.
    LONG* fields[8] = {&state.lX,  &state.lY,  &state.lZ,           &state.lRx,
                       &state.lRy, &state.lRz, &state.rglSlider[0], &state.rglSlider[1]};
    const int axes = std::min(SDL_JoystickNumAxes(joystick), 8);
    for (int i = 0; i < axes; ++i) {
        const double raw = SDL_JoystickGetAxis(joystick, i);
        // Without a range set, DirectInput's default of 0 to 65535.
        LONG low = 0, high = 65535;
        if (auto it = device.ranges.find(i); it != device.ranges.end()) {
            low = it->second.first;
            high = it->second.second;
        }
        // Worked out in double so that adding or subtracting wide limits cannot overflow LONG. A
        // range of -1000 to 1000 gives centre 0 and half 1000.
        const double centre = (static_cast<double>(low) + high) / 2.0, half = (static_cast<double>(high) - low) / 2.0;
        // SDL's axis runs from -32768 to 32767, so the lowest value would fall just below -1 and
        // is held there. With the range -1000 to 1000, raw 16384 gives about 500.02 and raw -32768
        // gives -1000.
        double value = centre + std::max(-1.0, raw / 32767.0) * half;
        // The cast that follows cuts toward zero, so 0.5 is added away from zero to round to the
        // nearest value.
        value = std::clamp(value, static_cast<double>(low), static_cast<double>(high));
        *fields[i] = static_cast<LONG>(value < 0 ? value - 0.5 : value + 0.5);
    }
    const int buttons = std::min(SDL_JoystickNumButtons(joystick), 128);
    for (int i = 0; i < buttons; ++i)
        state.rgbButtons[i] = SDL_JoystickGetButton(joystick, i) ? 0x80 : 0;
    // Only the first hat is read. Angles are in hundredths of a degree clockwise from up, so
    // right-down is 135 degrees, 13500.
    if (SDL_JoystickNumHats(joystick) > 0) {
        switch (SDL_JoystickGetHat(joystick, 0)) {
        case SDL_HAT_UP: state.rgdwPOV[0] = 0; break;
        case SDL_HAT_RIGHTUP: state.rgdwPOV[0] = 4500; break;
        case SDL_HAT_RIGHT: state.rgdwPOV[0] = 9000; break;
        case SDL_HAT_RIGHTDOWN: state.rgdwPOV[0] = 13500; break;
        case SDL_HAT_DOWN: state.rgdwPOV[0] = 18000; break;
        case SDL_HAT_LEFTDOWN: state.rgdwPOV[0] = 22500; break;
        case SDL_HAT_LEFT: state.rgdwPOV[0] = 27000; break;
        case SDL_HAT_LEFTUP: state.rgdwPOV[0] = 31500; break;
        default: break;
        }
    }
}

} // namespace detail

} // namespace ZylDInput
