#pragma once
// Choosing the back-end behind DirectInput8Create, and the scripted back-end's controls.
//
// SDL back-end: the devices read the SDL events that the program window's pump reads (through
// the window layer's event observers). Keys become scan-code records, mouse buttons 1-3 button
// records, relative motion and the wheel (120 per notch) accumulate in the mouse state; the
// game controllers are the SDL joysticks attached when EnumDevices runs. Foreground level:
// without keyboard focus on the bound window, Acquire fails and reads answer DIERR_INPUTLOST.
//
// Scripted back-end: what the devices read is queued by the test; focus, failures and the
// controllers are set by the test; every call is logged.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ZylDInput/DInput.h"

union SDL_Event;

namespace ZylDInput {

enum class Backend { SDL, Scripted };

/// Applies to interfaces created afterwards. The default is SDL.
void setBackend(Backend backend);
Backend getBackend();

/// Records each device queues between reads (per device).
constexpr size_t kBufferCapacity = 2048;

// ---------------------------------------------------------------------------------------------
// Scripted back-end. Devices are named "Keyboard", "Mouse" and the controllers' names.

namespace Scripted {

/// A controller state at rest: axes 0, buttons up, every hat centred.
DIJOYSTATE2 centredState();

struct Controller {
    std::string name;
    DIJOYSTATE2 state = centredState();
    /// Calls of this controller that fail, by call name ("CreateDevice", "SetDataFormat",
    /// "SetCooperativeLevel", "Acquire", "EnumObjects", "Poll", "GetDeviceState") and result.
    std::map<std::string, HRESULT> failures;
    int axes = 8;
};

/// Back to the start: focus on, no controllers, no failures, empty queues and log.
void reset();

/// Foreground focus of the program window. Losing it takes every acquired device away (its
/// next read answers DIERR_INPUTLOST, later ones DIERR_NOTACQUIRED) and drops queued records.
void setFocus(bool focused);

/// Calls that fail for a device ("Keyboard", "Mouse", a controller name, or "DirectInput" for
/// "DirectInput8Create" and "EnumDevices"), by call name.
void setFailure(const std::string& device, const std::string& call, HRESULT result);
void clearFailures();

/// Takes the device away as focus loss would, without changing the focus.
void loseDevice(const std::string& device);

/// Queues a keyboard record for every acquired keyboard (scan code, down or up).
void key(int scanCode, bool down);
/// Queues a raw keyboard record (offset, data) for every acquired keyboard.
void keyRecord(DWORD offset, DWORD data);
/// Queues a mouse button record (0 left, 1 right, 2 middle; other numbers give their offsets).
void mouseButton(int button, bool down);
/// Adds relative movement to every acquired mouse's state.
void mouseMove(LONG dx, LONG dy, LONG dz);

/// Controllers offered by EnumDevices, in order.
void addController(const Controller& controller);
/// The state a controller reports from now on.
void setControllerState(const std::string& name, const DIJOYSTATE2& state);

/// The range set on a controller's axis (by instance), or {0, 0} when none was set.
std::pair<LONG, LONG> axisRange(const std::string& controller, int axis);

/// One line per call: "<device>.<Call>" plus " = <result>" when the result is not DI_OK.
std::vector<std::string> calls();
void clearCalls();

} // namespace Scripted

// ---------------------------------------------------------------------------------------------
// SDL back-end.

namespace Sdl {

/// Hands one SDL event to the devices, as the window layer's observer does for every event a
/// window's pump reads.
void feedEvent(const SDL_Event& event);

/// The DirectInput scan code of an SDL scancode, or -1 for a key this layer does not report.
int scanCodeFromSdl(int sdlScancode);

} // namespace Sdl

} // namespace ZylDInput
