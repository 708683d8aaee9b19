#pragma once
// OpenGL 4.5 core drawing for the device: contexts, resources, state translation.

#include <map>
#include <memory>
#include <string>

#include "Internal.h"

namespace ZylD3D9 {

class GLContext {
 public:
  virtual ~GLContext() = default;
  // Makes the context current on this thread. A headless context asks EGL what is current: another
  // user of EGL in the process may have made its own current since the layer's last call.
  virtual bool makeCurrent() = 0;
  // The same, trusting the layer's own record of what it made current: for draws, which run inside
  // a scene whose start (BeginScene, Clear) asked.
  virtual bool keepCurrent() = 0;
  virtual void swap() = 0;
  virtual void drawableSize(int& width, int& height) = 0;
  virtual bool hasWindow() const = 0;
  virtual void setSwapInterval(int interval) = 0;
};

// EGL surfaceless (llvmpipe in CI) or the GL context of an SDL window.
std::unique_ptr<GLContext> createHeadlessContext();
std::unique_ptr<GLContext> createWindowContext(void* sdlWindow);

struct GLLimits {
  std::string renderer = "OpenGL";
  int maxSamples = 4;
  int maxAnisotropy = 16;
  int maxTextureSize = 8192;
};
// Reads the limits through a short-lived headless context; false when none can be made.
bool probeGL(GLLimits& limits);

class GLBackend {
 public:
  static std::unique_ptr<GLBackend> create(HWND window);
  ~GLBackend();

  void makeCurrent();  // asks the driver; see GLContext
  bool hasWindow() const { return mContext->hasWindow(); }
  void windowSize(int& width, int& height) { mContext->drawableSize(width, height); }

  void createTexture(TextureBase& texture);
  void destroyTexture(TextureBase& texture);
  void uploadLevel(TextureBase& texture, UINT face, UINT level, const uint8_t* data);
  void readLevel(TextureBase& texture, UINT face, UINT level, uint8_t* data);
  void generateMips(TextureBase& texture);

  void createBuffer(BufferData& buffer);
  void destroyBuffer(BufferData& buffer);
  void uploadBuffer(BufferData& buffer, UINT begin, UINT end, bool orphan);

  bool createSurface(Surface& surface);
  void destroySurface(Surface& surface);

  bool createShader(Shader& shader, std::string& log);
  void destroyShader(Shader& shader);
  void destroyDeclaration(VertexDeclaration& declaration);

  // area: null for the whole viewport, else only that rectangle of it.
  void clear(DeviceState& state, const RECT* area, DWORD flags, D3DCOLOR color, float z, DWORD stencil);
  void draw(DeviceState& state, D3DPRIMITIVETYPE type, bool indexed, INT baseVertex, UINT start, UINT vertexCount);
  bool readRenderTarget(Surface& source, uint8_t* destination, UINT pitch);
  bool stretchRect(Surface& source, const RECT* sourceRect, Surface& destination, const RECT* destRect,
                   D3DTEXTUREFILTERTYPE filter);
  void present(Surface& backBuffer, UINT interval);

  uint64_t drawCalls = 0;

 private:
  GLBackend() = default;
  void initialise();
  GLuint framebufferFor(Surface* const* colours, int count, Surface* depth);
  void attach(GLuint framebuffer, GLenum attachment, Surface* surface);
  void applyTargets(DeviceState& state);
  void applyRenderStates(DeviceState& state);
  void applySamplers(DeviceState& state);
  bool applyShaders(DeviceState& state);
  void applyInput(DeviceState& state);
  void setEnabled(GLenum capability, bool& cached, bool enabled);

  std::unique_ptr<GLContext> mContext;
  GLuint mPipeline = 0;
  std::array<GLuint, D3DMAX_SAMPLERS> mSamplers{};
  std::map<std::array<uint64_t, 5>, GLuint> mFramebuffers;
  GLuint mBoundFramebuffer = 0;
  UINT mTargetWidth = 0, mTargetHeight = 0;
  int mWindowWidth = -1, mWindowHeight = -1;  // the window's size at the last present
  GLuint mBoundVertexArray = 0;
  GLuint mVertexProgram = 0, mPixelProgram = 0;
  std::array<GLuint, 2> mBoundConstants{};
  std::array<GLuint, D3DMAX_SAMPLERS> mBoundTextures{};
  UINT mInstances = 1;
  float mFixupX = 0, mFixupY = 0, mDepthBias = 0;
  float mAlphaFunc = 0, mAlphaRef = 0;
  bool mStatesDisturbed = false;  // a copy or present changed GL state outside the cache's knowledge
  bool mWarnedNoShaders = false;

  // Cached GL state.
  struct Cache {
    bool depthTest = false, blend = false, cull = false, stencil = false, scissor = false, dither = true,
         offset = false;
    GLenum depthFunc = GL_LESS;
    bool depthMask = true;
    GLenum frontFace = GL_CCW;
    GLenum polygonMode = GL_FILL;
    GLenum blend4[4] = {GL_ONE, GL_ZERO, GL_ONE, GL_ZERO};
    GLenum equation[2] = {GL_FUNC_ADD, GL_FUNC_ADD};
    GLenum stencilFunc = GL_ALWAYS;
    GLint stencilRef = 0;
    GLuint stencilMask = ~0u, stencilWriteMask = ~0u;
    GLenum stencilOps[3] = {GL_KEEP, GL_KEEP, GL_KEEP};
    DWORD colorMask = 0xF;
    float slope = 0;
    D3DVIEWPORT9 viewport{};
    RECT scissorRect{};
  } mCache;
};

}  // namespace ZylD3D9
