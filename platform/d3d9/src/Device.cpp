/*
 * Carries out the Direct3D 9 device calls over an OpenGL back-end. Set calls store values in
 * mState and raise dirty flags; the back-end receives that state with a draw or clear. Bound
 * objects are held by internal counts, apart from the application's own references, and Reset
 * relies on this to tell who still holds what. An optional script can make calls fail or report a
 * lost device, and an optional log records calls with their results. Without a back-end, the
 * checks, state and results still work but nothing is drawn.
 */
#include <algorithm>
#include <cstring>

#include "GLBackend.h"
#include "Internal.h"

namespace ZylD3D9 {

namespace {

// Lets the log macros work for calls without arguments.
std::string args() { return std::string(); }
// Turns one argument into log text. Pointers become "obj" or "null" rather than addresses, so logs
// of two runs can be compared.
template <class T>
std::string arg(const T& value) {
  if constexpr (std::is_pointer_v<T>)
    return value ? "obj" : "null";
  else if constexpr (std::is_same_v<T, float>)
    return std::to_string(value);
  else if constexpr (std::is_same_v<T, bool>)
    return value ? "1" : "0";
  else if constexpr (std::is_same_v<T, std::string>)
    return value;
  else if constexpr (std::is_enum_v<T>)
    return std::to_string(static_cast<uint64_t>(value));
  else
    return std::to_string(value);
}
// Joins the arguments with commas: args(0, true) gives "0, 1".
template <class T, class... Rest>
std::string args(const T& first, const Rest&... rest) {
  std::string text = arg(first);
  ((text += ", " + arg(rest)), ...);
  return text;
}

// Number of vertices or indices a draw consumes: 3 triangles take 9 as a list but 5 as a strip or
// fan. Zero primitives give 0, and so does an unknown type; draw() refuses both.
UINT vertexCount(D3DPRIMITIVETYPE type, UINT primitives) {
  switch (type) {
    case D3DPT_POINTLIST: return primitives;
    case D3DPT_LINELIST: return primitives * 2;
    case D3DPT_LINESTRIP: return primitives ? primitives + 1 : 0;
    case D3DPT_TRIANGLELIST: return primitives * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return primitives ? primitives + 2 : 0;
  }
  return 0;
}

}  // namespace

// The arguments are evaluated inside the check for mLog, so without a log no text is built.
// Arguments must therefore have no side effects the caller depends on.
#define ZYL_LOG(name, ...)                                           \
  do {                                                               \
    if (mLog) mLog->add(std::string(name) + "(" + args(__VA_ARGS__) + ")"); \
  } while (0)
#define ZYL_LOG_RESULT(name, result, ...)                                                              \
  do {                                                                                                 \
    if (mLog) mLog->add(std::string(name) + "(" + args(__VA_ARGS__) + ") = " + hresultText(result)); \
  } while (0)

Device::Device(Direct3D* direct3D, std::unique_ptr<GLBackend> gl, std::shared_ptr<FaultScript> script,
               std::shared_ptr<CallLog> log, const D3DCAPS9& caps, HWND window)
    : mDirect3D(direct3D), mGL(std::move(gl)), mScript(std::move(script)), mLog(std::move(log)), mCaps(caps),
      mWindow(window) {
  // Mended: the device holds its Direct3D object, so releasing that object first leaves nothing
  // dangling.
  if (mDirect3D) mDirect3D->addInternal();
  // Multiplying by 257 spreads 0 to 255 over the full 16-bit range, 255 * 257 being 65535, which
  // makes a straight ramp.
  for (int i = 0; i < 256; ++i) mGammaRamp.red[i] = mGammaRamp.green[i] = mGammaRamp.blue[i] = static_cast<WORD>(i * 257);
}

// Bound objects go first, while the back-end still exists. The back-end is then destroyed with its
// context current, and the count on the Direct3D object taken in the constructor is given back
// last.
Device::~Device() {
  unbindAll();
  releaseCursor();
  if (mGL) mGL->makeCurrent();
  mGL.reset();
  if (mDirect3D) mDirect3D->releaseInternal();
}

void* Device::findInterface(REFIID riid) {
  if (riid == IID_IDirect3DDevice9) return static_cast<IDirect3DDevice9*>(this);
  return ComObject::findInterface(riid);
}

void Device::onLastExternalRelease() {
  // The application is done with the device: drop everything it holds so that resources still
  // alive can go, and with the last of them the device itself. The extra count keeps the device
  // in one piece while its children go.
  ++mInternal;
  unbindAll();
  --mInternal;
}

// Empties the bindings in mState but keeps mBackBuffer and mAutoDepth, because Reset still has to
// look at their counts afterwards.
void Device::unbindState() {
  DeviceState& s = mState;
  for (auto& texture : s.textures) {
    if (texture) {
      TextureBase* base = asTextureBase(texture);
      // The slot is cleared before the count drops, so a texture destroyed by the release is no
      // longer found in the state.
      texture = nullptr;
      if (base) base->counted().releaseInternal();
    }
  }
  for (auto& stream : s.streams) bindInternal(stream.buffer, static_cast<VertexBuffer*>(nullptr));
  bindInternal(s.indices, static_cast<IndexBuffer*>(nullptr));
  bindInternal(s.declaration, static_cast<VertexDeclaration*>(nullptr));
  bindInternal(s.vertexShader, static_cast<VertexShader*>(nullptr));
  bindInternal(s.pixelShader, static_cast<PixelShader*>(nullptr));
  for (auto& target : s.renderTargets) bindInternal(target, static_cast<Surface*>(nullptr));
  bindInternal(s.depthStencil, static_cast<Surface*>(nullptr));
}

// Lets go of the swap chain's surfaces as well; used when they are about to be replaced or the
// device is going away.
void Device::unbindAll() {
  unbindState();
  bindInternal(mBackBuffer, static_cast<Surface*>(nullptr));
  bindInternal(mAutoDepth, static_cast<Surface*>(nullptr));
}

// Drops the old back buffer and depth surface and builds new ones from the parameters, then
// returns the state to its defaults. The old surfaces are gone before the checks run, so a false
// result leaves the device without the ones it had.
bool Device::setupSwapChain(const D3DPRESENT_PARAMETERS& parameters) {
  unbindAll();
  mParameters = parameters;
  UINT width = parameters.BackBufferWidth, height = parameters.BackBufferHeight;
  // A zero side is taken from the window: 0 x 600 in an 800 x 500 window becomes 800 x 600.
  // Without a window it ends up as 1, since a surface needs at least one texel.
  if ((width == 0 || height == 0) && mGL && mGL->hasWindow()) {
    int w = 0, h = 0;
    mGL->windowSize(w, h);
    if (width == 0) width = static_cast<UINT>(std::max(w, 1));
    if (height == 0) height = static_cast<UINT>(std::max(h, 1));
  }
  width = std::max(width, 1u);
  height = std::max(height, 1u);
  mParameters.BackBufferWidth = width;
  mParameters.BackBufferHeight = height;
  if (mParameters.BackBufferFormat == D3DFMT_UNKNOWN) mParameters.BackBufferFormat = D3DFMT_X8R8G8B8;
  if (mParameters.BackBufferCount == 0) mParameters.BackBufferCount = 1;
  // Both formats are checked before the first surface is made.
  if (!formatSupported(mParameters.BackBufferFormat, D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE)) return false;
  if (mParameters.EnableAutoDepthStencil &&
      !formatSupported(mParameters.AutoDepthStencilFormat, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE))
    return false;

  auto* back = new Surface(this, Surface::Kind::RenderTarget, mParameters.BackBufferFormat, width, height,
                           D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, mParameters.MultiSampleType);
  if (mGL && !mGL->createSurface(*back)) {
    back->Release();
    return false;
  }
  bindInternal(mBackBuffer, back);
  // The device's internal count is in place by now, so giving up the creation reference doesn't
  // destroy the surface. It also leaves no external count, which Reset would take for a reference
  // held by the application.
  back->Release();
  if (mParameters.EnableAutoDepthStencil) {
    auto* depth = new Surface(this, Surface::Kind::DepthStencil, mParameters.AutoDepthStencilFormat, width, height,
                              D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL, mParameters.MultiSampleType);
    if (mGL && !mGL->createSurface(*depth)) {
      depth->Release();
      return false;
    }
    bindInternal(mAutoDepth, depth);
    depth->Release();
  }
  // Sets all dirty flags, so the next draw also picks up the targets, viewport and scissor set
  // right below.
  setDefaultStates();
  bindInternal(mState.renderTargets[0], mBackBuffer);
  // Without an automatic depth surface mAutoDepth is null here, and this leaves the depth slot
  // empty.
  bindInternal(mState.depthStencil, mAutoDepth);
  mState.viewport = {0, 0, width, height, 0.0f, 1.0f};
  mState.scissor = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
  return true;
}

// Puts render and sampler states at their Direct3D starting values. Bindings aren't touched, apart
// from the frequency of the streams.
void Device::setDefaultStates() {
  DeviceState& s = mState;
  auto& rs = s.renderStates;
  // States not named below start at 0, so this has to come first.
  rs.fill(0);
  // Depends on mParameters, which setupSwapChain must have filled in before.
  rs[D3DRS_ZENABLE] = mParameters.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
  rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
  rs[D3DRS_SHADEMODE] = 2;
  rs[D3DRS_ZWRITEENABLE] = TRUE;
  rs[D3DRS_LASTPIXEL] = TRUE;
  rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  rs[D3DRS_CULLMODE] = D3DCULL_CCW;
  rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_STENCILFAIL] = rs[D3DRS_STENCILZFAIL] = rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
  rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_STENCILMASK] = rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
  rs[D3DRS_CLIPPING] = TRUE;
  rs[D3DRS_LIGHTING] = TRUE;
  rs[D3DRS_COLORWRITEENABLE] = 0xF;
  rs[D3DRS_BLENDOP] = rs[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
  rs[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
  rs[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
  for (auto& sampler : s.samplerStates) {
    sampler.fill(0);
    sampler[D3DSAMP_ADDRESSU] = sampler[D3DSAMP_ADDRESSV] = sampler[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
    sampler[D3DSAMP_MAGFILTER] = sampler[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    sampler[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    sampler[D3DSAMP_MAXANISOTROPY] = 1;
  }
  for (auto& stream : s.streams) stream.frequency = 1;
  s.renderStatesDirty = true;
  // One bit per sampler, the same bits that SetTexture and SetSamplerState raise singly.
  s.samplersDirty = s.texturesDirty = 0xFFFF;
  s.targetsDirty = s.viewportDirty = s.shadersDirty = s.inputDirty = true;
}

uint64_t Device::drawCalls() const { return mGL ? mGL->drawCalls : 0; }

// Reports the loss state and also moves it on. A scripted result takes precedence; otherwise a
// lost device answers D3DERR_DEVICELOST while mLostTests counts down, then D3DERR_DEVICENOTRESET
// until a Reset succeeds. With mLostTests at 2, the first two calls say lost and the third says
// not reset.
HRESULT Device::TestCooperativeLevel() {
  HRESULT result = D3D_OK;
  if (mScript && !mScript->testCooperativeLevelResults.empty()) {
    result = mScript->testCooperativeLevelResults.front();
    mScript->testCooperativeLevelResults.pop_front();
    // A scripted loss starts from a working device; one that already waits for a Reset stays in
    // that state. A scripted D3D_OK leaves the loss state as it was.
    if (result == D3DERR_DEVICELOST && mLoss == Loss::None) mLoss = Loss::Lost;
    if (result == D3DERR_DEVICENOTRESET) mLoss = Loss::NotReset;
  } else if (mLoss == Loss::Lost) {
    if (mLostTests > 0) {
      --mLostTests;
      result = D3DERR_DEVICELOST;
    } else {
      mLoss = Loss::NotReset;
      result = D3DERR_DEVICENOTRESET;
    }
  } else if (mLoss == Loss::NotReset) {
    result = D3DERR_DEVICENOTRESET;
  }
  ZYL_LOG_RESULT("TestCooperativeLevel", result);
  return result;
}

HRESULT Device::GetDeviceCaps(D3DCAPS9* caps) {
  if (!caps) return D3DERR_INVALIDCALL;
  *caps = mCaps;
  ZYL_LOG_RESULT("GetDeviceCaps", D3D_OK);
  return D3D_OK;
}

HRESULT Device::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) {
  if (!mode || swapChain != 0) return D3DERR_INVALIDCALL;
  const HRESULT result = mDirect3D->GetAdapterDisplayMode(0, mode);
  // In full screen the mode reported has the size of the back buffer, in place of the one the
  // adapter gave.
  if (!mParameters.Windowed) {
    mode->Width = mParameters.BackBufferWidth;
    mode->Height = mParameters.BackBufferHeight;
  }
  ZYL_LOG_RESULT("GetDisplayMode", result, swapChain);
  return result;
}

HRESULT Device::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) {
  HRESULT result = D3D_OK;
  if (!surface || swapChain != 0 || index != 0 || !mBackBuffer) {
    result = D3DERR_INVALIDCALL;
  } else {
    // The caller owns this reference and must release it before Reset, which refuses while the
    // back buffer has external references.
    mBackBuffer->AddRef();
    *surface = mBackBuffer;
  }
  ZYL_LOG_RESULT("GetBackBuffer", result, swapChain, index, type);
  return result;
}

// Rebuilds the swap chain with new parameters. A scripted failure ends the call before anything is
// touched; otherwise the bindings are dropped, the remaining holders are checked, and
// setupSwapChain does the rest. A success ends the loss state.
HRESULT Device::Reset(D3DPRESENT_PARAMETERS* parameters) {
  HRESULT result = D3D_OK;
  if (mScript && !mScript->resetResults.empty()) {
    result = mScript->resetResults.front();
    mScript->resetResults.pop_front();
  }
  if (SUCCEEDED(result) && !parameters) result = D3DERR_INVALIDCALL;
  // A lost device can't be reset yet: TestCooperativeLevel must first have moved it on to the
  // not-reset state.
  if (SUCCEEDED(result) && mLoss == Loss::Lost) result = D3DERR_DEVICELOST;
  if (SUCCEEDED(result)) {
    // As on D3D9, every default-pool object and every reference on the swap chain must be gone.
    if (mGL) mGL->makeCurrent();
    // Done before the counting, so that objects kept alive by a binding alone don't block the
    // reset. The bindings stay empty even if the checks below then refuse.
    unbindState();
    const bool swapChainHeld = (mBackBuffer && mBackBuffer->externalCount() > 0) ||
                               (mAutoDepth && mAutoDepth->externalCount() > 0);
    // The swap chain's own surfaces are in the default pool too and are taken off: a count of 3
    // with both present leaves 1 foreign object.
    const int others = mDefaultPoolObjects - (mBackBuffer ? 1 : 0) - (mAutoDepth ? 1 : 0);
    // A script can relax the rule for other default-pool objects, but an application reference on
    // the swap chain still blocks the reset.
    const bool strict = !mScript || mScript->strictReset;
    if (swapChainHeld || (strict && others > 0)) result = D3DERR_INVALIDCALL;
  }
  if (SUCCEEDED(result)) {
    if (!setupSwapChain(*parameters))
      result = D3DERR_NOTAVAILABLE;
    else
      mLoss = Loss::None;
  }
  ZYL_LOG_RESULT("Reset", result, parameters ? parameters->BackBufferWidth : 0,
                 parameters ? parameters->BackBufferHeight : 0);
  return result;
}

// Shows the back buffer unless a loss comes first. The order matters: a scripted result wins over
// a pending loss, and a pending loss over the lost state already in force.
HRESULT Device::Present(const RECT* source, const RECT* dest, HWND windowOverride, const RGNDATA* dirty) {
  HRESULT result = D3D_OK;
  if (mScript && !mScript->presentResults.empty()) {
    result = mScript->presentResults.front();
    mScript->presentResults.pop_front();
    if (result == D3DERR_DEVICELOST) mLoss = Loss::Lost;
  } else if (mPendingLoss) {
    // A pending loss fires once; from then on mLoss carries the state.
    mPendingLoss = false;
    mLoss = Loss::Lost;
    result = D3DERR_DEVICELOST;
  } else if (lost()) {
    result = D3DERR_DEVICELOST;
  } else if (mGL && mBackBuffer) {
    mGL->present(*mBackBuffer, mParameters.PresentationInterval);
  }
  ZYL_LOG_RESULT("Present", result);
  return result;
}

void Device::SetGammaRamp(UINT swapChain, DWORD flags, const D3DGAMMARAMP* ramp) {
  // A null ramp leaves the stored one in place; the log then says "null", otherwise it shows the
  // last red entry as a short mark of the ramp.
  if (ramp) mGammaRamp = *ramp;
  if (mLog) mLog->add("SetGammaRamp(" + args(swapChain, flags) + ", " + (ramp ? std::to_string(ramp->red[255]) : "null") + ")");
}

void Device::GetGammaRamp(UINT swapChain, D3DGAMMARAMP* ramp) {
  if (ramp) *ramp = mGammaRamp;
}

// Checks the request, then creates the texture and logs the outcome. The scripted failure is asked
// for after the argument and format checks, so a request refused by those doesn't reach it. The
// output pointer is written on success alone, and shared handles are refused.
HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DTexture9** texture, HANDLE* shared) {
  HRESULT result = D3D_OK;
  const FormatInfo* info = findFormat(format);
  if (!texture || width == 0 || height == 0 || !info || shared)
    result = D3DERR_INVALIDCALL;
  else if (!formatSupported(format, usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL), D3DRTYPE_TEXTURE))
    result = D3DERR_NOTAVAILABLE;
  else if (createFails("CreateTexture"))
    result = D3DERR_OUTOFVIDEOMEMORY;
  else if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) && pool != D3DPOOL_DEFAULT)
    result = D3DERR_INVALIDCALL;
  if (SUCCEEDED(result)) {
    // The context is made current first, so that any GL work the new object does lands in this
    // device's context.
    if (mGL) mGL->makeCurrent();
    *texture = new Texture(this, width, height, levels, usage, format, pool);
  }
  ZYL_LOG_RESULT("CreateTexture", result, width, height, levels, hex(usage), format, pool);
  return result;
}

// Volume textures can't be render targets or depth surfaces here, so either usage counts as an
// invalid call before the format is looked at.
HRESULT Device::CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                    D3DPOOL pool, IDirect3DVolumeTexture9** texture, HANDLE* shared) {
  HRESULT result = D3D_OK;
  if (!texture || width == 0 || height == 0 || depth == 0 || !findFormat(format) || shared ||
      (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)))
    result = D3DERR_INVALIDCALL;
  else if (!formatSupported(format, 0, D3DRTYPE_VOLUMETEXTURE))
    result = D3DERR_NOTAVAILABLE;
  else if (createFails("CreateVolumeTexture"))
    result = D3DERR_OUTOFVIDEOMEMORY;
  if (SUCCEEDED(result)) {
    if (mGL) mGL->makeCurrent();
    *texture = new VolumeTexture(this, width, height, depth, levels, usage, format, pool);
  }
  ZYL_LOG_RESULT("CreateVolumeTexture", result, width, height, depth, levels, hex(usage), format, pool);
  return result;
}

// Cube textures may be render targets but not depth surfaces, hence only the depth usage is
// refused outright.
HRESULT Device::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DCubeTexture9** texture, HANDLE* shared) {
  HRESULT result = D3D_OK;
  if (!texture || edge == 0 || !findFormat(format) || shared || (usage & D3DUSAGE_DEPTHSTENCIL))
    result = D3DERR_INVALIDCALL;
  else if (!formatSupported(format, usage & D3DUSAGE_RENDERTARGET, D3DRTYPE_CUBETEXTURE))
    result = D3DERR_NOTAVAILABLE;
  else if (createFails("CreateCubeTexture"))
    result = D3DERR_OUTOFVIDEOMEMORY;
  if (SUCCEEDED(result)) {
    if (mGL) mGL->makeCurrent();
    *texture = new CubeTexture(this, edge, levels, usage, format, pool);
  }
  ZYL_LOG_RESULT("CreateCubeTexture", result, edge, levels, hex(usage), format, pool);
  return result;
}

// The fvf value goes into the log and not into the buffer; how vertices are laid out comes from
// the vertex declaration.
HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                   IDirect3DVertexBuffer9** buffer, HANDLE* shared) {
  HRESULT result = D3D_OK;
  if (!buffer || length == 0 || shared)
    result = D3DERR_INVALIDCALL;
  else if (createFails("CreateVertexBuffer"))
    result = D3DERR_OUTOFVIDEOMEMORY;
  if (SUCCEEDED(result)) {
    if (mGL) mGL->makeCurrent();
    *buffer = new VertexBuffer(this, length, usage, pool);
  }
  ZYL_LOG_RESULT("CreateVertexBuffer", result, length, hex(usage), fvf, pool);
  return result;
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DIndexBuffer9** buffer, HANDLE* shared) {
  HRESULT result = D3D_OK;
  // The two accepted formats are the two index sizes that draw() tells apart in its range check.
  if (!buffer || length == 0 || shared || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
    result = D3DERR_INVALIDCALL;
  else if (createFails("CreateIndexBuffer"))
    result = D3DERR_OUTOFVIDEOMEMORY;
  if (SUCCEEDED(result)) {
    if (mGL) mGL->makeCurrent();
    *buffer = new IndexBuffer(this, length, usage, format, pool);
  }
  ZYL_LOG_RESULT("CreateIndexBuffer", result, length, hex(usage), format, pool);
  return result;
}

// The surface object is made first and then given its GL storage; multisampling goes into the
// object, while quality and lockable don't affect it.
HRESULT Device::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                   DWORD quality, BOOL lockable, IDirect3DSurface9** surface, HANDLE* shared) {
  HRESULT result = D3D_OK;
  if (!surface || width == 0 || height == 0 || shared)
    result = D3DERR_INVALIDCALL;
  else if (!formatSupported(format, D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE))
    result = D3DERR_NOTAVAILABLE;
  else if (createFails("CreateRenderTarget"))
    result = D3DERR_OUTOFVIDEOMEMORY;
  if (SUCCEEDED(result)) {
    if (mGL) mGL->makeCurrent();
    auto* created = new Surface(this, Surface::Kind::RenderTarget, format, width, height, D3DPOOL_DEFAULT,
                                D3DUSAGE_RENDERTARGET, multiSample);
    if (mGL && !mGL->createSurface(*created)) {
      // Dropping the creation reference destroys the half-made surface, and the caller's pointer
      // stays unwritten.
      created->Release();
      result = D3DERR_NOTAVAILABLE;
    } else {
      *surface = created;
    }
  }
  ZYL_LOG_RESULT("CreateRenderTarget", result, width, height, format, multiSample);
  return result;
}

// Works like CreateRenderTarget, with one more hurdle: a script can declare single depth formats
// unsupported.
HRESULT Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                          D3DMULTISAMPLE_TYPE multiSample, DWORD quality, BOOL discard,
                                          IDirect3DSurface9** surface, HANDLE* shared) {
  HRESULT result = D3D_OK;
  if (!surface || width == 0 || height == 0 || shared)
    result = D3DERR_INVALIDCALL;
  else if (!formatSupported(format, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE) ||
           (mScript && mScript->unsupportedFormats.count(format)))
    result = D3DERR_NOTAVAILABLE;
  else if (createFails("CreateDepthStencilSurface"))
    result = D3DERR_OUTOFVIDEOMEMORY;
  if (SUCCEEDED(result)) {
    if (mGL) mGL->makeCurrent();
    auto* created = new Surface(this, Surface::Kind::DepthStencil, format, width, height, D3DPOOL_DEFAULT,
                                D3DUSAGE_DEPTHSTENCIL, multiSample);
    if (mGL && !mGL->createSurface(*created)) {
      created->Release();
      result = D3DERR_NOTAVAILABLE;
    } else {
      *surface = created;
    }
  }
  ZYL_LOG_RESULT("CreateDepthStencilSurface", result, width, height, format, multiSample);
  return result;
}

// Makes a surface in system memory, so unlike the target surfaces it asks the back-end for no
// storage. Depth formats are refused.
HRESULT Device::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DSurface9** surface, HANDLE* shared) {
  HRESULT result = D3D_OK;
  const FormatInfo* info = findFormat(format);
  if (!surface || width == 0 || height == 0 || shared || !info || info->depth)
    result = D3DERR_INVALIDCALL;
  else if (createFails("CreateOffscreenPlainSurface"))
    result = D3DERR_OUTOFVIDEOMEMORY;
  if (SUCCEEDED(result))
    *surface = new Surface(this, Surface::Kind::SystemMemory, format, width, height, pool, 0, D3DMULTISAMPLE_NONE);
  ZYL_LOG_RESULT("CreateOffscreenPlainSurface", result, width, height, format, pool);
  return result;
}

// Reads a render target back into system memory. Size and format must be the same on both sides,
// as nothing is scaled or converted here.
HRESULT Device::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) {
  Surface* source = asSurface(renderTarget);
  Surface* dest = asSurface(destination);
  HRESULT result = D3D_OK;
  if (!source || !dest || !source->isRenderable() || source->info()->depth || source->width() != dest->width() ||
      source->height() != dest->height() || source->format() != dest->format())
    result = D3DERR_INVALIDCALL;
  else if (lost())
    result = D3DERR_DEVICELOST;
  if (SUCCEEDED(result)) {
    D3DLOCKED_RECT locked;
    // The destination is system memory: a texture level of a SYSTEMMEM texture or a plain surface.
    if (dest->kind() == Surface::Kind::RenderTarget || dest->kind() == Surface::Kind::DepthStencil ||
        FAILED(dest->LockRect(&locked, nullptr, 0))) {
      result = D3DERR_INVALIDCALL;
    } else {
      // The pitch is passed along because the destination's rows may be padded. The lock is
      // released whether or not the read succeeds.
      if (mGL && !mGL->readRenderTarget(*source, static_cast<uint8_t*>(locked.pBits), static_cast<UINT>(locked.Pitch)))
        result = D3DERR_INVALIDCALL;
      dest->UnlockRect();
    }
  }
  ZYL_LOG_RESULT("GetRenderTargetData", result);
  return result;
}

// Copies between two different renderable surfaces, both colour or both depth. Depth can only be
// copied whole, so a rectangle on either side is refused.
HRESULT Device::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                            const RECT* destRect, D3DTEXTUREFILTERTYPE filter) {
  Surface* from = asSurface(source);
  Surface* to = asSurface(dest);
  HRESULT result = D3D_OK;
  if (!from || !to || from == to || !from->isRenderable() || !to->isRenderable() ||
      from->info()->depth != to->info()->depth)
    result = D3DERR_INVALIDCALL;
  else if (from->info()->depth && (sourceRect || destRect))
    result = D3DERR_INVALIDCALL;
  // A lost device skips the copy and still reports success, as Clear and the draws do; the loss
  // shows in Present and TestCooperativeLevel.
  if (SUCCEEDED(result) && mGL && !lost() && !mGL->stretchRect(*from, sourceRect, *to, destRect, filter))
    result = D3DERR_INVALIDCALL;
  ZYL_LOG_RESULT("StretchRect", result, filter);
  return result;
}

HRESULT Device::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
  Surface* target = asSurface(surface);
  HRESULT result = D3D_OK;
  // Slot 0 must hold a target, while null empties slots 1 to 3. Depth surfaces belong in
  // SetDepthStencilSurface.
  if (index >= 4 || (index == 0 && !target) || (target && (!target->isRenderable() || target->info()->depth)))
    result = D3DERR_INVALIDCALL;
  if (SUCCEEDED(result)) {
    bindInternal(mState.renderTargets[index], target);
    mState.targetsDirty = true;
    if (index == 0) {
      // As on D3D9: a new first target resets the viewport and scissor rectangle to its size.
      mState.viewport = {0, 0, target->width(), target->height(), 0.0f, 1.0f};
      mState.scissor = {0, 0, static_cast<LONG>(target->width()), static_cast<LONG>(target->height())};
      mState.viewportDirty = true;
      // The scissor rectangle travels with the render states, as in SetScissorRect, and has no
      // flag of its own.
      mState.renderStatesDirty = true;
    }
  }
  ZYL_LOG_RESULT("SetRenderTarget", result, index, surface);
  return result;
}

// An empty slot gives D3DERR_NOTFOUND and writes null to the caller; otherwise the caller receives
// a reference to release.
HRESULT Device::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
  if (!surface || index >= 4) return D3DERR_INVALIDCALL;
  *surface = mState.renderTargets[index];
  if (!*surface) return D3DERR_NOTFOUND;
  (*surface)->AddRef();
  return D3D_OK;
}

// Null is allowed and takes the depth surface away, after which Clear refuses the depth and
// stencil flags.
HRESULT Device::SetDepthStencilSurface(IDirect3DSurface9* surface) {
  Surface* depth = asSurface(surface);
  HRESULT result = D3D_OK;
  if (depth && !depth->info()->depth) result = D3DERR_INVALIDCALL;
  if (SUCCEEDED(result)) {
    bindInternal(mState.depthStencil, depth);
    mState.targetsDirty = true;
  }
  ZYL_LOG_RESULT("SetDepthStencilSurface", result, surface);
  return result;
}

// When nothing is bound the caller's pointer isn't written, unlike in GetRenderTarget.
HRESULT Device::GetDepthStencilSurface(IDirect3DSurface9** surface) {
  HRESULT result = D3D_OK;
  if (!surface)
    result = D3DERR_INVALIDCALL;
  else if (!mState.depthStencil)
    result = D3DERR_NOTFOUND;
  else {
    mState.depthStencil->AddRef();
    *surface = mState.depthStencil;
  }
  ZYL_LOG_RESULT("GetDepthStencilSurface", result);
  return result;
}

HRESULT Device::BeginScene() {
  // A second BeginScene without an EndScene is an error, but the scene that is already open stays
  // open.
  const HRESULT result = mInScene ? D3DERR_INVALIDCALL : D3D_OK;
  mInScene = true;
  // The scene's draws trust that the device's context stays current; made sure of here.
  if (mGL) mGL->makeCurrent();
  ZYL_LOG_RESULT("BeginScene", result);
  return result;
}

HRESULT Device::EndScene() {
  // Judged before the flag is cleared; an EndScene without a scene reports an error and changes
  // nothing.
  const HRESULT result = mInScene ? D3D_OK : D3DERR_INVALIDCALL;
  mInScene = false;
  ZYL_LOG_RESULT("EndScene", result);
  return result;
}

HRESULT Device::Clear(DWORD count, const void* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
  HRESULT result = D3D_OK;
  const Surface* depth = mState.depthStencil;
  // Depth or stencil can be cleared only with a depth surface bound, and stencil only if its
  // format has one. A count without rectangles and unknown flag bits are refused too.
  if (((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depth) ||
      ((flags & D3DCLEAR_STENCIL) && depth && !depth->info()->stencil) || (count && !rects) ||
      (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)))
    result = D3DERR_INVALIDCALL;
  if (SUCCEEDED(result) && mGL && !lost()) {
    // No rectangles means one clear without an area; the back-end takes null for that.
    if (count == 0) {
      mGL->clear(mState, nullptr, flags, color, z, stencil);
    } else {
      // Mended: a list of rectangles clears each of them (it used to clear nothing).
      const auto* list = static_cast<const D3DRECT*>(rects);
      for (DWORD i = 0; i < count; ++i) {
        const RECT area{list[i].x1, list[i].y1, list[i].x2, list[i].y2};
        mGL->clear(mState, &area, flags, color, z, stencil);
      }
    }
  }
  ZYL_LOG_RESULT("Clear", result, count, flags, hex(color), z, stencil);
  return result;
}

// Accepts a viewport that lies within the first render target; without a target there is nothing
// to check it against.
HRESULT Device::SetViewport(const D3DVIEWPORT9* viewport) {
  HRESULT result = D3D_OK;
  const Surface* target = mState.renderTargets[0];
  // Summed in 64 bits, because in 32 bits X = 0xFFFFFFFF with a width of 2 would wrap round to 1
  // and pass.
  if (!viewport || (target && (static_cast<uint64_t>(viewport->X) + viewport->Width > target->width() ||
                               static_cast<uint64_t>(viewport->Y) + viewport->Height > target->height())))
    result = D3DERR_INVALIDCALL;
  if (SUCCEEDED(result)) {
    mState.viewport = *viewport;
    mState.viewportDirty = true;
  }
  // The log line reads through the pointer, so a null viewport is refused without an entry.
  if (mLog && viewport)
    ZYL_LOG_RESULT("SetViewport", result, viewport->X, viewport->Y, viewport->Width, viewport->Height, viewport->MinZ,
                   viewport->MaxZ);
  return result;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* viewport) {
  if (!viewport) return D3DERR_INVALIDCALL;
  *viewport = mState.viewport;
  return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  HRESULT result = D3D_OK;
  if (state >= D3DRS_COUNT) {
    // Setting a value that is already there raises no flag, so repeated calls cost the next draw
    // nothing; the call is logged all the same.
    result = D3DERR_INVALIDCALL;
  } else if (mState.renderStates[state] != value) {
    mState.renderStates[state] = value;
    mState.renderStatesDirty = true;
  }
  ZYL_LOG_RESULT("SetRenderState", result, state, value);
  return result;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  if (!value || state >= D3DRS_COUNT) return D3DERR_INVALIDCALL;
  *value = mState.renderStates[state];
  return D3D_OK;
}

// Binds a texture to a sampler, or clears the slot when given null. Textures are counted through
// their common base, which is why this doesn't use bindInternal.
HRESULT Device::SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture) {
  HRESULT result = D3D_OK;
  TextureBase* base = texture ? asTextureBase(texture) : nullptr;
  if (sampler >= D3DMAX_SAMPLERS || (texture && !base))
    result = D3DERR_INVALIDCALL;
  if (SUCCEEDED(result) && mState.textures[sampler] != texture) {
    // The new texture is counted and stored before the old one is let go, so the slot doesn't
    // point to an object that the release may destroy.
    if (base) base->counted().addInternal();
    IDirect3DBaseTexture9* old = mState.textures[sampler];
    mState.textures[sampler] = texture;
    if (old) asTextureBase(old)->counted().releaseInternal();
    // One bit per sampler: sampler 3 sets 0x8.
    mState.texturesDirty |= 1u << sampler;
  }
  ZYL_LOG_RESULT("SetTexture", result, sampler, texture);
  return result;
}

// An empty slot is not an error here: the caller gets D3D_OK and null. A texture comes with a
// reference the caller must release.
HRESULT Device::GetTexture(DWORD sampler, IDirect3DBaseTexture9** texture) {
  if (!texture || sampler >= D3DMAX_SAMPLERS) return D3DERR_INVALIDCALL;
  *texture = mState.textures[sampler];
  if (*texture) (*texture)->AddRef();
  return D3D_OK;
}

HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  HRESULT result = D3D_OK;
  if (sampler >= D3DMAX_SAMPLERS || type >= D3DSAMP_COUNT) {
    result = D3DERR_INVALIDCALL;
  } else if (mState.samplerStates[sampler][type] != value) {
    mState.samplerStates[sampler][type] = value;
    // Filter and address settings have their own bits, apart from texturesDirty, so a new setting
    // doesn't mark the texture as changed.
    mState.samplersDirty |= 1u << sampler;
  }
  ZYL_LOG_RESULT("SetSamplerState", result, sampler, type, value);
  return result;
}

HRESULT Device::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
  if (!value || sampler >= D3DMAX_SAMPLERS || type >= D3DSAMP_COUNT) return D3DERR_INVALIDCALL;
  *value = mState.samplerStates[sampler][type];
  return D3D_OK;
}

HRESULT Device::SetScissorRect(const RECT* rect) {
  HRESULT result = D3D_OK;
  // An empty rectangle, with left equal to right, is accepted; only reversed edges are refused.
  // The render target's size isn't looked at.
  if (!rect || rect->right < rect->left || rect->bottom < rect->top)
    result = D3DERR_INVALIDCALL;
  if (SUCCEEDED(result)) {
    mState.scissor = *rect;
    mState.renderStatesDirty = true;
  }
  if (mLog && rect) ZYL_LOG_RESULT("SetScissorRect", result, rect->left, rect->top, rect->right, rect->bottom);
  return result;
}

HRESULT Device::GetScissorRect(RECT* rect) {
  if (!rect) return D3DERR_INVALIDCALL;
  *rect = mState.scissor;
  return D3D_OK;
}

// Common path of both draw calls: checks the request, then hands the state to the back-end. For an
// indexed draw, start is the first index and count the number of indices; otherwise both are in
// vertices.
HRESULT Device::draw(D3DPRIMITIVETYPE type, bool indexed, INT baseVertex, UINT start, UINT primitiveCount) {
  const UINT count = vertexCount(type, primitiveCount);
  if (count == 0 || (type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN)) return D3DERR_INVALIDCALL;
  if (!mState.declaration || (indexed && !mState.indices)) return D3DERR_INVALIDCALL;
  if (indexed) {
    const UINT indexSize = mState.indices->format() == D3DFMT_INDEX32 ? 4 : 2;
    // The index range must fit in the buffer, in bytes: 2 triangles as a list from index 6 with
    // 16-bit indices need (6 + 6) * 2 = 24. The 64-bit sum keeps a large start from wrapping.
    if ((static_cast<uint64_t>(start) + count) * indexSize > mState.indices->length()) return D3DERR_INVALIDCALL;
  }
  // While the device is lost, valid draws report success and draw nothing.
  if (mGL && !lost()) mGL->draw(mState, type, indexed, baseVertex, start, count);
  return D3D_OK;
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
  const HRESULT result = draw(type, false, 0, startVertex, primitiveCount);
  ZYL_LOG_RESULT("DrawPrimitive", result, type, startVertex, primitiveCount);
  return result;
}

// The vertex range given by minVertexIndex and numVertices is logged but not used for the draw.
HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                     UINT numVertices, UINT startIndex, UINT primitiveCount) {
  const HRESULT result = draw(type, true, baseVertexIndex, startIndex, primitiveCount);
  ZYL_LOG_RESULT("DrawIndexedPrimitive", result, type, baseVertexIndex, minVertexIndex, numVertices, startIndex,
                 primitiveCount);
  return result;
}

// Copies the elements up to the end marker, so the caller's array may go afterwards. An error
// stops the scan, and the log shows how many elements were taken until then.
HRESULT Device::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** decl) {
  HRESULT result = D3D_OK;
  std::vector<D3DVERTEXELEMENT9> list;
  if (!elements || !decl) {
    result = D3DERR_INVALIDCALL;
  } else {
    for (UINT i = 0;; ++i) {
      // Stream 0xFF marks the end and is tested first: at position MAXD3DDECLLENGTH the marker is
      // still accepted, a further element is not.
      if (elements[i].Stream == 0xFF) break;
      if (i >= MAXD3DDECLLENGTH || elements[i].Stream >= 4 || elements[i].Type > D3DDECLTYPE_UBYTE4N) {
        result = D3DERR_INVALIDCALL;
        break;
      }
      list.push_back(elements[i]);
    }
  }
  if (SUCCEEDED(result) && createFails("CreateVertexDeclaration")) result = D3DERR_OUTOFVIDEOMEMORY;
  if (SUCCEEDED(result)) *decl = new VertexDeclaration(this, std::move(list));
  ZYL_LOG_RESULT("CreateVertexDeclaration", result, static_cast<UINT>(list.size()));
  return result;
}

HRESULT Device::SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) {
  auto* declaration = static_cast<VertexDeclaration*>(decl);
  // Comparing first spares the back-end a new vertex layout when the same declaration is set
  // again.
  if (mState.declaration != declaration) {
    bindInternal(mState.declaration, declaration);
    mState.inputDirty = true;
  }
  ZYL_LOG_RESULT("SetVertexDeclaration", D3D_OK, decl);
  return D3D_OK;
}

// Finds the compiled shader that belongs to the given code and builds it on OpenGL at once, so a
// build error shows up here and not at the first draw. Code for a pixel shader is refused.
HRESULT Device::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) {
  HRESULT result = D3D_OK;
  std::shared_ptr<CompiledShader> code = findCompiledShader(function);
  if (!shader || !code || !code->vertex) result = D3DERR_INVALIDCALL;
  if (SUCCEEDED(result) && createFails("CreateVertexShader")) result = D3DERR_OUTOFVIDEOMEMORY;
  if (SUCCEEDED(result)) {
    auto* created = new VertexShader(this, code);
    std::string log;
    if (mGL && !mGL->createShader(*created, log)) {
      // The build text goes to stderr, since the caller gets no more than D3DERR_INVALIDCALL.
      std::fprintf(stderr, "ZylD3D9: vertex shader does not build on OpenGL:\n%s\n", log.c_str());
      created->Release();
      result = D3DERR_INVALIDCALL;
    } else {
      *shader = created;
    }
  }
  ZYL_LOG_RESULT("CreateVertexShader", result);
  return result;
}

HRESULT Device::SetVertexShader(IDirect3DVertexShader9* shader) {
  auto* vertex = static_cast<VertexShader*>(shader);
  if (mState.vertexShader != vertex) {
    bindInternal(mState.vertexShader, vertex);
    mState.shadersDirty = true;
  }
  ZYL_LOG_RESULT("SetVertexShader", D3D_OK, shader);
  return D3D_OK;
}

// Mirrors CreateVertexShader with the test turned round: code marked as a vertex shader is
// refused.
HRESULT Device::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) {
  HRESULT result = D3D_OK;
  std::shared_ptr<CompiledShader> code = findCompiledShader(function);
  if (!shader || !code || code->vertex) result = D3DERR_INVALIDCALL;
  if (SUCCEEDED(result) && createFails("CreatePixelShader")) result = D3DERR_OUTOFVIDEOMEMORY;
  if (SUCCEEDED(result)) {
    auto* created = new PixelShader(this, code);
    std::string log;
    if (mGL && !mGL->createShader(*created, log)) {
      std::fprintf(stderr, "ZylD3D9: pixel shader does not build on OpenGL:\n%s\n", log.c_str());
      created->Release();
      result = D3DERR_INVALIDCALL;
    } else {
      *shader = created;
    }
  }
  ZYL_LOG_RESULT("CreatePixelShader", result);
  return result;
}

HRESULT Device::SetPixelShader(IDirect3DPixelShader9* shader) {
  auto* pixel = static_cast<PixelShader*>(shader);
  if (mState.pixelShader != pixel) {
    bindInternal(mState.pixelShader, pixel);
    mState.shadersDirty = true;
  }
  ZYL_LOG_RESULT("SetPixelShader", D3D_OK, shader);
  return D3D_OK;
}

// Binds a vertex buffer with its offset and stride; null empties the stream. The input is marked
// dirty without a comparison, as any of the three values may have changed.
HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
  HRESULT result = D3D_OK;
  if (stream >= mState.streams.size()) {
    result = D3DERR_INVALIDCALL;
  } else {
    StreamSource& source = mState.streams[stream];
    bindInternal(source.buffer, static_cast<VertexBuffer*>(buffer));
    source.offset = offset;
    source.stride = stride;
    mState.inputDirty = true;
  }
  ZYL_LOG_RESULT("SetStreamSource", result, stream, buffer, offset, stride);
  return result;
}

HRESULT Device::SetStreamSourceFreq(UINT stream, UINT setting) {
  HRESULT result = D3D_OK;
  // Stream 0 can't carry per-instance data, a Direct3D 9 rule; the other streams can. The raw
  // setting is stored, flag bits included.
  if (stream >= mState.streams.size() || (stream == 0 && (setting & D3DSTREAMSOURCE_INSTANCEDATA)))
    result = D3DERR_INVALIDCALL;
  else if (mState.streams[stream].frequency != setting) {
    mState.streams[stream].frequency = setting;
    mState.inputDirty = true;
  }
  ZYL_LOG_RESULT("SetStreamSourceFreq", result, stream, hex(setting));
  return result;
}

// The index buffer shares inputDirty with the declaration and the streams, so a change to one
// makes the back-end look at the vertex input as a whole.
HRESULT Device::SetIndices(IDirect3DIndexBuffer9* indices) {
  auto* buffer = static_cast<IndexBuffer*>(indices);
  if (mState.indices != buffer) {
    bindInternal(mState.indices, buffer);
    mState.inputDirty = true;
  }
  ZYL_LOG_RESULT("SetIndices", D3D_OK, indices);
  return D3D_OK;
}

void Device::forgetSurface(Surface* surface) {
  // Surfaces are only destroyed when unbound; the GL back-end drops framebuffers that used them.
  (void)surface;
}

void Device::forgetDeclaration(VertexDeclaration* declaration) { (void)declaration; }

}  // namespace ZylD3D9
