// The view screen's picture mode, on the program in-process (Direct3D 9 renderer over OpenGL) in
// a private X server, its window's drawable 1920 x 1080:
//  1. frame time with the "Landscape" picture against the same view with "No Frame": each round
//     switches the frame (untimed, two settling frames), then times a run of frames; rounds
//     alternate which side goes first. Goal: mean frame time <= 2.5x.
//     Both parts time the main thread's CPU with the renderer drained before each timed piece
//     (MainThreadClock.h), so the software rasteriser's whole frame does not hide the work.
//  2. a Take Picture click's main-thread time (name search, read-back of the 1200 x 800 picture,
//     task queued) against an idle frame of the same view, alternating. Between samples the
//     worker's JPEG is waited for and the file removed (untimed), so every click searches the
//     same names. Goal: <= 2x.
//
//   picture_bench [--rounds N] [--frames F]     (default 20 rounds of 10 frames)
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <vector>

#include "BenchEnvironment.h"
#include "MainThreadClock.h"
#include "PrivateDisplay.h"
#include "Serkala/SimulationObjectInstance.h"
#include "SerkalaCharacterDemo/CreateCharacterState.h"
#include "SerkalaCharacterDemo/PictureSaver.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "SerkalaCharacterDemo/ViewCharacterState.h"
#include "ZylEngine/Exception.h"
#include "ZylGraphics/Render/Renderer.h"
#include "support/Interleaved.h"

namespace {

using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::Variant;

double mean(const std::vector<double>& values)
{
    return values.empty() ? 0.0 : std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

void printSide(const char* name, const std::vector<double>& times)
{
    std::printf("%-40s mean %8.2f ms CPU  median %8.2f  min %8.2f  p90 %8.2f  max %8.2f\n", name, mean(times) * 1e3,
                ZylBench::median(times) * 1e3, *std::min_element(times.begin(), times.end()) * 1e3,
                ZylBench::percentile(times, 0.9) * 1e3, *std::max_element(times.begin(), times.end()) * 1e3);
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 20, framesPerSample = 10;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc)
            framesPerSample = std::max(1, std::atoi(argv[++i]));
    }
    try {
        ZylTestDisplay::PrivateDisplay display("2000x1200x24");
        DemoBench::requireDisplay();
        DemoBench::TempHome home("serkala-picture-bench");
        std::filesystem::current_path(home.work());
        const double loadBefore = DemoBench::loadAverage();

        auto* application = new SerkalaCharacterDemo::SerkalaCharacterDemo();
        application->setMediaArchivePath(ZYL_BENCH_BIN_DIR "/SerkalaCharacterDemo.data");
        // The windowed resolution is the window's outer size: the client area is 20 x 60 less.
        application->setConfigurationOption("graphics.windowed-resolution", Variant("1940, 1140"));
        application->initialize();
        auto frame = [&] { application->runFrame(1.0f / 60.0f); };
        const ZylGraphics::DisplayMode mode = ZylGraphics::Renderer::Get()->getDisplayMode();

        RefPointer<Serkala::SimulationObjectInstance> character(
            new Serkala::SimulationObjectInstance("new", "player.simulationobject.json", "default"));
        SerkalaCharacterDemo::setNewCharacterValues(*character);
        character->setValue("character.name", Variant("Amy"));
        character->setValue("character.origin", Variant("ostrel"));
        RefPointer<SerkalaCharacterDemo::ViewCharacterState> state(
            new SerkalaCharacterDemo::ViewCharacterState(ZylEngine::Tools::ValueMap()));
        state->setCharacter(character.get());
        application->getStateManager().pushStateNextFrame(state.get());
        for (int i = 0; i < 10; ++i)
            frame();
        SerkalaCharacterDemo::ViewCharacterWindow* window = state->getWindow();
        auto chooseFrame = [&](int entry) {
            window->getFrameChoice()->setSelected(entry, true);
            frame();
            frame();
        };

        // 1. Frame time with and without the picture.
        const DemoBench::MainThreadClock clock;
        auto framesOf = [&](int entry) {
            return [&, entry] {
                chooseFrame(entry);
                double seconds = 0.0;
                for (int i = 0; i < framesPerSample; ++i)
                    seconds += clock.time(frame);
                return seconds / framesPerSample;
            };
        };
        auto landscape = framesOf(1), noFrame = framesOf(0);
        landscape();
        noFrame();
        std::vector<double> landscapeTimes, noFrameTimes;
        for (int round = 0; round < rounds; ++round) {
            if (round % 2 == 0) {
                landscapeTimes.push_back(landscape());
                noFrameTimes.push_back(noFrame());
            } else {
                noFrameTimes.push_back(noFrame());
                landscapeTimes.push_back(landscape());
            }
        }

        // 2. A Take Picture click against an idle frame, in the Landscape view.
        chooseFrame(1);
        const std::filesystem::path pictures = application->getSaveGameDataLocation() + "/pictures";
        auto settle = [&] {
            while (SerkalaCharacterDemo::PictureSaver::getPendingCount() != 0)
                frame();
            for (const auto& entry : std::filesystem::directory_iterator(pictures))
                std::filesystem::remove(entry.path());
        };
        auto click = [&] {
            settle();
            return clock.time([&] { window->getTakePictureButton()->onClicked(ZylEngine::Math::Vector2(1.0f, 1.0f)); });
        };
        auto idle = [&] {
            settle();
            return clock.time(frame);
        };
        click();
        idle();
        std::vector<double> clickTimes, idleTimes;
        for (int round = 0; round < rounds * 2; ++round) {
            if (round % 2 == 0) {
                clickTimes.push_back(click());
                idleTimes.push_back(idle());
            } else {
                idleTimes.push_back(idle());
                clickTimes.push_back(click());
            }
        }
        settle();

        std::printf("View screen pictures at %dx%d, %d rounds (order alternating); load average (1 min): %.2f before, "
                    "%.2f after\n",
                    mode.width, mode.height, rounds, loadBefore, DemoBench::loadAverage());
        std::printf("1. frame time, %d frames a sample\n", framesPerSample);
        printSide("Landscape picture mode", landscapeTimes);
        printSide("No Frame", noFrameTimes);
        const double frameRatio = mean(landscapeTimes) / mean(noFrameTimes);
        std::printf("ratio of means (Landscape / No Frame): %.2fx (goal <= 2.5x: %s); ratio of medians %.2fx\n",
                    frameRatio, frameRatio <= 2.5 ? "met" : "missed",
                    ZylBench::median(landscapeTimes) / ZylBench::median(noFrameTimes));
        DemoBench::printRoundRatios({landscapeTimes, noFrameTimes});
        std::printf("2. Take Picture click on the main thread, %d samples a side\n", rounds * 2);
        printSide("Take Picture click (1200x800)", clickTimes);
        printSide("idle frame (Landscape view)", idleTimes);
        const double clickRatio = ZylBench::median(clickTimes) / ZylBench::median(idleTimes);
        std::printf("ratio of medians (click / idle frame): %.2fx (goal <= 2x: %s); ratio of means %.2fx\n", clickRatio,
                    clickRatio <= 2.0 ? "met" : "missed", mean(clickTimes) / mean(idleTimes));
        DemoBench::printRoundRatios({clickTimes, idleTimes});

        application->getStateManager().popStateNextFrame();
        frame();
        frame();
        state.release();
        character.release();
        application->shutdown();
        delete application;
    } catch (const ZylEngine::Exception& e) {
        std::fprintf(stderr, "picture_bench: %s\n", e.getMessage().c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "picture_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
