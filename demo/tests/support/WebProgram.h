// The program started in-process in a temporary home (real window under the test's display, the
// built archive, OpenAL's null driver), talking to the web site stand-in on a free port.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>

#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "StandIn.h"
#include "ZylEngine/Tools/ValueMapJSON.h"

class WebProgram {
public:
    /// Starts the stand-in and the program; started() tells whether both run (a display is needed).
    explicit WebProgram(const std::string& name)
    {
        namespace fs = std::filesystem;
        if (!std::getenv("DISPLAY"))
            return;
        mFolder = fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
        fs::remove_all(mFolder);
        fs::create_directories(mFolder / "home");
        fs::create_directories(mFolder / "work");
        site = std::make_unique<StandIn>("python3", SERKALA_WEBSERVICE_SERVER, SERKALA_WEBSERVICE_SEED_DIR,
                                         (mFolder / "site.db").string());
        if (site->address().empty())
            return;
        ZylEngine::Tools::readValueMapFromJSON(readFile(fs::path(SERKALA_WEBSERVICE_SEED_DIR) / "seed.json"), seed);
        mPrevious = fs::current_path();
        fs::current_path(mFolder / "work");
        setenv("HOME", (mFolder / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (mFolder / "home" / ".config").c_str(), 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        setenv("SERKALA_WEB_SITE", site->address().c_str(), 1);
        app = std::make_unique<SerkalaCharacterDemo::SerkalaCharacterDemo>();
        app->setMediaArchivePath(ZYL_TEST_BINARY_DIR "/bin/SerkalaCharacterDemo.data");
        app->initialize();
        // The program's own requests at start-up (the live data and the slide pictures they
        // name) end before a test counts requests.
        const std::string cache = app->getSaveGameDataLocation() + "/cache/";
        runUntil(
            [&] {
                for (const char* file : {"small-news-slides.json", "news-1.jpg", "news-2.png", "about-1.jpg",
                                         "about-2.jpg", "about-3.png"})
                    if (!fs::exists(cache + file))
                        return false;
                return true;
            },
            60.0);
    }
    ~WebProgram()
    {
        if (app) {
            app->shutdown();
            app.reset();
            std::filesystem::current_path(mPrevious);
        }
        site.reset();
        if (!mFolder.empty())
            std::filesystem::remove_all(mFolder);
    }

    bool started() const { return app != nullptr; }

    /// Runs frames of 1/60 s until the condition holds; false when it did not within the time.
    bool runUntil(const std::function<bool()>& condition, double seconds = 120.0)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            app->runFrame(1.0f / 60.0f);
        }
        return true;
    }
    void frames(int count)
    {
        for (int i = 0; i < count; ++i)
            app->runFrame(1.0f / 60.0f);
    }

    std::string tokenOf(int user) const
    {
        for (const auto& account : seed.at("accounts").getList())
            if (account.getMap().at("user-id").getAsInteger() == user)
                return account.getMap().at("token").getAsString();
        return "";
    }
    /// One fault of the stand-in for the query (count 1 unless extra names another).
    void fault(const std::string& query, const std::string& fault, const std::string& extra = "")
    {
        site->control(R"({"action":"fault","count":1,"query":")" + query + R"(","fault":")" + fault + "\"" + extra + "}");
    }

    static std::string readFile(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::unique_ptr<StandIn> site;
    std::unique_ptr<SerkalaCharacterDemo::SerkalaCharacterDemo> app;
    ZylEngine::Tools::ValueMap seed;

private:
    std::filesystem::path mFolder, mPrevious;
};
