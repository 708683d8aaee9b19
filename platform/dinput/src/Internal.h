#pragma once
// Shared state of the layer: every live device, the scripted back-end's script and log, one
// lock for all of it (re-entrant: enumeration callbacks call back into the layer).

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ZylDInput/DInput.h"
#include "ZylDInput/Platform.h"

struct _SDL_Joystick;

namespace ZylDInput::detail {

enum class Kind { Keyboard, Mouse, Joystick };

std::recursive_mutex& lock();

class Device final : public IDirectInputDevice8A {
public:
    Device(Backend backend, Kind kind, std::string name);
    ~Device() override;

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT SetDataFormat(const DIDATAFORMAT* format) override;
    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override;
    HRESULT SetProperty(DIPROPID property, const DIPROPHEADER* header) override;
    HRESULT Acquire() override;
    HRESULT Unacquire() override;
    HRESULT Poll() override;
    HRESULT GetDeviceData(DWORD objectSize, DIDEVICEOBJECTDATA* records, DWORD* count, DWORD flags) override;
    HRESULT GetDeviceState(DWORD size, void* state) override;
    HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, void* context, DWORD flags) override;

    // Called under the lock by the back-ends.
    bool isAcquired() const { return mAcquired; }
    void takeAway(); // focus lost: the next read answers DIERR_INPUTLOST
    void queue(DWORD offset, DWORD data);
    void addMotion(LONG dx, LONG dy, LONG dz);
    bool hasFocus(); // foreground rule for this device
    Kind kind() const { return mKind; }
    const std::string& name() const { return mName; }

    // Joysticks
    int scriptedIndex = -1;
    _SDL_Joystick* joystick = nullptr;
    std::map<int, std::pair<LONG, LONG>> ranges; // axis instance -> range

private:
    HRESULT result(const char* call, HRESULT hr);
    HRESULT checkReadable();

    std::atomic<ULONG> mReferences{1};
    Backend mBackend;
    Kind mKind;
    std::string mName;
    const DIDATAFORMAT* mFormat = nullptr;
    HWND mWindow = nullptr;
    DWORD mCooperativeFlags = 0;
    DWORD mBufferSize = 0;
    bool mAcquired = false;
    bool mLost = false;
    std::deque<DIDEVICEOBJECTDATA> mQueue;
    DWORD mSequence = 0;
    LONG mMotion[3] = {0, 0, 0};
    uint8_t mKeys[256] = {};
};

/// Every live device, under the lock.
std::vector<Device*>& devices();

// Scripted back-end state, under the lock.
struct Script {
    bool focus = true;
    std::map<std::string, std::map<std::string, HRESULT>> failures;
    std::vector<Scripted::Controller> controllers;
    std::vector<std::string> calls;
};
Script& script();
HRESULT scriptedFailure(const std::string& device, const std::string& call);
void logCall(const std::string& line);

// SDL back-end
void sdlStartEvents();
bool sdlHasFocus(HWND& boundWindow, bool bindIfUnbound);
HWND sdlActiveWindow();
HRESULT sdlEnumJoysticks(LPDIENUMDEVICESCALLBACKA callback, void* context);
HRESULT sdlOpenJoystick(const GUID& guid, Device& device);
void sdlCloseJoystick(Device& device);
void sdlPollJoystick(Device& device);
void sdlReadJoystick(Device& device, DIJOYSTATE2& state);
int sdlJoystickAxes(Device& device);

constexpr uint32_t kScriptedControllerMark = 0x5A4A5343u; // instance GUIDs of scripted controllers
constexpr uint32_t kSdlJoystickMark = 0x5A4A534Au;        // instance GUIDs of SDL joysticks

} // namespace ZylDInput::detail
