// The view screen's framed pictures on the program's application object started in-process
// (its window under the test's display, the Direct3D 9 renderer on OpenGL, OpenAL's null
// driver, the built archive) in a temporary home, the real view state pushed on the real state
// manager, frames on a fixed step: picture sizes, render queue listeners, bloom and field of
// view, rebuilds that leave nothing behind, the JPEG files of Take Picture with their names,
// and View Snapshots through a recording xdg-open.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include "Serkala/SimulationObjectInstance.h"
#include "SerkalaCharacterDemo/CharacterPicture.h"
#include "SerkalaCharacterDemo/CreateCharacterState.h"
#include "SerkalaCharacterDemo/PictureSaver.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "SerkalaCharacterDemo/ViewCharacterState.h"
#include "ZylEngine/Services/LogListener.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylGUI/GuiManager.h"
#include "ZylInput/InputManager.h"
#include "ZylInput/InputMessage.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Render/Projection.h"
#include "ZylGraphics/Render/RenderQueue.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Scene/SceneEnvironmentSettings.h"
#include "ZylGraphics/Text/Font.h"
#include "support/ProgramHarness.h"

namespace {

namespace fs = std::filesystem;
using namespace SerkalaCharacterDemo;
using ZylEngine::Math::Color;
using ZylEngine::Math::Vector2;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;
using DemoTest::readFile;
using DemoTest::TestPointer;

/// The mean colour of a block of an RGB or BGRA image.
Color meanColor(const ZylGraphics::Image& image, int x0, int y0, int x1, int y1)
{
    // Sums in double, so the 50,000 pixels of a 250 x 200 block add up without float rounding. The
    // block is half open: column x1 and row y1 are left out. Alpha is not averaged; the result is
    // opaque.
    double r = 0, g = 0, b = 0;
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const Color c = image.getPixel(x, y);
            r += c.r;
            g += c.g;
            b += c.b;
            ++count;
        }
    // An empty block (x1 <= x0 or y1 <= y0) leaves the count at zero and gives a default Color
    // instead of a division by zero.
    return count ? Color(float(r / count), float(g / count), float(b / count), 1.0f) : Color();
}

/// Every log line, kept for the test to look through.
class LogLines : public ZylEngine::Services::LogListener {
public:
    /// How many lines hold the text.
    int count(const std::string& text) const
    {
        // A line that holds the text twice still counts once. The total covers the whole suite, so
        // callers compare it with a count taken just before their action.
        std::lock_guard<std::mutex> lock(mutex);
        return int(std::count_if(lines.begin(), lines.end(),
                                 [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }

protected:
    // Keeps the message text alone; the level and the other strings are dropped, so a test can't
    // tell an error from a notice here.
    void logMessage(const std::string& message, ZylEngine::Services::LogLevel, const std::string&, const std::string&,
                    const std::string&) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(message);
    }

private:
    mutable std::mutex mutex;  // workers log too
    std::vector<std::string> lines;
};

// The sum of the three channel differences, alpha ignored. (0.5, 0.5, 0.5) against (0.6, 0.5, 0.4)
// gives 0.1 + 0 + 0.1 = 0.2.
float distance(const Color& a, const Color& b)
{
    return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b);
}

// One application is started for the suite and shared through the static members, while the
// character and the view state are made anew for each test. Whatever a test changes on the
// application, such as the window size, the bloom or the pictures folder, it has to put back for
// the tests after it.
class Pictures : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Leaves app null, which SetUp turns into a failure and both tear-downs take as nothing to
        // undo.
        if (!std::getenv("DISPLAY"))
            return;
        folder = DemoTest::makeRunFolder("serkala-demo-pictures");
        // Entered before the application is constructed, so that it starts inside the temporary
        // folder; the returned value is what leaveRunFolder needs at the end.
        previous = DemoTest::enterRunFolder(folder);
        // xdg-open replaced by a script that records its arguments, one call a line.
        DemoTest::recordOpens(folder);

        app = new SerkalaCharacterDemo::SerkalaCharacterDemo();
        DemoTest::startProgram(*app);
        // The GUI reads the pointer's position from the test's own object. That object is static
        // and so outlives every window, and it is unhooked again before shutdown.
        app->getDefaultGui().setPointerSource(&pointer);
        pictures = app->getSaveGameDataLocation() + "/pictures";
        // Listening starts once the program is up, so the lines of its start are not among those
        // counted.
        log = new LogLines();
        dynamic_cast<ZylEngine::Services::LogService&>(*app->getService("LogService")).addListener(log.get());
    }
    static void TearDownTestSuite()
    {
        if (!app)
            return;
        // The listener comes off while the service still exists. Dropping the static reference
        // here also keeps it from living on until the process's static destruction, after the
        // application is gone.
        dynamic_cast<ZylEngine::Services::LogService&>(*app->getService("LogService")).removeListener(log.get());
        log.release();
        app->getDefaultGui().setPointerSource(nullptr);
        app->shutdown();
        delete app;
        app = nullptr;
        DemoTest::leaveRunFolder(folder, previous);
    }
    void SetUp() override
    {
        // A fatal failure in SetUp makes googletest skip the test's body but still run TearDown,
        // which therefore checks app as well.
        if (!app)
            GTEST_FAIL() << "no DISPLAY: this test needs an X display";
        // Numbering starts from the files found in the folder, so leftovers of an earlier test
        // would shift every expected name. The folder itself must exist by now: directory_iterator
        // throws otherwise.
        for (const auto& entry : fs::directory_iterator(pictures))
            fs::remove_all(entry.path());
        // With these values the pictures are named "Amy da'Ostrel - N.jpg", the name most tests
        // below expect.
        character = new Serkala::SimulationObjectInstance("new", "player.simulationobject.json", "default");
        setNewCharacterValues(*character);
        character->setValue("character.name", Variant("Amy"));
        character->setValue("character.origin", Variant("ostrel"));
    }
    void TearDown() override
    {
        // The state is null when a test never opened the view or has already popped and released
        // it; popping again would take another state off the manager.
        if (!app || !state)
            return;
        app->getStateManager().popStateNextFrame();
        // The pop only takes effect in a coming frame, so the test's reference is held until the
        // frames have run and is dropped after them.
        frames(2);
        state.release();
        frames(1);
    }

    /// The view state of the character, pushed the way its callers push it.
    ViewCharacterWindow* openView()
    {
        // The member keeps the state alive for the whole test, and TearDown pops it. The character
        // is set before the push, so the view has it when it is entered.
        state = new ViewCharacterState(ValueMap());
        state->setCharacter(character.get());
        app->getStateManager().pushStateNextFrame(state.get());
        // The push waits for the next frame; getWindow is asked only after the frames have run.
        frames(2);
        return state->getWindow();
    }
    // Choice 0 is no frame, 1 is 1200 x 800, 2 is 800 x 800 and 3 is 600 x 800. The frame run
    // afterwards lets the view act on the choice, so pointers to the former picture should be
    // fetched again.
    void chooseFrame(int frame)
    {
        state->getWindow()->getFrameChoice()->setSelected(frame, true);
        frames(1);
    }
    /// A left click on the widget's middle, as mouse messages through the input manager.
    static void click(ZylGUI::Widget* widget)
    {
        // A failed ASSERT returns from this helper only: the test is marked as failed but goes on
        // after the click.
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isEffectivelyVisible());
        // The centre is taken at the moment of the click, so a widget that moved with a resize is
        // still hit.
        const Vector2 at = widget->getScreenRectangle().getCenter();
        DemoTest::movePointer(*app, pointer, at);
        DemoTest::leftButton(*app, true);
        DemoTest::leftButton(*app, false);
    }

    static void frames(int count) { DemoTest::runFrames(*app, count); }
    /// Runs frames until the condition holds, for at most 60 s of wall time.
    static bool framesUntil(const std::function<bool()>& condition)
    {
        return DemoTest::runFramesUntil(*app, condition, 60.0);
    }
    static size_t textureCount()
    {
        // Counts the textures the resource manager knows at this moment. The number means little
        // by itself; tests compare two counts taken in the same situation.
        auto& resources = dynamic_cast<ZylEngine::Services::ResourceManager&>(*app->getService("ResourceManager"));
        return resources.getResourcesByClassName(ZylGraphics::Texture::getClassNameStatic()).size();
    }
    static ZylGUI::Window* findWindow(const std::string& title)
    {
        // Hidden windows are passed over, so a closed message gives null whether it was destroyed
        // or merely hidden.
        for (ZylGUI::Window* window : app->getDefaultGui().getWindowOrder())
            if (window->getText() == title && window->getVisible())
                return window;
        return nullptr;
    }
    static fs::path picturePath(const std::string& file) { return fs::path(pictures) / file; }
    /// The pictures folder's file names after Take Picture, once nothing is being written.
    std::vector<std::string> takePictures(int clicks)
    {
        // All clicks come before the wait, so a second picture can be asked for while the first is
        // still being written.
        for (int i = 0; i < clicks; ++i)
            click(state->getWindow()->getTakePictureButton());
        std::vector<std::string> names;
        // On a timeout the list is returned empty, which fails the caller's comparison of names.
        if (!framesUntil([] { return PictureSaver::getPendingCount() == 0; }))
            return names;
        for (const auto& entry : fs::directory_iterator(pictures))
            names.push_back(entry.path().filename().string());
        // Directory order is unspecified. The sort is by text, so "- 10" would come before "- 2";
        // the tests stay below ten pictures.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Null also stands for "no display" throughout the fixture.
    static inline SerkalaCharacterDemo::SerkalaCharacterDemo* app = nullptr;
    static inline fs::path folder, previous;
    static inline std::string pictures;
    static inline RefPointer<LogLines> log;
    static inline TestPointer pointer;
    RefPointer<Serkala::SimulationObjectInstance> character;
    RefPointer<ViewCharacterState> state;
};

TEST_F(Pictures, EachFrameHasItsSizeListenersBloomAndFieldOfViewOnlyWhileOn)
{
    ZylGraphics::Viewport* postEffects = app->getPostEffectViewport();
    ASSERT_NE(postEffects, nullptr);
    // Set before the view opens, because the window remembers the values it finds when
    // constructed. 0.8 and 0.4 differ from the 0.5 and 1.0 a frame applies, so each check tells
    // which pair is in force.
    postEffects->setSceneSetting("bloombrightness", Variant(0.8f));
    postEffects->setSceneSetting("bloomstrength", Variant(0.4f));
    ViewCharacterWindow* window = openView();
    ZylGraphics::RenderQueue& queue = ZylGraphics::RenderQueue::Get();
    const float displayHeight = float(ZylGraphics::Renderer::Get()->getDisplayMode().height);
    const float applicationFov = app->getApplicationCamera()->getProjection()->getFovY();
    auto bloom = [&](const char* key) {
        return ZylEngine::Tools::getValueFromMap(postEffects->getSceneSettings(), key).getAsFloat();
    };

    // Frame 3 is chosen twice running and frame 1 comes back at the end, which covers choosing the
    // same frame again and returning to an earlier one.
    const struct {
        int frame;
        Vector2 size;
    } frameSizes[] = {{1, Vector2(1200.0f, 800.0f)}, {2, Vector2(800.0f, 800.0f)}, {3, Vector2(600.0f, 800.0f)},
                      {3, Vector2(600.0f, 800.0f)}, {1, Vector2(1200.0f, 800.0f)}};
    for (const auto& entry : frameSizes) {
        chooseFrame(entry.frame);
        CharacterPicture* picture = window->getPicture();
        ASSERT_NE(picture, nullptr) << entry.frame;
        ASSERT_NE(picture->getTexture(), nullptr);
        EXPECT_EQ(picture->getTexture()->getWidth(), int(entry.size.x));
        EXPECT_EQ(picture->getTexture()->getHeight(), int(entry.size.y));
        // Comparing with a one-element list checks the registration itself and that there is no
        // second one: a listener left over or added twice would show as another entry.
        EXPECT_EQ(queue.getOrders(picture->getViewport()), std::vector<int>{990});
        EXPECT_EQ(queue.getOrders(picture->getPreviewListener()), std::vector<int>{1990});
        EXPECT_FLOAT_EQ(bloom("bloombrightness"), 0.5f);
        EXPECT_FLOAT_EQ(bloom("bloomstrength"), 1.0f);
        for (ZylGraphics::Camera* camera : {picture->getPictureCamera(), picture->getViewportCamera()}) {
            // The field of view shrinks with the picture's share of the display height: on a
            // display 1000 high, 800 / 1000 gives 0.8 of the application's. All three sizes are
            // 800 high, so only the aspect ratio changes: 1.5, 1 and 0.75.
            EXPECT_FLOAT_EQ(camera->getProjection()->getFovY(), entry.size.y / displayHeight * applicationFov);
            EXPECT_FLOAT_EQ(camera->getProjection()->getAspectRatio(), entry.size.x / entry.size.y);
        }
        // The picture draws from two scenes: the character from the view's own and the backdrop
        // from the application's, with a camera node in each.
        EXPECT_EQ(picture->getPictureCameraNode()->getScene(), state->getScene());
        EXPECT_EQ(picture->getBackdropCameraNode()->getScene(), app->getApplicationScene());
        EXPECT_FALSE(window->getLogoWindow()->getVisible());
        EXPECT_FALSE(window->getNameWindow()->getVisible());
    }
    // These references keep the two objects alive after the frame is gone, so the queue is asked
    // about valid pointers and not about freed addresses.
    RefPointer<ZylGraphics::Viewport> viewport(window->getPicture()->getViewport());
    RefPointer<ZylGraphics::RenderListener> preview(window->getPicture()->getPreviewListener());
    chooseFrame(0);
    EXPECT_EQ(window->getPicture(), nullptr);
    EXPECT_TRUE(queue.getOrders(viewport.get()).empty());
    EXPECT_TRUE(queue.getOrders(preview.get()).empty());
    EXPECT_FLOAT_EQ(bloom("bloombrightness"), 0.8f) << "the values of the window's construction come back";
    EXPECT_FLOAT_EQ(bloom("bloomstrength"), 0.4f);
    EXPECT_TRUE(window->getLogoWindow()->getVisible());
    EXPECT_TRUE(window->getNameWindow()->getVisible());

    // On again and the view popped: nothing stays registered, the bloom comes back.
    chooseFrame(2);
    viewport = window->getPicture()->getViewport();
    // Popped with a frame still on, so the clean-up must come from leaving the view and not from
    // choosing frame 0.
    app->getStateManager().popStateNextFrame();
    frames(2);
    EXPECT_TRUE(queue.getOrders(viewport.get()).empty());
    EXPECT_FLOAT_EQ(bloom("bloomstrength"), 0.4f);
    // Tells TearDown that the pop has been done.
    state.release();
    // The bloom values were written by hand on the shared application, so its bloom is set again
    // for the tests that follow.
    app->setBloom(true, false, false);
}

TEST_F(Pictures, FiftyFrameChangesAndResizesLeaveOneCameraNodePerSceneAndAFlatResourceCount)
{
    ViewCharacterWindow* window = openView();
    ZylGraphics::Scene* scene = state->getScene();
    ZylGraphics::Scene* applicationScene = app->getApplicationScene();
    // Counted with the view open and no frame chosen, so a picture should add exactly one node to
    // each scene.
    const unsigned sceneNodes = scene->getSceneNodeCount(), applicationNodes = applicationScene->getSceneNodeCount();
    ZylGraphics::Renderer* renderer = ZylGraphics::Renderer::Get();
    const ZylGraphics::DisplayMode start = renderer->getDisplayMode();
    // The texture count is taken after frame 1 has been on for a few frames. The same steps are
    // repeated after the loop, so both counts describe the same situation.
    chooseFrame(1);
    frames(3);
    const size_t textures = textureCount();
    for (int i = 0; i < 50; ++i) {
        // Every fifth step is a resize: i = 4, 14, 24 and so on make the window 40 narrower, and i
        // = 9, 19, 29 and so on give the width back, so each resize is a real change. The other
        // steps go through frames 1 to 3 and never choose 0, so a picture must exist after every
        // step.
        if (i % 5 == 4) {
            // A resize: the window's size changes, the view hears of it and rebuilds at its update.
            renderer->setWindowSize(Vector2(float(start.width - 40 * (i % 10 == 4)), float(start.height)));
            // The handler is called directly, so the rebuild doesn't depend on the display
            // delivering a resize event in time.
            state->onWindowResized("Window.OnResized", ValueMap());
        } else {
            chooseFrame(1 + i % 3);
        }
        frames(1);
        ASSERT_NE(window->getPicture(), nullptr);
        // A replaced picture that left its camera node behind would make this two more than the
        // start, and the surplus would grow with each step.
        EXPECT_EQ(scene->getSceneNodeCount(), sceneNodes + 1);
        EXPECT_EQ(applicationScene->getSceneNodeCount(), applicationNodes + 1);
    }
    renderer->setWindowSize(Vector2(float(start.width), float(start.height)));
    state->onWindowResized("Window.OnResized", ValueMap());
    chooseFrame(1);
    frames(3);
    EXPECT_EQ(textureCount(), textures) << "every rebuild's textures are freed";
    chooseFrame(0);
    EXPECT_EQ(scene->getSceneNodeCount(), sceneNodes);
    EXPECT_EQ(applicationScene->getSceneNodeCount(), applicationNodes);
}

// Each picture the view and the program render off screen, then a size chosen: the size is
// taken (the device resets) with the view shown.
TEST_F(Pictures, ASizeChosenAfterEachOffScreenPictureIsTaken)
{
    openView();
    const ZylGraphics::DisplayMode start = ZylGraphics::Renderer::Get()->getDisplayMode();
    const struct {
        const char* name;
        std::function<void()> render;
    } paths[] = {
        {"framed picture", [&] { chooseFrame(1); frames(3); }},
        {"Take Picture", [&] { EXPECT_EQ(takePictures(1).size(), 1u); }},
        {"thumbnail", [&] { EXPECT_FALSE(app->encodeCharacterThumbnail(character.get()).empty()); }},
        {"shared picture",
         [&] { EXPECT_NE(app->renderCharacterImage(character.get(), Vector2(512.0f, 1024.0f)), nullptr); }},
        {"no frame", [&] { chooseFrame(0); frames(2); }},
    };
    int step = 0;
    for (const auto& path : paths) {
        // Names the rendering path in the failures below; otherwise all five would report the same
        // line.
        SCOPED_TRACE(path.name);
        path.render();
        ++step;
        // For steps 1 to 5 the width loses 40, 0, 40, 0, 40 and the height 20, 40, 0, 20, 40. No
        // size equals the one before it or the starting one, so each call asks for a real change.
        const Vector2 size(float(start.width - 40 * (step % 2)), float(start.height - 20 * (step % 3)));
        EXPECT_TRUE(DemoTest::resizeWindow(*app, size));
        frames(2);
    }
    // Back to the starting size, which later tests share.
    EXPECT_TRUE(DemoTest::resizeWindow(*app, Vector2(float(start.width), float(start.height))));
}

TEST_F(Pictures, EmptyTextMakesNoTextureAndAPictureWithoutACharacterStillBuilds)
{
    auto& resources = dynamic_cast<ZylEngine::Services::ResourceManager&>(*app->getService("ResourceManager"));
    auto* font = dynamic_cast<ZylGraphics::Font*>(resources.getFileResource("Font", CharacterPicture::NameFont));
    ASSERT_NE(font, nullptr);
    // Empty text must give null and not a texture of zero width, so callers have to check the
    // result.
    EXPECT_EQ(CharacterPicture::renderTextToTexture("", font, Color(1, 1, 1, 1)), nullptr);
    RefPointer<ZylGraphics::Texture> text = CharacterPicture::renderTextToTexture("Amy", font, Color(1, 1, 1, 1));
    ASSERT_NE(text, nullptr);
    Vector2 size;
    font->getTextSize("Amy", size);
    EXPECT_EQ(text->getWidth(), int(size.x));
    EXPECT_EQ(text->getHeight(), int(size.y));

    // A scene of its own starts empty, so the counts of 1 and 0 below are the picture's camera
    // node alone.
    RefPointer<ZylGraphics::Scene> scene(new ZylGraphics::Scene());
    RefPointer<CharacterPicture> picture(new CharacterPicture(scene.get()));
    picture->build(Vector2(800.0f, 800.0f), nullptr);
    frames(1);
    EXPECT_TRUE(picture->isBuilt());
    EXPECT_EQ(scene->getSceneNodeCount(), 1u);
    // This is the only reference the test holds. The scene is declared earlier and outlives the
    // picture, so its node count can still be read.
    picture.release();
    EXPECT_EQ(scene->getSceneNodeCount(), 0u) << "released with its camera node";
}

TEST_F(Pictures, TakePictureTwiceWritesTwoNumberedLandscapeJpegsWithTheLogo)
{
    openView();
    chooseFrame(1);
    frames(3);
    const std::vector<std::string> names = takePictures(2);
    ASSERT_EQ(names, (std::vector<std::string>{"Amy da'Ostrel - 1.jpg", "Amy da'Ostrel - 2.jpg"}))
        << "a name still being written is taken";
    for (const std::string& name : names) {
        ZylGraphics::Image image;
        image.open(picturePath(name).string());
        EXPECT_EQ(image.getWidth(), 1200);
        EXPECT_EQ(image.getHeight(), 800);
        EXPECT_EQ(image.getFormat(), ZylGraphics::PixelFormat::RGB8);
        // The logo's corner (top right, 250 x 200, 10 in) against the middle of the picture.
        const Color logo = meanColor(image, 1200 - 260, 10, 1200 - 10, 210);
        // A 200 x 200 block around (600, 400), the middle of a 1200 x 800 picture.
        const Color centre = meanColor(image, 500, 300, 700, 500);
        // 0.15 over three channels is a mean difference of 0.05 each: enough to tell the logo from
        // the scene in spite of JPEG losses.
        EXPECT_GT(distance(logo, centre), 0.15f);
    }
    // Kept in the build tree to be looked at.
    const fs::path kept = fs::path(ZYL_TEST_BINARY_DIR) / "screenshots" / "pictures";
    fs::create_directories(kept);
    // Without overwrite_existing, copy_file would throw on the second run in the same build tree.
    fs::copy_file(picturePath(names[0]), kept / "landscape.jpg", fs::copy_options::overwrite_existing);
    ZylGraphics::Image decoded;
    // Saved again from the decoded pixels as a PNG, so the engine's own reading of the JPEG can be
    // compared with the file.
    decoded.open(picturePath(names[0]).string());
    decoded.save((kept / "landscape-decoded.png").string());
    // And the screen with the preview over the view.
    ZylGraphics::Renderer::Get()->saveScreenshot((kept / "landscape-preview.png").string(), false);

    // With 1 and 2 present the next is 3; with only 2 it is 1.
    EXPECT_EQ(takePictures(1).back(), "Amy da'Ostrel - 3.jpg");
    fs::remove(picturePath("Amy da'Ostrel - 1.jpg"));
    fs::remove(picturePath("Amy da'Ostrel - 3.jpg"));
    EXPECT_EQ(takePictures(1), (std::vector<std::string>{"Amy da'Ostrel - 1.jpg", "Amy da'Ostrel - 2.jpg"}));
}

TEST_F(Pictures, NamesTakeTheFirstFreeNumberAndCleanCharacters)
{
    const fs::path dir(pictures);
    // Anything under a name takes it: a file nobody may read, a dangling link; it is kept.
    std::ofstream(dir / "Amy da'Ostrel - 1.jpg") << "keep";
    fs::permissions(dir / "Amy da'Ostrel - 1.jpg", fs::perms::none);
    // fs::exists follows a link and would report this name as free; the search has to look at the
    // link itself. With 1 and 2 taken, the answer is 3.
    fs::create_symlink(dir / "missing", dir / "Amy da'Ostrel - 2.jpg");
    EXPECT_EQ(PictureSaver::findFreePicturePath(pictures, "Amy", "ostrel"), (dir / "Amy da'Ostrel - 3.jpg").string());
    // Readable again, so the next line can show that the search left the contents alone.
    fs::permissions(dir / "Amy da'Ostrel - 1.jpg", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(readFile(dir / "Amy da'Ostrel - 1.jpg"), "keep");

    // Each forbidden character becomes one underscore, nine for nine in the second row, and so do
    // the tab and 0x7f. The bytes of the UTF-8 "ë" are kept. ".." passes unchanged, as the file
    // name goes on after it with the origin and the number.
    const struct {
        const char* text;
        const char* clean;
    } names[] = {{"a/b:c", "a_b_c"}, {"<>:\"/\\|?*", "_________"}, {"tab\there\x7f", "tab_here_"},
                 {"Zoë da'x", "Zoë da'x"}, {"..", ".."}};
    for (const auto& name : names)
        EXPECT_EQ(PictureSaver::cleanFileNameText(name.text), name.clean) << name.text;
    EXPECT_EQ(PictureSaver::pictureFileName("Unnamed", "ostrel", 12), "Unnamed da'Ostrel - 12.jpg");
    // takePictures lists the whole folder, so these two would otherwise turn up in the comparison
    // below.
    fs::remove(dir / "Amy da'Ostrel - 1.jpg");
    fs::remove(dir / "Amy da'Ostrel - 2.jpg");

    // A character named "a/b:c" still gets its picture inside the folder.
    character->setValue("character.name", Variant("a/b:c"));
    openView();
    chooseFrame(3);
    frames(2);
    const std::vector<std::string> taken = takePictures(1);
    ASSERT_EQ(taken, std::vector<std::string>{"a_b_c da'Ostrel - 1.jpg"});
    ZylGraphics::Image image;
    image.open(picturePath(taken[0]).string());
    EXPECT_EQ(image.getWidth(), 600);
    EXPECT_EQ(image.getHeight(), 800);
}

TEST_F(Pictures, WithoutAFrameTheDisplayIsSavedAtItsSize)
{
    openView();
    // A frame is put on and taken off first, so the saved image must be the display and not a
    // remainder of the framed picture.
    chooseFrame(2);
    chooseFrame(0);
    frames(2);
    const std::vector<std::string> taken = takePictures(1);
    ASSERT_EQ(taken, std::vector<std::string>{"Amy da'Ostrel - 1.jpg"});
    ZylGraphics::Image image;
    image.open(picturePath(taken[0]).string());
    // The expected size is read from the renderer, as the display's size depends on where the test
    // runs.
    const ZylGraphics::DisplayMode mode = ZylGraphics::Renderer::Get()->getDisplayMode();
    EXPECT_EQ(image.getWidth(), mode.width);
    EXPECT_EQ(image.getHeight(), mode.height);
}

TEST_F(Pictures, AFailedWriteIsShownNamingTheFileAndAWrittenOneIsLogged)
{
    openView();
    chooseFrame(2);
    frames(2);
    // The pictures folder replaced by a link to nowhere: the name is free, the write fails.
    const fs::path moved = fs::path(pictures).string() + ".kept";
    // The real folder is only moved aside. Lookups through the dangling link find nothing, so
    // number 1 counts as free, and opening the file then fails with "No such file or directory",
    // the text expected in the message.
    fs::rename(pictures, moved);
    fs::create_symlink(folder / "nowhere", pictures);
    // Counted before the click, so an earlier failure in the log can't end the wait.
    const int failures = log->count("could not be saved");
    click(state->getWindow()->getTakePictureButton());
    ASSERT_TRUE(framesUntil([&] { return log->count("could not be saved") > failures; }));
    // Removes the link, not a folder behind it. The real folder is put back before the message is
    // examined, so a failed check there doesn't leave later tests without it.
    fs::remove(pictures);
    fs::rename(moved, pictures);
    ZylGUI::Window* message = findWindow("Take Picture");
    ASSERT_NE(message, nullptr) << "the failure is shown";
    std::string text;
    for (const auto& child : message->getRoot()->getChildren())
        if (child->getClassName() == "TextWidget")
            text = child->getText();
    EXPECT_NE(text.find("Amy da'Ostrel - 1.jpg"), std::string::npos) << text;
    EXPECT_NE(text.find("No such file or directory"), std::string::npos) << text;
    for (const auto& child : message->getRoot()->getChildren())
        if (child->getClassName() == "ButtonWidget")
            click(child.get());
    EXPECT_EQ(findWindow("Take Picture"), nullptr);

    const int saved = log->count("Picture saved to ");
    // Number 1 once more: the failed write neither left a file nor kept the name reserved.
    EXPECT_EQ(takePictures(1), std::vector<std::string>{"Amy da'Ostrel - 1.jpg"});
    EXPECT_EQ(log->count("Picture saved to "), saved + 1);
}

TEST_F(Pictures, ViewSnapshotsHandsThePicturesFolderToXdgOpenOnceAndDropsTheFocus)
{
    ViewCharacterWindow* window = openView();
    const fs::path record = folder / "opened.txt";
    // Removing a file that isn't there is no error, and calls recorded earlier must not count.
    fs::remove(record);
    // The focus is placed on another button first, so finding none after the click shows that it
    // was dropped.
    window->getSidePanel()->setFocused(window->getTakePictureButton());
    click(window->getViewSnapshotsButton());
    EXPECT_EQ(window->getSidePanel()->getFocused(), nullptr);
    // The script runs in a process of its own and needs no frames, so the test just polls its file
    // every 10 ms, for at most 30 s.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (readFile(record).empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The folder is passed with its links resolved. The whole file is compared, so a second call
    // recorded by then would add a line and fail.
    EXPECT_EQ(readFile(record), fs::canonical(pictures).string() + "\n");
}

} // namespace
