// The community gallery of 40 characters by 8 players, every answer of the web site stand-in held
// back 20 ms: the time from the list's answer to the built list (40 character data, 40
// thumbnails and 8 avatars fetched on the thread pool, then the rows and the first character in
// the preview) against the same 88 requests made one after another by a plain loop of web-client
// calls. Meanwhile the longest frame's main-thread CPU time is compared with the median of the
// idle gallery's frames (the main thread's CPU time: the rasteriser's own threads, which draw the
// frame, are outside it), and the same on the main thread's wall clock, which also shows it
// waiting; the goal holds on both. The program runs in-process on its Direct3D 9 renderer over
// OpenGL in a private X server; rounds alternate which side goes first, and every gallery round
// opens a new gallery (nothing cached). Both sides must fetch the same: every gallery lists the
// rows of its 40 characters under their 8 players' rows, and every plain loop gets 40 character
// data, 40 thumbnails and 8 avatars, none empty; otherwise the benchmark stops.
//
//   gallery_bench [--rounds N]     (default 10 rounds, after one untimed round of each side)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <stdexcept>
#include <vector>

#include "BenchEnvironment.h"
#include "BenchProgram.h"
#include "PrivateDisplay.h"
#include "SerkalaCharacterDemo/GalleryState.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "StandIn.h"
#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Services/ThreadPool.h"
#include "ZylNetworking/WebServiceConnection.h"
#include "support/Interleaved.h"

namespace {

namespace fs = std::filesystem;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylNetworking::WebServiceConnection;

constexpr int Players = 8;
constexpr int CharactersPerPlayer = 5;

// The stand-in's seed replaced by 8 players (101 to 108) with 5 characters each, copied from the
// seed's characters, newest first in player order.
const char* const PrepareDatabase = R"PY(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
avatar = db.execute("SELECT avatar, avatar_type FROM accounts WHERE user_id = 12").fetchone()
source = db.execute("SELECT data, thumbnail, image FROM characters ORDER BY character_id").fetchall()
db.execute("DELETE FROM characters")
db.execute("DELETE FROM character_fields")
for p in range(8):
    db.execute("INSERT INTO accounts (user_id, name, avatar, avatar_type) VALUES (?,?,?,?)",
               (101 + p, "Player %d" % (p + 1), avatar[0], avatar[1]))
for i in range(40):
    data, thumbnail, image = source[i % len(source)]
    db.execute("INSERT INTO characters (character_id, user_id, uploaded, data, thumbnail, image) VALUES (?,?,?,?,?,?)",
               (i + 1, 101 + i // 5, 1000 - i, data, thumbnail, image))
db.commit()
)PY";

class ListArrival : public ZylEngine::Base::RefCounted {
public:
    void onMessage(const std::string&, const ValueMap&) { at = ZylBench::now(ZylBench::Clock::Wall); }
    double at = 0.0;
};

RefPointer<SerkalaCharacterDemo::BrowseGalleryState> gState;
Serkala::ApplicationState* makeAndKeep(const ValueMap& values)
{
    gState = new SerkalaCharacterDemo::BrowseGalleryState(values);
    return gState.get();
}

void printSide(const char* name, const std::vector<double>& times)
{
    std::printf("%-44s median %8.2f ms  min %8.2f  max %8.2f\n", name, ZylBench::median(times) * 1e3,
                *std::min_element(times.begin(), times.end()) * 1e3, *std::max_element(times.begin(), times.end()) * 1e3);
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = DemoBench::roundsArgument(argc, argv, 10);
    try {
        ZylTestDisplay::PrivateDisplay display;
        DemoBench::requireDisplay();
        DemoBench::TempHome home("serkala-gallery-bench");
        std::filesystem::current_path(home.work());
        const std::string database = (home.work() / "site.db").string();
        {
            // The first start writes the seed; the database is then changed while no site runs.
            StandIn seeding("python3", SERKALA_WEBSERVICE_SERVER, SERKALA_WEBSERVICE_SEED_DIR, database);
            if (seeding.address().empty())
                throw std::runtime_error("the web site stand-in did not start");
        }
        const std::string prepare = "python3 -c '" + std::string(PrepareDatabase) + "' " + database;
        if (std::system(prepare.c_str()) != 0)
            throw std::runtime_error("the stand-in's database could not be prepared");
        StandIn site("python3", SERKALA_WEBSERVICE_SERVER, SERKALA_WEBSERVICE_SEED_DIR, database);
        if (site.address().empty())
            throw std::runtime_error("the web site stand-in did not start");
        site.control(R"({"action":"fault","query":"*","fault":"delay","seconds":0.02})");
        ::setenv("SERKALA_WEB_SITE", site.address().c_str(), 1);
        const double loadBefore = DemoBench::loadAverage();

        SerkalaCharacterDemo::SerkalaCharacterDemo* application = DemoBench::makeProgram();
        application->initialize();
        Serkala::ApplicationState::addFactory("BrowseGallery", &makeAndKeep);
        RefPointer<ListArrival> arrival(new ListArrival());
        dynamic_cast<ZylEngine::Services::MessageService&>(*application->getService("MessageService"))
            .addListener(SerkalaCharacterDemo::BrowseGalleryWindow::ListReply,
                         new ZylEngine::Base::MemberFunctionMessageListener<ListArrival>(arrival.get(),
                                                                                         &ListArrival::onMessage));

        // Every frame while a gallery round waits, and frames of the built, idle gallery: the
        // main thread's CPU and wall-clock seconds.
        std::vector<double> frames, idleFrames, wallFrames, idleWallFrames;
        size_t rows = 0;
        auto frame = [&](std::vector<double>& into, std::vector<double>& wallInto) {
            const double wall = ZylBench::now(ZylBench::Clock::Wall);
            const double start = ZylBench::now(ZylBench::Clock::ThreadCpu);
            application->runFrame(1.0f / 60.0f);
            into.push_back(ZylBench::now(ZylBench::Clock::ThreadCpu) - start);
            wallInto.push_back(ZylBench::now(ZylBench::Clock::Wall) - wall);
        };
        // One gallery from the menu: the time from the list's answer to the built list.
        auto gallery = [&](bool timed) {
            arrival->at = 0.0;
            application->getStateManager().pushState("BrowseGallery", ValueMap());
            SerkalaCharacterDemo::BrowseGalleryWindow& window = *gState->getGalleryWindow();
            std::vector<double> ignored, ignoredWall;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (window.isWaitingForList()) {
                if (std::chrono::steady_clock::now() > deadline)
                    throw std::runtime_error("the gallery was not built within 120 s");
                frame(timed ? frames : ignored, timed ? wallFrames : ignoredWall);
            }
            const double built = ZylBench::now(ZylBench::Clock::Wall);
            // A row for each character, under a row for each player.
            rows = window.getCharacterList()->getEntryCount();
            DemoBench::check(rows == size_t(Players * CharactersPerPlayer + Players),
                             "the gallery listed " + std::to_string(rows) + " rows of " +
                                 std::to_string(Players * CharactersPerPlayer) + " characters and " +
                                 std::to_string(Players) + " players");
            DemoBench::check(arrival->at > 0.0, "the gallery was built without the list's answer");
            return built - arrival->at;
        };
        auto closeGallery = [&] {
            application->getStateManager().popStateNextFrame();
            application->runFrame(1.0f / 60.0f);
            application->runFrame(1.0f / 60.0f);
            gState.release();
        };
        // The same 88 requests, one after another.
        std::vector<std::pair<int, int>> characters;
        for (int i = 0; i < Players * CharactersPerPlayer; ++i)
            characters.emplace_back(101 + i / CharactersPerPlayer, i + 1);
        size_t bytes = 0;
        auto plainLoop = [&] {
            size_t data = 0, thumbnails = 0, avatars = 0;
            const double start = ZylBench::now(ZylBench::Clock::Wall);
            for (const auto& [user, id] : characters) {
                const std::string ids = "&user-id=" + std::to_string(user) + "&character-id=" + std::to_string(id);
                ValueMap values;
                WebServiceConnection::getVars(values, site.api("get-character-data") + ids, 80);
                ZylEngine::IO::MemoryStream thumbnail;
                WebServiceConnection::getStream(thumbnail, site.api("get-character-thumbnail") + ids, 80);
                bytes += size_t(thumbnail.getSize()) + values.size();
                data += !values.empty();
                thumbnails += thumbnail.getSize() > 0;
            }
            for (int p = 0; p < Players; ++p) {
                ZylEngine::IO::MemoryStream avatar;
                WebServiceConnection::getStream(avatar, site.address() + "/viewavatar.php?userid=" + std::to_string(101 + p), 80);
                bytes += size_t(avatar.getSize());
                avatars += avatar.getSize() > 0;
            }
            const double seconds = ZylBench::now(ZylBench::Clock::Wall) - start;
            DemoBench::check(data == characters.size() && thumbnails == characters.size() && avatars == size_t(Players),
                             "the plain loop got " + std::to_string(data) + " character data, " +
                                 std::to_string(thumbnails) + " thumbnails and " + std::to_string(avatars) +
                                 " avatars, where the gallery lists " + std::to_string(characters.size()) +
                                 " characters of " + std::to_string(Players) + " players");
            return seconds;
        };

        // Untimed: one of each; then the idle gallery's frames.
        gallery(false);
        closeGallery();
        plainLoop();
        gallery(false);
        for (int i = 0; i < 120; ++i)
            frame(idleFrames, idleWallFrames);
        closeGallery();

        ZylBench::Samples samples;
        for (int round = 0; round < rounds; ++round) {
            if (round % 2 == 0) {
                samples.ours.push_back(gallery(true));
                closeGallery();
                samples.peer.push_back(plainLoop());
            } else {
                samples.peer.push_back(plainLoop());
                samples.ours.push_back(gallery(true));
                closeGallery();
            }
        }

        std::printf("Gallery of %d characters by %d players, every answer delayed 20 ms, %d rounds, order alternating\n",
                    Players * CharactersPerPlayer, Players, rounds);
        std::printf("list rows %zu; thread pool workers %d; load average (1 min): %.2f before, %.2f after; bytes %zu\n",
                    rows,
                    dynamic_cast<ZylEngine::Services::ThreadPool&>(*application->getService("ThreadPool")).getThreadCount(),
                    loadBefore, DemoBench::loadAverage(), bytes);
        printSide("gallery: list answer to built list", samples.ours);
        printSide("plain loop of the same 88 requests", samples.peer);
        const double ratio = ZylBench::median(samples.ours) / ZylBench::median(samples.peer);
        std::printf("ratio of medians (gallery / plain loop): %.3fx (goal <= 0.3x: %s)\n", ratio,
                    ratio <= 0.3 ? "met" : "missed");
        std::vector<double> ratios;
        for (size_t i = 0; i < samples.ours.size() && i < samples.peer.size(); ++i)
            ratios.push_back(samples.ours[i] / samples.peer[i]);
        std::printf("ratio of each round: min %.3fx  median %.3fx  max %.3fx\n",
                    *std::min_element(ratios.begin(), ratios.end()), ZylBench::median(ratios),
                    *std::max_element(ratios.begin(), ratios.end()));
        const double idle = ZylBench::median(idleFrames), idleWall = ZylBench::median(idleWallFrames);
        const double longest = *std::max_element(frames.begin(), frames.end());
        const double longestWall = *std::max_element(wallFrames.begin(), wallFrames.end());
        std::printf("main-thread CPU per frame while loading: %zu frames, median %.2f ms, p99 %.2f ms, longest %.2f ms; "
                    "idle gallery frame median %.2f ms\n",
                    frames.size(), ZylBench::median(frames) * 1e3, ZylBench::percentile(frames, 0.99) * 1e3,
                    longest * 1e3, idle * 1e3);
        std::printf("main-thread wall per frame while loading: median %.2f ms, p99 %.2f ms, longest %.2f ms; "
                    "idle gallery frame median %.2f ms\n",
                    ZylBench::median(wallFrames) * 1e3, ZylBench::percentile(wallFrames, 0.99) * 1e3,
                    longestWall * 1e3, idleWall * 1e3);
        std::printf("longest loading frame / median idle frame: CPU %.2fx, wall %.2fx (goal <= 2x on both: %s)\n",
                    longest / idle, longestWall / idleWall,
                    longest <= 2.0 * idle && longestWall <= 2.0 * idleWall ? "met" : "missed");

        arrival.release();
        DemoBench::endProgram(application);
    } catch (const ZylEngine::Exception& e) {
        std::fprintf(stderr, "gallery_bench: %s\n", e.getMessage().c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gallery_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
