// The renderer in an SDL2 window on the X display (the test script's Xvfb): the plug-in loader,
// window messages, the cursor, present and screenshots. Fails without a display.
#include <gtest/gtest.h>

#include <SDL.h>

#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>
#include <vector>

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

/// Types the keys into the renderer's window, focusing it first (other programs may share the
/// display): an empty text when xdotool ran and succeeded, else what went wrong.
std::string typeInto(RendererTest::Environment& env, const std::vector<std::string>& keys)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(static_cast<SDL_Window*>(env.renderer().getWindowHandle()), &info))
        return std::string("no X11 window: ") + SDL_GetError();
    std::vector<std::string> words = {"xdotool", "windowfocus", "--sync", std::to_string(info.info.x11.window),
                                      "key", "--delay", "20"};
    words.insert(words.end(), keys.begin(), keys.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // A process table that is full for a moment (EAGAIN) is the machine's load, not a fault.
    pid_t pid = -1;
    int error = EAGAIN;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (error == EAGAIN && std::chrono::steady_clock::now() < deadline) {
        error = posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ);
        if (error == EAGAIN)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (error != 0)
        return std::string("xdotool did not start: ") + std::strerror(error);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return std::string("xdotool's end was not seen: ") + std::strerror(errno);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "xdotool failed with status " + std::to_string(status);
    return std::string();
}

/// Runs the window's frames until the condition holds; false after the deadline (generous, for
/// a loaded machine).
bool pumpUntil(RendererTest::Environment& env, const std::function<bool()>& condition, double seconds = 20.0)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        env.renderer().update(0.0f);
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        SDL_Delay(5);
    }
}

bool heard(RendererTest::Environment& env, const std::string& name)
{
    const auto names = env.messages().names();
    return std::find(names.begin(), names.end(), name) != names.end();
}

/// Counts what reaches SDL's queue from the X server, as it arrives: the key releases by key
/// and the window's exposures. Events read in one update are handled in that update.
class SdlArrivals {
public:
    SdlArrivals() { SDL_AddEventWatch(&SdlArrivals::watch, this); }
    ~SdlArrivals() { SDL_DelEventWatch(&SdlArrivals::watch, this); }
    int keyReleases(SDL_Keycode key) const { return mKeyReleases.count(key) ? mKeyReleases.at(key) : 0; }
    int exposures() const { return mExposures; }

private:
    static int watch(void* self, SDL_Event* event)
    {
        auto& arrivals = *static_cast<SdlArrivals*>(self);
        if (event->type == SDL_KEYUP)
            ++arrivals.mKeyReleases[event->key.keysym.sym];
        else if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_EXPOSED)
            ++arrivals.mExposures;
        return 1;
    }
    std::map<SDL_Keycode, int> mKeyReleases;
    int mExposures = 0;
};

/// Opens the window and runs frames until the X server has shown it.
void openShown(RendererTest::Environment& env, int width = 320, int height = 240)
{
    SdlArrivals arrivals;
    openWindow(env, width, height);
    ASSERT_TRUE(pumpUntil(env, [&] { return arrivals.exposures() > 0; })) << "the window was never shown";
}

/// Types one key (xdotool's name) until SDL has seen it released: another program on the display
/// may hold the focus for a moment, and a key it took never arrives here.
void typeUntilSeen(RendererTest::Environment& env, const std::string& key, SDL_Keycode code)
{
    SdlArrivals arrivals;
    for (int attempt = 0; attempt < 5; ++attempt) {
        ASSERT_EQ(typeInto(env, {key}), "");
        if (pumpUntil(env, [&] { return arrivals.keyReleases(code) > 0; }, 5.0))
            return;
    }
    FAIL() << key << " never reached the window";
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
    openShown(env);
    env.messages().messages.clear();

    // One close request, one message; the window stays until the renderer closes it. Events put
    // on SDL's queue are handled by the next update.
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(env.renderer().getWindowHandle()));
    SDL_PushEvent(&close);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    env.renderer().update(0.0f);
    const auto closing = env.messages().names();
    EXPECT_EQ(std::count(closing.begin(), closing.end(), "Window.OnClosed"), 1);
    EXPECT_NE(env.renderer().getWindowHandle(), nullptr);

    // Typed characters without an input manager are dropped quietly.
    env.messages().messages.clear();
    typeUntilSeen(env, "a", SDLK_a);
    typeUntilSeen(env, "BackSpace", SDLK_BACKSPACE);
    for (const std::string& name : env.messages().names())
        EXPECT_EQ(name.rfind("Input.", 0), std::string::npos) << name;

    // With one, each typed character is a button message of the device "WindowInput".
    auto* input = new ZylInput::InputManager();
    env.core().addService("InputManager", input);
    input->initialize(env.core());
    env.messageService().addListener("Input.Devices.WindowInput.*", &env.messages());
    env.messages().messages.clear();
    typeUntilSeen(env, "a", SDLK_a);
    typeUntilSeen(env, "BackSpace", SDLK_BACKSPACE);
    std::vector<std::pair<std::string, ZylEngine::Tools::ValueMap>> typed;
    for (const auto& message : env.messages().messages)
        if (message.first.rfind("Input.Devices.WindowInput.", 0) == 0)
            typed.push_back(message);
    env.messageService().removeListener("Input.Devices.WindowInput.*", &env.messages());
    ASSERT_EQ(typed.size(), 2u);
    EXPECT_EQ(typed[0].first, "Input.Devices.WindowInput.a");
    EXPECT_EQ(typed[0].second.at("element-id").getAsInteger(), 97);
    EXPECT_FLOAT_EQ(typed[0].second.at("value").getAsFloat(), 1.0f);
    EXPECT_EQ(typed[1].first, "Input.Devices.WindowInput.\b");
    EXPECT_EQ(typed[1].second.at("element-id").getAsInteger(), 8);

    // The cursor lands at the client origin plus the offset.
    env.renderer().setCursorPosition(10, 20);
    const auto client = env.renderer().getWindow().getClientRectangle();
    int x = 0, y = 0;
    EXPECT_TRUE(pumpUntil(env, [&] {
        SDL_GetGlobalMouseState(&x, &y);
        return x == int(client.left) + 10 && y == int(client.top) + 20;
    })) << "the cursor is at " << x << ", " << y;

    // A window resize announces the new size; the renderer re-opens at it.
    env.messages().messages.clear();
    SDL_SetWindowSize(static_cast<SDL_Window*>(env.renderer().getWindowHandle()), 400, 300);
    auto resized = [&] {
        for (const auto& [name, values] : env.messages().messages)
            if (name == "Window.OnResized" && values.at("width").getAsInteger() == 400)
                return true;
        return false;
    };
    EXPECT_TRUE(pumpUntil(env, resized));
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
    openShown(env);
    auto* window = static_cast<SDL_Window*>(env.renderer().getWindowHandle());
    env.messages().messages.clear();
    // The event a window manager sends for a window dragged partly off the screen's left edge.
    // Events put on SDL's queue are handled by the next update.
    SDL_Event move{};
    move.type = SDL_WINDOWEVENT;
    move.window.event = SDL_WINDOWEVENT_MOVED;
    move.window.windowID = SDL_GetWindowID(window);
    move.window.data1 = -40;
    move.window.data2 = 30;
    SDL_PushEvent(&move);
    env.renderer().update(0.0f);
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
    env.renderer().update(0.0f);
    EXPECT_FALSE(heard(env, "Window.OnResized"));
    EXPECT_FALSE(heard(env, "Window.OnMoved"));
    state.window.event = SDL_WINDOWEVENT_RESTORED;
    SDL_PushEvent(&state);
    env.renderer().update(0.0f);
    EXPECT_TRUE(heard(env, "Window.OnResized"));
}
