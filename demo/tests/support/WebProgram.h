// The program started in-process in a temporary home (real window under the test's display, the
// built archive, OpenAL's null driver), talking to the web site stand-in on a free port.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "ProgramHarness.h"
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
        mFolder = DemoTest::makeRunFolder(name);
        site = std::make_unique<StandIn>("python3", SERKALA_WEBSERVICE_SERVER, SERKALA_WEBSERVICE_SEED_DIR,
                                         (mFolder / "site.db").string());
        if (site->address().empty())
            return;
        ZylEngine::Tools::readValueMapFromJSON(readFile(fs::path(SERKALA_WEBSERVICE_SEED_DIR) / "seed.json"), seed);
        mPrevious = DemoTest::enterRunFolder(mFolder);
        setenv("SERKALA_WEB_SITE", site->address().c_str(), 1);
        app = std::make_unique<SerkalaCharacterDemo::SerkalaCharacterDemo>();
        DemoTest::startProgram(*app);
        // The program's own requests at start-up (the live data and the slide pictures they
        // name) end before a test counts requests.
        const fs::path cache = fs::path(app->getSaveGameDataLocation()) / "cache";
        runUntil([&] { return DemoTest::startupDownloadsCached(cache); }, 60.0);
    }
    ~WebProgram()
    {
        if (app) {
            app->shutdown();
            app.reset();
        }
        site.reset();
        DemoTest::leaveRunFolder(mFolder, mPrevious);
    }

    bool started() const { return app != nullptr; }

    /// Runs frames of 1/60 s until the condition holds; false when it did not within the time.
    bool runUntil(const std::function<bool()>& condition, double seconds = 120.0)
    {
        return DemoTest::runFramesUntil(*app, condition, seconds);
    }
    void frames(int count) { DemoTest::runFrames(*app, count); }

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

    static std::string readFile(const std::filesystem::path& path) { return DemoTest::readFile(path); }

    std::unique_ptr<StandIn> site;
    std::unique_ptr<SerkalaCharacterDemo::SerkalaCharacterDemo> app;
    ZylEngine::Tools::ValueMap seed;

private:
    std::filesystem::path mFolder, mPrevious;
};
