// A switch from the education page to the personality page (the page built with its raised
// selects and spectrum, the statistics computed and their panel rebuilt, then the frame that
// shows it) against an idle frame of the personality page, both sides in one run with their order
// alternating; goal: at most 3x. Both are timed by the main thread's CPU clock with the renderer
// drained before them (MainThreadClock.h): the software rasteriser's whole frame would hide the
// switch. The statistics are the archive's with a realistic set (10
// survival statistics, 8 core attributes, 20 disciplines) merged in. The program runs in-process
// on its Direct3D 9 renderer over OpenGL in a private X server, each frame stepped by 1/60 s.
//
//   personality_bench [--rounds N]     (default 60 rounds after 10 untimed ones of each side)
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numeric>
#include <vector>

#include "BenchEnvironment.h"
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

void printSide(const char* name, const std::vector<double>& times)
{
    std::printf("  %-40s mean %8.2f ms CPU  median %8.2f  min %8.2f  p90 %8.2f\n", name, mean(times) * 1e3,
                ZylBench::median(times) * 1e3, *std::min_element(times.begin(), times.end()) * 1e3,
                ZylBench::percentile(times, 0.9) * 1e3);
}

void printPair(const char* title, const ZylBench::Samples& samples, double goal)
{
    std::printf("%s, %zu rounds, order alternating\n", title, samples.ours.size());
    printSide("with the work", samples.ours);
    printSide("idle frame of the same page", samples.peer);
    const double byMean = mean(samples.ours) / mean(samples.peer);
    const double byMedian = ZylBench::median(samples.ours) / ZylBench::median(samples.peer);
    std::printf("  ratio of means %.2fx, of medians %.2fx (goal <= %.0fx: %s)\n", byMean, byMedian, goal,
                byMean <= goal ? "met" : "missed");
    DemoBench::printRoundRatios(samples);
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

        auto* application = new SerkalaCharacterDemo::SerkalaCharacterDemo();
        application->setMediaArchivePath(ZYL_BENCH_BIN_DIR "/SerkalaCharacterDemo.data");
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
        ZylBench::Samples switching;
        auto toPersonality = [&] {
            window->setStep(7);
            frame();
        };
        const DemoBench::MainThreadClock clock;
        auto timeSwitch = [&] {
            window->setStep(6);
            frame();
            return clock.time(toPersonality);
        };
        auto timeIdle = [&] { return clock.time(frame); };
        for (int i = 0; i < 10; ++i) {
            timeSwitch();
            timeIdle();
        }
        for (int round = 0; round < rounds; ++round) {
            if (round % 2 == 0) {
                switching.ours.push_back(timeSwitch());
                switching.peer.push_back(timeIdle());
            } else {
                const double idle = timeIdle();
                switching.ours.push_back(timeSwitch());
                switching.peer.push_back(idle);
            }
        }

        const size_t survival = constants.getConstant("survival-statistics").getMap().size();
        const size_t core = constants.getConstant("core-attributes").getMap().size();
        const size_t disciplines = constants.getConstant("disciplines").getMap().size();
        std::printf("Creation window: %zu survival statistics, %zu core attributes, %zu disciplines; "
                    "load average (1 min): %.2f before, %.2f after\n",
                    survival, core, disciplines, loadBefore, DemoBench::loadAverage());
        printPair("Switch to the personality page (build, statistics, the frame) against an idle frame of it",
                  switching, 3.0);

        state.release();
        application->getStateManager().popAllStates();
        application->shutdown();
        delete application;
    } catch (const ZylEngine::Exception& e) {
        std::fprintf(stderr, "personality_bench: %s\n", e.getMessage().c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "personality_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
