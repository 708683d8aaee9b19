// The message box on the X display: shown by a child process (the box waits for its button), found
// by its caption and measured by xwininfo and closed with Return (xdotool). A process of its own, so that the
// child starts from an SDL that no other test has used.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

#include "ZylWindow/Window.h"
#include "support/ChildProcess.h"

using namespace ZylWindow;

namespace {

/// What the program ran prints on its standard output once it has ended.
std::string outputOf(const std::vector<std::string>& argv)
{
  WindowTest::ChildProcess child(argv);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (child.running() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return child.output();
}

/// The number after "<label>" in xwininfo's answer; -100000 when the label is missing.
int field(const std::string& info, const std::string& label)
{
  const size_t at = info.find(label);
  return at == std::string::npos ? -100000 : std::atoi(info.c_str() + at + label.size());
}

struct Placement {
  int x = 0, y = 0, width = 0, height = 0;
};

/// The box of the text shown by a child process, measured and closed again.
Placement shownBox(const std::string& caption, const std::string& text, std::string& error)
{
  const pid_t child = fork();
  if (child == 0) {
    Window::showMessageBox(caption, text);
    _exit(0);
  }
  if (child < 0) {
    error = "fork failed";
    return {};
  }
  // xwininfo finds the box by its caption (xdotool's search misses a name of type UTF8_STRING).
  std::string info, window;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (window.empty() && std::chrono::steady_clock::now() < end) {
    info = outputOf({"xwininfo", "-name", caption});
    if (const size_t at = info.find("Window id:"); at != std::string::npos)
      std::istringstream(info.substr(at + 10)) >> window;
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  Placement box;
  if (window.empty())
    error = "no window named \"" + caption + "\" within 60 s";
  else
    box = {field(info, "Absolute upper-left X:"), field(info, "Absolute upper-left Y:"), field(info, "Width:"),
           field(info, "Height:")};
  // Return is the box's one button; the child ends with it, or is ended.
  int status = 0;
  bool ended = false;
  for (int i = 0; i < 100 && !ended; ++i) {
    if (!window.empty() && i % 10 == 0) outputOf({"xdotool", "key", "--window", window, "Return"});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ended = waitpid(child, &status, WNOHANG) == child;
  }
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    if (error.empty()) error = "the box did not close on Return";
  }
  return box;
}

// However long its lines, the box lies wholly on the display: the program's crash box (its lines
// are long sentences and a path) and a path with no space to break at.
TEST(MessageBox, ABoxWithLongLinesLiesWhollyOnTheDisplay) {
  if (!std::getenv("DISPLAY")) GTEST_FAIL() << "no DISPLAY: this test needs an X display";
  const std::string root = outputOf({"xwininfo", "-root"});
  const int displayWidth = field(root, "Width:"), displayHeight = field(root, "Height:");
  ASSERT_GT(displayWidth, 0) << root;
  const std::string log =
      "/home/player/Documents/SerkalaCharacterCreationDemo/logs/SerkalaCharacterCreationDemo-crash.log";
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"the crash box",
       "Sorry, but an unhandled exception has been encountered.\r\n"
       "This could be caused by a invalid file, a misconfiguration, or scenario which the programmers did not "
       "anticipate.\r\n\r\n"
       "The file \"" +
           log + "\" may contain valuable information for resolving this issue.\r\n\r\nException Message: \"" +
           "No simulation object template named player.simulationobject.json is loaded while activating the "
           "character in the view\""},
      {"an unbroken path", "Cannot open " + std::string(40, 'W') + "/" + std::string(200, 'm') + ".log"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    const Placement box = shownBox("Zyl message box " + std::to_string(getpid()), c.text, error);
    ASSERT_EQ(error, "");
    EXPECT_GE(box.x, 0) << "width " << box.width << " on a display " << displayWidth << " wide";
    EXPECT_GE(box.y, 0);
    EXPECT_LE(box.x + box.width, displayWidth) << "x " << box.x << ", width " << box.width;
    EXPECT_LE(box.y + box.height, displayHeight) << "y " << box.y << ", height " << box.height;
    EXPECT_GT(box.width, 100);
  }
}

}  // namespace
