// The program's application object as a whole, started in-process (real window under the test's
// display, the Direct3D 9 renderer on OpenGL, OpenAL's null driver, the built archive) in a
// temporary home: settings on the real file, one that cannot be saved, values of the wrong type,
// the window icon, the thread pool's workers at the idle menu, music and the backdrop.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "SerkalaCharacterDemo/SettingsWindow.h"
#include "ZylAudio/AudioService.h"
#include "ZylEngine/Services/ThreadPool.h"
#include "ZylWindow/Window.h"
#include "support/ApplicationFixture.h"

namespace ApplicationTest {
namespace {

// Gives the file's inode number, or 0 when stat fails. Rewriting a file in place keeps its number,
// while a new file put in its place has another, so comparing the number before and after a setter
// tells the two apart.
ino_t inodeOf(const fs::path& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

/// A full disk over a folder while it lives: a small file system mounted on the folder (root
/// only) holding one file of the given bytes and a filler that takes all the room left, so every
/// new file there fails with ENOSPC. What the folder held before shows again once it goes.
class FullDiskOver {
public:
    // The constructor doesn't throw or fail the test itself: it leaves a reason in mProblem, and
    // the test asks needsRoot() and then ready(). The order matters: mount first, then the given
    // file while there is still room, then the filler.
    FullDiskOver(const fs::path& folder, const fs::path& file, const std::string& bytes) : mFolder(folder)
    {
        if (::geteuid() != 0) {
            mProblem = "mounting a small disk needs root";
            return;
        }
        // The mount hides what the folder holds without touching it. 64k is 16 pages of 4096
        // bytes, so the filler loop ends after a few rounds.
        if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0) {
            mProblem = std::string("mounting a tmpfs failed: ") + std::strerror(errno);
            return;
        }
        // Set as soon as the mount succeeds, so the destructor unmounts even when a later step
        // records a problem.
        mMounted = true;
        // The temporary stream closes at the end of this statement, so the bytes are on the small
        // disk before the filler starts to take the room.
        std::ofstream(file, std::ios::binary) << bytes;
        std::ofstream filler(folder / "filler", std::ios::binary);
        const std::string page(4096, 'f');
        // Flushing after each page hands it to the system at once, so a full disk shows in the
        // stream's state and ends the loop. Without the flush, pages could wait in the stream's
        // buffer.
        while (filler.write(page.data(), static_cast<std::streamsize>(page.size())) && filler.flush())
            ;
        // The loop ends on any write error, so the free block count is asked as well: only 0
        // available blocks proves the disk is full.
        struct statvfs info {};
        if (::statvfs(folder.c_str(), &info) != 0 || info.f_bavail != 0)
            mProblem = "the small disk was not filled";
    }
    ~FullDiskOver()
    {
        // A plain unmount fails while a file on the disk is still open. MNT_DETACH then takes the
        // disk out of the folder at once and lets the system release it after its last use.
        if (mMounted && ::umount2(mFolder.c_str(), 0) != 0)
            ::umount2(mFolder.c_str(), MNT_DETACH);
    }
    // A copy would unmount the same folder a second time.
    FullDiskOver(const FullDiskOver&) = delete;
    FullDiskOver& operator=(const FullDiskOver&) = delete;
    // Tells a skip from a failure: without root the test is skipped, but a mount that fails for
    // root gives false here and false from ready(), which fails the test.
    bool needsRoot() const { return !mMounted && ::geteuid() != 0; }
    bool ready() const { return mMounted && mProblem.empty(); }
    const std::string& problem() const { return mProblem; }

private:
    fs::path mFolder;
    // Empty as long as every step has worked; ready() relies on that.
    std::string mProblem;
    bool mMounted = false;
};

TEST_F(Application, SettingsAreReadWithDefaultsAndEachSetterRewritesTheFileOnce)
{
    // Starts as the opposite of the expected value, so the check below shows that the call wrote
    // it.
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

    // The rows run in order on one settings file, and some build on the row before: "automatic"
    // must do away with the 800 x 600 just stored, and "no bloom" must bring the strength from 0.5
    // back to 0.3.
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
             // With an empty Variant as the default, a missing key and a stored empty value both
             // pass.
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
             // Searching backwards from position 0 can only match at the very start, so this is a
             // test for the prefix.
             EXPECT_EQ(stored.rfind("protected:1:", 0), 0u) << stored;
             EXPECT_EQ(app->getLinkToken(), "abc");
             struct stat status {};
             ASSERT_EQ(::stat(configPath().c_str(), &status), 0);
             // 077 masks the group's and the others' rights: mode 0600 gives 0, while 0644 leaves
             // 044 and fails.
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
    // Music stays off and the simple backdrop stays chosen here; the tests below that depend on
    // them set them first.
    app->clearLinkToken();
    app->setShadowsEnabled(true);
    app->setBloom(true, false, false);
}

TEST_F(Application, ASettingThatCannotBeSavedHoldsAndNamesTheFileAndTheReason)
{
    SettingsWindow* settings = app->getSettingsWindow();
    ASSERT_NE(settings, nullptr);
    settings->show();
    // All four settings start away from their select's entry 0, so choosing that entry in each
    // case is a real change that has to be saved. The file is read only after these calls, so the
    // copy holds exactly these values.
    app->setMusicEnabled(true);
    app->setBackdropScene("FancyBackdropScene");
    app->setBloom(true, false, false);
    app->setShadowsEnabled(true);
    const std::string stored = readFile(configPath());
    // A full disk: each change is made while the settings' folder is a full disk of its own that
    // holds the stored settings, so the new file written for them fails with ENOSPC.
    const fs::path folder = configPath().parent_path();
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
        {
            // Lives for the inner block only. The checks after the block therefore read the real
            // folder again, and the last of them shows that the file under the mount was not
            // altered either.
            FullDiskOver full(folder, configPath(), stored);
            if (full.needsRoot())
                GTEST_SKIP() << full.problem();
            ASSERT_TRUE(full.ready()) << full.problem();
            // An exception is recorded under the case's name and the loop goes on to the other
            // settings.
            try {
                c.select->setSelected(0, true);
            } catch (const ZylEngine::Exception& e) {
                ADD_FAILURE() << c.what << ": " << e.getMessage();
            } catch (const std::exception& e) {
                ADD_FAILURE() << c.what << ": " << e.what();
            }
            EXPECT_EQ(readFile(configPath()), stored) << c.what << ": the settings on the full disk stay as they were";
            std::vector<std::string> names;
            for (const auto& entry : fs::directory_iterator(folder))
                names.push_back(entry.path().filename().string());
            // A directory is listed in no fixed order, so the names are sorted before they are
            // compared. A temporary file left by the failed save would show up as a third name.
            std::sort(names.begin(), names.end());
            EXPECT_EQ(names, (std::vector<std::string>{configPath().filename().string(), "filler"}))
                << c.what << ": nothing is left beside the file";
        }
        EXPECT_TRUE(c.applied()) << c.what << ": the change holds while the program runs";
        ZylGUI::Window* message = gui().getActiveWindow();
        ASSERT_NE(message, nullptr) << c.what;
        EXPECT_EQ(message->getText(), "Settings Not Saved") << c.what;
        // The texts are joined, so the path and the reason may stand in separate widgets.
        std::string text;
        for (const auto& child : message->getRoot()->getChildren())
            if (child->getClassName() == "TextWidget")
                text += child->getText();
        EXPECT_NE(text.find(configPath().string()), std::string::npos) << c.what << ": " << text;
        EXPECT_NE(text.find(std::strerror(ENOSPC)), std::string::npos) << c.what << ": " << text;
        // Dismissed before the next case, which expects its own message as the active window.
        click(findButton(message, "OK"));
        frames(1);
        EXPECT_EQ(readFile(configPath()), stored) << c.what << ": the stored settings stay as they were";
    }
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
    // Four bytes per pixel without row padding: 64 x 64 x 4 = 16384.
    ASSERT_EQ(icon->bgra.size(), 64u * 64u * 4u);
    // A crest on a clear ground: the corner is transparent, the middle opaque and bluer than red.
    EXPECT_EQ(icon->bgra[3], 0);
    // Row 32, column 32: (32 x 64 + 32) x 4 = byte 8320, the blue byte of that pixel.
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
        // The system ends the name with a newline, which must go before the comparison. It also
        // keeps no more than 15 characters of a thread's name, so a longer WorkerThreadName would
        // never match.
        std::string name = readFile(task.path() / "comm");
        while (!name.empty() && name.back() == '\n')
            name.pop_back();
        named += name == ZylEngine::Services::ThreadPool::WorkerThreadName ? 1 : 0;
    }
    EXPECT_EQ(named, pool->getThreadCount());
    // Without this, a count of 0 on both sides would pass the comparison above.
    EXPECT_GE(named, 1);
    EXPECT_LE(named, processors) << "processors: " << processors;
}

TEST_F(Application, AValueOfTheWrongTypeGivesTheDefault)
{
    // Written through the general option call, which takes any Variant, since the typed setters
    // could not store a wrong type.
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
    // The cast to a reference throws std::bad_cast if the service is of another type, so no null
    // check is needed.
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
    // Kept only to compare addresses; it must not be used once the backdrop has changed.
    Serkala::SerkalaBackdropScene* old = app->getCurentBackdropScene();
    // Picks whichever scene is not the current one, so the call is a real change whatever was set
    // before.
    app->setBackdropScene(app->getBackdropScene() == "FancyBackdropScene" ? "SimpleBackdropScene" : "FancyBackdropScene");
    ASSERT_NE(app->getCurentBackdropScene(), nullptr);
    EXPECT_NE(app->getCurentBackdropScene(), old);
    // The target colour is compared, not the one currently shown, as no frame runs between the
    // calls.
    EXPECT_EQ(app->getCurentBackdropScene()->getBackgroundTargetColor(), heading);
    app->setBackdropScene("FancyBackdropScene");
}

} // namespace
} // namespace ApplicationTest
