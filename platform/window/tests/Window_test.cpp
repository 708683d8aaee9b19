/*
 * Checks which Win32-style messages a window makes out of SDL events. The fixture opens a fresh
 * window for each of its tests and installs a procedure that records what it is sent. The tests
 * push hand-made SDL events or call the window, run pump(), and then compare the recorded messages
 * by type. Pushed events wait in SDL's queue, so a test has to pump before it looks. The
 * control-character table is checked without the fixture, since it calls a static function and
 * needs no display.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "ZylWindow/Window.h"

using namespace ZylWindow;

namespace {

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a window that
    // was not created.
    if (!std::getenv("DISPLAY")) GTEST_FAIL() << "no DISPLAY: this test needs an X display";
    ASSERT_TRUE(window.create(160, 120, false, "Zyl test", 40, 30)) << window.lastError();
    window.setProcedure([this](Window&, const WindowMessage& m) { messages.push_back(m); });
    settle();
    messages.clear();
  }

  // Lets the X server's answers to earlier requests arrive.
  void settle() {
    // Ten rounds of pumping and sleeping take at least 100 ms; a single pump could return before
    // the X server has answered.
    for (int i = 0; i < 10; ++i) {
      window.pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  std::vector<WindowMessage> only(uint32_t message) const {
    std::vector<WindowMessage> out;
    for (const WindowMessage& m : messages)
      if (m.message == message) out.push_back(m);
    return out;
  }

  // Mods are passed in by the caller because a pushed event does not touch SDL's real keyboard
  // state.
  void pushKey(SDL_Keycode key, Uint16 mods, Uint8 repeat = 0, Uint32 type = SDL_KEYDOWN) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = window.getWindowId();
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mods;
    SDL_PushEvent(&e);
  }

  void pushText(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = window.getWindowId();
    // Text too long for the event's fixed array is cut, but still ends in a null.
    SDL_strlcpy(e.text.text, text, sizeof(e.text.text));
    SDL_PushEvent(&e);
  }

  Window window;
  std::vector<WindowMessage> messages;
};

}  // namespace

TEST(WindowKeys, ControlCharactersAsTranslateMessageMakesThem) {
  struct Case {
    SDL_Keycode key;
    unsigned mods;
    unsigned code;
  };
  // Ctrl with a letter gives its place in the alphabet, so a is 1 and z is 26. Zero means no
  // control character: a plain letter, Ctrl with right Alt, Ctrl with a digit, and Delete.
  for (const Case& c : {Case{SDLK_BACKSPACE, 0, 8}, Case{SDLK_TAB, 0, 9}, Case{SDLK_RETURN, 0, 13},
                        Case{SDLK_KP_ENTER, 0, 13}, Case{SDLK_ESCAPE, 0, 27}, Case{SDLK_a, KMOD_LCTRL, 1},
                        Case{SDLK_z, KMOD_RCTRL, 26}, Case{SDLK_a, 0, 0}, Case{SDLK_a, KMOD_LCTRL | KMOD_RALT, 0},
                        Case{SDLK_1, KMOD_LCTRL, 0}, Case{SDLK_DELETE, 0, 0}})
    EXPECT_EQ(Window::controlCharacter(c.key, c.mods), c.code) << c.key << " mods " << c.mods;
}

TEST_F(WindowTest, CloseRequestGivesOneCloseAndKeepsTheWindow) {
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  close.window.windowID = window.getWindowId();
  SDL_PushEvent(&close);
  // SDL itself follows the close of the last window with a quit event, so both are queued before
  // one pump and must count as one request.
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  window.pump();
  EXPECT_EQ(only(WM_CLOSE).size(), 1u);
  EXPECT_TRUE(window.isOpen());
  EXPECT_NE(SDL_GetWindowFromID(window.getWindowId()), nullptr);

  // A quit request on its own (a signal) is a close too.
  messages.clear();
  SDL_PushEvent(&quit);
  window.pump();
  EXPECT_EQ(only(WM_CLOSE).size(), 1u);
}

TEST_F(WindowTest, TypedTextAndKeysGiveCharacterMessages) {
  pushKey(SDLK_a, 0);  // the letter itself comes as text
  pushText("a");
  pushKey(SDLK_a, 0, 0, SDL_KEYUP);
  pushKey(SDLK_BACKSPACE, 0);
  pushKey(SDLK_BACKSPACE, 0, 1);  // held down: repeats count
  pushKey(SDLK_c, KMOD_LCTRL);
  pushText("\xC3\xA9\xE2\x82\xAC!");  // e acute (233), euro sign (no single byte: dropped), '!'
  window.pump();
  std::vector<uint64_t> codes;
  for (const WindowMessage& m : only(WM_CHAR)) codes.push_back(m.wParam);
  // The first key press adds nothing of its own, so 97 appears once, from the text. The two bytes
  // C3 A9 decode to 3 * 64 + 41 = 233.
  EXPECT_EQ(codes, (std::vector<uint64_t>{97, 8, 8, 3, 233, 33}));
}

TEST_F(WindowTest, ResizeGivesTheNewClientSize) {
  window.setClientSize(320, 200);
  // Until the new size is announced (a late answer about the first size may come before it).
  std::vector<WindowMessage> sizes;
  // The width is in the low 16 bits of lParam and the height in the next 16, so 320 by 200 arrives
  // as 200 * 65536 + 320 = 13107520.
  auto announced = [&] {
    sizes = only(WM_SIZE);
    return !sizes.empty() && (sizes.back().lParam & 0xFFFF) == 320;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (window.pump(); !announced() && std::chrono::steady_clock::now() < deadline; window.pump())
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Fatal, because back() on an empty vector is undefined; if the deadline passed with only an
  // older size, the checks below fail instead.
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(sizes.back().wParam, SIZE_RESTORED);
  EXPECT_EQ(sizes.back().lParam & 0xFFFF, 320);
  EXPECT_EQ((sizes.back().lParam >> 16) & 0xFFFF, 200);
  Rect client = window.getClientRect();
  EXPECT_EQ(client.right - client.left, 320);
  EXPECT_EQ(client.bottom - client.top, 200);
}

TEST_F(WindowTest, DroppedFilesArriveAsOneMessage) {
  auto push = [](Uint32 type, const char* file) {
    SDL_Event e{};
    e.type = type;
    // In SDL2 the receiver of a drop event frees the name with SDL_free, so it must come from
    // SDL's allocator and not be a literal.
    e.drop.file = file ? SDL_strdup(file) : nullptr;
    SDL_PushEvent(&e);
  };
  push(SDL_DROPBEGIN, nullptr);
  push(SDL_DROPFILE, "/tmp/one.png");
  push(SDL_DROPFILE, "/tmp/two words.dds");
  push(SDL_DROPCOMPLETE, nullptr);
  window.pump();
  std::vector<WindowMessage> drops = only(WM_DROPFILES);
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0].files, (std::vector<std::string>{"/tmp/one.png", "/tmp/two words.dds"}));
}

TEST_F(WindowTest, HandleCarriesAGlCoreContext) {
  SDL_Window* sdlWindow = static_cast<SDL_Window*>(window.getHandle());
  ASSERT_NE(sdlWindow, nullptr);
  EXPECT_TRUE(SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_OPENGL);
  SDL_GLContext context = SDL_GL_CreateContext(sdlWindow);
  ASSERT_NE(context, nullptr) << SDL_GetError();
  int major = 0, minor = 0;
  SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &major);
  SDL_GL_GetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, &minor);
  // Version 4.5 becomes 45, so 4.6 passes and 3.3 does not.
  EXPECT_GE(major * 10 + minor, 45);
  SDL_GL_DeleteContext(context);
}
