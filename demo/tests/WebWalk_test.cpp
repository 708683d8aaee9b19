// The program's web side as a person uses it: a process under the test's X display with a
// temporary HOME, pointed at the web site stand-in on a free port, driven by xdotool at the places
// it logs, each step waiting on a log line or a file. View Gallery, a character that is not the
// first chosen, View, Done, Back, About and its three tabs, Close, Quit. A picture of the display
// after each step is kept in <build>/screenshots/web/.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DisplayShot.h"
#include "ProgramWalk.h"
#include "StandIn.h"
#include "ZylGraphics/Images/ImageCodec.h"

namespace {

namespace fs = std::filesystem;
using namespace ProgramWalk;

/// The gallery's character rows as the program last reported them ("Layout: Gallery <key> x y
/// ...", in list order, once the list is complete).
std::vector<std::string> galleryRows(const fs::path& log)
{
    std::vector<std::string> keys;
    std::istringstream in(readFile(log));
    std::string line;
    const std::string marker = "Layout: Gallery ";
    while (std::getline(in, line)) {
        const size_t at = line.find(marker);
        if (at == std::string::npos)
            continue;
        std::istringstream words(line.substr(at + marker.size()));
        std::string key;
        words >> key;
        // A list logged again starts over.
        if (!keys.empty() && key == keys.front())
            keys.clear();
        keys.push_back(key);
    }
    return keys;
}

TEST(WebWalk, GallerySelectViewBackAboutTabsQuit)
{
    if (!std::getenv("DISPLAY"))
        GTEST_FAIL() << "no DISPLAY: this test needs an X display";
    if (run("command -v xdotool").empty())
        GTEST_FAIL() << "xdotool is not installed (scripts/setup.sh installs it)";
    // The pictures of the display are written through the graphics codecs.
    ZylGraphics::registerImageCodecs();
    const fs::path folder = fs::temp_directory_path() / ("serkala-demo-webwalk-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "home");
    fs::create_directories(folder / "work");
    const fs::path root = folder / "home" / "Documents" / "SerkalaCharacterCreationDemo";
    const fs::path log = root / "logs" / "SerkalaCharacterCreationDemo.log";
    const fs::path shots = fs::path(ZYL_TEST_BINARY_DIR) / "screenshots" / "web";
    DisplayShot::Series pictures(shots);
    auto shoot = [&](const std::string& name) { EXPECT_TRUE(pictures.shoot(name)) << name; };
    fitTestDisplay(root);

    StandIn site("python3", SERKALA_WEBSERVICE_SERVER, SERKALA_WEBSERVICE_SEED_DIR, (folder / "site.db").string());
    ASSERT_FALSE(site.address().empty()) << site.firstLine();
    // The program started next inherits the address.
    ::setenv("SERKALA_WEB_SITE", site.address().c_str(), 1);
    Program program(folder / "home", folder / "work", {"--frames", "1000000", "--log-frames"});
    ::unsetenv("SERKALA_WEB_SITE");
    ASSERT_TRUE(waitForLines(log, "Layout: Quit", 1, 120.0)) << readFile(log);
    Walker walker(program, log);
    ASSERT_TRUE(walker.findWindow(10.0));
    // The live data's slides are fetched at start-up; the menu and About show them.
    const fs::path cache = root / "cache";
    ASSERT_TRUE(waitFor(
        [&] {
            for (const char* file : {"small-news-slides.json", "news-1.jpg", "news-2.png", "about-1.jpg",
                                     "about-2.jpg", "about-3.png"})
                if (!fs::exists(cache / file))
                    return false;
            return true;
        },
        60.0))
        << readFile(log);
    walker.framesPass(10);
    shoot("menu");
    // One more line holding the text than there is now, after clicks on the name.
    auto clickFor = [&](const std::string& name, const std::string& line) {
        return walker.clickUntil(name, line, countLines(log, line) + 1);
    };
    // That click, frames to draw what changed, and a picture of it.
    auto stepTo = [&](const std::string& name, const std::string& line, const std::string& shot) {
        if (!clickFor(name, line))
            return false;
        walker.framesPass(30);
        shoot(shot);
        return true;
    };

    // View Gallery: the rows are reported once every character, thumbnail and avatar has come
    // (all in one frame: two more frames see them all written).
    ASSERT_TRUE(clickFor("View Gallery", "Layout: Back"));
    ASSERT_TRUE(waitForLines(log, "Layout: Gallery ", 1, 120.0)) << readFile(log);
    walker.framesPass(2);
    const std::vector<std::string> rows = galleryRows(log);
    ASSERT_GE(rows.size(), 2u) << readFile(log);
    EXPECT_GE(countLines(log, "Gallery shows: " + rows[0]), 1) << "the first character is shown at once";
    walker.framesPass(10);
    shoot("gallery");

    // The second character, then View: the view of that character.
    ASSERT_TRUE(stepTo("Gallery " + rows[1], "Gallery shows: " + rows[1], "gallery-second"));
    ASSERT_TRUE(stepTo("View", "Layout: Done", "view"));

    // Done comes back to the gallery, which lists the characters again; Back to the menu.
    ASSERT_TRUE(clickFor("Done", "Layout: Back"));
    ASSERT_TRUE(waitForLines(log, "Layout: Gallery " + rows[0] + " ", 2, 120.0)) << readFile(log);
    walker.framesPass(2);
    EXPECT_EQ(galleryRows(log), rows);
    walker.framesPass(10);
    shoot("gallery-again");
    ASSERT_TRUE(stepTo("Back", "Layout: Quit", "menu-again"));

    // About and its three tabs.
    ASSERT_TRUE(stepTo("About", "Layout: Close", "about-project"));
    ASSERT_TRUE(stepTo("About tabs.Development", "About page: Development", "about-development"));
    ASSERT_TRUE(stepTo("About tabs.Patron Supporters", "About page: Patron Supporters", "about-supporters"));
    ASSERT_TRUE(stepTo("About tabs.Project", "About page: Project", "about-project-again"));

    // Close, then Quit once: exit 0. Close hides the modal About as its release is read, and a
    // click waits for frames after its release, so the menu beneath takes the next click; a
    // click the program loses is a fault, not something to give again.
    ASSERT_TRUE(walker.click("Close"));
    walker.framesPass(3);
    shoot("menu-last");
    ASSERT_TRUE(walker.clickOnce("Quit")) << "Quit placed and the window holding the keyboard focus";
    EXPECT_EQ(program.wait(120.0), 0) << "Quit clicked once at its logged place ends the program";
    const std::string text = readFile(log);
    EXPECT_EQ(text.find("Exception encountered"), std::string::npos);
    EXPECT_EQ(text.find("The gallery left out"), std::string::npos);
    EXPECT_EQ(text.find("cannot show the character"), std::string::npos);
    site.stop();
    fs::remove_all(folder);
}

} // namespace
