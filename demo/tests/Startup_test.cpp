// The whole program run in-process through its entry function, in a temporary home: the start-up
// log and folders, the shutdown, and the error box with its exit status and the crash log it names
// when start-up or a frame fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylGUI/GuiManager.h"
#include "support/ProgramHarness.h"

namespace {

namespace fs = std::filesystem;
using SerkalaCharacterDemo::ProgramOptions;

// Gives the log's lines with the time stamp cut off, so that tests can compare texts that do not
// change from run to run. "12:00:00 - Event: Loading Config File..." becomes "Event: Loading
// Config File...". A file that cannot be opened gives an empty list, not an error.
std::vector<std::string> readLog(const fs::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // "hh:mm:ss - Event: text"
        const size_t mark = line.find(" - ");
        // Only the first " - " is taken as the end of the stamp, so "Event: Event Log -
        // Serkala..." keeps its own dash. The 3 is the length of that mark. A line without the
        // mark is kept whole.
        lines.push_back(mark == std::string::npos ? line : line.substr(mark + 3));
    }
    return lines;
}

// Each test runs in a folder of its own. The folder enterRunFolder returns is kept in previous,
// because TearDown hands it back to leaveRunFolder. The tests look for the program's files below
// root, which lies in the run folder's home.
class Startup : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = DemoTest::makeRunFolder("serkala-demo-start");
        previous = DemoTest::enterRunFolder(folder);
        root = folder / "home" / "Documents" / "SerkalaCharacterCreationDemo";
    }
    void TearDown() override { DemoTest::leaveRunFolder(folder, previous); }

    fs::path folder, previous, root;
};

// The message is passed by pointer, and null selects the other text: "unknown" in place of
// "unhandled", and no closing "Exception Message" line. The texts are compared whole, so each \r\n
// counts too.
TEST_F(Startup, ErrorBoxTexts)
{
    const std::string message = "Bad file";
    EXPECT_EQ(SerkalaCharacterDemo::errorBoxText(&message, "/x/y.log"),
              "Sorry, but an unhandled exception has been encountered.\r\n"
              "This could be caused by a invalid file, a misconfiguration, or scenario which the programmers did not "
              "anticipate.\r\n\r\n"
              "The file \"/x/y.log\" may contain valuable information for resolving this issue.\r\n\r\n"
              "Exception Message: \"Bad file\"");
    EXPECT_EQ(SerkalaCharacterDemo::errorBoxText(nullptr, "/x/y.log"),
              "Sorry, but an unknown exception has been encountered.\r\n"
              "This could be caused by a invalid file, a misconfiguration, or scenario which the programmers did not "
              "anticipate.\r\n\r\n"
              "The file \"/x/y.log\" may contain valuable information for resolving this issue.");
}

TEST_F(Startup, OptionsOfScriptedRuns)
{
    const struct {
        std::vector<std::string> args;
        bool ok;
        int frames;
        bool interactive;
        // Defaulted, so that only the rows that ask for help need a fifth value.
        bool help = false;
    } cases[] = {
        {{}, true, 0, true},
        {{"--help"}, true, 0, true, true},
        {{"--frames", "x", "-h"}, true, 0, true, true},
        {{"--frames", "5"}, true, 5, false},
        {{"--screenshot", "a.png"}, true, 60, false},
        {{"--frames", "9", "--page-screenshots", "shots", "--log-frames"}, true, 9, false},
        {{"--page-screenshots"}, false, 0, true},
        {{"--frames", "0"}, false, 0, true},
        {{"--frames", "x"}, false, 0, true},
        {{"--frames"}, false, 0, true},
        {{"--other"}, false, 0, true},
    };
    // A refused row is checked only for an error text; its frames and interactive values are
    // fillers. Among the accepted rows, "-h" wins even after the bad count in "--frames x", a
    // screenshot without a count gives 60 frames, and a given count stands beside page
    // screenshots.
    for (const auto& c : cases) {
        // The first entry stands for the program's name, as in main, so the row without arguments
        // passes a count of 1. The other pointers refer to strings held by the row, which outlive
        // the call.
        std::vector<char*> argv{const_cast<char*>("demo")};
        for (const std::string& arg : c.args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        ProgramOptions options;
        std::string error;
        const bool ok = SerkalaCharacterDemo::parseProgramOptions(int(argv.size()), argv.data(), options, error);
        EXPECT_EQ(ok, c.ok) << testing::PrintToString(c.args);
        if (ok) {
            EXPECT_EQ(options.help, c.help);
            EXPECT_EQ(options.frames, c.frames);
            EXPECT_EQ(options.interactive, c.interactive);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

// The failing start comes first: it stops before the window and the audio exist.
TEST_F(Startup, AMissingArchiveEndsInOneLogLineTheErrorBoxAndStatusOne)
{
    std::vector<std::pair<std::string, std::string>> boxes;
    ProgramOptions options;
    options.frames = 1;
    options.interactive = false;
    // Nothing creates this file, so the start has to fail on the archive. The path lies inside the
    // run folder, which keeps the outcome independent of the machine.
    options.archive = (folder / "work" / "missing.data").string();
    // Takes the place of a real dialog, which would wait for somebody to close it. Boxes are
    // collected in a list, so that a second box for the same failure is noticed.
    options.messageBox = [&](const std::string& title, const std::string& text) { boxes.emplace_back(title, text); };
    EXPECT_EQ(SerkalaCharacterDemo::runProgram(options), 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, "Serkala Character Demo - Error Encountered");
    // The box names the crash log kept beside the log.
    const std::string logFile = (root / "logs" / "SerkalaCharacterCreationDemo.log").string();
    const std::string crashFile = (root / "logs" / "SerkalaCharacterCreationDemo-crash.log").string();
    EXPECT_NE(boxes[0].second.find("The file \"" + crashFile + "\" may contain"), std::string::npos) << boxes[0].second;
    // The first and the last find agree only if the message part is not repeated, as it would be
    // if one box text were wrapped in another. With the closing quote checked next, the message is
    // also the end of the text; a box without a message ends in a full stop.
    EXPECT_EQ(boxes[0].second.rfind("Exception Message: \""), boxes[0].second.find("Exception Message: \""));
    EXPECT_EQ(boxes[0].second.back(), '"');
    int unhandled = 0;
    for (const std::string& line : readLog(logFile))
        if (line.find("Unhandled exception during initialization: ") != std::string::npos)
            ++unhandled;
    // Exactly one: a failure logged again at an outer level would count 2, and one that never
    // reached the log 0.
    EXPECT_EQ(unhandled, 1);
}

TEST_F(Startup, AScriptedRunLogsEveryStepInOrderAndShutsDown)
{
    if (!std::getenv("DISPLAY"))
        GTEST_FAIL() << "no DISPLAY: this test needs an X display";
    ProgramOptions options;
    options.frames = 3;
    options.interactive = false;
    options.archive = ZYL_TEST_BINARY_DIR "/bin/SerkalaCharacterDemo.data";
    bool boxShown = false;
    // A box in this run means that start-up or a frame failed. Its text goes into the test's
    // report, where it explains the wrong exit status better than the number does.
    options.messageBox = [&](const std::string&, const std::string& text) {
        boxShown = true;
        ADD_FAILURE() << text;
    };
    ASSERT_EQ(SerkalaCharacterDemo::runProgram(options), 0);
    EXPECT_FALSE(boxShown);
    for (const char* sub : {"logs", "config", "characters", "characters/v1", "cache", "pictures"})
        EXPECT_TRUE(fs::is_directory(root / sub)) << sub;

    const std::vector<std::string> log = readLog(root / "logs" / "SerkalaCharacterCreationDemo.log");
    const std::string dashes = "Event: " + std::string(96, '-');
    // Each entry is compared with a whole log line, so wording, spelling and version must be
    // exactly what the program writes. A changed log text or a reordered start-up step has to be
    // changed here too.
    const std::vector<std::string> steps = {
        dashes,
        "Event: Event Log - Serkala Character Creation Demo v0.7.6",
        "Event: Data Paths:",
        "Event: Loading Config File...",
        "Event: Initializing Message Service...",
        "Event: Initializing Class Factory Service...",
        "Event: Initializing Thread Pool Service...",
        "Event: Initializing Performance Monitor Service...",
        "Event: Initializing Default Message Callbacks...",
        "Event: Initializing Scheduler Service...",
        "Event: Initializing Default Scheduled Callbacks...",
        "Event: Initializing Networking...",
        "Event: Initializing Resource Manager Service...",
        "Event: Initializing Resource Manager Sources...",
        "Event: Initializing Static Libraries...",
        "Event: Initializing Constants Service...",
        "Event: Initializing Audio Service...",
        "Event: Initializing Graphics Service...",
        "Event: Caching Shaders...",
        "Event: Requesting Live Application Data...",
        "Event: Loading VeskariScript Characters...",
        "Event: Initializing Input Service...",
        "Event: Initializing Input Actions...",
        "Event: Initializing GUI Service...",
        "Event: Initializing Application State Manager...",
        "Event: Initializing Application Scene...",
        "Event: Initializing Application Post Effects...",
        "Event: Initializing Backdrop Scene...",
        "Event: Initializing Application States...",
        "Event: Initializing User Interface...",
        "Event: Initializing Simulation Object Templates...",
        "Event: Initialization complete",
        "Event: Shutting Down Serkala Character Creation Demo v0.7.6",
        "Event: Freeing Appliation Variables for SerkalaCharacterDemo::SerkalaCharacterDemo...",
        "Event: Shutting Down Services...",
    };
    // One index walks the log and never goes back, so the steps must appear in this order while
    // other lines may stand between them. Moving past a match keeps one line from serving two
    // steps. A missing step runs the index to the end of the log, and the assertion names that
    // step.
    size_t at = 0;
    for (const std::string& step : steps) {
        while (at < log.size() && log[at] != step)
            ++at;
        ASSERT_LT(at, log.size()) << "missing or out of order: " << step;
        ++at;
    }
    // Empty library, class and operation: no line of the program's names "Encountered in".
    for (const std::string& line : log) {
        // A find from the back limited to position 0 is a test for "starts with".
        if (line.rfind("Event: Initializing", 0) == 0) {
            EXPECT_EQ(line.find("Encountered in"), std::string::npos) << line;
        }
    }
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(),
              "Event: Serkala Character Creation Demo shut down.  ~  Thank you for playing! - The Serkala Development Team");
}

/// The file an error box names: between `The file "` and `" may contain`; empty when none.
std::string fileNamedIn(const std::string& box)
{
    const std::string opening = "The file \"";
    const size_t from = box.find(opening);
    // A missing opening is passed on as npos, so the one check below covers both marks. For a box
    // starting with The file "/x/y.log" may contain, from is 0, the opening is 10 long and to is
    // 18, which leaves the 8 characters of /x/y.log.
    const size_t to = from == std::string::npos ? from : box.find("\" may contain", from);
    return to == std::string::npos ? std::string() : box.substr(from + opening.size(), to - from - opening.size());
}

/// What the file lacks of the box: its name, the message, or a line of the box's text.
std::string missingFromFile(const std::string& box, const std::string& message)
{
    const std::string file = fileNamedIn(box);
    if (file.empty())
        return "the box names no file: " + box;
    // A file that does not exist reads as empty text, and so is reported as lacking the message.
    const std::string text = fs::exists(file) ? DemoTest::readFile(file) : std::string();
    if (text.find(message) == std::string::npos) {
        // The search starts before the last character, so a newline that ends the file is not
        // taken for the start of its last line: in "a\nb\n" it begins at index 2, finds the
        // newline at 1 and yields "b". The size check keeps the subtraction from wrapping round on
        // a very short text.
        const size_t last = text.rfind('\n', text.size() > 2 ? text.size() - 2 : 0);
        return file + " does not hold the message; its last line: " +
               (last == std::string::npos ? text : text.substr(last + 1));
    }
    std::string line;
    for (std::istringstream lines(box); std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Searched as a part of the text, without its line end, so the file may put a time stamp
        // before the line or end its lines differently.
        if (!line.empty() && text.find(line) == std::string::npos)
            return file + " does not hold the box's line \"" + line + "\"";
    }
    return "";
}

// An engine exception out of the third frame: before the error box shows, the file it names holds
// the message and the box's text, with a person at the screen (a dialog) and in a scripted run
// (the box goes to the error output); the next start leaves that file as it was.
TEST_F(Startup, AnExceptionInAFrameIsInTheFileTheBoxNamesAndOutlivesTheNextStart)
{
    if (!std::getenv("DISPLAY"))
        GTEST_FAIL() << "no DISPLAY: this test needs an X display";
    // The quotes inside the message are deliberate: they must reach both the box and the file
    // unchanged.
    const std::string message = "A frame failed on purpose: no widget named \"Nowhere\"";
    // Counts the messages it receives and throws on the third, so two frames pass normally first.
    // The started callback makes a new one for each run, which starts the count at zero again.
    class ThirdFrameThrows : public ZylEngine::Base::MessageListener2 {
    public:
        explicit ThirdFrameThrows(std::string message) : mMessage(std::move(message)) {}
        void onMessage(const std::string&, const ZylEngine::Tools::ValueMap&) override
        {
            if (++mFrames == 3)
                throw ZylEngine::Exception(mMessage);
        }

    private:
        std::string mMessage;
        int mFrames = 0;
    };
    for (const bool scripted : {false, true}) {
        SCOPED_TRACE(scripted ? "--frames 30" : "a person at the screen");
        // Without this the second pass could find the message in the crash log of the first and
        // pass without having written anything.
        fs::remove_all(root);
        ProgramOptions options;
        options.archive = ZYL_TEST_BINARY_DIR "/bin/SerkalaCharacterDemo.data";
        options.frames = scripted ? 30 : 0;
        options.interactive = !scripted;
        options.started = [&](SerkalaCharacterDemo::SerkalaCharacterDemo& application) {
            dynamic_cast<ZylEngine::Services::MessageService&>(*application.getService("MessageService"))
                .addListener("Application.OnFrame", new ThirdFrameThrows(message));
        };
        // Starts as a failure text, so a run that never shows a box does not pass the check for an
        // empty string below.
        std::string box, missing = "no box";
        if (!scripted)
            options.messageBox = [&](const std::string&, const std::string& text) {
                box = text;
                // Checked inside the callback, while the box would be showing: the file must
                // already be complete at that moment, not just after the program has ended.
                missing = missingFromFile(box, message);
            };
        else
            testing::internal::CaptureStderr();
        EXPECT_EQ(SerkalaCharacterDemo::runProgram(options), 1);
        if (scripted) {
            const std::string output = testing::internal::GetCapturedStderr();
            const size_t at = output.find("Sorry, but an unhandled exception");
            ASSERT_NE(at, std::string::npos) << output;
            // The box's inner lines end in \r\n, so the first quote directly followed by \n is the
            // one that closes the message. The + 1 keeps that quote in the box.
            box = output.substr(at, output.find("\"\n", at) + 1 - at);
            missing = missingFromFile(box, message);
        }
        EXPECT_EQ(missing, "");
        EXPECT_NE(box.find("Exception Message: \"" + message + "\""), std::string::npos) << box;

        // The next start runs as usual, and the file still holds what the box said.
        ProgramOptions next;
        // The root folder is left alone between the two runs, since the point is that this start
        // does not overwrite or empty the crash log.
        next.archive = options.archive;
        next.frames = 3;
        next.interactive = false;
        next.messageBox = [&](const std::string&, const std::string& text) { ADD_FAILURE() << text; };
        ASSERT_EQ(SerkalaCharacterDemo::runProgram(next), 0);
        EXPECT_EQ(missingFromFile(box, message), "") << "after the next start";
    }
}

TEST_F(Startup, AHomeThatNamesNoUsableFolderIsToldInAWindowAndTheProgramRuns)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    const fs::path file = folder / "home-file";
    std::ofstream(file) << "not a folder";
    const std::string work = fs::current_path().string();
    // The first case names a path that exists but is a plain file, so the notice gives the
    // system's reason. The other three give no absolute path, and the notice names the working
    // folder instead. Only those three refuse a link token.
    const struct {
        const char* what;
        const char* home; ///< null: unset
        std::string told;
        bool linkable;
    } cases[] = {
        {"HOME naming a file", file.c_str(), "\"" + file.string() + "\" is not a folder (Not a directory)", true},
        {"HOME unset", nullptr, "the working folder \"" + work + "\"", false},
        {"HOME empty", "", "the working folder \"" + work + "\"", false},
        {"HOME relative", "home", "the working folder \"" + work + "\"", false},
    };
    for (const auto& c : cases) {
        if (c.home)
            setenv("HOME", c.home, 1);
        else
            unsetenv("HOME");
        // Cleared so that values from the tester's own environment cannot affect where the folders
        // go.
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
        auto* app = new SerkalaCharacterDemo::SerkalaCharacterDemo();
        try {
            DemoTest::startProgram(*app);
        } catch (const ZylEngine::Exception& e) {
            ADD_FAILURE() << c.what << ": " << e.getMessage();
            delete app;
            continue;
        }
        // Joins the texts of the text widgets directly under the root of each visible window with
        // this title. No such window gives an empty string, which then fails the search for the
        // expected words.
        auto shown = [&](const std::string& title) {
            std::string text;
            for (ZylGUI::Window* window : app->getDefaultGui().getWindowOrder())
                if (window->getVisible() && window->getText() == title)
                    for (const auto& child : window->getRoot()->getChildren())
                        if (child->getClassName() == "TextWidget")
                            text += child->getText();
            return text;
        };
        const std::string notice = shown("Data Folders");
        EXPECT_NE(notice.find(c.told), std::string::npos) << c.what << ": " << notice;
        DemoTest::runFrames(*app, 2);
        if (!c.linkable) {
            // No folder for the token's key: the pasted token is not kept, and the player hears it.
            app->setLinkToken("pasted-token");
            EXPECT_EQ(app->getLinkToken(), "") << c.what;
            EXPECT_NE(shown("Account Not Linked").find("HOME is not set"), std::string::npos) << c.what;
        }
        app->shutdown();
        delete app;
        // Removes what a case may have left in the working folder, so the next case does not start
        // with its files.
        fs::remove_all(folder / "work" / "SerkalaCharacterCreationDemo");
    }
    // The cases changed HOME, so the run folder is entered again before TearDown leaves it. The
    // result is not stored: previous must remain the folder noted in SetUp.
    DemoTest::enterRunFolder(folder);
}

} // namespace

TEST_F(Startup, APictureThatCannotBeSavedIsLoggedAndAProgramLeftInCreationIsReleased)
{
    if (!std::getenv("DISPLAY"))
        GTEST_FAIL() << "no DISPLAY: this test needs an X display";
    auto* app = new SerkalaCharacterDemo::SerkalaCharacterDemo();
    DemoTest::startProgram(*app);
    // The page pictures' folder cannot be made: a plain file stands where it would be.
    const fs::path plain = folder / "work" / "plain";
    // A folder cannot be created below a plain file, whatever rights the user has, so saving fails
    // even when the tests run as root.
    std::ofstream(plain) << "not a folder";
    app->setPageScreenshotFolder((plain / "pages").string());
    app->getStateManager().pushState("CreateCharacter", ZylEngine::Tools::ValueMap());
    const fs::path logFile = app->getLogFilePath() + ".log";
    const std::string failed = "The screenshot " + (plain / "pages" / "page-0.png").string() + " could not be saved";
    // Reads the whole log again at each call, because the line appears only once a later frame has
    // tried to save the picture.
    const auto logged = [&] {
        for (const std::string& line : readLog(logFile))
            if (line.find(failed) != std::string::npos)
                return true;
        return false;
    };
    // The run goes on past the failed picture.
    EXPECT_TRUE(DemoTest::runFramesUntil(*app, logged, 60.0)) << "no line: " << failed;
    // Shows that frames still run after the failure was logged, not just up to it.
    DemoTest::runFrames(*app, 2);
    // Released without shutdown, as after a failure in the frame loop, with the creation state
    // still on the stack: its windows go while the program is whole (this used to end in
    // terminate from the state's destructor).
    delete app;
}
