// The renderer's window given a new size while it runs, as the program's settings give it, on an
// X server of the test's own (1280 x 1024, no window manager): what the server shows of the window
// is read back, so a picture the window's framebuffer kept from before the resize is seen.
#include <gtest/gtest.h>

#include "../../../platform/dinput/tests/PrivateDisplay.h"

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/RendererEnvironment.h"
#include "ZylD3D9Renderer/D3D9Renderer.h"

// X11 names last: its macros would clash with the engine's headers.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

ZylTestDisplay::PrivateDisplay privateDisplay("1280x1024x24");

using ZylEngine::Math::Color;
using ZylEngine::Math::Rectangle;

constexpr int kMark = 8;
constexpr uint32_t kTopLeft = 0xFF0000u, kBottomRight = 0x0000FFu;

Color colourOf(uint32_t rgb)
{
    return Color(float(rgb >> 16 & 0xFF) / 255.0f, float(rgb >> 8 & 0xFF) / 255.0f, float(rgb & 0xFF) / 255.0f, 1.0f);
}

/// One frame of one colour over the whole window, a mark in its top-left and bottom-right corners.
void drawFrame(ZylD3D9Renderer::D3D9Renderer& renderer, int width, int height, uint32_t colour)
{
    renderer.begin();
    const std::pair<Rectangle, uint32_t> areas[] = {
        {Rectangle(0.0f, 0.0f, float(width), float(height)), colour},
        {Rectangle(0.0f, 0.0f, float(kMark), float(kMark)), kTopLeft},
        {Rectangle(float(width - kMark), float(height - kMark), float(width), float(height)), kBottomRight}};
    for (const auto& [area, rgb] : areas) {
        renderer.setCamera(area);
        renderer.setClearColor(colourOf(rgb));
        renderer.clear(ZylGraphics::ClearColor);
    }
    renderer.end();
    renderer.present();
    renderer.update(0.0f);
}

/// 0x00RRGGBB of the window's pixels, row 0 at the top, as the X server shows them; empty when it
/// gives none.
std::vector<uint32_t> capture(ZylD3D9Renderer::D3D9Renderer& renderer, int width, int height)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(static_cast<SDL_Window*>(renderer.getWindowHandle()), &info) ||
        info.subsystem != SDL_SYSWM_X11)
        return {};
    Display* display = info.info.x11.display;
    XSync(display, False);
    XImage* image =
        XGetImage(display, info.info.x11.window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    std::vector<uint32_t> pixels;
    if (!image)
        return pixels;
    pixels.reserve(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(uint32_t(XGetPixel(image, x, y)) & 0xFFFFFFu);
    XDestroyImage(image);
    return pixels;
}

/// Pixels that are not the frame drawFrame draws; the first one described.
int wrongPixels(const std::vector<uint32_t>& pixels, int width, int height, uint32_t colour, std::string& first)
{
    int wrong = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool topLeft = x < kMark && y < kMark, bottomRight = x >= width - kMark && y >= height - kMark;
            const uint32_t expected = topLeft ? kTopLeft : bottomRight ? kBottomRight : colour;
            const uint32_t actual = pixels[size_t(y) * size_t(width) + size_t(x)];
            if (actual != expected && wrong++ == 0) {
                char text[80];
                std::snprintf(text, sizeof text, "(%d, %d) = %06X, not %06X", x, y, unsigned(actual),
                              unsigned(expected));
                first = text;
            }
        }
    return wrong;
}

bool runUntil(ZylD3D9Renderer::D3D9Renderer& renderer, const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        renderer.update(0.0f);
        SDL_Delay(5);
    }
    return true;
}

} // namespace

// The window the program opens on this screen (1230 x 964), then the sizes the settings give it:
// "1280 x 720" (1260 x 660: wider and lower, the case seen) and back to a higher one. Once the
// renderer has re-opened at the new size, the next frame or the one after fills the whole window:
// nothing of the old picture stays at the top, nothing is shifted down or cut at the old width.
TEST(RendererWindowResize, ASizeSetWhileRunningIsDrawnWholeWithinTwoFrames)
{
    RendererTest::Environment env(ZylD3D9::Backend::OpenGL);
    auto& renderer = env.renderer();
    int width = 1230, height = 964;
    renderer.open(ZylGraphics::DisplayMode(width, height, false, 0), "Resize test", nullptr, true,
                  ZylEngine::Math::Vector2(0.0f, 0.0f), true, true);
    std::vector<uint32_t> pixels;
    std::string first;
    constexpr uint32_t kFirst = 0x208020u;
    ASSERT_TRUE(runUntil(renderer, [&] {
        drawFrame(renderer, width, height, kFirst);
        pixels = capture(renderer, width, height);
        return !pixels.empty() && wrongPixels(pixels, width, height, kFirst, first) == 0;
    })) << "the window never showed its first frame: " << first;

    struct Size {
        int width, height;
        uint32_t colour;
    };
    for (const Size& size : {Size{1260, 660, 0x8080E0u}, Size{1000, 900, 0xE0C040u}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        renderer.setWindowSize(ZylEngine::Math::Vector2(float(size.width), float(size.height)));
        ASSERT_TRUE(runUntil(renderer, [&] {
            return renderer.getPresentParameters().BackBufferWidth == UINT(size.width) &&
                   renderer.getPresentParameters().BackBufferHeight == UINT(size.height);
        })) << "the renderer did not re-open at the new size";
        width = size.width;
        height = size.height;
        int wrong = -1;
        for (int frame = 0; frame < 2 && wrong != 0; ++frame) {
            drawFrame(renderer, width, height, size.colour);
            pixels = capture(renderer, width, height);
            ASSERT_FALSE(pixels.empty()) << "the X server gave no image of the window";
            wrong = wrongPixels(pixels, width, height, size.colour, first);
        }
        EXPECT_EQ(wrong, 0) << "pixels not of the new frame; first " << first;
    }
    renderer.close();
}
