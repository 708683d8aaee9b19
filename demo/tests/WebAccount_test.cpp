// The linked web account against the stand-in web site (a child process on a free port, ended
// by its PID): the token check at start-up, the linking window with its pasted tokens (the
// clipboard through a desktop provider of the test's), the token at rest, and sharing a saved
// character. The program runs in-process in a temporary home under the test's display.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "Serkala/SimulationObjectInstance.h"
#include "SerkalaCharacterDemo/CreateCharacterState.h"
#include "SerkalaCharacterDemo/ImageDownloads.h"
#include "SerkalaCharacterDemo/LinkToken.h"
#include "SerkalaCharacterDemo/LinkWebAccountWindow.h"
#include "SerkalaCharacterDemo/MainMenuState.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "SerkalaCharacterDemo/SettingsWindow.h"
#include "SerkalaCharacterDemo/SharingTasks.h"
#include "OutsideImages.h"
#include "ProgramHarness.h"
#include "StandIn.h"
#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Platform/DesktopProvider.h"
#include "ZylEngine/Platform/System.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "ZylGUI/GuiManager.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Render/Texture.h"

namespace {

namespace fs = std::filesystem;
using namespace SerkalaCharacterDemo;
using ZylEngine::Math::Vector2;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

// Seed accounts of the stand-in (tools/webseed).
const std::string TovanToken = "Serkala:12:7f3a9c2e41d8b605";
const std::string MirelaToken = "Serkala:7:c41d8b6057f3a9e2";

using DemoTest::readFile;

const Variant& at(const ValueMap& map, const std::string& key) { return ZylEngine::Tools::getValueFromMap(map, key); }

/// The recorded requests of one query ("viewavatar" for avatars), oldest first.
ValueList requestsOf(const StandIn& site, const std::string& query)
{
    ValueList found;
    const ValueMap answer = site.control(R"({"action": "requests"})");
    for (const Variant& request : at(answer, "requests").getList()) {
        const ValueMap& record = request.getMap();
        std::string name = at(record, "path").getAsString() == "/viewavatar.php" ? "viewavatar" : "";
        for (const Variant& pair : at(record, "parameters").getList())
            if (pair.getList().at(0).getAsString() == "query")
                name = pair.getList().at(1).getAsString();
        if (name == query)
            found.push_back(request);
    }
    return found;
}

/// The clipboard of the test: text or none; everything else goes to the window layer's provider.
class TestDesktop : public ZylEngine::Platform::DesktopProvider {
public:
    explicit TestDesktop(ZylEngine::Platform::DesktopProvider* inner) : mInner(inner) {}
    bool getClipboardText(void*, std::string& text) override
    {
        if (!clipboard)
            return false;
        text = *clipboard;
        return true;
    }
    void setClipboardText(void*, const std::string& text) override { clipboard = text; }
    void showMessageBox(const std::string& caption, const std::string& text) override
    {
        if (mInner)
            mInner->showMessageBox(caption, text);
    }
    bool getPrimaryDisplayResolution(int& width, int& height) override
    {
        return mInner && mInner->getPrimaryDisplayResolution(width, height);
    }
    bool getDesktopAreaResolution(int& width, int& height) override
    {
        return mInner && mInner->getDesktopAreaResolution(width, height);
    }
    ZylEngine::Platform::DesktopProvider* inner() const { return mInner; }
    std::optional<std::string> clipboard;

private:
    ZylEngine::Platform::DesktopProvider* mInner;
};

/// Every message of the account, with its values, in order.
class Heard : public ZylEngine::Base::RefCounted {
public:
    void onMessage(const std::string& name, const ValueMap& values) { messages.emplace_back(name, values); }
    size_t count(const std::string& name) const
    {
        size_t n = 0;
        for (const auto& message : messages)
            n += message.first == name ? 1 : 0;
        return n;
    }
    std::vector<std::pair<std::string, ValueMap>> messages;
};

RefPointer<Heard> gHeard;

/// The program with the account's messages heard from before its token check at start-up.
class TestApplication : public SerkalaCharacterDemo::SerkalaCharacterDemo {
protected:
    void initializeUserInterface() override
    {
        SerkalaCharacterDemo::SerkalaCharacterDemo::initializeUserInterface();
        auto& messages = dynamic_cast<ZylEngine::Services::MessageService&>(*getService("MessageService"));
        for (const char* name : {"Application.WebAccount.OnLinked", "Application.WebAccount.OnUnlinked",
                                 "Application.WebAccount.OnProfileImageReceived", "Test.Unshared"})
            messages.addListener(name, new ZylEngine::Base::MemberFunctionMessageListener<Heard>(gHeard.get(),
                                                                                               &Heard::onMessage));
    }
};

std::vector<RefPointer<CreateCharacterState>> gCreated;
Serkala::ApplicationState* createAndKeep(const ValueMap& values)
{
    auto* state = new CreateCharacterState(values);
    gCreated.emplace_back(state);
    return state;
}

using DemoTest::findButton;

void click(ZylGUI::Widget* button)
{
    ASSERT_NE(button, nullptr);
    button->onClicked(Vector2(1.0f, 1.0f));
}

/// One start of the program per test, in a home of its own, against a stand-in of its own.
class WebAccount : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_FAIL() << "no DISPLAY: this test needs an X display";
        folder = DemoTest::makeRunFolder(std::string("serkala-web-account-") +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder / "home" / "Documents");
        site = std::make_unique<StandIn>("python3", SERKALA_WEBSERVICE_SERVER, SERKALA_WEBSERVICE_SEED_DIR,
                                         (folder / "site.db").string());
        ASSERT_FALSE(site->address().empty()) << "the stand-in did not start";
        previous = DemoTest::enterRunFolder(folder);
        setenv("SERKALA_WEB_SITE", site->address().c_str(), 1);
        root = folder / "home" / "Documents" / "SerkalaCharacterCreationDemo";
    }

    /// Starts the program over a configuration text (none: no file).
    void start(const std::string& configuration = std::string())
    {
        if (!configuration.empty()) {
            fs::create_directories(root / "config");
            const fs::path file = root / "config" / "SerkalaCharacterCreationDemo.config.json";
            std::ofstream(file) << configuration;
            // As an earlier version left it: readable by all.
            fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                      fs::perms::others_read);
        }
        gHeard = new Heard();
        app = new TestApplication();
        DemoTest::startProgram(*app);
        Serkala::ApplicationState::addFactory("CreateCharacter", &createAndKeep);
        desktop = std::make_unique<TestDesktop>(ZylEngine::Platform::getDesktopProvider());
        ZylEngine::Platform::setDesktopProvider(desktop.get());
    }

    void TearDown() override
    {
        if (app) {
            if (desktop)
                ZylEngine::Platform::setDesktopProvider(desktop->inner());
            gCreated.clear();
            // The heard values hold the avatar's texture: they go before the resources.
            gHeard.release();
            app->shutdown();
            delete app;
            app = nullptr;
            // No log line holds a token, whatever the test did.
            const std::string log = readFile(root / "logs" / "SerkalaCharacterCreationDemo.log");
            EXPECT_FALSE(log.empty());
            for (const std::string& secret : {std::string("7f3a9c2e41d8b605"), std::string("c41d8b6057f3a9e2"),
                                              std::string("W:a:b"), std::string("W:a::b"), std::string("Serkala:99")})
                EXPECT_EQ(log.find(secret), std::string::npos) << "the log holds " << secret;
        }
        site.reset();
        DemoTest::leaveRunFolder(folder, previous);
    }

    void frames(int count) { DemoTest::runFrames(*app, count); }
    /// Runs frames until the condition holds (false after a minute).
    bool frameUntil(const std::function<bool()>& condition) { return DemoTest::runFramesUntil(*app, condition, 60.0); }
    ValueMap configFile() const
    {
        ValueMap map;
        ZylEngine::Tools::readValueMapFromJSON(readFile(app->getConfigurationFilePath()), map, true);
        return map;
    }
    std::string storedToken() const
    {
        return ZylEngine::Tools::getValueFromMap(configFile(), "web.link-token", Variant(std::string())).getAsString();
    }
    LinkWebAccountWindow& linkWindow() const { return *app->getLinkWebAccountWindow(); }
    ZylGUI::Window* activeWindow() const { return app->getDefaultGui().getActiveWindow(); }
    /// Pastes the text (none: an empty clipboard) into the linking window.
    void paste(const std::optional<std::string>& text)
    {
        desktop->clipboard = text;
        click(linkWindow().getPasteButton());
    }
    void link(const std::string& token)
    {
        const size_t before = gHeard->count("Application.WebAccount.OnLinked");
        app->setLinkToken(token);
        ASSERT_TRUE(frameUntil([&] { return gHeard->count("Application.WebAccount.OnLinked") > before; }));
    }

    /// A new character saved through the creation window's last step.
    RefPointer<Serkala::SimulationObjectInstance> saveNewCharacter(const std::string& name)
    {
        // The menu window holds the registered widgets.
        click(findButton(MainMenuState::getMenuRegistry().at(1010).front()->getWindow(), "Create New"));
        frames(1);
        if (gCreated.empty()) {
            ADD_FAILURE() << "no creation state";
            return {};
        }
        CreateCharacterState* state = gCreated.back().get();
        RefPointer<Serkala::SimulationObjectInstance> character(state->getCharacter());
        character->setValueClient("character.name", Variant(name), nullptr);
        for (int i = 0; i < 10; ++i)
            click(state->getCreationWindow()->getNextButton());
        return character;
    }

    fs::path folder, previous, root;
    std::unique_ptr<StandIn> site;
    std::unique_ptr<TestDesktop> desktop;
    TestApplication* app = nullptr;
};

TEST_F(WebAccount, WithoutATokenStartUpAnnouncesUnlinkedAndAsksNothing)
{
    start();
    // Heard during start-up, before any frame.
    EXPECT_EQ(gHeard->count("Application.WebAccount.OnUnlinked"), 1u);
    EXPECT_EQ(gHeard->count("Application.WebAccount.OnLinked"), 0u);
    frames(30);
    EXPECT_TRUE(requestsOf(*site, "verify-token").empty());
    EXPECT_FALSE(app->isWebAccountLinked());
    linkWindow().show();
    EXPECT_EQ(linkWindow().getAccountName()->getText(), "Not Linked");
    EXPECT_EQ(linkWindow().getTokenField()->getText(), "");
    click(linkWindow().getCloseButton());
}

TEST_F(WebAccount, AStoredTokenIsCheckedOnceAndBringsNameAndAvatar)
{
    // A token kept in the clear by an earlier version is still read, and sealed at the next change.
    start("{\r\n   \"web\" : {\r\n      \"link-token\" : \"" + TovanToken + "\"\r\n   }\r\n}\r\n");
    struct stat status {};
    ASSERT_EQ(::stat(app->getConfigurationFilePath().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 077, 0u) << "a file holding a token is made its owner's at start-up";
    EXPECT_FALSE(app->isWebAccountLinked()) << "unlinked until the check has finished";
    ASSERT_TRUE(frameUntil([&] { return gHeard->count("Application.WebAccount.OnProfileImageReceived") > 0; }));
    ASSERT_EQ(gHeard->count("Application.WebAccount.OnLinked"), 1u);
    EXPECT_EQ(gHeard->count("Application.WebAccount.OnUnlinked"), 0u);
    const ValueMap& linked = gHeard->messages.front().second;
    EXPECT_TRUE(at(linked, "success").getAsBool());
    EXPECT_EQ(at(linked, "account-id").getAsInteger(), 12);
    EXPECT_EQ(at(linked, "account-name").getAsString(), "Tovan Rell");
    EXPECT_TRUE(app->isWebAccountLinked());
    EXPECT_EQ(app->getWebAccountID(), 12);

    const ValueList verify = requestsOf(*site, "verify-token");
    ASSERT_EQ(verify.size(), 1u);
    std::string target = at(verify[0].getMap(), "target").getAsString();
    std::transform(target.begin(), target.end(), target.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    EXPECT_NE(target.find("&link-token=serkala%3a12%3a7f3a9c2e41d8b605"), std::string::npos) << target;
    const ValueList avatars = requestsOf(*site, "viewavatar");
    ASSERT_EQ(avatars.size(), 1u);
    EXPECT_EQ(at(avatars[0].getMap(), "target").getAsString(), "/viewavatar.php?userid=12");

    ASSERT_NE(app->getProfileImage(), nullptr);
    EXPECT_GT(app->getProfileImage()->getWidth(), 0);
    linkWindow().show();
    EXPECT_EQ(linkWindow().getAccountName()->getText(), "Tovan Rell");
    EXPECT_EQ(linkWindow().getAvatar()->getImage(), app->getProfileImage());
    EXPECT_EQ(linkWindow().getTokenField()->getText(), std::string(TovanToken.size(), '*'));
    // The avatar is drawn: its pixels differ from the window's plain background beside it. A
    // picture of the screen is kept for a person.
    frames(3);
    const std::string png = readFile(DemoTest::saveScreen("demo-link-account.png"));
    ZylGraphics::Image screen;
    screen.read(ZylEngine::IO::MemoryStream(png.data(), long(png.size())), "png");
    const ZylGUI::Rectangle avatar = linkWindow().getAvatar()->getScreenRectangle();
    auto pixel = [&](float x, float y) {
        const unsigned char* p = screen.getPixelBytes(int(x), int(y));
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    const auto inside = pixel(avatar.getCenter().x, avatar.getCenter().y);
    const auto beside = pixel(avatar.left - 4.0f, avatar.getCenter().y);
    EXPECT_GT(std::abs(inside[0] - beside[0]) + std::abs(inside[1] - beside[1]) + std::abs(inside[2] - beside[2]), 40);
    click(linkWindow().getCloseButton());

    // The next change of any setting stores the token sealed, in a file for its owner only.
    EXPECT_EQ(storedToken(), TovanToken);
    app->setShadowsEnabled(false);
    EXPECT_TRUE(LinkToken::isProtected(storedToken()));
    EXPECT_EQ(readFile(app->getConfigurationFilePath()).find("7f3a9c2e41d8b605"), std::string::npos);
    ASSERT_EQ(::stat(app->getConfigurationFilePath().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 077, 0u);
    EXPECT_EQ(app->getLinkToken(), TovanToken);

    // A key that no longer fits: the sealed token counts as none.
    fs::remove(LinkToken::keyFilePath());
    EXPECT_EQ(app->getLinkToken(), "");
}

TEST_F(WebAccount, ARejectedTokenLeavesTheAccountNotLinked)
{
    start();
    ASSERT_TRUE(fs::exists(root / "config"));
    const size_t before = gHeard->count("Application.WebAccount.OnUnlinked");
    linkWindow().show();
    paste(std::string("Serkala:99:nope"));
    EXPECT_EQ(app->getLinkToken(), "Serkala:99:nope") << "a well-formed token is stored before it is checked";
    ASSERT_TRUE(frameUntil([&] { return gHeard->count("Application.WebAccount.OnUnlinked") > before; }));
    EXPECT_EQ(gHeard->count("Application.WebAccount.OnLinked"), 0u);
    EXPECT_EQ(linkWindow().getAccountName()->getText(), "Not Linked");
    EXPECT_EQ(linkWindow().getAccountName()->getColor(), ZylEngine::Math::Color(1.0f, 0.5f, 0.5f, 1.0f));
    EXPECT_EQ(app->getLinkToken(), "Serkala:99:nope") << "the rejected token stays stored";
    EXPECT_EQ(requestsOf(*site, "viewavatar").size(), 0u);

    // A success without the account's id and name is no link either.
    site->control(R"({"action": "answer", "query": "verify-token", "json": {"success": true}})");
    const size_t again = gHeard->count("Application.WebAccount.OnUnlinked");
    app->verifyLinkToken();
    ASSERT_TRUE(frameUntil([&] { return gHeard->count("Application.WebAccount.OnUnlinked") > again; }));
    EXPECT_EQ(gHeard->count("Application.WebAccount.OnLinked"), 0u);
    EXPECT_FALSE(app->isWebAccountLinked());
    click(linkWindow().getCloseButton());
}

TEST_F(WebAccount, PastedTokensAreCheckedAgainstTheMarkerAndStoredSealed)
{
    start();
    app->setConfigurationOption("web.token-marker", Variant(std::string("W")));
    linkWindow().show();
    const struct {
        std::optional<std::string> clipboard;
        bool stored;
    } table[] = {
        {std::string("W:a:b"), true},
        {std::string("W:a::b"), true},
        {std::string("W:a"), false},
        {std::string("W:a:b:c"), false},
        {std::string("w:a:b"), false},
        {std::string("W:a:b c"), false},
        {std::string("W:a:") + std::string(300, 'b'), false},
        {std::nullopt, false},
    };
    std::string expected = "W:0:0";
    app->setLinkToken(expected);
    for (const auto& row : table) {
        const std::string what = row.clipboard ? *row.clipboard : "(no text)";
        paste(row.clipboard);
        if (row.stored)
            expected = *row.clipboard;
        EXPECT_EQ(app->getLinkToken(), expected) << what;
        EXPECT_EQ(linkWindow().getTokenField()->getText(), std::string(row.clipboard ? row.clipboard->size() : 0, '*'))
            << what << ": the field shows the pasted text masked";
        // The file holds the sealed form only.
        const std::string stored = storedToken();
        EXPECT_TRUE(LinkToken::isProtected(stored)) << what;
        EXPECT_EQ(readFile(app->getConfigurationFilePath()).find(expected), std::string::npos) << what;
    }

    // Linked, then Clear: "Not Linked" at once, the avatar gone, nothing stored.
    link(MirelaToken);
    ASSERT_TRUE(frameUntil([&] { return gHeard->count("Application.WebAccount.OnProfileImageReceived") > 0; }));
    EXPECT_EQ(linkWindow().getAccountName()->getText(), "Mirela Voss");
    EXPECT_NE(linkWindow().getAvatar()->getImage(), nullptr);
    click(linkWindow().getClearButton());
    EXPECT_EQ(linkWindow().getAccountName()->getText(), "Not Linked");
    EXPECT_EQ(linkWindow().getAvatar()->getImage(), nullptr);
    EXPECT_EQ(linkWindow().getTokenField()->getText(), "");
    EXPECT_FALSE(app->isWebAccountLinked());
    EXPECT_EQ(storedToken(), "");
    click(linkWindow().getCloseButton());
}

// The check of a token and the avatar's download are replies of their own and may arrive in
// any order with the user's later steps: each task below is answered by the stand-in first and
// handed to the program (its cleanup, as the pool does on the main thread) only after the step
// that made it stale.
TEST_F(WebAccount, LateAnswersForAReplacedTokenOrAClearedAccountChangeNothing)
{
    start();
    linkWindow().show();
    SettingsWindow* settings = app->getSettingsWindow();
    ASSERT_NE(settings, nullptr);

    // A rejected token's check, answered after the account linked in its place.
    RefPointer<VerifyTokenTask> replaced(new VerifyTokenTask("Serkala:99:0000000000000000"));
    replaced->run();
    ASSERT_FALSE(replaced->getSuccess());
    link(MirelaToken);
    ASSERT_TRUE(frameUntil([&] { return gHeard->count("Application.WebAccount.OnProfileImageReceived") > 0; }));
    replaced->cleanup();
    EXPECT_TRUE(app->isWebAccountLinked());
    EXPECT_EQ(linkWindow().getAccountName()->getText(), "Mirela Voss");
    EXPECT_NE(linkWindow().getAvatar()->getImage(), nullptr);

    // Mirela's avatar, downloaded again and answered after Clear: no face over "Not Linked".
    RefPointer<DownloadImageTask> late(new DownloadImageTask(app->getProfileImage(),
                                                             avatarAddress(site->address(), app->getWebAccountID()),
                                                             "Application.WebAccount.OnProfileImageReceived", ValueMap()));
    late->run();
    ASSERT_TRUE(late->getSuccess());
    click(linkWindow().getClearButton());
    ASSERT_FALSE(app->isWebAccountLinked());
    // The settings, opened again after Clear, show no account either.
    settings->show();
    ASSERT_EQ(settings->getAccountImage()->getImage(), nullptr);
    late->cleanup();
    EXPECT_EQ(linkWindow().getAccountName()->getText(), "Not Linked");
    EXPECT_EQ(linkWindow().getAvatar()->getImage(), nullptr);
    EXPECT_EQ(settings->getAccountNameText()->getText(), "Not Linked");
    EXPECT_EQ(settings->getAccountImage()->getImage(), nullptr);
    click(settings->getCloseButton());

    // Mirela's check, answered after Clear, links nothing again.
    RefPointer<VerifyTokenTask> cleared(new VerifyTokenTask(MirelaToken));
    cleared->run();
    ASSERT_TRUE(cleared->getSuccess());
    cleared->cleanup();
    EXPECT_FALSE(app->isWebAccountLinked());
    EXPECT_EQ(linkWindow().getAccountName()->getText(), "Not Linked");
    click(linkWindow().getCloseButton());
}

/// The upload request's record: the address's order, the form fields and the files.
void checkUpload(const ValueMap& record, const std::string& characterFile)
{
    EXPECT_EQ(at(record, "method").getAsString(), "POST");
    std::vector<std::string> names;
    for (const Variant& pair : at(record, "parameters").getList())
        names.push_back(pair.getList().at(0).getAsString());
    EXPECT_EQ(names, (std::vector<std::string>{"application-id", "api-version", "link-token", "query"}));
    const ValueMap& form = at(record, "form").getMap();
    EXPECT_EQ(form.size(), 14u);
    EXPECT_EQ(at(form, "favorite-color").getAsString(), "BF00FF");
    EXPECT_EQ(at(form, "name").getAsString(), "Ysra");
    EXPECT_EQ(at(form, "fathers-name").getAsString(), "");
    EXPECT_EQ(at(form, "application-name").getAsString(), "Serkala Character Creation Demo");
    EXPECT_EQ(at(form, "character-version").getAsString(), "1");
    const ValueMap& files = at(record, "files").getMap();
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(at(at(files, "character-data").getMap(), "text").getAsString(), characterFile);
    EXPECT_EQ(at(at(files, "character-data").getMap(), "size").getAsInteger(), int(characterFile.size()));
    const struct {
        const char* part;
        int width, height;
    } pictures[] = {{"thumbnail-image", 256, 256}, {"character-image", 512, 1024}};
    for (const auto& picture : pictures) {
        const ValueMap image = at(at(files, picture.part).getMap(), "image").getMap();
        EXPECT_EQ(at(image, "format").getAsString(), "jpeg") << picture.part;
        EXPECT_EQ(at(image, "width").getAsInteger(), picture.width) << picture.part;
        EXPECT_EQ(at(image, "height").getAsInteger(), picture.height) << picture.part;
    }
}

/// The thumbnail the site holds for its newest character, fetched as the gallery fetches it.
std::string newestThumbnail(const StandIn& site)
{
    ValueMap list;
    ZylNetworking::WebServiceConnection::getVars(list, site.api("list-new-characters"), 80);
    const ValueMap& newest = at(list, "characters").getList().at(0).getMap();
    ZylEngine::IO::MemoryStream bytes;
    ZylNetworking::WebServiceConnection::getStream(
        bytes, site.api("get-character-thumbnail") + "&user-id=" + std::to_string(at(newest, "user-id").getAsInteger()) +
                   "&character-id=" + std::to_string(at(newest, "character-id").getAsInteger()),
        80);
    return std::string(bytes.getData(), size_t(bytes.getSize()));
}

/// The mean colour of the picture's pixels that differ from its top left corner by more than
/// 0.3 (its figure), and their share of the picture.
std::pair<std::array<float, 3>, float> figureColour(const DemoTest::OutsidePicture& picture)
{
    const uint8_t* corner = picture.at(0, 0);
    const uint8_t backdrop[3] = {corner[0], corner[1], corner[2]};
    std::array<double, 3> sum{};
    int count = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (picture.distance(x, y, backdrop) > 0.3f) {
                for (int c = 0; c < 3; ++c)
                    sum[size_t(c)] += picture.at(x, y)[c] / 255.0;
                ++count;
            }
    std::array<float, 3> mean{};
    for (int c = 0; c < 3; ++c)
        mean[size_t(c)] = count ? float(sum[size_t(c)] / count) : 0.0f;
    return {mean, float(count) / float(std::max(1, picture.width * picture.height))};
}

TEST_F(WebAccount, ANewSaveOffersSharingAndLinkingFirstWhenUnlinked)
{
    start();
    const fs::path file = root / "characters" / "v1" / "Ysra.character.json";

    // Unlinked: the link question, its linking window, a pasted token, Close, then the share question.
    RefPointer<Serkala::SimulationObjectInstance> character = saveNewCharacter("Ysra");
    ASSERT_TRUE(fs::exists(file));
    // The character's view comes in the next frame; the question stays above it.
    frames(3);
    const std::vector<ZylGUI::Window*> order = app->getDefaultGui().getWindowOrder();
    ASSERT_FALSE(order.empty());
    ZylGUI::Window* question = order.back();
    EXPECT_TRUE(question->getModal());
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->getText(), "Link Serkala Online Account");
    click(findButton(question, "Yes"));
    ASSERT_TRUE(linkWindow().getWindow()->getVisible());
    EXPECT_EQ(linkWindow().getWaitingCharacter(), character.get());
    const size_t linkedBefore = gHeard->count("Application.WebAccount.OnLinked");
    paste(TovanToken);
    ASSERT_TRUE(frameUntil([&] { return gHeard->count("Application.WebAccount.OnLinked") > linkedBefore; }));
    click(linkWindow().getCloseButton());
    question = activeWindow();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->getText(), "Share Character");
    EXPECT_EQ(linkWindow().getWaitingCharacter(), nullptr);

    // Yes: one multipart POST with the file's text and both pictures.
    click(findButton(question, "Yes"));
    ASSERT_TRUE(frameUntil([&] { return !requestsOf(*site, "upload-character").empty(); }));
    frames(5);
    const ValueList uploads = requestsOf(*site, "upload-character");
    ASSERT_EQ(uploads.size(), 1u);
    checkUpload(uploads[0].getMap(), readFile(file));
    // The thumbnail the site keeps, read by libjpeg: a picture with no alpha, whose figure has
    // the colours of the thumbnail saved beside the file (the two are turned a little apart).
    const DemoTest::OutsidePicture shared = DemoTest::decodeJpeg(newestThumbnail(*site));
    ASSERT_EQ(shared.error, "");
    EXPECT_EQ(shared.channels, 3);
    const DemoTest::OutsidePicture saved =
        DemoTest::decodePng(readFile(root / "characters" / "v1" / "Ysra_Thumbnail.png"));
    ASSERT_EQ(saved.error, "");
    const auto [sharedFigure, sharedShare] = figureColour(shared);
    const auto [savedFigure, savedShare] = figureColour(saved);
    EXPECT_GE(sharedShare, 0.1f) << "the figure covers at least a tenth of the shared picture";
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(sharedFigure[size_t(c)], savedFigure[size_t(c)], 0.05f) << "channel " << c;

    // A failed upload shows the site's message. The upload works on a clone: the character's
    // own values stay as they were.
    site->control(R"({"action": "fault", "query": "upload-character", "fault": "error", "code": 507,)"
                  R"( "message": "The gallery is full today."})");
    character->setValue("compositor.clothes-enabled", Variant(false));
    app->promptShareCharacter(character.get());
    click(findButton(activeWindow(), "Yes"));
    ASSERT_TRUE(frameUntil([&] {
        return activeWindow() && activeWindow()->getText() == "Share Character" && findButton(activeWindow(), "OK");
    }));
    bool shown = false;
    for (const auto& child : activeWindow()->getRoot()->getChildren())
        shown = shown || child->getText().find("The gallery is full today.") != std::string::npos;
    EXPECT_TRUE(shown) << "the site's message is in the window";
    EXPECT_FALSE(character->getValue("compositor.clothes-enabled").getAsBool());
    click(findButton(activeWindow(), "OK"));

    // A failed unshare answers "success" false with the site's message and shows it.
    app->unshareCharacter(999999, "Test.Unshared", ValueMap{{"row", Variant(3)}});
    ASSERT_TRUE(frameUntil([&] { return gHeard->count("Test.Unshared") > 0; }));
    const ValueMap& unshared = gHeard->messages.back().second;
    EXPECT_FALSE(at(unshared, "success").getAsBool());
    EXPECT_EQ(at(unshared, "row").getAsInteger(), 3);
    EXPECT_EQ(at(unshared, "message").getAsString(), "No such character.");
    ASSERT_NE(activeWindow(), nullptr);
    EXPECT_EQ(activeWindow()->getText(), "Unshare Character");
    click(findButton(activeWindow(), "OK"));
}

// The share renders the thumbnail and the full picture off screen: a size chosen afterwards is
// taken (the device resets), with no window telling of a size kept, as after the save's own
// thumbnail.
TEST_F(WebAccount, ASizeChosenAfterASaveAndAfterAShareIsTaken)
{
    start();
    link(MirelaToken);
    saveNewCharacter("Ysra");
    // The creation state and its character go, as in the program once the state is popped.
    gCreated.clear();
    frames(3);
    ASSERT_FALSE(app->getDefaultGui().getWindowOrder().empty());
    ZylGUI::Window* question = app->getDefaultGui().getWindowOrder().back();
    ASSERT_EQ(question->getText(), "Share Character");
    auto noSizeKept = [&] {
        for (ZylGUI::Window* window : app->getDefaultGui().getWindowOrder())
            if (window->getVisible() && window->getText() == "Window Resolution")
                return false;
        return true;
    };
    EXPECT_TRUE(DemoTest::resizeWindow(*app, Vector2(1000.0f, 700.0f))) << "after the save";
    EXPECT_TRUE(noSizeKept());
    click(findButton(question, "Yes"));
    ASSERT_TRUE(frameUntil([&] { return !requestsOf(*site, "upload-character").empty(); }));
    frames(5);
    for (const Vector2& size : {Vector2(1260.0f, 660.0f), Vector2(1100.0f, 800.0f), Vector2(1000.0f, 700.0f)}) {
        SCOPED_TRACE(std::to_string(int(size.x)) + " x " + std::to_string(int(size.y)));
        EXPECT_TRUE(DemoTest::resizeWindow(*app, size)) << "after the share";
        EXPECT_TRUE(noSizeKept());
        frames(2);
    }
}

TEST_F(WebAccount, SharingWhileLinkedAsksOnceAndNoOnlyEndsIt)
{
    start();
    link(MirelaToken);
    RefPointer<Serkala::SimulationObjectInstance> character = saveNewCharacter("Ysra");
    ZylGUI::Window* question = activeWindow();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->getText(), "Share Character");
    click(findButton(question, "No"));
    frames(10);
    EXPECT_TRUE(requestsOf(*site, "upload-character").empty());

    // Unlinked between the question and the answer: no upload.
    app->promptShareCharacter(character.get());
    question = activeWindow();
    app->clearLinkToken();
    click(findButton(question, "Yes"));
    frames(10);
    EXPECT_TRUE(requestsOf(*site, "upload-character").empty());

    // The link question's No ends the flow without the linking window.
    app->promptShareCharacter(character.get());
    question = activeWindow();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->getText(), "Link Serkala Online Account");
    click(findButton(question, "No"));
    EXPECT_FALSE(linkWindow().getWindow()->getVisible());
}

} // namespace
