// The SDL back-end: events pushed into SDL's queue and read by a program window's pump, focus
// from the window layer, and SDL's virtual joysticks.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <functional>

#include "ZylDInput/DInput.h"
#include "ZylDInput/Platform.h"
#include "ZylWindow/Window.h"
#include "PrivateDisplay.h"

using namespace ZylDInput;

namespace {

// Started before any test touches SDL video.
ZylTestDisplay::PrivateDisplay privateDisplay;

// Pumps the window until the condition holds, for at most 300 rounds with 10 ms between them, so
// about three seconds plus the pumping. Focus changes come from the X server some time after the
// request, and have to be pumped to be seen. A condition that already holds costs one pump and no
// delay.
bool waitFor(ZylWindow::Window& window, const std::function<bool()>& done)
{
    for (int i = 0; i < 300; ++i) {
        window.pump();
        if (done())
            return true;
        SDL_Delay(10);
    }
    return false;
}

// Returns an interface the caller must release. The check is EXPECT because GoogleTest's ASSERT
// macros only work in functions that return void.
IDirectInput8A* createInput()
{
    void* out = nullptr;
    EXPECT_EQ(DirectInput8Create(GetModuleHandleA(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8A, &out, nullptr),
              DI_OK);
    return static_cast<IDirectInput8A*>(out);
}

// Prepares a foreground device with a buffer, but leaves it unacquired. DirectInput wants format,
// cooperative level and buffer size settled before Acquire, so the tests acquire it themselves.
// The caller releases the device.
IDirectInputDevice8A* openBuffered(IDirectInput8A* input, REFGUID guid, const DIDATAFORMAT* format, HWND window)
{
    IDirectInputDevice8A* device = nullptr;
    EXPECT_EQ(input->CreateDevice(guid, &device, nullptr), DI_OK);
    EXPECT_EQ(device->SetDataFormat(format), DI_OK);
    EXPECT_EQ(device->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    // Buffered reading needs a size set, as a device starts with 0. The 2048 here is the limit the
    // keyboard test counts up to.
    DIPROPDWORD buffer{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 2048};
    EXPECT_EQ(device->SetProperty(DIPROP_BUFFERSIZE, &buffer.diph), DI_OK);
    return device;
}

// Queues a key event as if SDL had produced it. SDL copies the event, so the local may go, and the
// layer sees it only once a window is pumped. The scancode alone identifies the key; the keysym's
// sym stays 0.
void pushKey(uint32_t window, SDL_Scancode code, bool down, bool repeat = false)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = window;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat;
    event.key.keysym.scancode = code;
    SDL_PushEvent(&event);
}

// Gives each test a real window that holds the keyboard focus. Pushed events carry a window id but
// do not move the focus, and foreground devices are judged by the focus.
struct SdlWindowTest : ::testing::Test {
    ZylWindow::Window window;
    IDirectInput8A* input = nullptr;

    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_FAIL() << "no DISPLAY: this test needs an X display";
        setBackend(Backend::SDL);
        ASSERT_TRUE(window.create(320, 240, false, "dinput", 100, 100)) << window.lastError();
        ASSERT_TRUE(waitFor(window, [&] { return ZylWindow::Window::getKeyboardFocusWindow() == &window; }));
        input = createInput();
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, and input is then still
        // null.
        if (input)
            input->Release();
    }
};

} // namespace

TEST(SdlScanCodes, TableOfKeys)
{
    // Takes the ends of the runs that are computed or looked up (A, Z, 1, 0, F10), F11 just past
    // one of them, several extended keys, and F13 as a key without a code.
    const std::pair<int, int> keys[] = {
        {SDL_SCANCODE_A, 30},        {SDL_SCANCODE_Z, 44},       {SDL_SCANCODE_1, 2},       {SDL_SCANCODE_0, 11},
        {SDL_SCANCODE_RETURN, 28},   {SDL_SCANCODE_F10, 68},     {SDL_SCANCODE_F11, 87},    {SDL_SCANCODE_KP_7, 71},
        {SDL_SCANCODE_KP_0, 82},     {SDL_SCANCODE_KP_ENTER, 156}, {SDL_SCANCODE_RALT, 184}, {SDL_SCANCODE_RCTRL, 157},
        {SDL_SCANCODE_PRINTSCREEN, 183}, {SDL_SCANCODE_UP, 200}, {SDL_SCANCODE_LGUI, 219},  {SDL_SCANCODE_F13, -1},
    };
    for (const auto& [sdl, dik] : keys)
        EXPECT_EQ(Sdl::scanCodeFromSdl(sdl), dik) << sdl;
}

TEST_F(SdlWindowTest, KeyboardRecordsFromPushedEvents)
{
    IDirectInputDevice8A* keyboard = openBuffered(input, GUID_SysKeyboard, &c_dfDIKeyboard, GetActiveWindow());
    DIDEVICEOBJECTDATA records[256];
    DWORD count = 256;
    // Reading before Acquire is refused.
    EXPECT_EQ(keyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records, &count, 0), DIERR_NOTACQUIRED);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);

    const uint32_t id = window.getWindowId();
    // Four events go in and two records must come out: the press and the release of A.
    pushKey(id, SDL_SCANCODE_A, true);
    pushKey(id, SDL_SCANCODE_A, true, true); // a repeat is no transition
    pushKey(id, SDL_SCANCODE_A, false);
    pushKey(id, SDL_SCANCODE_F13, true);     // no scan code
    window.pump();
    // The count goes in as the room in the array and comes back as the number of records, so it is
    // set again before each read that expects data.
    count = 256;
    ASSERT_EQ(keyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records, &count, 0), DI_OK);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(records[0].dwOfs, 30u);
    EXPECT_EQ(records[0].dwData, 0x80u);
    EXPECT_EQ(records[1].dwOfs, 30u);
    EXPECT_EQ(records[1].dwData, 0u);
    // A record size other than that of the layer's own structure is refused.
    EXPECT_EQ(keyboard->GetDeviceData(20, records, &count, 0), DIERR_INVALIDPARAM);

    // The queue holds 2048 records; reads take at most what they have room for.
    for (int i = 0; i < 1100; ++i) {
        // 1100 presses and releases make 2200 records, 152 more than the device's buffer holds.
        pushKey(id, SDL_SCANCODE_B, true);
        pushKey(id, SDL_SCANCODE_B, false);
    }
    window.pump();
    DWORD total = 0;
    // Reads until one returns no records. With full reads that is eight of 256 and a ninth that is
    // empty. Each must answer plain DI_OK, although records were dropped.
    do {
        count = 256;
        ASSERT_EQ(keyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records, &count, 0), DI_OK);
        EXPECT_LE(count, 256u);
        total += count;
    } while (count);
    EXPECT_EQ(total, 2048u);
    keyboard->Release();
}

TEST_F(SdlWindowTest, MouseButtonsMotionAndWheel)
{
    IDirectInputDevice8A* mouse = openBuffered(input, GUID_SysMouse, &c_dfDIMouse2, GetActiveWindow());
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    SDL_Event event{};
    // Pushed in DirectInput's order of left, right, middle, so the records should come back with
    // rising offsets. The event's mouse id stays 0, which is not the touch id that the back-end
    // drops.
    for (Uint8 button : {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE}) {
        event = SDL_Event{};
        event.type = SDL_MOUSEBUTTONDOWN;
        event.button.windowID = window.getWindowId();
        event.button.button = button;
        event.button.state = SDL_PRESSED;
        SDL_PushEvent(&event);
    }
    event = SDL_Event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = window.getWindowId();
    event.motion.xrel = 5;
    event.motion.yrel = -3;
    SDL_PushEvent(&event);
    event = SDL_Event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = window.getWindowId();
    event.wheel.y = 1;
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&event);
    window.pump();

    DIDEVICEOBJECTDATA records[16];
    DWORD count = 16;
    ASSERT_EQ(mouse->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records, &count, 0), DI_OK);
    // Five events were pushed but only the buttons become records. Motion and wheel are added up
    // and appear in the device state read next.
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(records[0].dwOfs, DIMOFS_BUTTON0);
    EXPECT_EQ(records[1].dwOfs, DIMOFS_BUTTON1);
    EXPECT_EQ(records[2].dwOfs, DIMOFS_BUTTON2);
    DIMOUSESTATE2 state{};
    ASSERT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
    EXPECT_EQ(state.lX, 5);
    EXPECT_EQ(state.lY, -3);
    EXPECT_EQ(state.lZ, 120);
    // The structure still holds 5 from the first read, so a 0 in lX can only have been written by
    // this second read.
    ASSERT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
    EXPECT_EQ(state.lX, 0); // relative: read once
    mouse->Release();
}

TEST_F(SdlWindowTest, ForegroundDevicesFollowTheBoundWindowsFocus)
{
    // Bound to an explicit window, so the device stays tied to it while another window of the same
    // program has the focus.
    IDirectInputDevice8A* keyboard = openBuffered(input, GUID_SysKeyboard, &c_dfDIKeyboard, window.getHandle());
    ASSERT_EQ(keyboard->Acquire(), DI_OK);

    ZylWindow::Window other;
    ASSERT_TRUE(other.create(200, 200, false, "other", 500, 100));
    other.focus();
    ASSERT_TRUE(waitFor(other, [&] { return ZylWindow::Window::getKeyboardFocusWindow() == &other; }));
    // Typed into the other window, so it must not reach this keyboard as a record.
    pushKey(other.getWindowId(), SDL_SCANCODE_Q, true);
    other.pump();
    DIDEVICEOBJECTDATA records[8];
    DWORD count = 8;
    // The loss is reported once as DIERR_INPUTLOST, with the count set to 0; the next read finds
    // the device simply not acquired. The order of these two reads therefore matters.
    EXPECT_EQ(keyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records, &count, 0), DIERR_INPUTLOST);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(keyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records, &count, 0), DIERR_NOTACQUIRED);
    // A foreground device cannot be acquired while its window lacks the focus. The same call
    // succeeds below once the focus is back.
    EXPECT_EQ(keyboard->Acquire(), DIERR_OTHERAPPHASPRIO);

    window.focus();
    ASSERT_TRUE(waitFor(window, [&] { return ZylWindow::Window::getKeyboardFocusWindow() == &window; }));
    EXPECT_EQ(keyboard->Acquire(), DI_OK);
    count = 8;
    EXPECT_EQ(keyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records, &count, 0), DI_OK);
    EXPECT_EQ(count, 0u); // nothing from the time in the background
    keyboard->Release();
}

// SDL's virtual joysticks work without hardware and without a display.
TEST(SdlJoysticks, VirtualJoystickStateThroughTheLayer)
{
    setBackend(Backend::SDL);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    // Eight axes, 20 buttons and one hat: as many axes as the state has fields for, and enough
    // buttons to test one past the first 16.
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 8, 20, 1);
    ASSERT_GE(index, 0) << SDL_GetError();
    // The test's own handle, used to set the values. The layer opens the same joystick a second
    // time, and SDL counts both opens.
    SDL_Joystick* handle = SDL_JoystickOpen(index);
    ASSERT_NE(handle, nullptr);

    IDirectInput8A* input = createInput();
    struct Found {
        std::vector<DIDEVICEINSTANCEA> instances;
    } found;
    ASSERT_EQ(input->EnumDevices(
                  DI8DEVCLASS_GAMECTRL,
                  [](const DIDEVICEINSTANCEA* instance, void* context) -> BOOL {
                      // Copied, because the back-end's list of instances ends with the
                      // enumeration.
                      static_cast<Found*>(context)->instances.push_back(*instance);
                      return DIENUM_CONTINUE;
                  },
                  &found, DIEDFL_ATTACHEDONLY),
              DI_OK);
    // The virtual joystick must be the only one SDL sees; a real controller attached to the
    // machine would fail this check.
    ASSERT_EQ(found.instances.size(), 1u);

    IDirectInputDevice8A* pad = nullptr;
    ASSERT_EQ(input->CreateDevice(found.instances[0].guidInstance, &pad, nullptr), DI_OK);
    ASSERT_EQ(pad->SetDataFormat(&c_dfDIJoystick2), DI_OK);
    // Background access without a window, so that neither a display nor the focus plays a part.
    ASSERT_EQ(pad->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND), DI_OK);
    int axes = 0;
    struct AxisContext {
        IDirectInputDevice8A* pad;
        int* axes;
    } context{pad, &axes};
    // Gives every axis the range -1000 to 1000 while it is enumerated, before Acquire. The values
    // expected below depend on it, since an axis without a range reads from 0 to 65535.
    ASSERT_EQ(pad->EnumObjects(
                  [](const DIDEVICEOBJECTINSTANCEA* object, void* raw) -> BOOL {
                      auto* c = static_cast<AxisContext*>(raw);
                      DIPROPRANGE range{{sizeof(DIPROPRANGE), sizeof(DIPROPHEADER), object->dwType, DIPH_BYID},
                                        -1000, 1000};
                      c->pad->SetProperty(DIPROP_RANGE, &range.diph);
                      ++*c->axes;
                      return DIENUM_CONTINUE;
                  },
                  &context, DIDFT_AXIS),
              DI_OK);
    EXPECT_EQ(axes, 8);
    ASSERT_EQ(pad->Acquire(), DI_OK);

    // SDL stores these values and applies them at its next joystick update, which Poll brings
    // about. Without the Poll the state would still show the old ones.
    SDL_JoystickSetVirtualAxis(handle, 0, 16384);
    SDL_JoystickSetVirtualAxis(handle, 6, -32768);
    SDL_JoystickSetVirtualButton(handle, 2, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(handle, 17, SDL_PRESSED);
    SDL_JoystickSetVirtualHat(handle, 0, SDL_HAT_RIGHTDOWN);
    ASSERT_TRUE(succeeded(pad->Poll()));
    DIJOYSTATE2 state{};
    ASSERT_EQ(pad->GetDeviceState(sizeof state, &state), DI_OK);
    // 16384 / 32767 * 1000 is about 500.02, which rounds to 500. The untouched second axis rests
    // at the centre of its range, 0.
    EXPECT_NEAR(state.lX, 500, 1);
    EXPECT_EQ(state.lY, 0);
    // Axis 6 lands in the first slider, and SDL's lowest value, -32768, must give exactly the low
    // end of the range.
    EXPECT_EQ(state.rglSlider[0], -1000);
    EXPECT_EQ(state.rgbButtons[2], 0x80);
    EXPECT_EQ(state.rgbButtons[17], 0x80);
    EXPECT_EQ(state.rgbButtons[0], 0);
    EXPECT_EQ(state.rgdwPOV[0], 13500u);

    SDL_JoystickSetVirtualHat(handle, 0, SDL_HAT_CENTERED);
    pad->Poll();
    ASSERT_EQ(pad->GetDeviceState(sizeof state, &state), DI_OK);
    EXPECT_EQ(state.rgdwPOV[0], POV_CENTERED);

    // The layer's device goes first, then the test's handle, and the virtual joystick is detached
    // once both are done with it. Its index is still right because no other joystick came or went
    // in between.
    pad->Release();
    input->Release();
    SDL_JoystickClose(handle);
    SDL_JoystickDetachVirtual(index);
}
