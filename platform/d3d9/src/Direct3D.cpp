/*
 * Implements the entry object of a Direct3D 9 layer that runs on OpenGL and SDL, or on a recording
 * backend with no GL. Direct3DCreate9 takes the backend, fault script and log last stored by
 * setBackend and hands them to createDirect3D, which builds the object and must get a successful
 * start() before returning it. start() fills the adapter list and limits that the query methods
 * answer from, and CreateDevice combines the same data with a GL backend and a swap chain. A fault
 * script can override many of these answers, and most calls leave a text line with their arguments
 * and result in the log.
 */
#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "GLBackend.h"
#include "Internal.h"

// The ids are compared as whole values in findInterface. Each one differs from the others in both
// its first word and its last byte, which carry the same running number, so a new interface needs
// the next number in both places.
const IID IID_IUnknown = {0x5a590001, 0, 0, {0x5a, 0x79, 0x6c, 0x44, 0x33, 0x44, 0x39, 0x01}};
const IID IID_IDirect3D9 = {0x5a590002, 0, 0, {0x5a, 0x79, 0x6c, 0x44, 0x33, 0x44, 0x39, 0x02}};
const IID IID_IDirect3DDevice9 = {0x5a590003, 0, 0, {0x5a, 0x79, 0x6c, 0x44, 0x33, 0x44, 0x39, 0x03}};
const IID IID_IDirect3DResource9 = {0x5a590004, 0, 0, {0x5a, 0x79, 0x6c, 0x44, 0x33, 0x44, 0x39, 0x04}};
const IID IID_IDirect3DBaseTexture9 = {0x5a590005, 0, 0, {0x5a, 0x79, 0x6c, 0x44, 0x33, 0x44, 0x39, 0x05}};
const IID IID_IDirect3DTexture9 = {0x5a590006, 0, 0, {0x5a, 0x79, 0x6c, 0x44, 0x33, 0x44, 0x39, 0x06}};
const IID IID_IDirect3DVolumeTexture9 = {0x5a590007, 0, 0, {0x5a, 0x79, 0x6c, 0x44, 0x33, 0x44, 0x39, 0x07}};
const IID IID_IDirect3DCubeTexture9 = {0x5a590008, 0, 0, {0x5a, 0x79, 0x6c, 0x44, 0x33, 0x44, 0x39, 0x08}};
const IID IID_IDirect3DSurface9 = {0x5a590009, 0, 0, {0x5a, 0x79, 0x6c, 0x44, 0x33, 0x44, 0x39, 0x09}};
const IID IID_IDirect3DVertexBuffer9 = {0x5a59000a, 0, 0, {0x5a, 0x79, 0x6c, 0x44, 0x33, 0x44, 0x39, 0x0a}};
const IID IID_IDirect3DIndexBuffer9 = {0x5a59000b, 0, 0, {0x5a, 0x79, 0x6c, 0x44, 0x33, 0x44, 0x39, 0x0b}};

namespace ZylD3D9 {

namespace {

// Process-wide settings for the next Direct3DCreate9 call. The mutex guards the three members
// below it, so read or write them only while holding it. Until setBackend is called they mean
// OpenGL with no script and no log.
struct BackendChoice {
  std::mutex mutex;
  Backend backend = Backend::OpenGL;
  std::shared_ptr<FaultScript> script;
  std::shared_ptr<CallLog> log;
};

// The function-local static is built on first use, so setBackend also works when called from
// another file's static initialiser.
BackendChoice& choice() {
  static BackendChoice value;
  return value;
}

// A null script gives the built-in answers. With a script, Caps2, the texture caps and the
// anisotropy come from it, while the texture size still comes from the caller. GetDeviceCaps and
// CreateDevice both use this function, so a device is given the same caps that were reported
// before it existed.
D3DCAPS9 makeCaps(const FaultScript* script, int maxAnisotropy, int maxTextureSize, D3DDEVTYPE type, UINT adapter) {
  // Value-initialised, so each cap not set below reads as zero, meaning not supported.
  D3DCAPS9 caps{};
  caps.DeviceType = type;
  caps.AdapterOrdinal = adapter;
  caps.Caps2 = script ? script->caps2 : D3DCAPS2_CANAUTOGENMIPMAP;
  caps.TextureCaps = script ? script->textureCaps
                            : (D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_VOLUMEMAP);
  const DWORD filters = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MINFANISOTROPIC |
                        D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                        D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MAGFANISOTROPIC;
  caps.TextureFilterCaps = caps.CubeTextureFilterCaps = caps.VolumeTextureFilterCaps = filters;
  caps.MaxTextureWidth = caps.MaxTextureHeight = static_cast<DWORD>(maxTextureSize);
  caps.MaxVolumeExtent = 2048;
  caps.MaxAnisotropy = script ? script->maxAnisotropy : static_cast<DWORD>(maxAnisotropy);
  caps.MaxPrimitiveCount = 0xFFFFFF;
  caps.MaxVertexIndex = 0xFFFFFF;
  caps.MaxStreams = 4;
  caps.MaxStreamStride = 508;
  caps.VertexShaderVersion = D3DVS_VERSION(3, 0);
  caps.MaxVertexShaderConst = 256;
  caps.PixelShaderVersion = D3DPS_VERSION(3, 0);
  caps.NumSimultaneousRTs = 4;
  caps.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
  return caps;
}

}  // namespace

// Affects only Direct3D objects created afterwards; existing ones keep the backend, script and log
// they were constructed with.
void setBackend(Backend backend, std::shared_ptr<FaultScript> script, std::shared_ptr<CallLog> log) {
  BackendChoice& c = choice();
  std::lock_guard<std::mutex> lock(c.mutex);
  c.backend = backend;
  c.script = std::move(script);
  c.log = std::move(log);
}

Backend getBackend() {
  BackendChoice& c = choice();
  std::lock_guard<std::mutex> lock(c.mutex);
  return c.backend;
}

// Returns null when the script asks for creation to fail or when start() fails. The script is
// tested before it is moved into the object, since the local pointer is empty after the move.
IDirect3D9* createDirect3D(Backend backend, std::shared_ptr<FaultScript> script, std::shared_ptr<CallLog> log) {
  if (script && script->failCreateDirect3D) return nullptr;
  auto* direct3D = new Direct3D(backend, std::move(script), std::move(log));
  if (!direct3D->start()) {
    // The object is reference counted, so it is given up through Release rather than delete.
    direct3D->Release();
    return nullptr;
  }
  return direct3D;
}

// A null device is ignored here, and getDrawCallCount below answers 0 for one.
void injectDeviceLost(IDirect3DDevice9* device, int lostTests) {
  if (device) asDevice(device)->injectLoss(lostTests);
}

uint64_t getDrawCallCount(IDirect3DDevice9* device) { return device ? asDevice(device)->drawCalls() : 0; }

std::string hex(DWORD value) {
  // Sixteen characters are enough: the longest result is "0x", eight digits and the terminator, 11
  // in all. Digits are upper case and not padded, so 255 becomes 0xFF.
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

// These names end up in the log lines, so changing one changes what CallLog::find and
// CallLog::contains match.
std::string hresultText(HRESULT hr) {
  switch (hr) {
    case D3D_OK: return "D3D_OK";
    case D3DERR_DEVICELOST: return "D3DERR_DEVICELOST";
    case D3DERR_DEVICENOTRESET: return "D3DERR_DEVICENOTRESET";
    case D3DERR_NOTAVAILABLE: return "D3DERR_NOTAVAILABLE";
    case D3DERR_INVALIDCALL: return "D3DERR_INVALIDCALL";
    case D3DERR_OUTOFVIDEOMEMORY: return "D3DERR_OUTOFVIDEOMEMORY";
    case D3DERR_NOTFOUND: return "D3DERR_NOTFOUND";
    case E_FAIL: return "E_FAIL";
    // The cast to an unsigned type makes a failure code, which is negative as an HRESULT, print as
    // its plain eight hex digits.
    default: return hex(static_cast<DWORD>(hr));
  }
}

// ---- CallLog ----

void CallLog::add(std::string line) {
  std::lock_guard<std::mutex> lock(mMutex);
  mLines.push_back(std::move(line));
}

// Returns a copy made under the lock, so the caller can walk it while other threads go on adding
// lines.
std::vector<std::string> CallLog::lines() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mLines;
}

// Returns matching lines in the order they were logged. A line shorter than the prefix does not
// match, and an empty prefix matches every line.
std::vector<std::string> CallLog::find(const std::string& prefix) const {
  std::lock_guard<std::mutex> lock(mMutex);
  std::vector<std::string> found;
  for (const std::string& line : mLines)
    if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line);
  return found;
}

// Needs the whole line, result included, such as "GetAdapterCount() = 1"; use find to match only
// the start.
bool CallLog::contains(const std::string& line) const {
  std::lock_guard<std::mutex> lock(mMutex);
  return std::find(mLines.begin(), mLines.end(), line) != mLines.end();
}

void CallLog::clear() {
  std::lock_guard<std::mutex> lock(mMutex);
  mLines.clear();
}

// ---- Direct3D ----

Direct3D::Direct3D(Backend backend, std::shared_ptr<FaultScript> script, std::shared_ptr<CallLog> log)
    : mBackend(backend), mScript(std::move(script)), mLog(std::move(log)) {}

Direct3D::~Direct3D() = default;

// Must succeed before the object is used, because the adapter list and the GL limits are filled
// here. The recording backend returns early without touching GL or SDL, so its limits keep their
// initial values.
bool Direct3D::start() {
  if (mScript) mAdapters = mScript->adapters;
  if (mBackend == Backend::Recording) {
    // From here on a recording object always has a script, so the tests of mScript in the other
    // methods take the scripted branch.
    if (!mScript) mScript = std::make_shared<FaultScript>();
    if (mAdapters.empty() && mScript) mAdapters = mScript->adapters;
    return true;
  }
  GLLimits limits;
  // Fails only when the GL probe fails and SDL video is not running either. If video is up, a
  // failed probe is tolerated and the values left in limits are used.
  if (!probeGL(limits) && !SDL_WasInit(SDL_INIT_VIDEO)) return false;
  mMaxSamples = limits.maxSamples;
  mMaxAnisotropy = limits.maxAnisotropy;
  mMaxTextureSize = limits.maxTextureSize;
  if (!mScript) {
    FaultScript::Adapter adapter;
    adapter.description = "GL " + limits.renderer;
    // Drops any modes an Adapter starts out with, so the emptiness test below reflects only what
    // SDL reported.
    adapter.modes.clear();
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
      // SDL returns a negative count on error; the loop then does not run and the fixed list below
      // is used. Every mode is stored as X8R8G8B8, the one adapter format CheckDeviceFormat
      // accepts.
      const int count = SDL_GetNumDisplayModes(0);
      for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) == 0)
          adapter.modes.push_back({static_cast<UINT>(mode.w), static_cast<UINT>(mode.h),
                                   static_cast<UINT>(mode.refresh_rate), D3DFMT_X8R8G8B8});
      }
    }
    if (adapter.modes.empty())
      adapter.modes = {{640, 480, 60, D3DFMT_X8R8G8B8},   {800, 600, 60, D3DFMT_X8R8G8B8},
                       {1024, 768, 60, D3DFMT_X8R8G8B8},  {1280, 720, 60, D3DFMT_X8R8G8B8},
                       {1280, 1024, 60, D3DFMT_X8R8G8B8}, {1920, 1080, 60, D3DFMT_X8R8G8B8}};
    mAdapters = {adapter};
  }
  return true;
}

void* Direct3D::findInterface(REFIID riid) {
  // The cast matters because the result travels as a void pointer: it has to hold the address of
  // the IDirect3D9 part, which the caller will use it as.
  if (riid == IID_IDirect3D9) return static_cast<IDirect3D9*>(this);
  return ComObject::findInterface(riid);
}

UINT Direct3D::GetAdapterCount() {
  const UINT count = static_cast<UINT>(mAdapters.size());
  log("GetAdapterCount() = " + std::to_string(count));
  return count;
}

HRESULT Direct3D::GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) {
  HRESULT result = D3D_OK;
  if (!identifier || adapter >= mAdapters.size()) {
    result = D3DERR_INVALIDCALL;
  } else {
    // Clears the fields that are not filled in below, so the caller never reads leftover memory
    // from them.
    std::memset(identifier, 0, sizeof *identifier);
    std::snprintf(identifier->Description, sizeof identifier->Description, "%s",
                  mAdapters[adapter].description.c_str());
    std::snprintf(identifier->Driver, sizeof identifier->Driver, "%s", "ZylD3D9");
    // Device names count from one, so adapter 0 is DISPLAY1.
    std::snprintf(identifier->DeviceName, sizeof identifier->DeviceName, "DISPLAY%u", adapter + 1);
  }
  log("GetAdapterIdentifier(" + std::to_string(adapter) + ", " + std::to_string(flags) + ") = " + hresultText(result));
  return result;
}

// Counts only modes of the given format, the same filter EnumAdapterModes applies, so valid
// indices there run from 0 to this count minus one. An unknown adapter has 0 modes.
UINT Direct3D::GetAdapterModeCount(UINT adapter, D3DFORMAT format) {
  UINT count = 0;
  if (adapter < mAdapters.size())
    for (const D3DDISPLAYMODE& mode : mAdapters[adapter].modes)
      if (mode.Format == format) ++count;
  log("GetAdapterModeCount(" + std::to_string(adapter) + ", " + std::to_string(format) + ") = " +
      std::to_string(count));
  return count;
}

HRESULT Direct3D::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* displayMode) {
  HRESULT result = D3DERR_INVALIDCALL;
  if (displayMode && adapter < mAdapters.size()) {
    UINT seen = 0;
    for (const D3DDISPLAYMODE& mode : mAdapters[adapter].modes) {
      if (mode.Format != format) continue;
      // The index counts matching modes, not list positions. If the list held formats A, B, A,
      // asking for A with index 1 would skip B and return the third entry. When the index is too
      // large the output is left untouched.
      if (seen++ == index) {
        *displayMode = mode;
        result = D3D_OK;
        break;
      }
    }
  }
  log("EnumAdapterModes(" + std::to_string(adapter) + ", " + std::to_string(format) + ", " + std::to_string(index) +
      ") = " + hresultText(result));
  return result;
}

// Picks the desktop mode of SDL's display 0 when running on OpenGL with video up, otherwise the
// last mode in the adapter's list, and 1024x768 at 60 if that list is empty.
HRESULT Direct3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
  if (!mode || adapter >= mAdapters.size()) return D3DERR_INVALIDCALL;
  *mode = {1024, 768, 60, D3DFMT_X8R8G8B8};
  SDL_DisplayMode desktop;
  if (mBackend == Backend::OpenGL && SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &desktop) == 0)
    *mode = {static_cast<UINT>(desktop.w), static_cast<UINT>(desktop.h), static_cast<UINT>(desktop.refresh_rate),
             D3DFMT_X8R8G8B8};
  else if (!mAdapters[adapter].modes.empty())
    *mode = mAdapters[adapter].modes.back();
  // A scripted mode may carry another format, so the reported one is forced to the format
  // CheckDeviceFormat expects for the adapter.
  mode->Format = D3DFMT_X8R8G8B8;
  return D3D_OK;
}

HRESULT Direct3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                    D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) {
  HRESULT result = D3D_OK;
  if (adapter >= mAdapters.size() || adapterFormat != D3DFMT_X8R8G8B8) {
    result = D3DERR_INVALIDCALL;
  } else if (mScript && mScript->formatAnswers.count({checkFormat, usage, resourceType})) {
    // An exact answer for this format, usage and resource type wins over both checks below, so a
    // script can also allow a combination that formatSupported would refuse.
    result = mScript->formatAnswers.at({checkFormat, usage, resourceType});
  } else if (mScript && mScript->unsupportedFormats.count(checkFormat)) {
    result = D3DERR_NOTAVAILABLE;
  } else if (!formatSupported(checkFormat, usage, resourceType)) {
    result = D3DERR_NOTAVAILABLE;
  }
  log("CheckDeviceFormat(" + std::to_string(adapter) + ", " + std::to_string(type) + ", " +
      std::to_string(adapterFormat) + ", " + hex(usage) + ", " + std::to_string(resourceType) + ", " +
      std::to_string(checkFormat) + ") = " + hresultText(result));
  return result;
}

HRESULT Direct3D::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat, BOOL windowed,
                                             D3DMULTISAMPLE_TYPE multiSample, DWORD* qualityLevels) {
  HRESULT result = D3D_OK;
  DWORD quality = 0;
  if (adapter >= mAdapters.size()) {
    result = D3DERR_INVALIDCALL;
  } else if (multiSample == D3DMULTISAMPLE_NONE) {
    // No multisampling is available on every valid adapter, whatever the script lists.
    quality = 1;
  } else if (mScript) {
    auto found = mScript->multiSampleQuality.find(multiSample);
    if (found == mScript->multiSampleQuality.end())
      result = D3DERR_NOTAVAILABLE;
    else
      quality = found->second;
  } else if (static_cast<int>(multiSample) <= mMaxSamples && (multiSample & (multiSample - 1)) == 0) {
    // Reached without a script, for sample counts within the GL limit that are powers of two. 4 &
    // 3 is 0, so 4 passes; 6 & 5 is 4, so 6 is refused.
    quality = 1;
  } else {
    result = D3DERR_NOTAVAILABLE;
  }
  // Written on failure too, where it is 0.
  if (qualityLevels) *qualityLevels = quality;
  log("CheckDeviceMultiSampleType(" + std::to_string(adapter) + ", " + std::to_string(type) + ", " +
      std::to_string(surfaceFormat) + ", " + std::to_string(windowed) + ", " + std::to_string(multiSample) + ") = " +
      hresultText(result));
  return result;
}

HRESULT Direct3D::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                         D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) {
  // The scripted result holds only if the adapter exists and the depth-stencil format is a known
  // one with depth; otherwise it is replaced below.
  HRESULT result = mScript ? mScript->depthStencilMatch : D3D_OK;
  const FormatInfo* depth = findFormat(depthStencilFormat);
  if (adapter >= mAdapters.size() || !depth || !depth->depth) result = D3DERR_NOTAVAILABLE;
  log("CheckDepthStencilMatch(" + std::to_string(adapter) + ", " + std::to_string(type) + ", " +
      std::to_string(adapterFormat) + ", " + std::to_string(renderTargetFormat) + ", " +
      std::to_string(depthStencilFormat) + ") = " + hresultText(result));
  return result;
}

HRESULT Direct3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) {
  HRESULT result = D3D_OK;
  if (!caps || adapter >= mAdapters.size())
    result = D3DERR_INVALIDCALL;
  else
    *caps = makeCaps(mScript.get(), mMaxAnisotropy, mMaxTextureSize, type, adapter);
  log("GetDeviceCaps(" + std::to_string(adapter) + ", " + std::to_string(type) + ") = " + hresultText(result));
  return result;
}

// The steps run in order: arguments and scripted failure, GL backend, device, swap chain. The
// caller's parameters and device pointer are written only once all have succeeded. A scripted
// failure is looked up by the complete flags value, not by single bits.
HRESULT Direct3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviourFlags,
                               D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) {
  HRESULT result = D3D_OK;
  if (!device || !parameters || adapter >= mAdapters.size())
    result = D3DERR_INVALIDCALL;
  else if (mScript && mScript->failCreateDeviceFlags.count(behaviourFlags))
    result = D3DERR_NOTAVAILABLE;
  if (SUCCEEDED(result)) {
    // The window in the parameters takes priority over the focus window.
    HWND window = parameters->hDeviceWindow ? parameters->hDeviceWindow : focusWindow;
    // Stays null for the recording backend, so Device has to cope without one. Otherwise ownership
    // moves into the device.
    std::unique_ptr<GLBackend> gl;
    if (mBackend == Backend::OpenGL) {
      gl = GLBackend::create(window);
      if (!gl) result = D3DERR_NOTAVAILABLE;
    }
    if (SUCCEEDED(result)) {
      auto* created = new Device(this, std::move(gl), mBackend == Backend::Recording ? mScript : mScript, mLog,
                                 makeCaps(mScript.get(), mMaxAnisotropy, mMaxTextureSize, type, adapter), window);
      if (!created->setupSwapChain(*parameters)) {
        // Release drops the half-built device, and with it the GL backend it was given.
        created->Release();
        result = D3DERR_NOTAVAILABLE;
      } else {
        // As D3D9 does, the parameters come back with the sizes the device chose.
        *parameters = created->presentParameters();
        *device = created;
      }
    }
  }
  log("CreateDevice(" + std::to_string(adapter) + ", " + std::to_string(type) + ", " + hex(behaviourFlags) + ") = " +
      hresultText(result));
  return result;
}

}  // namespace ZylD3D9

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
  // A caller built against another SDK version gets null before any setting is read.
  if (sdkVersion != D3D_SDK_VERSION) return nullptr;
  ZylD3D9::Backend backend;
  std::shared_ptr<ZylD3D9::FaultScript> script;
  std::shared_ptr<ZylD3D9::CallLog> log;
  {
    // The settings are copied inside this block so the lock is gone before createDirect3D runs;
    // its GL probe would otherwise hold up setBackend and getBackend on other threads. The copied
    // shared pointers keep the script and log alive if the settings change meanwhile.
    auto& c = ZylD3D9::choice();
    std::lock_guard<std::mutex> lock(c.mutex);
    backend = c.backend;
    script = c.script;
    log = c.log;
  }
  return ZylD3D9::createDirect3D(backend, script, log);
}
