// Draw-call throughput of the Direct3D 9 layer on headless OpenGL against the same frame issued
// with plain OpenGL calls on an EGL context of our own: same triangles, same shader work, same
// state changes (a constant per draw, a texture switch every 16 draws, blending toggled every 64).
// The frames are interleaved, order alternating, and each is timed by the wall clock (to the end
// of glFinish) and by the submitting thread's CPU time; the report is the median of each side
// and their ratio. One frame of each is read back before timing and the last timed one after it:
// both must show the same picture, and the layer must have issued every draw of every timed frame,
// else the benchmark stops with the difference and the program exits with status 1.
#include <benchmark/benchmark.h>

#include "support/Check.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <string>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "ZylD3D9/D3DX9.h"
#include "ZylD3D9/Platform.h"

namespace {

// One frame walks the 256 quads 39 times and then the first 16 once more, since 39 * 256 + 16 =
// 10000. It makes 625 texture switches and sets blending 157 times.
constexpr int kDraws = 10000;
constexpr int kQuads = 256;  // distinct quads in the vertex buffer, a 16 x 16 grid
constexpr int kSize = 256;   // render target, pixels
constexpr int kTextureEvery = 16, kBlendEvery = 64;

// 24 bytes with no padding: position at 0, colour at 12, texture coordinates at 16. Both frames
// state these offsets by hand, the layer in its vertex declaration and plain GL in its attribute
// formats, so a change here must be repeated in both.
struct Vertex {
  float x, y, z;
  uint32_t colour;  // D3DCOLOR, BGRA bytes
  float u, v;
};

// Returns 256 * 6 = 1536 unindexed vertices in quad order, so quad q starts at vertex q * 6. Both
// frames compute their first vertex from that.
std::vector<Vertex> gridQuads() {
  std::vector<Vertex> vertices;
  // The target is 2 clip units or 256 pixels wide, so a cell of 0.125 is 16 pixels and a side of
  // 0.0625 is 8. The 8 pixel gap leaves room for the per-draw shift without reaching the next
  // quad.
  const float cell = 2.0f / 16, side = cell * 0.5f;
  for (int q = 0; q < kQuads; ++q) {
    // Column from q % 16, row from q / 16, counted from the top left. Quad 17 is column 1, row 1:
    // l = -0.875, t = 0.875, r = -0.8125, b = 0.8125.
    const float l = -1.0f + (q % 16) * cell, t = 1.0f - (q / 16) * cell, r = l + side, b = t - side;
    // From q = 254 on the product may reach past 24 bits (255 * 0x010305 = 0x010201FB). The carry
    // lands in an alpha bit that the OR sets anyway, so alpha stays 0xFF for each quad.
    const uint32_t colour = 0xFF000000u | static_cast<uint32_t>(q * 0x010305u);
    const Vertex a{l, t, 0.5f, colour, 0, 0}, bb{r, t, 0.5f, colour, 1, 0}, c{l, b, 0.5f, colour, 0, 1},
        d{r, b, 0.5f, colour, 1, 1};
    // Two triangles sharing the diagonal from bb to c, both wound the same way.
    for (const Vertex& v : {a, bb, c, c, bb, d}) vertices.push_back(v);
  }
  return vertices;
}

// The per-draw constant: a small shift so every draw writes a new value.
std::vector<std::array<float, 4>> drawOffsets() {
  // Built ahead so that no frame spends time on the arithmetic and both sides get identical
  // values. Neighbouring entries differ, and the pairs repeat every 35 draws. The largest shift,
  // 6/256 and 4/256 in clip units, is 3 pixels right and 2 up.
  std::vector<std::array<float, 4>> offsets(kDraws);
  for (int i = 0; i < kDraws; ++i)
    offsets[i] = {static_cast<float>(i % 7) / kSize, static_cast<float>(i % 5) / kSize, 0, 0};
  return offsets;
}

// An 8 x 8 image of one solid colour, so the exact spot a side samples inside a quad cannot change
// the picture.
std::array<uint32_t, 64> texturePixels(uint32_t colour) {
  std::array<uint32_t, 64> pixels;
  pixels.fill(colour);
  return pixels;
}
// Vertex alpha and tint alpha are both 1, so the texture's alpha alone sets the blend weight: 0x80
// gives about 0.50 and 0xC0 about 0.75.
const uint32_t kTextureColours[2] = {0x80FFC040u, 0xC040C0FFu};  // ARGB, half see-through

// The semantics tie the inputs to the usages in the layer's vertex declaration, and "offset" is
// looked up by name in open(). With w fixed at 1 the offset is in clip units.
const char* kHlslVertex = R"(
float4 offset;
struct Output { float4 position : POSITION; float4 colour : COLOR0; float2 uv : TEXCOORD0; };
Output main(float3 position : POSITION, float4 colour : COLOR0, float2 uv : TEXCOORD0) {
  Output o;
  o.position = float4(position.xy + offset.xy, position.z, 1.0);
  o.colour = colour;
  o.uv = uv;
  return o;
}
)";
// "image" and "tint" are found by name in open(), so renaming them here breaks those lookups. The
// product must stay the same as in kGlslPixel or the pictures part.
const char* kHlslPixel = R"(
sampler2D image;
float4 tint;
float4 main(float4 colour : COLOR0, float2 uv : TEXCOORD0) : COLOR0 {
  return colour * tint * tex2D(image, uv);
}
)";

// Locations 0, 1 and 2 are the attribute indices PlainFrame::open() sets up. A pixel is 2/256 clip
// units wide on this target, which makes the 1/256 shift half a pixel; it holds only while kSize
// is 256.
const char* kGlslVertex = R"(#version 450 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 colour;
layout(location = 2) in vec2 uv;
uniform vec4 offset;
out vec4 vColour;
out vec2 vUv;
void main() {
  // The layer places Direct3D 9's pixel centres (on whole coordinates) on OpenGL's by half a
  // pixel to the right; the same shift here makes both frames the same picture.
  gl_Position = vec4(position.xy + offset.xy + vec2(1.0 / 256.0, 0.0), position.z, 1.0);
  vColour = colour;
  vUv = uv;
}
)";
const char* kGlslPixel = R"(#version 450 core
in vec4 vColour;
in vec2 vUv;
uniform sampler2D image;
uniform vec4 tint;
out vec4 result;
void main() { result = vColour * tint * texture(image, vUv); }
)";

// The GL entry points the plain frame uses, loaded as the layer loads its own.
struct GL {
// Each use declares a member named after the function and loads it by that same name in its
// initializer. Constructing a GL therefore does all the loading, and a new entry point needs just
// one more line in the list.
#define ZYL_GL(type, name) type name = reinterpret_cast<type>(eglGetProcAddress(#name));
  ZYL_GL(PFNGLCREATESHADERPROC, glCreateShader)
  ZYL_GL(PFNGLSHADERSOURCEPROC, glShaderSource)
  ZYL_GL(PFNGLCOMPILESHADERPROC, glCompileShader)
  ZYL_GL(PFNGLCREATEPROGRAMPROC, glCreateProgram)
  ZYL_GL(PFNGLATTACHSHADERPROC, glAttachShader)
  ZYL_GL(PFNGLLINKPROGRAMPROC, glLinkProgram)
  ZYL_GL(PFNGLGETPROGRAMIVPROC, glGetProgramiv)
  ZYL_GL(PFNGLDELETESHADERPROC, glDeleteShader)
  ZYL_GL(PFNGLDELETEPROGRAMPROC, glDeleteProgram)
  ZYL_GL(PFNGLUSEPROGRAMPROC, glUseProgram)
  ZYL_GL(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)
  ZYL_GL(PFNGLUNIFORM4FVPROC, glUniform4fv)
  ZYL_GL(PFNGLUNIFORM1IPROC, glUniform1i)
  ZYL_GL(PFNGLCREATEBUFFERSPROC, glCreateBuffers)
  ZYL_GL(PFNGLNAMEDBUFFERSTORAGEPROC, glNamedBufferStorage)
  ZYL_GL(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)
  ZYL_GL(PFNGLCREATEVERTEXARRAYSPROC, glCreateVertexArrays)
  ZYL_GL(PFNGLENABLEVERTEXARRAYATTRIBPROC, glEnableVertexArrayAttrib)
  ZYL_GL(PFNGLVERTEXARRAYATTRIBFORMATPROC, glVertexArrayAttribFormat)
  ZYL_GL(PFNGLVERTEXARRAYATTRIBBINDINGPROC, glVertexArrayAttribBinding)
  ZYL_GL(PFNGLVERTEXARRAYVERTEXBUFFERPROC, glVertexArrayVertexBuffer)
  ZYL_GL(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)
  ZYL_GL(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)
  ZYL_GL(PFNGLCREATETEXTURESPROC, glCreateTextures)
  ZYL_GL(PFNGLTEXTURESTORAGE2DPROC, glTextureStorage2D)
  ZYL_GL(PFNGLTEXTURESUBIMAGE2DPROC, glTextureSubImage2D)
  ZYL_GL(PFNGLTEXTUREPARAMETERIPROC, glTextureParameteri)
  ZYL_GL(PFNGLBINDTEXTUREUNITPROC, glBindTextureUnit)
  ZYL_GL(PFNGLDELETETEXTURESPROC, glDeleteTextures)
  ZYL_GL(PFNGLCREATEFRAMEBUFFERSPROC, glCreateFramebuffers)
  ZYL_GL(PFNGLNAMEDFRAMEBUFFERTEXTUREPROC, glNamedFramebufferTexture)
  ZYL_GL(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)
  ZYL_GL(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)
  ZYL_GL(PFNGLVIEWPORTPROC, glViewport)
  ZYL_GL(PFNGLCLEARCOLORPROC, glClearColor)
  ZYL_GL(PFNGLCLEARPROC, glClear)
  ZYL_GL(PFNGLENABLEPROC, glEnable)
  ZYL_GL(PFNGLDISABLEPROC, glDisable)
  ZYL_GL(PFNGLBLENDFUNCPROC, glBlendFunc)
  ZYL_GL(PFNGLDRAWARRAYSPROC, glDrawArrays)
  ZYL_GL(PFNGLFLUSHPROC, glFlush)
  ZYL_GL(PFNGLFINISHPROC, glFinish)
  ZYL_GL(PFNGLGETERRORPROC, glGetError)
  ZYL_GL(PFNGLGETTEXTUREIMAGEPROC, glGetTextureImage)
#undef ZYL_GL
};

// A context made current on this thread, restored before each use since the two frames share it.
struct Context {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  // Binds without any surface, as both sides draw off screen. EGL flushes the context being
  // replaced, but each frame ends in glFinish, so a switch does not push one side's unfinished
  // work into the other's time.
  bool use() const { return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE; }
};

// A frame's picture as B, G, R bytes per pixel, top row first.
using Picture = std::vector<uint8_t>;

// Owns the device and everything the frame draws with. Only after open() has returned true may
// frame() or read() be called, and use() must come before them whenever the plain context was
// current.
class LayerFrame {
 public:
  // Stops at the first failure with a message in `error`. What was created by then stays in the
  // members, and the destructor releases it.
  bool open(std::string& error) {
    mDirect3D = ZylD3D9::createDirect3D(ZylD3D9::Backend::OpenGL);
    if (!mDirect3D) return fail(error, "no Direct3D object");
    D3DPRESENT_PARAMETERS parameters{};
    // X8R8G8B8 has no alpha, so pictures are compared on three channels. The zeroed parameters ask
    // for no depth buffer, which matches the plain frame's colour-only framebuffer.
    parameters.BackBufferWidth = kSize;
    parameters.BackBufferHeight = kSize;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.Windowed = TRUE;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    // Presenting must not wait for a display refresh, or that wait would be counted in the layer's
    // time.
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    if (mDirect3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters,
                                &mDevice) != D3D_OK)
      return fail(error, "CreateDevice failed");
    // The device's context is current now; keep it to come back to after the plain run.
    mContext = {eglGetCurrentDisplay(), eglGetCurrentContext()};

    // Each call also creates the shader itself, in mVertexShader or mPixelShader.
    if (!compile(kHlslVertex, "vs_3_0", &mVertexConstants, error) ||
        !compile(kHlslPixel, "ps_3_0", &mPixelConstants, error))
      return false;
    // Offsets follow Vertex. D3DCOLOR reaches the shader as four 0 to 1 values in red, green,
    // blue, alpha order; the plain side gets the same with GL_BGRA and normalising.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                          {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                          D3DDECL_END()};
    if (mDevice->CreateVertexDeclaration(elements, &mDeclaration) != D3D_OK) return fail(error, "no declaration");
    const std::vector<Vertex> vertices = gridQuads();
    const UINT bytes = static_cast<UINT>(vertices.size() * sizeof(Vertex));
    if (mDevice->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &mVertices, nullptr) != D3D_OK)
      return fail(error, "no vertex buffer");
    void* data = nullptr;
    if (mVertices->Lock(0, 0, &data, 0) != D3D_OK) return fail(error, "vertex buffer lock");
    std::memcpy(data, vertices.data(), bytes);
    mVertices->Unlock();
    for (int t = 0; t < 2; ++t) {
      if (D3DXCreateTexture(mDevice, 8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &mTextures[t]) != D3D_OK)
        return fail(error, "no texture");
      D3DLOCKED_RECT locked;
      mTextures[t]->LockRect(0, &locked, nullptr, 0);
      const auto pixels = texturePixels(kTextureColours[t]);
      // Row by row because the locked pitch may be wider than the 8 * 4 = 32 bytes of a row.
      for (int y = 0; y < 8; ++y)
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, pixels.data() + y * 8, 32);
      mTextures[t]->UnlockRect(0);
    }

    // Device state lasts from frame to frame, so what is set from here on is left out of frame(),
    // which changes only the offset, the texture and the blend switch.
    mDevice->SetVertexShader(mVertexShader);
    mDevice->SetPixelShader(mPixelShader);
    mDevice->SetVertexDeclaration(mDeclaration);
    mDevice->SetStreamSource(0, mVertices, 0, sizeof(Vertex));
    // Depth testing and culling are off in a new GL context, so they are turned off here to give
    // both sides the same work. Later draws then simply land on top of earlier ones.
    mDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    mDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    mDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    mDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Turns the sampler's name into the stage number that SetTexture expects.
    mSampler = mPixelConstants->GetSamplerIndex(mPixelConstants->GetConstantByName(nullptr, "image"));
    // Looked up once, so that the 10000 draws of a frame pass a handle and not a name.
    mOffset = mVertexConstants->GetConstantByName(nullptr, "offset");
    const float tint[4] = {1.0f, 0.9f, 0.8f, 1.0f};
    mPixelConstants->SetFloatArray(mDevice, mPixelConstants->GetConstantByName(nullptr, "tint"), tint, 4);
    // Acts on whichever context is current, so frame() depends on the layer's being bound.
    mFinish = reinterpret_cast<PFNGLFINISHPROC>(eglGetProcAddress("glFinish"));
    return true;
  }

  bool use() const { return mContext.use(); }

  // Needs the layer's context current and at least kDraws offsets. `picture` is passed only in the
  // untimed warm-up, since reading back would swamp the timing.
  void frame(const std::vector<std::array<float, 4>>& offsets, Picture* picture = nullptr) {
    mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    mDevice->BeginScene();
    for (int i = 0; i < kDraws; ++i) {
      D3DXVECTOR4 offset;
      std::memcpy(&offset, offsets[i].data(), sizeof offset);
      mVertexConstants->SetVector(mDevice, mOffset, &offset);
      // Draws 0 to 15 use texture 0, 16 to 31 texture 1, 32 to 47 texture 0 again. Draw 0 always
      // sets it, so nothing carries over from the previous frame.
      if (i % kTextureEvery == 0) mDevice->SetTexture(mSampler, mTextures[(i / kTextureEvery) & 1]);
      // Off for draws 0 to 63, on for 64 to 127, and so on. As 256 is a multiple of both full
      // cycles (32 and 128 draws), a given quad gets the same texture and blend state on every
      // pass.
      if (i % kBlendEvery == 0) mDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, (i / kBlendEvery) & 1);
      // Takes a start vertex and a triangle count. Draw 300 uses quad 44, which starts at vertex
      // 264.
      mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, static_cast<UINT>((i % kQuads) * 6), 2);
    }
    mDevice->EndScene();
    if (picture) read(*picture);
    mDevice->Present(nullptr, nullptr, nullptr, nullptr);
    // Waits until the GPU is done, so the wall time covers the rendering and not just its
    // submission.
    mFinish();
  }

  // The back buffer through the layer's own read-back path.
  void read(Picture& picture) {
    // Emptied first: if a step below fails the picture stays empty, and differingPixels() counts
    // that as a complete mismatch.
    picture.clear();
    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* copy = nullptr;
    // The copy has the back buffer's size and format because GetRenderTargetData demands a match.
    // Either pointer may be null or set when the chain stops early, hence the separate checks at
    // the end.
    if (mDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back) == D3D_OK &&
        mDevice->CreateOffscreenPlainSurface(kSize, kSize, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr) ==
            D3D_OK &&
        mDevice->GetRenderTargetData(back, copy) == D3D_OK) {
      D3DLOCKED_RECT locked;
      if (copy->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
        for (int y = 0; y < kSize; ++y) {
          const auto* row = static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch;
          // The bytes in memory are B, G, R and an unused fourth, which is dropped. The full
          // picture is 256 * 256 * 3 = 196608 bytes.
          for (int x = 0; x < kSize; ++x) picture.insert(picture.end(), row + x * 4, row + x * 4 + 3);
        }
        copy->UnlockRect();
      }
    }
    if (copy) copy->Release();
    if (back) back->Release();
  }

  // A running total over the device's life, so callers take the difference of two readings.
  uint64_t drawCalls() const { return ZylD3D9::getDrawCallCount(mDevice); }

  ~LayerFrame() {
    // Entries are null where open() stopped before creating them.
    for (IUnknown* object : std::initializer_list<IUnknown*>{mTextures[0], mTextures[1], mVertices, mDeclaration,
                                                             mVertexShader, mPixelShader, mVertexConstants,
                                                             mPixelConstants})
      if (object) object->Release();
    if (mDevice) {
      mContext.use();
      mDevice->Release();
    }
    if (mDirect3D) mDirect3D->Release();
  }

 private:
  static bool fail(std::string& error, const char* text) {
    error = text;
    return false;
  }
  // Compiles the source, hands the constant table to the caller's pointer and creates the shader
  // object. The first letter of the profile, 'v' or not, decides which kind is made and which
  // member receives it.
  bool compile(const char* source, const char* profile, ID3DXConstantTable** constants, std::string& error) {
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    if (D3DXCompileShader(source, std::strlen(source), nullptr, nullptr, "main", profile, 0, &code, &errors,
                          constants) != D3D_OK) {
      // The text is copied into the string before its buffer is released.
      error = errors ? static_cast<const char*>(errors->GetBufferPointer()) : "shader compile failed";
      if (errors) errors->Release();
      return false;
    }
    // A successful compile can still return a buffer, holding warnings.
    if (errors) errors->Release();
    const auto* function = static_cast<const DWORD*>(code->GetBufferPointer());
    const HRESULT result = profile[0] == 'v' ? mDevice->CreateVertexShader(function, &mVertexShader)
                                             : mDevice->CreatePixelShader(function, &mPixelShader);
    code->Release();
    return result == D3D_OK || fail(error, "shader creation failed");
  }

  IDirect3D9* mDirect3D = nullptr;
  IDirect3DDevice9* mDevice = nullptr;
  // Borrowed from the device, which created it; this class never destroys it.
  Context mContext;
  ID3DXConstantTable* mVertexConstants = nullptr;
  ID3DXConstantTable* mPixelConstants = nullptr;
  IDirect3DVertexShader9* mVertexShader = nullptr;
  IDirect3DPixelShader9* mPixelShader = nullptr;
  IDirect3DVertexDeclaration9* mDeclaration = nullptr;
  IDirect3DVertexBuffer9* mVertices = nullptr;
  IDirect3DTexture9* mTextures[2] = {};
  DWORD mSampler = 0;
  D3DXHANDLE mOffset = nullptr;
  PFNGLFINISHPROC mFinish = nullptr;
};

// The same frame in direct OpenGL, on a context this class creates and destroys. Any change to the
// draw loop, the states or the data must be made in LayerFrame too, or the comparison stops
// measuring like against like.
class PlainFrame {
 public:
  bool open(std::string& error) {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) return fail(error, "no eglGetPlatformDisplayEXT");
    // The surfaceless platform needs no window system, so this runs on a headless machine.
    mContext.display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major, minor;
    if (mContext.display == EGL_NO_DISPLAY || !eglInitialize(mContext.display, &major, &minor) ||
        !eglBindAPI(EGL_OPENGL_API))
      return fail(error, "no EGL display");
    // Version 4.5 is the first core version with the glCreate*, glNamed* and glBindTextureUnit
    // calls used below, and the shaders declare version 450.
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    mContext.context = eglCreateContext(mContext.display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (mContext.context == EGL_NO_CONTEXT || !mContext.use()) return fail(error, "no GL 4.5 context");
    // Created only once a context is current. A null mGL also tells the destructor that there are
    // no GL objects to delete.
    mGL = std::make_unique<GL>();
    const GL& gl = *mGL;

    const GLuint vertex = shader(GL_VERTEX_SHADER, kGlslVertex), pixel = shader(GL_FRAGMENT_SHADER, kGlslPixel);
    mProgram = gl.glCreateProgram();
    gl.glAttachShader(mProgram, vertex);
    gl.glAttachShader(mProgram, pixel);
    gl.glLinkProgram(mProgram);
    // The shaders are attached, so GL only marks them here and frees them along with the program.
    gl.glDeleteShader(vertex);
    gl.glDeleteShader(pixel);
    GLint linked = 0;
    gl.glGetProgramiv(mProgram, GL_LINK_STATUS, &linked);
    // This also catches a shader that failed to compile, because a program containing one cannot
    // link. shader() therefore does no check of its own.
    if (!linked) return fail(error, "GLSL program did not link");
    // glUniform calls write to the program in use, so this comes before the tint and sampler are
    // set.
    gl.glUseProgram(mProgram);
    mOffset = gl.glGetUniformLocation(mProgram, "offset");
    const float tint[4] = {1.0f, 0.9f, 0.8f, 1.0f};
    gl.glUniform4fv(gl.glGetUniformLocation(mProgram, "tint"), 1, tint);
    gl.glUniform1i(gl.glGetUniformLocation(mProgram, "image"), 0);

    const std::vector<Vertex> vertices = gridQuads();
    gl.glCreateBuffers(1, &mBuffer);
    // Flags of 0 make the storage fixed: its contents cannot be mapped or rewritten by the CPU
    // afterwards.
    gl.glNamedBufferStorage(mBuffer, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(), 0);
    gl.glCreateVertexArrays(1, &mVertexArray);
    gl.glEnableVertexArrayAttrib(mVertexArray, 0);
    gl.glVertexArrayAttribFormat(mVertexArray, 0, 3, GL_FLOAT, GL_FALSE, 0);
    gl.glEnableVertexArrayAttrib(mVertexArray, 1);
    // GL_BGRA in place of a component count swaps the bytes into red, green, blue, alpha order,
    // and is allowed only with normalising on.
    gl.glVertexArrayAttribFormat(mVertexArray, 1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 12);
    gl.glEnableVertexArrayAttrib(mVertexArray, 2);
    gl.glVertexArrayAttribFormat(mVertexArray, 2, 2, GL_FLOAT, GL_FALSE, 16);
    // All three attributes read from binding 0, the one interleaved buffer. By default attribute a
    // would read from binding a.
    for (GLuint a = 0; a < 3; ++a) gl.glVertexArrayAttribBinding(mVertexArray, a, 0);
    gl.glVertexArrayVertexBuffer(mVertexArray, 0, mBuffer, 0, sizeof(Vertex));
    gl.glBindVertexArray(mVertexArray);

    gl.glCreateTextures(GL_TEXTURE_2D, 2, mTextures);
    for (int t = 0; t < 2; ++t) {
      gl.glTextureStorage2D(mTextures[t], 1, GL_RGBA8, 8, 8);
      const auto pixels = texturePixels(kTextureColours[t]);
      gl.glTextureSubImage2D(mTextures[t], 0, 0, 0, 8, 8, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
      // Nearest matches Direct3D 9's default point sampling, which the layer's frame leaves as it
      // is.
      gl.glTextureParameteri(mTextures[t], GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      gl.glTextureParameteri(mTextures[t], GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    gl.glCreateTextures(GL_TEXTURE_2D, 1, &mTarget);
    gl.glTextureStorage2D(mTarget, 1, GL_RGBA8, kSize, kSize);
    gl.glCreateFramebuffers(1, &mFramebuffer);
    gl.glNamedFramebufferTexture(mFramebuffer, GL_COLOR_ATTACHMENT0, mTarget, 0);
    // The framebuffer, viewport, blend function and clear colour stay set in this context, so
    // frame() does not repeat them.
    gl.glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    gl.glViewport(0, 0, kSize, kSize);
    gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.glClearColor(0, 0, 0, 1);
    // GL keeps an error recorded until it is asked for, so one query covers all of the setup.
    if (gl.glGetError() != GL_NO_ERROR) return fail(error, "GL error during setup");
    return true;
  }

  bool use() const { return mContext.use(); }

  // Mirrors LayerFrame::frame() draw for draw, and needs the plain context current.
  void frame(const std::vector<std::array<float, 4>>& offsets, Picture* picture = nullptr) {
    const GL& gl = *mGL;
    gl.glClear(GL_COLOR_BUFFER_BIT);
    for (int i = 0; i < kDraws; ++i) {
      gl.glUniform4fv(mOffset, 1, offsets[i].data());
      if (i % kTextureEvery == 0) gl.glBindTextureUnit(0, mTextures[(i / kTextureEvery) & 1]);
      // Picks one of the two functions and calls it with GL_BLEND; draws 0 to 63 disable it, 64 to
      // 127 enable it.
      if (i % kBlendEvery == 0) ((i / kBlendEvery) & 1 ? gl.glEnable : gl.glDisable)(GL_BLEND);
      gl.glDrawArrays(GL_TRIANGLES, (i % kQuads) * 6, 6);
    }
    gl.glFlush();
    gl.glFinish();
    if (picture) read(*picture);
  }

  // The target texture, bottom row first in GL, turned to top row first.
  void read(Picture& picture) const {
    std::vector<uint8_t> pixels(kSize * kSize * 4);
    mGL->glGetTextureImage(mTarget, 0, GL_BGRA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(pixels.size()), pixels.data());
    picture.clear();
    // Starts at y = 255, GL's top row, so both pictures run in the same order. Asking for BGRA and
    // dropping the fourth byte gives the layer's B, G, R layout.
    for (int y = kSize - 1; y >= 0; --y)
      for (int x = 0; x < kSize; ++x) {
        const uint8_t* p = &pixels[(y * kSize + x) * 4];
        picture.insert(picture.end(), p, p + 3);
      }
  }

  // Reading the error also clears it, and it concerns the current context, so the plain one must
  // be bound.
  bool clean() const { return mGL->glGetError() == GL_NO_ERROR; }

  ~PlainFrame() {
    // Names still 0 after a partial open() are ignored by the glDelete calls for buffers,
    // textures, arrays and framebuffers.
    if (!mGL || !mContext.use()) return;
    const GL& gl = *mGL;
    gl.glDeleteFramebuffers(1, &mFramebuffer);
    gl.glDeleteTextures(2, mTextures);
    gl.glDeleteTextures(1, &mTarget);
    gl.glDeleteVertexArrays(1, &mVertexArray);
    gl.glDeleteBuffers(1, &mBuffer);
    gl.glDeleteProgram(mProgram);
    // A context that is still current is not destroyed until it is released, so it is unbound
    // first.
    eglMakeCurrent(mContext.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(mContext.display, mContext.context);
  }

 private:
  static bool fail(std::string& error, const char* text) {
    error = text;
    return false;
  }
  GLuint shader(GLenum type, const char* source) const {
    const GLuint name = mGL->glCreateShader(type);
    mGL->glShaderSource(name, 1, &source, nullptr);
    mGL->glCompileShader(name);
    return name;
  }

  Context mContext;
  std::unique_ptr<GL> mGL;
  GLuint mProgram = 0, mBuffer = 0, mVertexArray = 0, mTarget = 0, mFramebuffer = 0;
  GLuint mTextures[2] = {};
  GLint mOffset = -1;
};

// Both set up once, on first use, and torn down at the end of main.
std::unique_ptr<LayerFrame> gLayer;
std::unique_ptr<PlainFrame> gPlain;
// A message left here marks a setup that failed. It is then reported on each later call instead of
// being tried again.
std::string gLayerError, gPlainError;
// A run stopped on an error counts as a failed check: the program then exits with status 1.
void stop(benchmark::State& state, const std::string& message) { ZylBench::fail(state, message); }

// Pixels whose channels differ by more than a rounding step.
int differingPixels(const Picture& a, const Picture& b) {
  // A missing or wrongly sized picture counts as all 65536 pixels, so a failed read-back cannot
  // pass as a match.
  if (a.size() != b.size() || a.empty()) return kSize * kSize;
  int count = 0;
  // Steps by whole pixels, and the break counts each at most once. Against (10, 20, 30), (12, 20,
  // 30) still matches, while (13, 25, 30) counts as one differing pixel.
  for (size_t i = 0; i < a.size(); i += 3)
    for (size_t c = 0; c < 3; ++c)
      if (std::abs(int(a[i + c]) - int(b[i + c])) > 2) {
        ++count;
        break;
      }
  return count;
}

// The library may call this several times while it settles the iteration count, so the two frames
// live in globals, while the offsets, samples and warm-up belong to one call.
void BM_LayerVsPlainGLFrame(benchmark::State& state) {
  if (!gPlain && gPlainError.empty()) {
    gPlain = std::make_unique<PlainFrame>();
    // Resetting destroys whatever a failed open() had already created.
    if (!gPlain->open(gPlainError)) gPlain.reset();
  }
  if (!gLayer && gLayerError.empty()) {
    gLayer = std::make_unique<LayerFrame>();
    if (!gLayer->open(gLayerError)) gLayer.reset();
  }
  if (!gPlain || !gLayer || !gPlain->use() || !gLayer->use()) {
    stop(state, !gPlainError.empty() ? gPlainError : !gLayerError.empty() ? gLayerError : "context lost");
    return;
  }
  const auto offsets = drawOffsets();

  // Warm both (shader variants, texture residency) and compare their pictures once.
  Picture layerPicture, plainPicture;
  // The counter runs on across calls, so only its growth over this frame is checked.
  const uint64_t before = gLayer->drawCalls();
  gLayer->use();
  gLayer->frame(offsets, &layerPicture);
  if (gLayer->drawCalls() - before != static_cast<uint64_t>(kDraws)) {
    stop(state, "the layer did not issue every draw");
    return;
  }
  gPlain->use();
  gPlain->frame(offsets, &plainPicture);
  const int differing = differingPixels(layerPicture, plainPicture);
  state.counters["differing_pixels"] = differing;
  if (differing != 0) {
    stop(state, "the layer's picture differs from plain GL's in " + std::to_string(differing) + " pixels");
    return;
  }

  std::vector<double> layerWall, layerCpu, plainWall, plainCpu;
  // The CPU clock is started after the wall clock and read before it, so the CPU interval lies
  // inside the wall interval.
  auto timed = [&](auto& frame, std::vector<double>& wall, std::vector<double>& cpu) {
    const double wall0 = ZylBench::now(ZylBench::Clock::Wall), cpu0 = ZylBench::now(ZylBench::Clock::ThreadCpu);
    frame();
    cpu.push_back(ZylBench::now(ZylBench::Clock::ThreadCpu) - cpu0);
    wall.push_back(ZylBench::now(ZylBench::Clock::Wall) - wall0);
  };
  // The context switch is inside the timed part on both sides, so each pays for one.
  auto layer = [&] {
    gLayer->use();
    gLayer->frame(offsets);
  };
  auto plain = [&] {
    gPlain->use();
    gPlain->frame(offsets);
  };
  size_t round = 0;
  // Read after the warm-up, whose 10000 draws must not count towards the timed total.
  const uint64_t timedBefore = gLayer->drawCalls();
  for (auto _ : state) {
    // Even rounds run the layer first and odd rounds plain GL, so neither side always gains or
    // suffers from following the other.
    if (round++ % 2 == 0) {
      timed(layer, layerWall, layerCpu);
      timed(plain, plainWall, plainCpu);
    } else {
      timed(plain, plainWall, plainCpu);
      timed(layer, layerWall, layerCpu);
    }
  }
  // What was timed was the same work: every draw of every layer frame issued, and the last
  // frames of both sides the same picture.
  const uint64_t timedDraws = gLayer->drawCalls() - timedBefore;
  // One wall sample was stored per layer frame, so 5 rounds must add exactly 50000 draws.
  if (timedDraws != static_cast<uint64_t>(kDraws) * layerWall.size()) {
    stop(state, "the layer issued " + std::to_string(timedDraws) + " draws in " + std::to_string(layerWall.size()) +
                    " timed frames, not " + std::to_string(kDraws) + " each");
    return;
  }
  gLayer->use();
  gLayer->read(layerPicture);
  gPlain->use();
  gPlain->read(plainPicture);
  const int differingAfter = differingPixels(layerPicture, plainPicture);
  state.counters["differing_pixels"] = std::max(differing, differingAfter);
  if (differingAfter != 0) {
    stop(state, "the last timed frames differ in " + std::to_string(differingAfter) + " pixels");
    return;
  }
  // The plain context is still current from the read-back above, as clean() needs.
  if (!gPlain->clean()) {
    stop(state, "GL error during the frames");
    return;
  }
  // Medians in seconds, so that a few disturbed frames do not move the result; the counters below
  // turn them into milliseconds.
  const double lw = ZylBench::median(layerWall), pw = ZylBench::median(plainWall);
  const double lc = ZylBench::median(layerCpu), pc = ZylBench::median(plainCpu);
  state.counters["layer_ms"] = lw * 1e3;
  state.counters["gl_ms"] = pw * 1e3;
  state.counters["layer_cpu_ms"] = lc * 1e3;
  state.counters["gl_cpu_ms"] = pc * 1e3;
  // Layer over plain GL (1.20 = 20 % dearer), wall clock and submitting thread's CPU time.
  state.counters["ratio_vs_gl"] = pw > 0 ? lw / pw : 0;
  // A zero median reports 0 instead of dividing by it.
  state.counters["cpu_ratio_vs_gl"] = pc > 0 ? lc / pc : 0;
  // A median of 0.0125 s gives 10000 / 0.0125 = 800000 draws per second.
  state.counters["layer_draws_per_s"] = lw > 0 ? kDraws / lw : 0;
}

// Iterations are chosen by wall time, because time spent waiting for the GPU barely shows as CPU
// time. Two seconds gives the medians more samples.
BENCHMARK(BM_LayerVsPlainGLFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  const int status = ZylBench::runBenchmarks(argc, argv);
  // Released here and not by static destruction, so the contexts go while the graphics libraries
  // are still in working order.
  gLayer.reset();
  gPlain.reset();
  return status;
}
