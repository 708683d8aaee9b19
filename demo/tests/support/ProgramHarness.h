// What the in-process program tests share: a temporary home for one run of the program, the
// program started on the built archive (its real window under the test's display), frames on a
// fixed clock, mouse messages through the input manager, buttons by caption and pictures of the
// screen kept under <build>/test-shots.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "ChildProgram.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "ZylEngine/Math/Vector2.h"
#include "ZylEngine/Tools/Variant.h"
#include "ZylGUI/GuiManager.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylInput/InputManager.h"
#include "ZylInput/InputMessage.h"

namespace DemoTest {

using ProcessTest::readFile;

/// "<name>-<process id>" under the system's temp folder, made afresh with "home" and "work".
inline std::filesystem::path makeRunFolder(const std::string& name)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "home");
    fs::create_directories(folder / "work");
    return folder;
}

/// The program's home and desktop folders inside the run's folder, OpenAL's null driver, and the
/// run's "work" as the working folder; returns the working folder before.
inline std::filesystem::path enterRunFolder(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    const fs::path previous = fs::current_path();
    fs::current_path(folder / "work");
    setenv("HOME", (folder / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder / "home" / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder / "home" / ".local" / "share").c_str(), 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
    return previous;
}

/// Back in the working folder from before (none: stays), the run's folder removed.
inline void leaveRunFolder(const std::filesystem::path& folder, const std::filesystem::path& previous)
{
    if (!previous.empty())
        std::filesystem::current_path(previous);
    if (!folder.empty())
        std::filesystem::remove_all(folder);
}

/// An xdg-open of the run's own first on PATH: it adds its arguments to <folder>/opened.txt, one
/// call a line, instead of opening anything.
inline void recordOpens(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    fs::create_directories(folder / "bin");
    const fs::path opener = folder / "bin" / "xdg-open";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << (folder / "opened.txt").string() << "'\n";
    fs::permissions(opener, fs::perms::owner_all);
    setenv("PATH", ((folder / "bin").string() + ":" + std::getenv("PATH")).c_str(), 1);
}

/// Starts the program on the archive the build packed.
inline void startProgram(SerkalaCharacterDemo::SerkalaCharacterDemo& app)
{
    app.setMediaArchivePath(ZYL_TEST_BINARY_DIR "/bin/SerkalaCharacterDemo.data");
    app.initialize();
}

/// Frames of the given length, 1/60 s unless told.
inline void runFrames(SerkalaCharacterDemo::SerkalaCharacterDemo& app, int count, float seconds = 1.0f / 60.0f)
{
    for (int i = 0; i < count; ++i)
        app.runFrame(seconds);
}

/// Frames of 1/60 s until the condition holds; false when it did not within the wall-clock seconds.
inline bool runFramesUntil(SerkalaCharacterDemo::SerkalaCharacterDemo& app, const std::function<bool()>& condition,
                           double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        app.runFrame(1.0f / 60.0f);
    }
    return true;
}

/// The program's window set to the client size (through the windowed-resolution setting), with
/// frames run until the renderer has taken it; false when it has not within the seconds.
inline bool resizeWindow(SerkalaCharacterDemo::SerkalaCharacterDemo& app, const ZylEngine::Math::Vector2& client,
                         double seconds = 60.0)
{
    app.setWindowedResolution(false, client + ZylEngine::Math::Vector2(20.0f, 60.0f));
    return runFramesUntil(
        app,
        [&] {
            const ZylGraphics::DisplayMode& mode = ZylGraphics::Renderer::Get()->getDisplayMode();
            return float(mode.width) == client.x && float(mode.height) == client.y;
        },
        seconds);
}

/// Whether the live data the web site answers at start-up and the slide pictures it names are all
/// in the program's cache folder.
inline bool startupDownloadsCached(const std::filesystem::path& cache)
{
    for (const char* file : {"small-news-slides.json", "news-1.jpg", "news-2.png", "about-1.jpg", "about-2.jpg",
                             "about-3.png"})
        if (!std::filesystem::exists(cache / file))
            return false;
    return true;
}

/// The pointer where the test's mouse messages left it.
class TestPointer : public ZylGUI::PointerSource {
public:
    bool getPointerPosition(ZylEngine::Math::Vector2& position) override
    {
        position = at;
        return true;
    }
    ZylEngine::Math::Vector2 at;
};

/// One input message to the program's input manager.
inline void sendInput(SerkalaCharacterDemo::SerkalaCharacterDemo& app, ZylInput::InputMessageType type,
                      const std::string& device, const std::string& element, int id, float value)
{
    auto& input = dynamic_cast<ZylInput::InputManager&>(*app.getService("InputManager"));
    input.handleMessage(ZylInput::InputMessage(type, device, element, id, ZylEngine::Tools::Variant(value), 0));
}

/// The pointer moved to the place, told to the program as a mouse move.
inline void movePointer(SerkalaCharacterDemo::SerkalaCharacterDemo& app, TestPointer& pointer,
                        const ZylEngine::Math::Vector2& at)
{
    const ZylEngine::Math::Vector2 before = pointer.at;
    pointer.at = at;
    sendInput(app, ZylInput::InputMessageType::Axis, "Mouse", "X Axis", 0, at.x - before.x);
}

/// The left mouse button pressed (true) or let go.
inline void leftButton(SerkalaCharacterDemo::SerkalaCharacterDemo& app, bool down)
{
    sendInput(app, ZylInput::InputMessageType::Button, "Mouse", "Left Button", 0, down ? 1.0f : 0.0f);
}

/// The pointer moved to the place, then the left mouse button pressed (true) or let go there.
inline void leftButtonAt(SerkalaCharacterDemo::SerkalaCharacterDemo& app, TestPointer& pointer,
                         const ZylEngine::Math::Vector2& at, bool down)
{
    movePointer(app, pointer, at);
    leftButton(app, down);
}

/// The button of the window's root with that caption; null when there is none (or no window).
inline ZylGUI::Widget* findButton(ZylGUI::Window* window, const std::string& text)
{
    if (!window)
        return nullptr;
    for (const auto& child : window->getRoot()->getChildren())
        if (child->getClassName() == "ButtonWidget" && child->getText() == text)
            return child.get();
    return nullptr;
}

/// <build>/test-shots, where pictures of the screen are kept for a person.
inline std::filesystem::path shotsFolder()
{
    const std::filesystem::path shots = std::filesystem::path(ZYL_TEST_BINARY_DIR) / "test-shots";
    std::filesystem::create_directories(shots);
    return shots;
}

/// The screen as the last frame left it, kept as <build>/test-shots/<name>; returns its path.
inline std::filesystem::path saveScreen(const std::string& name)
{
    const std::filesystem::path path = shotsFolder() / name;
    ZylGraphics::Renderer::Get()->saveScreenshot(path.string(), false);
    return path;
}

} // namespace DemoTest
