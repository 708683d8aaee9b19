// The main menu's web windows in the program started in-process (temporary home, the built
// archive, the web site stand-in on a free port): the version check and its notice, hostile
// channel answers, the slide carousel on a fixed clock with its download cache, the About
// window's pages and tabs, and the Settings window's rows. Screenshots of About's tabs,
// Settings and the news go to <build>/test-shots.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>

#include "support/MenuApplication.h"
#include "StandIn.h"

#include "SerkalaCharacterDemo/AboutWindow.h"
#include "SerkalaCharacterDemo/LinkWebAccountWindow.h"
#include "SerkalaCharacterDemo/LiveData.h"
#include "SerkalaCharacterDemo/MainMenuState.h"
#include "SerkalaCharacterDemo/NewsWindow.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "SerkalaCharacterDemo/SettingsWindow.h"
#include "SerkalaCharacterDemo/VersionWindows.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Platform/System.h"
#include "ZylEngine/Platform/Timer.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "ZylGUI/GuiManager.h"
#include "ZylGraphics/Render/Renderer.h"

namespace {

namespace fs = std::filesystem;
using namespace SerkalaCharacterDemo;
using ZylEngine::Math::Vector2;
using ZylEngine::Platform::Timer;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

using DemoTest::gMenu;
using DemoTest::readFile;
using TestApplication = DemoTest::MenuApplication;

// Gives 0 when the file cannot be read, so a file that appears later also counts as changed. The
// Settings test compares two results around a choice: a file replaced by a new one has another
// inode, whereas a rewrite in place would keep it and go unnoticed.
ino_t inodeOf(const fs::path& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// Builds one entry of the "slides" list with the three keys the tests use. An empty link makes a
// slide that opens nothing when clicked.
ValueMap slide(const std::string& image, const std::string& link, const std::string& cacheID)
{
    return ValueMap{{"image-url", Variant(image)}, {"link-url", Variant(link)}, {"cache-id", Variant(cacheID)}};
}

/// Display sizes of our choosing; everything else as the window layer answers.
class SizedDesktop : public ZylEngine::Platform::DesktopProvider {
public:
    // The inner provider is borrowed, not owned, and must outlive this object. It may be null: the
    // clipboard then reads as unavailable, and setting it or showing a message box does nothing.
    SizedDesktop(ZylEngine::Platform::DesktopProvider* inner, int width, int height)
        : mInner(inner), mWidth(width), mHeight(height)
    {
    }
    bool getClipboardText(void* window, std::string& text) override
    {
        return mInner && mInner->getClipboardText(window, text);
    }
    void setClipboardText(void* window, const std::string& text) override
    {
        if (mInner)
            mInner->setClipboardText(window, text);
    }
    void showMessageBox(const std::string& caption, const std::string& text) override
    {
        if (mInner)
            mInner->showMessageBox(caption, text);
    }
    bool getPrimaryDisplayResolution(int& width, int& height) override
    {
        width = mWidth;
        height = mHeight;
        return true;
    }
    // The usable area equals the whole display, so no panel or task bar takes anything off the
    // sizes a test chose.
    bool getDesktopAreaResolution(int& width, int& height) override { return getPrimaryDisplayResolution(width, height); }

private:
    ZylEngine::Platform::DesktopProvider* mInner;
    int mWidth, mHeight;
};

// One program and one site serve the whole suite through static members, so live data, the log,
// the cache and opened.txt carry over from test to test. A test therefore puts back what would
// disturb the next one, and picks cache names of its own when it counts downloads.
class WebWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Without a display nothing is started and app stays null; SetUp then fails each test with
        // the reason.
        if (!std::getenv("DISPLAY"))
            return;
        folder = DemoTest::makeRunFolder("serkala-demo-web");
        fs::create_directories(folder / "site");
        // The site has to run before the program is made, because its address goes into the
        // environment that the program is started with. If it did not start, its address is empty
        // and SetUp reports that.
        site = new StandIn("python3", SERKALA_WEBSERVICE_SERVER, SERKALA_WEBSERVICE_SEED_DIR,
                           (folder / "site" / "site.db").string());
        previous = DemoTest::enterRunFolder(folder);
        setenv("SERKALA_WEB_SITE", site->address().c_str(), 1);
        // Links go to a recording opener instead of the desktop's.
        DemoTest::recordOpens(folder);
        app = new TestApplication();
        DemoTest::startProgram(*app);
        root = app->getSaveGameDataLocation();
        shots = DemoTest::shotsFolder();
        // The site's answer at start-up and the slide pictures it names have all arrived.
        framesUntil([] { return DemoTest::startupDownloadsCached(root / "cache"); });
    }
    static void TearDownTestSuite()
    {
        // Timer's time is static and would outlast the test that set it, so it is reset here and
        // after each test.
        Timer::setTime(0.0);
        if (app) {
            // The program goes first and the site last, so the program still has its site while it
            // shuts down. gMenu is cleared beforehand because it points into the program about to
            // be deleted.
            gMenu = nullptr;
            app->shutdown();
            delete app;
            app = nullptr;
        }
        delete site;
        site = nullptr;
        DemoTest::leaveRunFolder(folder, previous);
    }
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use app, site and
    // gMenu without checking them again.
    void SetUp() override
    {
        if (!app)
            GTEST_FAIL() << "no DISPLAY: this test needs an X display";
        ASSERT_FALSE(site->address().empty()) << "the stand-in did not start";
        ASSERT_NE(gMenu, nullptr);
    }
    void TearDown() override { Timer::setTime(0.0); }

    static void frames(int count) { DemoTest::runFrames(*app, count); }
    /// Frames until the condition holds, at most 30 s.
    static bool framesUntil(const std::function<bool()>& condition)
    {
        return DemoTest::runFramesUntil(*app, condition, 30.0);
    }
    static void broadcast(const std::string& name, const ValueMap& values)
    {
        // The cast is to a reference: a service of another type throws std::bad_cast here instead
        // of giving a null pointer.
        dynamic_cast<ZylEngine::Services::MessageService&>(*app->getService("MessageService")).broadcastMessage(name, values);
    }
    /// An answer of the web site as the update request hands it on.
    static void answer(const ValueMap& channels)
    {
        // The channels go straight into the program as a message, without an HTTP request, so a
        // test can hand over answers that the site itself would not give.
        broadcast("Application.SetLiveMessageData", ValueMap{{"channels", Variant(channels)}});
    }
    /// The seed's channels with the stand-in's address in them.
    static ValueMap seedChannels()
    {
        ValueMap channels;
        for (const std::string& name : LiveData::channelNames()) {
            std::string text = readFile(fs::path(ZYL_TEST_BINARY_DIR) / "fixtures" / "webservice-seed" / "channels" /
                                        (name + ".json"));
            // Replaces the eight characters of the mark until none is left. The search starts
            // again from the front each time, which ends because the address put in does not
            // contain the mark itself.
            for (size_t at = text.find("{{site}}"); at != std::string::npos; at = text.find("{{site}}"))
                text.replace(at, 8, site->address());
            ValueMap map;
            ZylEngine::Tools::readValueMapFromJSON(text, map);
            channels[name] = Variant(map);
        }
        return channels;
    }
    static void screenshot(const std::string& name)
    {
        // A few frames are run first so that the latest change is drawn before the picture is
        // taken. The check afterwards asks only that the file exists; what it shows is left to a
        // person.
        frames(3);
        ZylGraphics::Renderer::Get()->saveScreenshot((shots / name).string(), false);
        EXPECT_TRUE(fs::exists(shots / name)) << name;
    }
    static std::string log() { return readFile(app->getLogFilePath() + ".log"); }

    // Null means that no program was started; SetUp and TearDownTestSuite both go by this.
    static inline TestApplication* app = nullptr;
    static inline StandIn* site = nullptr;
    // The folder holds everything the run writes, previous is what enterRunFolder returned and
    // leaveRunFolder needs back, and root is the program's own data folder with the cache in it.
    static inline fs::path folder, previous, root, shots;
};

TEST(LiveDataReaders, VersionsCompareByTheirThreeNumbers)
{
    const struct {
        const char *running, *latest;
        bool newer;
    } cases[] = {{"0.7.6", "0.7.10", true}, {"0.8.0", "0.7.9", false}, {"0.7.6", "0.7.6", false},
                 {"0.7.6", "1.0", false},   {"0.7.6", "0..7.7", true},  {"0.7.6", "0.0.0", false},
                 {"0.7.6", "1.0.0.1", false}, {"0.7.6", "x.y.z", false}};
    for (const auto& c : cases)
        EXPECT_EQ(LiveData::isNewerVersion(c.running, c.latest), c.newer) << c.running << " vs " << c.latest;
}

TEST(LiveDataReaders, CacheIDsArePlainPictureNames)
{
    // Two dots inside a name, as in "a..b.png", are no step up a folder and are accepted. Refused
    // are separators, a colon, a leading dot, an empty name and any ending that is not a
    // picture's, even with a picture's ending before it.
    for (const char* good : {"news-1.jpg", "about-3.png", "a..b.png"})
        EXPECT_TRUE(LiveData::isSlideCacheID(good)) << good;
    for (const char* bad : {"../x.png", "x.gif", "", ".png", "..", "a/b.jpg", "a\\b.jpg", "c:x.png", ".hidden.jpg", "x.PNG.exe"})
        EXPECT_FALSE(LiveData::isSlideCacheID(bad)) << bad;
    std::vector<std::string> dropped;
    // Three channels go in: one under a name not asked for, one under a known name but holding a
    // list, and one good one. That must give one kept and two dropped, so a bad channel does not
    // cost the good ones.
    const ValueMap kept = LiveData::selectChannels(
        ValueMap{{"../../x", Variant(ValueMap())}, {"application-data", Variant(ValueList{Variant(1)})},
                 {"application-version", Variant(ValueMap{{"current-version", Variant("1.0.0")}})}},
        dropped);
    EXPECT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.count("application-version"), 1u);
    EXPECT_EQ(dropped.size(), 2u);
}

TEST_F(WebWindows, TheNoticeShowsForANewerVersionOnly)
{
    ASSERT_TRUE(framesUntil([] { return true; }));
    // The menu checks from one second after it was made.
    const auto begin = std::chrono::steady_clock::now();
    // Measured on the real steady clock, with 100 ms to spare over the one second. Frames have to
    // run meanwhile, since the menu does its checking in them.
    while (std::chrono::steady_clock::now() - begin < std::chrono::milliseconds(1100))
        frames(1);
    ZylGUI::Window* notice = gMenu->getUpdateAvailableWindow()->getWindow();
    for (const char* latest : {"0.7.6", "1.0", "0..7.7", "0.7.10"}) {
        // The notice is hidden before each case so that its visibility comes from this answer.
        // Without this, the notice raised by "0..7.7" would still be showing when "0.7.10" is
        // tried, and that case would prove nothing.
        notice->hide(false);
        answer(ValueMap{{"application-version", Variant(ValueMap{{"current-version", Variant(latest)}})}});
        // Gives the menu frames in which to compare the new version and show its notice.
        frames(2);
        const bool newer = std::string(latest) == "0..7.7" || std::string(latest) == "0.7.10";
        EXPECT_EQ(notice->getVisible(), newer) << latest;
    }
    EXPECT_EQ(gMenu->getUpdateAvailableWindow()->getNotice()->getText(), UpdateAvailableWindow::NoticeText);
    EXPECT_EQ(ZylEngine::Tools::getValueFromMap(gMenu->getUpdateAvailableWindow()->getNotice()->getCustomData(), "url")
                  .getAsString(),
              site->address() + "/index.php?page=Download");
    EXPECT_EQ(gMenu->getVersionWindow()->getText()->getText(), "Serkala Character Creation Demo - v0.7.6");
    // The suite shares this menu, so the last answer names the running version itself: the notice
    // stays hidden for the tests that follow.
    notice->hide(false);
    answer(ValueMap{{"application-version", Variant(ValueMap{{"current-version", Variant("0.7.6")}})}});
}

TEST_F(WebWindows, HostileChannelsAndCacheIDsAreLoggedAndDropped)
{
    const fs::path documents = root.parent_path();
    // Two refused ids stand before an accepted one, so the list also shows that a bad slide is
    // dropped alone and the rest still load. The refused ones name a picture the site really has,
    // so only the id can be the reason.
    ValueList slides{Variant(slide(site->address() + "/images/news-1.jpg", "", "../x.png")),
                     Variant(slide(site->address() + "/images/news-1.jpg", "", "x.gif")),
                     Variant(slide(site->address() + "/images/news-2.png", "", "hostile-ok.png"))};
    answer(ValueMap{{"../../x", Variant(ValueMap{{"a", Variant(1)}})},
                    {"application-data", Variant(ValueList{Variant(1)})},
                    {"small-news-slides", Variant(ValueMap{{"slides", Variant(slides)}})}});
    // No frame runs between the answer and these checks: the broadcast must have reached both the
    // program and the menu by the time it returns. A size of one also shows that channels from
    // earlier answers do not stay beside the new one.
    const ValueMap& live = app->getLiveApplicationData();
    EXPECT_EQ(live.size(), 1u);
    EXPECT_EQ(live.count("small-news-slides"), 1u);
    EXPECT_EQ(gMenu->getNewsWindow()->getCarousel()->getSlideCount(), 1u);
    const std::string text = log();
    EXPECT_NE(text.find("A live data channel was left out: the channel \"../../x\" was not asked for"), std::string::npos);
    EXPECT_NE(text.find("A live data channel was left out: the channel application-data is no value map"),
              std::string::npos);
    EXPECT_NE(text.find("A slide was left out: the slide cache id \"../x.png\""), std::string::npos);
    EXPECT_NE(text.find("A slide was left out: the slide cache id \"x.gif\""), std::string::npos);
    // Waits for the accepted picture, so that the folders are searched only after the answer's
    // downloads have had their chance to write.
    ASSERT_TRUE(framesUntil([&] { return fs::exists(root / "cache" / "hostile-ok.png"); }));
    // Nothing beside the program's folder, nothing in the cache but channels and pictures.
    for (const auto& entry : fs::directory_iterator(documents))
        EXPECT_EQ(entry.path().filename(), "SerkalaCharacterCreationDemo");
    // From the cache folder, "../../x" leads to the documents folder, which the loop above covers.
    // This looks one level further down, in the program's own folder.
    EXPECT_FALSE(fs::exists(root / "x.json"));
    // The walk is recursive and a folder is no regular file, so a subfolder made from a name with
    // a separator fails here as well.
    for (const auto& entry : fs::recursive_directory_iterator(root / "cache")) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(entry.is_regular_file()) << name;
        // A name is either a picture's or a channel's with five characters, the length of ".json",
        // after it: "small-news-slides.json" has 22 characters and leaves the 17 of the channel
        // name. The size check comes first because the subtraction is unsigned and would wrap on a
        // shorter name.
        EXPECT_TRUE(LiveData::isSlideCacheID(name) ||
                    (name.size() > 5 && LiveData::isChannelName(name.substr(0, name.size() - 5))))
            << name;
    }
}

TEST_F(WebWindows, CarouselAdvancesWrapsAndIgnoresClicksDuringAChange)
{
    // The window owns the carousel, so the plain pointer below is good only as long as this
    // reference is held.
    RefPointer<NewsWindow> news(new NewsWindow());
    SlideCarousel* carousel = news->getCarousel();
    // Pictures from where nothing answers: the clock alone moves the slides.
    const std::string image = DemoTest::closedAddress() + "/news.jpg";
    double now = 5000.0;
    // Moves the clock and then updates exactly once, so each call shows what a single update makes
    // of the time that has passed.
    auto at = [&](double time) {
        now = time;
        Timer::setTime(now);
        carousel->update();
    };
    // The clock is set before the slides are given because their countdown starts then: 5000 plus
    // 12 s makes the first advance due at 5012.
    Timer::setTime(now);
    carousel->setSlides(ValueList{Variant(slide(image, "http://a", "clock-a.jpg")), Variant(slide(image, "", "clock-b.jpg"))});
    at(5011.9);
    EXPECT_FALSE(carousel->isSliding());
    at(5012.0);
    EXPECT_TRUE(carousel->isSliding()) << "the advance after 12 s";
    // A change takes 0.2 s, so 0.1 s is half of it. The pictures are 536 wide: the old one has
    // gone from 0 to -268 and the new one has come from 536 to 268.
    at(5012.1);
    EXPECT_FLOAT_EQ(carousel->getImage()->getPosition().x, -268.0f) << "half way, leaving to the left";
    EXPECT_FLOAT_EQ(carousel->getIncomingImage()->getPosition().x, 268.0f);
    EXPECT_TRUE(carousel->getIncomingImage()->getVisible());
    at(5012.2);
    EXPECT_FALSE(carousel->isSliding());
    // With the change over, the index moves on, the incoming widget is hidden again and the main
    // widget carries the second slide's link, which is empty.
    EXPECT_EQ(carousel->getSlideIndex(), 1);
    EXPECT_FALSE(carousel->getIncomingImage()->getVisible());
    EXPECT_EQ(ZylEngine::Tools::getValueFromMap(carousel->getImage()->getCustomData(), "url").getAsString(), "");
    at(5024.2);
    EXPECT_TRUE(carousel->isSliding()) << "12 s after the last change";
    // A press during the change is ignored but restarts the countdown.
    at(5024.3);
    ZylGUI::Widget* next = carousel->getNextButton();
    // The change began at 5024.2 and is still running at 5024.3, so this press starts no second
    // one. The change ends at 5024.4 on the slide it was already heading for.
    next->onClicked(Vector2(1.0f, 1.0f));
    EXPECT_FLOAT_EQ(carousel->getCountdownRemaining(), 12.0f);
    at(5024.4);
    EXPECT_EQ(carousel->getSlideIndex(), 0) << "wrapped to the first";
    EXPECT_EQ(ZylEngine::Tools::getValueFromMap(carousel->getImage()->getCustomData(), "url").getAsString(), "http://a");
    // The two times lie around 5036.3, which is 12 s after the press. Counted from the start of
    // the change at 5024.2 the advance would already show at 5036.25; counted from its end at
    // 5024.4 it would not show until 5036.4.
    at(5036.25);
    EXPECT_FALSE(carousel->isSliding()) << "the press postponed the advance";
    at(5036.3);
    EXPECT_TRUE(carousel->isSliding());
    // Lets the change finish, which leaves index 1 for the new list to keep.
    at(5036.5);

    // Previous wraps to the last of three, entering from the left; Next wraps back.
    carousel->setSlides(ValueList{Variant(slide(image, "", "clock-a.jpg")), Variant(slide(image, "", "clock-b.jpg")),
                                  Variant(slide(image, "", "clock-c.jpg"))});
    ASSERT_EQ(carousel->getSlideIndex(), 1) << "a new list keeps the index";
    // Previous runs the other way: half way through, at 5036.6, the old picture stands at +268,
    // leaving to the right, where an advance had it at -268.
    carousel->getPreviousButton()->onClicked(Vector2(1.0f, 1.0f));
    at(5036.6);
    EXPECT_FLOAT_EQ(carousel->getImage()->getPosition().x, 268.0f);
    at(5036.7);
    EXPECT_EQ(carousel->getSlideIndex(), 0);
    // The change before this one ended at 5036.7, so the call is not ignored. Going back from 0
    // wraps to 2, and Next then goes from 2 to 0; each gets the 0.2 s it needs to finish.
    carousel->showPrevious();
    at(5036.9);
    EXPECT_EQ(carousel->getSlideIndex(), 2);
    carousel->showNext();
    at(5037.1);
    EXPECT_EQ(carousel->getSlideIndex(), 0);

    // One slide never advances; the buttons do nothing.
    carousel->setSlides(ValueList{Variant(slide(image, "", "clock-a.jpg"))});
    // Over 160 s pass and then another 100 s, many times the 12 s of the countdown, with both
    // directions asked for in between.
    at(5200.0);
    carousel->showNext();
    carousel->showPrevious();
    at(5300.0);
    EXPECT_FALSE(carousel->isSliding());
    EXPECT_EQ(carousel->getSlideIndex(), 0);
}

TEST_F(WebWindows, SlideLinksAndTheNoticeOpenTheirAddresses)
{
    const fs::path opened = folder / "opened.txt";
    // The file is read afresh on each call, as a line may arrive some time after the click. It
    // belongs to the whole suite and the counts below are exact, so a test placed earlier must not
    // open a link.
    auto openedLines = [&] {
        std::vector<std::string> lines;
        std::istringstream text(readFile(opened));
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    };
    RefPointer<NewsWindow> news(new NewsWindow());
    SlideCarousel* carousel = news->getCarousel();
    const std::string image = DemoTest::closedAddress() + "/news.jpg";
    carousel->setSlides(ValueList{Variant(slide(image, "http://127.0.0.1/first", "link-a.jpg")),
                                  Variant(slide(image, "", "link-b.jpg"))});
    // The first slide's link works at once, before its picture has arrived.
    carousel->getImage()->doCallback(ZylGUI::ValueList(), "onMouseReleased");
    ASSERT_TRUE(framesUntil([&] { return openedLines().size() == 1; }));
    EXPECT_EQ(openedLines()[0], "http://127.0.0.1/first");

    UpdateAvailableWindow* notice = gMenu->getUpdateAvailableWindow();
    // The callbacks are called by name, without a real mouse. Entering and leaving change only the
    // colour's alpha, between 1 and 0.75.
    notice->getNotice()->doCallback(ZylGUI::ValueList(), "onMouseEnter");
    EXPECT_EQ(notice->getNotice()->getColor(), ZylGUI::Color(0.0f, 0.75f, 1.0f, 1.0f));
    notice->getNotice()->doCallback(ZylGUI::ValueList(), "onMouseLeave");
    EXPECT_EQ(notice->getNotice()->getColor(), ZylGUI::Color(0.0f, 0.75f, 1.0f, 0.75f));
    notice->getNotice()->doCallback(ZylGUI::ValueList(), "onMouseReleased");
    ASSERT_TRUE(framesUntil([&] { return openedLines().size() == 2; }));
    EXPECT_EQ(openedLines()[1], site->address() + "/index.php?page=Download");

    // A slide without a link opens nothing.
    Timer::setTime(7000.0);
    // The change starts at 7000 and the one update at 7001 is well past its 0.2 s, so it ends
    // there. The index is asserted next, because a click on the first slide would open its link.
    carousel->showNext();
    Timer::setTime(7001.0);
    carousel->update();
    ASSERT_EQ(carousel->getSlideIndex(), 1);
    carousel->getImage()->doCallback(ZylGUI::ValueList(), "onMouseReleased");
    // There is no event to wait for when nothing should happen, so a fixed number of frames gives
    // an unwanted opening time to show up.
    frames(30);
    EXPECT_EQ(openedLines().size(), 2u);
}

TEST_F(WebWindows, SlidesDownloadOnceThenComeFromTheCache)
{
    // The program fetched pictures from this site at start-up; clearing its record leaves only the
    // requests made from here on to be counted.
    site->control(R"({"action": "clear-requests"})");
    const ValueList slides{Variant(slide(site->address() + "/images/news-1.jpg", site->address() + "/n1", "once-1.jpg")),
                           Variant(slide(site->address() + "/images/news-2.png", "", "once-2.png"))};
    RefPointer<NewsWindow> first(new NewsWindow());
    first->setSlides(slides);
    // The cache ids are used in this test alone, so neither picture is cached yet and both
    // downloads are counted as soon as the slides are set.
    EXPECT_EQ(first->getCarousel()->getDownloadCount(), 2);
    // Both files must be on disk before the second window is made, or it would find them missing
    // and download them itself.
    ASSERT_TRUE(framesUntil([&] {
        return fs::exists(root / "cache" / "once-1.jpg") && fs::exists(root / "cache" / "once-2.png");
    }));
    RefPointer<NewsWindow> second(new NewsWindow());
    second->setSlides(slides);
    EXPECT_EQ(second->getCarousel()->getDownloadCount(), 0);
    ASSERT_TRUE(framesUntil([&] {
        // The test updates this window itself on each pass. Its texture may be missing at first,
        // hence the null check before asking whether it is valid.
        second->update();
        ZylGraphics::Texture* shown = second->getCarousel()->getImage()->getImage();
        return shown && shown->getValid();
    }));
    EXPECT_EQ(second->getCarousel()->getImage()->getImage()->getWidth(), 536);
    std::vector<std::string> images;
    const ValueMap requests = site->control(R"({"action": "requests"})");
    // Keeps only the paths that start with "/images/". They are sorted below because the two
    // downloads may reach the site in either order.
    for (const Variant& record : LiveData::listAt(requests, "requests"))
        if (ZylEngine::Tools::getValueFromMap(record.getMap(), "path", Variant("")).getAsString().rfind("/images/", 0) == 0)
            images.push_back(ZylEngine::Tools::getValueFromMap(record.getMap(), "path", Variant("")).getAsString());
    std::sort(images.begin(), images.end());
    EXPECT_EQ(images, (std::vector<std::string>{"/images/news-1.jpg", "/images/news-2.png"})) << "each picture once";

    // The menu's own window with the seed's slides, for a person to look at.
    answer(seedChannels());
    ASSERT_TRUE(framesUntil([&] {
        ZylGraphics::Texture* shown = gMenu->getNewsWindow()->getCarousel()->getImage()->getImage();
        return shown && shown->getValid();
    }));
    screenshot("demo-news.png");
}

TEST_F(WebWindows, AboutListsPeopleInColumnsAndSelectsTheLastSupporterGroup)
{
    AboutWindow* about = app->getAboutWindow();
    ASSERT_NE(about, nullptr);
    ValueList five;
    for (const char* name : {"A", "B", "C", "D", "E"})
        five.push_back(Variant(ValueMap{{"name", Variant(name)}}));
    // Five people in two columns fill three rows, the last with one person. Each row takes 65,
    // five more than the 60 passed in, so the list returns 195; an empty list takes no height.
    EXPECT_FLOAT_EQ(about->addPeopleList(about->getDevelopmentPage(), five, 2, 60.0f, 0.0f), 3.0f * 65.0f);
    EXPECT_FLOAT_EQ(about->addPeopleList(about->getDevelopmentPage(), ValueList(), 2, 60.0f, 0.0f), 0.0f);

    answer(seedChannels());
    about->getTabList()->setSelected(0, true, false);
    // Cleared before About opens, so that the avatar requests compared below are the ones this
    // opening causes.
    site->control(R"({"action": "clear-requests"})");
    app->onAboutPressed(nullptr, ZylGUI::ValueList());
    ASSERT_TRUE(about->getWindow()->getVisible());
    ZylGUI::SelectWidget* groups = about->getSupporterGroupSelect();
    ASSERT_EQ(groups->getEntryCount(), 3u);
    EXPECT_EQ(groups->getSelectedIndex(), 2);
    EXPECT_EQ(groups->getSelectedEntry()->getText(), "Gold Supporters");
    // Only the chosen group may be listed: a name from the last group has to be there and one from
    // outside it must not be.
    std::vector<std::string> names;
    for (const auto& child : about->getSupporterList()->getChildren())
        names.push_back(child->getText());
    EXPECT_NE(std::find(names.begin(), names.end(), "Isolde"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "Alder"), names.end());
    // The team page: the banner, the sections, and one avatar address per person with an id.
    std::vector<std::string> texts;
    for (const auto& child : about->getDevelopmentPage()->getChildren())
        texts.push_back(child->getText());
    for (const char* text : {"Serkala Character Creation Demo - Version 0.7.6", "Halvern - Developers",
                             "Software Libraries", "Tovan Rell", "Contributions: Engine, Tools"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << text;
    // The slides arrive; each tab is looked at.
    ASSERT_TRUE(framesUntil([&] {
        ZylGraphics::Texture* shown = about->getCarousel()->getImage()->getImage();
        return shown && shown->getValid();
    }));
    EXPECT_TRUE(about->getCarousel()->getNextButton()->getEnabled());
    // One avatar per person with an id (12, 7, 33, 21), at the site's "/viewavatar.php".
    std::vector<std::string> avatars;
    ASSERT_TRUE(framesUntil([&] {
        // The site returns its whole record each time, so the list starts empty on each pass;
        // otherwise the same request would be counted again. The wait ends at four or more, and
        // the exact comparison below then catches an extra one.
        avatars.clear();
        const ValueMap requests = site->control(R"({"action": "requests"})");
        for (const Variant& record : LiveData::listAt(requests, "requests"))
            if (ZylEngine::Tools::getValueFromMap(record.getMap(), "path", Variant("")).getAsString() == "/viewavatar.php")
                avatars.push_back(ZylEngine::Tools::getValueFromMap(record.getMap(), "target", Variant("")).getAsString());
        return avatars.size() >= 4;
    }));
    // The order is that of text, not of numbers, which is why 7 comes last, after 33.
    std::sort(avatars.begin(), avatars.end());
    EXPECT_EQ(avatars, (std::vector<std::string>{"/viewavatar.php?userid=12", "/viewavatar.php?userid=21",
                                                 "/viewavatar.php?userid=33", "/viewavatar.php?userid=7"}));
    screenshot("demo-about-project.png");
    about->getTabList()->setSelected(1, true, false);
    EXPECT_TRUE(about->getDevelopmentPage()->getVisible());
    EXPECT_FALSE(about->getProjectPage()->getVisible());
    screenshot("demo-about-development.png");
    about->getTabList()->setSelected(2, true, false);
    EXPECT_TRUE(about->getSupportersPage()->getVisible());
    screenshot("demo-about-supporters.png");
    about->getCloseButton()->onClicked(Vector2(1.0f, 1.0f));
    EXPECT_FALSE(about->getWindow()->getVisible());
}

TEST_F(WebWindows, AboutCutsMegabyteTextsBeforeTheyReachItsWidgets)
{
    AboutWindow* about = app->getAboutWindow();
    ASSERT_NE(about, nullptr);
    // The team's and the supporters' texts (names, titles, contributions, descriptions) 1 MiB
    // long each; addresses stay as they are.
    std::function<Variant(const Variant&)> grown = [&](const Variant& value) {
        if (value.getType() == Variant::ValueType::Map) {
            ValueMap map;
            for (const auto& [key, item] : value.getMap())
                map[key] = grown(item);
            return Variant(map);
        }
        if (value.getType() == Variant::ValueType::List) {
            ValueList list;
            for (const Variant& item : value.getList())
                list.push_back(grown(item));
            return Variant(list);
        }
        // Numbers and flags, such as a person's id, pass through unchanged. An empty text must
        // stay empty too, since repeating it would turn it into a long row of spaces.
        if (value.getType() != Variant::ValueType::String || value.getAsString().empty() ||
            value.getAsString().find("://") != std::string::npos)
            return value;
        std::string text;
        // Whole copies are added until the text reaches 1,048,576 bytes, so it ends at or just
        // above that: a 9-letter name grows by 10 a time and stops at 1,048,580.
        while (text.size() < (1u << 20))
            text += value.getAsString() + " ";
        return Variant(text);
    };
    ValueMap channels = seedChannels();
    for (const char* name : {"development-team", "patron-supporters"})
        channels[name] = grown(channels[name]);
    answer(channels);
    // What a widget may be given of a site text: a line (a name, a title, a group, an address) at
    // most 120 characters and a paragraph (contributions, a description) at most 1000, each with
    // "..." in place of the rest. Every label is checked and the cut ones are counted: the
    // hostile texts reach the pages cut, so a frame lays out and draws at most that much of
    // them. (The seed's texts are ASCII: a character is a byte.)
    const size_t Line = 120 + 3, Paragraph = 1000 + 3;
    // Gathered over a walk of the widget tree: how many labels end in "..." and how long the
    // longest one is.
    struct Held {
        size_t cut = 0, longest = 0;
    };
    std::function<void(ZylGUI::Widget*, Held&)> check = [&](ZylGUI::Widget* widget, Held& held) {
        if (widget->getClassName() == "TextWidget") {
            const std::string& text = widget->getText();
            held.longest = std::max(held.longest, text.size());
            // The length is checked first, because size() - 3 is unsigned and would wrap on a
            // shorter text.
            if (text.size() >= 3 && text.compare(text.size() - 3, 3, "...") == 0)
                ++held.cut;
            // Names and headers are in the header font and never wrap.
            EXPECT_LE(text.size(), widget->getFont() == "Header" ? Line : Paragraph) << text.substr(0, 60);
        }
        // Children are walked whatever the class of their parent, so labels nested inside other
        // widgets are checked as well.
        for (const auto& child : widget->getChildren())
            check(child.get(), held);
    };
    app->onAboutPressed(nullptr, ZylGUI::ValueList());
    about->getTabList()->setSelected(1, true, false);
    ASSERT_TRUE(about->getDevelopmentPage()->getVisible());
    frames(2);
    Held team;
    check(about->getDevelopmentPage(), team);
    // The seed's seven people and four libraries have a name or a title each: all came cut, and
    // the paragraphs at their own length.
    EXPECT_GE(team.cut, 11u);
    // Equality, not just a limit: at least one paragraph reached the page and was cut at 1000
    // characters plus the three dots, no sooner.
    EXPECT_EQ(team.longest, Paragraph);

    about->getTabList()->setSelected(2, true, false);
    ASSERT_TRUE(about->getSupportersPage()->getVisible());
    ZylGUI::SelectWidget* groups = about->getSupporterGroupSelect();
    ASSERT_EQ(groups->getEntryCount(), 3u);
    Held supporters;
    // The list holds the patrons of one group at a time, so each group is chosen in turn and the
    // counts add up across all of them.
    for (int group = 0; group < int(groups->getEntryCount()); ++group) {
        groups->setSelected(group, true);
        frames(1);
        const std::string& title = groups->getSelectedEntry()->getText();
        EXPECT_EQ(title.size(), Line) << group;
        check(about->getSupporterList(), supporters);
    }
    // Ten patrons in the three groups, each name cut.
    EXPECT_EQ(supporters.cut, 10u);
    // The longest label has the length of a cut line, so no paragraph turns up in the supporter
    // list.
    EXPECT_EQ(supporters.longest, Line);

    about->getCloseButton()->onClicked(Vector2(1.0f, 1.0f));
    // Replaces the megabyte texts with the ordinary ones, because the program and its live data
    // are shared with the next test.
    answer(seedChannels());
}

TEST_F(WebWindows, SettingsOfferTheSizesThatFitAndWriteEachRowAtOnce)
{
    ZylEngine::Platform::DesktopProvider* desktop = ZylEngine::Platform::getDesktopProvider();
    // A size is offered when both its width and its height fit: 1366 x 1024 is tall enough for
    // 1600 x 900 but too narrow. A size equal to the display still fits, and 1000 x 700 is too
    // small for any of them, leaving "Auto".
    const struct {
        int width, height;
        std::vector<std::string> entries;
    } displays[] = {
        {1920, 1080, {"Auto", "1280 x 720", "1366 x 768", "1600 x 900", "1920 x 1080"}},
        {1366, 1024, {"Auto", "1280 x 720", "1366 x 768"}},
        {1000, 700, {"Auto"}},
    };
    app->setConfigurationOption("graphics.windowed-resolution", Variant(Vector2(1366.0f, 768.0f)));
    for (const auto& display : displays) {
        SizedDesktop sized(desktop, display.width, display.height);
        // The window takes the display size while it is being constructed, so the provider is
        // swapped for just that long. The real one must be back before sized goes out of scope at
        // the end of the pass, or a dangling pointer would stay registered.
        ZylEngine::Platform::setDesktopProvider(&sized);
        RefPointer<SettingsWindow> settings(new SettingsWindow());
        ZylEngine::Platform::setDesktopProvider(desktop);
        ZylGUI::SelectWidget* select = settings->getResolutionSelect();
        std::vector<std::string> texts;
        for (size_t i = 0; i < select->getEntryCount(); ++i) {
            // The entry's text is read through the selection, so each one is selected in turn. The
            // flag is false here, where the entries are only read, and true in the rows below,
            // where the choice has to take effect.
            select->setSelected(int(i), false);
            texts.push_back(select->getSelectedEntry()->getText());
        }
        EXPECT_EQ(texts, display.entries) << display.width << " x " << display.height;
        // The stored size is chosen when it is offered.
        RefPointer<SettingsWindow> again;
        ZylEngine::Platform::setDesktopProvider(&sized);
        again = new SettingsWindow();
        ZylEngine::Platform::setDesktopProvider(desktop);
        // On the first two displays the stored 1366 x 768 is entry 2, after "Auto" and 1280 x 720.
        // On the smallest it is not offered and the choice falls back to "Auto", entry 0.
        EXPECT_EQ(again->getResolutionSelect()->getSelectedIndex(), display.entries.size() >= 3 ? 2 : 0);
    }
    app->clearConfigurationOption("graphics.windowed-resolution");

    SettingsWindow* settings = app->getSettingsWindow();
    app->onSettingsPressed(nullptr, ZylGUI::ValueList());
    ASSERT_TRUE(settings->getWindow()->getVisible());
    EXPECT_EQ(settings->getAccountNameText()->getText(), "Not Linked");
    EXPECT_EQ(settings->getMusicSelect()->getSelectedIndex(), app->getMusicEnabled() ? 1 : 0);
    screenshot("demo-settings.png");

    const fs::path config = app->getConfigurationFilePath();
    // Reads the file itself and not the program's settings in memory, so it shows what was really
    // written. A missing key comes back as a value of type None.
    auto stored = [&](const std::string& key) {
        ValueMap map;
        ZylEngine::Tools::readValueMapFromJSON(readFile(config), map);
        return ZylEngine::Tools::getValueFromMap(map, key, Variant());
    };
    // The order matters at the end: the last of the three bloom rows picks entry 1, which is what
    // the window must show when it is opened again.
    const struct {
        const char* row;
        ZylGUI::SelectWidget* select;
        int entry;
        const char* key;
        std::string value;
    } rows[] = {
        {"music off", settings->getMusicSelect(), 0, "audio.music-enabled", "false"},
        {"music on", settings->getMusicSelect(), 1, "audio.music-enabled", "true"},
        {"simple", settings->getBackgroundSelect(), 0, "backdrop.scene-id", "SimpleBackdropScene"},
        {"fancy", settings->getBackgroundSelect(), 1, "backdrop.scene-id", "FancyBackdropScene"},
        {"strong bloom", settings->getPostEffectsSelect(), 2, "graphics.post-effects.bloom.strength", "0.5"},
        {"no bloom", settings->getPostEffectsSelect(), 0, "graphics.post-effects.bloom.enabled", "false"},
        {"bloom", settings->getPostEffectsSelect(), 1, "graphics.post-effects.bloom.strength", "0.3"},
        {"shadows off", settings->getShadowsSelect(), 0, "graphics.shadows-enabled", "false"},
        {"shadows on", settings->getShadowsSelect(), 1, "graphics.shadows-enabled", "true"},
    };
    for (const auto& row : rows) {
        // The inode is taken just before the choice and compared straight after it, with no frame
        // in between, so the file must have been replaced within the call.
        const ino_t before = inodeOf(config);
        row.select->setSelected(row.entry, true);
        EXPECT_NE(inodeOf(config), before) << row.row << ": not written at once";
        const Variant value = stored(row.key);
        // Numbers are compared with a small tolerance, since 0.3 has no exact binary form. Flags
        // and names are compared as text.
        if (value.getType() == Variant::ValueType::Float || value.getType() == Variant::ValueType::Double)
            EXPECT_NEAR(value.getAsFloat(), std::stof(row.value), 1e-5f) << row.row;
        else
            EXPECT_EQ(value.getAsString(), row.value) << row.row;
    }
    settings->show();
    EXPECT_EQ(settings->getPostEffectsSelect()->getSelectedIndex(), 1) << "the bloom chosen last";
    // "Auto" removes the stored window size at once.
    app->setWindowedResolution(false, Vector2(1280.0f, 720.0f));
    // Makes sure that a size is stored first; otherwise the check for None below would pass
    // without "Auto" having removed anything.
    ASSERT_EQ(stored("graphics.windowed-resolution").getType(), Variant::ValueType::Vector2);
    settings->getResolutionSelect()->setSelected(0, true);
    EXPECT_EQ(stored("graphics.windowed-resolution").getType(), Variant::ValueType::None);

    // "Link..." hides Settings and opens the linking window.
    settings->getLinkButton()->onClicked(Vector2(1.0f, 1.0f));
    EXPECT_FALSE(settings->getWindow()->getVisible());
    ASSERT_NE(app->getLinkWebAccountWindow(), nullptr);
    ZylGUI::Window* linking = app->getLinkWebAccountWindow()->getWindow();
    EXPECT_TRUE(linking->getVisible());
    EXPECT_EQ(app->getDefaultGui().getActiveWindow(), linking);
    // Closes the linking window again, as the GUI is shared by the whole suite and this window is
    // the active one.
    linking->hide(false);
}

} // namespace
