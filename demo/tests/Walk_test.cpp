// The program as a person uses it: started as a process under the test's Xvfb with a temporary
// HOME and OpenAL's null driver, driven with xdotool: Create New, a choice on each of the ten
// creation pages (a select, a list row, a dragged slider, typed names, a checked bonus), Save,
// No to the share question, Back, Quit. The saved file is compared with the choices; the log,
// the exit status, the last screenshot and a picture of every page (kept in the build tree) are
// checked.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ZylEngine/Tools/ValueMapJSON.h"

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

/// The number of the last frame the program logged ("Frame: <n>"), or -1.
int lastFrame(const fs::path& log)
{
    const std::string all = readFile(log);
    const size_t at = all.rfind("Frame: ");
    if (at == std::string::npos)
        return -1;
    return std::atoi(all.c_str() + at + 7);
}

/// A value of the saved character ("values" of the file, under its full name).
std::string savedValue(const ZylEngine::Tools::ValueMap& file, const std::string& name)
{
    const auto values = file.find("values");
    if (values == file.end() || values->second.getType() != ZylEngine::Tools::Variant::ValueType::Map)
        return "";
    const auto found = values->second.getMap().find(name);
    return found == values->second.getMap().end() ? "" : found->second.getAsString();
}

TEST(Walk, CreateThroughTheTenPagesSaveBackQuit)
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
    // A picture of every page stays in the build tree for a person to look at.
    const fs::path pages = fs::path(ZYL_TEST_BINARY_DIR) / "screenshots" / "creation";
    fs::remove_all(pages);
    fs::create_directories(pages);
    // A window that fits the test display (1200 x 900 once the frame is taken off).
    fs::create_directories(root / "config");
    std::ofstream(root / "config" / "SerkalaCharacterCreationDemo.config.json")
        << "{\r\n   \"graphics\" : {\r\n      \"windowed-resolution\" : \"1220, 960\"\r\n   }\r\n}\r\n";

    Program program(folder / "home", folder / "work",
                    {"--frames", "1000000", "--screenshot", shot.string(), "--page-screenshots", pages.string(),
                     "--log-frames"});
    ASSERT_TRUE(waitForLines(log, "Layout: Quit", 1, 120.0)) << readFile(log);
    std::string window;
    for (int i = 0; i < 100 && window.empty(); ++i) {
        std::istringstream found(run("xdotool search --onlyvisible --pid " + std::to_string(program.pid()) + " 2>/dev/null"));
        found >> window;
        if (window.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(window.empty());

    // The program reads the pointer once a frame: every action waits for two frames to pass, so
    // that the next one, elsewhere, is not taken at this one's place.
    auto framesPass = [&](int count) {
        const int start = lastFrame(log);
        const auto end = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < end && lastFrame(log) < start + count)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    auto moveTo = [&](int x, int y) {
        run("xdotool windowraise " + window + " 2>/dev/null");
        run("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y));
        framesPass(1);
    };
    auto clickAt = [&](int x, int y) {
        moveTo(x, y);
        run("xdotool mousedown 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        run("xdotool mouseup 1");
        framesPass(2);
    };
    auto click = [&](const std::string& name) {
        int x = 0, y = 0;
        ASSERT_TRUE(buttonAt(log, name, x, y)) << name;
        clickAt(x, y);
    };
    // A select opened, then its second row.
    auto chooseSecond = [&](const std::string& select) {
        click(select);
        click(select + ".row1");
    };
    auto drag = [&](const std::string& slider, int dx) {
        int x = 0, y = 0;
        ASSERT_TRUE(buttonAt(log, slider, x, y)) << slider;
        moveTo(x, y);
        run("xdotool mousedown 1");
        framesPass(1);
        moveTo(x + dx / 2, y);
        moveTo(x + dx, y);
        run("xdotool mouseup 1");
        framesPass(2);
    };
    auto typeText = [&](const std::string& text) {
        run("xdotool type --delay 60 '" + text + "'");
        framesPass(2);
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
    auto next = [&](int step) { return clickUntil("Next", "Creation step: " + std::to_string(step), 1); };

    ASSERT_TRUE(clickUntil("Create New", "Layout: Next", 1));
    framesPass(2);
    chooseSecond("page0.SelectWidget.0"); // sex: male
    ASSERT_TRUE(next(1));
    click("page1.ImageListWidget.0.row1"); // the second primary bloodline
    ASSERT_TRUE(next(2));
    chooseSecond("page2.SelectWidget.0"); // markings
    ASSERT_TRUE(next(3));
    drag("page3.ScrollWidget.0", 80); // the first body slider
    ASSERT_TRUE(next(4));
    click("page4.ImageListWidget.0.row1"); // the second birthplace
    ASSERT_TRUE(next(5));
    click("page5.TextEntryWidget.0");
    run("xdotool key --delay 60 End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace");
    typeText("ilsa");
    click("page5.TextEntryWidget.1");
    typeText("garan");
    click("page5.TextEntryWidget.2");
    typeText("mira");
    chooseSecond("page5.SelectWidget.0"); // the father's occupation
    ASSERT_TRUE(next(6));
    chooseSecond("page6.SelectWidget.0"); // the school
    ASSERT_TRUE(next(7));
    drag("page7.ScrollWidget.0", 60); // social disposition
    chooseSecond("page7.SelectWidget.1"); // the positive experience
    ASSERT_TRUE(next(8));
    click("page8.CheckListWidget.1.box0"); // the first bonus
    ASSERT_TRUE(next(9));
    click("page9.TextEntryWidget.1");
    typeText("The river remembers.");
    ASSERT_TRUE(clickUntil("Next", "Layout: Back", 1)); // Next reads "Save" now

    const fs::path file = root / "characters" / "v1" / "Ilsa.character.json";
    ASSERT_TRUE(fs::exists(file)) << readFile(log);
    EXPECT_TRUE(fs::exists(root / "characters" / "v1" / "Ilsa_Thumbnail.png"));
    ZylEngine::Tools::ValueMap saved;
    ZylEngine::Tools::readValueMapFromJSON(readFile(file), saved);
    const std::pair<const char*, const char*> expected[] = {
        {"character.sex", "male"},
        {"character.name", "Ilsa"},
        {"character.fathers-name", "Garan"},
        {"character.mothers-name", "Mira"},
        {"character.school", "river-school"},
        {"character.personality.positive-experience", "first-hunt"},
        {"character.quote", "The river remembers."},
    };
    for (const auto& [name, value] : expected)
        EXPECT_EQ(savedValue(saved, name), value) << name;
    EXPECT_NE(savedValue(saved, "character.primary-bloodline"), "druna");
    EXPECT_NE(savedValue(saved, "character.origin"), "ostrel");
    EXPECT_NE(savedValue(saved, "character.fathers-occupation"), savedValue(saved, "character.mothers-occupation"));
    EXPECT_GT(std::stof(savedValue(saved, "character.personality.social")), 0.5f);
    EXPECT_NE(readFile(file).find("family-heirloom"), std::string::npos) << "the checked bonus";
    for (int page = 0; page < 10; ++page)
        EXPECT_TRUE(fs::exists(pages / ("page-" + std::to_string(page) + ".png"))) << "page " << page;

    // A new character is offered for sharing, first by linking an account: No ends that.
    ASSERT_TRUE(waitForLines(log, "Layout: No", 1, 60.0)) << readFile(log);
    ASSERT_TRUE(clickUntil("No", "Answer: No", 1));
    // The menu comes back (and logs its buttons) when creation is popped, and again after Back.
    ASSERT_TRUE(clickUntil("Back", "Layout: Quit", 3));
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
    EXPECT_EQ(text.find("Exception encountered"), std::string::npos) << "no page met missing data";
    EXPECT_TRUE(fs::exists(shot)) << "the last frame is saved on the way out";
    // Keep the character and the last picture for a person to look at.
    const fs::path shots = fs::path(ZYL_TEST_BINARY_DIR) / "test-shots";
    fs::create_directories(shots);
    std::error_code error;
    fs::copy_file(shot, shots / "demo-walk-last.png", fs::copy_options::overwrite_existing, error);
    fs::remove_all(folder);
}

} // namespace
