// A body slider dragged for 60 frames (a pointer motion every frame, so the "build" morph of the
// preview character changes and recomposes each frame) against 60 idle frames of the same body
// page. The program runs in-process on its Direct3D 9 renderer over OpenGL in a private X server,
// fed input messages through its input manager, each frame stepped by 1/60 s. Each frame (with
// its pointer motion) is timed by the main thread's CPU clock with the renderer drained before it
// (MainThreadClock.h), so the software rasteriser's wall time does not hide the work. Rounds
// alternate which side goes first; the report is the mean frame time of each side as the median
// over the rounds, and their ratio (goal: at most 2x, one recomposition per frame at most).
//
//   pages_bench [--rounds N]     (default 20 rounds; one untimed round of each side first)
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "BenchEnvironment.h"
#include "MainThreadClock.h"
#include "PrivateDisplay.h"
#include "SerkalaCharacterDemo/CreateCharacterState.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "ZylEngine/Exception.h"
#include "ZylGUI/GuiManager.h"
#include "ZylInput/InputManager.h"
#include "ZylInput/InputMessage.h"
#include "support/Interleaved.h"

namespace {

using ZylEngine::Math::Vector2;
using ZylEngine::Tools::Variant;
constexpr int FramesPerSide = 60;

class BenchPointer : public ZylGUI::PointerSource {
public:
    bool getPointerPosition(Vector2& position) override
    {
        position = at;
        return true;
    }
    Vector2 at;
};

void printSide(const char* name, const std::vector<double>& times)
{
    std::printf("%-40s median %8.3f ms CPU/frame  min %8.3f  p90 %8.3f  max %8.3f\n", name, ZylBench::median(times) * 1e3,
                *std::min_element(times.begin(), times.end()) * 1e3, ZylBench::percentile(times, 0.9) * 1e3,
                *std::max_element(times.begin(), times.end()) * 1e3);
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = DemoBench::roundsArgument(argc, argv, 20);
    try {
        ZylTestDisplay::PrivateDisplay display;
        DemoBench::requireDisplay();
        DemoBench::TempHome home("serkala-pages-bench");
        std::filesystem::current_path(home.work());
        const double loadBefore = DemoBench::loadAverage();

        auto* application = new SerkalaCharacterDemo::SerkalaCharacterDemo();
        application->setMediaArchivePath(ZYL_BENCH_BIN_DIR "/SerkalaCharacterDemo.data");
        application->initialize();
        BenchPointer pointer;
        application->getDefaultGui().setPointerSource(&pointer);
        auto& input = dynamic_cast<ZylInput::InputManager&>(*application->getService("InputManager"));
        auto send = [&](ZylInput::InputMessageType type, const char* element, float value) {
            input.handleMessage(ZylInput::InputMessage(type, "Mouse", element, 0, Variant(value), 0));
        };
        auto moveTo = [&](const Vector2& at) {
            const float dx = at.x - pointer.at.x;
            pointer.at = at;
            send(ZylInput::InputMessageType::Axis, "X Axis", dx);
        };

        ZylEngine::Tools::RefPointer<SerkalaCharacterDemo::CreateCharacterState> state(
            new SerkalaCharacterDemo::CreateCharacterState(ZylEngine::Tools::ValueMap()));
        application->getStateManager().pushStateNextFrame(state.get());
        application->runFrame(1.0f / 60.0f);
        SerkalaCharacterDemo::CreateCharacterWindow* window = state->getCreationWindow();
        window->setStep(3);
        ZylGUI::ScrollWidget* build = nullptr;
        std::vector<ZylGUI::Widget*> open{window->getPage(3)};
        while (!open.empty() && !build) {
            ZylGUI::Widget* widget = open.back();
            open.pop_back();
            if (widget->getClassName() == "ScrollWidget" &&
                ZylEngine::Tools::getValueFromMap(widget->getCustomData(), "parameter", Variant("")).getAsString() == "build")
                build = static_cast<ZylGUI::ScrollWidget*>(widget);
            for (const auto& child : widget->getChildren())
                open.push_back(child.get());
        }
        if (!build)
            throw std::runtime_error("the body page has no build slider");
        const ZylGUI::Rectangle track = build->getClientRectangle();
        const float y = (track.top + track.bottom) * 0.5f;
        const float step = (track.getWidth() - 20.0f) / float(FramesPerSide);

        // Each drag grabs the track at one end and moves to the other, one motion per frame. Both
        // sides return the main thread's CPU seconds summed over their frames.
        const DemoBench::MainThreadClock clock;
        bool rightwards = true;
        float lastValue = 0.0f, changes = 0.0f;
        auto drag = [&] {
            const float from = rightwards ? track.left + 2.0f : track.right - 2.0f;
            const float direction = rightwards ? 1.0f : -1.0f;
            double seconds = clock.time([&] {
                moveTo(Vector2(from, y));
                send(ZylInput::InputMessageType::Button, "Left Button", 1.0f);
            });
            for (int frame = 0; frame < FramesPerSide; ++frame) {
                seconds += clock.time([&] {
                    moveTo(Vector2(from + direction * step * float(frame + 1), y));
                    application->runFrame(1.0f / 60.0f);
                });
                if (build->getValue() != lastValue)
                    changes += 1.0f;
                lastValue = build->getValue();
            }
            seconds += clock.time([&] { send(ZylInput::InputMessageType::Button, "Left Button", 0.0f); });
            rightwards = !rightwards;
            return seconds;
        };
        auto idle = [&] {
            double seconds = 0.0;
            for (int frame = 0; frame < FramesPerSide; ++frame)
                seconds += clock.time([&] { application->runFrame(1.0f / 60.0f); });
            return seconds;
        };
        drag();
        idle();
        changes = 0.0f;
        ZylBench::Samples samples;
        for (int round = 0; round < rounds; ++round) {
            if (round % 2 == 0) {
                samples.ours.push_back(drag() / FramesPerSide);
                samples.peer.push_back(idle() / FramesPerSide);
            } else {
                samples.peer.push_back(idle() / FramesPerSide);
                samples.ours.push_back(drag() / FramesPerSide);
            }
        }

        std::printf("Body page: build slider dragged for %d frames against %d idle frames, %d rounds, order alternating\n",
                    FramesPerSide, FramesPerSide, rounds);
        std::printf("slider value changed on %.0f of %d dragged frames; load average (1 min): %.2f before, %.2f after\n",
                    changes, rounds * FramesPerSide, loadBefore, DemoBench::loadAverage());
        printSide("dragging the build slider", samples.ours);
        printSide("idle frames of the body page", samples.peer);
        const double ratio = ZylBench::median(samples.ours) / ZylBench::median(samples.peer);
        std::printf("ratio of medians (drag / idle): %.2fx (goal <= 2x: %s)\n", ratio, ratio <= 2.0 ? "met" : "missed");
        DemoBench::printRoundRatios(samples);

        application->getDefaultGui().setPointerSource(nullptr);
        window = nullptr;
        application->getStateManager().popAllStates();
        state.release();
        application->shutdown();
        delete application;
    } catch (const ZylEngine::Exception& e) {
        std::fprintf(stderr, "pages_bench: %s\n", e.getMessage().c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pages_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
