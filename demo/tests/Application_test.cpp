// The program's application object started in-process (real window under the test's display,
// the Direct3D 9 renderer on OpenGL, OpenAL's null driver, the built archive) in a temporary
// home: settings on the real file, the main menu, the creation state with its windows, the save
// flow with its files, and the character pictures.
#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Serkala/SimulationObjectInstance.h"
#include "SerkalaCharacterDemo/AboutWindow.h"
#include "SerkalaCharacterDemo/CharacterFile.h"
#include "SerkalaCharacterDemo/CreateCharacterState.h"
#include "SerkalaCharacterDemo/LinkWebAccountWindow.h"
#include "SerkalaCharacterDemo/MainMenuState.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "SerkalaCharacterDemo/SettingsWindow.h"
#include "ZylAudio/AudioService.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/FileStream.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Services/ThreadPool.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "ZylGUI/GuiManager.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Render/RenderQueue.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylWindow/Window.h"
#include "support/ProgramHarness.h"

namespace {

namespace fs = std::filesystem;
using namespace SerkalaCharacterDemo;
using ZylEngine::Math::Color;
using ZylEngine::Math::Vector2;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;
using DemoTest::findButton;
using DemoTest::readFile;

/// The program with its protected steps reachable.
class TestApplication : public SerkalaCharacterDemo::SerkalaCharacterDemo {
public:
    using SerkalaCharacterDemo::SerkalaCharacterDemo::onWindowResized;
};

/// The creation states made by the menu's "Create New", kept for the test to reach.
std::vector<RefPointer<CreateCharacterState>> gCreated;
Serkala::ApplicationState* createAndKeep(const ValueMap& values)
{
    auto* state = new CreateCharacterState(values);
    gCreated.emplace_back(state);
    return state;
}

ino_t inodeOf(const fs::path& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

void click(ZylGUI::Widget* button)
{
    ASSERT_NE(button, nullptr);
    button->onClicked(Vector2(1.0f, 1.0f));
}

float hueOf(const Color& c)
{
    const float maxc = std::max({c.r, c.g, c.b}), minc = std::min({c.r, c.g, c.b});
    if (maxc - minc < 1e-4f)
        return 0.0f;
    float h = 0.0f;
    if (maxc == c.r)
        h = std::fmod((c.g - c.b) / (maxc - minc), 6.0f);
    else if (maxc == c.g)
        h = (c.b - c.r) / (maxc - minc) + 2.0f;
    else
        h = (c.r - c.g) / (maxc - minc) + 4.0f;
    h *= 60.0f;
    return h < 0.0f ? h + 360.0f : h;
}

Color pixelAt(const ZylGraphics::Image& image, int x, int y)
{
    const unsigned char* p = image.getPixelBytes(x, y);
    const bool bgra = image.getFormat() == ZylGraphics::PixelFormat::BGRA8 || image.getFormat() == ZylGraphics::PixelFormat::ARGB8;
    return bgra ? Color(p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f, 1.0f) : Color(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1.0f);
}

class Application : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!std::getenv("DISPLAY"))
            return;
        folder = DemoTest::makeRunFolder("serkala-demo-app");
        previous = DemoTest::enterRunFolder(folder);
        app = new TestApplication();
        DemoTest::startProgram(*app);
        Serkala::ApplicationState::addFactory("CreateCharacter", &createAndKeep);
        root = app->getSaveGameDataLocation();
    }
    static void TearDownTestSuite()
    {
        if (!app)
            return;
        gCreated.clear();
        app->shutdown();
        delete app;
        app = nullptr;
        DemoTest::leaveRunFolder(folder, previous);
    }
    void SetUp() override
    {
        if (!app)
            GTEST_FAIL() << "no DISPLAY: this test needs an X display";
    }

    static fs::path configPath() { return app->getConfigurationFilePath(); }
    static ValueMap configFile()
    {
        ValueMap map;
        ZylEngine::Tools::readValueMapFromJSON(readFile(configPath()), map, true);
        return map;
    }
    static void frames(int count) { DemoTest::runFrames(*app, count); }
    static CreateCharacterState* createNew()
    {
        const size_t before = gCreated.size();
        try {
            click(findButton(menu(), "Create New"));
        } catch (const ZylEngine::Exception& e) {
            ADD_FAILURE() << e.getMessage();
            return nullptr;
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            return nullptr;
        }
        frames(1);
        return gCreated.size() == before + 1 ? gCreated.back().get() : nullptr;
    }
    static ZylGUI::Window* menu()
    {
        // The menu window holds the registered widgets.
        ZylGUI::Widget* quit = MainMenuState::getMenuRegistry().at(1010).front().get();
        return quit->getWindow();
    }
    static ZylGUI::GuiManager& gui() { return app->getDefaultGui(); }
    /// Clicks "Done" of the visible view; true when a visible window showed the name.
    static bool leaveView(const std::string& name)
    {
        ZylGUI::Widget* done = nullptr;
        bool named = false;
        for (ZylGUI::Window* window : gui().getWindowOrder()) {
            if (!window->getVisible())
                continue;
            if (ZylGUI::Widget* button = findButton(window, "Done"))
                done = button;
            for (const auto& child : window->getRoot()->getChildren())
                named = named || (child->getClassName() == "TextWidget" && child->getText() == name);
        }
        click(done);
        return named;
    }

    static inline TestApplication* app = nullptr;
    static inline fs::path folder, previous, root;
};

TEST_F(Application, SettingsAreReadWithDefaultsAndEachSetterRewritesTheFileOnce)
{
    bool automatic = false;
    Vector2 size(1.0f, 2.0f);
    app->getWindowedResolution(automatic, size);
    EXPECT_TRUE(automatic);
    EXPECT_TRUE(app->getMusicEnabled());
    EXPECT_TRUE(app->getShadowsEnabled());
    EXPECT_TRUE(app->getBloomEnabled());
    EXPECT_FALSE(app->getBloomIncludeUI());
    EXPECT_EQ(app->getBackdropScene(), "FancyBackdropScene");
    EXPECT_EQ(app->getLinkToken(), "");

    const struct {
        const char* what;
        std::function<void()> set;
        std::function<void(const ValueMap&)> check;
    } setters[] = {
        {"resolution", [] { app->setWindowedResolution(false, Vector2(800.0f, 600.0f)); },
         [](const ValueMap& file) {
             EXPECT_EQ(ZylEngine::Tools::getValueFromMap(file, "graphics.windowed-resolution").getAsVector2(),
                       Vector2(800.0f, 600.0f));
         }},
        {"automatic", [] { app->setWindowedResolution(true, Vector2()); },
         [](const ValueMap& file) {
             EXPECT_EQ(ZylEngine::Tools::getValueFromMap(file, "graphics.windowed-resolution", Variant()).getType(),
                       Variant::ValueType::None);
         }},
        {"strong bloom", [] { app->setBloom(true, false, true); },
         [](const ValueMap& file) {
             auto value = [&](const char* key) {
                 return ZylEngine::Tools::getValueFromMap(file, std::string("graphics.post-effects.bloom.") + key).getAsFloat();
             };
             EXPECT_FLOAT_EQ(value("strength"), 0.5f);
             EXPECT_FLOAT_EQ(value("brightness"), 1.25f);
             EXPECT_FLOAT_EQ(value("contrast"), 1.1f);
             EXPECT_FLOAT_EQ(value("viberance"), 1.1f);
             EXPECT_TRUE(ZylEngine::Tools::getValueFromMap(file, "graphics.post-effects.bloom.enabled").getAsBool());
         }},
        {"no bloom", [] { app->setBloom(false, false, false); },
         [](const ValueMap& file) {
             EXPECT_FALSE(ZylEngine::Tools::getValueFromMap(file, "graphics.post-effects.bloom.enabled").getAsBool());
             EXPECT_FLOAT_EQ(ZylEngine::Tools::getValueFromMap(file, "graphics.post-effects.bloom.strength").getAsFloat(), 0.3f);
         }},
        {"shadows", [] { app->setShadowsEnabled(false); },
         [](const ValueMap& file) {
             EXPECT_FALSE(ZylEngine::Tools::getValueFromMap(file, "graphics.shadows-enabled").getAsBool());
         }},
        {"music", [] { app->setMusicEnabled(false); },
         [](const ValueMap& file) {
             EXPECT_FALSE(ZylEngine::Tools::getValueFromMap(file, "audio.music-enabled").getAsBool());
         }},
        {"token", [] { app->setLinkToken("abc"); },
         [](const ValueMap& file) {
             // Kept sealed, never in the clear.
             const std::string stored = ZylEngine::Tools::getValueFromMap(file, "web.link-token").getAsString();
             EXPECT_EQ(stored.rfind("protected:1:", 0), 0u) << stored;
             EXPECT_EQ(app->getLinkToken(), "abc");
             struct stat status {};
             ASSERT_EQ(::stat(configPath().c_str(), &status), 0);
             EXPECT_EQ(status.st_mode & 077, 0u) << "a file with a credential is for its owner only";
         }},
        {"backdrop", [] { app->setBackdropScene("SimpleBackdropScene"); },
         [](const ValueMap& file) {
             EXPECT_EQ(ZylEngine::Tools::getValueFromMap(file, "backdrop.scene-id").getAsString(), "SimpleBackdropScene");
         }},
    };
    for (const auto& setter : setters) {
        const ino_t before = inodeOf(configPath());
        setter.set();
        EXPECT_NE(inodeOf(configPath()), before) << setter.what << ": the file was not written anew";
        setter.check(configFile());
    }
    app->clearLinkToken();
    app->setShadowsEnabled(true);
    app->setBloom(true, false, false);
}

TEST_F(Application, ASettingThatCannotBeSavedHoldsAndNamesTheFileAndTheReason)
{
    SettingsWindow* settings = app->getSettingsWindow();
    ASSERT_NE(settings, nullptr);
    settings->show();
    app->setMusicEnabled(true);
    app->setBackdropScene("FancyBackdropScene");
    app->setBloom(true, false, false);
    app->setShadowsEnabled(true);
    const std::string stored = readFile(configPath());
    // A full disk: the configuration's temporary file is the full device, so every write of it
    // fails with ENOSPC (the failed write removes the link, so each case lays it anew).
    const fs::path temporary = configPath().string() + ".tmp";
    const struct {
        const char* what;
        ZylGUI::SelectWidget* select;
        std::function<bool()> applied;
    } cases[] = {
        {"music", settings->getMusicSelect(), [] { return !app->getMusicEnabled(); }},
        {"backdrop", settings->getBackgroundSelect(), [] { return app->getBackdropScene() == "SimpleBackdropScene"; }},
        {"bloom", settings->getPostEffectsSelect(), [] { return !app->getBloomEnabled(); }},
        {"shadows", settings->getShadowsSelect(), [] { return !app->getShadowsEnabled(); }},
    };
    for (const auto& c : cases) {
        fs::remove(temporary);
        fs::create_symlink("/dev/full", temporary);
        try {
            c.select->setSelected(0, true);
        } catch (const ZylEngine::Exception& e) {
            ADD_FAILURE() << c.what << ": " << e.getMessage();
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.what << ": " << e.what();
        }
        EXPECT_TRUE(c.applied()) << c.what << ": the change holds while the program runs";
        ZylGUI::Window* message = gui().getActiveWindow();
        ASSERT_NE(message, nullptr) << c.what;
        EXPECT_EQ(message->getText(), "Settings Not Saved") << c.what;
        std::string text;
        for (const auto& child : message->getRoot()->getChildren())
            if (child->getClassName() == "TextWidget")
                text += child->getText();
        EXPECT_NE(text.find(configPath().string()), std::string::npos) << c.what << ": " << text;
        EXPECT_NE(text.find(std::strerror(ENOSPC)), std::string::npos) << c.what << ": " << text;
        click(findButton(message, "OK"));
        frames(1);
        EXPECT_EQ(readFile(configPath()), stored) << c.what << ": the stored settings stay as they were";
    }
    fs::remove(temporary);
    app->setMusicEnabled(true);
    app->setBackdropScene("FancyBackdropScene");
    app->setBloom(true, false, false);
    app->setShadowsEnabled(true);
    settings->onClosePressed(nullptr, ZylGUI::ValueList());
}

TEST_F(Application, TheIconIsTheArchivePictureInWindowPixels)
{
    const auto* icon = static_cast<const ZylWindow::IconImage*>(app->getApplicationIcon());
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(app->getApplicationIcon(), icon) << "read once";
    ASSERT_EQ(icon->width, 64);
    ASSERT_EQ(icon->height, 64);
    ASSERT_EQ(icon->bgra.size(), 64u * 64u * 4u);
    // A crest on a clear ground: the corner is transparent, the middle opaque and bluer than red.
    EXPECT_EQ(icon->bgra[3], 0);
    const uint8_t* middle = &icon->bgra[(32u * 64u + 32u) * 4u];
    EXPECT_EQ(middle[3], 255);
    EXPECT_GT(middle[0], middle[2]) << "B, G, R order";
}

TEST_F(Application, TheIdleMenuRunsNoMorePoolWorkersThanProcessors)
{
    frames(3);
    auto* pool = dynamic_cast<ZylEngine::Services::ThreadPool*>(app->findService("ThreadPool"));
    ASSERT_NE(pool, nullptr);
    const int processors = ZylEngine::Services::ThreadPool::getCPUCount();
    // The running threads named as the pool's workers, as the system lists them.
    int named = 0;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::string name = readFile(task.path() / "comm");
        while (!name.empty() && name.back() == '\n')
            name.pop_back();
        named += name == ZylEngine::Services::ThreadPool::WorkerThreadName ? 1 : 0;
    }
    EXPECT_EQ(named, pool->getThreadCount());
    EXPECT_GE(named, 1);
    EXPECT_LE(named, processors) << "processors: " << processors;
}

TEST_F(Application, AValueOfTheWrongTypeGivesTheDefault)
{
    app->setConfigurationOption("graphics.shadows-enabled", Variant(ZylEngine::Math::Vector3(1.0f, 2.0f, 3.0f)));
    app->setConfigurationOption("graphics.windowed-resolution", Variant("wide"));
    EXPECT_TRUE(app->getShadowsEnabled());
    bool automatic = false;
    Vector2 size;
    app->getWindowedResolution(automatic, size);
    EXPECT_TRUE(automatic);
    app->clearConfigurationOption("graphics.windowed-resolution");
    app->setShadowsEnabled(true);
}

TEST_F(Application, MusicRestartsTheLastPlaylistAndANewBackdropKeepsTheColour)
{
    auto& audio = dynamic_cast<ZylAudio::AudioService&>(*app->getService("AudioService"));
    app->setMusicEnabled(true);
    app->playBackgroundPlaylist("audio/playlists/createcharacter.album", 2.0f);
    app->setMusicEnabled(false);
    app->playBackgroundPlaylist("audio/playlists/login.album", 2.0f);
    EXPECT_EQ(audio.getMixer()->getPlaylistName(), "audio/playlists/createcharacter.album")
        << "a playlist asked for while music is off only is remembered";
    app->setMusicEnabled(true);
    EXPECT_EQ(audio.getMixer()->getPlaylistName(), "audio/playlists/login.album");

    ASSERT_NE(app->getCurentBackdropScene(), nullptr);
    const Color heading(0.2f, 0.6f, 0.1f, 1.0f);
    app->getCurentBackdropScene()->setBackgroundColor(heading, 1.5f);
    Serkala::SerkalaBackdropScene* old = app->getCurentBackdropScene();
    app->setBackdropScene(app->getBackdropScene() == "FancyBackdropScene" ? "SimpleBackdropScene" : "FancyBackdropScene");
    ASSERT_NE(app->getCurentBackdropScene(), nullptr);
    EXPECT_NE(app->getCurentBackdropScene(), old);
    EXPECT_EQ(app->getCurentBackdropScene()->getBackgroundTargetColor(), heading);
    app->setBackdropScene("FancyBackdropScene");
}

TEST_F(Application, TheMenuColumnStacksUpFromNinetyPixelsAboveTheBottom)
{
    ZylGUI::Window* window = menu();
    ASSERT_NE(window, nullptr);
    std::vector<ZylGUI::Widget*> column;
    for (const auto& child : window->getRoot()->getChildren())
        column.push_back(child.get());
    std::sort(column.begin(), column.end(),
              [](ZylGUI::Widget* a, ZylGUI::Widget* b) { return a->getPosition().y < b->getPosition().y; });
    const std::vector<std::string> texts = {"Character", "Create New", "Load", "Community", "View Gallery", "",
                                            "Settings",  "About",      "",     "Quit"};
    ASSERT_EQ(column.size(), texts.size());
    const float clientWidth = window->getClientRectangle().getWidth();
    for (size_t i = 0; i < column.size(); ++i) {
        EXPECT_EQ(column[i]->getText(), texts[i]);
        EXPECT_FLOAT_EQ(column[i]->getPosition().x, clientWidth * 0.5f - 50.0f);
        if (i > 0) {
            EXPECT_FLOAT_EQ(column[i]->getPosition().y, column[i - 1]->getPosition().y + column[i - 1]->getSize().y + 5.0f)
                << texts[i];
        }
    }
    EXPECT_FLOAT_EQ(column.back()->getPosition().y + column.back()->getSize().y,
                    window->getClientRectangle().getHeight() - 90.0f);
    EXPECT_FLOAT_EQ(column[5]->getSize().y, 10.0f);
}

TEST_F(Application, ResizesLayTheMenuAndTheLogoOut)
{
    SerkalaLogoWindow logo;
    const struct {
        int height;
        Vector2 image;
        std::string font;
        float x;
    } logos[] = {{900, Vector2(300.0f, 240.0f), "Header", 1600.0f - 375.0f},
                 {901, Vector2(500.0f, 400.0f), "Title", 1600.0f - 500.0f}};
    for (const auto& c : logos) {
        logo.onResized(1600, c.height);
        EXPECT_EQ(logo.getImage()->getSize(), c.image) << c.height;
        EXPECT_EQ(logo.getCaption()->getFont(), c.font);
        EXPECT_FLOAT_EQ(logo.getWindow()->getPosition().x, c.x);
        EXPECT_FLOAT_EQ(logo.getCaption()->getPosition().y, c.image.y);
    }
    // No values: laid out for 100 x 100 (the renderer's window follows; it is put back after).
    const ZylGraphics::DisplayMode before = ZylGraphics::Renderer::Get()->getDisplayMode();
    app->runFrame(0.0f);
    dynamic_cast<ZylEngine::Services::MessageService&>(*app->getService("MessageService"))
        .broadcastMessage("Window.OnResized", ValueMap());
    EXPECT_EQ(menu()->getPosition(), Vector2(-200.0f, -50.0f));
    EXPECT_EQ(menu()->getSize(), Vector2(200.0f, 200.0f));
    ValueMap values;
    values["width"] = Variant(int32_t(before.width));
    values["height"] = Variant(int32_t(before.height));
    dynamic_cast<ZylEngine::Services::MessageService&>(*app->getService("MessageService"))
        .broadcastMessage("Window.OnResized", values);
    EXPECT_FLOAT_EQ(menu()->getPosition().x, float(before.width) - 300.0f);
    EXPECT_EQ(ZylGraphics::Renderer::Get()->getDisplayMode().width, before.width);
}

TEST_F(Application, ModalWindowsHideTheMenuAndTheNewsBehindThem)
{
    // Each window over the menu is pictured twice: with every other window drawn, and with none.
    // What lies behind must not show through it, nor be drawn over it.
    auto picture = [](const std::string& name) {
        frames(3);
        ZylGraphics::Image image;
        image.open(DemoTest::saveScreen(name).string());
        return image;
    };
    auto check = [&](ZylGUI::Window* modal, const std::string& name) {
        ASSERT_TRUE(modal->getVisible()) << name;
        ASSERT_TRUE(modal->getModal()) << name;
        const ZylGraphics::Image over = picture("demo-modal-" + name + ".png");
        std::vector<std::pair<ZylGUI::Window*, float>> others;
        for (ZylGUI::Window* window : gui().getWindowOrder())
            if (window != modal && window->getVisible()) {
                others.emplace_back(window, window->getOpacity());
                window->setOpacity(0.0f);
            }
        const ZylGraphics::Image alone = picture("demo-modal-" + name + "-alone.png");
        for (const auto& [window, opacity] : others)
            window->setOpacity(opacity);
        const ZylGUI::Rectangle r = modal->getRectangle();
        int differing = 0;
        for (int y = int(r.top) + 1; y < std::min(int(r.bottom) - 1, over.getHeight()); ++y)
            for (int x = int(r.left) + 1; x < std::min(int(r.right) - 1, over.getWidth()); ++x) {
                const Color p = over.getPixel(x, y), q = alone.getPixel(x, y);
                if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 0.1f)
                    ++differing;
            }
        // A caret blinking in an entry may differ; nothing of the size of a word or a picture.
        EXPECT_LE(differing, 40) << name << ": pixels of the window that show what is behind it";
    };
    ASSERT_NE(menu(), nullptr);
    SettingsWindow* settings = app->getSettingsWindow();
    app->onSettingsPressed(nullptr, ZylGUI::ValueList());
    check(settings->getWindow(), "settings");
    settings->getLinkButton()->onClicked(Vector2(1.0f, 1.0f));
    ASSERT_NE(app->getLinkWebAccountWindow(), nullptr);
    check(app->getLinkWebAccountWindow()->getWindow(), "link-account");
    app->getLinkWebAccountWindow()->getWindow()->hide(false);
    AboutWindow* about = app->getAboutWindow();
    app->onAboutPressed(nullptr, ZylGUI::ValueList());
    for (int tab = 0; tab < 3; ++tab) {
        about->getTabList()->setSelected(tab, true, false);
        check(about->getWindow(), "about-" + std::to_string(tab));
    }
    about->getCloseButton()->onClicked(Vector2(1.0f, 1.0f));
    frames(1);
}

TEST_F(Application, CreateThenCancelTwentyTimesLeavesTheWindowsAsTheyWere)
{
    frames(2);
    const size_t windows = gui().getWindowCount();
    const size_t states = app->getStateManager().getStateCount();
    for (int visit = 0; visit < 20; ++visit) {
        CreateCharacterState* state = createNew();
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(app->getStateManager().getStateCount(), states + 1);
        click(state->getCreationWindow()->getCancelButton());
        EXPECT_EQ(app->getStateManager().getStateCount(), states + 1) << "Cancel pops at the next frame";
        frames(1);
        EXPECT_EQ(app->getStateManager().getStateCount(), states);
        gCreated.clear();
    }
    EXPECT_EQ(gui().getWindowCount(), windows);
    EXPECT_TRUE(CharacterFile::listCharacters(root.string()).empty()) << "Cancel writes nothing";
}

TEST_F(Application, ANewCharacterGetsTheTableValuesAndTheFirstBloodline)
{
    CreateCharacterState* state = createNew();
    ASSERT_NE(state, nullptr);
    Serkala::SimulationObjectInstance* character = state->getCharacter();
    ASSERT_NE(character, nullptr);
    ValueMap map;
    character->writeToValueMap(map);
    EXPECT_EQ(map["instance-id"].getAsString(), "new");
    const struct {
        const char* name;
        Variant value;
    } expected[] = {
        {"metadata.application-name", Variant("Serkala Character Creation Demo")},
        {"metadata.application-version", Variant("0.7.6")},
        {"metadata.character-version", Variant(int32_t(1))},
        {"character.name", Variant("Unnamed")},
        {"character.species", Variant("veskari")},
        {"character.origin", Variant("ostrel")},
        {"character.favorite-color", Variant(Color(0.75f, 0.0f, 1.0f, 1.0f))},
        {"character.personality.social", Variant(0.5f)},
        {"character.disposition.strangers", Variant(0.5f)},
        {"character.personality.feared-food", Variant("nelbi-meat")},
        {"compositor.scale", Variant(ZylEngine::Math::Vector3(0.03f, 0.03f, 0.03f))},
        {"compositor.species", Variant("veskari")},
    };
    for (const auto& e : expected) {
        const Variant value = character->getValue(e.name);
        EXPECT_EQ(value.getType(), e.value.getType()) << e.name;
        EXPECT_EQ(value.getAsString(), e.value.getAsString()) << e.name;
    }
    EXPECT_FLOAT_EQ(character->getValue("character.age").getAsFloat(), 0.25f);
    EXPECT_EQ(character->getValue("compositor.primary-constants").getType(), Variant::ValueType::Map);
    // The preview draws the active character; a picture of the screen is kept for a person.
    EXPECT_TRUE(character->isActiveClient());
    frames(30);
    EXPECT_TRUE(fs::exists(DemoTest::saveScreen("demo-creation.png")));
    click(state->getCreationWindow()->getCancelButton());
    frames(1);
    gCreated.clear();
}

TEST_F(Application, CameraControlsMoveTheTurntableWithinTheirLimits)
{
    CreateCharacterState* state = createNew();
    ASSERT_NE(state, nullptr);
    CreateCharacterCameraControlsWindow* controls = state->getCameraControlsWindow();
    using B = CreateCharacterCameraControlsWindow;
    controls->setHeld(B::Up, true);
    controls->update(nullptr, 2.0f, 1.0f);
    EXPECT_FLOAT_EQ(controls->getHeight(), 1.6f);
    controls->setHeld(B::Up, false);
    controls->setHeld(B::Out, true);
    controls->update(nullptr, 0.5f, 1.0f);
    EXPECT_FLOAT_EQ(controls->getDistance(), -4.0f);
    controls->setHeld(B::Out, false);
    const float yaw = controls->getYaw();
    controls->setHeld(B::Left, true);
    controls->update(nullptr, 0.9f, 1.0f);
    EXPECT_NEAR(controls->getYaw() - yaw, -90.0f * 3.14159265f / 180.0f, 1e-4f);
    controls->setHeld(B::Right, true);
    controls->update(nullptr, 0.5f, 1.0f);
    EXPECT_NEAR(controls->getYaw() - yaw, -90.0f * 3.14159265f / 180.0f, 1e-4f) << "both held cancel out";
    controls->setHeld(B::Left, false);
    controls->setHeld(B::Right, false);
    // Below 1920 x 1080 the box is centred between the creation and statistics windows, inside.
    const ZylGraphics::DisplayMode& mode = ZylGraphics::Renderer::Get()->getDisplayMode();
    ASSERT_LT(mode.width, 1920);
    const float room = float(mode.width) - 405.0f - 505.0f, boxWidth = std::clamp(room, 290.0f, 325.0f);
    EXPECT_EQ(controls->getWindow()->getPosition(),
              Vector2(505.0f + (room - boxWidth) * 0.5f, float(mode.height) - 130.0f));

    // Toggle Clothes flips the value twice back; a save still writes true.
    Serkala::SimulationObjectInstance* character = state->getCharacter();
    const bool first = character->getValue("compositor.clothes-enabled").getAsBool();
    click(controls->getToggleClothesButton());
    EXPECT_EQ(character->getValue("compositor.clothes-enabled").getAsBool(), !first);
    click(controls->getToggleClothesButton());
    EXPECT_EQ(character->getValue("compositor.clothes-enabled").getAsBool(), first);
    click(state->getCreationWindow()->getCancelButton());
    frames(1);
    gCreated.clear();
}

TEST_F(Application, ProgressStripAndCreationStepsFollowEachOther)
{
    CreateCharacterState* state = createNew();
    ASSERT_NE(state, nullptr);
    CreateCharacterProgressWindow* strip = state->getProgressWindow();
    CreateCharacterWindow* window = state->getCreationWindow();

    const struct {
        int step, maxStep;
    } shows[] = {{3, 5}, {2, 0}};
    for (const auto& s : shows) {
        strip->showSteps(s.step, s.maxStep);
        for (int i = 0; i < CreateCharacterProgressWindow::StepCount; ++i) {
            EXPECT_EQ(strip->getLabel(i)->getEnabled(), i <= s.maxStep) << s.step << "," << s.maxStep << " item " << i;
            EXPECT_EQ(strip->getBar(i)->getValue(), i == s.step ? 1.0f : 0.0f);
            EXPECT_EQ(strip->getBar(i)->getBorderVisible(), i <= s.maxStep || i == s.step);
        }
    }
    strip->onResized(1290);
    EXPECT_FLOAT_EQ(strip->getWindow()->getSize().x, 1280.0f);

    for (int i = 0; i < 9; ++i)
        click(window->getNextButton());
    EXPECT_EQ(window->getStep(), 9);
    EXPECT_EQ(window->getNextButton()->getText(), "Save");
    EXPECT_EQ(strip->getCurrentStep(), 9);
    // A click on a reached label goes to its step.
    strip->onStepClicked(strip->getLabel(2), ZylGUI::ValueList());
    EXPECT_EQ(window->getStep(), 2);
    EXPECT_EQ(window->getMaxStep(), 9);
    EXPECT_EQ(strip->getCurrentStep(), 2);
    window->setMaxStep(0);
    window->setStep(1);
    EXPECT_EQ(window->getMaxStep(), 1);
    EXPECT_TRUE(strip->getLabel(1)->getEnabled());
    EXPECT_FALSE(strip->getLabel(2)->getEnabled());
    strip->onStepClicked(strip->getLabel(5), ZylGUI::ValueList());
    EXPECT_EQ(window->getStep(), 1) << "an unreached step takes no click";
    const int builds = window->getPageBuildCount();
    // (A broadcast also reaches the renderer, which answers with a resize of its own.)
    state->onWindowResized("Window.OnResized", ValueMap());
    EXPECT_EQ(window->getPageBuildCount(), builds + 1) << "one rebuild per resize";
    EXPECT_FLOAT_EQ(strip->getWindow()->getSize().x, 90.0f) << "a resize without values is 100 wide";
    click(window->getPreviousButton());
    click(window->getPreviousButton());
    EXPECT_EQ(window->getStep(), 0);
    click(window->getCancelButton());
    frames(1);
    gCreated.clear();
}

TEST_F(Application, SavingWritesTheFileAndThumbnailAndAsksBeforeReplacing)
{
    const fs::path file = root / "characters" / "v1" / "Unnamed.character.json";
    const fs::path thumbnail = root / "characters" / "v1" / "Unnamed_Thumbnail.png";
    fs::remove(file);
    fs::remove(thumbnail);
    const size_t states = app->getStateManager().getStateCount();

    CreateCharacterState* state = createNew();
    ASSERT_NE(state, nullptr);
    RefPointer<Serkala::SimulationObjectInstance> saved(state->getCharacter());
    for (int i = 0; i < 9; ++i)
        click(state->getCreationWindow()->getNextButton());
    click(state->getCreationWindow()->getNextButton());
    ASSERT_TRUE(fs::exists(file));
    ASSERT_TRUE(fs::exists(thumbnail));
    const std::string text = readFile(file);
    // Top-level keys in ascending order.
    size_t at = 0;
    for (const char* key : {"\"instance-id\"", "\"position\"", "\"state\"", "\"template-id\"", "\"values\""}) {
        const size_t found = text.find(key, at);
        ASSERT_NE(found, std::string::npos) << key;
        at = found;
    }
    RefPointer<Serkala::SimulationObjectInstance> back(CharacterFile::read(file.string()));
    EXPECT_TRUE(back->getValue("compositor.clothes-enabled").getAsBool());
    ValueMap savedMap, backMap;
    saved->writeToValueMap(savedMap);
    back->writeToValueMap(backMap);
    std::string savedText, backText;
    ZylEngine::Tools::writeValueMapToJSON(savedMap, savedText, true);
    ZylEngine::Tools::writeValueMapToJSON(backMap, backText, true);
    EXPECT_EQ(backText, savedText);
    EXPECT_EQ(CharacterFile::listCharacters(root.string()), std::vector<std::string>{"Unnamed"});

    // A PNG of 256 x 256: the signature, then the header's width and height (big-endian).
    const std::string png = readFile(thumbnail);
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    auto be32 = [&](size_t at) {
        return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
               (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3]));
    };
    EXPECT_EQ(be32(16), 256u);
    EXPECT_EQ(be32(20), 256u);

    // The next frame pops creation and shows the view.
    frames(1);
    EXPECT_EQ(app->getStateManager().getStateCount(), states + 1);
    // The view names the character and is left by its side panel's "Done".
    EXPECT_TRUE(leaveView("Unnamed da'Quessan"));
    frames(1);
    EXPECT_EQ(app->getStateManager().getStateCount(), states);
    gCreated.clear();

    // The same name again: "No" keeps both files and step 9, "Yes" replaces them.
    const std::string oldText = readFile(file), oldPicture = readFile(thumbnail);
    state = createNew();
    ASSERT_NE(state, nullptr);
    for (int i = 0; i < 9; ++i)
        click(state->getCreationWindow()->getNextButton());
    state->getCharacter()->setValueClient("character.quote", Variant("Again"), nullptr);
    click(state->getCreationWindow()->getNextButton());
    ZylGUI::Window* question = gui().getActiveWindow();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->getText(), "Save Character");
    click(findButton(question, "No"));
    frames(1);
    EXPECT_EQ(readFile(file), oldText);
    EXPECT_EQ(readFile(thumbnail), oldPicture);
    EXPECT_EQ(state->getCreationWindow()->getStep(), 9);
    EXPECT_EQ(app->getStateManager().getStateCount(), states + 1);
    click(state->getCreationWindow()->getNextButton());
    question = gui().getActiveWindow();
    ASSERT_NE(question, nullptr);
    click(findButton(question, "Yes"));
    EXPECT_NE(readFile(file), oldText);
    EXPECT_NE(readFile(file).find("Again"), std::string::npos);
    frames(1);
    EXPECT_TRUE(leaveView("Unnamed da'Quessan"));
    frames(1);
    EXPECT_EQ(app->getStateManager().getStateCount(), states);
    gCreated.clear();
}

TEST_F(Application, AFailedSaveShowsAMessageAndKeepsTheLastStep)
{
    const fs::path characters = root / "characters" / "v1";
    CreateCharacterState* state = createNew();
    ASSERT_NE(state, nullptr);
    for (int i = 0; i < 9; ++i)
        click(state->getCreationWindow()->getNextButton());
    // A folder where the character file would go makes the write fail.
    state->getCharacter()->setValueClient("character.name", Variant("Blocked"), nullptr);
    fs::create_directories(characters / "Blocked.character.json" / "inside");
    const size_t states = app->getStateManager().getStateCount();
    click(state->getCreationWindow()->getNextButton());
    // An existing name asks first; the answer tries the save.
    if (ZylGUI::Widget* yes = findButton(gui().getActiveWindow(), "Yes"))
        click(yes);
    ASSERT_NE(state->getCreationWindow()->getMessageWindow(), nullptr);
    EXPECT_EQ(state->getCreationWindow()->getStep(), 9);
    frames(1);
    EXPECT_EQ(app->getStateManager().getStateCount(), states) << "nothing is pushed or popped";
    fs::remove_all(characters / "Blocked.character.json");
    click(state->getCreationWindow()->getCancelButton());
    frames(1);
    gCreated.clear();
}

TEST_F(Application, PicturesShowTheFigureOverTheFavouriteColour)
{
    RefPointer<Serkala::SimulationObjectInstance> character(
        new Serkala::SimulationObjectInstance("new", "player.simulationobject.json", "default"));
    setNewCharacterValues(*character);
    const Color favourite(0.1f, 0.8f, 0.3f, 1.0f);
    character->setValueClient("character.favorite-color", Variant(favourite), nullptr);
    auto image = [](ZylGraphics::Texture* texture) {
        ZylGraphics::Image picture;
        texture->save(picture);
        return picture;
    };
    auto check = [&](const ZylGraphics::Image& picture, int width, int height) {
        ASSERT_EQ(picture.getWidth(), width);
        ASSERT_EQ(picture.getHeight(), height);
        for (const auto& [x, y] : {std::pair{0, 0}, {width - 1, 0}, {0, height - 1}, {width - 1, height - 1}}) {
            const float hue = hueOf(pixelAt(picture, x, y));
            EXPECT_LT(std::abs(hue - hueOf(favourite)), 10.0f) << x << "," << y << " hue " << hue;
        }
        const Color corner = pixelAt(picture, 0, 0);
        int figure = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const Color c = pixelAt(picture, x, y);
                if (std::abs(c.r - corner.r) + std::abs(c.g - corner.g) + std::abs(c.b - corner.b) > 0.15f)
                    ++figure;
            }
        EXPECT_GE(figure * 10, width * height) << "the figure covers at least a tenth";
    };
    RefPointer<ZylGraphics::Texture> thumbA = app->renderCharacterThumbnail(character.get(), Vector2(256.0f, 256.0f));
    const ZylGraphics::Image a = image(thumbA.get());
    check(a, 256, 256);
    RefPointer<ZylGraphics::Texture> thumbB = app->renderCharacterThumbnail(character.get(), Vector2(256.0f, 256.0f));
    const ZylGraphics::Image b = image(thumbB.get());
    EXPECT_NE(std::memcmp(a.getData(), b.getData(), size_t(256 * 256 * a.getPixelSize())), 0)
        << "each thumbnail turns the figure a little";
    RefPointer<ZylGraphics::Texture> fullA = app->renderCharacterImage(character.get(), Vector2(512.0f, 1024.0f));
    const ZylGraphics::Image c = image(fullA.get());
    check(c, 512, 1024);
    RefPointer<ZylGraphics::Texture> fullB = app->renderCharacterImage(character.get(), Vector2(512.0f, 1024.0f));
    const ZylGraphics::Image d = image(fullB.get());
    EXPECT_EQ(std::memcmp(c.getData(), d.getData(), size_t(512 * 1024 * c.getPixelSize())), 0);
    EXPECT_FALSE(character->isActiveClient()) << "the pictures use clones";
}

} // namespace
