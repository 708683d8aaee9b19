// The program as a person uses it: started as a process under the test's Xvfb with a temporary
// HOME and OpenAL's null driver, driven with xdotool: Create New, a choice on each of the ten
// creation pages (a select, a list row, a dragged slider, typed names, a checked bonus), Save,
// No to the share question, Done on the view of the saved character, Quit. The saved file is
// compared with the choices; the log, the exit status, the last screenshot and a picture of
// every page (kept in the build tree) are checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/ProgramWalk.h"
#include "ZylEngine/Tools/ValueMapJSON.h"

namespace {

namespace fs = std::filesystem;
using namespace ProgramWalk;

/// A value of the saved character ("values" of the file, under its full name).
std::string savedValue(const ZylEngine::Tools::ValueMap& file, const std::string& name)
{
    const auto values = file.find("values");
    if (values == file.end() || values->second.getType() != ZylEngine::Tools::Variant::ValueType::Map)
        return "";
    const auto found = values->second.getMap().find(name);
    return found == values->second.getMap().end() ? "" : found->second.getAsString();
}

TEST(Walk, CreateThroughTheTenPagesSaveDoneQuit)
{
    if (!std::getenv("DISPLAY"))
        GTEST_FAIL() << "no DISPLAY: this test needs an X display";
    if (run("command -v xdotool").empty())
        GTEST_FAIL() << "xdotool is not installed (scripts/setup.sh installs it)";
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
    Walker walker(program, log);
    ASSERT_TRUE(walker.findWindow(10.0));
    auto framesPass = [&](int count) { walker.framesPass(count); };
    auto click = [&](const std::string& name) { ASSERT_TRUE(walker.click(name)) << name; };
    auto chooseSecond = [&](const std::string& select) { ASSERT_TRUE(walker.chooseSecond(select)) << select; };
    auto drag = [&](const std::string& slider, int dx) { ASSERT_TRUE(walker.drag(slider, dx)) << slider; };
    auto typeText = [&](const std::string& text) { walker.type(text); };
    auto clickUntil = [&](const std::string& button, const std::string& line, int count) {
        return walker.clickUntil(button, line, count);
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
    walker.keys("End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace");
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
    ASSERT_TRUE(clickUntil("Next", "Layout: Done", 1)); // Next reads "Save" now; the view follows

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
    // The menu comes back after Done (its buttons are reported again).
    ASSERT_TRUE(clickUntil("Done", "Layout: Quit", countLines(log, "Layout: Quit") + 1));
    // Quit, clicked once: a click the program loses is a fault, not something to give again.
    ASSERT_TRUE(walker.clickOnce("Quit")) << "Quit placed and the window holding the keyboard focus";
    EXPECT_EQ(program.wait(120.0), 0) << "Quit clicked once at its logged place ends the program";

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
