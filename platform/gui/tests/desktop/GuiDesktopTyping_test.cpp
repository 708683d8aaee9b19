// Keys and typed characters reach a text entry in the order they were typed, however many of them
// one frame reads: the program's window (the renderer's), the DirectInput plug-in's keyboard on
// the SDL back-end and the GUI, on an X server of the test's own. Keys come to the entry through
// the keyboard device's buffer and characters straight from the window's pump.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "../../../dinput/tests/PrivateDisplay.h"
#include "support/GuiTestSupport.h"
#include "ZylD3D9Renderer/Win32Window.h"
#include "ZylDInput/Platform.h"
#include "ZylDirectXInput/DirectXInput.h"
#include "ZylWindow/Window.h"

using namespace GuiTest;
using namespace ZylGUI;

namespace {

// Started before any test touches SDL video.
ZylTestDisplay::PrivateDisplay privateDisplay;

/// One typed key as the window's events carry it: its press, the text it types (if any), its release.
struct Stroke {
    SDL_Scancode scancode;
    SDL_Keycode key;
    const char* text = nullptr;
    bool shift = false;
};

const Stroke Home{SDL_SCANCODE_HOME, SDLK_HOME};
const Stroke End{SDL_SCANCODE_END, SDLK_END};
const Stroke Left{SDL_SCANCODE_LEFT, SDLK_LEFT};
const Stroke Right{SDL_SCANCODE_RIGHT, SDLK_RIGHT};
const Stroke Backspace{SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE};
const Stroke Q{SDL_SCANCODE_Q, SDLK_q, "q"};
const Stroke Z{SDL_SCANCODE_Z, SDLK_z, "z"};
const Stroke Quote{SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE, "\"", true};
const Stroke Colon{SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, ":", true};

class GuiDesktopTyping : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_FAIL() << "no DISPLAY: this test needs an X display";
        ZylDInput::setBackend(ZylDInput::Backend::SDL);
        env = std::make_unique<GuiEnvironment>(true, new ZylDirectXInput::DirectXInputManager());
        programWindow.create(320, 240, false, "typing", nullptr, ZylEngine::Math::Vector2(100.0f, 100.0f), false);
        ASSERT_TRUE(programWindow.isOpen());
        ZylWindow::Window* platform = &programWindow.getPlatformWindow();
        for (int i = 0; i < 300 && ZylWindow::Window::getKeyboardFocusWindow() != platform; ++i) {
            programWindow.pump();
            SDL_Delay(10);
        }
        ASSERT_EQ(ZylWindow::Window::getKeyboardFocusWindow(), platform) << "the window never took the focus";
        // Opened once the window has the focus, the keyboard binds to it.
        env->input().addInputDevice(new ZylDirectXInput::DirectXKeyboardDevice());
        frame();

        window = env->window(100, 100, 400, 200);
        entry = window->createWidget<TextEntryWidget>();
        entry->setPosition(10, 10);
        entry->setSize(300, 20);
        env->click(150, 125);
        ASSERT_EQ(window->getFocused(), entry);
    }

    void TearDown() override
    {
        window = nullptr;
        programWindow.close();
        env.reset();
    }

    /// One frame as the program runs it: the GUI's step and the devices' tick at the frame's
    /// start, then the renderer's update, which reads the window's events.
    void frame()
    {
        env->frame();
        env->input().onFrameStart(env->core(), 1.0f / 60.0f);
        programWindow.pump();
    }

    void push(SDL_EventType type, const Stroke& stroke)
    {
        SDL_Event event{};
        event.type = type;
        event.key.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(programWindow.getHandle()));
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = stroke.scancode;
        event.key.keysym.sym = stroke.key;
        event.key.keysym.mod = stroke.shift ? KMOD_LSHIFT : KMOD_NONE;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    /// Puts the strokes on the window's queue, all of them before the next frame reads it.
    void type(const std::vector<Stroke>& strokes)
    {
        const Stroke shift{SDL_SCANCODE_LSHIFT, SDLK_LSHIFT};
        for (const Stroke& stroke : strokes) {
            if (stroke.shift)
                push(SDL_KEYDOWN, shift);
            push(SDL_KEYDOWN, stroke);
            if (stroke.text) {
                SDL_Event text{};
                text.type = SDL_TEXTINPUT;
                text.text.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(programWindow.getHandle()));
                std::strncpy(text.text.text, stroke.text, sizeof text.text.text - 1);
                ASSERT_EQ(SDL_PushEvent(&text), 1) << SDL_GetError();
            }
            push(SDL_KEYUP, stroke);
            if (stroke.shift)
                push(SDL_KEYUP, shift);
        }
    }

    std::unique_ptr<GuiEnvironment> env;
    ZylD3D9Renderer::Win32Window programWindow;
    RefPointer<Window> window;
    TextEntryWidget* entry = nullptr;
};

} // namespace

TEST_F(GuiDesktopTyping, KeysAndCharactersReadInOneFrameApplyInTheOrderTyped)
{
    struct Case {
        const char* what;
        const char* before;
        std::vector<Stroke> earlier; // typed in a frame of their own first
        std::vector<Stroke> strokes;
        const char* after;
    };
    const std::vector<Case> cases = {
        {"End, then a letter", "abc", {Home}, {End, Q}, "abcq"},
        {"Home, then a letter", "abc", {}, {Home, Q}, "qabc"},
        {"a letter, then Home and another", "abc", {}, {Q, Home, Z}, "zabcq"},
        {"arrows between letters", "abc", {}, {Left, Left, Q, Right, Z, End, Q}, "aqbzcq"},
        {"shifted characters around the caret's moves", "say hi", {}, {Home, Quote, End, Quote, Left, Colon},
         "\"say hi:\""},
        {"Backspace after an arrow", "abc", {}, {Left, Backspace, End, Z}, "acz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        entry->setText(c.before);
        if (!c.earlier.empty()) {
            type(c.earlier);
            frame();
            frame();
        }
        type(c.strokes);
        frame();
        EXPECT_EQ(entry->getText(), c.after);
        // The frame after delivers the last releases; nothing changes.
        frame();
        EXPECT_EQ(entry->getText(), c.after);
    }
}
