// The program as a person uses it: started as a process under the test's Xvfb with a temporary
// HOME and OpenAL's null driver, clicked through with xdotool: Create New, Next nine times, Save,
// Back, Quit. Its files, log, exit status and last screenshot are checked.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string run(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof(buffer), pipe))
            out += buffer;
        ::pclose(pipe);
    }
    return out;
}

/// Counts the lines of the file holding the text.
int countLines(const fs::path& file, const std::string& text)
{
    std::istringstream in(readFile(file));
    std::string line;
    int count = 0;
    while (std::getline(in, line))
        if (line.find(text) != std::string::npos)
            ++count;
    return count;
}

/// Waits until at least `count` lines of the file hold the text.
bool waitForLines(const fs::path& file, const std::string& text, int count, double seconds)
{
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        if (countLines(file, text) >= count)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

/// The position the program logged for a button: "Layout: <text> <x> <y>" (the last one).
bool buttonAt(const fs::path& log, const std::string& text, int& x, int& y)
{
    const std::string all = readFile(log);
    const size_t at = all.rfind("Layout: " + text + " ");
    if (at == std::string::npos)
        return false;
    std::istringstream in(all.substr(at + 9 + text.size()));
    return bool(in >> x >> y);
}

class Program {
public:
    Program(const fs::path& home, const fs::path& work, std::vector<std::string> args)
    {
        mPid = ::fork();
        if (mPid == 0) {
            ::setenv("HOME", home.c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
            ::setenv("ALSOFT_DRIVERS", "null", 1);
            if (::chdir(work.c_str()) != 0)
                ::_exit(126);
            std::string program = ZYL_TEST_BINARY_DIR "/bin/SerkalaCharacterDemo";
            std::vector<char*> argv{program.data()};
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
    }
    ~Program()
    {
        if (mPid > 0 && !mDone) {
            ::kill(mPid, SIGKILL);
            ::waitpid(mPid, nullptr, 0);
        }
    }
    int wait(double seconds)
    {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < end) {
            int status = 0;
            if (::waitpid(mPid, &status, WNOHANG) == mPid) {
                mDone = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    pid_t pid() const { return mPid; }

private:
    pid_t mPid = -1;
    bool mDone = false;
};

TEST(Walk, CreateSaveBackQuit)
{
    if (!std::getenv("DISPLAY") || run("command -v xdotool").empty())
        GTEST_SKIP() << "no display or no xdotool";
    const fs::path folder = fs::temp_directory_path() / ("serkala-demo-walk-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "home");
    fs::create_directories(folder / "work");
    const fs::path root = folder / "home" / "Documents" / "SerkalaCharacterCreationDemo";
    const fs::path log = root / "logs" / "SerkalaCharacterCreationDemo.log";
    const fs::path shot = folder / "last.png";
    // A window that fits the test display (1200 x 900 once the frame is taken off).
    fs::create_directories(root / "config");
    std::ofstream(root / "config" / "SerkalaCharacterCreationDemo.config.json")
        << "{\r\n   \"graphics\" : {\r\n      \"windowed-resolution\" : \"1220, 960\"\r\n   }\r\n}\r\n";

    Program program(folder / "home", folder / "work", {"--frames", "1000000", "--screenshot", shot.string()});
    ASSERT_TRUE(waitForLines(log, "Layout: Quit", 1, 120.0)) << readFile(log);
    std::string window;
    for (int i = 0; i < 100 && window.empty(); ++i) {
        std::istringstream found(run("xdotool search --onlyvisible --pid " + std::to_string(program.pid()) + " 2>/dev/null"));
        found >> window;
        if (window.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(window.empty());
    auto click = [&](const std::string& button) {
        int x = 0, y = 0;
        ASSERT_TRUE(buttonAt(log, button, x, y)) << button;
        run("xdotool windowraise " + window + " 2>/dev/null");
        run("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        run("xdotool mousedown 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        run("xdotool mouseup 1");
    };

    // A click the program has not taken within 20 seconds (a loaded machine) is given again.
    auto clickUntil = [&](const std::string& button, const std::string& line, int count) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            click(button);
            if (waitForLines(log, line, count, 20.0))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(clickUntil("Create New", "Layout: Next", 1));
    for (int step = 1; step <= 9; ++step)
        ASSERT_TRUE(clickUntil("Next", "Creation step: " + std::to_string(step), 1)) << "step " << step;
    ASSERT_TRUE(clickUntil("Next", "Layout: Done", 1)); // Next reads "Save" now; the view follows
    EXPECT_TRUE(fs::exists(root / "characters" / "v1" / "Unnamed.character.json"));
    EXPECT_TRUE(fs::exists(root / "characters" / "v1" / "Unnamed_Thumbnail.png"));
    // The menu comes back (and logs its buttons) when creation is popped, and again after Done.
    ASSERT_TRUE(clickUntil("Done", "Layout: Quit", 3));
    int status = -1;
    for (int attempt = 0; attempt < 4 && status < 0; ++attempt) {
        click("Quit");
        status = program.wait(30.0);
    }
    EXPECT_EQ(status, 0);

    const std::string text = readFile(log);
    const size_t banner = text.find("Shutting Down Serkala Character Creation Demo v0.7.6");
    const size_t freeing = text.find("Freeing Appliation Variables for SerkalaCharacterDemo::SerkalaCharacterDemo...");
    const size_t services = text.find("Shutting Down Services...");
    ASSERT_NE(banner, std::string::npos);
    EXPECT_LT(banner, freeing);
    EXPECT_LT(freeing, services);
    EXPECT_NE(text.find("The Serkala Development Team", services), std::string::npos);
    EXPECT_TRUE(fs::exists(shot)) << "the last frame is saved on the way out";
    // Keep the character and the last picture for a person to look at.
    const fs::path shots = fs::path(ZYL_TEST_BINARY_DIR) / "test-shots";
    fs::create_directories(shots);
    std::error_code error;
    fs::copy_file(shot, shots / "demo-walk-last.png", fs::copy_options::overwrite_existing, error);
    fs::remove_all(folder);
}

} // namespace
