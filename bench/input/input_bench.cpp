// Input dispatch cost and throughput.
//
// HandleMessageVsBroadcast: InputManager::handleMessage of key messages with 100 bindings
// (presses and releases of two keys, each bound to an enabled action) against the bare MessageService broadcast of the same
// name and values that handleMessage contains. Both run in one benchmark, in alternating
// batches; the counters report each side's median per message and the ratio of the medians.
// After each batch, untimed, the broadcasts that reached the listener are compared: both sides
// deliver every message, the same names with as many entries in the same order, and
// handleMessage fires its actions (support/Check.h).
//
// SdlEventsToMessages: SDL key events pushed into SDL's queue, read by a program window's pump,
// queued by the SDL back-end and turned into input messages by the keyboard device's tick.
// Needs an X display (skipped without one).

#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "ZylDInput/Platform.h"
#include "ZylDirectXInput/DirectXInput.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylInput/InputManager.h"
#include "ZylWindow/Window.h"

#include "../support/Check.h"

using namespace ZylInput;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

/// Counts the broadcasts that reach it and folds their names and sizes into a digest (cheaply:
/// both sides pay it).
struct Listener : ZylEngine::Base::MessageListener2 {
    int count = 0;
    uint64_t digest = 0;
    void onMessage(const std::string& name, const ValueMap& values) override
    {
        ++count;
        digest = digest * 31 + name.size() * 7 + uint64_t(name.back()) + values.size();
    }
};

struct Counter : InputActionCallback {
    int count = 0;
    void onAction(const Variant&) override { ++count; }
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void HandleMessageVsBroadcast(benchmark::State& state)
{
    ZylEngine::Core core("InputBench");
    auto* messages = new ZylEngine::Services::MessageService;
    core.addService("MessageService", messages);
    RefPointer<Listener> listener(new Listener);
    messages->addListener("Input.Devices.*", listener);

    RefPointer<InputManager> manager(new InputManager);
    RefPointer<Counter> counter(new Counter);
    manager->addAction(new InputAction("Game.Forward", InputMessageType::Button, counter));
    manager->addAction(new InputAction("Game.Backward", InputMessageType::Button, counter));
    manager->setGroupEnabled("Game", true);
    for (int i = 0; i < 98; ++i)
        manager->setBinding(i % 2 ? "Keyboard" : "Mouse", "Key " + std::to_string(i), "Game.Other" + std::to_string(i));
    manager->setBinding("Keyboard", "W", "Game.Forward");
    manager->setBinding("Keyboard", "S", "Game.Backward");

    // Presses and releases of two bound keys, in turn, and the broadcasts they contain.
    std::vector<InputMessage> inputs;
    std::vector<std::pair<std::string, ValueMap>> broadcasts;
    for (const char* key : {"W", "S"})
        for (float value : {1.0f, 0.0f}) {
            const int id = key[0] == 'W' ? 17 : 31;
            inputs.emplace_back(InputMessageType::Button, "Keyboard", key, id, Variant(value), 0);
            ValueMap values;
            values["type"] = Variant(0);
            values["device"] = Variant("Keyboard");
            values["element"] = Variant(key);
            values["value"] = Variant(value);
            values["element-id"] = Variant(id);
            broadcasts.emplace_back(std::string("Input.Devices.Keyboard.") + key, values);
        }

    // The actions one cycle of the four inputs fires, learnt before timing.
    for (const InputMessage& input : inputs)
        manager->handleMessage(input);
    const int actionsPerCycle = counter->count;
    if (actionsPerCycle == 0) {
        ZylBench::fail(state, "handleMessage fired no action for bound keys");
        return;
    }

    constexpr int kBatch = 200;
    std::vector<double> handled, bare;
    bool handleFirst = true;
    for (auto _ : state) {
        int delivered[2] = {}, actions[2] = {};
        uint64_t digests[2] = {};
        for (int side = 0; side < 2; ++side) {
            const bool handle = (side == 0) == handleFirst;
            const int countBefore = listener->count, actionsBefore = counter->count;
            listener->digest = 0;
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kBatch; ++i) {
                if (handle)
                    manager->handleMessage(inputs[i % 4]);
                else
                    messages->broadcastMessage(broadcasts[i % 4].first, broadcasts[i % 4].second);
            }
            const double ns =
                std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / kBatch;
            (handle ? handled : bare).push_back(ns);
            delivered[handle ? 0 : 1] = listener->count - countBefore;
            actions[handle ? 0 : 1] = counter->count - actionsBefore;
            digests[handle ? 0 : 1] = listener->digest;
        }
        handleFirst = !handleFirst;
        std::string difference;
        if (delivered[0] != kBatch || delivered[1] != kBatch)
            difference = ZylBench::differs("broadcasts delivered of " + std::to_string(kBatch), delivered[0], delivered[1]);
        else if (digests[0] != digests[1])
            difference = "the broadcasts delivered carry different names or entries";
        else if (actions[0] != kBatch / 4 * actionsPerCycle || actions[1] != 0)
            difference = ZylBench::differs("actions fired of " + std::to_string(kBatch / 4 * actionsPerCycle), actions[0],
                                           actions[1]);
        if (!difference.empty()) {
            ZylBench::fail(state, difference);
            break;
        }
    }
    if (state.error_occurred())
        return;
    const double h = median(handled), b = median(bare);
    state.counters["handleMessage_ns"] = h;
    state.counters["broadcast_ns"] = b;
    state.counters["ratio"] = h / b;
    state.SetItemsProcessed(state.iterations() * kBatch * 2);
}
BENCHMARK(HandleMessageVsBroadcast)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void SdlEventsToMessages(benchmark::State& state)
{
    if (!std::getenv("DISPLAY")) {
        ZylBench::fail(state, "needs an X display");
        for (auto _ : state) {
        }
        return;
    }
    ZylDInput::setBackend(ZylDInput::Backend::SDL);
    ZylWindow::Window window;
    if (!window.create(320, 240, false, "input bench", 50, 50)) {
        ZylBench::fail(state, "no window");
        for (auto _ : state) {
        }
        return;
    }
    for (int i = 0; i < 300 && ZylWindow::Window::getKeyboardFocusWindow() != &window; ++i) {
        window.pump();
        SDL_Delay(10);
    }
    {
        ZylEngine::Core core("InputBench");
        core.addService("MessageService", new ZylEngine::Services::MessageService);
        auto* manager = new ZylDirectXInput::DirectXInputManager;
        core.addService("InputManager", manager);
        RefPointer<ZylDirectXInput::DirectXKeyboardDevice> keyboard(new ZylDirectXInput::DirectXKeyboardDevice);
        manager->addInputDevice(keyboard);
        struct Messages : InputManagerCallback {
            int64_t count = 0;
            bool onInputMessage(const InputMessage&) override
            {
                ++count;
                return false;
            }
        };
        RefPointer<Messages> seen(new Messages);
        manager->addCallback(seen);
        manager->onFrameStart(core, 0.0f); // acquires

        constexpr int kEvents = 256;
        SDL_Event event{};
        event.key.windowID = window.getWindowId();
        event.key.keysym.scancode = SDL_SCANCODE_A;
        for (auto _ : state) {
            for (int i = 0; i < kEvents; ++i) {
                event.type = i % 2 ? SDL_KEYUP : SDL_KEYDOWN;
                event.key.state = i % 2 ? SDL_RELEASED : SDL_PRESSED;
                SDL_PushEvent(&event);
            }
            window.pump();
            manager->onFrameStart(core, 0.0f);
        }
        if (seen->count != state.iterations() * kEvents)
            ZylBench::fail(state, ZylBench::differs("input messages made of key events", seen->count,
                                                    state.iterations() * kEvents));
        state.SetItemsProcessed(seen->count);
        core.shutdown();
    }
}
BENCHMARK(SdlEventsToMessages)->Unit(benchmark::kMicrosecond);

} // namespace

ZYL_BENCHMARK_MAIN();
