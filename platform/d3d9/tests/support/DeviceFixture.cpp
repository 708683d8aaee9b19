/*
 * Sets up and tears down a Direct3D 9 device on the OpenGL back-end for each test, with a texture
 * as render target, and reads that target back as bytes. SetUp builds interface, device, texture
 * and surface in that order, and TearDown releases them in reverse. Thread counting stands apart
 * from the fixture: it compares the process's current threads with a count taken before main.
 */
#include "DeviceFixture.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

namespace {

// Taken before main: no driver is loaded yet. ThreadSanitizer starts a thread of its own at the
// process's first thread start and keeps it, so one thread is started and joined first.
const size_t gThreadsAtStart = [] {
  std::thread([] {}).join();
  return processThreadCount();
}();

}  // namespace

size_t processThreadCount() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

bool threadsBackToStart() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Fewer threads than at the start also pass. A thread still winding down gets 20 seconds,
  // checked every 10 ms.
  while (processThreadCount() > gThreadsAtStart) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

D3DPRESENT_PARAMETERS windowedParameters(UINT size, HWND window) {
  D3DPRESENT_PARAMETERS parameters{};
  parameters.BackBufferWidth = size;
  parameters.BackBufferHeight = size;
  parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
  parameters.Windowed = TRUE;
  parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
  parameters.hDeviceWindow = window;
  return parameters;
}

void GLDeviceTest::SetUp() {
  mDirect3D = ZylD3D9::createDirect3D(ZylD3D9::Backend::OpenGL);
  ASSERT_NE(mDirect3D, nullptr);
  D3DPRESENT_PARAMETERS parameters = windowedParameters(kSize);
  parameters.EnableAutoDepthStencil = TRUE;
  parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
  ASSERT_EQ(mDirect3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters,
                                    &mDevice),
            D3D_OK);
  ASSERT_EQ(D3DXCreateTexture(mDevice, kSize, kSize, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                              &mTarget),
            D3D_OK);
  ASSERT_EQ(mTarget->GetSurfaceLevel(0, &mTargetSurface), D3D_OK);
  ASSERT_EQ(mDevice->SetRenderTarget(0, mTargetSurface), D3D_OK);
}

void GLDeviceTest::TearDown() {
  // TearDown runs even when an ASSERT in SetUp has stopped it half way, hence the null checks.
  if (mTargetSurface) mTargetSurface->Release();
  if (mTarget) mTarget->Release();
  if (mDevice) {
    // A count above zero means that something still holds a reference to the device, so a leak
    // fails the test.
    EXPECT_EQ(mDevice->Release(), 0u);
  }
  if (mDirect3D) mDirect3D->Release();
}

std::vector<uint8_t> GLDeviceTest::readTarget() {
  IDirect3DSurface9* current = nullptr;
  EXPECT_EQ(mDevice->GetRenderTarget(0, &current), D3D_OK);
  D3DSURFACE_DESC desc;
  current->GetDesc(&desc);
  IDirect3DSurface9* copy = nullptr;
  EXPECT_EQ(mDevice->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                 nullptr),
            D3D_OK);
  EXPECT_EQ(mDevice->GetRenderTargetData(current, copy), D3D_OK);
  D3DLOCKED_RECT locked;
  EXPECT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  std::vector<uint8_t> image(static_cast<size_t>(desc.Width) * desc.Height * 4);
  // Rows are copied one at a time because Pitch may be larger than Width * 4; the result is
  // tightly packed.
  for (UINT y = 0; y < desc.Height; ++y)
    std::memcpy(image.data() + y * desc.Width * 4, static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch,
                desc.Width * 4);
  copy->UnlockRect();
  copy->Release();
  current->Release();
  return image;
}

uint32_t GLDeviceTest::pixel(const std::vector<uint8_t>& image, UINT x, UINT y) const {
  uint32_t value;
  // The index assumes rows of kSize pixels: x = 2, y = 1 reads from byte (256 + 2) * 4 = 1032.
  std::memcpy(&value, image.data() + (static_cast<size_t>(y) * kSize + x) * 4, 4);
  return value;
}
