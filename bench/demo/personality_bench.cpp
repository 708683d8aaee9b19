// A switch from the education page to the personality page (the page built with its raised
// selects and spectrum, the statistics computed and their panel rebuilt, then the frame that
// shows it) against an idle frame of the personality page, both sides in one run with their order
// alternating; goal: at most 3x on both clocks. Both are timed by the main thread's CPU clock with
// the renderer drained before them (MainThreadClock.h): the software rasteriser's whole frame would
// hide the switch; its wall clock beside it shows the main thread waiting. A switch that does not
// end on the personality page, shown, stops the benchmark. The statistics are the archive's with a realistic set (10
// survival statistics, 8 core attributes, 20 disciplines) merged in. The program runs in-process
// on its Direct3D 9 renderer over OpenGL in a private X server, each frame stepped by 1/60 s.
//
//   personality_bench [--rounds N]     (default 60 rounds after 10 untimed ones of each side)
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "BenchEnvironment.h"
#include "BenchProgram.h"
#include "CreationFixtures.h"
#include "MainThreadClock.h"
#include "PrivateDisplay.h"
#include "SerkalaCharacterDemo/CreateCharacterState.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/Services/ConstantsService.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "support/Interleaved.h"

namespace {

double mean(const std::vector<double>& values)
{
    return values.empty() ? 0.0 : std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

void printPair(const char* title, const DemoBench::MainThreadSamples& ours, const DemoBench::MainThreadSamples& peer,
               double goal)
{
    std::printf("%s, %zu rounds, order alternating\n", title, ours.size());
    DemoBench::printTimes("with the work", ours);
    DemoBench::printTimes("idle frame of the same page", peer);
    std::printf("  ratio of means: CPU %.2fx, wall %.2fx\n", mean(ours.cpu) / mean(peer.cpu),
                mean(ours.wall) / mean(peer.wall));
    DemoBench::judgeRatio("switch / idle", ours, peer, goal);
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = DemoBench::roundsArgument(argc, argv, 60, 2);
    try {
        ZylTestDisplay::PrivateDisplay display;
        DemoBench::requireDisplay();
        DemoBench::TempHome home("serkala-personality-bench");
        std::filesystem::current_path(home.work());
        const double loadBefore = DemoBench::loadAverage();

        SerkalaCharacterDemo::SerkalaCharacterDemo* application = DemoBench::makeProgram();
        application->initialize();
        auto frame = [&] { application->runFrame(1.0f / 60.0f); };

        // The realistic statistics join the archive's.
        const std::filesystem::path extra = home.work() / "extra" / "benchconstants";
        std::filesystem::create_directories(extra);
        for (const auto& [name, values] : CreationFixtures::realisticSet()) {
            if (name != "statistics.json")
                continue;
            std::string text;
            ZylEngine::Tools::writeValueMapToJSON(values, text);
            std::ofstream(extra / name, std::ios::binary) << text;
        }
        auto& resources = dynamic_cast<ZylEngine::Services::ResourceManager&>(*application->getService("ResourceManager"));
        resources.addSource(new ZylEngine::IO::FileResourceManagerSource("bench-constants", (home.work() / "extra").string()));
        auto& constants = dynamic_cast<ZylEngine::Services::ConstantsService&>(*application->getService("ConstantsService"));
        constants.initialize("benchconstants");

        ZylEngine::Tools::RefPointer<SerkalaCharacterDemo::CreateCharacterState> state(
            new SerkalaCharacterDemo::CreateCharacterState(ZylEngine::Tools::ValueMap()));
        application->getStateManager().pushStateNextFrame(state.get());
        frame();
        SerkalaCharacterDemo::CreateCharacterWindow* window = state->getCreationWindow();

        // The switch to the personality page, each time from the education page (untimed).
        DemoBench::MainThreadSamples switching, idling;
        auto onPage = [&](int step) {
            return window->getStep() == step && window->getPage(step)->getVisible();
        };
        auto toPersonality = [&] {
            window->setStep(7);
            frame();
        };
        const DemoBench::MainThreadClock clock;
        auto timeSwitch = [&] {
            window->setStep(6);
            frame();
            DemoBench::check(onPage(6), "the education page is not shown before the switch");
            const DemoBench::MainThreadTime time = clock.time(toPersonality);
            DemoBench::check(onPage(7), "the switch did not show the personality page (step " +
                                            std::to_string(window->getStep()) + ")");
            return time;
        };
        auto timeIdle = [&] {
            const DemoBench::MainThreadTime time = clock.time(frame);
            DemoBench::check(onPage(7), "an idle frame left the personality page");
            return time;
        };
        for (int i = 0; i < 10; ++i) {
            timeSwitch();
            timeIdle();
        }
        for (int round = 0; round < rounds; ++round) {
            if (round % 2 == 0) {
                switching.push_back(timeSwitch());
                idling.push_back(timeIdle());
            } else {
                const DemoBench::MainThreadTime idle = timeIdle();
                switching.push_back(timeSwitch());
                idling.push_back(idle);
            }
        }

        const size_t survival = constants.getConstant("survival-statistics").getMap().size();
        const size_t core = constants.getConstant("core-attributes").getMap().size();
        const size_t disciplines = constants.getConstant("disciplines").getMap().size();
        std::printf("Creation window: %zu survival statistics, %zu core attributes, %zu disciplines; "
                    "load average (1 min): %.2f before, %.2f after\n",
                    survival, core, disciplines, loadBefore, DemoBench::loadAverage());
        printPair("Switch to the personality page (build, statistics, the frame) against an idle frame of it",
                  switching, idling, 3.0);

        state.release();
        DemoBench::endProgram(application);
    } catch (const ZylEngine::Exception& e) {
        std::fprintf(stderr, "personality_bench: %s\n", e.getMessage().c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "personality_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
