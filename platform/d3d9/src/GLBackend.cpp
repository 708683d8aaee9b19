/*
 * Carries out Direct3D 9 device state and drawing with OpenGL 4.5, on a context that comes from
 * EGL without a window or from SDL with one. GLBackend::create opens the context and sets the
 * fixed conventions before the backend is handed out. A draw applies targets, render states,
 * samplers, shaders and vertex input in that order, guided by dirty flags in DeviceState. The
 * backend also remembers what it last told GL and skips calls that would change nothing, so code
 * that alters GL state directly must update that memory or mark it stale.
 */
#include "GLBackend.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "HlslTranslator.h"
#include "ZylWindow/GLDriverModules.h"

namespace ZylD3D9 {

using namespace GL;

namespace {

// The context this layer last made current, which lets makeCurrent skip the switch. Both
// destructors clear it when it names the dying object; otherwise a later context allocated at the
// same address would be taken for current.
GLContext* sCurrent = nullptr;

void* eglLoader(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }
void* sdlLoader(const char* name) { return SDL_GL_GetProcAddress(name); }

// The EGL display the layer draws on headless. Mended: the layer used the process's one default
// surfaceless display and terminated it when its last context went (to end the driver's threads
// before the exit-time leak check), which also ended the display, and every context on it, of any
// other user of EGL in the process (the first device's limits probe alone did so). The layer now
// opens the device platform's display of the first EGL device: a display no default-display user
// shares, so terminating it ends only the layer's contexts and the driver threads it started.
// Without the device platform it falls back to the default surfaceless display, which it then
// never terminates, since others may hold it.
struct EglDisplay {
  EGLDisplay display = EGL_NO_DISPLAY;
  // True for the device platform's display alone. ~EglContext terminates the display only when
  // this is set.
  bool own = false;
};

// Without eglGetPlatformDisplayEXT the result is EGL_NO_DISPLAY, which open() turns into a
// failure. Asking again for the same device yields the same EGL display, so several contexts can
// share it and be counted together.
EglDisplay openEglDisplay() {
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) return {};
  // Queried without a display, this gives the client extensions, or null where EGL has none to
  // report. The string has to be checked because eglGetProcAddress may return a non-null pointer
  // for a function that is not supported.
  const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
  EGLDeviceEXT device = EGL_NO_DEVICE_EXT;
  EGLint devices = 0;
  // The first device is the one EGL ranks first (a GPU before the software rasteriser).
  if (extensions && std::strstr(extensions, "EGL_EXT_platform_device") && queryDevices &&
      queryDevices(1, &device, &devices) && devices > 0) {
    const EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, device, nullptr);
    if (display != EGL_NO_DISPLAY) return {display, true};
  }
  return {getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr), false};
}

// Context without a surface: drawing goes to framebuffer objects, so swap and the swap interval do
// nothing and the drawable size is 0 by 0.
class EglContext : public GLContext {
 public:
  // Mended: the display stayed initialised for ever, and with it Mesa's rasteriser and shader
  // queue threads, which still ran when the process left main (LeakSanitizer's tracer stopped
  // them mid-work at exit). The last of the layer's contexts that goes terminates the layer's
  // display, which joins the driver's threads.
  ~EglContext() override {
    if (sCurrent == this) sCurrent = nullptr;
    if (mDisplay == EGL_NO_DISPLAY) return;
    // Mended: another user's context current on this thread was released here too; only ours is.
    if (eglGetCurrentContext() == mContext)
      eglMakeCurrent(mDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (mContext != EGL_NO_CONTEXT) eglDestroyContext(mDisplay, mContext);
    // Set once eglInitialize has succeeded, so a context whose open() failed earlier does not
    // lower a count it never raised.
    if (mInitialized) {
      // The lock covers both the count and the termination. Otherwise another thread could
      // initialise the display between the two and lose it at once.
      std::lock_guard<std::mutex> lock(sDisplayMutex);
      if (--sDisplayUsers == 0 && mOwnDisplay) eglTerminate(mDisplay);
    }
    // Releasing the thread's EGL state would also release a context that another user has current
    // here, so it happens only when none is.
    if (eglGetCurrentContext() == EGL_NO_CONTEXT) eglReleaseThread();
  }
  // May stop at any step and return false; the destructor then undoes whatever was done, judging
  // by the members set so far.
  bool open() {
    const EglDisplay display = openEglDisplay();
    mDisplay = display.display;
    mOwnDisplay = display.own;
    if (mDisplay == EGL_NO_DISPLAY) return false;
    EGLint major, minor;
    {
      std::lock_guard<std::mutex> lock(sDisplayMutex);
      if (!eglInitialize(mDisplay, &major, &minor)) return false;
      ++sDisplayUsers;
      mInitialized = true;
    }
    // EGL starts with OpenGL ES as the bound API, so desktop OpenGL must be chosen before the
    // context is created.
    if (!eglBindAPI(EGL_OPENGL_API)) return false;
    // Version 4.5 is the floor because the backend relies on glClipControl and on the direct state
    // access calls (glCreate..., glNamed..., glTexture...), which became core in it.
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    mContext = eglCreateContext(mDisplay, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (mContext == EGL_NO_CONTEXT) return false;
    ZylWindow::keepGLDriverLoaded();
    // The order counts: the context is current before the GL entry points are loaded, and a
    // failure of either makes open() fail.
    return makeCurrent() && GL::load(eglLoader);
  }
  bool makeCurrent() override {
    // Mended: another user of EGL may have made its own context current on this thread since; the
    // layer's calls then went to that context (and its objects were deleted by our names).
    if (sCurrent == this && eglGetCurrentContext() == mContext) return true;
    if (!eglMakeCurrent(mDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, mContext)) return false;
    sCurrent = this;
    return true;
  }
  // Asking EGL costs a fifth of a small draw's own work (d3d9_bench), so draws do not ask.
  bool keepCurrent() override { return sCurrent == this || makeCurrent(); }
  void swap() override {}
  void drawableSize(int& width, int& height) override { width = height = 0; }
  bool hasWindow() const override { return false; }
  void setSwapInterval(int) override {}

 private:
  EGLDisplay mDisplay = EGL_NO_DISPLAY;
  EGLContext mContext = EGL_NO_CONTEXT;
  bool mInitialized = false;
  bool mOwnDisplay = false;
  // The layer's contexts that initialised its display.
  static inline std::mutex sDisplayMutex;
  // Counts contexts past eglInitialize, under sDisplayMutex. Contexts on the fallback display are
  // counted too, but reaching zero does not terminate that one.
  static inline int sDisplayUsers = 0;
};

// Context for a window that the caller owns: the destructor deletes the GL context but not the
// window, so the window must outlive this object.
class SdlContext : public GLContext {
 public:
  explicit SdlContext(SDL_Window* window) : mWindow(window) {}
  ~SdlContext() override {
    if (sCurrent == this) sCurrent = nullptr;
    if (mContext) SDL_GL_DeleteContext(mContext);
  }
  bool open() {
    // SDL reads these attributes when it creates a context, so they must be set before
    // SDL_GL_CreateContext.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    mContext = SDL_GL_CreateContext(mWindow);
    if (!mContext) {
      std::fprintf(stderr, "ZylD3D9: no OpenGL 4.5 context for the window: %s\n", SDL_GetError());
      return false;
    }
    ZylWindow::keepGLDriverLoaded();
    // SDL_GL_CreateContext makes the new context current by itself, so sCurrent may name one that
    // no longer is. Clearing it means that even if makeCurrent fails here, the older context is
    // switched back properly on its next use.
    sCurrent = nullptr;
    return makeCurrent() && GL::load(sdlLoader);
  }
  bool makeCurrent() override {
    if (sCurrent == this) return true;
    if (SDL_GL_MakeCurrent(mWindow, mContext) != 0) return false;
    sCurrent = this;
    return true;
  }
  bool keepCurrent() override { return makeCurrent(); }
  void swap() override { SDL_GL_SwapWindow(mWindow); }
  void drawableSize(int& width, int& height) override { SDL_GL_GetDrawableSize(mWindow, &width, &height); }
  bool hasWindow() const override { return true; }
  void setSwapInterval(int interval) override {
    // mInterval starts at -1, so the first request from present, 0 or 1, reaches SDL. The interval
    // belongs to the current context, hence present calls makeCurrent beforehand.
    if (interval != mInterval) {
      SDL_GL_SetSwapInterval(interval);
      mInterval = interval;
    }
  }

 private:
  SDL_Window* mWindow;
  SDL_GLContext mContext = nullptr;
  int mInterval = -1;
};

// Serves both the depth and the stencil test. D3DCMP_ALWAYS has no case of its own and takes the
// default, as does a value outside the enum.
GLenum compareFunction(DWORD value) {
  switch (value) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
  }
}

// Used for colour and alpha factors alike; a value without a case here becomes GL_ONE.
GLenum blendFactor(DWORD value) {
  switch (value) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
  }
}

GLenum blendEquation(DWORD value) {
  switch (value) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
  }
}

// The names cross over: D3D9's INCRSAT and DECRSAT clamp, which GL calls GL_INCR and GL_DECR,
// while plain INCR and DECR wrap around and need the _WRAP forms.
GLenum stencilOperation(DWORD value) {
  switch (value) {
    case D3DSTENCILOP_ZERO: return GL_ZERO;
    case D3DSTENCILOP_REPLACE: return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT: return GL_INCR;
    case D3DSTENCILOP_DECRSAT: return GL_DECR;
    case D3DSTENCILOP_INVERT: return GL_INVERT;
    case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
  }
}

GLenum addressMode(DWORD value) {
  switch (value) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
  }
}

// The default serves D3DPT_TRIANGLELIST.
GLenum primitiveMode(D3DPRIMITIVETYPE type) {
  switch (type) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
  }
}

// Attribute location of a declaration element, as the translator assigns them by semantic.
int elementLocation(const D3DVERTEXELEMENT9& element) {
  return ZylHlsl::attributeLocation(static_cast<ZylHlsl::VertexUsage>(element.Usage), element.UsageIndex);
}

}  // namespace

// When open() fails, the unique_ptr destroys the half-opened context on the way out, so the caller
// sees either a working context or null.
std::unique_ptr<GLContext> createHeadlessContext() {
  auto context = std::make_unique<EglContext>();
  if (!context->open()) return nullptr;
  return context;
}

std::unique_ptr<GLContext> createWindowContext(void* sdlWindow) {
  auto context = std::make_unique<SdlContext>(static_cast<SDL_Window*>(sdlWindow));
  if (!context->open()) return nullptr;
  return context;
}

// Opens a short-lived headless context on the first call and answers later calls from the stored
// result. A failure is stored as well and not retried: limits then receives GLLimits' defaults and
// the result is false.
bool probeGL(GLLimits& limits) {
  static bool probed = false, ok = false;
  static GLLimits cached;
  if (!probed) {
    probed = true;
    // The probe context takes over the thread. It is destroyed at the end of the inner block,
    // which clears sCurrent, so the makeCurrent after it really switches back instead of returning
    // early.
    GLContext* previous = sCurrent;
    {
      auto context = createHeadlessContext();
      if (context) {
        ok = true;
        if (const GLubyte* name = glGetString(GL_RENDERER)) cached.renderer = reinterpret_cast<const char*>(name);
        glGetIntegerv(GL_MAX_SAMPLES, &cached.maxSamples);
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &cached.maxTextureSize);
        GLfloat anisotropy = 1;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &anisotropy);
        // Drops the error raised where GL does not know the anisotropy query; the value then stays
        // at the 1 it was given above.
        glGetError();
        cached.maxAnisotropy = std::max(1, static_cast<int>(anisotropy));
      }
    }
    if (previous) previous->makeCurrent();
  }
  limits = cached;
  return ok;
}

// A null window selects the headless context. The handle is passed on as an SDL_Window pointer, so
// it must be one. The context is stored in the backend before initialise runs, since that already
// issues GL calls.
std::unique_ptr<GLBackend> GLBackend::create(HWND window) {
  std::unique_ptr<GLContext> context = window ? createWindowContext(window) : createHeadlessContext();
  if (!context) return nullptr;
  std::unique_ptr<GLBackend> backend(new GLBackend());
  backend->mContext = std::move(context);
  backend->initialise();
  return backend;
}

void GLBackend::initialise() {
  // Direct3D conventions: clip depth 0..1, row 0 of every target at the top.
  glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  // rowPitch packs rows without padding. With GL's default alignment of 4, an L8 row 5 pixels wide
  // would be taken as 8 bytes and the rows after it would be read from the wrong place.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // A pipeline object lets applyShaders change the vertex or the fragment program alone, without
  // linking each pair together.
  glCreateProgramPipelines(1, &mPipeline);
  glBindProgramPipeline(mPipeline);
  // One sampler object per unit stays bound for the backend's life, and applySamplers only edits
  // its parameters. Bound samplers override a texture's own filter and wrap settings.
  glCreateSamplers(D3DMAX_SAMPLERS, mSamplers.data());
  for (GLuint unit = 0; unit < D3DMAX_SAMPLERS; ++unit) glBindSampler(unit, mSamplers[unit]);
  glEnable(GL_DITHER);
  // Makes GL take the point size from the vertex shader instead of from glPointSize.
  glEnable(GL_PROGRAM_POINT_SIZE);
  // A vertex colour the declaration does not supply reads as opaque white, as Direct3D 9 gives a
  // missing diffuse colour; other missing inputs keep GL's (0, 0, 0, 1).
  for (int index = 0; index < 2; ++index) {
    const int location = ZylHlsl::attributeLocation(ZylHlsl::VertexUsage::Color, index);
    // These default values belong to the context, not to a vertex array, so setting them once
    // serves every declaration.
    if (location >= 0) glVertexAttrib4f(static_cast<GLuint>(location), 1.0f, 1.0f, 1.0f, 1.0f);
  }
}

GLBackend::~GLBackend() {
  // The deletions act on whichever context is current, so ours has to be made current first.
  // mContext is a member and goes after this body has run.
  makeCurrent();
  for (auto& entry : mFramebuffers) glDeleteFramebuffers(1, &entry.second);
  glDeleteSamplers(D3DMAX_SAMPLERS, mSamplers.data());
  glDeleteProgramPipelines(1, &mPipeline);
}

void GLBackend::makeCurrent() { mContext->makeCurrent(); }

// ---- Resources ----

void GLBackend::createTexture(TextureBase& texture) {
  // The storage is immutable: size, format and level count are fixed here, and later uploads only
  // fill it. A texture with a memory copy has its faces and levels sent from that copy at once.
  const FormatInfo& info = texture.info();
  GLenum target = GL_TEXTURE_2D;
  if (texture.type() == D3DRTYPE_VOLUMETEXTURE) target = GL_TEXTURE_3D;
  if (texture.type() == D3DRTYPE_CUBETEXTURE) target = GL_TEXTURE_CUBE_MAP;
  glCreateTextures(target, 1, &texture.glTexture);
  texture.glTarget = target;
  const GLsizei levels = static_cast<GLsizei>(texture.storageLevels());
  if (target == GL_TEXTURE_3D)
    glTextureStorage3D(texture.glTexture, levels, info.internalFormat, texture.width(), texture.height(),
                       texture.depth());
  else
    glTextureStorage2D(texture.glTexture, levels, info.internalFormat, texture.width(), texture.height());
  // Applies the table's channel mapping, so that L8, for example, samples as (l, l, l, 1). Depth
  // textures keep GL's own mapping.
  if (!info.depth) glTextureParameteriv(texture.glTexture, GL_TEXTURE_SWIZZLE_RGBA, info.swizzle);
  // Fresh D3D9 textures read as zero, not as undefined memory.
  if (texture.hasMemory())
    for (UINT face = 0; face < texture.faces(); ++face)
      for (UINT level = 0; level < texture.levels(); ++level)
        uploadLevel(texture, face, level, texture.levelData(face, level));
}

void GLBackend::destroyTexture(TextureBase& texture) {
  // GL may hand the deleted name to the next texture. A remembered copy would then match, and
  // applySamplers would skip a binding it needs.
  for (GLuint& bound : mBoundTextures)
    if (bound == texture.glTexture) bound = 0;
  glDeleteTextures(1, &texture.glTexture);
  texture.glTexture = 0;
}

// Sends one whole level from tightly packed data, which must hold levelBytes for the level times
// its depth. Direct state access treats a cube map as six layers, so the face goes in as the z
// offset with a depth of 1.
void GLBackend::uploadLevel(TextureBase& texture, UINT face, UINT level, const uint8_t* data) {
  const FormatInfo& info = texture.info();
  const GLsizei w = texture.width(level), h = texture.height(level), d = texture.depth(level);
  // An 8x8 DXT5 level with depth 1 has two rows of two 16-byte blocks, so this is 32 * 2 = 64. GL
  // refuses a compressed upload whose byte count does not match.
  const GLsizei bytes = static_cast<GLsizei>(levelBytes(info, w, h) * d);
  if (texture.glTarget == GL_TEXTURE_3D) {
    if (info.compressed)
      glCompressedTextureSubImage3D(texture.glTexture, level, 0, 0, 0, w, h, d, info.internalFormat, bytes, data);
    else
      glTextureSubImage3D(texture.glTexture, level, 0, 0, 0, w, h, d, info.glFormat, info.glType, data);
  } else if (texture.glTarget == GL_TEXTURE_CUBE_MAP) {
    if (info.compressed)
      glCompressedTextureSubImage3D(texture.glTexture, level, 0, 0, face, w, h, 1, info.internalFormat, bytes, data);
    else
      glTextureSubImage3D(texture.glTexture, level, 0, 0, face, w, h, 1, info.glFormat, info.glType, data);
  } else {
    if (info.compressed)
      glCompressedTextureSubImage2D(texture.glTexture, level, 0, 0, w, h, info.internalFormat, bytes, data);
    else
      glTextureSubImage2D(texture.glTexture, level, 0, 0, w, h, info.glFormat, info.glType, data);
  }
}

void GLBackend::readLevel(TextureBase& texture, UINT face, UINT level, uint8_t* data) {
  const FormatInfo& info = texture.info();
  const GLsizei w = texture.width(level), h = texture.height(level), d = texture.depth(level);
  // Passed as the size of the destination, so GL reports an error instead of writing past it. The
  // caller must provide at least this many bytes at data.
  const GLsizei bytes = static_cast<GLsizei>(levelBytes(info, w, h) * d);
  const GLint z = texture.glTarget == GL_TEXTURE_CUBE_MAP ? static_cast<GLint>(face) : 0;
  const GLsizei depth = texture.glTarget == GL_TEXTURE_3D ? d : 1;
  if (info.compressed)
    glGetCompressedTextureSubImage(texture.glTexture, level, 0, 0, z, w, h, depth, bytes, data);
  else
    glGetTextureSubImage(texture.glTexture, level, 0, 0, z, w, h, depth, info.glFormat, info.glType, bytes, data);
}

void GLBackend::generateMips(TextureBase& texture) {
  // Rebuilds the lower levels from level 0. Clearing the flag afterwards means the work is done
  // once after a refill, not again at the next draw.
  glGenerateTextureMipmap(texture.glTexture);
  texture.mipsStale = false;
}

void GLBackend::createBuffer(BufferData& buffer) {
  // Shared by all backends and raised before use, so the first buffer gets 1 and 0 is free to mean
  // "no buffer" in applyInput.
  static uint64_t serial = 0;
  glCreateBuffers(1, &buffer.glBuffer);
  buffer.glSerial = ++serial;
  glNamedBufferData(buffer.glBuffer, buffer.length(), buffer.data(),
                    (buffer.usage() & D3DUSAGE_DYNAMIC) ? GL_STREAM_DRAW : GL_STATIC_DRAW);
}

void GLBackend::destroyBuffer(BufferData& buffer) {
  // Vertex arrays may still remember the old serial. That does no harm, because a later buffer
  // receives a new one, so the comparison in applyInput fails and the stream is bound again.
  glDeleteBuffers(1, &buffer.glBuffer);
  buffer.glBuffer = 0;
  buffer.glSerial = 0;
}

// With orphan set, begin and end are ignored and the whole buffer is sent into fresh storage, so
// GL need not wait for earlier draws that still read the old contents. Otherwise only the bytes
// from begin up to, not including, end are replaced.
void GLBackend::uploadBuffer(BufferData& buffer, UINT begin, UINT end, bool orphan) {
  if (orphan)
    glNamedBufferData(buffer.glBuffer, buffer.length(), buffer.data(), GL_STREAM_DRAW);
  else
    glNamedBufferSubData(buffer.glBuffer, begin, end - begin, buffer.data() + begin);
}

bool GLBackend::createSurface(Surface& surface) {
  // Other kinds of surface need no renderbuffer and count as created.
  if (surface.kind() != Surface::Kind::RenderTarget && surface.kind() != Surface::Kind::DepthStencil) return true;
  // Clears an error left by earlier calls, so that the check at the end speaks for this
  // allocation, for example when memory runs out.
  glGetError();
  glCreateRenderbuffers(1, &surface.glRenderbuffer);
  // Sample counts of 0 and 1 both mean no multisampling and are passed to GL as 0.
  const GLsizei samples = surface.samples() >= 2 ? static_cast<GLsizei>(surface.samples()) : 0;
  glNamedRenderbufferStorageMultisample(surface.glRenderbuffer, samples, surface.info()->internalFormat,
                                        surface.width(), surface.height());
  return glGetError() == GL_NO_ERROR;
}

void GLBackend::destroySurface(Surface& surface) {
  // Cached framebuffers that hold this surface must go with it, whichever of the five key slots it
  // fills. If one of them is bound, it is unbound and forgotten first, so that mBoundFramebuffer
  // does not keep a deleted name.
  const uint64_t serial = surface.serial();
  for (auto it = mFramebuffers.begin(); it != mFramebuffers.end();) {
    if (std::find(it->first.begin(), it->first.end(), serial) != it->first.end()) {
      if (mBoundFramebuffer == it->second) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        mBoundFramebuffer = 0;
      }
      glDeleteFramebuffers(1, &it->second);
      it = mFramebuffers.erase(it);
    } else {
      ++it;
    }
  }
  // A surface that is a level of a texture has no renderbuffer; its storage goes with the texture.
  if (surface.glRenderbuffer) glDeleteRenderbuffers(1, &surface.glRenderbuffer);
  surface.glRenderbuffer = 0;
}

// Compiles and links one stage as a separable program, the kind a pipeline accepts. On failure log
// receives GL's message, glProgram goes back to 0 and the result is false; applyShaders later
// refuses a shader whose glProgram is 0.
bool GLBackend::createShader(Shader& shader, std::string& log) {
  const CompiledShader& code = *shader.code();
  const char* source = code.shader->glsl.c_str();
  shader.glProgram = glCreateShaderProgramv(code.vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER, 1, &source);
  GLint linked = 0;
  glGetProgramiv(shader.glProgram, GL_LINK_STATUS, &linked);
  if (!linked) {
    GLint length = 0;
    glGetProgramiv(shader.glProgram, GL_INFO_LOG_LENGTH, &length);
    log.assign(static_cast<size_t>(std::max(length, 1)), '\0');
    glGetProgramInfoLog(shader.glProgram, length, nullptr, log.data());
    glDeleteProgram(shader.glProgram);
    shader.glProgram = 0;
    return false;
  }
  // The same field serves both stages: a vertex shader gets the position fix-up here, a pixel
  // shader the alpha test. It is -1 when the program has no such active uniform, and applyShaders
  // then leaves it out.
  shader.fixupLocation =
      glGetUniformLocation(shader.glProgram, code.vertex ? "zyl_PositionFixup" : "zyl_AlphaTest");
  // The constants live in a uniform buffer whose size is fixed here. uploadedVersion notes which
  // state of the registers it holds, so applyShaders can tell when they have changed.
  if (!code.registers.empty()) {
    glCreateBuffers(1, &shader.glConstants);
    glNamedBufferData(shader.glConstants, static_cast<GLsizeiptr>(code.registers.size()), code.registers.data(),
                      GL_DYNAMIC_DRAW);
    shader.uploadedVersion = code.version;
  }
  return true;
}

void GLBackend::destroyShader(Shader& shader) {
  // Forgets the names before GL can reuse them; otherwise a new program or constant buffer with
  // the same name would look bound already and be skipped.
  if (mVertexProgram == shader.glProgram) mVertexProgram = 0;
  if (mPixelProgram == shader.glProgram) mPixelProgram = 0;
  for (GLuint& bound : mBoundConstants)
    if (bound == shader.glConstants) bound = 0;
  glDeleteProgram(shader.glProgram);
  if (shader.glConstants) glDeleteBuffers(1, &shader.glConstants);
  shader.glProgram = shader.glConstants = 0;
}

void GLBackend::destroyDeclaration(VertexDeclaration& declaration) {
  // Unbinds and forgets the vertex array first, for the same reason: a new one with this name must
  // not pass for the bound one.
  if (mBoundVertexArray == declaration.glVertexArray) {
    glBindVertexArray(0);
    mBoundVertexArray = 0;
  }
  glDeleteVertexArrays(1, &declaration.glVertexArray);
  declaration.glVertexArray = 0;
}

// ---- Targets ----

void GLBackend::attach(GLuint framebuffer, GLenum attachment, Surface* surface) {
  // A surface has either its own renderbuffer or a texture that contains it. With a cube map, one
  // face is attached as a layer, since attaching the plain level would attach all six faces.
  if (surface->glRenderbuffer) {
    glNamedFramebufferRenderbuffer(framebuffer, attachment, GL_RENDERBUFFER, surface->glRenderbuffer);
  } else if (TextureBase* texture = surface->container()) {
    if (texture->glTarget == GL_TEXTURE_CUBE_MAP)
      glNamedFramebufferTextureLayer(framebuffer, attachment, texture->glTexture, surface->level(), surface->face());
    else
      glNamedFramebufferTexture(framebuffer, attachment, texture->glTexture, surface->level());
  }
}

GLuint GLBackend::framebufferFor(Surface* const* colours, int count, Surface* depth) {
  // Four colour serials, then the depth serial, with 0 for an empty slot: target 7 with depth 9
  // gives {7, 0, 0, 0, 9}. The count is not part of the key, so one target asked for with count 1
  // or count 4 shares an entry; both forms leave the unused draw buffers at GL_NONE. count must
  // not exceed 4.
  std::array<uint64_t, 5> key{};
  for (int i = 0; i < count; ++i) key[i] = colours[i] ? colours[i]->serial() : 0;
  key[4] = depth ? depth->serial() : 0;
  auto found = mFramebuffers.find(key);
  if (found != mFramebuffers.end()) return found->second;
  GLuint framebuffer = 0;
  glCreateFramebuffers(1, &framebuffer);
  // Empty slots stay GL_NONE, so shader output i still reaches attachment i when an earlier target
  // is missing.
  GLenum buffers[4] = {GL_NONE, GL_NONE, GL_NONE, GL_NONE};
  for (int i = 0; i < count; ++i) {
    if (!colours[i]) continue;
    attach(framebuffer, GL_COLOR_ATTACHMENT0 + i, colours[i]);
    buffers[i] = GL_COLOR_ATTACHMENT0 + i;
  }
  glNamedFramebufferDrawBuffers(framebuffer, count, buffers);
  glNamedFramebufferReadBuffer(framebuffer, count ? GL_COLOR_ATTACHMENT0 : GL_NONE);
  // A format with stencil bits uses the combined attachment point, so one surface serves both
  // tests.
  if (depth) attach(framebuffer, depth->info()->stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT, depth);
  mFramebuffers[key] = framebuffer;
  return framebuffer;
}

void GLBackend::applyTargets(DeviceState& state) {
  // The depth surface is also left out when its sample count differs, because GL treats such a mix
  // of attachments as incomplete.
  Surface* first = state.renderTargets[0];
  Surface* depth = state.depthStencil;
  // D3D9 draws the whole target when the depth surface is larger; GL would clip to the smaller
  // attachment, so a smaller depth surface is left out.
  if (depth && first && (depth->width() < first->width() || depth->height() < first->height() ||
                         depth->samples() != first->samples()))
    depth = nullptr;
  const GLuint framebuffer = framebufferFor(state.renderTargets.data(), 4, depth);
  if (framebuffer != mBoundFramebuffer) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    mBoundFramebuffer = framebuffer;
  }
  mTargetWidth = first ? first->width() : 1;
  mTargetHeight = first ? first->height() : 1;
  state.targetsDirty = false;
}

// cached must be the Cache field that mirrors this same capability; it is updated together with
// GL, so the two stay equal.
void GLBackend::setEnabled(GLenum capability, bool& cached, bool enabled) {
  if (cached == enabled) return;
  cached = enabled;
  if (enabled)
    glEnable(capability);
  else
    glDisable(capability);
}

// Must run before applyShaders in a draw: besides setting GL state it works out the position
// shift, depth bias and alpha test values that applyShaders sends as uniforms. The viewport has
// its own dirty flag and is handled before the early return.
void GLBackend::applyRenderStates(DeviceState& state) {
  const auto& rs = state.renderStates;
  Cache& c = mCache;
  if (state.viewportDirty) {
    const D3DVIEWPORT9& v = state.viewport;
    if (std::memcmp(&v, &c.viewport, sizeof v) != 0) {
      glViewport(static_cast<GLint>(v.X), static_cast<GLint>(v.Y), static_cast<GLsizei>(v.Width),
                 static_cast<GLsizei>(v.Height));
      glDepthRangef(v.MinZ, v.MaxZ);
      c.viewport = v;
    }
    // Direct3D 9 puts pixel centres on integer coordinates: shift by half a pixel, less 1/128
    // of a pixel, so an edge that lies exactly on a centre falls the Direct3D way (left and top
    // edges take the pixel, right and bottom edges leave it) instead of by OpenGL's own rule.
    constexpr float kHalfPixel = 1.0f - 1.0f / 64.0f;  // in units of 1/size of the NDC range 2
    // For a width of 640 this is 0.984375 / 640, about 0.001538, slightly under half a pixel in
    // the 2-unit clip range. The y shift is negative because clip y points up while rows count
    // down. An empty viewport gets 0 instead of a division by zero.
    mFixupX = v.Width ? kHalfPixel / static_cast<float>(v.Width) : 0.0f;
    mFixupY = v.Height ? -kHalfPixel / static_cast<float>(v.Height) : 0.0f;
    state.viewportDirty = false;
  }
  // Mended: a copy or a present switches the scissor test off behind the device's back; the
  // render states must be applied again before the next draw, dirty or not.
  if (!state.renderStatesDirty && !mStatesDisturbed) return;
  state.renderStatesDirty = false;
  mStatesDisturbed = false;

  setEnabled(GL_DEPTH_TEST, c.depthTest, rs[D3DRS_ZENABLE] != D3DZB_FALSE);
  const GLenum depthFunc = compareFunction(rs[D3DRS_ZFUNC]);
  // The assignment inside the call updates the cache in the same step; the same form recurs below.
  if (depthFunc != c.depthFunc) glDepthFunc(c.depthFunc = depthFunc);
  const bool depthMask = rs[D3DRS_ZWRITEENABLE] != 0;
  if (depthMask != c.depthMask) glDepthMask((c.depthMask = depthMask) ? GL_TRUE : GL_FALSE);

  const GLenum polygonMode =
      rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE : (rs[D3DRS_FILLMODE] == D3DFILL_POINT ? GL_POINT : GL_FILL);
  if (polygonMode != c.polygonMode) glPolygonMode(GL_FRONT_AND_BACK, c.polygonMode = polygonMode);

  // CULLMODE names the screen winding to drop. With the upper-left origin GL's counter-clockwise
  // stays counter-clockwise as seen on the target (the origin flip also flips the area sign).
  const DWORD cull = rs[D3DRS_CULLMODE];
  setEnabled(GL_CULL_FACE, c.cull, cull == D3DCULL_CW || cull == D3DCULL_CCW);
  if (cull == D3DCULL_CW || cull == D3DCULL_CCW) {
    // GL culls back faces, so the winding to keep is named as the front: dropping
    // counter-clockwise triangles means calling clockwise ones the front. With culling off, the
    // front face is left as it was.
    const GLenum front = cull == D3DCULL_CCW ? GL_CW : GL_CCW;
    if (front != c.frontFace) glFrontFace(c.frontFace = front);
  }

  setEnabled(GL_BLEND, c.blend, rs[D3DRS_ALPHABLENDENABLE] != 0);
  // Factors and equations are looked at only while blending is on. Values changed meanwhile stay
  // in the render states, and the comparison with the cache sends them once blending is enabled.
  // The stencil settings below work the same way.
  if (rs[D3DRS_ALPHABLENDENABLE]) {
    // Unless separate alpha blending is asked for, alpha takes the colour factors and the colour
    // operation.
    const bool separate = rs[D3DRS_SEPARATEALPHABLENDENABLE] != 0;
    const GLenum factors[4] = {blendFactor(rs[D3DRS_SRCBLEND]), blendFactor(rs[D3DRS_DESTBLEND]),
                               blendFactor(separate ? rs[D3DRS_SRCBLENDALPHA] : rs[D3DRS_SRCBLEND]),
                               blendFactor(separate ? rs[D3DRS_DESTBLENDALPHA] : rs[D3DRS_DESTBLEND])};
    if (std::memcmp(factors, c.blend4, sizeof factors) != 0) {
      glBlendFuncSeparate(factors[0], factors[1], factors[2], factors[3]);
      std::memcpy(c.blend4, factors, sizeof factors);
    }
    const GLenum equations[2] = {blendEquation(rs[D3DRS_BLENDOP]),
                                 blendEquation(separate ? rs[D3DRS_BLENDOPALPHA] : rs[D3DRS_BLENDOP])};
    if (equations[0] != c.equation[0] || equations[1] != c.equation[1]) {
      glBlendEquationSeparate(equations[0], equations[1]);
      c.equation[0] = equations[0];
      c.equation[1] = equations[1];
    }
  }

  setEnabled(GL_STENCIL_TEST, c.stencil, rs[D3DRS_STENCILENABLE] != 0);
  if (rs[D3DRS_STENCILENABLE]) {
    const GLenum func = compareFunction(rs[D3DRS_STENCILFUNC]);
    const GLint ref = static_cast<GLint>(rs[D3DRS_STENCILREF]);
    const GLuint mask = rs[D3DRS_STENCILMASK];
    if (func != c.stencilFunc || ref != c.stencilRef || mask != c.stencilMask) {
      glStencilFunc(func, ref, mask);
      c.stencilFunc = func;
      c.stencilRef = ref;
      c.stencilMask = mask;
    }
    const GLenum ops[3] = {stencilOperation(rs[D3DRS_STENCILFAIL]), stencilOperation(rs[D3DRS_STENCILZFAIL]),
                           stencilOperation(rs[D3DRS_STENCILPASS])};
    if (std::memcmp(ops, c.stencilOps, sizeof ops) != 0) {
      glStencilOp(ops[0], ops[1], ops[2]);
      std::memcpy(c.stencilOps, ops, sizeof ops);
    }
  }
  // Applied even with the stencil test off, as clear may have opened the mask and GL clears obey
  // it.
  if (rs[D3DRS_STENCILWRITEMASK] != c.stencilWriteMask) glStencilMask(c.stencilWriteMask = rs[D3DRS_STENCILWRITEMASK]);

  // Bits 0 to 3 stand for red, green, blue and alpha: 0x7 writes colour and leaves the target's
  // alpha alone.
  const DWORD colorMask = rs[D3DRS_COLORWRITEENABLE] & 0xF;
  if (colorMask != c.colorMask) {
    glColorMask(colorMask & 1, (colorMask >> 1) & 1, (colorMask >> 2) & 1, (colorMask >> 3) & 1);
    c.colorMask = colorMask;
  }

  setEnabled(GL_SCISSOR_TEST, c.scissor, rs[D3DRS_SCISSORTESTENABLE] != 0);
  // clear, stretchRect and present set the cached box to -1 in all four fields, which makes it
  // differ from an ordinary rectangle, so it is sent again here.
  if (rs[D3DRS_SCISSORTESTENABLE] && std::memcmp(&state.scissor, &c.scissorRect, sizeof(RECT)) != 0) {
    const RECT& r = state.scissor;
    // GL rejects negative sizes, so an inverted rectangle becomes an empty box that lets no pixel
    // through.
    glScissor(r.left, r.top, std::max<LONG>(0, r.right - r.left), std::max<LONG>(0, r.bottom - r.top));
    c.scissorRect = r;
  }
  setEnabled(GL_DITHER, c.dither, rs[D3DRS_DITHERENABLE] != 0);

  // Render states are DWORDs, and the float ones hold the float's bit pattern. Copying the bytes
  // recovers the number; a numeric cast would give a huge, wrong value.
  float slope;
  std::memcpy(&slope, &rs[D3DRS_SLOPESCALEDEPTHBIAS], 4);
  setEnabled(GL_POLYGON_OFFSET_FILL, c.offset, slope != 0.0f);
  // Only the slope part goes through GL's polygon offset. The constant bias is kept in mDepthBias
  // and reaches the vertex shader with the position fix-up.
  if (slope != c.slope) glPolygonOffset(c.slope = slope, 0.0f);
  std::memcpy(&mDepthBias, &rs[D3DRS_DEPTHBIAS], 4);

  // D3DCMP values start at 1, so 0 is free to mean that the alpha test is off.
  mAlphaFunc = rs[D3DRS_ALPHATESTENABLE] ? static_cast<float>(rs[D3DRS_ALPHAFUNC]) : 0.0f;
  // Only the low 8 bits of the reference count: 128 becomes about 0.502.
  mAlphaRef = static_cast<float>(rs[D3DRS_ALPHAREF] & 0xFF) / 255.0f;
}

// Goes through the units one by one, using bit n of the two dirty masks for unit n. Both masks are
// cleared at the end, when the GL side is up to date.
void GLBackend::applySamplers(DeviceState& state) {
  for (UINT unit = 0; unit < D3DMAX_SAMPLERS; ++unit) {
    const uint32_t bit = 1u << unit;
    IDirect3DBaseTexture9* bound = state.textures[unit];
    TextureBase* texture = bound ? asTextureBase(bound) : nullptr;
    // Checked for a unit even when its bits are clear, because draw looks for stale mips itself
    // only when it does not call this method.
    if (texture && texture->mipsStale) generateMips(*texture);
    if (state.texturesDirty & bit) {
      const GLuint name = texture ? texture->glTexture : 0;
      if (mBoundTextures[unit] != name) {
        glBindTextureUnit(unit, name);
        mBoundTextures[unit] = name;
      }
    }
    if (state.samplersDirty & bit) {
      // The sampler object is refilled in full when its bit is set; no single parameter is
      // compared with an older value.
      const auto& s = state.samplerStates[unit];
      const GLuint sampler = mSamplers[unit];
      glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, addressMode(s[D3DSAMP_ADDRESSU]));
      glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, addressMode(s[D3DSAMP_ADDRESSV]));
      glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, addressMode(s[D3DSAMP_ADDRESSW]));
      const DWORD mag = s[D3DSAMP_MAGFILTER], min = s[D3DSAMP_MINFILTER], mip = s[D3DSAMP_MIPFILTER];
      // D3DTEXF_ANISOTROPIC ranks above LINEAR, so the comparison covers both; the anisotropy
      // itself is set separately below.
      glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, mag >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
      GLenum minFilter;
      const bool linear = min >= D3DTEXF_LINEAR;
      // Without a mip filter GL must get a filter that ignores mipmaps, which keeps sampling on
      // the base level.
      if (mip == D3DTEXF_NONE)
        minFilter = linear ? GL_LINEAR : GL_NEAREST;
      else if (mip == D3DTEXF_POINT)
        minFilter = linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
      else
        minFilter = linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
      glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
      const bool anisotropic = min == D3DTEXF_ANISOTROPIC || mag == D3DTEXF_ANISOTROPIC;
      // Falls back to 1 when neither filter asks for anisotropy, so an old setting does not
      // linger. GL rejects values below 1, hence the lower bound.
      glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY,
                          anisotropic ? static_cast<float>(std::max<DWORD>(1, s[D3DSAMP_MAXANISOTROPY])) : 1.0f);
      float bias;
      std::memcpy(&bias, &s[D3DSAMP_MIPMAPLODBIAS], 4);
      glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, bias);
      // Despite its name, D3DSAMP_MAXMIPLEVEL is the index of the largest level that may be used,
      // which in GL is the lower limit of the level of detail: 2 keeps levels 0 and 1 out.
      glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, static_cast<float>(s[D3DSAMP_MAXMIPLEVEL]));
      // D3DCOLOR packs alpha, red, green and blue from the top byte down, while GL wants RGBA:
      // 0x80FF0000 becomes (1, 0, 0, 0.502).
      const D3DCOLOR border = s[D3DSAMP_BORDERCOLOR];
      const float colour[4] = {((border >> 16) & 0xFF) / 255.0f, ((border >> 8) & 0xFF) / 255.0f,
                               (border & 0xFF) / 255.0f, ((border >> 24) & 0xFF) / 255.0f};
      glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, colour);
    }
  }
  state.texturesDirty = 0;
  state.samplersDirty = 0;
}

// Returns false before touching GL when a stage is missing or failed to build; draw then skips the
// primitive. Relies on the values applyRenderStates has just worked out.
bool GLBackend::applyShaders(DeviceState& state) {
  VertexShader* vs = state.vertexShader;
  PixelShader* ps = state.pixelShader;
  if (!vs || !ps || !vs->glProgram || !ps->glProgram) return false;
  if (vs->glProgram != mVertexProgram) {
    glUseProgramStages(mPipeline, GL_VERTEX_SHADER_BIT, vs->glProgram);
    mVertexProgram = vs->glProgram;
  }
  if (ps->glProgram != mPixelProgram) {
    glUseProgramStages(mPipeline, GL_FRAGMENT_SHADER_BIT, ps->glProgram);
    mPixelProgram = ps->glProgram;
  }
  const std::array<float, 4> fixup{mFixupX, mFixupY, mDepthBias, 0.0f};
  // Uniform values belong to the program object, so the last one sent is remembered per shader and
  // survives switching between shaders. fixupSet forces the first upload, when there is no sent
  // value to compare with.
  if (vs->fixupLocation >= 0 && (!vs->fixupSet || vs->fixupValue != fixup)) {
    glProgramUniform4f(vs->glProgram, vs->fixupLocation, fixup[0], fixup[1], fixup[2], fixup[3]);
    vs->fixupValue = fixup;
    vs->fixupSet = true;
  }
  // The alpha test is done in the pixel shader, since core-profile OpenGL has no fixed alpha test.
  const std::array<float, 4> alpha{mAlphaFunc, mAlphaRef, 0.0f, 0.0f};
  if (ps->fixupLocation >= 0 && (!ps->fixupSet || ps->fixupValue != alpha)) {
    glProgramUniform4f(ps->glProgram, ps->fixupLocation, alpha[0], alpha[1], alpha[2], alpha[3]);
    ps->fixupValue = alpha;
    ps->fixupSet = true;
  }
  // Slot 0 is the vertex stage and slot 1 the pixel stage, in bindings and mBoundConstants alike.
  // The binding numbers come from the translator, so they agree with the GLSL it writes.
  Shader* stages[2] = {vs, ps};
  const GLuint bindings[2] = {static_cast<GLuint>(ZylHlsl::kVertexConstantBinding),
                              static_cast<GLuint>(ZylHlsl::kPixelConstantBinding)};
  for (int i = 0; i < 2; ++i) {
    Shader* shader = stages[i];
    if (!shader->glConstants) continue;
    const CompiledShader& code = *shader->code();
    // Sends the whole register block when it has changed since the last upload. The block must
    // keep the size it had in createShader, as this call cannot enlarge the buffer.
    if (shader->uploadedVersion != code.version) {
      glNamedBufferSubData(shader->glConstants, 0, static_cast<GLsizeiptr>(code.registers.size()),
                           code.registers.data());
      shader->uploadedVersion = code.version;
    }
    if (mBoundConstants[i] != shader->glConstants) {
      glBindBufferBase(GL_UNIFORM_BUFFER, bindings[i], shader->glConstants);
      mBoundConstants[i] = shader->glConstants;
    }
  }
  state.shadersDirty = false;
  return true;
}

void GLBackend::applyInput(DeviceState& state) {
  // A declaration must be set by the time a draw gets here; it is used without a null check.
  VertexDeclaration* declaration = state.declaration;
  // The vertex array is built at the declaration's first use. Its formats depend on the
  // declaration alone and are set once; buffers change from draw to draw and are handled below.
  if (!declaration->glVertexArray) {
    glCreateVertexArrays(1, &declaration->glVertexArray);
    const GLuint vao = declaration->glVertexArray;
    for (const D3DVERTEXELEMENT9& element : declaration->elements()) {
      const int location = elementLocation(element);
      // A negative location means there is no attribute for this usage, so the element is left
      // out.
      if (location < 0) continue;
      GLint size = 4;
      GLenum type = GL_FLOAT;
      GLboolean normalized = GL_FALSE;
      switch (element.Type) {
        case D3DDECLTYPE_FLOAT1: size = 1; break;
        case D3DDECLTYPE_FLOAT2: size = 2; break;
        case D3DDECLTYPE_FLOAT3: size = 3; break;
        case D3DDECLTYPE_FLOAT4: size = 4; break;
        // The colour lies in memory as B, G, R, A. GL_BGRA in place of a size makes GL reorder it,
        // which it allows only for normalised attributes.
        case D3DDECLTYPE_D3DCOLOR: size = GL_BGRA; type = GL_UNSIGNED_BYTE; normalized = GL_TRUE; break;
        // Not normalised, so the shader sees 0 to 255 as floats, as bone indices need; UBYTE4N
        // gives 0 to 1.
        case D3DDECLTYPE_UBYTE4: type = GL_UNSIGNED_BYTE; break;
        case D3DDECLTYPE_UBYTE4N: type = GL_UNSIGNED_BYTE; normalized = GL_TRUE; break;
        case D3DDECLTYPE_SHORT2: size = 2; type = GL_SHORT; break;
        case D3DDECLTYPE_SHORT4: type = GL_SHORT; break;
        // This continues the element loop, not the switch: a type without a case leaves its
        // attribute disabled, and the shader reads the attribute's default value.
        default: continue;
      }
      glEnableVertexArrayAttrib(vao, static_cast<GLuint>(location));
      glVertexArrayAttribFormat(vao, static_cast<GLuint>(location), size, type, normalized, element.Offset);
      // The stream number doubles as the binding point, so the loop below can attach a buffer by
      // stream without touching the formats.
      glVertexArrayAttribBinding(vao, static_cast<GLuint>(location), element.Stream);
    }
  }
  const GLuint vao = declaration->glVertexArray;
  if (vao != mBoundVertexArray) {
    glBindVertexArray(vao);
    mBoundVertexArray = vao;
  }
  // Instancing as D3D9 has it: stream 0 marked INDEXEDDATA | n draws n instances, streams marked
  // INSTANCEDATA step once per instance.
  const UINT first = state.streams[0].frequency;
  // The top two bits are flags and the low 30 the count: 0x40000005 draws 5 instances. A count of
  // 0 is raised to 1, since 0 would draw nothing.
  mInstances = (first & D3DSTREAMSOURCE_INDEXEDDATA) ? std::max(1u, first & 0x3FFFFFFFu) : 1;
  for (UINT stream = 0; stream < 4; ++stream) {
    if (!(declaration->streamMask() & (1u << stream))) continue;
    const StreamSource& source = state.streams[stream];
    // A divisor of 0 advances per vertex. A stream marked as instance data therefore gets at least
    // 1: 0x80000001 steps once per instance.
    const UINT divisor = (source.frequency & D3DSTREAMSOURCE_INSTANCEDATA) ? std::max(1u, source.frequency & 0x3FFFFFFFu) : 0;
    // Mended: bindings are remembered by the buffer's serial, never by its GL name, which GL hands
    // out again once a buffer is deleted.
    const std::array<uint64_t, 4> binding{source.buffer ? source.buffer->glSerial : 0u, source.offset, source.stride,
                                          divisor};
    // The bindings are stored in the declaration because GL keeps them in its vertex array.
    // Switching declarations back and forth thus costs no rebinding while the buffers stay the
    // same.
    if (declaration->boundStreams[stream] != binding) {
      glVertexArrayVertexBuffer(vao, stream, source.buffer ? source.buffer->glBuffer : 0u,
                                static_cast<GLintptr>(source.offset), static_cast<GLsizei>(source.stride));
      glVertexArrayBindingDivisor(vao, stream, divisor);
      declaration->boundStreams[stream] = binding;
    }
  }
  // The index buffer is part of the vertex array too, so it is remembered per declaration in the
  // same way, with 0 for none.
  const uint64_t indices = state.indices ? state.indices->glSerial : 0;
  if (declaration->boundIndexBuffer != indices) {
    glVertexArrayElementBuffer(vao, state.indices ? state.indices->glBuffer : 0u);
    declaration->boundIndexBuffer = indices;
  }
  state.inputDirty = false;
}

// ---- Drawing ----

void GLBackend::clear(DeviceState& state, const RECT* area, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
  makeCurrent();
  if (state.targetsDirty) applyTargets(state);
  // D3D9 clears the viewport rectangle, and only inside the scissor rectangle while the scissor
  // test is on; GL clears the scissor box, so the box is set to that intersection.
  const D3DVIEWPORT9& v = state.viewport;
  // Right and bottom are exclusive. A viewport from 0 to 800 with a scissor from 100 to 900 leaves
  // 100 to 800; area, when given, narrows that further.
  LONG left = static_cast<LONG>(v.X), top = static_cast<LONG>(v.Y);
  LONG right = left + static_cast<LONG>(v.Width), bottom = top + static_cast<LONG>(v.Height);
  if (state.renderStates[D3DRS_SCISSORTESTENABLE]) {
    left = std::max(left, state.scissor.left);
    top = std::max(top, state.scissor.top);
    right = std::min(right, state.scissor.right);
    bottom = std::min(bottom, state.scissor.bottom);
  }
  if (area) {
    left = std::max(left, area->left);
    top = std::max(top, area->top);
    right = std::min(right, area->right);
    bottom = std::min(bottom, area->bottom);
  }
  // Nothing left to clear: leaving here keeps the scissor box and the masks as they were.
  if (right <= left || bottom <= top) return;
  Cache& c = mCache;
  setEnabled(GL_SCISSOR_TEST, c.scissor, true);
  glScissor(left, top, right - left, bottom - top);
  // The box now in GL is not the device's scissor rectangle; this impossible value makes
  // applyRenderStates send the real one when the test is next on.
  c.scissorRect = {-1, -1, -1, -1};
  GLbitfield mask = 0;
  if (flags & D3DCLEAR_TARGET) {
    glClearColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
                 ((color >> 24) & 0xFF) / 255.0f);
    // GL clears obey the write masks and Direct3D 9 clears do not, so the colour mask is opened
    // first, and the depth and stencil masks below likewise. The cache is updated too, so that the
    // next draw sees the difference and restores the device's masks.
    if (c.colorMask != 0xF) {
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      c.colorMask = 0xF;
    }
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if (flags & D3DCLEAR_ZBUFFER) {
    glClearDepthf(std::clamp(z, 0.0f, 1.0f));
    if (!c.depthMask) {
      glDepthMask(GL_TRUE);
      c.depthMask = true;
    }
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if (flags & D3DCLEAR_STENCIL) {
    // Keeps the low 8 bits, the width of the stencil part of the depth-stencil format in the
    // table.
    glClearStencil(static_cast<GLint>(stencil & 0xFF));
    if (c.stencilWriteMask != 0xFFFFFFFFu) {
      glStencilMask(0xFFFFFFFFu);
      c.stencilWriteMask = 0xFFFFFFFFu;
    }
    mask |= GL_STENCIL_BUFFER_BIT;
  }
  glClear(mask);
  // The scissor and write masks no longer match the render states, so the next draw must go
  // through them again.
  state.renderStatesDirty = true;
}

void GLBackend::draw(DeviceState& state, D3DPRIMITIVETYPE type, bool indexed, INT baseVertex, UINT start,
                     UINT vertexCount) {
  // The steps that follow depend on their order: render states yield values the shaders need.
  // vertexCount is the number of indices when indexed is set, and start is then counted in indices
  // as well.
  mContext->keepCurrent();
  if (state.targetsDirty) applyTargets(state);
  applyRenderStates(state);
  if (state.texturesDirty || state.samplersDirty) {
    applySamplers(state);
  } else {
    // Mended: refilling a bound auto-mipmapped texture changes no binding, yet its lower levels
    // must follow level 0 before it is sampled again.
    for (IDirect3DBaseTexture9* bound : state.textures)
      if (TextureBase* texture = bound ? asTextureBase(bound) : nullptr; texture && texture->mipsStale)
        generateMips(*texture);
  }
  if (!applyShaders(state)) {
    // No fixed-function pipeline: draws need both shaders. Mended: said once instead of silently.
    if (!mWarnedNoShaders) {
      std::fprintf(stderr, "ZylD3D9: a draw without both a vertex and a pixel shader is skipped\n");
      mWarnedNoShaders = true;
    }
    return;
  }
  // mInstances is worked out in applyInput, so it keeps its value through draws that change no
  // input.
  if (state.inputDirty) applyInput(state);
  const GLenum mode = primitiveMode(type);
  if (indexed) {
    const bool wide = state.indices->format() == D3DFMT_INDEX32;
    // With an element buffer bound, GL takes the pointer argument as a byte offset: start 6 with
    // 16-bit indices gives 12.
    const uintptr_t offset = static_cast<uintptr_t>(start) * (wide ? 4 : 2);
    // One call serves plain and instanced draws: with mInstances at 1 it acts like an ordinary
    // indexed draw. baseVertex is added to each index before the vertex is fetched.
    glDrawElementsInstancedBaseVertex(mode, static_cast<GLsizei>(vertexCount),
                                      wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                      reinterpret_cast<const void*>(offset), static_cast<GLsizei>(mInstances),
                                      baseVertex);
  } else {
    glDrawArrays(mode, static_cast<GLint>(start), static_cast<GLsizei>(vertexCount));
  }
  ++drawCalls;
}

// Copies a colour target into memory, top row first, with rows pitch bytes apart. Compressed and
// depth formats return false with destination untouched. pitch must be at least rowPitch for the
// surface's width.
bool GLBackend::readRenderTarget(Surface& source, uint8_t* destination, UINT pitch) {
  makeCurrent();
  const FormatInfo& info = *source.info();
  if (info.compressed || info.depth) return false;
  Surface* colours[1] = {&source};
  GLuint framebuffer = framebufferFor(colours, 1, nullptr);
  GLuint resolved = 0, resolvedBuffer = 0;
  // glReadPixels cannot read a multisampled framebuffer, so the samples are first resolved into a
  // temporary one of the same size and format.
  if (source.samples() >= 2) {
    glCreateRenderbuffers(1, &resolvedBuffer);
    glNamedRenderbufferStorageMultisample(resolvedBuffer, 0, info.internalFormat, source.width(), source.height());
    glCreateFramebuffers(1, &resolved);
    glNamedFramebufferRenderbuffer(resolved, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolvedBuffer);
    glBlitNamedFramebuffer(framebuffer, resolved, 0, 0, source.width(), source.height(), 0, 0, source.width(),
                           source.height(), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    framebuffer = resolved;
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  glNamedFramebufferReadBuffer(framebuffer, GL_COLOR_ATTACHMENT0);
  const UINT rowBytes = rowPitch(info, source.width());
  // Packed rows can be fetched in one call. With a wider pitch each row is read on its own, so the
  // padding bytes between rows are not written.
  if (pitch == rowBytes) {
    glReadPixels(0, 0, source.width(), source.height(), info.glFormat, info.glType, destination);
  } else {
    for (UINT row = 0; row < source.height(); ++row)
      glReadPixels(0, static_cast<GLint>(row), source.width(), 1, info.glFormat, info.glType,
                   destination + static_cast<size_t>(row) * pitch);
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // Sets the draw binding from the cache, so that mBoundFramebuffer and GL agree before the next
  // draw.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, mBoundFramebuffer);
  if (resolved) {
    glDeleteFramebuffers(1, &resolved);
    glDeleteRenderbuffers(1, &resolvedBuffer);
  }
  // The fourth byte has no defined content in X8R8G8B8, so it is overwritten; writePixel stores
  // the same 0xFF.
  if (info.opaqueAlpha)
    for (UINT row = 0; row < source.height(); ++row)
      for (UINT x = 0; x < source.width(); ++x) destination[static_cast<size_t>(row) * pitch + x * 4 + 3] = 0xFF;
  return true;
}

bool GLBackend::stretchRect(Surface& source, const RECT* sourceRect, Surface& destination, const RECT* destRect,
                            D3DTEXTUREFILTERTYPE filter) {
  makeCurrent();
  // The source alone decides between a depth copy and a colour copy, so both surfaces must be of
  // the same sort.
  const bool depth = source.info()->depth;
  GLuint from, to;
  if (depth) {
    from = framebufferFor(nullptr, 0, &source);
    to = framebufferFor(nullptr, 0, &destination);
  } else {
    Surface* a[1] = {&source};
    Surface* b[1] = {&destination};
    from = framebufferFor(a, 1, nullptr);
    to = framebufferFor(b, 1, nullptr);
  }
  // A null rectangle stands for the whole surface.
  const RECT s = sourceRect ? *sourceRect : RECT{0, 0, static_cast<LONG>(source.width()), static_cast<LONG>(source.height())};
  const RECT d = destRect ? *destRect
                          : RECT{0, 0, static_cast<LONG>(destination.width()), static_cast<LONG>(destination.height())};
  const bool scaled = (s.right - s.left) != (d.right - d.left) || (s.bottom - s.top) != (d.bottom - d.top);
  // Scissor and write masks must not limit a copy.
  setEnabled(GL_SCISSOR_TEST, mCache.scissor, false);
  // Stencil is copied along with depth only when both formats have it. Linear filtering is used
  // only for scaled colour copies: GL rejects it for depth and stencil, and without scaling it
  // would gain nothing.
  glBlitNamedFramebuffer(from, to, s.left, s.top, s.right, s.bottom, d.left, d.top, d.right, d.bottom,
                         depth ? (GL_DEPTH_BUFFER_BIT | (source.info()->stencil && destination.info()->stencil
                                                              ? GL_STENCIL_BUFFER_BIT
                                                              : 0))
                               : GL_COLOR_BUFFER_BIT,
                         (!depth && scaled && filter >= D3DTEXF_LINEAR) ? GL_LINEAR : GL_NEAREST);
  mCache.scissorRect = {-1, -1, -1, -1};
  // No DeviceState is passed in, so renderStatesDirty cannot be set here; this member makes
  // applyRenderStates run in full before the next draw.
  mStatesDisturbed = true;
  return true;
}

void GLBackend::present(Surface& backBuffer, UINT interval) {
  makeCurrent();
  // Without a window there is nothing to show; the flush just sends the queued commands on their
  // way.
  if (!mContext->hasWindow()) {
    glFlush();
    return;
  }
  // Every interval other than IMMEDIATE waits for one vertical refresh.
  mContext->setSwapInterval(interval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
  int width = 0, height = 0;
  mContext->drawableSize(width, height);
  Surface* colours[1] = {&backBuffer};
  GLuint source = framebufferFor(colours, 1, nullptr);
  GLuint resolved = 0, resolvedBuffer = 0;
  const GLint w = static_cast<GLint>(backBuffer.width()), h = static_cast<GLint>(backBuffer.height());
  // GL allows a multisampled blit only between rectangles of equal size, so the samples are
  // resolved first and the flip and scaling to the window work on the plain copy.
  if (backBuffer.samples() >= 2) {
    glCreateRenderbuffers(1, &resolvedBuffer);
    glNamedRenderbufferStorageMultisample(resolvedBuffer, 0, backBuffer.info()->internalFormat, w, h);
    glCreateFramebuffers(1, &resolved);
    glNamedFramebufferRenderbuffer(resolved, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolvedBuffer);
    glBlitNamedFramebuffer(source, resolved, 0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    source = resolved;
  }
  // The scissor test would cut off both the clear and the blit into the window, so it goes off
  // through the cache and is marked for restoring.
  setEnabled(GL_SCISSOR_TEST, mCache.scissor, false);
  mCache.scissorRect = {-1, -1, -1, -1};
  mStatesDisturbed = true;
  // Mended: the window's own framebuffer kept the size the window had when the context was first
  // made current. The layer only blits into it, and the driver looks at the window's size again
  // only when that framebuffer is drawn or cleared into, so a window resized while running kept
  // its old picture at the top, the new one below it shifted down and cut at the old width. A
  // clear of it whenever the window's size changes makes the driver take the new size first.
  if (width != mWindowWidth || height != mWindowHeight) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The clear obeys the colour mask, so a mask left by the last draw must be opened.
    // mStatesDisturbed, set above, brings the device's mask back at the next draw.
    if (mCache.colorMask != 0xF) {
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      mCache.colorMask = 0xF;
    }
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Framebuffer 0 was bound behind the cache's back; without this the next draw would think its
    // target still bound and draw into the window.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, mBoundFramebuffer);
    mWindowWidth = width;
    mWindowHeight = height;
  }
  // Our targets keep row 0 at the top; the window's row 0 is at the bottom: flip once here.
  glBlitNamedFramebuffer(source, 0, 0, 0, w, h, 0, height, width, 0, GL_COLOR_BUFFER_BIT,
                         (w == width && h == height) ? GL_NEAREST : GL_LINEAR);
  // The temporary objects can go only now, after the blit into the window has read from them.
  if (resolved) {
    glDeleteFramebuffers(1, &resolved);
    glDeleteRenderbuffers(1, &resolvedBuffer);
  }
  mContext->swap();
}

}  // namespace ZylD3D9
