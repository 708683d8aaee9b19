// The Load and view screens in the program's own process (real window under the test's
// display, the renderer plug-in on OpenGL, OpenAL's null driver, the built archive, a temporary
// HOME): the fixture characters listed and previewed, Delete into the desktop trash, the view
// with its camera controls, layout, animation and Done. Clicks go in as input messages.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "support/CharacterFixtures.h"
#include "Serkala/SimulationObjectInstance.h"
#include "../src/DemoSupport.h"
#include "SerkalaCharacterDemo/CharacterFile.h"
#include "SerkalaCharacterDemo/MainMenuState.h"
#include "SerkalaCharacterDemo/SelectCharacterState.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "SerkalaCharacterDemo/ViewCharacterState.h"
#include "SerkalaCore/BackdropScenes.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Math/MathFunctions.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylGUI/GuiManager.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Render/RenderQueue.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Scene/ShadowRenderStage.h"
#include "ZylInput/InputManager.h"
#include "ZylInput/InputMessage.h"
#include "support/ProgramHarness.h"

namespace {

namespace fs = std::filesystem;
using namespace SerkalaCharacterDemo;
using ZylEngine::Math::Color;
using ZylEngine::Math::Vector2;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;
using DemoTest::readFile;
using DemoTest::TestPointer;

/// The select states made by the menu's "Load", kept for the test to reach.
std::vector<RefPointer<SelectCharacterState>> gSelects;
// Stands in as the factory for "SelectCharacter", so a click on "Load" builds its state here. The
// reference in gSelects keeps the state and its window alive after the state is popped, which lets
// a test still ask them questions then. TearDown drops the references.
Serkala::ApplicationState* selectAndKeep(const ValueMap& values)
{
    auto* state = new SelectCharacterState(values);
    gSelects.emplace_back(state);
    return state;
}

size_t countOf(const std::string& text, const std::string& part)
{
    // The search goes on one character after each hit, so overlapping hits count too: "aa" is
    // found twice in "aaa".
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

/// A character whose scale reads as text that is no vector.
class UnscaledCharacter : public Serkala::SimulationObjectInstance {
public:
    // Only this one path is answered differently; the rest of the object behaves as its base class
    // does, so a preview of it can fail on nothing but the scale.
    Variant getValue(const std::string& path) const override
    {
        return path == "compositor.scale" ? Variant("none") : Serkala::SimulationObjectInstance::getValue(path);
    }
};

/// The turn about Y in degrees of a quaternion that turns about Y only.
float yawDegrees(const ZylEngine::Math::Quaternion& q)
{
    // Such a quaternion holds the sine of half the angle in y and the cosine in w, so atan2 gives
    // the half angle with its sign. For -30 degrees: y = -0.259, w = 0.966, half angle -0.262 rad,
    // doubled -0.524 rad, which is -30 degrees.
    return ZylEngine::Math::radToDeg(2.0f * std::atan2(q.y, q.w));
}

// One program serves the whole suite. SetUp writes the character folder anew and TearDown cuts the
// state stack back to the menu, so what a test changes elsewhere in the program, such as the
// display size or the log, reaches the tests after it unless the test undoes it or allows for it.
class CharacterScreens : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Without a display app stays null. SetUp then fails each test with a message, and the two
        // tear-downs return early.
        if (!std::getenv("DISPLAY"))
            return;
        // The run folder is entered before the program is constructed and left only after it is
        // deleted, so the program's whole life falls inside it.
        folder = DemoTest::makeRunFolder("serkala-demo-screens");
        previous = DemoTest::enterRunFolder(folder);
        app = new SerkalaCharacterDemo::SerkalaCharacterDemo();
        DemoTest::startProgram(*app);
        // Comes after the start, so that this factory is the one in force when a test clicks
        // "Load".
        Serkala::ApplicationState::addFactory("SelectCharacter", &selectAndKeep);
        // The same "characters/v1" below the save folder that CharacterFile builds its paths from.
        // The program is asked for the location, so this has to wait until it has started.
        characters = fs::path(app->getSaveGameDataLocation()) / "characters" / "v1";
        log = app->getLogFilePath() + ".log";
        // From here on the widgets get the pointer position the test sets, not that of the real
        // mouse. The source is passed by address, which is why it is a static member.
        app->getDefaultGui().setPointerSource(&pointer);
    }
    static void TearDownTestSuite()
    {
        if (!app)
            return;
        // The order matters: first the GUI gets a pointer source other than the test's, then the
        // last kept states go while the program still stands, and only then does it shut down.
        app->getDefaultGui().setPointerSource(&sdlPointer);
        gSelects.clear();
        app->shutdown();
        delete app;
        app = nullptr;
        DemoTest::leaveRunFolder(folder, previous);
    }
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test's body, but TearDown still runs, hence the same
        // check there.
        if (!app)
            GTEST_FAIL() << "no DISPLAY: this test needs an X display";
        fs::remove_all(characters);
        // The trash is emptied too; a file of the same name left by an earlier test could pass for
        // one deleted now.
        fs::remove_all(folder / "home" / ".local" / "share" / "Trash");
        CharacterFixtures::writeAll(characters);
    }
    void TearDown() override
    {
        if (!app)
            return;
        // Back to the menu: every state above it goes.
        while (app->getStateManager().getStateCount() > 1) {
            app->getStateManager().popState();
        }
        // This frame runs while gSelects still holds the popped select states; their references
        // are dropped only after it.
        frames(1);
        gSelects.clear();
    }

    // The seconds are the time step handed to the program, not a wait: frames(120) moves it two
    // seconds on, and a step of 0 draws again without moving anything.
    static void frames(int count, float seconds = 1.0f / 60.0f) { DemoTest::runFrames(*app, count, seconds); }
    // Press and release are separate so that a test can hold the button over frames and let it go
    // somewhere else.
    static void press(const Vector2& at) { DemoTest::leftButtonAt(*app, pointer, at, true); }
    static void release(const Vector2& at) { DemoTest::leftButtonAt(*app, pointer, at, false); }
    static void clickAt(const Vector2& at)
    {
        press(at);
        release(at);
    }
    static void click(ZylGUI::Widget* widget)
    {
        // A failed ASSERT leaves this helper, not the test that called it. Callers therefore check
        // what the click should have brought about.
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isEffectivelyVisible());
        clickAt(widget->getScreenRectangle().getCenter());
    }
    /// The button of the window with that caption.
    static ZylGUI::Widget* button(ZylGUI::Window* window, const std::string& text)
    {
        return DemoTest::findButton(window, text);
    }
    static ZylGUI::Window* menu() { return MainMenuState::getMenuRegistry().at(1010).front()->getWindow(); }

    /// "Load" clicked on the menu and the frame run: the select state on top.
    static SelectCharacterState* load()
    {
        // Success is exactly one new entry in gSelects. When the click makes no state the result
        // is null, not the state of an earlier load, so tests assert on it before use.
        const size_t before = gSelects.size();
        click(button(menu(), "Load"));
        frames(1);
        return gSelects.size() == before + 1 ? gSelects.back().get() : nullptr;
    }
    /// "Load", then View on the first character: the view state on top.
    static ViewCharacterState* viewFirst()
    {
        SelectCharacterState* state = load();
        if (!state)
            return nullptr;
        // Nothing has to be chosen first, because a fresh list already previews its first entry;
        // with the fixtures that is Amy. The result can be null here as well, when the click
        // opened no view.
        click(state->getWindow()->getViewButton());
        frames(1);
        return state->getWindow()->getViewState();
    }
    /// The stem of the list's entry.
    static std::string stemOf(ZylGUI::ImageListWidget* list, int index)
    {
        // The stem is the file's name without its ending and identifies the character; the title
        // may say something else, as with "Zed", whose title begins with "Zeddy". An entry without
        // the key gives an empty text.
        return ZylEngine::Tools::getValueFromMap(list->getEntry(index)->getValue().getMap(), "object-id", Variant(""))
            .getAsString();
    }
    /// Clicks the list's row of the stem.
    static void choose(ZylGUI::ImageListWidget* list, const std::string& stem)
    {
        // Row i belongs to entry i. The rows are measured from the list's client area, so the
        // position on the screen is the sum of three parts: with the list at 100, its client area
        // at 4 and a row centre at 150, the click goes to 254.
        const std::vector<ZylGUI::Rectangle> rows = list->layoutRows();
        for (int i = 0; i < int(list->getEntryCount()); ++i)
            if (stemOf(list, i) == stem) {
                const ZylGUI::Rectangle screen = list->getScreenRectangle();
                const ZylGUI::Rectangle client = list->getClientRectangle();
                clickAt(Vector2(screen.left + client.left + rows[size_t(i)].getCenter().x,
                                screen.top + client.top + rows[size_t(i)].getCenter().y));
                return;
            }
        // Not fatal: the test goes on with the old selection, and its next check tells that as
        // well.
        ADD_FAILURE() << "no entry " << stem;
    }
    /// The display as the last frame left it.
    static ZylGraphics::Image screen(const std::string& name)
    {
        // The picture takes the way through a PNG file, which stays behind under the given name.
        // Some tests call this for that file alone and ignore the result.
        const fs::path path = DemoTest::saveScreen("demo-" + name + ".png");
        ZylGraphics::Image image;
        image.open(path.string());
        return image;
    }
    /// Pixels of the rectangle that differ between the two pictures by more than 0.2 in a channel.
    static int differing(const ZylGraphics::Image& a, const ZylGraphics::Image& b, int left, int top, int right,
                         int bottom)
    {
        int count = 0;
        // The right and bottom edges are exclusive, and the rectangle is cut to what both pictures
        // have, so it may reach past them or start below zero.
        for (int y = std::max(0, top); y < std::min({bottom, a.getHeight(), b.getHeight()}); ++y)
            for (int x = std::max(0, left); x < std::min({right, a.getWidth(), b.getWidth()}); ++x) {
                const Color p = a.getPixel(x, y), q = b.getPixel(x, y);
                // Each channel is judged alone: a pixel that is off by 0.15 in all three does not
                // count.
                if (std::abs(p.r - q.r) > 0.2f || std::abs(p.g - q.g) > 0.2f || std::abs(p.b - q.b) > 0.2f)
                    ++count;
            }
        return count;
    }

    /// Where the figure is: the pixels that change when its node leaves the scene for a frame that
    /// moves nothing else.
    static std::vector<bool> figure(ZylGraphics::Scene* scene, ZylGraphics::SceneNode* node, const std::string& name)
    {
        // A step of 0 draws the pose as it stands. Both pictures then show the same moment, and
        // the node is their only difference.
        frames(1, 0.0f);
        const ZylGraphics::Image with = screen(name);
        // The node has to outlive its removal, since the same pointer is added back below. Without
        // adding it back the figure would be missing from the frames that follow.
        scene->removeSceneNode(node);
        frames(1, 0.0f);
        const ZylGraphics::Image without = screen(name + "-empty");
        scene->addSceneNode(node);
        // One flag per pixel, row after row: at a width of 1280 the pixel (10, 2) has index 2 *
        // 1280 + 10 = 2570. Pixels that the second picture lacks stay false.
        std::vector<bool> mask(size_t(with.getWidth()) * size_t(with.getHeight()), false);
        for (int y = 0; y < std::min(with.getHeight(), without.getHeight()); ++y)
            for (int x = 0; x < std::min(with.getWidth(), without.getWidth()); ++x) {
                const Color p = with.getPixel(x, y), q = without.getPixel(x, y);
                // Here the three channels are summed, which is far finer than in differing: 0.04
                // in each makes 0.12 and counts, so dim parts of the figure are found too.
                mask[size_t(y) * size_t(with.getWidth()) + size_t(x)] =
                    std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 0.1f;
            }
        return mask;
    }

    /// The topmost row with at least three figure pixels; the height when there is none.
    static int topEdge(const std::vector<bool>& mask)
    {
        // The index uses the display's width, not one stored with the mask, so the mask has to
        // come from a picture of the current display size.
        const int width = int(displaySize().x), height = int(displaySize().y);
        for (int y = 0; y < height; ++y) {
            int count = 0;
            for (int x = 0; x < width; ++x)
                count += mask[size_t(y) * size_t(width) + size_t(x)] ? 1 : 0;
            // One or two stray pixels do not make an edge. Rows count downwards, so a figure that
            // reaches higher gives a smaller number.
            if (count >= 3)
                return y;
        }
        return height;
    }

    static inline SerkalaCharacterDemo::SerkalaCharacterDemo* app = nullptr;
    static inline fs::path folder, previous, characters, log;
    static inline TestPointer pointer;
    static inline ZylGUI::SdlPointerSource sdlPointer;
};

TEST_F(CharacterScreens, TheListShowsTheReadableCharactersByStemWithTheirTexts)
{
    // The log runs on through the whole suite, so the messages are counted before and after and
    // the difference is checked.
    const size_t corruptBefore = countOf(readFile(log), "'Broken.character.json' cannot be read");
    SelectCharacterState* state = load();
    ASSERT_NE(state, nullptr);
    SelectCharacterWindow* window = state->getWindow();
    ZylGUI::ImageListWidget* list = window->getList();
    // Four of the fixture files can be read. They are sorted by the bytes of their stems, where
    // capitals come before small letters, so "a" stands after "Zed".
    ASSERT_EQ(list->getEntryCount(), 4u);
    const struct {
        const char* stem;
        const char* title;
        const char* kind;
        const char* quote;
        bool thumbnail;
    } expected[] = {{"Amy", "Amy da'Quessan", "Veskari Female Druna", "\"Hi\"", true},
                    {"Nomad", "Nomad da'Wanderer", "Veskari Female Druna", "", false},
                    {"Zed", "Zeddy da'Quessan", "Veskari Male Druna/Olven", "", true},
                    {"a", "a da'Quessan", "Veskari Female Olven", "", false}};
    for (int i = 0; i < 4; ++i) {
        const auto& e = expected[i];
        ZylGUI::ImageListWidgetEntry* entry = list->getEntry(i);
        EXPECT_EQ(stemOf(list, i), e.stem);
        EXPECT_EQ(entry->getTitle(), e.title);
        // Characters without a thumbnail file are listed all the same, with no texture.
        EXPECT_EQ(entry->getTexture() != nullptr, e.thumbnail) << e.stem;
        EXPECT_EQ(entry->getSelected(), i == 0) << e.stem;
        ASSERT_EQ(entry->getLines().size(), 3u) << "the quote's line is there also when empty";
        EXPECT_EQ(entry->getLines()[0]->getText(), e.kind);
        EXPECT_EQ(entry->getLines()[0]->getFontName(), "Italics");
        // The kind line is drawn at half the list's opacity, so the expected value follows the
        // list's own colour.
        EXPECT_FLOAT_EQ(entry->getLines()[0]->getColor().a, list->getRenderColor().a * 0.5f);
        EXPECT_EQ(entry->getLines()[2]->getText(), e.quote);
        EXPECT_EQ(entry->getLines()[2]->getAlignment(), ZylGraphics::TextAlignCenter);
    }
    EXPECT_EQ(list->getEntry(0)->getLines()[1]->getText(), "Keeps bees.");
    // The corrupt file is told once per reading; the untitled origin once at all.
    EXPECT_EQ(countOf(readFile(log), "'Broken.character.json' cannot be read"), corruptBefore + 1);
    // This reads the folder again, while refreshCharacterList builds the rows from the characters
    // in memory. That is why the two calls together add one message and not two.
    state->loadCharacters();
    window->refreshCharacterList();
    EXPECT_EQ(countOf(readFile(log), "'Broken.character.json' cannot be read"), corruptBefore + 2);
    // An absolute count, unlike the one above: however often the folder was read before in this
    // program, the origin is reported a single time.
    EXPECT_EQ(countOf(readFile(log), "The origin 'wanderer' has no \"origin-title\""), 1u);
    frames(30);
    screen("load-list");
}

TEST_F(CharacterScreens, TheFirstCharacterStandsInThePreviewUntilAnotherIsChosen)
{
    SelectCharacterState* state = load();
    ASSERT_NE(state, nullptr);
    SelectCharacterWindow* window = state->getWindow();
    // The reference keeps the instance alive after the window drops it, so that it can still be
    // asked below whether it has left the scene.
    RefPointer<Serkala::SimulationObjectInstance> preview(window->getPreview());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(window->getSelectedID(), "Amy");
    EXPECT_TRUE(preview->isActiveClient());
    EXPECT_FALSE(state->getCharacters().at("Amy")->isActiveClient()) << "the listed instance is never shown";
    ZylGraphics::SceneNode* node = preview->getSceneNode();
    ASSERT_NE(node, nullptr);
    EXPECT_NEAR(node->getPosition().x, 0.3f, 1e-5f);
    EXPECT_NEAR(node->getPosition().y, -1.8f, 1e-5f);
    EXPECT_NEAR(node->getPosition().z, -1.0f, 1e-5f);
    EXPECT_NEAR(yawDegrees(node->getOrientation()), -30.0f, 1e-3f);
    for (ZylGUI::ButtonWidget* b : {window->getViewButton(), window->getShareButton(), window->getEditButton(),
                                    window->getDeleteButton()})
        EXPECT_TRUE(b->getEnabled()) << b->getText();

    // The figure is in the pixels: the frame without it differs where it stands.
    frames(3);
    const ZylGraphics::Image with = screen("load-preview");
    state->getScene()->removeSceneNode(node);
    // Drawn with a step of 0, so an animation that moves on cannot add differences of its own.
    frames(1, 0.0f);
    const ZylGraphics::Image without = screen("load-preview-hidden");
    state->getScene()->addSceneNode(node);
    const int w = with.getWidth(), h = with.getHeight();
    // The threshold is one pixel in 200 of the area right of x = 570. For a picture of 1280 x 720
    // that is 710 * 720 / 200 = 2556 pixels.
    EXPECT_GT(differing(with, without, 570, 0, w, h), (w - 570) * h / 200) << "the figure covers part of the right side";

    // The same entry again changes nothing; forced, it is shown anew.
    const ZylGUI::ValueList same{Variant(0), window->getList()->getEntry(0)->getValue()};
    window->onCharacterSelected(window->getList(), same);
    EXPECT_EQ(window->getPreview(), preview.get());
    window->onCharacterSelected(window->getList(), ZylGUI::ValueList{Variant(0), same[1], Variant(true)});
    // The earlier reference still holds the old instance, so its address cannot be used again for
    // the new one and the comparison is sound.
    EXPECT_NE(window->getPreview(), preview.get());
    EXPECT_FALSE(preview->isActiveClient());

    // A character whose scale is no vector keeps the old preview and selection.
    RefPointer<Serkala::SimulationObjectInstance> shown(window->getPreview());
    RefPointer<Serkala::SimulationObjectInstance> odd(new UnscaledCharacter());
    ValueMap data;
    data["object-id"] = Variant("Odd");
    // The cast fixes the type that goes into the Variant: a pointer to the counted base class, not
    // to this test's own class.
    data["simulation-object"] = Variant(static_cast<ZylEngine::Base::RefCounted*>(odd.get()));
    // The value differs from the selected one, so the handler cannot leave early as it does for
    // the same entry; it has to try the preview and give it up. The old preview may therefore go
    // only once a new one stands.
    window->onCharacterSelected(window->getList(), ZylGUI::ValueList{Variant(1), Variant(data)});
    EXPECT_EQ(window->getPreview(), shown.get());
    EXPECT_EQ(window->getSelectedID(), "Amy");
    EXPECT_TRUE(shown->isActiveClient());

    // A click on Zed's row previews Zed.
    choose(window->getList(), "Zed");
    EXPECT_EQ(window->getSelectedID(), "Zed");
    EXPECT_FALSE(shown->isActiveClient());
    // The selection goes by the stem "Zed", while the character inside the file is called "Zeddy".
    EXPECT_EQ(window->getPreview()->getValue("character.name").getAsString(), "Zeddy");
}

TEST_F(CharacterScreens, AnEmptyFolderPreviewsNothingAndDisablesTheButtons)
{
    SelectCharacterState* state = load();
    ASSERT_NE(state, nullptr);
    SelectCharacterWindow* window = state->getWindow();
    // Held beyond the reload, so that the check below can see the instance leave the scene.
    RefPointer<Serkala::SimulationObjectInstance> preview(window->getPreview());
    ASSERT_NE(preview, nullptr);
    fs::remove_all(characters);
    // The folder itself is gone, not just its files. That has to count as no characters and not as
    // an error, and the window follows without a call to refreshCharacterList.
    state->loadCharacters();
    EXPECT_EQ(window->getList()->getEntryCount(), 0u);
    EXPECT_EQ(window->getPreview(), nullptr);
    EXPECT_FALSE(preview->isActiveClient()) << "the last preview leaves the scene";
    for (ZylGUI::ButtonWidget* b : {window->getViewButton(), window->getShareButton(), window->getEditButton(),
                                    window->getDeleteButton()})
        EXPECT_FALSE(b->getEnabled()) << b->getText();
    EXPECT_TRUE(window->getBackButton()->getEnabled());
    // Share and Delete without a preview do nothing.
    window->onSharePressed(nullptr, ValueList());
    window->onDeletePressed(nullptr, ValueList());
    EXPECT_EQ(window->getQuestion(), nullptr);
    // Back returns to the menu.
    const size_t states = app->getStateManager().getStateCount();
    click(window->getBackButton());
    frames(1);
    EXPECT_EQ(app->getStateManager().getStateCount(), states - 1);
    // The state has been popped, but gSelects still holds it, so its window can be asked.
    EXPECT_FALSE(window->getWindow()->getVisible());
}

TEST_F(CharacterScreens, APipeAndOversizedFilesAreLoggedAndTheOthersListedAtOnce)
{
    // Beside the fixtures: a named pipe under a character file's name, files of 50 MB and 2 MB
    // (their descriptions), and one under the size limit whose description is far longer than
    // a row shows.
    const fs::path pipe = characters / "Pipe.character.json";
    // Opening a pipe for reading blocks until somebody opens it for writing. The reader therefore
    // has to look at the kind of file before it opens it, or the program would hang here.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Stem and character name are the same here, and the description makes up nearly the whole
    // size of the file.
    auto withDescription = [](const std::string& name, size_t bytes) {
        RefPointer<Serkala::SimulationObjectInstance> made =
            CharacterFixtures::character(name, "female", "druna", "druna", "ostrel");
        made->setValueClient("character.description", Variant(std::string(bytes, 'w')), nullptr);
        CharacterFixtures::writeCharacter(characters / (name + ".character.json"), *made);
    };
    // 52428800 and 2097152 bytes lie above the limit of 1048576, and 65536 lies below it, so
    // "Wordy" is the one of the three that is listed.
    withDescription("Huge", 50u << 20);
    withDescription("Long", 2u << 20);
    withDescription("Wordy", 64u << 10);
    const std::string before = readFile(log);

    // Reading the folder must never wait on the pipe. Should it, a writer opens the pipe after two
    // seconds so that the test ends and tells it.
    std::mutex mutex;
    std::condition_variable done;
    bool loaded = false, stuck = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        // The condition is tested under the lock before the first wait, so a load that ends before
        // this thread gets here is not missed. The result is false only if two seconds pass
        // without it.
        if (done.wait_for(lock, std::chrono::seconds(2), [&] { return loaded; }))
            return;
        stuck = true;
        // With O_NONBLOCK the open fails at once when nobody is reading, so the watchdog cannot
        // hang itself. If a reader is waiting, the open wakes it and the close gives it the end of
        // the file.
        const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    });
    SelectCharacterState* state = load();
    {
        std::lock_guard<std::mutex> lock(mutex);
        loaded = true;
    }
    done.notify_all();
    // Joined before the next ASSERT: leaving the test with a thread that is still joinable would
    // end the whole process. After the join, stuck can be read without the lock.
    watchdog.join();
    EXPECT_FALSE(stuck) << "the list did not appear within 2 s";
    ASSERT_NE(state, nullptr);
    ZylGUI::ImageListWidget* list = state->getWindow()->getList();
    // The four fixtures and "Wordy", which sorts between "Nomad" and "Zed" and so has index 2.
    ASSERT_EQ(list->getEntryCount(), 5u);
    EXPECT_EQ(stemOf(list, 2), "Wordy");
    const std::string& description = list->getEntry(2)->getLines()[1]->getText();
    EXPECT_EQ(description, std::string(300, 'w') + "...") << "the row gets what it shows";
    // Only what was logged since the start of this test, so messages of earlier tests cannot
    // satisfy the checks.
    const std::string told = readFile(log).substr(before.size());
    EXPECT_NE(told.find("'Pipe.character.json' is not a regular file"), std::string::npos) << told;
    for (const char* file : {"Huge.character.json", "Long.character.json"})
        EXPECT_NE(told.find(std::string(file) + "' cannot be read and is not listed: '"), std::string::npos) << file;
    EXPECT_NE(told.find("more than the 1048576 a character file may have"), std::string::npos) << told;
    frames(2);
    screen("load-hostile");
}

TEST_F(CharacterScreens, DeleteMovesTheListedFilesToTheTrashOnYesOnly)
{
    // The desktop trash lies under HOME, which points into the run folder here. It keeps the moved
    // file in "files" and, under the same name with ".trashinfo" added, a note in "info" of where
    // it came from and when.
    const fs::path trash = folder / "home" / ".local" / "share" / "Trash";
    SelectCharacterState* state = load();
    ASSERT_NE(state, nullptr);
    SelectCharacterWindow* window = state->getWindow();
    choose(window->getList(), "Zed");
    ASSERT_EQ(window->getSelectedID(), "Zed");

    // "No": nothing goes, the list is read again.
    click(window->getDeleteButton());
    ZylGUI::Window* question = window->getQuestion();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->getText(), "Delete Character");
    click(button(question, "No"));
    EXPECT_TRUE(fs::exists(characters / "Zed.character.json"));
    EXPECT_EQ(window->getList()->getEntryCount(), 4u);
    EXPECT_EQ(window->getSelectedID(), "Amy") << "the rebuilt list previews its first entry";

    // Zed has to be chosen again, because the rebuilt list went back to Amy and "Yes" would
    // otherwise delete her.
    choose(window->getList(), "Zed");
    click(window->getDeleteButton());
    ASSERT_NE(window->getQuestion(), nullptr);
    click(button(window->getQuestion(), "Yes"));
    EXPECT_FALSE(fs::exists(characters / "Zed.character.json"));
    EXPECT_FALSE(fs::exists(characters / "Zed_Thumbnail.png"));
    // This thumbnail carries the character's name, not the stem. Deleting by the name would take a
    // file that belongs to another stem.
    EXPECT_TRUE(fs::exists(characters / "Zeddy_Thumbnail.png")) << "the name inside the file decides nothing";
    for (const char* name : {"Zed.character.json", "Zed_Thumbnail.png"}) {
        EXPECT_TRUE(fs::exists(trash / "files" / name)) << name;
        const std::string info = readFile(trash / "info" / (std::string(name) + ".trashinfo"));
        EXPECT_NE(info.find("Path=" + (characters / name).string()), std::string::npos) << info;
        EXPECT_NE(info.find("DeletionDate="), std::string::npos) << info;
    }
    // Amy, Nomad and a are left, so "a" moves up from index 3 to 2.
    ASSERT_EQ(window->getList()->getEntryCount(), 3u);
    EXPECT_EQ(stemOf(window->getList(), 2), "a");
    EXPECT_EQ(window->getSelectedID(), "Amy");
    EXPECT_NE(window->getPreview(), nullptr);
}

TEST_F(CharacterScreens, EditReplacesTheListWithTheCreationOfTheChosenCharacter)
{
    SelectCharacterState* state = load();
    ASSERT_NE(state, nullptr);
    // Counted with the select state on the stack. An equal count after Edit means that one state
    // went and one came, not that a second was put on top.
    const size_t states = app->getStateManager().getStateCount();
    choose(state->getWindow()->getList(), "Zed");
    click(state->getWindow()->getEditButton());
    frames(1);
    EXPECT_EQ(app->getStateManager().getStateCount(), states) << "creation takes the list's place";
    EXPECT_FALSE(state->getWindow()->getWindow()->getVisible());
    // No orders left means that the viewport is no longer queued for drawing. Under the view it
    // stays queued, as the view's test shows.
    EXPECT_EQ(ZylGraphics::RenderQueue::Get().getOrders(state->getViewport()), std::vector<int>{});
    bool editing = false;
    // The test has no pointer to the creation state, so its window is looked for by caption among
    // those of the GUI, and it has to be visible.
    for (ZylGUI::Window* window : app->getDefaultGui().getWindowOrder())
        editing = editing || (window->getVisible() && window->getText() == "Create Character");
    EXPECT_TRUE(editing);
    EXPECT_FALSE(state->getCharacters().at("Zed")->isActiveClient()) << "creation edits a clone";
}

TEST_F(CharacterScreens, AThumbnailSavedAgainShowsItsNewPicture)
{
    SelectCharacterState* state = load();
    ASSERT_NE(state, nullptr);
    ZylGUI::ImageListWidget* list = state->getWindow()->getList();
    ZylGraphics::Image before;
    // The old picture is in use by now, so a refresh that went by the file's name alone would go
    // on showing it.
    list->getEntry(0)->getTexture()->save(before);
    // A plain red picture over Amy's thumbnail, and a file that does not decode over Zed's.
    ZylGraphics::Image red;
    red.setData(nullptr, 64, 64, 1, ZylGraphics::PixelFormat::BGRA8);
    red.fill(Color(1.0f, 0.0f, 0.0f, 1.0f));
    red.save((characters / "Amy_Thumbnail.png").string());
    std::ofstream(characters / "Zed_Thumbnail.png", std::ios::trunc) << "not a picture";
    // The characters are not read again here, yet the thumbnails have to be: the path is the same
    // and the content is new.
    state->getWindow()->refreshCharacterList();
    ASSERT_NE(list->getEntry(0)->getTexture(), nullptr);
    ZylGraphics::Image after;
    list->getEntry(0)->getTexture()->save(after);
    EXPECT_EQ(after.getWidth(), 64);
    // The middle of the picture and loose bounds leave room for small changes on the way through
    // file and texture.
    const Color centre = after.getPixel(32, 32);
    EXPECT_GT(centre.r, 0.9f);
    EXPECT_LT(centre.g, 0.1f);
    // Index 2 is Zed, who had a texture before. The old one must not stay when the new file fails
    // to decode.
    EXPECT_EQ(list->getEntry(2)->getTexture(), nullptr) << "a thumbnail that does not decode gives no image";
}

TEST_F(CharacterScreens, ViewShowsTheCloneOnItsPlatformOverItsFavouriteColour)
{
    // Given its character, the view places the clone before any frame moves it.
    Serkala::SimulationObjectInstance* amy = nullptr;
    {
        SelectCharacterState* state = load();
        ASSERT_NE(state, nullptr);
        // A plain pointer that is still used after this block. It stays valid because gSelects
        // holds the state and the state holds its characters.
        amy = state->getCharacters().at("Amy").get();
        // Made by hand and never put on the stack, so no frame updates it and the start values can
        // be checked. The reference lets it go at the end of the block.
        RefPointer<ViewCharacterState> view(new ViewCharacterState(ValueMap()));
        view->setCharacter(amy);
        EXPECT_FALSE(amy->isActiveClient());
        ASSERT_NE(view->getCharacter(), nullptr);
        EXPECT_NE(view->getCharacter(), amy);
        ZylGraphics::SceneNode* node = view->getCharacterNode();
        ASSERT_NE(node, nullptr);
        // These are the values before the first update. The window's own distance starts at -4, as
        // the camera test shows.
        EXPECT_EQ(node->getPosition(), Vector3(0.0f, -1.0f, -5.0f));
        EXPECT_NEAR(yawDegrees(node->getOrientation()), -30.0f, 1e-3f);
        ASSERT_NE(view->getPlatformNode(), nullptr);
        // As a child of the character's node the platform moves and turns along with it.
        EXPECT_EQ(view->getPlatformNode()->getParentSceneNode(), node);
        EXPECT_EQ(view->getPlatformNode()->getScale(), Vector3(0.05f, 0.05f, 0.05f));
        EXPECT_EQ(view->getWindow()->getNameText()->getText(), "Amy da'Quessan");
        EXPECT_NE(view->getWindow()->getGlyphImage()->getImage(), nullptr);
        // No shadow stage, with shadows on in the configuration.
        ASSERT_TRUE(app->getShadowsEnabled());
        EXPECT_EQ(view->getShadowStage(), nullptr);
        EXPECT_NE(dynamic_cast<ZylGraphics::ShadowRenderStage*>(gSelects.back()->getShadowStage()), nullptr);
    }
    // View from the list: the select window hides, its viewport keeps drawing.
    SelectCharacterState* state = gSelects.back().get();
    SelectCharacterWindow* window = state->getWindow();
    click(window->getViewButton());
    frames(1);
    ViewCharacterState* view = window->getViewState();
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(window->getWindow()->getVisible());
    // The select window gives up its preview while it is covered, so that figure is not drawn
    // behind the view.
    EXPECT_EQ(window->getPreview(), nullptr);
    ZylGraphics::RenderQueue& queue = ZylGraphics::RenderQueue::Get();
    // Both viewports hold the same order, so the one below is still drawn while the view is open.
    EXPECT_EQ(queue.getOrders(state->getViewport()), std::vector<int>{1100});
    EXPECT_EQ(queue.getOrders(view->getViewport()), std::vector<int>{1100});
    EXPECT_FALSE(amy->isActiveClient());
    Serkala::SerkalaBackdropScene* backdrop = app->getCurentBackdropScene();
    ASSERT_NE(backdrop, nullptr);
    // 92 steps of 1/60 s are a little over 1.5 s, by which time the backdrop has to have reached
    // Amy's colour.
    frames(92, 1.0f / 60.0f);
    const Color shown = backdrop->getCurrentBackgroundColor();
    EXPECT_NEAR(shown.r, CharacterFixtures::AmyColour.r, 1e-3f);
    EXPECT_NEAR(shown.g, CharacterFixtures::AmyColour.g, 1e-3f);
    EXPECT_NEAR(shown.b, CharacterFixtures::AmyColour.b, 1e-3f);
    EXPECT_EQ(view->getWindow()->getColorChooser()->getColor(), CharacterFixtures::AmyColour);
    screen("view");

    // "Wave" picked in the animation list raises an arm above the head that idling lets hang: the
    // figure's top edge moves up, where idling leaves it.
    ViewCharacterWindow* viewWindow = view->getWindow();
    const int idle0 = topEdge(figure(view->getScene(), view->getCharacterNode(), "view-idle"));
    frames(45);
    // Measured twice, 45 frames or 0.75 s apart, to learn how far idling alone moves the top edge.
    // The checks below allow it less than 8 rows.
    const int idle1 = topEdge(figure(view->getScene(), view->getCharacterNode(), "view-idle-later"));
    click(viewWindow->getAnimationChoice());
    ASSERT_TRUE(viewWindow->getAnimationChoice()->isOpen());
    // A row of the open list is no widget of its own, so its rectangle is clicked. The next check
    // proves that row 6 is "Wave".
    clickAt(viewWindow->getAnimationChoice()->getRowRectangle(6).getCenter());
    EXPECT_EQ(view->getCharacter()->getValue("compositor.animation").getAsString(), "Wave");
    frames(45);
    const int waving = topEdge(figure(view->getScene(), view->getCharacterNode(), "view-wave"));
    EXPECT_LT(std::abs(idle1 - idle0), 8) << idle0 << " " << idle1;
    // More than 20 rows upwards, well beyond what idling may do: from row 200 the hand has to
    // reach row 179 or higher.
    EXPECT_GT(idle1 - waving, 20) << idle1 << " " << waving;

    // Done pops the view; the list comes back from the characters in memory.
    fs::remove(characters / "Nomad.character.json");
    click(viewWindow->getDoneButton());
    frames(1);
    EXPECT_EQ(window->getViewState(), nullptr) << "the view state is gone";
    EXPECT_TRUE(window->getWindow()->getVisible());
    EXPECT_EQ(window->getList()->getEntryCount(), 4u) << "the folder is not read again";
    EXPECT_EQ(window->getSelectedID(), "Amy");
    EXPECT_TRUE(window->getViewButton()->getEnabled());
}

TEST_F(CharacterScreens, CameraButtonsMoveTheCharacterWithinTheirLimits)
{
    ViewCharacterState* view = viewFirst();
    ASSERT_NE(view, nullptr);
    ViewCharacterWindow* window = view->getWindow();
    using W = ViewCharacterWindow;
    // The start values on which the times and limits below rest.
    EXPECT_FLOAT_EQ(window->getDistance(), -4.0f);
    EXPECT_FLOAT_EQ(window->getHeight(), -1.0f);
    // "in" held by the mouse for two seconds: from -4 to exactly 0; let go off the button, it stops.
    const Vector2 in = window->getCameraButton(W::In)->getScreenRectangle().getCenter();
    press(in);
    EXPECT_TRUE(window->getHeld(W::In));
    frames(120);
    // Released 200 pixels above the button. The hold has to end there too, or the character would
    // go on moving with no button down.
    release(Vector2(in.x, in.y - 200.0f));
    EXPECT_FALSE(window->getHeld(W::In));
    // Compared exactly: the distance is cut off at the limit and does not merely come near it.
    EXPECT_EQ(window->getDistance(), 0.0f);
    EXPECT_EQ(view->getCharacterNode()->getPosition().z, 0.0f);

    // The rows build on each other, so their order matters. "Out" starts from the 0 reached above
    // and ends at -6 with the height still -1; "Up" takes the height to 0; "Down" goes from there
    // to -2.5.
    const struct {
        W::CameraButton button;
        float seconds;
        float distance, height;
    } limits[] = {{W::Out, 3.0f, -6.0f, -1.0f}, {W::Up, 2.0f, -6.0f, 0.0f}, {W::Down, 4.0f, -6.0f, -2.5f}};
    for (const auto& c : limits) {
        window->setHeld(c.button, true);
        // A single step of several seconds, so the limit has to hold for a large step as well as
        // for many small ones.
        window->update(view->getCharacterNode(), c.seconds);
        window->setHeld(c.button, false);
        EXPECT_EQ(window->getDistance(), c.distance) << c.button;
        EXPECT_EQ(window->getHeight(), c.height) << c.button;
    }
    // "left" for 0.9 s from -10 degrees: -100; both together cancel.
    window->setHeld(W::Left, true);
    // Nine steps of 0.1 s turn the character by 90 degrees, so the speed is 100 degrees a second.
    for (int i = 0; i < 9; ++i)
        window->update(view->getCharacterNode(), 0.1f);
    EXPECT_NEAR(ZylEngine::Math::radToDeg(window->getYaw()), -100.0f, 1e-3f);
    window->setHeld(W::Right, true);
    // Half a second of both would be -50 and +50 degrees, which leaves the angle where it was.
    window->update(view->getCharacterNode(), 0.5f);
    EXPECT_NEAR(ZylEngine::Math::radToDeg(window->getYaw()), -100.0f, 1e-3f);
    EXPECT_NEAR(yawDegrees(view->getCharacterNode()->getOrientation()), -100.0f, 1e-3f);
    window->setHeld(W::Left, false);
    window->setHeld(W::Right, false);
}

TEST_F(CharacterScreens, AResizeLaysTheViewOutAtOnce)
{
    ViewCharacterState* view = viewFirst();
    ASSERT_NE(view, nullptr);
    SelectCharacterState* state = gSelects.back().get();
    ViewCharacterWindow* window = view->getWindow();
    // The program is shared by the suite, so the size is remembered and put back at the end.
    const ZylGraphics::DisplayMode before = ZylGraphics::Renderer::Get()->getDisplayMode();
    // Sends the resize message itself and does not touch the window. The handlers run within the
    // call, so the checks after it need no frame.
    auto resize = [&](int width, int height) {
        ValueMap values;
        // The cast fixes which integer type the Variant holds.
        values["width"] = Variant(int32_t(width));
        values["height"] = Variant(int32_t(height));
        dynamic_cast<ZylEngine::Services::MessageService&>(*app->getService("MessageService"))
            .broadcastMessage("Window.OnResized", values);
    };
    resize(1920, 1080);
    ASSERT_EQ(ZylGraphics::Renderer::Get()->getDisplayMode().width, 1920);
    EXPECT_EQ(window->getCameraControls()->getPosition(), Vector2(790.0f, 995.0f));
    // 385 from the right and 255 from the bottom: 1920 - 385 = 1535 and 1080 - 255 = 825.
    EXPECT_EQ(window->getSidePanel()->getPosition(), Vector2(1535.0f, 825.0f));
    EXPECT_EQ(window->getLogoWindow()->getPosition(), Vector2(1630.0f, 40.0f));
    EXPECT_EQ(window->getNameWindow()->getPosition(), Vector2(40.0f, 40.0f));
    EXPECT_EQ(window->getGlyphWindow()->getPosition(), Vector2(40.0f, 40.0f));
    frames(2);
    screen("view-1920");
    // The select window is hidden under the view, yet it has to follow: it would otherwise come
    // back in the old size after Done.
    EXPECT_EQ(state->getWindow()->getWindow()->getSize().y, 1080.0f - 35.0f) << "the list below follows too";
    resize(before.width, before.height);
    frames(1);
    // Below 1920 x 1080 nothing hangs past the edges.
    EXPECT_EQ(window->getCameraControls()->getPosition(),
              Vector2(float(before.width / 2 - 170), float(before.height - 105)));
    // Both distances are 20 greater than at 1920 x 1080, 405 for 385 and 275 for 255. On a display
    // of 1280 x 720 the panel would stand at (875, 445).
    EXPECT_EQ(window->getSidePanel()->getPosition(), Vector2(float(before.width - 405), float(before.height - 275)));
}

TEST_F(CharacterScreens, OnTheSmallestScreenTheViewKeepsEveryPanelInside)
{
    ViewCharacterState* view = viewFirst();
    ASSERT_NE(view, nullptr);
    ViewCharacterWindow* window = view->getWindow();
    const ZylGraphics::DisplayMode before = ZylGraphics::Renderer::Get()->getDisplayMode();
    const Vector2 display(1280.0f, 720.0f);
    // Goes through the harness's window resize, where the test above sends the message alone.
    // Without the new size the checks below would mean nothing, hence the ASSERT.
    ASSERT_TRUE(DemoTest::resizeWindow(*app, display));
    frames(30);
    screen("view-1280x720");
    auto inside = [&](const ZylGUI::Rectangle& r) {
        // Touching an edge counts as inside: a panel may end exactly at 1280 or 720.
        return r.left >= 0.0f && r.top >= 0.0f && r.right <= display.x && r.bottom <= display.y;
    };
    for (ZylGUI::Window* panel :
         {window->getCameraControls(), window->getSidePanel(), window->getNameWindow(), window->getLogoWindow()}) {
        const ZylGUI::Rectangle r = panel->getRectangle();
        EXPECT_TRUE(inside(r)) << r.left << ", " << r.top << " to " << r.right << ", " << r.bottom;
        // A panel that fits does not prove that its contents do, so its direct children are
        // measured on the screen as well.
        for (const auto& widget : panel->getRoot()->getChildren()) {
            const ZylGUI::Rectangle w = widget->getScreenRectangle();
            EXPECT_TRUE(inside(w)) << widget->getClassName() << " " << widget->getText() << ": " << w.left << ", "
                                   << w.top << " to " << w.right << ", " << w.bottom;
        }
    }
    // The old size is put back for the tests that follow. A failed check above does not end the
    // test, so this line is still reached.
    EXPECT_TRUE(DemoTest::resizeWindow(*app, Vector2(float(before.width), float(before.height))));
}

} // namespace
