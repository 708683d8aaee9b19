// Input dispatch cost and throughput.
//
// HandleMessageVsBroadcast: InputManager::handleMessage of key messages with 100 bindings
// (presses and releases of two keys, each bound to an enabled action) against the bare MessageService broadcast of the same
// name and values that handleMessage contains. Both run in one benchmark, in alternating
// batches; the counters report each side's median per message and the ratio of the medians.
// Each batch is timed by the thread's CPU time. The listener reads every broadcast's name and
// five entries into a record, as a listener that uses them would (some 40 ns a message, which
// both sides pay and the ratio takes in; "overhead_ns", the difference of the medians, leaves
// it out). After each batch, untimed, the records are held to what was fed in: every message
// delivered, in order, under its name, with its type, device, element, value and element id;
// and on handleMessage's side each bound action given its message's value scaled by its
// binding (W twice, S inverted) (support/Check.h).
//
// SdlEventsToMessages: SDL key events pushed into SDL's queue, read by a program window's pump,
// queued by the SDL back-end and turned into input messages by the keyboard device's tick.
// Needs an X display (skipped without one).

#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <string_view>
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

/// What one broadcast carried, as a listener reads it.
struct Delivered {
    std::string name, device, element;
    int type = -1, elementID = -1;
    float value = -1.0f;
    size_t entries = 0;
    bool typed = false; // every entry of the variant type it is meant to have
};

/// Reads the broadcasts that reach it (name, the five entries an input message carries) into
/// the next of its records, cheaply (both sides pay it): the texts are copied into room kept
/// from the start, so reading allocates nothing.
struct Listener : ZylEngine::Base::MessageListener2 {
    explicit Listener(size_t size) : delivered(size)
    {
        for (Delivered& d : delivered) {
            d.name.reserve(64);
            d.device.reserve(64);
            d.element.reserve(64);
        }
    }
    std::vector<Delivered> delivered;
    int count = 0;
    void onMessage(const std::string& name, const ValueMap& values) override
    {
        using namespace std::string_view_literals;
        Delivered& d = delivered[std::min(size_t(count++), delivered.size() - 1)];
        d.name.assign(name);
        d.entries = values.size();
        d.typed = true;
        // The five keys differ in length, so one comparison tells each.
        for (const auto& [key, value] : values) {
            const std::string_view k(key);
            const Variant::ValueType type = value.getType();
            bool known = false;
            switch (k.size()) {
            case 4:
                if ((known = k == "type"sv && type == Variant::ValueType::Integer))
                    d.type = value.getInteger();
                break;
            case 6:
                if ((known = k == "device"sv && type == Variant::ValueType::String))
                    d.device.assign(value.getString());
                break;
            case 7:
                if ((known = k == "element"sv && type == Variant::ValueType::String))
                    d.element.assign(value.getString());
                break;
            case 5:
                if ((known = k == "value"sv && type == Variant::ValueType::Float))
                    d.value = value.getFloat();
                break;
            case 10:
                if ((known = k == "element-id"sv && type == Variant::ValueType::Integer))
                    d.elementID = value.getInteger();
                break;
            default:
                break;
            }
            d.typed = d.typed && known;
        }
    }
};

/// The values the actions were given, in the order they were given, and by which action.
struct ActionLog {
    explicit ActionLog(size_t size) : actions(size), values(size) {}
    std::vector<int> actions;
    std::vector<float> values;
    int count = 0;
};

/// Counts the action's firings and logs the value each was given (a float; NaN otherwise).
struct Counter : InputActionCallback {
    Counter(ActionLog& log, int action) : log(log), action(action) {}
    ActionLog& log;
    int action;
    int count = 0;
    void onAction(const Variant& value) override
    {
        const size_t at = size_t(log.count++) % log.actions.size();
        log.actions[at] = action;
        log.values[at] = value.getType() == Variant::ValueType::Float ? value.getFloat() : NAN;
        ++count;
    }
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
    constexpr int kBatch = 200;
    RefPointer<Listener> listener(new Listener(kBatch));
    messages->addListener("Input.Devices.*", listener);

    // W drives Game.Forward at twice its value, S Game.Backward inverted, so the values the
    // actions are given show the binding was applied.
    RefPointer<InputManager> manager(new InputManager);
    ActionLog log(kBatch * 2);
    RefPointer<Counter> forward(new Counter(log, 0)), backward(new Counter(log, 1));
    manager->addAction(new InputAction("Game.Forward", InputMessageType::Button, forward));
    manager->addAction(new InputAction("Game.Backward", InputMessageType::Button, backward));
    manager->setGroupEnabled("Game", true);
    for (int i = 0; i < 98; ++i)
        manager->setBinding(i % 2 ? "Keyboard" : "Mouse", "Key " + std::to_string(i), "Game.Other" + std::to_string(i));
    manager->setBinding("Keyboard", "W", "Game.Forward", 2.0f, false);
    manager->setBinding("Keyboard", "S", "Game.Backward", 1.0f, true);

    // Presses and releases of two bound keys, in turn, and the broadcasts they contain; what
    // each must deliver: the broadcast of its name and values, and its action given its value
    // scaled by the binding.
    std::vector<InputMessage> inputs;
    std::vector<std::pair<std::string, ValueMap>> broadcasts;
    std::vector<Delivered> expected;
    struct Fired {
        int action;
        float value;
    };
    std::vector<Fired> fired;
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
            Delivered d;
            d.name = broadcasts.back().first;
            d.device = "Keyboard";
            d.element = key;
            d.type = 0;
            d.elementID = id;
            d.value = value;
            d.entries = 5;
            d.typed = true;
            expected.push_back(d);
            fired.push_back(key[0] == 'W' ? Fired{0, 2.0f * value} : Fired{1, -value});
        }

    // The actions one cycle of the four inputs fires, learnt before timing: one each.
    for (const InputMessage& input : inputs)
        manager->handleMessage(input);
    const int actionsPerCycle = log.count;
    if (actionsPerCycle != 4) {
        ZylBench::fail(state, ZylBench::unexpected("actions fired by the four bound key messages", actionsPerCycle, 4));
        return;
    }

    // "" when the batch's broadcasts carried, one by one, the names and values fed in, and the
    // actions (handleMessage's side only) were given theirs; else the first that differs.
    const auto wrongDelivery = [&](bool handle) -> std::string {
        const std::string side = handle ? "handleMessage" : "the bare broadcast";
        for (int i = 0; i < kBatch; ++i) {
            const Delivered& got = listener->delivered[size_t(i)];
            const Delivered& want = expected[size_t(i % 4)];
            const std::string what = side + ", message " + std::to_string(i) + " (" + broadcasts[size_t(i % 4)].first + ")";
            if (got.name != want.name)
                return what + ": delivered under the name " + got.name;
            if (got.entries != want.entries || !got.typed)
                return what + ": delivered " + std::to_string(got.entries) + " entries, not the 5 of an input message";
            if (got.device != want.device || got.element != want.element)
                return what + ": delivered for device \"" + got.device + "\", element \"" + got.element + "\"";
            if (got.type != want.type || got.elementID != want.elementID || got.value != want.value)
                return what + ": delivered type " + std::to_string(got.type) + ", element-id " +
                       std::to_string(got.elementID) + ", value " + std::to_string(got.value) + "; fed type " +
                       std::to_string(want.type) + ", element-id " + std::to_string(want.elementID) + ", value " +
                       std::to_string(want.value);
        }
        if (!handle)
            return log.count == 0 ? std::string()
                                  : ZylBench::unexpected("actions fired by the bare broadcast", log.count, 0);
        if (log.count != kBatch / 4 * actionsPerCycle)
            return ZylBench::unexpected("actions fired by handleMessage", log.count, kBatch / 4 * actionsPerCycle);
        for (int i = 0; i < log.count; ++i) {
            const Fired& want = fired[size_t(i % 4)];
            if (log.actions[size_t(i)] != want.action || log.values[size_t(i)] != want.value)
                return "handleMessage, action " + std::to_string(i) + " (for " + broadcasts[size_t(i % 4)].first +
                       "): " + (log.actions[size_t(i)] == 0 ? "Game.Forward" : "Game.Backward") + " given " +
                       std::to_string(log.values[size_t(i)]) + ", expected " +
                       (want.action == 0 ? "Game.Forward" : "Game.Backward") + " given " + std::to_string(want.value);
        }
        return {};
    };

    // Each batch is timed by the thread's CPU time. Mended: it was timed by the steady clock,
    // which on a busy machine counts the time the thread waited as well.
    std::vector<double> handled, bare;
    bool handleFirst = true;
    for (auto _ : state) {
        std::string difference;
        for (int side = 0; side < 2 && difference.empty(); ++side) {
            const bool handle = (side == 0) == handleFirst;
            listener->count = 0;
            log.count = 0;
            const double start = ZylBench::now(ZylBench::Clock::ThreadCpu);
            for (int i = 0; i < kBatch; ++i) {
                if (handle)
                    manager->handleMessage(inputs[size_t(i % 4)]);
                else
                    messages->broadcastMessage(broadcasts[size_t(i % 4)].first, broadcasts[size_t(i % 4)].second);
            }
            const double ns = (ZylBench::now(ZylBench::Clock::ThreadCpu) - start) * 1e9 / kBatch;
            (handle ? handled : bare).push_back(ns);
            if (listener->count != kBatch)
                difference = ZylBench::unexpected((handle ? "broadcasts delivered by handleMessage of "
                                                          : "broadcasts delivered by the bare broadcast of ") +
                                                      std::to_string(kBatch),
                                                  listener->count, kBatch);
            else
                difference = wrongDelivery(handle);
        }
        handleFirst = !handleFirst;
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
    // What handleMessage adds to the broadcast it makes, free of the work both sides share
    // (the listener reading every message), which the ratio takes in.
    state.counters["overhead_ns"] = h - b;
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
