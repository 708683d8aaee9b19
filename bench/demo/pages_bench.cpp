// A body slider dragged for 60 frames (a pointer motion every frame, so the "build" morph of the
// preview character changes and recomposes each frame) against 60 idle frames of the same body
// page. The program runs in-process on its Direct3D 9 renderer over OpenGL in a private X server,
// fed input messages through its input manager, each frame stepped by 1/60 s. Each frame (with
// its pointer motion) is timed by the main thread's CPU clock with the renderer drained before it
// (MainThreadClock.h), so the software rasteriser's wall time does not hide the work, and by its
// wall clock beside it, which shows the main thread waiting. Rounds alternate which side goes
// first; the report is the mean frame time of each side as the median over the rounds, and their
// ratio on both clocks (goal: at most 2x on both, one recomposition per frame at most). Every
// drag must move the slider from one end to the other with the character's build following it,
// and idle frames must leave both where they were; otherwise the benchmark stops.
//
//   pages_bench [--rounds N]     (default 20 rounds; one untimed round of each side first)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BenchEnvironment.h"
#include "BenchProgram.h"
#include "MainThreadClock.h"
#include "PrivateDisplay.h"
#include "Serkala/SimulationObjectInstance.h"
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

        SerkalaCharacterDemo::SerkalaCharacterDemo* application = DemoBench::makeProgram();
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
        // sides return the main thread's CPU and wall seconds summed over their frames.
        const DemoBench::MainThreadClock clock;
        Serkala::SimulationObjectInstance& character = *state->getCharacter();
        const ZylEngine::Math::Vector2 range = build->getRange();
        auto characterBuild = [&] { return character.getValue("compositor.build").getAsFloat(); };
        bool rightwards = true;
        float lastValue = build->getValue();
        int changes = 0, dragged = 0;
        auto drag = [&] {
            const float from = rightwards ? track.left + 2.0f : track.right - 2.0f;
            const float direction = rightwards ? 1.0f : -1.0f;
            DemoBench::MainThreadTime time = clock.time([&] {
                moveTo(Vector2(from, y));
                send(ZylInput::InputMessageType::Button, "Left Button", 1.0f);
            });
            for (int frame = 0; frame < FramesPerSide; ++frame) {
                time += clock.time([&] {
                    moveTo(Vector2(from + direction * step * float(frame + 1), y));
                    application->runFrame(1.0f / 60.0f);
                });
                if (build->getValue() != lastValue)
                    ++changes;
                ++dragged;
                lastValue = build->getValue();
            }
            time += clock.time([&] { send(ZylInput::InputMessageType::Button, "Left Button", 0.0f); });
            // The drag ends at the far end of the track, and the character's build with it.
            const float end = rightwards ? range.y : range.x;
            const float tolerance = 0.05f * (range.y - range.x);
            DemoBench::check(std::abs(build->getValue() - end) <= tolerance,
                             "a drag " + std::string(rightwards ? "right" : "left") + " left the build slider at " +
                                 std::to_string(build->getValue()) + ", not near " + std::to_string(end));
            DemoBench::check(std::abs(characterBuild() - build->getValue()) <= 1e-5f,
                             "the character's build is " + std::to_string(characterBuild()) + ", the slider's " +
                                 std::to_string(build->getValue()));
            rightwards = !rightwards;
            return time;
        };
        auto idle = [&] {
            const float before = build->getValue(), builtBefore = characterBuild();
            DemoBench::MainThreadTime time;
            for (int frame = 0; frame < FramesPerSide; ++frame)
                time += clock.time([&] { application->runFrame(1.0f / 60.0f); });
            DemoBench::check(build->getValue() == before && characterBuild() == builtBefore,
                             "idle frames moved the build slider or the character's build");
            return time;
        };
        drag();
        idle();
        changes = 0;
        dragged = 0;
        DemoBench::MainThreadSamples dragging, idling;
        for (int round = 0; round < rounds; ++round) {
            if (round % 2 == 0) {
                dragging.push_back(drag() / FramesPerSide);
                idling.push_back(idle() / FramesPerSide);
            } else {
                idling.push_back(idle() / FramesPerSide);
                dragging.push_back(drag() / FramesPerSide);
            }
        }
        // A drag that moves the slider on most frames recomposes on them; one that does not would
        // time idle frames under another name.
        DemoBench::check(changes >= dragged * 9 / 10, "the build slider moved on " + std::to_string(changes) + " of " +
                                                          std::to_string(dragged) + " dragged frames");

        std::printf("Body page: build slider dragged for %d frames against %d idle frames, %d rounds, order alternating\n",
                    FramesPerSide, FramesPerSide, rounds);
        std::printf("slider value changed on %d of %d dragged frames; load average (1 min): %.2f before, %.2f after\n",
                    changes, dragged, loadBefore, DemoBench::loadAverage());
        std::printf("main thread per frame (median over rounds of each round's mean frame):\n");
        DemoBench::printTimes("dragging the build slider", dragging);
        DemoBench::printTimes("idle frames of the body page", idling);
        DemoBench::judgeRatio("drag / idle", dragging, idling, 2.0);

        application->getDefaultGui().setPointerSource(nullptr);
        window = nullptr;
        application->getStateManager().popAllStates();
        state.release();
        DemoBench::endProgram(application);
    } catch (const ZylEngine::Exception& e) {
        std::fprintf(stderr, "pages_bench: %s\n", e.getMessage().c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pages_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
