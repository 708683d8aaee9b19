// The renderer in an SDL2 window on the X display (the test script's Xvfb): the plug-in loader,
// window messages, the cursor, present and screenshots. Skipped without a display.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>

#include "support/RendererEnvironment.h"
#include "ZylD3D9Renderer/D3D9Renderer.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/ExtensionManager.h"
#include "ZylGraphics/Images/ImageCodec.h"
#include "ZylGraphics/Service/GraphicsService.h"
#include "ZylInput/InputManager.h"

// X11 names last: its macros would clash with the engine's headers.
#include <SDL_syswm.h>

using namespace ZylD3D9Renderer;

namespace {

bool haveDisplay() { return std::getenv("DISPLAY") && *std::getenv("DISPLAY"); }

#define REQUIRE_DISPLAY()                                    \
    if (!haveDisplay())                                      \
    GTEST_FAIL() << "no DISPLAY: this test needs an X display"

void openWindow(RendererTest::Environment& env, int width = 320, int height = 240)
{
    env.renderer().open(ZylGraphics::DisplayMode(width, height, false, 0), "Renderer test", nullptr, true,
                        ZylEngine::Math::Vector2(0, 0), true, true);
}

/// Types the keys into the renderer's window, focusing it first (other programs may share the display).
int typeInto(RendererTest::Environment& env, const std::string& keys)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(static_cast<SDL_Window*>(env.renderer().getWindowHandle()), &info))
        return -1;
    const std::string command = "xdotool windowfocus --sync " + std::to_string(info.info.x11.window) +
                                " key --delay 20 " + keys;
    return std::system(command.c_str());
}

void pumpFor(RendererTest::Environment& env, int milliseconds)
{
    const uint32_t end = SDL_GetTicks() + uint32_t(milliseconds);
    while (SDL_GetTicks() < end) {
        env.renderer().update(0.0f);
        SDL_Delay(5);
    }
}

} // namespace

TEST(RendererPlugin, LoaderRegistersTheRendererAndHandsItToTheGraphicsService)
{
    REQUIRE_DISPLAY();
    RendererTest::Environment env(ZylD3D9::Backend::Recording);
    env.resources().addSource(new ZylEngine::IO::FileResourceManagerSource("core-media", ZYL_TEST_SOURCE_DIR "/media"));
    auto* service = new ZylGraphics::GraphicsService();
    env.core().addService("GraphicsService", service);
    service->initialize(env.core());
    auto* extensions = new ZylEngine::Services::ExtensionManager();
    env.core().addService("ExtensionManager", extensions);
    extensions->setPluginDirectory(ZYL_TEST_BINARY_DIR "/bin");
    try {
        extensions->loadExtension("libZylD3D9Renderer.so", ZylEngine::Tools::ValueMap());
    } catch (const ZylEngine::Exception& error) {
        FAIL() << error.what();
    }
    const auto& lines = env.logLines();
    std::vector<std::string> ours;
    for (const std::string& line : lines)
        if (line.find("Direct3D9Renderer") != std::string::npos || line == "   Registering Class Factories...")
            ours.push_back(line);
    EXPECT_EQ(ours, (std::vector<std::string>{"Initializing Direct3D9Renderer Library...",
                                              "   Registering Class Factories...",
                                              "   Setting Renderer to Direct3D9Renderer...",
                                              "Initializing Direct3D9Renderer Library Complete."}));
    auto& factories = ZylEngine::Services::ClassFactory::Get();
    std::vector<std::string> renderers;
    factories.getFactoryList(renderers, "Renderer");
    EXPECT_EQ(renderers, std::vector<std::string>{"Direct3D9Renderer"});
    std::vector<std::string> resources;
    factories.getFactoryList(resources, "Resource");
    EXPECT_NE(std::find(resources.begin(), resources.end(), "Texture"), resources.end());
    EXPECT_NE(std::find(resources.begin(), resources.end(), "Program"), resources.end());
    EXPECT_NE(dynamic_cast<D3D9Renderer*>(service->getRenderer()), nullptr);
    EXPECT_EQ(extensions->getExtension("ZylD3D9Renderer")->getVersion(), std::string("1.0.0"));
    EXPECT_EQ(extensions->getExtension("ZylD3D9Renderer")->getAuthor(), std::string("Halvern Inc"));
    service->getRenderer()->close();
    env.resources().cleanup(true);
}

TEST(RendererWindow, MessagesFromTheWindow)
{
    REQUIRE_DISPLAY();
    RendererTest::Environment env(ZylD3D9::Backend::OpenGL);
    openWindow(env);
    pumpFor(env, 100);
    env.messages().messages.clear();

    // One close request, one message; the window stays until the renderer closes it.
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(env.renderer().getWindowHandle()));
    SDL_PushEvent(&close);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    pumpFor(env, 50);
    EXPECT_EQ(env.messages().names(), std::vector<std::string>{"Window.OnClosed"});
    EXPECT_NE(env.renderer().getWindowHandle(), nullptr);

    // Typed characters without an input manager are dropped quietly.
    env.messages().messages.clear();
    ASSERT_EQ(typeInto(env, "a BackSpace"), 0);
    pumpFor(env, 200);
    for (const std::string& name : env.messages().names())
        EXPECT_EQ(name.rfind("Input.", 0), std::string::npos) << name;

    // With one, each typed character is a button message of the device "WindowInput". Other
    // programs on the display may take the focus for a moment: a key that did not arrive is typed
    // again.
    auto* input = new ZylInput::InputManager();
    env.core().addService("InputManager", input);
    input->initialize(env.core());
    env.messageService().addListener("Input.Devices.WindowInput.*", &env.messages());
    std::vector<std::pair<std::string, ZylEngine::Tools::ValueMap>> typed;
    for (const char* key : {"a", "BackSpace"}) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            env.messages().messages.clear();
            ASSERT_EQ(typeInto(env, key), 0);
            pumpFor(env, 150);
            bool arrived = false;
            for (const auto& message : env.messages().messages)
                if (message.first.rfind("Input.Devices.WindowInput.", 0) == 0) {
                    typed.push_back(message);
                    arrived = true;
                }
            if (arrived)
                break;
        }
    }
    env.messageService().removeListener("Input.Devices.WindowInput.*", &env.messages());
    ASSERT_EQ(typed.size(), 2u);
    EXPECT_EQ(typed[0].first, "Input.Devices.WindowInput.a");
    EXPECT_EQ(typed[0].second.at("element-id").getAsInteger(), 97);
    EXPECT_FLOAT_EQ(typed[0].second.at("value").getAsFloat(), 1.0f);
    EXPECT_EQ(typed[1].first, "Input.Devices.WindowInput.\b");
    EXPECT_EQ(typed[1].second.at("element-id").getAsInteger(), 8);

    // The cursor lands at the client origin plus the offset.
    env.renderer().setCursorPosition(10, 20);
    pumpFor(env, 50);
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    const auto client = env.renderer().getWindow().getClientRectangle();
    EXPECT_EQ(x, int(client.left) + 10);
    EXPECT_EQ(y, int(client.top) + 20);

    // A window resize announces the new size; the renderer re-opens at it.
    env.messages().messages.clear();
    SDL_SetWindowSize(static_cast<SDL_Window*>(env.renderer().getWindowHandle()), 400, 300);
    pumpFor(env, 200);
    bool resized = false;
    for (const auto& [name, values] : env.messages().messages)
        resized = resized || (name == "Window.OnResized" && values.at("width").getAsInteger() == 400);
    EXPECT_TRUE(resized);
    EXPECT_EQ(env.renderer().getPresentParameters().BackBufferWidth, 400u);
    env.renderer().close();
    EXPECT_EQ(env.renderer().getWindowHandle(), nullptr);
}

TEST(RendererWindow, PresentAndScreenshotInAWindow)
{
    REQUIRE_DISPLAY();
    ZylGraphics::registerImageCodecs();
    RendererTest::Environment env(ZylD3D9::Backend::OpenGL);
    openWindow(env, 160, 120);
    auto& r = env.renderer();
    r.setClearColor(ZylEngine::Math::Color(1.0f, 0.0f, 1.0f, 1.0f));
    r.begin();
    r.clear(ZylGraphics::ClearColor | ZylGraphics::ClearDepth | ZylGraphics::ClearStencil);
    r.end();
    const std::string path = (env.folder() / "shots" / "window.png").string();
    r.saveScreenshot(path, false);
    r.present();
    ZylGraphics::Image shot;
    shot.open(path);
    ASSERT_EQ(shot.getWidth(), 160);
    EXPECT_EQ(RendererTest::pixelOf(shot, 0, 0), 0xFFFF00FFu);
    EXPECT_EQ(RendererTest::pixelOf(shot, 159, 119), 0xFFFF00FFu);
    r.close();
}

TEST(RendererWindow, MovesAreSignedAndMinimisingIsSilent)
{
    REQUIRE_DISPLAY();
    RendererTest::Environment env(ZylD3D9::Backend::OpenGL);
    openWindow(env);
    pumpFor(env, 100);
    auto* window = static_cast<SDL_Window*>(env.renderer().getWindowHandle());
    env.messages().messages.clear();
    // The event a window manager sends for a window dragged partly off the screen's left edge.
    SDL_Event move{};
    move.type = SDL_WINDOWEVENT;
    move.window.event = SDL_WINDOWEVENT_MOVED;
    move.window.windowID = SDL_GetWindowID(window);
    move.window.data1 = -40;
    move.window.data2 = 30;
    SDL_PushEvent(&move);
    pumpFor(env, 100);
    bool moved = false;
    for (const auto& [name, values] : env.messages().messages)
        if (name == "Window.OnMoved") {
            moved = true;
            EXPECT_EQ(values.at("left").getAsInteger(), -40);
            EXPECT_EQ(values.at("top").getAsInteger(), 30);
        }
    EXPECT_TRUE(moved);

    // Minimising and restoring, as the window manager reports them (this display has none).
    env.messages().messages.clear();
    SDL_Event state{};
    state.type = SDL_WINDOWEVENT;
    state.window.windowID = SDL_GetWindowID(window);
    state.window.event = SDL_WINDOWEVENT_MINIMIZED;
    SDL_PushEvent(&state);
    pumpFor(env, 100);
    EXPECT_TRUE(env.messages().names().empty());
    state.window.event = SDL_WINDOWEVENT_RESTORED;
    SDL_PushEvent(&state);
    pumpFor(env, 100);
    const auto names = env.messages().names();
    EXPECT_NE(std::find(names.begin(), names.end(), "Window.OnResized"), names.end());
}
