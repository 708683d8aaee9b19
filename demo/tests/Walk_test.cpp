// The program as a person uses it: started as a process under the test's Xvfb with a temporary
// HOME and OpenAL's null driver, clicked through with xdotool: Create New, Next nine times, Save,
// Done on the view of the saved character, Quit. Its files, log, exit status and last screenshot
// are checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/ProgramWalk.h"

namespace {

namespace fs = std::filesystem;
using namespace ProgramWalk;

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
    Walker walker(program, log);
    ASSERT_TRUE(walker.findWindow(10.0));
    auto clickUntil = [&](const std::string& button, const std::string& line, int count) {
        return walker.clickUntil(button, line, count);
    };
    ASSERT_TRUE(clickUntil("Create New", "Layout: Next", 1));
    for (int step = 1; step <= 9; ++step)
        ASSERT_TRUE(clickUntil("Next", "Creation step: " + std::to_string(step), 1)) << "step " << step;
    ASSERT_TRUE(clickUntil("Next", "Layout: Done", 1)); // Next reads "Save" now
    EXPECT_TRUE(fs::exists(root / "characters" / "v1" / "Unnamed.character.json"));
    EXPECT_TRUE(fs::exists(root / "characters" / "v1" / "Unnamed_Thumbnail.png"));
    // The menu comes back (and logs its buttons) when creation is popped, and again after Done.
    ASSERT_TRUE(clickUntil("Done", "Layout: Quit", 3));
    int status = -1;
    for (int attempt = 0; attempt < 4 && status < 0; ++attempt) {
        walker.click("Quit");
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
