/*
 * Opens DirectInput and offers the keyboard, the mouse and attached game controllers to the engine
 * through one input service. The extension creates the manager, registers it with the core,
 * initialises it and then adds the keyboard, the mouse and the controllers, in that order.
 * Controllers are found by enumeration, whose callbacks are static and reach the manager or the
 * device through their context pointer. A failure to start DirectInput or to enumerate throws,
 * while a controller that cannot be opened is skipped.
 */
#include "ZylDirectXInput/DirectXInput.h"

#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/StringTools.h"

using namespace ZylDInput;
using ZylEngine::Tools::RefPointer;

namespace ZylDirectXInput {

DirectXInputManager::DirectXInputManager()
{
    void* out = nullptr;
    if (failed(DirectInput8Create(GetModuleHandleA(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8A, &out, nullptr)) ||
        !out)
        throw ZylEngine::Exception("Failed to initialize DirectInput8");
    // The interface requested above was IID_IDirectInput8A, which is what makes this cast from
    // void* valid. The reference is held until the destructor releases it.
    mDirectInput = static_cast<IDirectInput8A*>(out);
}

DirectXInputManager::~DirectXInputManager()
{
    if (mDirectInput) {
        mDirectInput->Release();
        mDirectInput = nullptr;
    }
}

void DirectXInputManager::shutdown(ZylEngine::Core& core)
{
    InputManager::shutdown(core);
}

HWND DirectXInputManager::getBindWindow()
{
    // Mended: devices used to bind to whichever window was active when they were opened, and
    // opening them failed outright when none was. The program window is the one that has (or
    // first gets) keyboard focus; until then the devices stay silent.
    return GetActiveWindow();
}

void DirectXInputManager::createJoyDevices()
{
    mJoystickCount = 0;
    if (failed(mDirectInput->EnumDevices(DI8DEVCLASS_GAMECTRL, &joystickCallback, this, DIEDFL_ATTACHEDONLY)))
        throw ZylEngine::Exception("Unable to enumerate joystick devices");
}

BOOL DirectXInputManager::joystickCallback(const DIDEVICEINSTANCEA* instance, void* context)
{
    auto* manager = static_cast<DirectXInputManager*>(context);
    IDirectInputDevice8A* device = nullptr;
    if (failed(manager->mDirectInput->CreateDevice(instance->guidInstance, &device, nullptr)) || !device)
        return DIENUM_CONTINUE;

    bool ok = succeeded(device->SetDataFormat(&c_dfDIJoystick2)) &&
              succeeded(device->SetCooperativeLevel(getBindWindow(), DISCL_NONEXCLUSIVE | DISCL_FOREGROUND));
    if (ok) {
        // Without focus yet the controller cannot be acquired; it is kept and acquired by its
        // first tick once the program window has focus. Any other failure skips it.
        const HRESULT acquired = device->Acquire();
        ok = succeeded(acquired) || acquired == DIERR_OTHERAPPHASPRIO;
    }
    if (ok)
        ok = succeeded(device->EnumObjects(&joystickAxisCallback, device, DIDFT_AXIS));
    if (!ok) {
        // Nothing owns the device yet, so every failed step ends in this one release. Continuing
        // the enumeration gives the remaining controllers their chance.
        device->Release();
        return DIENUM_CONTINUE;
    }

    // Counted only once the device is usable, so skipped controllers leave no gap: if the second
    // of three fails, the others become Joystick 1 and Joystick 2.
    ++manager->mJoystickCount;
    const std::string name = "Joystick " + ZylEngine::Tools::IntToString(manager->mJoystickCount);
    RefPointer<DirectXJoyDevice> joystick(new DirectXJoyDevice(device, name));
    manager->addInputDevice(joystick);
    return DIENUM_CONTINUE;
}

BOOL DirectXInputManager::joystickAxisCallback(const DIDEVICEOBJECTINSTANCEA* object, void* context)
{
    auto* device = static_cast<IDirectInputDevice8A*>(context);
    DIPROPRANGE range{};
    range.diph.dwSize = sizeof(DIPROPRANGE);
    range.diph.dwHeaderSize = sizeof(DIPROPHEADER);
    // DIPH_BYID together with the object's own dwType limits the property to this one axis; the
    // enumeration repeats it for the others.
    range.diph.dwObj = object->dwType;
    range.diph.dwHow = DIPH_BYID;
    range.lMin = -1000;
    range.lMax = 1000;
    device->SetProperty(DIPROP_RANGE, &range.diph);
    return DIENUM_CONTINUE;
}

// ---------------------------------------------------------------------------------------------

void ZylDirectXInputExtension::initialize(ZylEngine::Core& core, const ZylEngine::Tools::ValueMap& values)
{
    RefPointer<DirectXInputManager> manager(new DirectXInputManager);
    // Registration comes before any device is created. If the core refuses the service, the
    // exception leaves here with no keyboard, mouse or controller opened.
    core.addService(manager->getClassName(), manager);
    manager->initialize(core);
    RefPointer<DirectXKeyboardDevice> keyboard(new DirectXKeyboardDevice);
    manager->addInputDevice(keyboard);
    RefPointer<DirectXMouseDevice> mouse(new DirectXMouseDevice);
    manager->addInputDevice(mouse);
    manager->createJoyDevices();
}

const char* ZylDirectXInputExtension::getDescription() const
{
    return "Keyboard, mouse and game controller input through the DirectInput layer";
}
const char* ZylDirectXInputExtension::getVersion() const
{
    return "0.1.0";
}
const char* ZylDirectXInputExtension::getAuthor() const
{
    return "Halvern Inc";
}
const char* ZylDirectXInputExtension::getName() const
{
    return "ZylDirectXInput";
}

void ZylDirectXInputLibrary_Initialize(ZylEngine::Core& core)
{
    // The extension is needed only during this call; afterwards the manager is reached as a
    // service of the core.
    RefPointer<ZylDirectXInputExtension> extension(new ZylDirectXInputExtension);
    extension->initialize(core, ZylEngine::Tools::ValueMap());
}

} // namespace ZylDirectXInput

// C linkage keeps the exported name unmangled, so it can be looked up by this exact name in the
// shared library.
extern "C" ZylEngine::Base::Extension* ZylCreatePlugin()
{
    return new ZylDirectXInput::ZylDirectXInputExtension;
}
