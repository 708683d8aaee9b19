// The program walked end to end as a person uses it: a process under the test's X display
// (1280 x 1024) with a temporary HOME, driven by xdotool at the places it logs, each step waiting
// on a log line or a file. Create New, the ten pages (name "Amy", both parents named, origin
// "ostrel"), Save, No to the share question, the view, "Landscape", Take Picture, Done, Load,
// View, Done, Delete, "Yes", Back, Quit. A picture of the display after each step goes with the saved picture into
// <build>/screenshots/e2e/.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

#include "../support/DisplayShot.h"
#include "../support/ProgramWalk.h"
#include "ZylEngine/Exception.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Images/ImageCodec.h"
#include "ZylEngine/Tools/ValueMapJSON.h"

namespace {

namespace fs = std::filesystem;
using namespace ProgramWalk;

/// The path as the trash's info file writes it: every byte but unreserved ones and "/" as %XX.
std::string percentEncoded(const std::string& path)
{
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

/// The picture decoded by the graphics codec; false while it is missing or not yet whole.
bool decodes(const fs::path& path, ZylGraphics::Image& image)
{
    try {
        image.open(path.string());
        return image.getWidth() > 0;
    } catch (const ZylEngine::Exception&) {
        return false;
    }
}

/// A value of the saved character ("values" of the file).
std::string savedValue(const fs::path& file, const std::string& name)
{
    ZylEngine::Tools::ValueMap saved;
    try {
        ZylEngine::Tools::readValueMapFromJSON(readFile(file), saved);
    } catch (const ZylEngine::Exception&) {
        return "";
    }
    const auto values = saved.find("values");
    if (values == saved.end() || values->second.getType() != ZylEngine::Tools::Variant::ValueType::Map)
        return "";
    const auto found = values->second.getMap().find(name);
    return found == values->second.getMap().end() ? "" : found->second.getAsString();
}

TEST(EndToEnd, CreateSaveViewPictureLoadViewDeleteQuit)
{
    if (!std::getenv("DISPLAY"))
        GTEST_FAIL() << "no DISPLAY: this test needs an X display";
    if (run("command -v xdotool").empty())
        GTEST_FAIL() << "xdotool is not installed (scripts/setup.sh installs it)";
    // The test's own pictures and the program's files go through the graphics codecs.
    ZylGraphics::registerImageCodecs();
    const fs::path folder = fs::temp_directory_path() / ("serkala-demo-e2e-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "home");
    fs::create_directories(folder / "work");
    const fs::path root = folder / "home" / "Documents" / "SerkalaCharacterCreationDemo";
    const fs::path log = root / "logs" / "SerkalaCharacterCreationDemo.log";
    const fs::path characters = root / "characters" / "v1";
    const fs::path trash = folder / "home" / ".local" / "share" / "Trash";
    const fs::path shots = fs::path(ZYL_TEST_BINARY_DIR) / "screenshots" / "e2e";
    DisplayShot::Series pictures(shots);
    auto shoot = [&](const std::string& name) { EXPECT_TRUE(pictures.shoot(name)) << name; };
    fitTestDisplay(root);

    Program program(folder / "home", folder / "work", {"--frames", "1000000", "--log-frames"});
    ASSERT_TRUE(waitForLines(log, "Layout: Quit", 1, 120.0)) << readFile(log);
    Walker walker(program, log);
    ASSERT_TRUE(walker.findWindow(10.0));
    walker.framesPass(2);
    shoot("menu");

    // Create New and the ten pages.
    ASSERT_TRUE(walker.clickUntil("Create New", "Layout: Next", 1));
    walker.framesPass(2);
    shoot("creation");
    auto next = [&](int page) { return walker.clickUntil("Next", "Creation step: " + std::to_string(page), 1); };
    for (int page = 1; page <= 5; ++page)
        ASSERT_TRUE(next(page)) << "page " << page;
    ASSERT_TRUE(walker.click("page5.TextEntryWidget.0"));
    walker.keys("End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace");
    walker.type("Amy");
    ASSERT_TRUE(walker.click("page5.TextEntryWidget.1"));
    walker.type("Garan");
    ASSERT_TRUE(walker.click("page5.TextEntryWidget.2"));
    walker.type("Mira");
    shoot("name");
    for (int page = 6; page <= 9; ++page)
        ASSERT_TRUE(next(page)) << "page " << page;

    // Save: the file and its thumbnail, then the view of the saved character.
    ASSERT_TRUE(walker.clickUntil("Next", "Layout: Done", 1)) << "Next reads Save on the last page";
    const fs::path file = characters / "Amy.character.json";
    const fs::path thumbnail = characters / "Amy_Thumbnail.png";
    ASSERT_TRUE(fs::exists(file)) << readFile(log);
    ZylGraphics::Image thumb;
    EXPECT_TRUE(decodes(thumbnail, thumb));
    EXPECT_EQ(thumb.getWidth(), 256);
    EXPECT_EQ(savedValue(file, "character.name"), "Amy");
    EXPECT_EQ(savedValue(file, "character.origin"), "ostrel");
    EXPECT_EQ(savedValue(file, "character.fathers-name"), "Garan");
    EXPECT_EQ(savedValue(file, "character.mothers-name"), "Mira");
    // A new character is offered for sharing, first by linking an account: No ends that.
    ASSERT_TRUE(waitForLines(log, "Layout: No", 1, 60.0)) << readFile(log);
    shoot("share-question");
    ASSERT_TRUE(walker.clickUntil("No", "Answer: No", 1));
    walker.framesPass(30);
    shoot("view");

    // "Landscape", then Take Picture: the picture, decoded, is 1200 x 800.
    ASSERT_TRUE(walker.click("Frame"));
    ASSERT_TRUE(walker.click("Frame.row1")); // Landscape
    walker.framesPass(10);
    shoot("landscape");
    const fs::path picture = root / "pictures" / "Amy da'Ostrel - 1.jpg";
    ZylGraphics::Image taken;
    ASSERT_TRUE(walker.clickUntil("Take Picture", [&] { return decodes(picture, taken); })) << readFile(log);
    EXPECT_EQ(taken.getWidth(), 1200);
    EXPECT_EQ(taken.getHeight(), 800);
    fs::copy_file(picture, shots / "picture.jpg", fs::copy_options::overwrite_existing);
    taken.save((shots / "picture.png").string());
    shoot("picture-taken");

    // Done: the menu returns (its buttons are reported again).
    ASSERT_TRUE(walker.clickUntil("Done", "Layout: Quit", countLines(log, "Layout: Quit") + 1));
    walker.framesPass(3);
    shoot("menu-again");

    // Load lists Amy; View shows her again; Done comes back to the list.
    ASSERT_TRUE(walker.clickUntil("Load", "Layout: Entry Amy", 1));
    walker.framesPass(30);
    shoot("load");
    ASSERT_TRUE(walker.clickUntil("View", "Layout: Done", countLines(log, "Layout: Done") + 1));
    walker.framesPass(30);
    shoot("load-view");
    ASSERT_TRUE(walker.clickUntil("Done", "Layout: Entry Amy", countLines(log, "Layout: Entry Amy") + 1));
    walker.framesPass(3);
    shoot("load-again");

    // Delete, "Yes": both files go to the trash, each with its info file.
    ASSERT_TRUE(walker.clickUntil("Delete", "Layout: Yes", 1));
    walker.framesPass(3);
    shoot("delete-question");
    ASSERT_TRUE(walker.clickUntil("Yes", [&] { return !fs::exists(file) && !fs::exists(thumbnail); }));
    walker.framesPass(2);
    shoot("deleted");
    EXPECT_TRUE(fs::is_empty(characters));
    for (const fs::path& gone : {file, thumbnail}) {
        const std::string name = gone.filename().string();
        EXPECT_TRUE(fs::exists(trash / "files" / name)) << name;
        const std::string info = readFile(trash / "info" / (name + ".trashinfo"));
        EXPECT_NE(info.find("[Trash Info]"), std::string::npos) << info;
        EXPECT_NE(info.find("\nPath=" + percentEncoded(fs::absolute(gone).string()) + "\n"), std::string::npos) << info;
        EXPECT_NE(info.find("\nDeletionDate="), std::string::npos) << info;
    }

    // Back to the menu, and Quit: exit 0.
    ASSERT_TRUE(walker.clickUntil("Back", "Layout: Quit", countLines(log, "Layout: Quit") + 1));
    walker.framesPass(3);
    shoot("menu-last");
    int status = -1;
    for (int attempt = 0; attempt < 4 && status < 0; ++attempt) {
        walker.click("Quit");
        status = program.wait(30.0);
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(log).find("Exception encountered"), std::string::npos);
    fs::remove_all(folder);
}

} // namespace
