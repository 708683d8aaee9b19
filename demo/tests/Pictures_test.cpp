// The view screen's framed pictures on the program's application object started in-process
// (its window under the test's display, the Direct3D 9 renderer on OpenGL, OpenAL's null
// driver, the built archive) in a temporary home, frames on a fixed step: picture sizes, render
// queue listeners, bloom and field of view, rebuilds that leave nothing behind, and the JPEG
// files of Take Picture with their names, and View Snapshots through a recording xdg-open.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "Serkala/SimulationObjectInstance.h"
#include "Serkala/SimulationPosition.h"
#include "SerkalaCharacterDemo/CharacterPicture.h"
#include "SerkalaCharacterDemo/CreateCharacterState.h"
#include "SerkalaCharacterDemo/PictureSaver.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "ZylEngine/Services/LogListener.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylGUI/GuiManager.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Render/Projection.h"
#include "ZylGraphics/Render/RenderQueue.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Scene/SceneEnvironmentSettings.h"
#include "ZylGraphics/Text/Font.h"

namespace {

namespace fs = std::filesystem;
using namespace SerkalaCharacterDemo;
using ZylEngine::Math::Color;
using ZylEngine::Math::Vector2;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The mean colour of a block of an RGB or BGRA image.
Color meanColor(const ZylGraphics::Image& image, int x0, int y0, int x1, int y1)
{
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
    return count ? Color(float(r / count), float(g / count), float(b / count), 1.0f) : Color();
}

/// Every log line, kept for the test to look through.
class LogLines : public ZylEngine::Services::LogListener {
public:
    /// How many lines hold the text.
    int count(const std::string& text) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return int(std::count_if(lines.begin(), lines.end(),
                                 [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }

protected:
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

float distance(const Color& a, const Color& b)
{
    return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b);
}

class Pictures : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!std::getenv("DISPLAY"))
            return;
        folder = fs::temp_directory_path() / ("serkala-demo-pictures-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder / "home");
        fs::create_directories(folder / "work");
        fs::create_directories(folder / "bin");
        previous = fs::current_path();
        fs::current_path(folder / "work");
        setenv("HOME", (folder / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder / "home" / ".config").c_str(), 1);
        setenv("XDG_DATA_HOME", (folder / "home" / ".local" / "share").c_str(), 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        // xdg-open replaced by a script that records its arguments, one call a line.
        const fs::path opener = folder / "bin" / "xdg-open";
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << (folder / "opened.txt").string() << "'\n";
        fs::permissions(opener, fs::perms::owner_all);
        setenv("PATH", (folder.string() + "/bin:" + std::getenv("PATH")).c_str(), 1);

        app = new SerkalaCharacterDemo::SerkalaCharacterDemo();
        app->setMediaArchivePath(ZYL_TEST_BINARY_DIR "/bin/SerkalaCharacterDemo.data");
        app->initialize();
        pictures = app->getSaveGameDataLocation() + "/pictures";
        log = new LogLines();
        dynamic_cast<ZylEngine::Services::LogService&>(*app->getService("LogService")).addListener(log.get());
    }
    static void TearDownTestSuite()
    {
        if (!app)
            return;
        dynamic_cast<ZylEngine::Services::LogService&>(*app->getService("LogService")).removeListener(log.get());
        log.release();
        app->shutdown();
        delete app;
        app = nullptr;
        fs::current_path(previous);
        fs::remove_all(folder);
    }
    void SetUp() override
    {
        if (!app)
            GTEST_SKIP() << "no display";
        for (const auto& entry : fs::directory_iterator(pictures))
            fs::remove_all(entry.path());
        character = new Serkala::SimulationObjectInstance("new", "player.simulationobject.json", "default");
        setNewCharacterValues(*character);
        character->setValue("character.name", Variant("Amy"));
        character->setValue("character.origin", Variant("ostrel"));
        // The character on a node of a scene of its own, 5 units in front of the picture camera.
        scene = new ZylGraphics::Scene();
        scene->getEnvironmentSettings()->waterHeight = -5000.0f;
        scene->getEnvironmentSettings()->fogDistance = 70000.0f;
        clone = character->clone();
        clone->setPositionClient(Serkala::SimulationPosition(), nullptr);
        node = scene->createSceneNode();
        scene->addSceneNode(node.get());
        clone->activateClient(node.get(), nullptr);
        clone->prepareforRenderingClient();
        node->setPosition(Vector3(0.0f, -1.0f, -4.0f));
    }
    void TearDown() override
    {
        if (!app)
            return;
        if (clone && clone->isActiveClient())
            clone->deactivteClient(*scene, nullptr);
        frames(2);
    }

    static void frames(int count)
    {
        for (int i = 0; i < count; ++i)
            app->runFrame(1.0f / 60.0f);
    }
    /// Runs frames until the condition holds, for at most 60 s of wall time.
    template <class Condition>
    static bool framesUntil(Condition condition)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            frames(1);
        }
        return true;
    }
    static size_t textureCount()
    {
        auto& resources = dynamic_cast<ZylEngine::Services::ResourceManager&>(*app->getService("ResourceManager"));
        return resources.getResourcesByClassName(ZylGraphics::Texture::getClassNameStatic()).size();
    }
    static ZylGUI::Window* findWindow(const std::string& title)
    {
        for (ZylGUI::Window* window : app->getDefaultGui().getWindowOrder())
            if (window->getText() == title && window->getVisible())
                return window;
        return nullptr;
    }
    static fs::path picturePath(const std::string& file) { return fs::path(pictures) / file; }

    static inline SerkalaCharacterDemo::SerkalaCharacterDemo* app = nullptr;
    static inline fs::path folder, previous;
    static inline std::string pictures;
    static inline RefPointer<LogLines> log;
    RefPointer<Serkala::SimulationObjectInstance> character, clone;
    RefPointer<ZylGraphics::Scene> scene;
    RefPointer<ZylGraphics::SceneNode> node;
};

TEST_F(Pictures, EachFrameHasItsSizeListenersBloomAndFieldOfViewWhileOn)
{
    ZylGraphics::Viewport* postEffects = app->getPostEffectViewport();
    ASSERT_NE(postEffects, nullptr);
    postEffects->setSceneSetting("bloombrightness", Variant(0.8f));
    postEffects->setSceneSetting("bloomstrength", Variant(0.4f));
    RefPointer<CharacterPicture> picture(new CharacterPicture(scene.get()));
    ZylGraphics::RenderQueue& queue = ZylGraphics::RenderQueue::Get();
    const float displayHeight = float(ZylGraphics::Renderer::Get()->getDisplayMode().height);
    const float applicationFov = app->getApplicationCamera()->getProjection()->getFovY();
    auto bloom = [&](const char* key) { return ZylEngine::Tools::getValueFromMap(postEffects->getSceneSettings(), key).getAsFloat(); };

    const Vector2 sizes[] = {Vector2(1200.0f, 800.0f), Vector2(800.0f, 800.0f), Vector2(600.0f, 800.0f),
                             Vector2(1200.0f, 800.0f)};
    for (const Vector2& size : sizes) {
        ASSERT_TRUE(picture->setPictureMode(true, size, character.get()));
        frames(1);
        ASSERT_NE(picture->getTexture(), nullptr);
        EXPECT_EQ(picture->getTexture()->getWidth(), int(size.x));
        EXPECT_EQ(picture->getTexture()->getHeight(), int(size.y));
        EXPECT_EQ(queue.getOrders(picture->getViewport()), std::vector<int>{990});
        EXPECT_EQ(queue.getOrders(picture->getPreviewListener()), std::vector<int>{1990});
        EXPECT_FLOAT_EQ(bloom("bloombrightness"), 0.5f);
        EXPECT_FLOAT_EQ(bloom("bloomstrength"), 1.0f);
        for (ZylGraphics::Camera* camera : {picture->getPictureCamera(), picture->getViewportCamera()}) {
            EXPECT_FLOAT_EQ(camera->getProjection()->getFovY(), size.y / displayHeight * applicationFov);
            EXPECT_FLOAT_EQ(camera->getProjection()->getAspectRatio(), size.x / size.y);
        }
        EXPECT_EQ(picture->getPictureCameraNode()->getScene(), scene.get());
        EXPECT_EQ(picture->getBackdropCameraNode()->getScene(), app->getApplicationScene());
    }
    RefPointer<ZylGraphics::Viewport> viewport(picture->getViewport());
    RefPointer<ZylGraphics::RenderListener> preview(picture->getPreviewListener());
    EXPECT_FALSE(picture->setPictureMode(false, Vector2(), nullptr));
    EXPECT_TRUE(queue.getOrders(viewport.get()).empty());
    EXPECT_TRUE(queue.getOrders(preview.get()).empty());
    EXPECT_EQ(picture->getTexture(), nullptr);
    EXPECT_FLOAT_EQ(bloom("bloombrightness"), 0.8f) << "the values of construction come back";
    EXPECT_FLOAT_EQ(bloom("bloomstrength"), 0.4f);

    // On again and released with its owner: nothing stays registered, the bloom comes back.
    ASSERT_TRUE(picture->setPictureMode(true, sizes[0], character.get()));
    viewport = picture->getViewport();
    picture.release();
    EXPECT_TRUE(queue.getOrders(viewport.get()).empty());
    EXPECT_FLOAT_EQ(bloom("bloomstrength"), 0.4f);
    app->setBloom(true, false, false);
}

TEST_F(Pictures, RebuildsAndResizesLeaveOneCameraNodePerSceneAndAFlatResourceCount)
{
    RefPointer<CharacterPicture> picture(new CharacterPicture(scene.get()));
    ZylGraphics::Scene* applicationScene = app->getApplicationScene();
    const unsigned sceneNodes = scene->getSceneNodeCount(), applicationNodes = applicationScene->getSceneNodeCount();
    ZylGraphics::Renderer* renderer = ZylGraphics::Renderer::Get();
    const ZylGraphics::DisplayMode start = renderer->getDisplayMode();
    ASSERT_TRUE(picture->setPictureMode(true, Vector2(1200.0f, 800.0f), character.get()));
    frames(3);
    const size_t textures = textureCount();
    const Vector2 sizes[] = {Vector2(1200.0f, 800.0f), Vector2(800.0f, 800.0f), Vector2(600.0f, 800.0f)};
    for (int i = 0; i < 50; ++i) {
        if (i % 10 == 5)
            renderer->setWindowSize(Vector2(float(start.width - 40 * (i % 20 == 5)), float(start.height)));
        ASSERT_TRUE(picture->setPictureMode(true, sizes[i % 3], character.get()));
        frames(1);
        EXPECT_EQ(scene->getSceneNodeCount(), sceneNodes + 1);
        EXPECT_EQ(applicationScene->getSceneNodeCount(), applicationNodes + 1);
    }
    ASSERT_TRUE(picture->setPictureMode(true, Vector2(1200.0f, 800.0f), character.get()));
    frames(3);
    EXPECT_EQ(textureCount(), textures) << "every rebuild's textures are freed";
    picture->setPictureMode(false, Vector2(), nullptr);
    frames(1);
    EXPECT_EQ(scene->getSceneNodeCount(), sceneNodes);
    EXPECT_EQ(applicationScene->getSceneNodeCount(), applicationNodes);
    renderer->setWindowSize(Vector2(float(start.width), float(start.height)));
    frames(2);
}

TEST_F(Pictures, EmptyTextMakesNoTextureAndAPictureWithoutACharacterStillBuilds)
{
    auto& resources = dynamic_cast<ZylEngine::Services::ResourceManager&>(*app->getService("ResourceManager"));
    auto* font = dynamic_cast<ZylGraphics::Font*>(resources.getFileResource("Font", CharacterPicture::NameFont));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(CharacterPicture::renderTextToTexture("", font, Color(1, 1, 1, 1)), nullptr);
    RefPointer<ZylGraphics::Texture> text = CharacterPicture::renderTextToTexture("Amy", font, Color(1, 1, 1, 1));
    ASSERT_NE(text, nullptr);
    Vector2 size;
    font->getTextSize("Amy", size);
    EXPECT_EQ(text->getWidth(), int(size.x));
    EXPECT_EQ(text->getHeight(), int(size.y));

    RefPointer<CharacterPicture> picture(new CharacterPicture(scene.get()));
    EXPECT_TRUE(picture->setPictureMode(true, Vector2(800.0f, 800.0f), nullptr));
    frames(1);
    EXPECT_EQ(CharacterPicture::getFullName(nullptr), "");
    EXPECT_EQ(CharacterPicture::getFullName(character.get()), "Amy da'Quessan");
    RefPointer<Serkala::SimulationObjectInstance> untitled = character->clone();
    untitled->setValue("character.origin", Variant("nowhere"));
    EXPECT_EQ(CharacterPicture::getFullName(untitled.get()), "Amy da'Nowhere");
    EXPECT_EQ(CharacterPicture::getFullName(untitled.get()), "Amy da'Nowhere");
    EXPECT_EQ(log->count("'nowhere' has no origin-title"), 1) << "logged once";
    EXPECT_TRUE(picture->setPictureMode(true, Vector2(800.0f, 800.0f), untitled.get()));
}

TEST_F(Pictures, TakePictureTwiceWritesTwoNumberedLandscapeJpegsWithTheLogo)
{
    RefPointer<CharacterPicture> picture(new CharacterPicture(scene.get()));
    ASSERT_TRUE(picture->setPictureMode(true, Vector2(1200.0f, 800.0f), character.get()));
    frames(3);
    const std::string first = PictureSaver::takePicture(character.get(), picture->getTexture());
    const std::string second = PictureSaver::takePicture(character.get(), picture->getTexture());
    EXPECT_EQ(first, picturePath("Amy da'Ostrel - 1.jpg").string());
    EXPECT_EQ(second, picturePath("Amy da'Ostrel - 2.jpg").string()) << "a name still being written is taken";
    ASSERT_TRUE(framesUntil([&] { return !PictureSaver::isPending(first) && !PictureSaver::isPending(second); }));
    for (const std::string& path : {first, second}) {
        ASSERT_TRUE(fs::exists(path)) << path;
        ZylGraphics::Image image;
        image.open(path);
        EXPECT_EQ(image.getWidth(), 1200);
        EXPECT_EQ(image.getHeight(), 800);
        EXPECT_EQ(image.getFormat(), ZylGraphics::PixelFormat::RGB8);
        // The logo's corner (top right, 250 x 200, 10 in) against the middle of the picture.
        const Color logo = meanColor(image, 1200 - 260, 10, 1200 - 10, 210);
        const Color centre = meanColor(image, 500, 300, 700, 500);
        EXPECT_GT(distance(logo, centre), 0.15f);
    }
    // Kept in the build tree to be looked at.
    const fs::path kept = fs::path(ZYL_TEST_BINARY_DIR) / "screenshots" / "pictures";
    fs::create_directories(kept);
    fs::copy_file(first, kept / "landscape.jpg", fs::copy_options::overwrite_existing);
    ZylGraphics::Image decoded;
    decoded.open(first);
    decoded.save((kept / "landscape-decoded.png").string());
}

TEST_F(Pictures, NamesTakeTheFirstFreeNumberAndCleanCharacters)
{
    const fs::path dir(pictures);
    std::ofstream(dir / "Amy da'Ostrel - 1.jpg") << "x";
    std::ofstream(dir / "Amy da'Ostrel - 2.jpg") << "x";
    EXPECT_EQ(PictureSaver::findFreePicturePath(pictures, "Amy", "ostrel"), (dir / "Amy da'Ostrel - 3.jpg").string());
    fs::remove(dir / "Amy da'Ostrel - 1.jpg");
    EXPECT_EQ(PictureSaver::findFreePicturePath(pictures, "Amy", "ostrel"), (dir / "Amy da'Ostrel - 1.jpg").string());
    // Anything under a name takes it: a file nobody may read, a dangling link.
    std::ofstream(dir / "Amy da'Ostrel - 1.jpg") << "keep";
    fs::permissions(dir / "Amy da'Ostrel - 1.jpg", fs::perms::none);
    fs::create_symlink(dir / "missing", dir / "Amy da'Ostrel - 3.jpg");
    EXPECT_EQ(PictureSaver::findFreePicturePath(pictures, "Amy", "ostrel"), (dir / "Amy da'Ostrel - 4.jpg").string());
    fs::permissions(dir / "Amy da'Ostrel - 1.jpg", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(readFile(dir / "Amy da'Ostrel - 1.jpg"), "keep");

    const struct {
        const char* text;
        const char* clean;
    } names[] = {{"a/b:c", "a_b_c"}, {"<>:\"/\\|?*", "_________"}, {"tab\there\x7f", "tab_here_"},
                 {"Zoë da'x", "Zoë da'x"}, {"..", ".."}};
    for (const auto& name : names)
        EXPECT_EQ(PictureSaver::cleanFileNameText(name.text), name.clean) << name.text;
    EXPECT_EQ(PictureSaver::pictureFileName("Unnamed", "ostrel", 12), "Unnamed da'Ostrel - 12.jpg");

    // A character named "a/b:c" still gets its picture inside the folder.
    character->setValue("character.name", Variant("a/b:c"));
    RefPointer<CharacterPicture> picture(new CharacterPicture(scene.get()));
    ASSERT_TRUE(picture->setPictureMode(true, Vector2(600.0f, 800.0f), character.get()));
    frames(2);
    const std::string path = PictureSaver::takePicture(character.get(), picture->getTexture());
    EXPECT_EQ(path, (dir / "a_b_c da'Ostrel - 1.jpg").string());
    ASSERT_TRUE(framesUntil([&] { return !PictureSaver::isPending(path); }));
    ZylGraphics::Image image;
    image.open(path);
    EXPECT_EQ(image.getWidth(), 600);
    EXPECT_EQ(image.getHeight(), 800);
}

TEST_F(Pictures, WithoutAFrameTheDisplayIsSavedAtItsSize)
{
    frames(2);
    const std::string path = PictureSaver::takePicture(character.get(), nullptr);
    EXPECT_EQ(path, picturePath("Amy da'Ostrel - 1.jpg").string());
    ASSERT_TRUE(fs::exists(path));
    ZylGraphics::Image image;
    image.open(path);
    const ZylGraphics::DisplayMode mode = ZylGraphics::Renderer::Get()->getDisplayMode();
    EXPECT_EQ(image.getWidth(), mode.width);
    EXPECT_EQ(image.getHeight(), mode.height);
}

TEST_F(Pictures, AFailedWriteIsShownNamingTheFileAndAWrittenOneIsLogged)
{
    RefPointer<CharacterPicture> picture(new CharacterPicture(scene.get()));
    ASSERT_TRUE(picture->setPictureMode(true, Vector2(800.0f, 800.0f), character.get()));
    frames(2);
    // The pictures folder replaced by a link to nowhere: the name is free, the write fails.
    const fs::path moved = fs::path(pictures).string() + ".kept";
    fs::rename(pictures, moved);
    fs::create_symlink(folder / "nowhere", pictures);
    const std::string path = PictureSaver::takePicture(character.get(), picture->getTexture());
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(framesUntil([&] { return !PictureSaver::isPending(path); }));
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
            child->onClicked(Vector2(1.0f, 1.0f));
    EXPECT_EQ(findWindow("Take Picture"), nullptr);

    const int saved = log->count("Picture saved to ");
    const std::string written = PictureSaver::takePicture(character.get(), picture->getTexture());
    ASSERT_TRUE(framesUntil([&] { return !PictureSaver::isPending(written); }));
    EXPECT_EQ(log->count("Picture saved to "), saved + 1);
}

TEST_F(Pictures, ViewSnapshotsHandsThePicturesFolderToXdgOpenOnce)
{
    const fs::path record = folder / "opened.txt";
    fs::remove(record);
    EXPECT_TRUE(PictureSaver::viewSnapshots(nullptr));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (readFile(record).empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(readFile(record), fs::canonical(pictures).string() + "\n");
}

} // namespace
