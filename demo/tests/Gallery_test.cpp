// The community gallery against the web site stand-in: lists grouped by player, the first
// character in the preview, the line texts, what every fault of the stand-in does to the list,
// late answers of an older tab, Unshare, and a stopped site.
#include <gtest/gtest.h>

#include <filesystem>

#include "Serkala/SimulationObjectInstance.h"
#include "SerkalaCharacterDemo/GalleryState.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "WebProgram.h"
#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylGUI/GuiManager.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylEngine/IO/MemoryStream.h"

namespace {

namespace fs = std::filesystem;
using namespace SerkalaCharacterDemo;
using ZylEngine::Math::Vector2;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

/// The gallery states the menu makes, kept for the test to reach.
std::vector<RefPointer<BrowseGalleryState>> gStates;
// Serves as the factory of the gallery state. The caller gets the plain pointer, while gStates
// holds a reference of its own, so a test can still use the state after the program has popped it.
// The newest state is at the back.
Serkala::ApplicationState* makeAndKeep(const ValueMap& values)
{
    auto* state = new BrowseGalleryState(values);
    gStates.emplace_back(state);
    return state;
}

/// Counts the list answers the program receives.
class ListAnswers : public ZylEngine::Base::RefCounted {
public:
    // Answers that the window then ignores count too, since this listens to the message itself.
    // The count is not set back between tests, so they compare it with a value taken beforehand.
    void onMessage(const std::string&, const ValueMap&) { ++count; }
    int count = 0;
};

/// A row as text: "# name" for a player's row, the title for a character's.
std::vector<std::string> rowsOf(ZylGUI::ImageListWidget& list)
{
    std::vector<std::string> rows;
    for (size_t i = 0; i < list.getEntryCount(); ++i) {
        const ZylGUI::ImageListWidgetEntry* entry = list.getEntry(int(i));
        rows.push_back((entry->getHeader() ? "# " : "") + entry->getTitle());
    }
    return rows;
}

// Counts the rows of characters only. A player's row is a header and is left out, and one player
// can have several of them.
size_t characterRows(ZylGUI::ImageListWidget& list)
{
    size_t count = 0;
    for (size_t i = 0; i < list.getEntryCount(); ++i)
        count += list.getEntry(int(i))->getHeader() ? 0 : 1;
    return count;
}

/// The row whose title begins with the name.
int rowNamed(ZylGUI::ImageListWidget& list, const std::string& name)
{
    // With position 0, rfind() looks only at the start, so "Asha" finds a title like "Asha
    // da'...". Headers are skipped, the first match wins, and -1 means there is no such row.
    for (size_t i = 0; i < list.getEntryCount(); ++i)
        if (!list.getEntry(int(i))->getHeader() && list.getEntry(int(i))->getTitle().rfind(name, 0) == 0)
            return int(i);
    return -1;
}

/// A click in the middle of the row.
void clickRow(ZylGUI::ImageListWidget& list, int row)
{
    const std::vector<ZylGUI::Rectangle> rows = list.layoutRows();
    // A row of -1 from rowNamed() turns into a huge number here and fails before it is used as an
    // index. The ASSERT leaves this helper only; the calling test goes on.
    ASSERT_LT(size_t(row), rows.size());
    list.onClicked(Vector2((rows[row].left + rows[row].right) * 0.5f, (rows[row].top + rows[row].bottom) * 0.5f));
}

using DemoTest::findButton;

class Gallery : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        program = new WebProgram("serkala-gallery");
        if (!program->started())
            return;
        // Set before the first test opens the gallery, so each state made under this name goes
        // through makeAndKeep() and can be reached.
        Serkala::ApplicationState::addFactory("BrowseGallery", &makeAndKeep);
        answers = new ListAnswers();
        dynamic_cast<ZylEngine::Services::MessageService&>(*program->app->getService("MessageService"))
            .addListener(BrowseGalleryWindow::ListReply,
                         new ZylEngine::Base::MemberFunctionMessageListener<ListAnswers>(answers.get(),
                                                                                         &ListAnswers::onMessage));
    }
    static void TearDownTestSuite()
    {
        // The kept states and the counter are let go first, so they do not hold on to parts of a
        // program that is already deleted.
        gStates.clear();
        answers.release();
        delete program;
        program = nullptr;
    }
    void SetUp() override
    {
        // GTEST_FAIL leaves SetUp(), and gtest then skips the test body but still runs TearDown(),
        // which therefore asks started() again.
        if (!program->started())
            GTEST_FAIL() << "the program or its stand-in web site did not start (is DISPLAY set?)";
        program->site->control(R"({"action":"reset"})");
    }
    void TearDown() override
    {
        // More than one state means that the test ended with something over the menu, for example
        // at a failed ASSERT. The pop is only requested here and is carried out by the frames that
        // follow.
        if (program->started() && program->app->getStateManager().getStateCount() > 1) {
            program->app->getStateManager().popStateNextFrame();
            program->frames(2);
        }
    }

    /// Opens the gallery from the menu and waits until its list is built.
    static BrowseGalleryWindow* open()
    {
        // The press has to make exactly one state, and at once, as no frame runs before the check.
        // The caller gets null if it does not, or if runUntil() gives up on the list.
        const size_t before = gStates.size();
        program->app->onViewGalleryPressed(nullptr, {});
        if (gStates.size() != before + 1)
            return nullptr;
        BrowseGalleryWindow* window = gStates.back()->getGalleryWindow();
        return built(window) ? window : nullptr;
    }
    static bool built(BrowseGalleryWindow* window)
    {
        return program->runUntil([&] { return !window->isWaitingForList(); });
    }
    static ZylGraphics::Image screenshot(const std::string& name)
    {
        const std::string bytes = WebProgram::readFile(DemoTest::saveScreen(name));
        ZylEngine::IO::MemoryStream stream(bytes.data(), long(bytes.size()));
        ZylGraphics::Image image;
        image.read(stream, "png");
        return image;
    }

    // Static because gtest makes a new fixture object for each test, while the suite functions,
    // which are static too, set these once.
    static inline WebProgram* program = nullptr;
    static inline RefPointer<ListAnswers> answers;
};

TEST_F(Gallery, ListsGroupByPlayerAndShowTheFirstInThePreview)
{
    BrowseGalleryWindow* window = open();
    ASSERT_NE(window, nullptr);
    ZylGUI::ImageListWidget& list = *window->getCharacterList();
    const std::vector<std::string> rows = rowsOf(list);
    // A header is added whenever the player changes from one character to the next, not once per
    // player. The owners 12, 12, 7, 12 thus give 1 + 2, 1 + 1 and 1 + 1 rows, seven in all.
    ASSERT_GE(rows.size(), 7u);
    // 12-1, 12-2, 7-3, 12-4: user 12 with two characters, user 7 with one, user 12 again.
    EXPECT_EQ(rows[0], "# Tovan Rell");
    EXPECT_EQ(rows[1].rfind("Asha da'", 0), 0u) << rows[1];
    EXPECT_EQ(rows[2].rfind("Dorrin da'", 0), 0u) << rows[2];
    EXPECT_EQ(rows[3], "# Mirela Voss");
    EXPECT_EQ(rows[4].rfind("Liss da'", 0), 0u) << rows[4];
    EXPECT_EQ(rows[5], "# Tovan Rell");
    EXPECT_EQ(rows[6].rfind("Maro da'", 0), 0u) << rows[6];
    EXPECT_EQ(characterRows(list), 12u);
    EXPECT_FALSE(window->getStatusText()->getVisible());

    const ZylGUI::ImageListWidgetEntry& asha = *list.getEntry(1);
    ASSERT_EQ(asha.getLines().size(), 3u);
    EXPECT_EQ(asha.getLines()[0]->getText(), "Veskari Female Druna/Olven");
    EXPECT_EQ(asha.getLines()[1]->getText(), "A river guide who knows every ford.");
    EXPECT_EQ(asha.getLines()[2]->getText(), "\"The water remembers.\"");
    ASSERT_NE(asha.getTexture(), nullptr);
    EXPECT_EQ(asha.getTexture()->getWidth(), 256);
    EXPECT_EQ(list.getEntry(6)->getLines()[0]->getText(), "Veskari Male Druna");
    EXPECT_EQ(list.getEntry(2)->getLines()[2]->getText(), "");
    EXPECT_NE(list.getEntry(0)->getTexture(), nullptr);

    // The first character stands in the preview; with no linked account nothing offers Unshare.
    ASSERT_NE(window->getShownCharacter(), nullptr);
    EXPECT_EQ(window->getShownCharacter()->getValue("character.name").getAsString(), "Asha");
    EXPECT_TRUE(window->getViewButton()->getEnabled());
    EXPECT_FALSE(window->getUnshareButton()->getEnabled());
    program->frames(3);
    const ZylGraphics::Image shown = screenshot("gallery.png");
    window->hide();
    program->frames(1);
    const ZylGraphics::Image empty = screenshot("gallery-without-character.png");
    ASSERT_EQ(shown.getWidth(), empty.getWidth());
    int changed = 0;
    // Only columns from 600 on are compared, to the right of the gallery window, so that hiding
    // the window does not itself count as a change.
    for (int y = 0; y < shown.getHeight(); ++y)
        for (int x = 600; x < shown.getWidth(); ++x) {
            const unsigned char* a = shown.getPixelBytes(x, y);
            const unsigned char* b = empty.getPixelBytes(x, y);
            // A pixel adds 1 when its three byte differences sum to more than 90 of a possible
            // 765, so faint changes are left out.
            changed += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 90;
        }
    EXPECT_GT(changed, 5000) << "the character changes too few pixels right of the window";
    window->getWindow()->show(false, true);

    // A click on Liss shows her; a click on a player's row changes nothing.
    clickRow(list, rowNamed(list, "Liss"));
    EXPECT_EQ(window->getShownCharacter()->getValue("character.name").getAsString(), "Liss");
    clickRow(list, 0);
    EXPECT_EQ(window->getShownCharacter()->getValue("character.name").getAsString(), "Liss");
    // A size chosen with a character in the preview is taken (the device resets).
    EXPECT_TRUE(DemoTest::resizeWindow(*program->app, ZylEngine::Math::Vector2(1000.0f, 700.0f))) << "gallery";

    // View covers the gallery; back again it starts over on the first tab with a new request.
    window->getTabList()->setSelected(2, true, true);
    ASSERT_TRUE(built(window));
    EXPECT_EQ(window->getSelectedTab(), 2);
    window->getTabList()->setSelected(0, true, true);
    ASSERT_TRUE(built(window));
    clickRow(list, rowNamed(list, "Maro"));
    window->onViewClicked(nullptr, {});
    program->frames(2);
    EXPECT_EQ(program->app->getStateManager().getStateCount(), 3u);
    EXPECT_FALSE(window->getWindow()->getVisible());
    EXPECT_EQ(window->getShownCharacter(), nullptr);
    EXPECT_TRUE(DemoTest::resizeWindow(*program->app, ZylEngine::Math::Vector2(1100.0f, 800.0f)))
        << "the view of a gallery character";
    // Taken while the view is still open, so the difference of one below comes from the return
    // alone.
    const int requestsBefore = window->getListRequestNumber();
    program->app->getStateManager().popStateNextFrame();
    program->frames(2);
    EXPECT_TRUE(window->getWindow()->getVisible());
    EXPECT_EQ(window->getListRequestNumber(), requestsBefore + 1);
    ASSERT_TRUE(built(window));
    // Maro was chosen before the view opened; the new list shows its first character instead of
    // going back to that choice.
    EXPECT_EQ(window->getShownCharacter()->getValue("character.name").getAsString(), "Asha");
    window->onBackClicked(nullptr, {});
    program->frames(2);
    EXPECT_EQ(program->app->getStateManager().getStateCount(), 1u);
}

TEST_F(Gallery, HostileAnswersDropWhatTheyTouchAndFramesGoOn)
{
    // A whole character file is the base, and each fixed answer changes one piece of it, so
    // whatever is refused is refused for that piece.
    const std::string character =
        WebProgram::readFile(fs::path(SERKALA_WEBSERVICE_SEED_DIR) / "characters" / "12-1.character.json");
    // The text to replace must be in the file; if it were not, find() would give npos and
    // replace() would throw.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = character;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    auto answer = [&](const std::string& query, const std::string& text) {
        // The text travels as a string inside the control message, so quotes, backslashes and line
        // ends have to be escaped; other control characters would pass as they are. With a count
        // of 1 the answer serves one request, which is why one character of the twelve drops out.
        std::string json = "{\"action\":\"answer\",\"count\":1,\"query\":\"" + query + "\",\"text\":\"";
        for (char c : text) {
            if (c == '"' || c == '\\')
                json += '\\';
            if (c == '\r')
                json += "\\r";
            else if (c == '\n')
                json += "\\n";
            else
                json += c;
        }
        program->site->control(json + "\"}");
    };
    struct Case {
        std::string query;
        std::string fault; // empty: a fixed answer
        // The rest of the control message for a fault, or the whole answer when no fault is named.
        std::string extra;
        size_t characters;
    };
    // How much is lost depends on what was touched: a bad list leaves 0 characters, a bad
    // character file or thumbnail takes one of the 12, and a bad avatar takes none.
    const std::vector<Case> cases = {
        {"list-new-characters", "status-500", "", 0},
        {"list-new-characters", "garbage", "", 0},
        {"list-new-characters", "truncated", "", 0},
        {"list-new-characters", "not-json", "", 0},
        {"list-new-characters", "json-list", "", 0},
        {"list-new-characters", "huge-length", "", 0},
        {"list-new-characters", "error", "", 0},
        {"get-character-data", "status-500", "", 11},
        {"get-character-data", "json-list", "", 11},
        {"get-character-data", "huge-length", "", 11},
        {"get-character-data", "", replaced("player.simulationobject.json", "door.simulationobject.json"), 11},
        {"get-character-data", "", replaced("characters/veskari/compositors/body.compositor.json",
                                            "../characters/veskari/compositors/body.compositor.json"), 11},
        {"get-character-data", "", replaced("\"ostrel\"", "\"nowhere\""), 11},
        {"get-character-thumbnail", "status-500", "", 11},
        {"get-character-thumbnail", "truncated", "", 11},
        {"get-character-thumbnail", "wrong-image", "", 11},
        {"get-character-thumbnail", "wrong-image", R"(,"image":"corrupt")", 11},
        {"viewavatar", "status-500", "", 12},
        {"viewavatar", "wrong-image", "", 12},
    };
    for (const Case& c : cases) {
        const std::string name = c.query + " / " + (c.fault.empty() ? "answer" : c.fault + c.extra);
        program->site->control(R"({"action":"reset"})");
        if (c.fault.empty())
            answer(c.query, c.extra);
        else
            program->fault(c.query, c.fault, c.extra);
        BrowseGalleryWindow* window = open();
        ASSERT_NE(window, nullptr) << name;
        EXPECT_EQ(characterRows(*window->getCharacterList()), c.characters) << name;
        EXPECT_FALSE(window->getStatusText()->getVisible()) << name;
        if (c.characters > 0) {
            EXPECT_NE(window->getShownCharacter(), nullptr) << name;
        }
        program->frames(2);
        window->onBackClicked(nullptr, {});
        program->frames(2);
        // An ASSERT, because the next case opens the gallery from the menu and would otherwise
        // start from the wrong state.
        ASSERT_EQ(program->app->getStateManager().getStateCount(), 1u) << name;
    }
}

TEST_F(Gallery, AnAnswerNamingThousandsOfPlayersAsksOnlyForTheAvatarsOfListedOnes)
{
    // One character, and 3,001 players: its own and 3,000 without a character.
    program->site->control(R"({"action":"answer","count":1,"query":"list-new-characters","json":)"
                           R"({"success":true,"characters":[{"user-id":12,"character-id":1}],"users":{"12":"Tovan Rell"}}})");
    program->fault("list-new-characters", "many-players", R"(,"players":3000)");
    // Avatars answer late: the list is built before any comes, never waiting for them.
    program->fault("viewavatar", "delay", R"(,"seconds":8)");
    program->site->control(R"({"action":"clear-requests"})");
    const int before = answers->count;
    const size_t states = gStates.size();
    // The helper open() is not used, so that the arrival of the answer and the building of the
    // list can be waited for one after the other.
    program->app->onViewGalleryPressed(nullptr, {});
    ASSERT_EQ(gStates.size(), states + 1);
    BrowseGalleryWindow* window = gStates.back()->getGalleryWindow();
    ASSERT_TRUE(program->runUntil([&] { return answers->count == before + 1; }));
    ASSERT_TRUE(program->runUntil([&] { return !window->isWaitingForList(); }));
    ASSERT_TRUE(built(window));
    ZylGUI::ImageListWidget& list = *window->getCharacterList();
    EXPECT_EQ(list.getEntry(0)->getTexture(), nullptr) << "the list waited for the avatars";
    // One header and one character; the 3,000 players without a character get no row.
    EXPECT_EQ(rowsOf(list).size(), 2u);
    EXPECT_EQ(characterRows(list), 1u);
    // The one avatar fills its player's row when it comes.
    EXPECT_TRUE(program->runUntil([&] { return list.getEntry(0)->getTexture() != nullptr; }));
    // More frames give further avatar requests the time to show up in the log before it is read.
    program->frames(30);
    size_t avatars = 0;
    const ValueMap requests = program->site->control(R"({"action":"requests"})");
    for (const Variant& record : requests.at("requests").getList())
        avatars += record.getMap().at("path").getAsString() == "/viewavatar.php" ? 1 : 0;
    EXPECT_EQ(avatars, 1u) << "only listed players' avatars are asked for";
    window->onBackClicked(nullptr, {});
    program->frames(2);
}

TEST_F(Gallery, AnOlderTabsLateAnswerNeverReplacesTheNewList)
{
    BrowseGalleryWindow* window = open();
    ASSERT_NE(window, nullptr);
    // Random answers late, with one character; the first tab is asked for after it.
    program->site->control(R"({"action":"answer","count":1,"query":"list-random-characters","json":)"
                           R"({"success":true,"characters":[{"user-id":33,"character-id":7}],"users":{"33":"Ysolde Fen"}}})");
    program->fault("list-random-characters", "delay", R"(,"seconds":2)");
    const int before = answers->count;
    // Both tabs are chosen with no frame between them, so the request of the first choice is still
    // open when the second is made.
    window->getTabList()->setSelected(1, true, true);
    window->getTabList()->setSelected(0, true, true);
    ASSERT_TRUE(built(window));
    // Both answers must have come in, or the late one would not have been put to the test. The
    // frames after it give the window time to act on it.
    ASSERT_TRUE(program->runUntil([&] { return answers->count == before + 2; }));
    program->frames(3);
    EXPECT_FALSE(window->isWaitingForList());
    // The late answer has one character, 33-7. Had it been taken, the size would be 1 and the
    // front "33-7".
    ASSERT_EQ(window->getCharacterOrder().size(), 12u);
    EXPECT_EQ(window->getCharacterOrder().front(), "12-1");
    EXPECT_EQ(characterRows(*window->getCharacterList()), 12u);

    // A stalled answer that ends without a word (an empty list) comes after the new list too.
    program->fault("list-random-characters", "stall", R"(,"seconds":2)");
    const int stalled = answers->count;
    window->getTabList()->setSelected(1, true, true);
    window->getTabList()->setSelected(0, true, true);
    ASSERT_TRUE(built(window));
    ASSERT_TRUE(program->runUntil([&] { return answers->count == stalled + 2; }));
    program->frames(3);
    EXPECT_EQ(window->getCharacterOrder().size(), 12u);
    EXPECT_EQ(characterRows(*window->getCharacterList()), 12u);
}

TEST_F(Gallery, UnshareIsOfferedOnOwnRowsAndAsksBeforeItAsks)
{
    SerkalaCharacterDemo::SerkalaCharacterDemo& app = *program->app;
    app.setLinkToken(program->tokenOf(12));
    ASSERT_TRUE(program->runUntil([&] { return app.isWebAccountLinked(); }));
    ASSERT_EQ(app.getWebAccountID(), 12);
    BrowseGalleryWindow* window = open();
    ASSERT_NE(window, nullptr);
    ZylGUI::ImageListWidget& list = *window->getCharacterList();
    EXPECT_TRUE(window->getUnshareButton()->getEnabled()); // the first character, shown at once, is own
    // From Dorrin on, own and other rows alternate, so the button has to change with each click.
    // Asha must come last, as the unshare below acts on the character shown.
    for (const auto& [name, own] : std::vector<std::pair<std::string, bool>>{
             {"Dorrin", true}, {"Liss", false}, {"Maro", true}, {"Nesk", false}, {"Asha", true}}) {
        clickRow(list, rowNamed(list, name));
        EXPECT_EQ(window->getUnshareButton()->getEnabled(), own) << name;
    }

    auto unshareRequests = [&] {
        int count = 0;
        // Kept in a variable because the loop runs over a list inside this map, and a temporary
        // map could be gone before the loop starts.
        ValueMap records = program->site->control(R"({"action":"requests"})");
        for (const Variant& record : records["requests"].getList())
            count += record.getMap().at("target").getAsString().find("query=unshare-character") != std::string::npos;
        return count;
    };
    // "No" sends nothing.
    window->onUnshareClicked(nullptr, {});
    ASSERT_NE(window->getQuestionWindow(), nullptr);
    EXPECT_TRUE(window->getQuestionWindow()->getVisible());
    ZylGUI::Widget* no = findButton(window->getQuestionWindow(), "No");
    ASSERT_NE(no, nullptr);
    no->onClicked(Vector2(1.0f, 1.0f));
    // Frames in which a request could go out, so that a count of 0 means something.
    program->frames(5);
    EXPECT_EQ(unshareRequests(), 0);

    // "Yes": one unshare request for Asha, then a new list without her.
    const int before = window->getListRequestNumber();
    window->onUnshareClicked(nullptr, {});
    ZylGUI::Widget* yes = findButton(window->getQuestionWindow(), "Yes");
    ASSERT_NE(yes, nullptr);
    yes->onClicked(Vector2(1.0f, 1.0f));
    ASSERT_TRUE(program->runUntil([&] { return window->getListRequestNumber() > before; }));
    ASSERT_TRUE(built(window));
    EXPECT_EQ(unshareRequests(), 1);
    ValueMap records = program->site->control(R"({"action":"requests"})");
    for (const Variant& record : records["requests"].getList()) {
        const std::string target = record.getMap().at("target").getAsString();
        if (target.find("query=unshare-character") != std::string::npos) {
            EXPECT_NE(target.find("&character-id=1"), std::string::npos) << target;
        }
    }
    EXPECT_EQ(rowNamed(list, "Asha"), -1);
    EXPECT_EQ(characterRows(list), 11u);
    EXPECT_EQ(window->getShownCharacter()->getValue("character.name").getAsString(), "Dorrin");
    // The program is shared, and the first test of the suite expects no linked account, so the
    // link must not outlast this test.
    app.clearLinkToken();
}

TEST_F(Gallery, AStoppedSiteGivesAnEmptyListWithoutAHang)
{
    BrowseGalleryWindow* window = open();
    ASSERT_NE(window, nullptr);
    // The gallery opened with a full list, so the 0 rows below come from the request that fails.
    // The other tests need this site running, and gtest runs a suite's tests in the order they are
    // defined unless told otherwise, so this one has to stay last.
    program->site->stop();
    window->getTabList()->setSelected(1, true, true);
    ASSERT_TRUE(built(window));
    EXPECT_EQ(characterRows(*window->getCharacterList()), 0u);
    EXPECT_FALSE(window->getStatusText()->getVisible());
    program->frames(3);
}

} // namespace
