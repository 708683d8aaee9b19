#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <vector>

#include "ZylWindow/Window.h"

using namespace ZylWindow;

// Every event a window's pump reads reaches the process-wide observers, which may remove
// themselves while being called.
TEST(WindowEventObservers, SeeEveryPumpedEventAndReportFocus) {
  if (!std::getenv("DISPLAY")) GTEST_FAIL() << "no DISPLAY: this test needs an X display";
  Window window;
  ASSERT_TRUE(window.create(160, 120, false, "observers", 40, 30)) << window.lastError();
  // Other tests' windows may hold the focus of a shared display: whatever has it is a program
  // window of this process or none.
  window.pump();
  Window* focus = Window::getKeyboardFocusWindow();
  EXPECT_TRUE(focus == nullptr || focus == &window);

  std::vector<Uint32> seen;
  int selfRemoving = 0;
  int calls = 0;
  const int token = Window::addGlobalEventObserver([&](const SDL_Event& e) {
    if (e.type == SDL_USEREVENT) seen.push_back(e.user.code);
  });
  selfRemoving = Window::addGlobalEventObserver([&](const SDL_Event& e) {
    if (e.type != SDL_USEREVENT) return;
    ++calls;
    Window::removeGlobalEventObserver(selfRemoving);
  });
  for (int code = 1; code <= 3; ++code) {
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    event.user.code = code;
    SDL_PushEvent(&event);
  }
  window.pump();
  EXPECT_EQ(seen, (std::vector<Uint32>{1, 2, 3}));
  EXPECT_EQ(calls, 1);

  Window::removeGlobalEventObserver(token);
  SDL_Event event{};
  event.type = SDL_USEREVENT;
  SDL_PushEvent(&event);
  window.pump();
  EXPECT_EQ(seen.size(), 3u);
}
