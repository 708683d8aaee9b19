/*
 * Draws through a Direct3D 9 device and keeps it usable across resizes, mode changes and device
 * loss. The constructor gets the Direct3D object; open makes the window and the device, or resets
 * a device that exists. A frame runs begin, the draw calls, end and present, while update pumps
 * the window and, as long as mDeviceLost is set, retries the reset. Around a reset, resetDevice
 * releases what would block it and restoreDeviceObjects brings it back, with messages for other
 * holders. Closing gives up the Direct3D object too, so open throws afterwards.
 */
#include "ZylD3D9Renderer/D3D9Renderer.h"

#include <cmath>
#include <cstring>
#include <filesystem>

#include "ZylD3D9/D3DX9.h"
#include "ZylD3D9Renderer/D3D9Buffers.h"
#include "ZylD3D9Renderer/D3D9Mapper.h"
#include "ZylD3D9Renderer/D3D9States.h"
#include "ZylD3D9Renderer/D3D9Texture.h"
#include "ZylD3D9Renderer/HLSLProgram.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Math/MathFunctions.h"
#include "ZylEngine/Platform/Guid.h"
#include "ZylEngine/Platform/System.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Services/ThreadPool.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylGraphics/Render/BufferManager.h"
#include "ZylGraphics/Service/GraphicsService.h"

using namespace ZylGraphics;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace ZylD3D9Renderer {

namespace {

template <class T>
void releaseAndClear(T*& object)
{
    if (object) {
        object->Release();
        object = nullptr;
    }
}

// Without a core the result is null, the dynamic_cast at the callers keeps it null, and the step
// that needed the service is skipped.
ZylEngine::Base::Service* findService(const char* name)
{
    ZylEngine::Core* core = ZylEngine::Core::GetPointer();
    return core ? core->findService(name) : nullptr;
}

void logEvent(const std::string& text)
{
    if (auto* log = dynamic_cast<ZylEngine::Services::LogService*>(findService("LogService")))
        log->write(text, ZylEngine::Services::Event, "", "", "");
}

void broadcast(const std::string& name, const ValueMap& values = ValueMap())
{
    if (auto* messages = dynamic_cast<ZylEngine::Services::MessageService*>(findService("MessageService")))
        messages->broadcastMessage(name, values);
}

D3D9Texture* asD3D9(Texture* texture) { return dynamic_cast<D3D9Texture*>(texture); }

/// Clears a flag when the scope ends, whichever way it ends.
class FlagGuard {
public:
    // Sets the flag itself, so no separate assignment is needed. Guards on one flag must not be
    // nested: the inner one would clear it while the outer still runs.
    explicit FlagGuard(bool& flag) : mFlag(flag) { mFlag = true; }
    ~FlagGuard() { mFlag = false; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

private:
    bool& mFlag;
};

/// A system-memory surface locked for reading; unlocked and released on every path.
struct LockedSurface {
    IDirect3DSurface9* surface = nullptr;
    D3DLOCKED_RECT locked{};
    // Set by the user of the struct after a successful LockRect; left false, the destructor
    // releases the surface without an unlock.
    bool isLocked = false;
    ~LockedSurface()
    {
        if (isLocked)
            surface->UnlockRect();
        releaseAndClear(surface);
    }
};

} // namespace

// ---- Construction ----

D3D9Renderer::D3D9Renderer()
{
    mDirect3D = Direct3DCreate9(D3D_SDK_VERSION);
    if (!mDirect3D)
        throw ZylEngine::Exception("Unable to create D3D9 object");
    // Registers this renderer's classes under the general names "Texture" and "Program", so code
    // that asks by name, as setCursor does, can get Direct3D 9 objects. Without the service the
    // registration is skipped.
    if (auto* factory = dynamic_cast<ZylEngine::Services::ClassFactory*>(findService("ClassFactory"))) {
        // Registered with their typed creators, which the resource manager needs to make them.
        factory->addObjectFactory(
            "Texture", "RefCounted,Resource", &D3D9Texture::factory,
            [](const ValueMap& values) -> ZylEngine::Base::RefCounted* {
                return static_cast<Texture*>(D3D9Texture::factory(values));
            },
            "", ValueMap());
        factory->addObjectFactory(
            "Program", "RefCounted,Resource", &HLSLProgram::factory,
            [](const ValueMap& values) -> ZylEngine::Base::RefCounted* {
                return static_cast<Program*>(HLSLProgram::factory(values));
            },
            "", ValueMap());
    }
}

D3D9Renderer::~D3D9Renderer() { close(); }

void* D3D9Renderer::factory(const ValueMap&) { return new D3D9Renderer(); }

VertexBuffer* D3D9Renderer::createVertexBuffer() { return new D3D9VertexBuffer(mDevice); }
IndexBuffer* D3D9Renderer::createIndexBuffer() { return new D3D9IndexBuffer(mDevice); }
VertexDeclaration* D3D9Renderer::createVertexDeclaration() { return new D3D9VertexDeclaration(mDevice); }
Program* D3D9Renderer::createProgram() { return new HLSLProgram(this, mDevice); }
Texture* D3D9Renderer::createTexture() { return new D3D9Texture(mDirect3D, mDevice); }
DepthBuffer* D3D9Renderer::createDepthBuffer() { return new D3D9DepthBuffer(mDirect3D, mDevice); }
RenderState* D3D9Renderer::createRenderState() { return new D3D9RenderState(); }
SamplerState* D3D9Renderer::createSamplerState() { return new D3D9SamplerState(); }

// ---- Opening, closing, capabilities ----

void D3D9Renderer::open(const DisplayMode& mode, const std::string& title, void* icon, bool createWindow,
                        const ZylEngine::Math::Vector2& position, bool centre, bool last)
{
    if (!mDirect3D)
        throw ZylEngine::Exception("Unable to create D3D9 object");
    if (!mReopening && createWindow)
        mWindow.create(mode.width, mode.height, mode.fullscreen, title, icon, position, centre);
    else
        mWindow.reconfigure(mode, position, last);
    // Read before the base class receives the new mode, as keepDisplayMode needs the old one if
    // the device refuses.
    const DisplayMode previous = getDisplayMode();
    Renderer::open(mode, title, icon, createWindow, position, centre, last);
    DisplayMode applied = mode;
    if (mDevice) {
        // Mended: a reset the device refused (a default-pool object or a reference on the back
        // buffer still held somewhere) left this handler, and with it the frame, with an
        // exception that ended the program. Nothing of the device changes when it refuses: the
        // renderer keeps the mode it had, says so, and the window is given that size back.
        try {
            // False means the device is lost rather than the mode refused: the new mode stays in
            // force and update finishes the reset later.
            if (!resetDevice())
                mDeviceLost = true;
        } catch (const ZylEngine::Exception& error) {
            keepDisplayMode(previous, mode, error.what(), title, icon, position, centre, last);
            applied = previous;
        }
    } else {
        createDevice();
    }
    setupQuadBuffer();
    // The device reports the highest vertex shader profile it supports. Whole names are compared,
    // so one outside these four leaves ShaderProfileNone.
    const char* profile = D3DXGetVertexShaderProfile(mDevice);
    mShaderProfile = ShaderProfileNone;
    if (profile) {
        const std::string text = profile;
        if (text == "vs_1_1")
            mShaderProfile = ShaderProfile1_1;
        else if (text == "vs_2_0")
            mShaderProfile = ShaderProfile2_0;
        else if (text == "vs_2_a")
            mShaderProfile = ShaderProfile2_a;
        else if (text == "vs_3_0")
            mShaderProfile = ShaderProfile3_0;
    }
    ZylEngine::Platform::setClipboardHandle(mWindow.getHandle());
    // Sent for mode changes without a new window, with the size in force: after a refused change
    // from 800 x 600 to 1024 x 768, listeners get 800 x 600.
    if (!createWindow) {
        ValueMap values;
        values["width"] = Variant(int(applied.width));
        values["height"] = Variant(int(applied.height));
        broadcast("Window.OnResized", values);
    }
}

// Undoes a mode the device refused. The base class gets the previous mode back, the present
// parameters follow it, and the objects resetDevice had released are restored on the device, which
// still has its old mode. The message at the end carries both sizes and the reason.
void D3D9Renderer::keepDisplayMode(const DisplayMode& previous, const DisplayMode& asked, const std::string& reason,
                                   const std::string& title, void* icon, const ZylEngine::Math::Vector2& position,
                                   bool centre, bool last)
{
    auto size = [](const DisplayMode& m) { return std::to_string(m.width) + " x " + std::to_string(m.height); };
    logEvent("The display mode " + size(asked) + " could not be applied (" + reason + "); the renderer keeps " +
             size(previous) + ".");
    // Calls the base class directly; the override would start another reset.
    Renderer::open(previous, title, icon, false, position, centre, last);
    setupPresentParameters(previous);
    try {
        restoreDeviceObjects();
    } catch (const ZylEngine::Exception& error) {
        logEvent(std::string("The device objects could not be restored after the refused display mode: ") +
                 error.what());
    }
    // The window goes back to the size the back buffer still has; that resize is not a new
    // request to the device.
    if (!previous.fullscreen && (asked.width != previous.width || asked.height != previous.height)) {
        // Noted before setSize so that it is in place when the resize event arrives. If 1024 x 768
        // was refused on an 800 x 600 device, the event for 800 x 600 matches in onWindowResized
        // and causes no reset.
        mKeptSize = {previous.width, previous.height};
        mWindow.setSize(ZylEngine::Math::Vector2(float(previous.width), float(previous.height)));
    }
    ValueMap values;
    values["width"] = Variant(int(asked.width));
    values["height"] = Variant(int(asked.height));
    values["kept-width"] = Variant(int(previous.width));
    values["kept-height"] = Variant(int(previous.height));
    values["message"] = Variant(reason);
    broadcast("Renderer.OnDisplayModeKept", values);
}

// Turns a new client size into a device reset by way of open, with the other fields of the current
// mode unchanged. A resize that arrives while that open runs is dropped, as mReopening is set.
void D3D9Renderer::onWindowResized(int width, int height)
{
    if (mReopening)
        return;
    // The window given back the size of a mode that was kept: the device has that size already.
    const std::pair<int, int> kept = mKeptSize;
    // The note serves one event: cleared before the comparison, it cannot swallow a later resize
    // to the same size.
    mKeptSize = {0, 0};
    if (kept.first > 0 && kept.first == width && kept.second == height && getDisplayMode().width == width &&
        getDisplayMode().height == height)
        return;
    DisplayMode mode = getDisplayMode();
    mode.width = width;
    mode.height = height;
    // Mended: cleared by a guard, so one failed re-open does not disable resizing for good.
    FlagGuard reopening(mReopening);
    open(mode, "", nullptr, false, ZylEngine::Math::Vector2(0.0f, 0.0f), false, false);
}

// Creates the device on adapter 0 with hardware rendering, unless an adapter's description
// contains the text searched for below; then that adapter and the reference device type are taken.
void D3D9Renderer::createDevice()
{
    setupPresentParameters(getDisplayMode());
    UINT adapter = 0;
    D3DDEVTYPE type = D3DDEVTYPE_HAL;
    const UINT adapters = mDirect3D->GetAdapterCount();
    for (UINT i = 0; i < adapters; ++i) {
        D3DADAPTER_IDENTIFIER9 identifier{};
        mDirect3D->GetAdapterIdentifier(i, 0, &identifier);
        identifier.Description[sizeof identifier.Description - 1] = 0;
        if (std::strstr(identifier.Description, "PerfTool")) {
            adapter = i;
            type = D3DDEVTYPE_REF;
            break;
        }
    }
    // Vertex work on the GPU is preferred, then mixed, then on the CPU. The first device that can
    // be created is kept.
    const DWORD modes[] = {D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DCREATE_MIXED_VERTEXPROCESSING,
                           D3DCREATE_SOFTWARE_VERTEXPROCESSING};
    HWND window = mWindow.getHandle();
    for (DWORD flags : modes) {
        IDirect3DDevice9* device = nullptr;
        // D3DCREATE_FPU_PRESERVE keeps Direct3D from switching the thread's floating-point unit to
        // single precision, which could change the results of double arithmetic elsewhere in the
        // program.
        if (SUCCEEDED(mDirect3D->CreateDevice(adapter, type, window, flags | D3DCREATE_FPU_PRESERVE,
                                              &mPresentParameters, &device)) &&
            device) {
            mDevice = device;
            break;
        }
    }
    if (!mDevice)
        throw ZylEngine::Exception("Unable to create D3D9 device!");
    // Both calls add a reference that releaseDevice or resetDevice gives back. mBoundDepthSurface
    // is a plain alias without a reference of its own, so it has to be changed whenever the
    // surface behind it is released.
    mDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &mBackBuffer);
    mDevice->GetDepthStencilSurface(&mDepthStencilSurface);
    mBoundDepthSurface = mDepthStencilSurface;
    mDevice->GetDeviceCaps(&mDeviceCaps);
    setDefaultRenderStates();
}

// Describes the swap chain for both CreateDevice and Reset. It starts from zeros, so fields not
// set here mean none: multisampling, for example, stays off unless the check below succeeds.
void D3D9Renderer::setupPresentParameters(const DisplayMode& mode)
{
    const UINT interval = mode.fullscreen ? D3DPRESENT_INTERVAL_DEFAULT : D3DPRESENT_INTERVAL_IMMEDIATE;
    std::memset(&mPresentParameters, 0, sizeof mPresentParameters);
    // quality receives the number of levels, and levels count from 0: with 4 of them the best is
    // 3. An unsupported sample count leaves multisampling off instead of failing.
    if (mode.multisamples > 1) {
        DWORD quality = 0;
        if (SUCCEEDED(mDirect3D->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, !mode.fullscreen,
                                                            D3DMULTISAMPLE_TYPE(mode.multisamples), &quality)) &&
            quality != 0) {
            mPresentParameters.MultiSampleType = D3DMULTISAMPLE_TYPE(mode.multisamples);
            mPresentParameters.MultiSampleQuality = quality - 1;
        }
    }
    mPresentParameters.BackBufferCount = 1;
    mPresentParameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    mPresentParameters.hDeviceWindow = mWindow.getHandle();
    // Fullscreen waits for the vertical retrace, while a window presents at once.
    mPresentParameters.PresentationInterval = interval;
    mPresentParameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    mPresentParameters.EnableAutoDepthStencil = TRUE;
    mPresentParameters.FullScreen_RefreshRateInHz = getBestRefreshRate(mode);
    // The first depth format that fits is taken: 24 bits with stencil, or 24 without when the
    // former does not match the colour format; then 32, and 16 as a last resort without a check.
    if (SUCCEEDED(mDirect3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL,
                                               D3DRTYPE_SURFACE, D3DFMT_D24S8))) {
        mPresentParameters.AutoDepthStencilFormat =
            SUCCEEDED(mDirect3D->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8,
                                                        D3DFMT_D24S8))
                ? D3DFMT_D24S8
                : D3DFMT_D24X8;
    } else if (SUCCEEDED(mDirect3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL,
                                                      D3DRTYPE_SURFACE, D3DFMT_D32))) {
        mPresentParameters.AutoDepthStencilFormat = D3DFMT_D32;
    } else {
        mPresentParameters.AutoDepthStencilFormat = D3DFMT_D16;
    }
    mPresentParameters.BackBufferWidth = UINT(mode.width);
    mPresentParameters.BackBufferHeight = UINT(mode.height);
    mPresentParameters.Windowed = mode.fullscreen ? FALSE : TRUE;
}

// Highest rate the adapter lists for exactly this size: entries of 60, 75 and 120 Hz give 120. A
// size not listed gives 0, which leaves the rate to the driver; windowed mode requires 0.
unsigned D3D9Renderer::getBestRefreshRate(const DisplayMode& mode)
{
    if (!mode.fullscreen)
        return 0;
    unsigned best = 0;
    const UINT count = mDirect3D->GetAdapterModeCount(0, D3DFMT_X8R8G8B8);
    for (UINT i = 0; i < count; ++i) {
        D3DDISPLAYMODE adapterMode{};
        mDirect3D->EnumAdapterModes(0, D3DFMT_X8R8G8B8, i, &adapterMode);
        if (adapterMode.Width == UINT(mode.width) && adapterMode.Height == UINT(mode.height) &&
            adapterMode.RefreshRate > best)
            best = adapterMode.RefreshRate;
    }
    return best;
}

// A reset returns render states to Direct3D's defaults, so restoreDeviceObjects calls this again.
// Without the scissor test setClippingRectangle would have no effect, and without separate alpha
// blending the alpha channel would follow the colour's blend factors.
void D3D9Renderer::setDefaultRenderStates()
{
    mDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    mDevice->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    mDevice->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    mDevice->SetRenderState(D3DRS_DITHERENABLE, TRUE);
    mDevice->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, TRUE);
    mDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
}

void D3D9Renderer::close()
{
    mWindow.close();
    releaseDevice();
    ZylEngine::Platform::setClipboardHandle(nullptr);
}

// The surfaces go before the device they belong to. Pointers are cleared on release, so a second
// call does nothing; exceptions are swallowed because the destructor comes through here by way of
// close.
void D3D9Renderer::releaseDevice()
{
    try {
        releaseAndClear(mBackBuffer);
        releaseAndClear(mDepthStencilSurface);
        mBoundDepthSurface = nullptr;
        releaseAndClear(mDevice);
        releaseAndClear(mDirect3D);
    } catch (...) {
    }
}

// Formats with red first are exchanged for BGRA8, which D3D9Mapper can translate; RGB8 gains a
// fourth byte by it. Pixel data has to be converted to match, as setCursor does.
PixelFormat D3D9Renderer::getSuitableTextureFormat(PixelFormat format)
{
    switch (format) {
    case PixelFormat::Default:
    case PixelFormat::RGBA8:
    case PixelFormat::RGB8: return PixelFormat::BGRA8;
    default: return format;
    }
}

// Adds the adapter's sizes to the caller's list, leaving out those below 640 in width or 480 in
// height. The adapter lists a size once per refresh rate, so 1280 x 720 at 60 and 75 Hz yields one
// entry; sizes already in the list count as known too.
void D3D9Renderer::getDisplayModeList(std::vector<DisplayMode>& modes)
{
    if (!mDirect3D)
        return;
    const UINT count = mDirect3D->GetAdapterModeCount(0, D3DFMT_X8R8G8B8);
    for (UINT i = 0; i < count; ++i) {
        D3DDISPLAYMODE mode{};
        mDirect3D->EnumAdapterModes(0, D3DFMT_X8R8G8B8, i, &mode);
        if (mode.Width < 640u || mode.Height < 480u)
            continue;
        bool known = false;
        for (const DisplayMode& entry : modes)
            known = known || (UINT(entry.width) == mode.Width && UINT(entry.height) == mode.Height);
        if (!known)
            modes.push_back(DisplayMode(int32_t(mode.Width), int32_t(mode.Height), false, 0));
    }
}

bool D3D9Renderer::getMultiSampleSupported(int samples, bool fullscreen)
{
    // In Direct3D 9 a value of 1 names the nonmaskable mode rather than one sample, hence the
    // limit of 2.
    if (samples < 2 || !mDirect3D)
        return false;
    DWORD quality = 0;
    if (FAILED(mDirect3D->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, !fullscreen,
                                                     D3DMULTISAMPLE_TYPE(samples), &quality)))
        return false;
    return quality != 0;
}

bool D3D9Renderer::getNonPowerOf2TexturesSupported()
{
    if (getNonPowerOf2TexturesDisabled() || !mDirect3D)
        return false;
    D3DCAPS9 caps{};
    mDirect3D->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps);
    // Both bits state restrictions, so support means neither is set. Hardware that allows other
    // sizes under conditions also sets the first bit and counts as unsupported.
    return (caps.TextureCaps & (D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY)) == 0;
}

bool D3D9Renderer::getCompressedTextureSupport(PixelFormat format)
{
    if (!mDevice || !mDirect3D)
        return false;
    D3DDISPLAYMODE mode{};
    mDevice->GetDisplayMode(0, &mode);
    return SUCCEEDED(mDirect3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, mode.Format, 0, D3DRTYPE_TEXTURE,
                                                  D3D9Mapper::getD3DFormat(format)));
}

std::string D3D9Renderer::getDeviceName()
{
    if (!mDirect3D)
        return std::string();
    D3DADAPTER_IDENTIFIER9 identifier{};
    mDirect3D->GetAdapterIdentifier(0, 0, &identifier);
    identifier.Description[sizeof identifier.Description - 1] = 0;
    return identifier.Description;
}

// A level outside 1 to the device's maximum turns the feature off rather than being cut to the
// maximum: with a limit of 16, a request of 32 gives 1. mAnisotropyEnabled is on from level 2.
void D3D9Renderer::setAnisotropyLevel(int level)
{
    if (level < 1 || level > int(mDeviceCaps.MaxAnisotropy))
        level = 1;
    if (mDevice)
        for (DWORD sampler = 0; sampler < 8; ++sampler)
            mDevice->SetSamplerState(sampler, D3DSAMP_MAXANISOTROPY, DWORD(level));
    mAnisotropyEnabled = level > 1;
}

// ---- Frame and draw state ----

void D3D9Renderer::begin()
{
    Renderer::begin();
    mDevice->BeginScene();
}

void D3D9Renderer::end()
{
    Renderer::end();
    mDevice->EndScene();
}

void D3D9Renderer::present()
{
    // The loss is just noted here; update attempts the reset.
    if (mDevice->Present(nullptr, nullptr, nullptr, nullptr) == D3DERR_DEVICELOST)
        mDeviceLost = true;
}

void D3D9Renderer::clear(int flags)
{
    DWORD d3dFlags = 0;
    if (flags & ClearColor)
        d3dFlags |= D3DCLEAR_TARGET;
    if (flags & ClearStencil)
        d3dFlags |= D3DCLEAR_STENCIL;
    if (flags & ClearDepth)
        d3dFlags |= D3DCLEAR_ZBUFFER;
    // Mended: a depth surface without stencil bits makes a clear that asks for stencil fail as a
    // whole, so the stencil flag is dropped for such a surface.
    if (d3dFlags & D3DCLEAR_STENCIL) {
        D3DSURFACE_DESC description{};
        if (!mBoundDepthSurface || FAILED(mBoundDepthSurface->GetDesc(&description)) ||
            !D3D9Mapper::hasStencil(description.Format))
            d3dFlags &= ~D3DCLEAR_STENCIL;
    }
    // Reached, for example, when stencil alone was asked for and the bound surface has none.
    if (!d3dFlags)
        return;
    // Mended: channels are clamped to 0..1 before packing, so out-of-range colours no longer wrap.
    auto channel = [](float value) { return DWORD(int(ZylEngine::Math::clamp(value, 0.0f, 1.0f, 0.0f) * 255.0f)) & 0xFF; };
    // Packed as alpha, red, green, blue from the highest byte down. The product is truncated: 0.5
    // becomes 127, or 0x7F.
    const D3DCOLOR colour = channel(mClearColor.a) << 24 | channel(mClearColor.r) << 16 | channel(mClearColor.g) << 8 |
                            channel(mClearColor.b);
    mDevice->Clear(0, nullptr, d3dFlags, colour, 1.0f, 0);
}

// Draws with the buffers, declaration and program bound beforehand. The draw call goes to
// renderPasses as a lambda that captures by reference, so it must not be kept beyond this method.
void D3D9Renderer::render(const RenderOp& op)
{
    int primitives = 0;
    const D3DPRIMITIVETYPE type = D3D9Mapper::getPrimitiveType(int(op.primitiveType),
                                                               op.indexed ? op.indexCount : op.vertexCount, primitives);
    renderPasses(op, [&] {
        // The base vertex is 0, so indices count from the start of the vertex buffer; vertexStart
        // and vertexCount name the range they reach, not an offset. With 4 vertices from 8 on, the
        // indices run from 8 to 11.
        if (op.indexed)
            mDevice->DrawIndexedPrimitive(type, 0, UINT(op.vertexStart), UINT(op.vertexCount), UINT(op.indexStart),
                                          UINT(primitives));
        else
            mDevice->DrawPrimitive(type, UINT(op.vertexStart), UINT(primitives));
    });
}

// Fractions are cut off, and depth keeps the full range 0 to 1. Binding a render target resets the
// viewport in Direct3D 9, so this call comes after setRenderTarget.
void D3D9Renderer::setCamera(const ZylEngine::Math::Rectangle& rectangle)
{
    D3DVIEWPORT9 viewport{DWORD(int(rectangle.left)), DWORD(int(rectangle.top)), DWORD(int(rectangle.getWidth())),
                          DWORD(int(rectangle.getHeight())), 0.0f, 1.0f};
    mDevice->SetViewport(&viewport);
}

void D3D9Renderer::setClippingRectangle(const ZylEngine::Math::Rectangle& rectangle)
{
    const RECT rect{LONG(rectangle.left), LONG(rectangle.top), LONG(rectangle.right), LONG(rectangle.bottom)};
    mDevice->SetScissorRect(&rect);
}

// Loads a linear ramp scaled by the brightness: at 1.0 entry 128 is 32767 and the last entry
// 65279; at 0.5 entry 128 is 16383.
void D3D9Renderer::setBrightness(float brightness)
{
    const float b = ZylEngine::Math::clamp(brightness, 0.0f, 1.0f, 0.0f);
    const float scale = b * 65535.0f;
    D3DGAMMARAMP ramp{};
    for (int i = 0; i < 256; ++i) {
        const WORD value = WORD(unsigned(float(i) * 0.00390625f * scale));
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = value;
    }
    mDevice->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &ramp);
}

// getD3DDeclaration builds on demand, so this call may create the device object and may throw.
// Null or a declaration of another class unbinds the current one.
void D3D9Renderer::setVertexDeclaration(VertexDeclaration* declaration)
{
    auto* d3d = dynamic_cast<D3D9VertexDeclaration*>(declaration);
    mDevice->SetVertexDeclaration(d3d ? d3d->getD3DDeclaration() : nullptr);
}

void D3D9Renderer::setVertexBuffer(VertexBuffer* buffer)
{
    auto* d3d = dynamic_cast<D3D9VertexBuffer*>(buffer);
    if (d3d)
        mDevice->SetStreamSource(0, d3d->getD3DVertexBuffer(), 0, d3d->getVertexSize());
    else
        mDevice->SetStreamSource(0, nullptr, 0, 0);
}

void D3D9Renderer::setInstanceBuffer(VertexBuffer* buffer)
{
    auto* d3d = dynamic_cast<D3D9VertexBuffer*>(buffer);
    if (d3d)
        mDevice->SetStreamSource(1, d3d->getD3DVertexBuffer(), 0, d3d->getVertexSize());
    else
        mDevice->SetStreamSource(1, nullptr, 0, 0);
}

// Tells Direct3D to repeat the indexed geometry of stream 0 count times and to step stream 1 once
// per repetition: with 50, one draw call yields 50 copies. The setting lasts until changed, so a
// count below 1 is passed before ordinary draws.
void D3D9Renderer::setInstanceCount(int count)
{
    if (count < 1) {
        mDevice->SetStreamSourceFreq(0, 1);
        mDevice->SetStreamSourceFreq(1, 1);
    } else {
        mDevice->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA | UINT(count));
        mDevice->SetStreamSourceFreq(1, D3DSTREAMSOURCE_INSTANCEDATA | 1u);
    }
}

void D3D9Renderer::setIndexBuffer(IndexBuffer* buffer)
{
    auto* d3d = dynamic_cast<D3D9IndexBuffer*>(buffer);
    mDevice->SetIndices(d3d ? d3d->getD3DIndexBuffer() : nullptr);
}

// Null brings back the device's own depth surface rather than switching depth off. The bound
// surface is remembered because clear asks for its format.
void D3D9Renderer::setDepthBuffer(DepthBuffer* buffer)
{
    auto* d3d = dynamic_cast<D3D9DepthBuffer*>(buffer);
    mBoundDepthSurface = d3d ? d3d->getSurface() : mDepthStencilSurface;
    mDevice->SetDepthStencilSurface(mBoundDepthSurface);
}

void D3D9Renderer::setRenderTarget(int index, Texture* texture, int level, bool resetOthers)
{
    // Mended: the table has four entries; another index used to write past it.
    if (index < 0 || index >= MaxRenderTargets)
        throw ZylEngine::Exception("Invalid render target index " + std::to_string(index));
    Renderer::setRenderTarget(index, texture, level, false);
    if (texture) {
        D3D9Texture* d3d = asD3D9(texture);
        mDevice->SetRenderTarget(DWORD(index), d3d ? d3d->getSurface(level) : nullptr);
    } else {
        // Target 0 must not be empty in Direct3D 9, so it falls back to the back buffer; the
        // others are unbound.
        mDevice->SetRenderTarget(DWORD(index), index == 0 ? mBackBuffer : nullptr);
    }
    // With index 2, target 0 returns to the back buffer while 1 and 3 are unbound. Passing false
    // keeps the recursion one level deep.
    if (resetOthers)
        for (int i = 0; i < MaxRenderTargets; ++i)
            if (i != index)
                setRenderTarget(i, nullptr, 0, false);
}

void D3D9Renderer::setRenderState(RenderState* state)
{
    if (auto* d3d = dynamic_cast<D3D9RenderState*>(state))
        d3d->apply(mDevice, getMirrorMode());
}

void D3D9Renderer::setProgram(Program* program)
{
    auto* hlsl = dynamic_cast<HLSLProgram*>(program);
    mDevice->SetVertexShader(hlsl ? hlsl->getVertexShader() : nullptr);
    mDevice->SetPixelShader(hlsl ? hlsl->getPixelShader() : nullptr);
}

// Copies the whole surface, as Direct3D 9 demands for depth, and such a copy is not allowed
// between begin and end. Null or identical surfaces are skipped.
void D3D9Renderer::copyDirect(DepthBuffer* source, DepthBuffer* destination)
{
    auto* from = dynamic_cast<D3D9DepthBuffer*>(source);
    auto* to = dynamic_cast<D3D9DepthBuffer*>(destination);
    IDirect3DSurface9* a = from ? from->getSurface() : nullptr;
    IDirect3DSurface9* b = to ? to->getSurface() : nullptr;
    if (a && b && a != b)
        mDevice->StretchRect(a, nullptr, b, nullptr, D3DTEXF_NONE);
}

// Null stands for the back buffer on either side, so two nulls name the same surface and nothing
// is copied. Different sizes are scaled without filtering.
void D3D9Renderer::copyDirect(Texture* source, Texture* destination)
{
    auto surfaceOf = [this](Texture* texture) -> IDirect3DSurface9* {
        if (!texture)
            return mBackBuffer;
        D3D9Texture* d3d = asD3D9(texture);
        return d3d ? d3d->getSurface(0) : nullptr;
    };
    IDirect3DSurface9* a = surfaceOf(source);
    IDirect3DSurface9* b = surfaceOf(destination);
    if (a && b && a != b)
        mDevice->StretchRect(a, nullptr, b, nullptr, D3DTEXF_NONE);
}

void D3D9Renderer::setStencilTest(const StencilTest& test)
{
    mDevice->SetRenderState(D3DRS_STENCILFUNC, D3D9Mapper::getCompareFunction(test.function));
    mDevice->SetRenderState(D3DRS_STENCILREF, DWORD(test.reference));
    mDevice->SetRenderState(D3DRS_STENCILMASK, DWORD(test.mask));
    mDevice->SetRenderState(D3DRS_STENCILWRITEMASK, DWORD(test.writeMask));
    mDevice->SetRenderState(D3DRS_STENCILFAIL, D3D9Mapper::getStencilOperation(int(test.depthFailOp)));
    mDevice->SetRenderState(D3DRS_STENCILPASS, D3D9Mapper::getStencilOperation(int(test.passOp)));
    mDevice->SetRenderState(D3DRS_STENCILZFAIL, D3D9Mapper::getStencilOperation(int(test.failOp)));
}

// The values given to setStencilTest take effect while this is on.
void D3D9Renderer::setStencilEnabled(bool enabled) { mDevice->SetRenderState(D3DRS_STENCILENABLE, enabled); }

// ---- Cursor ----

void D3D9Renderer::setCursorVisible(bool visible)
{
    if (mDevice)
        mDevice->ShowCursor(visible);
}

void D3D9Renderer::setHardwareCursorPosition(int x, int y)
{
    if (mDevice)
        mDevice->SetCursorPosition(x, y, 0);
}

void D3D9Renderer::setCursor(int hotX, int hotY, Image& image)
{
    // Works on a copy, so the caller's image keeps its format. SetCursorProperties demands an
    // A8R8G8B8 surface, which is what BGRA8 maps to.
    Image copy(image);
    copy.convert(getSuitableTextureFormat(PixelFormat::RGBA8));
    auto* resources = dynamic_cast<ZylEngine::Services::ResourceManager*>(findService("ResourceManager"));
    if (!resources || !mDevice)
        return;
    ZylEngine::Tools::RefPointer<Texture> texture(dynamic_cast<Texture*>(resources->createResource("Texture", "Cursor")));
    auto* d3d = asD3D9(texture.get());
    if (!d3d)
        return;
    d3d->initialize(copy.getWidth(), copy.getHeight(), copy.getDepth(), 0, copy.getFormat(), Texture::TextureType2D);
    d3d->upload(copy, true);
    mDevice->SetCursorProperties(UINT(hotX), UINT(hotY), d3d->getSurface(0));
}

// ---- Device loss ----

void D3D9Renderer::update(float)
{
    mWindow.pump();
    if (!mDeviceLost || !mDevice)
        return;
    // While the device reports this it cannot be reset yet; another result lets the reset be
    // tried.
    if (mDevice->TestCooperativeLevel() == D3DERR_DEVICELOST)
        return;
    // Mended: a failed reset is logged and tried again next frame instead of leaving the frame
    // loop with an exception; the flag stays set until a reset has gone through.
    try {
        if (resetDevice())
            mDeviceLost = false;
    } catch (const ZylEngine::Exception& error) {
        logEvent(error.what());
    }
}

// Direct3D refuses a reset while default-pool objects or references to the back buffer exist, so
// the holders let go in turn: buffers, resources, unlisted textures, listeners to the message, and
// last the renderer's own surfaces. Returns false when the device is lost and throws when it
// refuses for another reason; what was released then stays so until restoreDeviceObjects runs.
bool D3D9Renderer::resetDevice()
{
    setupPresentParameters(getDisplayMode());
    if (BufferManager* buffers = BufferManager::GetPointer())
        buffers->releaseResources();
    auto* resources = dynamic_cast<ZylEngine::Services::ResourceManager*>(findService("ResourceManager"));
    if (resources)
        resources->releaseResources();
    D3D9Texture::releaseUnlisted(mDevice);
    broadcast("Renderer.OnReleaseBuffers");
    releaseAndClear(mDepthStencilSurface);
    mBoundDepthSurface = nullptr;
    // Mended: the back buffer is released exactly once and dropped either way, so a retry cannot
    // release another holder's reference; a reset after an earlier failure finds it already gone.
    if (mBackBuffer) {
        // Release returns the count that remains; above 0 another holder still has the back buffer
        // and Reset would fail.
        const ULONG left = mBackBuffer->Release();
        mBackBuffer = nullptr;
        if (left != 0)
            throw ZylEngine::Exception("Could not release Back Buffer.");
    }
    // Mended: a device that stays lost is not waited for here (that hung the program while its
    // fullscreen window was in the background); the caller keeps the lost flag and tries again.
    const HRESULT result = mDevice->Reset(&mPresentParameters);
    if (result == D3DERR_DEVICELOST) {
        mDeviceLost = true;
        return false;
    }
    if (FAILED(result))
        throw ZylEngine::Exception("Unable to reset Direct3D9 display mode");
    restoreDeviceObjects();
    return true;
}

// Serves both a successful reset and a refused one. The null checks keep a surface that is still
// held from being fetched again, which would leak a reference.
void D3D9Renderer::restoreDeviceObjects()
{
    if (!mBackBuffer)
        mDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &mBackBuffer);
    if (!mDepthStencilSurface)
        mDevice->GetDepthStencilSurface(&mDepthStencilSurface);
    mBoundDepthSurface = mDepthStencilSurface;
    setDefaultRenderStates();
    if (BufferManager* buffers = BufferManager::GetPointer())
        buffers->restoreResources();
    if (auto* resources = dynamic_cast<ZylEngine::Services::ResourceManager*>(findService("ResourceManager")))
        resources->restoreResources();
    D3D9Texture::restoreUnlisted(mDevice);
    if (auto* service = dynamic_cast<GraphicsService*>(findService("GraphicsService")))
        service->setupCursor();
    // Sent last, so listeners find buffers and resources restored when they rebuild their own.
    broadcast("Renderer.OnRestoreBuffers");
}

// ---- Screenshots and read-back ----

void SaveScreenshotTask::run()
{
    mImage.setAlpha(1.0f);
    mImage.save(mFileName);
}

void D3D9Renderer::saveScreenshot(const std::string& path, bool inBackground)
{
    std::string folder, file;
    ZylEngine::Tools::SplitPath(path, folder, file, '/');
    std::string fileName = path;
    // Mended: a path with an extension is a file; only a bare name is a folder for a new name.
    const bool hasExtension = file.find('.') != std::string::npos;
    // "shots" becomes "shots/" plus a generated name and ".png", while "a.png" and "shots/a" are
    // used as they are.
    if (folder.empty() && !hasExtension)
        fileName = path + "/" + ZylEngine::Platform::Guid::generateString() + ".png";

    D3DSURFACE_DESC description{};
    if (!mBackBuffer || FAILED(mBackBuffer->GetDesc(&description))) {
        logEvent("Error Saving Screenshot: Could not get render target description.");
        return;
    }
    LockedSurface copy;
    // GetRenderTargetData requires a system-memory surface of the same size and format as its
    // source.
    if (FAILED(mDevice->CreateOffscreenPlainSurface(description.Width, description.Height, description.Format,
                                                    D3DPOOL_SYSTEMMEM, &copy.surface, nullptr)) ||
        !copy.surface) {
        copy.surface = nullptr;
        logEvent("Error Saving Screenshot: Could not create offscreen Surface.");
        return;
    }
    // Mended: a multisampled back buffer cannot be read back directly; it is resolved into a
    // plain target first.
    IDirect3DSurface9* source = mBackBuffer;
    IDirect3DSurface9* resolved = nullptr;
    if (description.MultiSampleType != D3DMULTISAMPLE_NONE) {
        if (SUCCEEDED(mDevice->CreateRenderTarget(description.Width, description.Height, description.Format,
                                                  D3DMULTISAMPLE_NONE, 0, FALSE, &resolved, nullptr)) &&
            resolved && SUCCEEDED(mDevice->StretchRect(mBackBuffer, nullptr, resolved, nullptr, D3DTEXF_NONE)))
            source = resolved;
    }
    // If resolving failed, source is still the multisampled back buffer and this call reports the
    // error. A lost device counts as a failure without being asked.
    const HRESULT copied = mDeviceLost ? D3DERR_DEVICELOST : mDevice->GetRenderTargetData(source, copy.surface);
    releaseAndClear(resolved);
    if (FAILED(copied)) {
        logEvent("Error Saving Screenshot: Could not get render target data.");
        return;
    }
    if (FAILED(copy.surface->LockRect(&copy.locked, nullptr, D3DLOCK_READONLY)) || !copy.locked.pBits) {
        logEvent("Error Saving Screenshot: Could not lock target");
        return;
    }
    copy.isLocked = true;
    const std::filesystem::path target(fileName);
    if (target.has_parent_path()) {
        std::error_code ignored;
        std::filesystem::create_directories(target.parent_path(), ignored);
    }
    if (inBackground) {
        ZylEngine::Tools::RefPointer<SaveScreenshotTask> task(new SaveScreenshotTask());
        // The lock ends with this method, possibly before the pool runs the task, so the task must
        // not rely on pBits after this call. The pitch is passed because rows may be padded.
        task->setImage(copy.locked.pBits, int(description.Width), int(description.Height), PixelFormat::BGRA8,
                       copy.locked.Pitch);
        task->setFileName(fileName);
        // Without a thread pool the task runs right here and the caller waits for it.
        if (auto* pool = dynamic_cast<ZylEngine::Services::ThreadPool*>(findService("ThreadPool")))
            pool->addTask(task.get(), ZylEngine::Base::TaskPriorityBackground);
        else
            task->run();
    } else {
        Image image;
        image.setData(copy.locked.pBits, int(description.Width), int(description.Height), 1, PixelFormat::BGRA8,
                      copy.locked.Pitch);
        // Mended: the back buffer's fourth byte is undefined; both forms save opaque pixels.
        image.setAlpha(1.0f);
        image.save(fileName);
    }
}

// Reads level 0 of a render texture by way of a system-memory texture with one level. A step runs
// when those before it have succeeded, so the image is written after a complete success and
// otherwise keeps its contents.
void D3D9Renderer::getRenderTextureData(Texture* texture, Image& image)
{
    D3D9Texture* source = asD3D9(texture);
    if (!source || !mDevice) {
        logEvent("Failed to get Render Texture Data.");
        return;
    }
    IDirect3DTexture9* system = nullptr;
    LockedSurface copy;
    D3DXCreateTexture(mDevice, UINT(texture->getWidth()), UINT(texture->getHeight()), 1, 0,
                      D3D9Mapper::getD3DFormat(texture->getFormat()), D3DPOOL_SYSTEMMEM, &system);
    bool ok = system && SUCCEEDED(system->GetSurfaceLevel(0, &copy.surface)) && copy.surface;
    ok = ok && source->getSurface(0) && !mDeviceLost &&
         SUCCEEDED(mDevice->GetRenderTargetData(source->getSurface(0), copy.surface));
    // Mended: a failed lock is reported as well instead of leaving the image silently unchanged.
    ok = ok && SUCCEEDED(copy.surface->LockRect(&copy.locked, nullptr, D3DLOCK_READONLY)) && copy.locked.pBits;
    if (ok) {
        copy.isLocked = true;
        image.setData(copy.locked.pBits, texture->getWidth(), texture->getHeight(), 1, texture->getFormat(),
                      copy.locked.Pitch);
    } else {
        logEvent("Failed to get Render Texture Data.");
    }
    // Unlocked and released by hand, so the level surface is let go before the texture it belongs
    // to; the guard then finds null and does nothing. It still serves if setData throws.
    if (copy.isLocked) {
        copy.surface->UnlockRect();
        copy.isLocked = false;
    }
    releaseAndClear(copy.surface);
    releaseAndClear(system);
}

} // namespace ZylD3D9Renderer
