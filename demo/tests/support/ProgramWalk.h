// Running the program as a person does: a process under the test's X display with a temporary
// HOME and OpenAL's null driver, driven by xdotool at the places its GUI's layout report logs in a
// scripted run ("Layout: <name> <x> <y> <left> <top> <width> <height>"), each step waiting on a
// log line or a file.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProgram.h"

namespace ProgramWalk {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using ProcessTest::readFile;
using ProcessTest::run;

/// Counts the lines of the file holding the text.
/// Writes a configuration whose window fits the test display (1200 x 900 once the frame is
/// taken off) into the program's data folder.
inline void fitTestDisplay(const fs::path& root)
{
    fs::create_directories(root / "config");
    std::ofstream(root / "config" / "SerkalaCharacterCreationDemo.config.json")
        << "{\r\n   \"graphics\" : {\r\n      \"windowed-resolution\" : \"1220, 960\"\r\n   }\r\n}\r\n";
}

inline int countLines(const fs::path& file, const std::string& text)
{
    std::istringstream in(readFile(file));
    std::string line;
    int count = 0;
    while (std::getline(in, line))
        if (line.find(text) != std::string::npos)
            ++count;
    return count;
}

/// Polls until the condition holds or the seconds have passed.
inline bool waitFor(const std::function<bool()>& condition, double seconds)
{
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

/// Waits until at least `count` lines of the file hold the text.
inline bool waitForLines(const fs::path& file, const std::string& text, int count, double seconds)
{
    return waitFor([&] { return countLines(file, text) >= count; }, seconds);
}

/// The centre the program last reported for a name: "Layout: <name> <x> <y> ...".
inline bool layoutOf(const fs::path& log, const std::string& name, int& x, int& y)
{
    const std::string all = readFile(log);
    const std::string key = "Layout: " + name + " ";
    size_t at = all.rfind(key);
    // A longer name that begins with this one ("Entry Amy" for "Entry A") is not it.
    while (at != std::string::npos) {
        std::istringstream in(all.substr(at + key.size()));
        if (in >> x >> y)
            return true;
        at = at == 0 ? std::string::npos : all.rfind(key, at - 1);
    }
    return false;
}

/// The program started in a process of its own with a temporary HOME.
class Program : public ProcessTest::ChildProgram {
public:
    Program(const fs::path& home, const fs::path& work, std::vector<std::string> args,
            const std::string& path = std::string())
        : ChildProgram(ZYL_TEST_BINARY_DIR "/bin/SerkalaCharacterDemo", std::move(args), [home, work, path] {
              ::setenv("HOME", home.c_str(), 1);
              ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
              ::setenv("XDG_DATA_HOME", (home / ".local" / "share").c_str(), 1);
              ::setenv("ALSOFT_DRIVERS", "null", 1);
              if (!path.empty())
                  ::setenv("PATH", path.c_str(), 1);
              return ::chdir(work.c_str()) == 0;
          })
    {
    }
};

/// The number of the last frame the program logged ("Frame: <n>", with --log-frames), or -1.
inline int lastFrame(const fs::path& log)
{
    const std::string all = readFile(log);
    const size_t at = all.rfind("Frame: ");
    if (at == std::string::npos)
        return -1;
    return std::atoi(all.c_str() + at + 7);
}

/// xdotool on the program's window at the places its log names. The program reads the pointer
/// once a frame, so every action waits for frames to pass (the program runs with --log-frames),
/// and the next action, elsewhere, is not taken at this one's place.
class Walker {
public:
    Walker(Program& program, const fs::path& log) : mProgram(program), mLog(log) {}

    /// Finds the program's visible window; false when none shows within the seconds.
    bool findWindow(double seconds)
    {
        return waitFor(
            [&] {
                std::istringstream found(
                    run("xdotool search --onlyvisible --pid " + std::to_string(mProgram.pid()) + " 2>/dev/null"));
                found >> mWindow;
                return !mWindow.empty();
            },
            seconds);
    }
    const std::string& window() const { return mWindow; }
    /// Waits for the program's window to hold the keyboard focus (under a window manager that
    /// gives it to the window under the pointer, once the pointer is on it); false when it does
    /// not within the seconds.
    bool focused(double seconds)
    {
        return waitFor(
            [&] {
                std::istringstream focus(run("xdotool getwindowfocus 2>/dev/null"));
                std::string id;
                focus >> id;
                return !id.empty() && id == mWindow;
            },
            seconds);
    }

    void framesPass(int count)
    {
        const int start = lastFrame(mLog);
        waitFor([&] { return lastFrame(mLog) >= start + count; }, 60.0);
    }
    void moveTo(int x, int y)
    {
        run("xdotool windowraise " + mWindow + " 2>/dev/null");
        run("xdotool mousemove --window " + mWindow + " " + std::to_string(x) + " " + std::to_string(y));
        framesPass(1);
    }
    /// Presses and lets go of the left button at the window point.
    void clickAt(int x, int y)
    {
        moveTo(x, y);
        run("xdotool mousedown 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        run("xdotool mouseup 1");
        framesPass(2);
    }
    /// Waits for the log to place the name (the report comes with the frame after a change);
    /// false when it does not within the seconds.
    bool placed(const std::string& name, int& x, int& y, double seconds = 60.0)
    {
        return waitFor([&] { return layoutOf(mLog, name, x, y); }, seconds);
    }
    /// Clicks where the log last placed the name; false when it never did.
    bool click(const std::string& name)
    {
        int x = 0, y = 0;
        if (!placed(name, x, y))
            return false;
        clickAt(x, y);
        return true;
    }
    /// Clicks where the log last placed the name, once: the pointer is moved onto it first and
    /// the click waits for the window to hold the keyboard focus (the input layer drops mouse
    /// buttons while the window lacks it). False when the name is never placed or the focus never
    /// comes within the seconds; then nothing is clicked.
    bool clickOnce(const std::string& name, double seconds = 60.0)
    {
        int x = 0, y = 0;
        if (!placed(name, x, y, seconds))
            return false;
        moveTo(x, y);
        if (!focused(seconds))
            return false;
        clickAt(x, y);
        return true;
    }
    /// A select opened, then its second row.
    bool chooseSecond(const std::string& select) { return click(select) && click(select + ".row1"); }
    /// Drags the thing at the name by dx pixels.
    bool drag(const std::string& name, int dx)
    {
        int x = 0, y = 0;
        if (!placed(name, x, y))
            return false;
        moveTo(x, y);
        run("xdotool mousedown 1");
        framesPass(1);
        moveTo(x + dx / 2, y);
        moveTo(x + dx, y);
        run("xdotool mouseup 1");
        framesPass(2);
        return true;
    }
    /// Types the text (the test's own, in single quotes) into the focused widget.
    void type(const std::string& text)
    {
        run("xdotool type --delay 60 '" + text + "'");
        framesPass(2);
    }
    /// Sends the keys (xdotool key names).
    void keys(const std::string& names)
    {
        run("xdotool key --delay 60 " + names);
        framesPass(2);
    }
    /// Clicks the name once (see clickOnce) and waits up to 80 seconds for the condition.
    /// Mended: a click the program had not answered within 20 seconds was given again, up to four
    /// times, so a click the program lost passed unseen and a slow answer could be clicked twice
    /// (Next turning two pages); a lost click now fails the walk.
    bool clickUntil(const std::string& name, const std::function<bool()>& condition)
    {
        return clickOnce(name) && waitFor(condition, 80.0);
    }
    /// Clicks the name once and waits until at least `count` log lines hold the text.
    bool clickUntil(const std::string& name, const std::string& line, int count)
    {
        return clickUntil(name, [&] { return countLines(mLog, line) >= count; });
    }

private:
    Program& mProgram;
    fs::path mLog;
    std::string mWindow;
};

} // namespace ProgramWalk
