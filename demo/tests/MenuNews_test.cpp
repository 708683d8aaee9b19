// The main menu's version notice and news in the program started in-process, talking to the web
// site stand-in on a free port: versions compared and the notice shown for a newer one only,
// hostile channel answers and cache ids logged and dropped, the slide carousel on a fixed clock,
// slide links and the notice opening their addresses, and slides downloaded once, then taken from
// the cache. A screenshot of the news goes to <build>/test-shots.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "SerkalaCharacterDemo/NewsWindow.h"
#include "SerkalaCharacterDemo/VersionWindows.h"
#include "support/WebWindowsFixture.h"

namespace WebWindowsTest {
namespace {

// All three arguments are strings, so swapping two of them still compiles: the order is picture
// address, link address, cache id. An empty link makes a slide that opens nothing when clicked.
ValueMap slide(const std::string& image, const std::string& link, const std::string& cacheID)
{
    return ValueMap{{"image-url", Variant(image)}, {"link-url", Variant(link)}, {"cache-id", Variant(cacheID)}};
}

// The parts compare as numbers: 0.7.10 is newer than 0.7.6, though as text it would sort before
// it. Texts with two or four parts, or with letters, are never newer here, even 1.0 against 0.7.6.
// An empty part is skipped, so 0..7.7 reads as 0.7.7 and is newer.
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

// Two dots inside a name are accepted, as in a..b.png. Refused are separators, a colon, a leading
// dot, an empty name and an ending that is not a picture's, even when a picture ending comes
// before it.
TEST(LiveDataReaders, CacheIDsArePlainPictureNames)
{
    for (const char* good : {"news-1.jpg", "about-3.png", "a..b.png"})
        EXPECT_TRUE(LiveData::isSlideCacheID(good)) << good;
    for (const char* bad : {"../x.png", "x.gif", "", ".png", "..", "a/b.jpg", "a\\b.jpg", "c:x.png", ".hidden.jpg", "x.PNG.exe"})
        EXPECT_FALSE(LiveData::isSlideCacheID(bad)) << bad;
    std::vector<std::string> dropped;
    // Three channels go in and one comes out. The first is refused for its name, as its value is a
    // proper map; the second has a known name but holds a list. Each refusal adds one entry to
    // dropped.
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
    // This wait uses the real clock and runs 100 ms past the one second, with frames going on so
    // that the menu can make its check.
    while (std::chrono::steady_clock::now() - begin < std::chrono::milliseconds(1100))
        frames(1);
    ZylGUI::Window* notice = gMenu->getUpdateAvailableWindow()->getWindow();
    for (const char* latest : {"0.7.6", "1.0", "0..7.7", "0.7.10"}) {
        // The notice is hidden before each answer, so that one left showing by the previous
        // version cannot pass for a new one.
        notice->hide(false);
        answer(ValueMap{{"application-version", Variant(ValueMap{{"current-version", Variant(latest)}})}});
        frames(2);
        // The running version is 0.7.6, as the version window's text below confirms, so only these
        // two of the four are newer.
        const bool newer = std::string(latest) == "0..7.7" || std::string(latest) == "0.7.10";
        EXPECT_EQ(notice->getVisible(), newer) << latest;
    }
    // The notice sits above the news window, leaving its title bar whole, also after a resize.
    ZylGUI::Window* news = gMenu->getNewsWindow()->getWindow();
    EXPECT_LE(notice->getRectangle().bottom, news->getRectangle().top);
    EXPECT_LE(notice->getRectangle().bottom, news->getTitleRectangle().top);
    const ZylGraphics::DisplayMode mode = ZylGraphics::Renderer::Get()->getDisplayMode();
    // The second height is the display's own, so the loop ends with the layout back at the real
    // size.
    for (int height : {768, int(mode.height)}) {
        ValueMap size{{"width", Variant(int32_t(mode.width))}, {"height", Variant(int32_t(height))}};
        dynamic_cast<ZylEngine::Services::MessageService&>(*app->getService("MessageService"))
            .broadcastMessage("Window.OnResized", size);
        EXPECT_LE(notice->getRectangle().bottom, news->getRectangle().top) << height;
    }
    EXPECT_EQ(gMenu->getUpdateAvailableWindow()->getNotice()->getText(), UpdateAvailableWindow::NoticeText);
    // The address is kept in the notice's custom data under "url"; the test of the links checks
    // that releasing the mouse opens this same address.
    EXPECT_EQ(ZylEngine::Tools::getValueFromMap(gMenu->getUpdateAvailableWindow()->getNotice()->getCustomData(), "url")
                  .getAsString(),
              site->address() + "/index.php?page=Download");
    EXPECT_EQ(gMenu->getVersionWindow()->getText()->getText(), "Serkala Character Creation Demo - v0.7.6");
    // The menu outlives this check, so the notice is hidden and the last answer given is the
    // running version, which does not bring it back.
    notice->hide(false);
    answer(ValueMap{{"application-version", Variant(ValueMap{{"current-version", Variant("0.7.6")}})}});
}

TEST_F(WebWindows, HostileChannelsAndCacheIDsAreLoggedAndDropped)
{
    const fs::path documents = root.parent_path();
    // The two refused slides name a picture the site really has, so their cache ids are the only
    // ground for leaving them out. The third shows that a bad slide does not take the good ones
    // with it.
    ValueList slides{Variant(slide(site->address() + "/images/news-1.jpg", "", "../x.png")),
                     Variant(slide(site->address() + "/images/news-1.jpg", "", "x.gif")),
                     Variant(slide(site->address() + "/images/news-2.png", "", "hostile-ok.png"))};
    answer(ValueMap{{"../../x", Variant(ValueMap{{"a", Variant(1)}})},
                    {"application-data", Variant(ValueList{Variant(1)})},
                    {"small-news-slides", Variant(ValueMap{{"slides", Variant(slides)}})}});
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
    // The folders are looked at only after the accepted picture has been written. Checked sooner,
    // they could pass merely because nothing had been saved yet.
    ASSERT_TRUE(framesUntil([&] { return fs::exists(root / "cache" / "hostile-ok.png"); }));
    // Nothing beside the program's folder, nothing in the cache but channels and pictures.
    for (const auto& entry : fs::directory_iterator(documents))
        EXPECT_EQ(entry.path().filename(), "SerkalaCharacterCreationDemo");
    EXPECT_FALSE(fs::exists(root / "x.json"));
    for (const auto& entry : fs::recursive_directory_iterator(root / "cache")) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(entry.is_regular_file()) << name;
        // Five characters is the length of .json, so application-version.json is tested as
        // application-version. The size is compared first because size() - 5 is unsigned and would
        // wrap around for a shorter name.
        EXPECT_TRUE(LiveData::isSlideCacheID(name) ||
                    (name.size() > 5 && LiveData::isChannelName(name.substr(0, name.size() - 5))))
            << name;
    }
}

TEST_F(WebWindows, CarouselAdvancesWrapsAndIgnoresClicksDuringAChange)
{
    RefPointer<NewsWindow> news(new NewsWindow());
    SlideCarousel* carousel = news->getCarousel();
    // Pictures from where nothing answers: the clock alone moves the slides.
    const std::string image = DemoTest::closedAddress() + "/news.jpg";
    double now = 5000.0;
    // The clock is set before the update, because the carousel works out its state from the time
    // it finds then. No frames run in this test, so these calls alone decide when it moves.
    auto at = [&](double time) {
        now = time;
        Timer::setTime(now);
        carousel->update();
    };
    // The time is set before the slides are given, since the countdown starts with them: 5000 + 12
    // makes 5012 the first advance.
    Timer::setTime(now);
    carousel->setSlides(ValueList{Variant(slide(image, "http://a", "clock-a.jpg")), Variant(slide(image, "", "clock-b.jpg"))});
    at(5011.9);
    EXPECT_FALSE(carousel->isSliding());
    at(5012.0);
    EXPECT_TRUE(carousel->isSliding()) << "the advance after 12 s";
    // A change lasts 0.2 s, here from 5012.0 to 5012.2. Half way, both pictures have moved 268 of
    // the 536 pixels of a slide's width, one going out and the other coming in.
    at(5012.1);
    EXPECT_FLOAT_EQ(carousel->getImage()->getPosition().x, -268.0f) << "half way, leaving to the left";
    EXPECT_FLOAT_EQ(carousel->getIncomingImage()->getPosition().x, 268.0f);
    EXPECT_TRUE(carousel->getIncomingImage()->getVisible());
    at(5012.2);
    EXPECT_FALSE(carousel->isSliding());
    EXPECT_EQ(carousel->getSlideIndex(), 1);
    EXPECT_FALSE(carousel->getIncomingImage()->getVisible());
    // The main picture has taken over the second slide, whose link is empty; the incoming one is
    // hidden until the next change.
    EXPECT_EQ(ZylEngine::Tools::getValueFromMap(carousel->getImage()->getCustomData(), "url").getAsString(), "");
    at(5024.2);
    EXPECT_TRUE(carousel->isSliding()) << "12 s after the last change";
    // A press during the change is ignored but restarts the countdown.
    at(5024.3);
    ZylGUI::Widget* next = carousel->getNextButton();
    // The change began at 5024.2, so this press falls in the middle of it. The slide index still
    // moves by one only, from 1 round to 0.
    next->onClicked(Vector2(1.0f, 1.0f));
    EXPECT_FLOAT_EQ(carousel->getCountdownRemaining(), 12.0f);
    at(5024.4);
    EXPECT_EQ(carousel->getSlideIndex(), 0) << "wrapped to the first";
    EXPECT_EQ(ZylEngine::Tools::getValueFromMap(carousel->getImage()->getCustomData(), "url").getAsString(), "http://a");
    // Counted from the advance at 5024.2, the next would be due at 5036.2. Being at rest at
    // 5036.25 shows that the count runs from the press at 5024.3, which makes it 5036.3.
    at(5036.25);
    EXPECT_FALSE(carousel->isSliding()) << "the press postponed the advance";
    at(5036.3);
    EXPECT_TRUE(carousel->isSliding());
    // This finishes the change to index 1, which the new list below is expected to keep.
    at(5036.5);

    // Previous wraps to the last of three, entering from the left; Next wraps back.
    carousel->setSlides(ValueList{Variant(slide(image, "", "clock-a.jpg")), Variant(slide(image, "", "clock-b.jpg")),
                                  Variant(slide(image, "", "clock-c.jpg"))});
    ASSERT_EQ(carousel->getSlideIndex(), 1) << "a new list keeps the index";
    carousel->getPreviousButton()->onClicked(Vector2(1.0f, 1.0f));
    at(5036.6);
    EXPECT_FLOAT_EQ(carousel->getImage()->getPosition().x, 268.0f);
    at(5036.7);
    EXPECT_EQ(carousel->getSlideIndex(), 0);
    // From index 0, Previous goes round to 2, and Next from there goes back to 0. Each step is
    // given 0.2 s to finish, since a press during a change would be ignored.
    carousel->showPrevious();
    at(5036.9);
    EXPECT_EQ(carousel->getSlideIndex(), 2);
    carousel->showNext();
    at(5037.1);
    EXPECT_EQ(carousel->getSlideIndex(), 0);

    // One slide never advances; the buttons do nothing.
    carousel->setSlides(ValueList{Variant(slide(image, "", "clock-a.jpg"))});
    // Both times lie far beyond the 12 s, so a countdown that still ran for a single slide would
    // show here.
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
    // The file gathers one line for each address opened and is read afresh on every call, so the
    // number of lines is the number of openings so far.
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
    notice->getNotice()->doCallback(ZylGUI::ValueList(), "onMouseEnter");
    EXPECT_EQ(notice->getNotice()->getColor(), ZylGUI::Color(0.0f, 0.75f, 1.0f, 1.0f));
    notice->getNotice()->doCallback(ZylGUI::ValueList(), "onMouseLeave");
    // Hovering changes only the alpha, from 0.75 to 1; leaving has to bring it back.
    EXPECT_EQ(notice->getNotice()->getColor(), ZylGUI::Color(0.0f, 0.75f, 1.0f, 0.75f));
    notice->getNotice()->doCallback(ZylGUI::ValueList(), "onMouseReleased");
    ASSERT_TRUE(framesUntil([&] { return openedLines().size() == 2; }));
    EXPECT_EQ(openedLines()[1], site->address() + "/index.php?page=Download");

    // A slide without a link opens nothing.
    Timer::setTime(7000.0);
    carousel->showNext();
    // One second is longer than the 0.2 s of a change, so a single update completes it.
    Timer::setTime(7001.0);
    carousel->update();
    ASSERT_EQ(carousel->getSlideIndex(), 1);
    carousel->getImage()->doCallback(ZylGUI::ValueList(), "onMouseReleased");
    // Something that must not happen cannot be waited for, so a fixed run of frames gives a wrong
    // opening time to reach the file. The count stays at the two from before.
    frames(30);
    EXPECT_EQ(openedLines().size(), 2u);
}

TEST_F(WebWindows, SlidesDownloadOnceThenComeFromTheCache)
{
    // The site's record is emptied first, so that pictures fetched by other tests are not counted
    // at the end.
    site->control(R"({"action": "clear-requests"})");
    const ValueList slides{Variant(slide(site->address() + "/images/news-1.jpg", site->address() + "/n1", "once-1.jpg")),
                           Variant(slide(site->address() + "/images/news-2.png", "", "once-2.png"))};
    RefPointer<NewsWindow> first(new NewsWindow());
    first->setSlides(slides);
    // Both downloads are started as soon as the slides are set, not when each slide comes into
    // view. The count relies on ids that are not yet in the cache; a picture already there would
    // not be counted.
    EXPECT_EQ(first->getCarousel()->getDownloadCount(), 2);
    ASSERT_TRUE(framesUntil([&] {
        return fs::exists(root / "cache" / "once-1.jpg") && fs::exists(root / "cache" / "once-2.png");
    }));
    RefPointer<NewsWindow> second(new NewsWindow());
    second->setSlides(slides);
    EXPECT_EQ(second->getCarousel()->getDownloadCount(), 0);
    ASSERT_TRUE(framesUntil([&] {
        // The wait updates this window itself, until the picture read from the cache has become a
        // valid texture.
        second->update();
        ZylGraphics::Texture* shown = second->getCarousel()->getImage()->getImage();
        return shown && shown->getValid();
    }));
    EXPECT_EQ(second->getCarousel()->getImage()->getImage()->getWidth(), 536);
    std::vector<std::string> images;
    const ValueMap requests = site->control(R"({"action": "requests"})");
    // Only paths that begin with /images/ are kept, since rfind from position 0 matches at the
    // start alone. Other requests to the site do not disturb the count.
    for (const Variant& record : LiveData::listAt(requests, "requests"))
        if (ZylEngine::Tools::getValueFromMap(record.getMap(), "path", Variant("")).getAsString().rfind("/images/", 0) == 0)
            images.push_back(ZylEngine::Tools::getValueFromMap(record.getMap(), "path", Variant("")).getAsString());
    // The downloads may reach the site in either order, so the paths are sorted. Comparing whole
    // lists also catches a picture asked for twice, which would make the list longer.
    std::sort(images.begin(), images.end());
    EXPECT_EQ(images, (std::vector<std::string>{"/images/news-1.jpg", "/images/news-2.png"})) << "each picture once";

    // The menu's own window with the seed's slides, for a person to look at.
    answer(seedChannels());
    // The screenshot waits for the first picture's texture, as the news would otherwise be saved
    // without it.
    ASSERT_TRUE(framesUntil([&] {
        ZylGraphics::Texture* shown = gMenu->getNewsWindow()->getCarousel()->getImage()->getImage();
        return shown && shown->getValid();
    }));
    screenshot("demo-news.png");
}

} // namespace
} // namespace WebWindowsTest
