/*
 * Implements the DirectInput 8 shaped objects once for both back-ends, calling the sdl functions
 * for real input and a shared Script for tests. DirectInput8Create fixes the back-end of an
 * interface, which passes it on to the devices it creates. Devices enter themselves in a shared
 * list, through which scripted input reaches them as queued records or summed motion. A program
 * sets a data format, acquires the device and then reads; losing focus takes the device away until
 * it is acquired again. One recursive lock guards the script and the device list.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Internal.h"

namespace ZylDInput {

using namespace detail;

bool GUID::operator==(const GUID& other) const
{
    // Data4 is a plain byte array without padding, so memcmp compares exactly its eight bytes.
    return Data1 == other.Data1 && Data2 == other.Data2 && Data3 == other.Data3 &&
           std::memcmp(Data4, other.Data4, sizeof Data4) == 0;
}

// This layer's own identifiers; only their identity matters.
const GUID IID_IDirectInput8A = {0x5A4A4449u, 0x0008, 0x0001, {'Z', 'y', 'l', 'D', 'I', 'n', 'p', '8'}};
const GUID GUID_SysKeyboard = {0x5A4A4449u, 0x0001, 0x0001, {'K', 'e', 'y', 'b', 'o', 'a', 'r', 'd'}};
const GUID GUID_SysMouse = {0x5A4A4449u, 0x0002, 0x0001, {'M', 'o', 'u', 's', 'e', 0, 0, 0}};

// SetDataFormat compares the address of these objects, so a copy with equal contents is refused.
const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), 0, 0, 256, 256, nullptr};
const DIDATAFORMAT c_dfDIMouse2 = {sizeof(DIDATAFORMAT), 0, 0, sizeof(DIMOUSESTATE2), 11, nullptr};
const DIDATAFORMAT c_dfDIJoystick2 = {sizeof(DIDATAFORMAT), 0, 0, sizeof(DIJOYSTATE2), 164, nullptr};

namespace {

// Read once when an interface is created; changing it later leaves existing interfaces and their
// devices on their old back-end.
std::atomic<Backend> gBackend{Backend::SDL};

// Gives failures a fixed form in the call log: DIERR_INPUTLOST becomes "0x8007001E", ten
// characters that fit the buffer with their terminator.
std::string hex(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

// The reference count starts at 1 for the caller of DirectInput8Create, and the last Release
// deletes the object. Devices keep no pointer to it here, as their constructor is given only the
// back-end, kind and name.
class DirectInput final : public IDirectInput8A {
public:
    explicit DirectInput(Backend backend) : mBackend(backend) {}

    ULONG AddRef() override { return ++mReferences; }
    ULONG Release() override
    {
        // The count is kept in a local because the object may be gone by the time it is returned.
        const ULONG left = --mReferences;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT CreateDevice(REFGUID guid, IDirectInputDevice8A** out, void* outer) override
    {
        std::lock_guard<std::recursive_mutex> guard(lock());
        if (!out)
            return DIERR_INVALIDPARAM;
        *out = nullptr;
        if (guid == GUID_SysKeyboard)
            return create(Kind::Keyboard, "Keyboard", out);
        if (guid == GUID_SysMouse)
            return create(Kind::Mouse, "Mouse", out);
        // EnumDevices puts the controller's position in the list into Data2 of its GUID, and this
        // branch turns it back into a controller.
        if (mBackend == Backend::Scripted && guid.Data1 == kScriptedControllerMark) {
            const size_t index = guid.Data2;
            // The list can have changed since the enumeration, for instance through
            // Scripted::reset, so the index is checked again.
            if (index >= script().controllers.size())
                return DIERR_DEVICENOTREG;
            const std::string name = script().controllers[index].name;
            if (HRESULT hr = scriptedFailure(name, "CreateDevice"); failed(hr)) {
                logCall(name + ".CreateDevice = " + hex(hr));
                return hr;
            }
            logCall(name + ".CreateDevice");
            auto* device = new Device(mBackend, Kind::Joystick, name);
            // The device keeps the index and not a copy of the state, so a later
            // setControllerState shows in its next read.
            device->scriptedIndex = static_cast<int>(index);
            *out = device;
            return DI_OK;
        }
        if (mBackend == Backend::SDL && guid.Data1 == kSdlJoystickMark) {
            auto* device = new Device(mBackend, Kind::Joystick, "Joystick");
            if (HRESULT hr = sdlOpenJoystick(guid, *device); failed(hr)) {
                // The failed device is released and *out stays null, so the caller has nothing to
                // clean up.
                device->Release();
                return hr;
            }
            *out = device;
            return DI_OK;
        }
        return DIERR_DEVICENOTREG;
    }

    HRESULT EnumDevices(DWORD deviceClass, LPDIENUMDEVICESCALLBACKA callback, void* context, DWORD flags) override
    {
        if (!callback)
            return DIERR_INVALIDPARAM;
        if (deviceClass != DI8DEVCLASS_GAMECTRL)
            return DI_OK; // only game controllers are offered
        if (mBackend == Backend::SDL)
            return sdlEnumJoysticks(callback, context);

        // The callbacks work from a copy, with the lock already released. A callback may therefore
        // create devices or change the controller list without disturbing this loop.
        std::vector<Scripted::Controller> controllers;
        {
            std::lock_guard<std::recursive_mutex> guard(lock());
            if (HRESULT hr = scriptedFailure("DirectInput", "EnumDevices"); failed(hr)) {
                logCall("DirectInput.EnumDevices = " + hex(hr));
                return hr;
            }
            logCall("DirectInput.EnumDevices");
            controllers = script().controllers;
        }
        for (size_t i = 0; i < controllers.size(); ++i) {
            DIDEVICEINSTANCEA instance{};
            instance.dwSize = sizeof instance;
            // The second controller gets Data2 = 1, which CreateDevice uses as its index.
            instance.guidInstance = {kScriptedControllerMark, static_cast<uint16_t>(i), 0, {}};
            instance.dwDevType = DI8DEVCLASS_GAMECTRL;
            std::snprintf(instance.tszInstanceName, sizeof instance.tszInstanceName, "%s",
                          controllers[i].name.c_str());
            std::snprintf(instance.tszProductName, sizeof instance.tszProductName, "%s",
                          controllers[i].name.c_str());
            if (callback(&instance, context) != DIENUM_CONTINUE)
                break;
        }
        return DI_OK;
    }

private:
    // Shared by keyboard and mouse; the caller holds the lock and has already set *out to null. A
    // scripted failure returns before a device exists, so it never enters the device list.
    HRESULT create(Kind kind, const std::string& name, IDirectInputDevice8A** out)
    {
        if (mBackend == Backend::Scripted) {
            if (HRESULT hr = scriptedFailure(name, "CreateDevice"); failed(hr)) {
                logCall(name + ".CreateDevice = " + hex(hr));
                return hr;
            }
            logCall(name + ".CreateDevice");
        } else {
            sdlStartEvents();
        }
        *out = new Device(mBackend, kind, name);
        return DI_OK;
    }

    ~DirectInput() override = default;

    std::atomic<ULONG> mReferences{1};
    Backend mBackend;
};

} // namespace

// ---------------------------------------------------------------------------------------------

namespace detail {

// Recursive because locked code calls other code that locks: CreateDevice holds it while the
// Device constructor takes it again. Being a function-local static, the mutex exists from its
// first use, whatever the order of static initialisation.
std::recursive_mutex& lock()
{
    static std::recursive_mutex mutex;
    return mutex;
}

// The pointers do not own their devices: the constructor adds each one and the destructor removes
// it. Hold the lock while walking the list.
std::vector<Device*>& devices()
{
    static std::vector<Device*> list;
    return list;
}

Script& script()
{
    static Script instance;
    return instance;
}

// Answers DI_OK when nothing is scripted for the call. It uses find and not operator[], so asking
// adds no empty entries. The caller must hold the lock.
HRESULT scriptedFailure(const std::string& device, const std::string& call)
{
    auto& failures = script().failures;
    auto it = failures.find(device);
    if (it == failures.end())
        return DI_OK;
    auto found = it->second.find(call);
    return found == it->second.end() ? DI_OK : found->second;
}

void logCall(const std::string& line)
{
    script().calls.push_back(line);
}

Device::Device(Backend backend, Kind kind, std::string name) : mBackend(backend), mKind(kind), mName(std::move(name))
{
    std::lock_guard<std::recursive_mutex> guard(lock());
    // From here on scripted input and focus changes can reach the device, though it ignores input
    // until it is acquired.
    devices().push_back(this);
}

Device::~Device()
{
    std::lock_guard<std::recursive_mutex> guard(lock());
    std::erase(devices(), this);
    if (joystick)
        sdlCloseJoystick(*this);
}

ULONG Device::AddRef()
{
    return ++mReferences;
}

ULONG Device::Release()
{
    const ULONG left = --mReferences;
    if (left == 0) {
        if (mBackend == Backend::Scripted) {
            std::lock_guard<std::recursive_mutex> guard(lock());
            // Only the final release is logged, and before the delete, since the line needs mName.
            logCall(mName + ".Release");
        }
        delete this;
    }
    return left;
}

// Last step of most device calls: on the scripted back-end it lets a scripted failure replace hr
// and logs the outcome. Only failing codes replace it, so a script can never turn an error into
// success. Setters therefore change their state only after calling it. DI_NOEFFECT is logged with
// its value, as " = 0x00000001".
HRESULT Device::result(const char* call, HRESULT hr)
{
    if (mBackend != Backend::Scripted)
        return hr;
    if (HRESULT scripted = scriptedFailure(mName, call); failed(scripted))
        hr = scripted;
    logCall(mName + "." + call + (hr == DI_OK ? std::string() : " = " + hex(hr)));
    return hr;
}

bool Device::hasFocus()
{
    // A background device counts as focused at all times, so focus loss never takes it away.
    if (mCooperativeFlags & DISCL_BACKGROUND)
        return true;
    if (mBackend == Backend::Scripted)
        return script().focus;
    return sdlHasFocus(mWindow, false);
}

// Clears everything gathered so far, so that no old key or motion survives into the next
// acquisition. mLost makes the next read report the loss. A device that is not acquired is left
// alone and goes on answering DIERR_NOTACQUIRED.
void Device::takeAway()
{
    if (!mAcquired)
        return;
    mAcquired = false;
    mLost = true;
    mQueue.clear();
    std::fill(std::begin(mMotion), std::end(mMotion), 0);
    std::fill(std::begin(mKeys), std::end(mKeys), 0);
}

void Device::queue(DWORD offset, DWORD data)
{
    if (!mAcquired)
        return;
    // The key state is updated before the room check, so GetDeviceState stays right even when the
    // record itself is dropped. Only bit 0x80 is kept, and offsets from 256 up have no place in
    // the table.
    if (mKind == Kind::Keyboard && offset < 256)
        mKeys[offset] = static_cast<uint8_t>(data & 0x80);
    if (mQueue.size() >= mBufferSize)
        return; // a full buffer drops the newest records, as DirectInput does
    DIDEVICEOBJECTDATA record{};
    record.dwOfs = offset;
    record.dwData = data;
    // Counted only for records that are stored, so dropped ones leave no gap in the sequence.
    record.dwSequence = ++mSequence;
    mQueue.push_back(record);
}

// Motion adds up until GetDeviceState fetches it: moves of 3 and 4 read as lX = 7.
void Device::addMotion(LONG dx, LONG dy, LONG dz)
{
    if (!mAcquired)
        return;
    mMotion[0] += dx;
    mMotion[1] += dy;
    mMotion[2] += dz;
}

HRESULT Device::SetDataFormat(const DIDATAFORMAT* format)
{
    std::lock_guard<std::recursive_mutex> guard(lock());
    HRESULT hr = DI_OK;
    const DIDATAFORMAT* expected = mKind == Kind::Keyboard ? &c_dfDIKeyboard
                                   : mKind == Kind::Mouse  ? &c_dfDIMouse2
                                                           : &c_dfDIJoystick2;
    // Each kind of device accepts just one format object. A wrong format is reported ahead of
    // DIERR_ACQUIRED.
    if (format != expected)
        hr = DIERR_INVALIDPARAM;
    else if (mAcquired)
        hr = DIERR_ACQUIRED;
    hr = result("SetDataFormat", hr);
    if (succeeded(hr))
        mFormat = format;
    return hr;
}

HRESULT Device::SetCooperativeLevel(HWND window, DWORD flags)
{
    std::lock_guard<std::recursive_mutex> guard(lock());
    HRESULT hr = DI_OK;
    const bool exclusive = flags & DISCL_EXCLUSIVE, nonExclusive = flags & DISCL_NONEXCLUSIVE;
    const bool foreground = flags & DISCL_FOREGROUND, background = flags & DISCL_BACKGROUND;
    // Exactly one flag of each pair must be set: DISCL_NONEXCLUSIVE | DISCL_FOREGROUND (6) passes,
    // while adding DISCL_EXCLUSIVE (7) fails.
    if (exclusive == nonExclusive || foreground == background)
        hr = DIERR_INVALIDPARAM;
    hr = result("SetCooperativeLevel", hr);
    if (succeeded(hr)) {
        mWindow = window;
        mCooperativeFlags = flags;
    }
    return hr;
}

HRESULT Device::SetProperty(DIPROPID property, const DIPROPHEADER* header)
{
    std::lock_guard<std::recursive_mutex> guard(lock());
    HRESULT hr = DI_OK;
    if (!header || header->dwHeaderSize != sizeof(DIPROPHEADER)) {
        hr = DIERR_INVALIDPARAM;
    } else if (property == DIPROP_BUFFERSIZE) {
        // Joysticks have no record queue to size, as GetDeviceData refuses them. The size may not
        // change while the device is acquired.
        if (header->dwSize != sizeof(DIPROPDWORD) || header->dwHow != DIPH_DEVICE || mKind == Kind::Joystick)
            hr = DIERR_INVALIDPARAM;
        else if (mAcquired)
            hr = DIERR_ACQUIRED;
    } else if (property == DIPROP_RANGE) {
        // A range applies to one joystick axis named by its id, and must have lMin below lMax.
        if (header->dwSize != sizeof(DIPROPRANGE) || header->dwHow != DIPH_BYID || mKind != Kind::Joystick)
            hr = DIERR_INVALIDPARAM;
        else if (reinterpret_cast<const DIPROPRANGE*>(header)->lMin >=
                 reinterpret_cast<const DIPROPRANGE*>(header)->lMax)
            hr = DIERR_INVALIDPARAM;
    } else {
        hr = DIERR_UNSUPPORTED;
    }
    hr = result("SetProperty", hr);
    // Past this point the property is one of the two known ones and its dwSize has been checked,
    // so the casts below match the caller's structure.
    if (failed(hr))
        return hr;
    if (property == DIPROP_BUFFERSIZE) {
        // The size is capped at 1 << 20 = 1,048,576 records, however large the request.
        mBufferSize = static_cast<DWORD>(
            std::min<size_t>(reinterpret_cast<const DIPROPDWORD*>(header)->dwData, 1u << 20));
    } else {
        const auto* range = reinterpret_cast<const DIPROPRANGE*>(header);
        // The axis number sits in bits 8 to 23 of dwObj: 0x202, absolute axis 2 as given by
        // EnumObjects, stores its range under key 2.
        ranges[static_cast<int>(didftGetInstance(header->dwObj))] = {range->lMin, range->lMax};
    }
    return hr;
}

// A data format must have been set first. Acquiring again while focused is DI_NOEFFECT, but an
// acquired device whose focus has gone falls through to the focus check and gets
// DIERR_OTHERAPPHASPRIO.
HRESULT Device::Acquire()
{
    std::lock_guard<std::recursive_mutex> guard(lock());
    HRESULT hr = DI_OK;
    if (!mFormat)
        hr = DIERR_INVALIDPARAM;
    else if (mAcquired && hasFocus())
        hr = DI_NOEFFECT;
    else if (mCooperativeFlags & DISCL_BACKGROUND)
        hr = DI_OK;
    else if (mBackend == Backend::Scripted ? !script().focus : !sdlHasFocus(mWindow, true))
        hr = DIERR_OTHERAPPHASPRIO;
    hr = result("Acquire", hr);
    // Tests for DI_OK and not for success in general: DI_NOEFFECT must not wipe records and motion
    // still waiting to be read.
    if (hr == DI_OK) {
        mAcquired = true;
        mLost = false;
        mQueue.clear();
        std::fill(std::begin(mMotion), std::end(mMotion), 0);
        std::fill(std::begin(mKeys), std::end(mKeys), 0);
    }
    return hr;
}

HRESULT Device::Unacquire()
{
    std::lock_guard<std::recursive_mutex> guard(lock());
    HRESULT hr = result("Unacquire", mAcquired ? DI_OK : DI_NOEFFECT);
    // The state changes whatever result() returned. Clearing mLost means that a later read answers
    // DIERR_NOTACQUIRED and not DIERR_INPUTLOST.
    mAcquired = false;
    mLost = false;
    mQueue.clear();
    return hr;
}

// Gate for Poll, GetDeviceData and GetDeviceState, called with the lock held. Focus loss may be
// noticed only here, at the next read. DIERR_INPUTLOST is given once, then DIERR_NOTACQUIRED until
// Acquire succeeds.
HRESULT Device::checkReadable()
{
    if (mAcquired && !hasFocus())
        takeAway();
    if (mLost) {
        mLost = false;
        return DIERR_INPUTLOST;
    }
    if (!mAcquired)
        return DIERR_NOTACQUIRED;
    return DI_OK;
}

HRESULT Device::Poll()
{
    std::lock_guard<std::recursive_mutex> guard(lock());
    HRESULT hr = checkReadable();
    if (hr == DI_OK && mKind == Kind::Joystick && mBackend == Backend::SDL)
        sdlPollJoystick(*this);
    return result("Poll", hr);
}

HRESULT Device::GetDeviceData(DWORD objectSize, DIDEVICEOBJECTDATA* records, DWORD* count, DWORD flags)
{
    std::lock_guard<std::recursive_mutex> guard(lock());
    HRESULT hr = DI_OK;
    DWORD delivered = 0;
    // Arguments are checked before checkReadable, so a malformed call does not use up the single
    // DIERR_INPUTLOST answer.
    if (!count || objectSize != sizeof(DIDEVICEOBJECTDATA) || mKind == Kind::Joystick)
        hr = DIERR_INVALIDPARAM;
    else
        hr = checkReadable();
    // Asks for the scripted failure directly instead of going through result(), because the log
    // line below also carries the number of records.
    if (hr == DI_OK && mBackend == Backend::Scripted)
        hr = scriptedFailure(mName, "GetDeviceData");
    if (hr == DI_OK) {
        const DWORD room = *count;
        // With five records queued and *count = 3, three are delivered and two stay for the next
        // call. Null records discard up to *count entries instead.
        while (delivered < room && !mQueue.empty()) {
            if (records)
                records[delivered] = mQueue.front();
            mQueue.pop_front();
            ++delivered;
        }
    }
    // Written on failure too, as 0, so a caller that ignores the result does not take old array
    // contents for new records.
    if (count)
        *count = delivered;
    if (mBackend == Backend::Scripted)
        logCall(mName + ".GetDeviceData" + (hr == DI_OK ? " -> " + std::to_string(delivered) : " = " + hex(hr)));
    return hr;
}

HRESULT Device::GetDeviceState(DWORD size, void* state)
{
    std::lock_guard<std::recursive_mutex> guard(lock());
    const DWORD expected = mKind == Kind::Keyboard ? 256
                           : mKind == Kind::Mouse  ? sizeof(DIMOUSESTATE2)
                                                   : sizeof(DIJOYSTATE2);
    // The size must match the kind of device exactly, and a mismatch is refused before a pending
    // loss is consumed.
    HRESULT hr = (!state || size != expected) ? DIERR_INVALIDPARAM : checkReadable();
    if (hr == DI_OK && mBackend == Backend::Scripted)
        hr = scriptedFailure(mName, "GetDeviceState");
    if (hr == DI_OK) {
        if (mKind == Kind::Keyboard) {
            std::memcpy(state, mKeys, 256);
        } else if (mKind == Kind::Mouse) {
            DIMOUSESTATE2 mouse{};
            mouse.lX = mMotion[0];
            mouse.lY = mMotion[1];
            mouse.lZ = mMotion[2];
            // Motion is relative, so each successful read starts a new sum; a second read with no
            // movement between gives zeros.
            std::fill(std::begin(mMotion), std::end(mMotion), 0);
            std::memcpy(state, &mouse, sizeof mouse);
        } else if (mBackend == Backend::Scripted) {
            const auto& controllers = script().controllers;
            // The controller list may have been reset since the device was created; an index out
            // of range then reads as a controller at rest.
            DIJOYSTATE2 joy = scriptedIndex >= 0 && scriptedIndex < static_cast<int>(controllers.size())
                                  ? controllers[scriptedIndex].state
                                  : Scripted::centredState();
            std::memcpy(state, &joy, sizeof joy);
        } else {
            DIJOYSTATE2 joy{};
            sdlReadJoystick(*this, joy);
            std::memcpy(state, &joy, sizeof joy);
        }
    } else if (state && size == expected) {
        // A failed read blanks a buffer of the right size, so a caller that ignores the error sees
        // no keys or buttons held down.
        std::memset(state, 0, size);
    }
    if (mBackend == Backend::Scripted)
        logCall(mName + ".GetDeviceState" + (hr == DI_OK ? std::string() : " = " + hex(hr)));
    return hr;
}

HRESULT Device::EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, void* context, DWORD flags)
{
    // The axis count is fetched under the lock, but the callbacks run after it is released. A
    // callback can set the range of the axis it is given.
    int axes = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(lock());
        HRESULT hr = callback ? DI_OK : DIERR_INVALIDPARAM;
        if (mKind == Kind::Joystick && (flags & DIDFT_AXIS)) {
            if (mBackend == Backend::Scripted)
                axes = scriptedIndex >= 0 && scriptedIndex < static_cast<int>(script().controllers.size())
                           ? script().controllers[scriptedIndex].axes
                           : 0;
            else
                axes = sdlJoystickAxes(*this);
        }
        hr = result("EnumObjects", hr);
        // This also stops a null callback before the loop that would call it.
        if (failed(hr))
            return hr;
    }
    // DIJOYSTATE2 has room for eight axes, six named ones and two sliders, so further axes are not
    // listed.
    for (int i = 0; i < std::min(axes, 8); ++i) {
        DIDEVICEOBJECTINSTANCEA object{};
        object.dwSize = sizeof object;
        // The offsets are those of DIJOYSTATE2: axes 0 to 5 give 0 to 20 (lX to lRz), axes 6 and 7
        // give 24 and 28 (rglSlider).
        object.dwOfs = static_cast<DWORD>(i < 6 ? i * 4 : 24 + (i - 6) * 4);
        // Axis 3 becomes 0x302, which SetProperty accepts as dwObj to set that axis's range.
        object.dwType = DIDFT_ABSAXIS | didftMakeInstance(static_cast<DWORD>(i));
        std::snprintf(object.tszName, sizeof object.tszName, "Axis %d", i);
        if (callback(&object, context) != DIENUM_CONTINUE)
            break;
    }
    return DI_OK;
}

} // namespace detail

// ---------------------------------------------------------------------------------------------

HRESULT DirectInput8Create(HINSTANCE instance, DWORD version, REFGUID interfaceID, void** out, void* outer)
{
    if (!out)
        return DIERR_INVALIDPARAM;
    *out = nullptr;
    // Loaded once, so the logging below and the new object use the same back-end even if
    // setBackend runs meanwhile.
    const Backend backend = gBackend.load();
    if (backend == Backend::Scripted) {
        std::lock_guard<std::recursive_mutex> guard(lock());
        if (HRESULT hr = scriptedFailure("DirectInput", "DirectInput8Create"); failed(hr)) {
            logCall("DirectInput.DirectInput8Create = " + hex(hr));
            return hr;
        }
        logCall("DirectInput.DirectInput8Create");
    }
    // Aggregation is not offered, so outer must be null, and the instance has to be a non-null
    // token such as GetModuleHandleA(nullptr) returns.
    if (!instance || outer || !(interfaceID == IID_IDirectInput8A))
        return DIERR_INVALIDPARAM;
    if (version != DIRECTINPUT_VERSION)
        return DIERR_INVALIDPARAM;
    *out = static_cast<IDirectInput8A*>(new DirectInput(backend));
    return DI_OK;
}

HINSTANCE GetModuleHandleA(const char* name)
{
    static int module;
    // The address serves only as a non-null token; the integer behind it holds nothing of use.
    return name ? nullptr : &module;
}

HWND GetActiveWindow()
{
    if (gBackend.load() == Backend::Scripted) {
        static int window;
        std::lock_guard<std::recursive_mutex> guard(lock());
        // The same address each time, so callers can compare handles between calls.
        return script().focus ? &window : nullptr;
    }
    return sdlActiveWindow();
}

void setBackend(Backend backend)
{
    gBackend.store(backend);
}

Backend getBackend()
{
    return gBackend.load();
}

// ---------------------------------------------------------------------------------------------

namespace Scripted {

void reset()
{
    std::lock_guard<std::recursive_mutex> guard(lock());
    script() = Script();
}

void setFocus(bool focused)
{
    std::lock_guard<std::recursive_mutex> guard(lock());
    script().focus = focused;
    // Background devices still report focus and keep their state. Regaining focus restores nothing
    // by itself: the program must call Acquire again.
    if (!focused)
        for (Device* device : devices())
            if (!(device->hasFocus()))
                device->takeAway();
}

void setFailure(const std::string& device, const std::string& call, HRESULT result)
{
    std::lock_guard<std::recursive_mutex> guard(lock());
    // DI_OK removes the entry, so a single call can be made to work again without clearFailures.
    if (result == DI_OK)
        script().failures[device].erase(call);
    else
        script().failures[device][call] = result;
}

void clearFailures()
{
    std::lock_guard<std::recursive_mutex> guard(lock());
    script().failures.clear();
}

void loseDevice(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> guard(lock());
    // Calls takeAway without asking for focus, so background devices are lost as well.
    for (Device* device : devices())
        if (device->name() == name)
            device->takeAway();
}

// Goes through Device::queue, so keyboards that are not acquired ignore the record.
void keyRecord(DWORD offset, DWORD data)
{
    std::lock_guard<std::recursive_mutex> guard(lock());
    for (Device* device : devices())
        if (device->kind() == Kind::Keyboard)
            device->queue(offset, data);
}

void key(int scanCode, bool down)
{
    // Takes no lock itself, as keyRecord does.
    keyRecord(static_cast<DWORD>(scanCode), down ? 0x80u : 0u);
}

void mouseButton(int button, bool down)
{
    std::lock_guard<std::recursive_mutex> guard(lock());
    // Button 2 gives offset 12 + 2 = 14, which is DIMOFS_BUTTON2.
    for (Device* device : devices())
        if (device->kind() == Kind::Mouse)
            device->queue(DIMOFS_BUTTON0 + static_cast<DWORD>(button), down ? 0x80u : 0u);
}

void mouseMove(LONG dx, LONG dy, LONG dz)
{
    std::lock_guard<std::recursive_mutex> guard(lock());
    for (Device* device : devices())
        if (device->kind() == Kind::Mouse)
            device->addMotion(dx, dy, dz);
}

void addController(const Controller& controller)
{
    std::lock_guard<std::recursive_mutex> guard(lock());
    script().controllers.push_back(controller);
}

void setControllerState(const std::string& name, const DIJOYSTATE2& state)
{
    std::lock_guard<std::recursive_mutex> guard(lock());
    // Controllers sharing the name all get the state, and an unknown name changes nothing.
    for (auto& controller : script().controllers)
        if (controller.name == name)
            controller.state = state;
}

DIJOYSTATE2 centredState()
{
    // A zeroed hat would mean "pushed up" in DirectInput, so a state at rest needs POV_CENTERED in
    // every entry.
    DIJOYSTATE2 state{};
    for (auto& pov : state.rgdwPOV)
        pov = POV_CENTERED;
    return state;
}

// Looks only at devices that still exist, so a range is forgotten once its device is released. {0,
// 0} cannot be mistaken for a real range, because SetProperty demands lMin below lMax.
std::pair<LONG, LONG> axisRange(const std::string& controller, int axis)
{
    std::lock_guard<std::recursive_mutex> guard(lock());
    for (Device* device : devices())
        if (device->name() == controller) {
            auto it = device->ranges.find(axis);
            if (it != device->ranges.end())
                return it->second;
        }
    return {0, 0};
}

std::vector<std::string> calls()
{
    std::lock_guard<std::recursive_mutex> guard(lock());
    // Returned by value, so the caller's list stays unchanged while further calls are logged.
    return script().calls;
}

void clearCalls()
{
    std::lock_guard<std::recursive_mutex> guard(lock());
    script().calls.clear();
}

} // namespace Scripted

} // namespace ZylDInput
