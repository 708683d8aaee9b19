// The view screen's picture mode, on the program in-process (Direct3D 9 renderer over OpenGL) in
// a private X server, its window's drawable 1920 x 1080:
//  1. frame time with the "Landscape" picture against the same view with "No Frame": each round
//     switches the frame (untimed, two settling frames), then times a run of frames; rounds
//     alternate which side goes first. Goal: mean frame time <= 2.5x.
//     Both parts time the main thread's CPU with the renderer drained before each timed piece
//     (MainThreadClock.h), so the software rasteriser's whole frame does not hide the work, and
//     its wall clock beside it, which shows the main thread waiting; goals hold on both clocks.
//  2. a Take Picture click's main-thread time (name search, read-back of the 1200 x 800 picture,
//     task queued) against an idle frame of the same view, alternating. Between samples the
//     worker's JPEG is waited for, checked (one new file that decodes to the picture's size and
//     pixels) and removed (untimed), so every click searches the same names. Goal: <= 2x.
// A frame switch that does not take the picture mode, or a click that writes no such picture,
// stops the benchmark.
//
//   picture_bench [--rounds N] [--frames F]     (default 20 rounds of 10 frames)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "BenchEnvironment.h"
#include "BenchProgram.h"
#include "MainThreadClock.h"
#include "PrivateDisplay.h"
#include "Serkala/SimulationObjectInstance.h"
#include "SerkalaCharacterDemo/CharacterPicture.h"
#include "SerkalaCharacterDemo/CreateCharacterState.h"
#include "SerkalaCharacterDemo/PictureSaver.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "SerkalaCharacterDemo/ViewCharacterState.h"
#include "ZylEngine/Exception.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Render/Renderer.h"
#include "support/Interleaved.h"

namespace {

using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::Variant;

double mean(const std::vector<double>& values)
{
    return values.empty() ? 0.0 : std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

void printSide(const char* name, const DemoBench::MainThreadSamples& times)
{
    std::printf("  %-40s CPU mean %8.2f ms  median %8.2f  p90 %8.2f   wall mean %8.2f ms  median %8.2f  p90 %8.2f\n",
                name, mean(times.cpu) * 1e3, ZylBench::median(times.cpu) * 1e3,
                ZylBench::percentile(times.cpu, 0.9) * 1e3, mean(times.wall) * 1e3, ZylBench::median(times.wall) * 1e3,
                ZylBench::percentile(times.wall, 0.9) * 1e3);
}

/// The mean difference of the two pictures' colour channels, 0 to 1.
double meanDifference(const ZylGraphics::Image& a, const ZylGraphics::Image& b)
{
    double sum = 0.0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x) {
            const ZylEngine::Math::Color p = a.getPixel(x, y), q = b.getPixel(x, y);
            sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
        }
    return sum / (3.0 * double(a.getWidth()) * double(a.getHeight()));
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

        SerkalaCharacterDemo::SerkalaCharacterDemo* application = DemoBench::makeProgram();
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
            const ZylEngine::Math::Vector2 size = SerkalaCharacterDemo::ViewCharacterWindow::frameSize(entry);
            DemoBench::check(window->getPictureMode() == (entry != 0) && (entry == 0 || window->getPictureSize() == size),
                             "the frame choice " + std::to_string(entry) + " did not set the picture mode");
        };

        // 1. Frame time with and without the picture.
        const DemoBench::MainThreadClock clock;
        auto framesOf = [&](int entry) {
            return [&, entry] {
                chooseFrame(entry);
                DemoBench::MainThreadTime time;
                for (int i = 0; i < framesPerSample; ++i)
                    time += clock.time(frame);
                return time / framesPerSample;
            };
        };
        auto landscape = framesOf(1), noFrame = framesOf(0);
        landscape();
        noFrame();
        DemoBench::MainThreadSamples landscapeTimes, noFrameTimes;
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
        // The picture the last click read back (none: no click since the last check).
        ZylEngine::Tools::RefPointer<ZylGraphics::Image> expected;
        double worstDifference = 0.0;
        int checkedPictures = 0;
        auto settle = [&] {
            while (SerkalaCharacterDemo::PictureSaver::getPendingCount() != 0)
                frame();
            std::vector<std::filesystem::path> written;
            if (std::filesystem::exists(pictures))
                for (const auto& entry : std::filesystem::directory_iterator(pictures))
                    written.push_back(entry.path());
            DemoBench::check(written.size() == (expected ? 1u : 0u),
                             std::to_string(written.size()) + " pictures written where " + (expected ? "one" : "none") +
                                 " was taken");
            if (expected) {
                ZylGraphics::Image picture;
                picture.open(written.front().string());
                DemoBench::check(picture.getWidth() == expected->getWidth() && picture.getHeight() == expected->getHeight(),
                                 written.front().filename().string() + " is " + std::to_string(picture.getWidth()) + "x" +
                                     std::to_string(picture.getHeight()) + ", the picture " +
                                     std::to_string(expected->getWidth()) + "x" + std::to_string(expected->getHeight()));
                // JPEG keeps the picture, not its exact bytes.
                const double difference = meanDifference(picture, *expected);
                worstDifference = std::max(worstDifference, difference);
                DemoBench::check(difference <= 0.03, written.front().filename().string() +
                                                         " differs from the picture by " + std::to_string(difference));
                ++checkedPictures;
                expected.release();
            }
            for (const std::filesystem::path& path : written)
                std::filesystem::remove(path);
        };
        auto click = [&] {
            settle();
            const DemoBench::MainThreadTime time =
                clock.time([&] { window->getTakePictureButton()->onClicked(ZylEngine::Math::Vector2(1.0f, 1.0f)); });
            // What the click read back (untimed): the frame has not changed since.
            expected = new ZylGraphics::Image();
            window->getPicture()->getTexture()->save(*expected);
            DemoBench::check(expected->getWidth() == 1200 && expected->getHeight() == 800,
                             "the Landscape picture is " + std::to_string(expected->getWidth()) + "x" +
                                 std::to_string(expected->getHeight()));
            return time;
        };
        auto idle = [&] {
            settle();
            return clock.time(frame);
        };
        click();
        idle();
        DemoBench::MainThreadSamples clickTimes, idleTimes;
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
        const double cpuMeans = mean(landscapeTimes.cpu) / mean(noFrameTimes.cpu);
        const double wallMeans = mean(landscapeTimes.wall) / mean(noFrameTimes.wall);
        std::printf("  ratio of means (Landscape / No Frame): CPU %.2fx, wall %.2fx (goal <= 2.5x on both: %s)\n",
                    cpuMeans, wallMeans, cpuMeans <= 2.5 && wallMeans <= 2.5 ? "met" : "missed");
        std::printf("  ratio of medians: CPU %.2fx, wall %.2fx\n",
                    DemoBench::medianRatio(landscapeTimes.cpu, noFrameTimes.cpu),
                    DemoBench::medianRatio(landscapeTimes.wall, noFrameTimes.wall));
        DemoBench::printRoundRatios({landscapeTimes.cpu, noFrameTimes.cpu}, "CPU ");
        DemoBench::printRoundRatios({landscapeTimes.wall, noFrameTimes.wall}, "wall");
        std::printf("2. Take Picture click on the main thread, %d samples a side; %d pictures checked (largest mean "
                    "difference %.4f)\n",
                    rounds * 2, checkedPictures, worstDifference);
        printSide("Take Picture click (1200x800)", clickTimes);
        printSide("idle frame (Landscape view)", idleTimes);
        DemoBench::judgeRatio("click / idle frame", clickTimes, idleTimes, 2.0);

        application->getStateManager().popStateNextFrame();
        frame();
        frame();
        state.release();
        character.release();
        DemoBench::endProgram(application);
    } catch (const ZylEngine::Exception& e) {
        std::fprintf(stderr, "picture_bench: %s\n", e.getMessage().c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "picture_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
