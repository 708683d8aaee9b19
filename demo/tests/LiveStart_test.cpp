// The live application data across program starts, each start in a child process of its own
// (a temporary home, the built archive, the web site stand-in on a free port or nothing
// listening): the archive's channels without a site, six cache files once the site answers, the
// cached channels at the next start without a site, and the update notice they lead to.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "support/MenuApplication.h"
#include "StandIn.h"

#include "SerkalaCharacterDemo/LiveData.h"
#include "SerkalaCharacterDemo/MainMenuState.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "ZylEngine/IO/FileStream.h"
#include "ZylEngine/Tools/ValueMapJSON.h"

namespace {

namespace fs = std::filesystem;
using namespace SerkalaCharacterDemo;
using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

using DemoTest::gMenu;
using DemoTest::readFile;
using TestApplication = DemoTest::MenuApplication;

size_t filesIn(const fs::path& folder)
{
    size_t count = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        count += entry.is_regular_file() ? 1 : 0;
    return count;
}

class LiveStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_FAIL() << "no DISPLAY: this test needs an X display";
        folder = DemoTest::makeRunFolder("serkala-demo-live");
        root = folder / "home" / "Documents" / "SerkalaCharacterCreationDemo";
    }
    void TearDown() override { DemoTest::leaveRunFolder(folder, fs::path()); }

    /// Starts the program in a child with the site at `site` and runs frames until `done` holds
    /// (at most 60 s, at least one and a half seconds so that the main menu checks the
    /// version); the child writes its live data and whether the update notice shows, then ends.
    ValueMap start(const std::string& site, const std::function<bool()>& done)
    {
        const fs::path out = folder / "start.json";
        fs::remove(out);
        const pid_t child = ::fork();
        if (child == 0) {
            DemoTest::enterRunFolder(folder);
            setenv("SERKALA_WEB_SITE", site.c_str(), 1);
            int status = 1;
            try {
                auto* app = new TestApplication();
                DemoTest::startProgram(*app);
                const auto begin = std::chrono::steady_clock::now();
                auto seconds = [&] {
                    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
                };
                while (seconds() < 60.0 && (seconds() < 1.5 || !done()))
                    app->runFrame(1.0f / 60.0f);
                app->runFrame(1.0f / 60.0f);
                ValueMap result;
                result["live"] = Variant(app->getLiveApplicationData());
                result["notice"] = Variant(gMenu && gMenu->getUpdateAvailableWindow()->getWindow()->getVisible());
                result["done"] = Variant(done());
                std::string text;
                ZylEngine::Tools::writeValueMapToJSON(result, text, true);
                ZylEngine::IO::FileStream::writeStringToFile(out.string(), text);
                gMenu = nullptr;
                app->shutdown();
                status = 0;
            } catch (const ZylEngine::Exception& e) {
                std::fprintf(stderr, "start failed: %s\n", e.getMessage().c_str());
            } catch (const std::exception& e) {
                std::fprintf(stderr, "start failed: %s\n", e.what());
            }
            ::_exit(status);
        }
        int status = -1;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the start in the child failed";
        ValueMap result;
        if (fs::exists(out))
            ZylEngine::Tools::readValueMapFromJSON(readFile(out), result);
        return result;
    }

    static ValueMap channel(const ValueMap& result, const std::string& name)
    {
        return LiveData::mapAt(LiveData::mapAt(result, "live"), name);
    }

    fs::path folder, root;
};

TEST_F(LiveStart, ArchiveWithoutSiteThenSixCacheFilesThenTheCacheWithoutSite)
{
    const fs::path cache = root / "cache";
    // No site at the first start: the archive's copies, nothing written to the cache.
    ValueMap first = start(DemoTest::closedAddress(), [] { return true; });
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(LiveData::mapAt(first, "live").size(), 6u);
    EXPECT_EQ(ZylEngine::Tools::getValueFromMap(channel(first, "application-version"), "current-version", Variant(""))
                  .getAsString(),
              "0.7.6");
    EXPECT_TRUE(LiveData::listAt(channel(first, "small-news-slides"), "slides").empty()) << "the archive has no slides";
    EXPECT_EQ(channel(first, "patron-supporters").size(), 3u);
    EXPECT_EQ(filesIn(cache), 0u);
    EXPECT_FALSE(first["notice"].getAsBool());

    // The site answers with a newer version: six cache files, the fresh channels, the notice.
    fs::create_directories(folder / "site");
    StandIn site("python3", SERKALA_WEBSERVICE_SERVER, SERKALA_WEBSERVICE_SEED_DIR, (folder / "site" / "site.db").string());
    ASSERT_FALSE(site.address().empty());
    site.control(R"({"action": "set-channel", "name": "application-version", "value": {"current-version": "0.7.10"}})");
    ValueMap second = start(site.address(), [&] { return filesIn(cache) >= 6 && fs::exists(cache / "news-1.jpg"); });
    EXPECT_TRUE(second["done"].getAsBool());
    for (const std::string& name : LiveData::channelNames())
        EXPECT_TRUE(fs::exists(cache / (name + ".json"))) << name;
    EXPECT_EQ(LiveData::listAt(channel(second, "small-news-slides"), "slides").size(), 2u);
    EXPECT_TRUE(second["notice"].getAsBool()) << "0.7.10 is newer than 0.7.6";

    // No site again: the cached channels.
    ValueMap third = start(DemoTest::closedAddress(), [] { return true; });
    EXPECT_EQ(LiveData::listAt(channel(third, "small-news-slides"), "slides").size(), 2u);
    EXPECT_EQ(ZylEngine::Tools::getValueFromMap(channel(third, "application-version"), "current-version", Variant(""))
                  .getAsString(),
              "0.7.10");
    EXPECT_TRUE(third["notice"].getAsBool());
}

} // namespace
