// Clears, targets and read-back of the OpenGL back-end, headless.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

#include <cstring>

#include "support/DeviceFixture.h"

TEST_F(GLDeviceTest, ClearIsLimitedToViewportAndScissor) {
  // Black goes down first, while the viewport has not yet been narrowed, so every pixel that the
  // later clears must leave alone has a known colour to check.
  ASSERT_EQ(mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
  // Position and size, not edges: the viewport covers columns 10 to 39 (10 + 30 - 1) and rows 20
  // to 59 (20 + 40 - 1).
  D3DVIEWPORT9 viewport{10, 20, 30, 40, 0.0f, 1.0f};
  ASSERT_EQ(mDevice->SetViewport(&viewport), D3D_OK);
  ASSERT_EQ(mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0), D3D_OK);
  // Scissor on: the next clear covers viewport ∩ scissor only.
  RECT scissor{30, 40, 100, 100};
  // A RECT holds edges, with right and bottom excluded. This one reaches past the viewport, so the
  // area common to both takes its left and top from the scissor and its right and bottom from the
  // viewport: columns 30 to 39, rows 40 to 59.
  mDevice->SetScissorRect(&scissor);
  mDevice->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
  ASSERT_EQ(mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), D3D_OK);

  const auto image = readTarget();
  EXPECT_EQ(pixel(image, 9, 20), 0xFF000000u);
  EXPECT_EQ(pixel(image, 10, 20), 0xFFFF0000u);  // viewport's top-left corner: row 0 is the top
  // Column 29 is the last one left of the scissor and row 59 the last one in the viewport, so the
  // red of the second clear must have survived the third.
  EXPECT_EQ(pixel(image, 29, 59), 0xFFFF0000u);
  EXPECT_EQ(pixel(image, 30, 40), 0xFF00FF00u);
  EXPECT_EQ(pixel(image, 39, 59), 0xFF00FF00u);
  // Column 40 and, in the next check, row 60 are the first ones past the viewport. Both points lie
  // inside the scissor, so green here would mean that the scissor had replaced the viewport
  // instead of narrowing it.
  EXPECT_EQ(pixel(image, 40, 59), 0xFF000000u);
  EXPECT_EQ(pixel(image, 30, 60), 0xFF000000u);
}

TEST_F(GLDeviceTest, SettingTargetZeroResetsViewportAndScissor) {
  // The viewport and scissor start with sizes that differ from the new target's 64 x 32, so the
  // values read back further down can only come from SetRenderTarget.
  D3DVIEWPORT9 viewport{0, 0, 16, 16, 0.0f, 1.0f};
  mDevice->SetViewport(&viewport);
  RECT scissor{0, 0, 4, 4};
  mDevice->SetScissorRect(&scissor);
  IDirect3DTexture9* small = nullptr;
  ASSERT_EQ(D3DXCreateTexture(mDevice, 64, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &small),
            D3D_OK);
  IDirect3DSurface9* surface = nullptr;
  small->GetSurfaceLevel(0, &surface);
  ASSERT_EQ(mDevice->SetRenderTarget(0, surface), D3D_OK);
  D3DVIEWPORT9 now;
  mDevice->GetViewport(&now);
  EXPECT_EQ(now.Width, 64u);
  EXPECT_EQ(now.Height, 32u);
  RECT rect;
  mDevice->GetScissorRect(&rect);
  EXPECT_EQ(rect.right, 64);
  EXPECT_EQ(rect.bottom, 32);
  // Slot 0 may not be emptied, and Direct3D 9 has four target slots, 0 to 3, so index 4 is out of
  // range even with a valid surface.
  EXPECT_EQ(mDevice->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(mDevice->SetRenderTarget(4, surface), D3DERR_INVALIDCALL);
  // Binding the fixture's target again makes the device let go of the small one. Without this step
  // the device would still be using the texture when the test gives up its own references.
  mDevice->SetRenderTarget(0, mTargetSurface);
  surface->Release();
  // The device no longer holds the small target, so the last Release reports 0.
  EXPECT_EQ(small->Release(), 0u);
}

TEST_F(GLDeviceTest, BackBufferReadsBackOpaqueWithRowZeroAtTop) {
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(mDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  ASSERT_EQ(mDevice->SetRenderTarget(0, back), D3D_OK);
  // The clear colour has an alpha of 0, so an opaque result can't have come from the value passed
  // in.
  mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00102030u, 1.0f, 0);
  // A viewport one row high limits the second clear to the top row. Row 0 must then read 0x405060
  // and row 1 keep 0x102030; an upside-down read-back would show 0x102030 in both.
  D3DVIEWPORT9 top{0, 0, kSize, 1, 0.0f, 1.0f};
  mDevice->SetViewport(&top);
  mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00405060u, 1.0f, 0);
  const auto image = readTarget();
  // X8R8G8B8: the fourth byte reads 0xFF whatever was cleared.
  EXPECT_EQ(pixel(image, 5, 0), 0xFF405060u);
  EXPECT_EQ(pixel(image, 5, 1), 0xFF102030u);
  mDevice->SetRenderTarget(0, mTargetSurface);
  // The count covers the caller's references only: it drops to 0 here although the back buffer
  // still belongs to the device.
  EXPECT_EQ(back->Release(), 0u);
}

TEST_F(GLDeviceTest, ClearOfStencilWithoutStencilBufferFails) {
  IDirect3DSurface9* depth = nullptr;
  // D24X8 has 24 bits of depth and 8 unused bits, so a depth buffer is bound but there is no
  // stencil to clear.
  ASSERT_EQ(mDevice->CreateDepthStencilSurface(kSize, kSize, D3DFMT_D24X8, D3DMULTISAMPLE_NONE, 0, FALSE, &depth,
                                               nullptr),
            D3D_OK);
  mDevice->SetDepthStencilSurface(depth);
  // One flag that can't be honoured refuses the whole call. The next line repeats it with depth
  // alone and must succeed, which pins the refusal on the stencil flag and not on the surface.
  EXPECT_EQ(mDevice->Clear(0, nullptr, D3DCLEAR_STENCIL | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(mDevice->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
  // The surface is unbound before its Release, so the test's reference is the last one in play
  // when the count is checked.
  mDevice->SetDepthStencilSurface(nullptr);
  EXPECT_EQ(depth->Release(), 0u);
}

TEST_F(GLDeviceTest, ClearWithRectanglesClearsEachOfThem) {
  ASSERT_EQ(mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
  // Each D3DRECT is x1, y1, x2, y2 with the far edges excluded: the first covers columns and rows
  // 0 to 9, the second columns 100 to 119 and rows 50 to 59.
  const D3DRECT rects[2] = {{0, 0, 10, 10}, {100, 50, 120, 60}};
  ASSERT_EQ(mDevice->Clear(2, rects, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0), D3D_OK);
  const auto image = readTarget();
  EXPECT_EQ(pixel(image, 0, 0), 0xFF0000FFu);
  EXPECT_EQ(pixel(image, 9, 9), 0xFF0000FFu);
  EXPECT_EQ(pixel(image, 10, 10), 0xFF000000u);
  EXPECT_EQ(pixel(image, 110, 55), 0xFF0000FFu);
  EXPECT_EQ(pixel(image, 120, 55), 0xFF000000u);
  // This point lies between the two rectangles but inside the box that encloses both, so a clear
  // of that box would be caught here.
  EXPECT_EQ(pixel(image, 50, 30), 0xFF000000u);
}

TEST(Direct3DLifetime, DeviceOutlivesItsReleasedDirect3DObject) {
  IDirect3D9* direct3D = ZylD3D9::createDirect3D(ZylD3D9::Backend::OpenGL);
  ASSERT_NE(direct3D, nullptr);
  D3DPRESENT_PARAMETERS parameters{};
  // No window handle is given anywhere, so the back buffer's size is stated here; there is no
  // client area to take it from.
  parameters.BackBufferWidth = 64;
  parameters.BackBufferHeight = 64;
  parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
  parameters.BackBufferCount = 1;
  parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
  parameters.Windowed = TRUE;
  parameters.EnableAutoDepthStencil = TRUE;
  parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
  IDirect3DDevice9* device = nullptr;
  ASSERT_EQ(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &device),
            D3D_OK);
  // The caller's count reaches 0 while the device still exists, so the device has to keep the
  // object alive without that showing in the result.
  EXPECT_EQ(direct3D->Release(), 0u);
  // The device still answers what it asks its Direct3D object (ASan reports a dangling one).
  D3DDISPLAYMODE mode{};
  EXPECT_EQ(device->GetDisplayMode(0, &mode), D3D_OK);
  EXPECT_EQ(device->Release(), 0u);
}

// The driver's threads (Mesa's rasteriser and shader queues) end with the last device: nothing
// of them still runs when the process leaves main and its leak check starts.
TEST(Direct3DLifetime, ReleasingTheLastDeviceEndsTheDriversThreads) {
  // The second round shows that the driver can be started again after it has been shut down, and
  // that it then ends just as completely.
  for (int round = 0; round < 2; ++round) {
    IDirect3D9* direct3D = ZylD3D9::createDirect3D(ZylD3D9::Backend::OpenGL);
    ASSERT_NE(direct3D, nullptr);
    D3DPRESENT_PARAMETERS parameters = windowedParameters(64);
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters,
                                     &device),
              D3D_OK);
    // Clearing and reading the result back makes the driver do real work before the release; a
    // device that had drawn nothing would prove less about its threads.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699u, 1.0f, 0), D3D_OK);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    IDirect3DSurface9* copy = nullptr;
    // GetRenderTargetData needs a system-memory surface of the same size and format as its source,
    // hence 64 x 64 and X8R8G8B8 again.
    ASSERT_EQ(device->CreateOffscreenPlainSurface(64, 64, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr), D3D_OK);
    ASSERT_EQ(device->GetRenderTargetData(back, copy), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    uint32_t first;
    std::memcpy(&first, locked.pBits, 4);
    copy->UnlockRect();
    // The mask drops the unused X byte, leaving red, green and blue to compare.
    EXPECT_EQ(first & 0xFFFFFFu, 0x336699u) << "round " << round;
    // The child surfaces go before the device, so no reference of the test's is left on them when
    // the device's own count is expected to reach 0.
    copy->Release();
    back->Release();
    EXPECT_EQ(device->Release(), 0u);
    direct3D->Release();
    // The threads are joined by the release itself.
    EXPECT_TRUE(threadsBackToStart()) << "round " << round << ": " << processThreadCount()
                                      << " threads still running after the last device";
  }
}

// Another user of EGL in the process, on the default surfaceless display as any plain OpenGL
// program opens it: its context, and the texture it draws into, stay usable while the layer makes
// its first device (and the limits probe before it) and releases its last one, also when that
// user's context is the current one as the layer's objects go.
TEST(Direct3DLifetime, AnotherEglUsersContextOutlivesTheLayersDevices) {
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  ASSERT_NE(getPlatformDisplay, nullptr);
  // EGL returns the same display handle to callers that pass the same platform and native display,
  // and by default eglInitialize is not counted. A single eglTerminate on this handle by the layer
  // would therefore invalidate the context made below.
  const EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0, minor = 0;
  ASSERT_TRUE(display != EGL_NO_DISPLAY && eglInitialize(display, &major, &minor));
  // The bound API is per-thread state that starts as OpenGL ES; it must be switched before
  // eglCreateContext for a desktop context to result.
  ASSERT_TRUE(eglBindAPI(EGL_OPENGL_API));
  // Version 4.5 brings the direct state access calls used below, such as glCreateTextures and
  // glGetTextureImage, into core.
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  // The context needs no config because it is never bound to a surface: all drawing goes to a
  // framebuffer object.
  const EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  ASSERT_NE(context, EGL_NO_CONTEXT);
  // The current context is a property of the thread, and the layer's calls on this thread may
  // change it. The test therefore calls this again before it touches its own GL objects after
  // using the layer.
  auto makeOursCurrent = [&] { return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE; };
  ASSERT_TRUE(makeOursCurrent());
// The macro declares a local function pointer under the GL function's own name, so the calls below
// read like ordinary GL.
#define ZYL_GL(type, name) const auto name = reinterpret_cast<type>(eglGetProcAddress(#name));
  ZYL_GL(PFNGLCREATETEXTURESPROC, glCreateTextures)
  ZYL_GL(PFNGLTEXTURESTORAGE2DPROC, glTextureStorage2D)
  ZYL_GL(PFNGLCREATEFRAMEBUFFERSPROC, glCreateFramebuffers)
  ZYL_GL(PFNGLNAMEDFRAMEBUFFERTEXTUREPROC, glNamedFramebufferTexture)
  ZYL_GL(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)
  ZYL_GL(PFNGLVIEWPORTPROC, glViewport)
  ZYL_GL(PFNGLCLEARCOLORPROC, glClearColor)
  ZYL_GL(PFNGLCLEARPROC, glClear)
  ZYL_GL(PFNGLFINISHPROC, glFinish)
  ZYL_GL(PFNGLGETTEXTUREIMAGEPROC, glGetTextureImage)
  ZYL_GL(PFNGLISTEXTUREPROC, glIsTexture)
  ZYL_GL(PFNGLISFRAMEBUFFERPROC, glIsFramebuffer)
  ZYL_GL(PFNGLDELETETEXTURESPROC, glDeleteTextures)
  ZYL_GL(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)
#undef ZYL_GL
  GLuint texture = 0, framebuffer = 0;
  glCreateTextures(GL_TEXTURE_2D, 1, &texture);
  glTextureStorage2D(texture, 1, GL_RGBA8, 4, 4);
  glCreateFramebuffers(1, &framebuffer);
  glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, texture, 0);
  // Splits 0xRRGGBB into channels: 0x336699 gives 51, 102 and 153, each divided by 255. The RGBA8
  // texture stores these as the same bytes again, so results can be compared exactly.
  auto fill = [&](uint32_t rgb) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, 4, 4);
    glClearColor(float(rgb >> 16 & 0xFF) / 255.0f, float(rgb >> 8 & 0xFF) / 255.0f, float(rgb & 0xFF) / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
  };
  // Returns the first texel as 0xRRGGBB. The array starts as zeros, so a read that writes nothing
  // returns 0, which matches none of the fill colours.
  auto readBack = [&] {
    uint8_t pixels[4 * 4 * 4] = {};
    glGetTextureImage(texture, 0, GL_RGBA, GL_UNSIGNED_BYTE, sizeof pixels, pixels);
    return uint32_t(pixels[0]) << 16 | uint32_t(pixels[1]) << 8 | pixels[2];
  };
  uint32_t filled = 0x336699;
  fill(filled);
  ASSERT_EQ(readBack(), filled);

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    IDirect3D9* direct3D = ZylD3D9::createDirect3D(ZylD3D9::Backend::OpenGL);
    ASSERT_NE(direct3D, nullptr);
    D3DPRESENT_PARAMETERS parameters = windowedParameters(64);
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters,
                                     &device),
              D3D_OK);
    // This texture exists so that the layer has an object to delete later, while the other context
    // is current.
    IDirect3DTexture9* layerTexture = nullptr;
    ASSERT_EQ(D3DXCreateTexture(device, 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &layerTexture), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0), D3D_OK);

    ASSERT_TRUE(makeOursCurrent()) << "after the layer's device was made: EGL error 0x" << std::hex << eglGetError();
    // The layer has just cleared its own target to 0x102030; that colour appearing here would mean
    // it had drawn into the other user's framebuffer.
    EXPECT_EQ(readBack(), filled);
    // The layer's objects go while the other user's context is the current one.
    layerTexture->Release();
    EXPECT_EQ(device->Release(), 0u);
    direct3D->Release();

    ASSERT_TRUE(makeOursCurrent()) << "after the layer's last device: EGL error 0x" << std::hex << eglGetError();
    // GL names are small integers handed out separately by contexts that share nothing, so both
    // sides can hold the same number. A layer that deleted its objects without switching to its
    // own context could remove this texture or framebuffer instead.
    EXPECT_TRUE(glIsTexture(texture));
    EXPECT_TRUE(glIsFramebuffer(framebuffer));
    EXPECT_EQ(readBack(), filled);
    // A fresh colour each round proves that the context can still draw, and gives the next round
    // new contents to look for rather than those left from before.
    filled = round == 0 ? 0xC08040 : 0x40C080;
    fill(filled);
    EXPECT_EQ(readBack(), filled);
  }

  // The order matters: the objects are deleted while their context is current, and the context is
  // then unbound, since destroying a current context is put off until it no longer is.
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &texture);
  eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(display, context);
  // This test opened the default display, so it ends it: no driver thread outlives the test.
  eglTerminate(display);
  eglReleaseThread();
}
