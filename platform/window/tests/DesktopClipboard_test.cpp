// The desktop's clipboard through SDL, seen by another X client (xclip), and the in-process
// clipboard that stays where no display exists.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ZylEngine/Platform/DesktopProvider.h"
#include "ZylEngine/Platform/System.h"
#include "ZylWindow/SdlDesktopProvider.h"
#include "ZylWindow/Window.h"
#include "support/ChildProcess.h"

using namespace ZylWindow;
using WindowTest::ChildProcess;
using WindowTest::waitUntil;

namespace {

std::string clipboard() {
  std::string text;
  ZylEngine::Platform::getClipboardText(text);
  return text;
}

}  // namespace

TEST(DesktopClipboard, BothDirectionsReachAnotherProgram) {
  if (!std::getenv("DISPLAY")) GTEST_FAIL() << "no DISPLAY: this test needs an X display";
  if (!WindowTest::onPath("xclip")) GTEST_SKIP() << "xclip is not installed";
  Window window;
  ASSERT_TRUE(window.create(64, 48, false, "Zyl clipboard", 10, 10)) << window.lastError();
  ASSERT_NE(dynamic_cast<SdlDesktopProvider*>(ZylEngine::Platform::getDesktopProvider()), nullptr);
  ZylEngine::Platform::setClipboardHandle(window.getHandle());

  // Ours, read by another program: we answer it from our event pump.
  ZylEngine::Platform::setClipboardText("from-us");
  {
    ChildProcess reader({"xclip", "-o", "-selection", "clipboard"});
    ASSERT_TRUE(reader.started());
    ASSERT_TRUE(waitUntil([&] { return !reader.running(); }, [&] { window.pump(); }));
    EXPECT_EQ(reader.exitCode(), 0);
    EXPECT_EQ(reader.output(), "from-us");
  }

  // Another program's, read by us. xclip keeps the clipboard (in the foreground) until it is
  // ended with the test.
  ChildProcess owner({"xclip", "-quiet", "-i", "-selection", "clipboard"}, "copied-elsewhere");
  ASSERT_TRUE(owner.started());
  EXPECT_TRUE(waitUntil([] { return clipboard() == "copied-elsewhere"; }, [&] { window.pump(); }))
      << "clipboard: " << clipboard();
  ZylEngine::Platform::setClipboardHandle(nullptr);
}

TEST(DesktopClipboardDeathTest, WithoutADisplayTheInProcessClipboardStays) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        setenv("SDL_VIDEODRIVER", "x11", 1);
        Window window;
        const bool created = window.create(64, 48, false, "Zyl clipboard", 10, 10);
        int handle = 0;
        ZylEngine::Platform::setClipboardHandle(&handle);
        ZylEngine::Platform::setClipboardText("kept here");
        const bool kept = clipboard() == "kept here";
        std::_Exit(!created && !ZylEngine::Platform::getDesktopProvider() && kept ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
