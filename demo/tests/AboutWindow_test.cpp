// The About window of the program started in-process, filled from the web site stand-in on a free
// port: people in columns, the last supporter group selected, avatars and slides, each tab looked
// at (screenshots in <build>/test-shots), and texts of a megabyte cut before they reach a widget.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "SerkalaCharacterDemo/AboutWindow.h"
#include "support/SiteAnswers.h"
#include "support/WebWindowsFixture.h"

namespace WebWindowsTest {
namespace {

TEST_F(WebWindows, AboutListsPeopleInColumnsAndSelectsTheLastSupporterGroup)
{
    AboutWindow* about = app->getAboutWindow();
    ASSERT_NE(about, nullptr);
    ValueList five;
    for (const char* name : {"A", "B", "C", "D", "E"})
        five.push_back(Variant(ValueMap{{"name", Variant(name)}}));
    EXPECT_FLOAT_EQ(about->addPeopleList(about->getDevelopmentPage(), five, 2, 60.0f, 0.0f), 3.0f * 65.0f);
    EXPECT_FLOAT_EQ(about->addPeopleList(about->getDevelopmentPage(), ValueList(), 2, 60.0f, 0.0f), 0.0f);

    answer(seedChannels());
    about->getTabList()->setSelected(0, true, false);
    site->control(R"({"action": "clear-requests"})");
    app->onAboutPressed(nullptr, ZylGUI::ValueList());
    ASSERT_TRUE(about->getWindow()->getVisible());
    ZylGUI::SelectWidget* groups = about->getSupporterGroupSelect();
    ASSERT_EQ(groups->getEntryCount(), 3u);
    EXPECT_EQ(groups->getSelectedIndex(), 2);
    EXPECT_EQ(groups->getSelectedEntry()->getText(), "Gold Supporters");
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
        avatars.clear();
        const ValueMap requests = site->control(R"({"action": "requests"})");
        for (const Variant& record : LiveData::listAt(requests, "requests"))
            if (ZylEngine::Tools::getValueFromMap(record.getMap(), "path", Variant("")).getAsString() == "/viewavatar.php")
                avatars.push_back(ZylEngine::Tools::getValueFromMap(record.getMap(), "target", Variant("")).getAsString());
        return avatars.size() >= 4;
    }));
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
    ValueMap channels = seedChannels();
    for (const char* name : {"development-team", "patron-supporters"})
        channels[name] = DemoTest::grownTexts(channels[name]);
    answer(channels);
    // What a widget may be given of a site text: a line (a name, a title, a group, an address) at
    // most 120 characters and a paragraph (contributions, a description) at most 1000, each with
    // "..." in place of the rest. Every label is checked and the cut ones are counted: the
    // hostile texts reach the pages cut, so a frame lays out and draws at most that much of
    // them. (The seed's texts are ASCII: a character is a byte.)
    const size_t Line = 120 + 3, Paragraph = 1000 + 3;
    struct Held {
        size_t cut = 0, longest = 0;
    };
    std::function<void(ZylGUI::Widget*, Held&)> check = [&](ZylGUI::Widget* widget, Held& held) {
        if (widget->getClassName() == "TextWidget") {
            const std::string& text = widget->getText();
            held.longest = std::max(held.longest, text.size());
            if (text.size() >= 3 && text.compare(text.size() - 3, 3, "...") == 0)
                ++held.cut;
            // Names and headers are in the header font and never wrap.
            EXPECT_LE(text.size(), widget->getFont() == "Header" ? Line : Paragraph) << text.substr(0, 60);
        }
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
    EXPECT_EQ(team.longest, Paragraph);

    about->getTabList()->setSelected(2, true, false);
    ASSERT_TRUE(about->getSupportersPage()->getVisible());
    ZylGUI::SelectWidget* groups = about->getSupporterGroupSelect();
    ASSERT_EQ(groups->getEntryCount(), 3u);
    Held supporters;
    for (int group = 0; group < int(groups->getEntryCount()); ++group) {
        groups->setSelected(group, true);
        frames(1);
        const std::string& title = groups->getSelectedEntry()->getText();
        EXPECT_EQ(title.size(), Line) << group;
        check(about->getSupporterList(), supporters);
    }
    // Ten patrons in the three groups, each name cut.
    EXPECT_EQ(supporters.cut, 10u);
    EXPECT_EQ(supporters.longest, Line);

    about->getCloseButton()->onClicked(Vector2(1.0f, 1.0f));
    answer(seedChannels());
}

TEST_F(WebWindows, AboutAsksEachAvatarOnceForAtMostAsManyPeopleAsTheGalleryLists)
{
    AboutWindow* about = app->getAboutWindow();
    ASSERT_NE(about, nullptr);
    // 3,000 contributors, two to each user from 1001 on; the other sections empty. Every avatar is
    // answered with a 1 x 1 picture.
    ValueMap channels = seedChannels();
    ValueMap team = channels["development-team"].getMap();
    for (const char* key : {"halvern-developers", "contributing-developers", "moderators", "aspiring-developers"})
        team[key] = Variant(ValueList());
    ValueList people;
    for (int i = 0; i < 3000; ++i)
        people.push_back(Variant(ValueMap{{"name", Variant("Person " + std::to_string(i))},
                                          {"user-id", Variant(1001 + i / 2)}}));
    team["past-contributions"] = Variant(people);
    channels["development-team"] = Variant(team);
    answer(channels);
    site->control(R"({"action": "fault", "query": "viewavatar", "fault": "wrong-image", "image": "png"})");
    auto avatarRequests = [&] {
        size_t count = 0;
        const ValueMap requests = site->control(R"({"action": "requests"})");
        for (const Variant& record : LiveData::listAt(requests, "requests"))
            count += ZylEngine::Tools::getValueFromMap(record.getMap(), "path", Variant("")).getAsString() ==
                     "/viewavatar.php";
        return count;
    };
    // The people's pictures (the section's are 60 x 60) and those of them an avatar fills.
    struct Pictures {
        size_t shown = 0, filled = 0;
    };
    auto pictures = [&] {
        Pictures seen;
        for (const auto& child : about->getDevelopmentPage()->getChildren()) {
            auto* picture = dynamic_cast<ZylGUI::ImageWidget*>(child.get());
            if (!picture || picture->getSize() != Vector2(60.0f, 60.0f))
                continue;
            ++seen.shown;
            seen.filled += picture->getImage() && picture->getImage()->getValid() ? 1 : 0;
        }
        return seen;
    };

    for (int opening = 0; opening < 2; ++opening) {
        site->control(R"({"action": "clear-requests"})");
        app->onAboutPressed(nullptr, ZylGUI::ValueList());
        ASSERT_TRUE(about->getWindow()->getVisible());
        // The first 500 people are shown; their 250 users' avatars fill all 500 pictures.
        ASSERT_TRUE(framesUntil([&] { return pictures().filled >= AboutWindow::MaxShownPeople; })) << opening;
        frames(3);
        EXPECT_EQ(pictures().shown, AboutWindow::MaxShownPeople) << opening;
        EXPECT_EQ(pictures().filled, AboutWindow::MaxShownPeople) << opening;
        // One request per user, at most as many as the gallery lists players; none on the second
        // opening, whose avatars have all come.
        const size_t asked = avatarRequests();
        EXPECT_EQ(asked, opening == 0 ? AboutWindow::MaxShownPeople / 2 : 0u) << opening;
        EXPECT_LE(asked, WebApi::MaxListedCharacters);
        about->getCloseButton()->onClicked(Vector2(1.0f, 1.0f));
    }
    EXPECT_NE(log().find("The About window shows the first 500 of the 3000 people the web site names."),
              std::string::npos);
    site->control(R"({"action": "clear-faults"})");
    answer(seedChannels());
}

} // namespace
} // namespace WebWindowsTest
