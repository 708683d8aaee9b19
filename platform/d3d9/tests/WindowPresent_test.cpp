// A frame drawn on a device made on a real SDL window, presented, then read back from the
// X server: what the window shows after the flip, not what the back buffer holds. The test runs on
// an X server of its own: on a shared display a window of another test running at the same time
// may lie over this one, and the server then hands back that window's pixels (or none).
#include <gtest/gtest.h>

#include "../../dinput/tests/PrivateDisplay.h"
#include "support/DeviceFixture.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "ZylD3D9/D3DX9.h"
#include "ZylD3D9/Platform.h"
#include "ZylWindow/Window.h"

// Last: Xlib's macros (None, Bool, Status...) must not reach the headers above.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

ZylTestDisplay::PrivateDisplay privateDisplay;

constexpr int kSize = 256;

const char* kVertexSource = R"(
struct Output { float4 position : POSITION; float4 colour : COLOR0; };
Output main(float3 position : POSITION, float4 colour : COLOR0) {
  Output o;
  o.position = float4(position, 1.0);
  o.colour = colour;
  return o;
}
)";

const char* kPixelSource = R"(
float4 main(float4 colour : COLOR0) : COLOR0 { return colour; }
)";

struct Vertex {
  float x, y, z;
  D3DCOLOR colour;
};

// Pixel rectangle [left, right) x [top, bottom) placed as the 2D brush places it: the
// renderer's texel offsets (-0.5, +0.5), y turned upwards.
std::vector<Vertex> brushQuad(int left, int top, int right, int bottom, D3DCOLOR colour) {
  const float half = kSize * 0.5f;
  auto x = [&](int v) { return (static_cast<float>(v) - 0.5f) / half - 1.0f; };
  auto y = [&](int v) { return (static_cast<float>(kSize - v) + 0.5f) / half - 1.0f; };
  const Vertex a{x(left), y(top), 0, colour}, b{x(right), y(top), 0, colour}, c{x(left), y(bottom), 0, colour},
      d{x(right), y(bottom), 0, colour};
  return {a, b, c, c, b, d};
}

int sXErrors = 0;
int countXError(Display*, XErrorEvent*) {
  ++sXErrors;
  return 0;
}

class WindowPresentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_FAIL() << "no DISPLAY: this test needs an X display";
    if (!mWindow.create(kSize, kSize, false, "Zyl present test", 640, 480))
      GTEST_FAIL() << "no window: " << mWindow.lastError();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(static_cast<SDL_Window*>(mWindow.getHandle()), &info) ||
        info.subsystem != SDL_SYSWM_X11)
      GTEST_FAIL() << "not an X11 window: SDL runs its " << SDL_GetCurrentVideoDriver() << " driver ("
                   << SDL_GetError() << ") with DISPLAY " << std::getenv("DISPLAY");
    mDisplay = info.info.x11.display;
    mXWindow = info.info.x11.window;
    settle();

    mDirect3D = ZylD3D9::createDirect3D(ZylD3D9::Backend::OpenGL);
    ASSERT_NE(mDirect3D, nullptr);
    D3DPRESENT_PARAMETERS parameters = windowedParameters(kSize, static_cast<HWND>(mWindow.getHandle()));
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    ASSERT_EQ(mDirect3D->CreateDevice(0, D3DDEVTYPE_HAL, parameters.hDeviceWindow,
                                      D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &mDevice),
              D3D_OK);
  }

  void TearDown() override {
    for (IUnknown* object : std::initializer_list<IUnknown*>{mVertexShader, mPixelShader, mDeclaration, mVertices})
      if (object) object->Release();
    if (mDevice) {
      EXPECT_EQ(mDevice->Release(), 0u);
    }
    if (mDirect3D) mDirect3D->Release();
    mWindow.close();
  }

  // Lets the window be mapped and its first expose arrive.
  void settle() {
    for (int i = 0; i < 10; ++i) {
      mWindow.pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // 0x00RRGGBB of every pixel of the window's width x height, row 0 at the top; empty when the
  // server refuses.
  std::vector<uint32_t> capture(int width = kSize, int height = kSize) {
    XSync(mDisplay, False);
    sXErrors = 0;
    auto* previous = XSetErrorHandler(countXError);
    XImage* image = XGetImage(mDisplay, mXWindow, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    XSync(mDisplay, False);
    XSetErrorHandler(previous);
    std::vector<uint32_t> pixels;
    if (!image || sXErrors) {
      if (image) XDestroyImage(image);
      return pixels;
    }
    auto channel = [](unsigned long value, unsigned long mask) -> uint32_t {
      if (!mask) return 0;
      while (!(mask & 1)) {
        mask >>= 1;
        value >>= 1;
      }
      return static_cast<uint32_t>((value & mask) * 255 / mask);
    };
    pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const unsigned long value = XGetPixel(image, x, y);
        pixels[static_cast<size_t>(y) * width + x] = channel(value, image->red_mask) << 16 |
                                                     channel(value, image->green_mask) << 8 |
                                                     channel(value, image->blue_mask);
      }
    XDestroyImage(image);
    return pixels;
  }

  ZylWindow::Window mWindow;
  Display* mDisplay = nullptr;
  ::Window mXWindow = 0;
  IDirect3D9* mDirect3D = nullptr;
  IDirect3DDevice9* mDevice = nullptr;
  IDirect3DVertexShader9* mVertexShader = nullptr;
  IDirect3DPixelShader9* mPixelShader = nullptr;
  IDirect3DVertexDeclaration9* mDeclaration = nullptr;
  IDirect3DVertexBuffer9* mVertices = nullptr;
};

}  // namespace

// A window's GL driver keeps its threads for the X display until video ends: once the device and
// the window are gone, ending video (as the process's exit does, before its leak check) leaves
// no thread of the driver running.
TEST(WindowVideo, EndingVideoEndsTheDriversThreadsForTheDisplay) {
  if (!std::getenv("DISPLAY")) GTEST_FAIL() << "no DISPLAY: this test needs an X display";
  for (int round = 0; round < 2; ++round) {
    ZylWindow::Window window;
    ASSERT_TRUE(window.create(64, 64, false, "Zyl video test", 40, 40)) << window.lastError();
    // Video started again after it ended must reach the X server again, not SDL's offscreen
    // stand-in (which it picks when the connection fails, for example to a server resetting).
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11") << "round " << round << ": " << SDL_GetError();
    IDirect3D9* direct3D = ZylD3D9::createDirect3D(ZylD3D9::Backend::OpenGL);
    ASSERT_NE(direct3D, nullptr);
    D3DPRESENT_PARAMETERS parameters = windowedParameters(64, static_cast<HWND>(window.getHandle()));
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, parameters.hDeviceWindow, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                     &parameters, &device),
              D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(device->Release(), 0u);
    direct3D->Release();
    window.close();
    ZylWindow::Window::shutdownVideo();
    // The threads are joined by the calls above.
    EXPECT_TRUE(threadsBackToStart()) << "round " << round << ": " << processThreadCount()
                                      << " threads still running after video ended";
  }
}

TEST_F(WindowPresentTest, PresentedQuadCoversExactlyItsPixelsWithRowZeroAtTheTop) {
  ASSERT_NO_FATAL_FAILURE(compileShader(mDevice, kVertexSource, "vs_3_0", &mVertexShader));
  ASSERT_NO_FATAL_FAILURE(compileShader(mDevice, kPixelSource, "ps_3_0", &mPixelShader));
  const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                        {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                        D3DDECL_END()};
  ASSERT_EQ(mDevice->CreateVertexDeclaration(elements, &mDeclaration), D3D_OK);

  const std::vector<Vertex> quad = brushQuad(0, 0, 10, 10, 0xFFFF0000u);
  ASSERT_EQ(mDevice->CreateVertexBuffer(sizeof(Vertex) * 6, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &mVertices,
                                        nullptr),
            D3D_OK);
  void* data = nullptr;
  ASSERT_EQ(mVertices->Lock(0, 0, &data, 0), D3D_OK);
  std::memcpy(data, quad.data(), sizeof(Vertex) * quad.size());
  mVertices->Unlock();
  constexpr uint32_t kRed = 0xFF0000u, kGrey = 0x202020u;
  auto expected = [&](int x, int y) { return (x < 10 && y < 10) ? kRed : kGrey; };
  auto mismatches = [&](const std::vector<uint32_t>& pixels, std::string& first) {
    int wrong = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        const uint32_t actual = pixels[static_cast<size_t>(y) * kSize + x];
        if (actual != expected(x, y) && wrong++ == 0) {
          char text[64];
          std::snprintf(text, sizeof text, "(%d, %d) = %06X", x, y, static_cast<unsigned>(actual));
          first = text;
        }
      }
    return wrong;
  };
  std::vector<uint32_t> pixels;
  // The first frames may land before the server shows the window: present until it does.
  for (int attempt = 0; attempt < 50; ++attempt) {
    ASSERT_EQ(mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u | kGrey, 1.0f, 0), D3D_OK);
    ASSERT_EQ(mDevice->BeginScene(), D3D_OK);
    mDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    mDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    mDevice->SetVertexShader(mVertexShader);
    mDevice->SetPixelShader(mPixelShader);
    mDevice->SetVertexDeclaration(mDeclaration);
    mDevice->SetStreamSource(0, mVertices, 0, sizeof(Vertex));
    ASSERT_EQ(mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    ASSERT_EQ(mDevice->EndScene(), D3D_OK);
    ASSERT_EQ(mDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    mWindow.pump();
    pixels = capture();
    std::string ignored;
    if (!pixels.empty() && mismatches(pixels, ignored) == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_FALSE(pixels.empty()) << "the X server gave no image of the window";

  std::string first;
  EXPECT_EQ(mismatches(pixels, first), 0) << "first wrong pixel " << first;
  // The edges named on their own, so a one-pixel shift reads plainly in the failure.
  EXPECT_EQ(pixels[9 * kSize + 9], kRed);
  EXPECT_EQ(pixels[9 * kSize + 10], kGrey);
  EXPECT_EQ(pixels[10 * kSize + 9], kGrey);
  EXPECT_EQ(pixels[(kSize - 1) * kSize + 0], kGrey);  // the bottom-left: not flipped
}

// A window given a new size while it runs (as the program's settings do): once the window has
// said so and the device is reset to that size, the next frame or the one after fills the whole
// new window, its corners where they belong: nothing of the old picture stays, nothing is shifted
// or cut at the old size. Wider and lower first (the case seen), then narrower and higher.
TEST_F(WindowPresentTest, AWindowResizedWhileRunningShowsItsWholeNewPicture) {
  int reportedWidth = 0, reportedHeight = 0;
  mWindow.setProcedure([&](ZylWindow::Window&, const ZylWindow::WindowMessage& message) {
    if (message.message == ZylWindow::WM_SIZE && message.wParam != ZylWindow::SIZE_MINIMIZED) {
      reportedWidth = static_cast<int>(message.lParam & 0xFFFF);
      reportedHeight = static_cast<int>((message.lParam >> 16) & 0xFFFF);
    }
  });
  constexpr uint32_t kTopLeft = 0xFF0000u, kBottomRight = 0x0000FFu;
  constexpr int kMark = 8;
  // A whole frame of one colour with a mark in two opposite corners.
  auto present = [&](int width, int height, uint32_t colour) {
    ASSERT_EQ(mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u | colour, 1.0f, 0), D3D_OK);
    const D3DRECT topLeft{0, 0, kMark, kMark}, bottomRight{width - kMark, height - kMark, width, height};
    ASSERT_EQ(mDevice->Clear(1, &topLeft, D3DCLEAR_TARGET, 0xFF000000u | kTopLeft, 1.0f, 0), D3D_OK);
    ASSERT_EQ(mDevice->Clear(1, &bottomRight, D3DCLEAR_TARGET, 0xFF000000u | kBottomRight, 1.0f, 0), D3D_OK);
    ASSERT_EQ(mDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  };
  auto mismatches = [&](const std::vector<uint32_t>& pixels, int width, int height, uint32_t colour,
                        std::string& first) {
    int wrong = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const bool topLeft = x < kMark && y < kMark, bottomRight = x >= width - kMark && y >= height - kMark;
        const uint32_t expected = topLeft ? kTopLeft : bottomRight ? kBottomRight : colour;
        const uint32_t actual = pixels[static_cast<size_t>(y) * width + x];
        if (actual != expected && wrong++ == 0) {
          char text[80];
          std::snprintf(text, sizeof text, "(%d, %d) = %06X, not %06X", x, y, static_cast<unsigned>(actual),
                        static_cast<unsigned>(expected));
          first = text;
        }
      }
    return wrong;
  };

  // The window shown at its first size.
  constexpr uint32_t kFirst = 0x208020u;
  std::vector<uint32_t> pixels;
  std::string first;
  // Presented until the server shows it (the window's first map can lag on a loaded machine).
  const auto shown = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  do {
    ASSERT_NO_FATAL_FAILURE(present(kSize, kSize, kFirst));
    mWindow.pump();
    pixels = capture();
  } while ((pixels.empty() || mismatches(pixels, kSize, kSize, kFirst, first) != 0) &&
           std::chrono::steady_clock::now() < shown);
  ASSERT_FALSE(pixels.empty()) << "the X server gave no image of the window";
  ASSERT_EQ(mismatches(pixels, kSize, kSize, kFirst, first), 0) << "before any resize: " << first;

  struct Size {
    int width, height;
    uint32_t colour;
  };
  for (const Size& size : {Size{320, 160, 0x8080E0u}, Size{200, 280, 0xE0C040u}}) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    mWindow.setClientSize(size.width, size.height);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((reportedWidth != size.width || reportedHeight != size.height) &&
           std::chrono::steady_clock::now() < deadline) {
      mWindow.pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(reportedWidth, size.width);
    ASSERT_EQ(reportedHeight, size.height);
    D3DPRESENT_PARAMETERS parameters = windowedParameters(0, static_cast<HWND>(mWindow.getHandle()));
    parameters.BackBufferWidth = static_cast<UINT>(size.width);
    parameters.BackBufferHeight = static_cast<UINT>(size.height);
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    ASSERT_EQ(mDevice->Reset(&parameters), D3D_OK);
    int wrong = -1;
    for (int frame = 0; frame < 2 && wrong != 0; ++frame) {
      ASSERT_NO_FATAL_FAILURE(present(size.width, size.height, size.colour));
      mWindow.pump();
      pixels = capture(size.width, size.height);
      ASSERT_FALSE(pixels.empty()) << "the X server gave no image of the resized window";
      wrong = mismatches(pixels, size.width, size.height, size.colour, first);
    }
    EXPECT_EQ(wrong, 0) << "pixels of the resized window not of its new frame; first " << first;
  }
}
