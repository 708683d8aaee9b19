// 200 loopback clients on one test host: round trips of RequestObjectData -> InstanceData (the
// object answers from its simulation thread) against the same clients' "Host.Echo" round trips
// (answered on the host's main thread). Each client keeps one request outstanding; both count
// completed round trips per second over one-second windows run in alternating order; the figure
// is the ratio of the medians.
//
// The host's main-thread frames while the windows ran are held against the frame budget of the
// simulation rate (1/30 s): the goal is a longest frame within it. The host reports each second's
// median, 99th percentile and longest frame (wall time of the frame's work, sleep excluded) and
// the longest CPU time its main thread was given for one frame; the counters give the median of
// the seconds' medians (p50), the largest of their 99th percentiles (p99), the longest frame, and
// the longest frame's CPU time, so a frame made long by preemption on a loaded machine shows as
// a long wall time beside a short CPU time.
//
// Every reply counted is checked after its window, untimed: an echo must hold the values sent,
// an instance's data must be the object's as one reply taken before the windows showed it (the
// object asked for, its values for everyone and not its owner's). A reply of other contents, or
// one that never comes, stops the benchmark and the program exits with status 1.
//
// Run: serverhost_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../support/BenchCompare.h"
#include "../support/Check.h"
#include "../support/ValueCompare.h"
#include "HostProcess.h"
#include "support/RawPeer.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Tools/ValueMap.h"

namespace {

using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

constexpr int Clients = 200;

// The last value after `key` in the host's "Host frames" lines, in milliseconds.
std::vector<double> frameFigures(const std::string& output, const std::string& key)
{
    std::vector<double> figures;
    for (size_t at = output.find("Host frames: "); at != std::string::npos; at = output.find("Host frames: ", at + 1)) {
        const size_t value = output.find(key, at);
        const size_t end = output.find('\n', at);
        if (value != std::string::npos && value < end)
            figures.push_back(std::stod(output.substr(value + key.size())));
    }
    return figures;
}

/// True when the value, or a value in it (lists and maps), is the text.
bool holdsText(const Variant& value, const std::string& text)
{
    switch (value.getType()) {
    case Variant::ValueType::String:
        return value.getAsString() == text;
    case Variant::ValueType::List:
        return std::any_of(value.getList().begin(), value.getList().end(),
                           [&](const Variant& item) { return holdsText(item, text); });
    case Variant::ValueType::Map:
        return std::any_of(value.getMap().begin(), value.getMap().end(),
                           [&](const auto& entry) { return holdsText(entry.second, text); });
    default:
        return false;
    }
}

struct Bench {
    std::filesystem::path root;
    std::unique_ptr<ServerHost::Host> host;
    std::vector<std::unique_ptr<NetTest::RawPeer>> peers;

    Bench()
    {
        root = std::filesystem::temp_directory_path() / ("serkala-hostbench-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::copy(SERKALA_SERVER_FIXTURE, root, std::filesystem::copy_options::recursive);
        std::ofstream accounts(root / "accounts.json");
        accounts << "{ \"user0\" : \"pw\"";
        for (int i = 1; i < Clients; ++i)
            accounts << ", \"user" << i << "\" : \"pw\"";
        accounts << " }";
        accounts.close();
        host = std::make_unique<ServerHost::Host>(SERKALA_SERVER_HOST, root);
        for (int i = 0; i < Clients; ++i) {
            peers.emplace_back(new NetTest::RawPeer(host->port));
            peers.back()->sendFrame("Authorization.Login",
                                    ValueMap{{"name", Variant("user" + std::to_string(i))}, {"password", Variant("pw")}});
        }
        for (size_t i = 0; i < peers.size() && error.empty(); ++i)
            if (ValueMap answer; !awaitOne(*peers[i], "Authorization.LoginResponse", answer) ||
                                 !answer["authorized"].getAsBool())
                error = "client " + std::to_string(i) + " was not logged in";
    }
    ~Bench()
    {
        peers.clear();
        host.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    /// Waits up to 30 s for the next `packet` and takes its values; false when none came.
    static bool awaitOne(NetTest::RawPeer& peer, const std::string& packet, ValueMap& values)
    {
        std::string name;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until) {
            while (peer.nextFrame(name, values))
                if (name == packet)
                    return true;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    }
    // Round trips per second over one second, every client with one request outstanding. The
    // replies are kept, and checked by `check` (empty when a reply is right, else what is wrong
    // with it) after the window; the answers still under way are drained afterwards. Both are
    // outside the timed window; what was wrong goes to `wrong`.
    double roundTrips(const std::string& request, const ValueMap& values, const std::string& reply,
                      const std::function<std::string(const ValueMap&)>& check, std::string& wrong)
    {
        const auto start = std::chrono::steady_clock::now();
        for (auto& peer : peers)
            peer->sendFrame(request, values);
        long done = 0;
        const auto until = start + std::chrono::seconds(1);
        std::string name;
        ValueMap answer;
        replies.clear();
        while (std::chrono::steady_clock::now() < until) {
            for (size_t i = 0; i < peers.size(); ++i)
                while (peers[i]->nextFrame(name, answer))
                    if (name == reply) {
                        ++done;
                        replies.emplace_back(i, std::move(answer));
                        answer = ValueMap();
                        peers[i]->sendFrame(request, values);
                    }
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (const auto& [client, contents] : replies)
            if (std::string what = check(contents); !what.empty() && wrong.empty())
                wrong = reply + " to client " + std::to_string(client) + ": " + what;
        // Drain what is still under way, so the next window starts clean.
        for (size_t i = 0; i < peers.size(); ++i)
            if (ValueMap last; !awaitOne(*peers[i], reply, last) && wrong.empty())
                wrong = "client " + std::to_string(i) + " had no " + reply + " within 30 s after the window";
        return double(done) / seconds;
    }
    /// Why the clients could not be made ready, or empty.
    std::string error;
    /// The replies of the current window and the clients they came to.
    std::vector<std::pair<size_t, ValueMap>> replies;
};

Bench& bench()
{
    static Bench instance;
    return instance;
}

// Each iteration runs one window of each kind, in alternating order; the figure is the ratio of
// the medians. The longest frame is taken from the host's reports made while the windows ran.
void runObjectDataAgainstEcho(benchmark::State& state)
{
    Bench& b = bench();
    if (!b.error.empty()) {
        ZylBench::fail(state, b.error);
        return;
    }
    const ValueMap objectRequest{{"object-id", Variant("abc")}};
    const ValueMap echoRequest{{"objectid", Variant("abc")}};
    // The object's data as one reply shows it before the windows: the object asked for, with the
    // values everyone sees (its label) and without the one only its owner sees.
    ValueMap objectData0;
    b.peers.front()->sendFrame("ServerSimulation.RequestObjectData", objectRequest);
    if (!Bench::awaitOne(*b.peers.front(), "ClientSimulation.InstanceData", objectData0)) {
        ZylBench::fail(state, "the host did not answer a RequestObjectData within 30 s");
        return;
    }
    const Variant& objectValues = objectData0["instancevalues"];
    if (objectData0["objectid"].getAsString() != "abc" || !holdsText(objectValues, "player") ||
        holdsText(objectValues, "alice-secret")) {
        ZylBench::fail(state, "the host's data of the object \"abc\" is not the object's for everyone: objectid \"" +
                                  objectData0["objectid"].getAsString() + "\", label " +
                                  (holdsText(objectValues, "player") ? "shown" : "missing") + ", owner's secret " +
                                  (holdsText(objectValues, "alice-secret") ? "shown" : "kept"));
        return;
    }
    const auto isObjectData = [&](const ValueMap& reply) -> std::string {
        if (std::string at = ZylBench::valueDifference(reply, objectData0); !at.empty())
            return "differs from the object's data at " + at;
        return {};
    };
    const auto isEcho = [&](const ValueMap& reply) -> std::string {
        if (std::string at = ZylBench::valueDifference(reply, echoRequest); !at.empty())
            return "differs from the values sent at " + at;
        return {};
    };
    const size_t reportsBefore = b.host->output().size();
    std::vector<double> objectData, echo;
    bool objectFirst = true;
    std::string wrong;
    const auto runObject = [&] {
        objectData.push_back(b.roundTrips("ServerSimulation.RequestObjectData", objectRequest,
                                          "ClientSimulation.InstanceData", isObjectData, wrong));
    };
    const auto runEcho = [&] { echo.push_back(b.roundTrips("Host.Echo", echoRequest, "Host.Echo", isEcho, wrong)); };
    for (auto _ : state) {
        if (objectFirst) {
            runObject();
            runEcho();
        } else {
            runEcho();
            runObject();
        }
        objectFirst = !objectFirst;
        if (!wrong.empty()) {
            ZylBench::fail(state, wrong);
            return;
        }
    }
    // The host reports its frames every second; wait for the report covering the last window.
    const size_t reportsAtEnd = frameFigures(b.host->output().substr(reportsBefore), ", longest ").size();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (frameFigures(b.host->output().substr(reportsBefore), ", longest ").size() <= reportsAtEnd &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string output = b.host->output().substr(reportsBefore);
    const auto medians = frameFigures(output, ", median ");
    const auto p99s = frameFigures(output, ", p99 ");
    const auto longest = frameFigures(output, ", longest ");
    const auto cpuLongest = frameFigures(output, ", cpu longest ");
    auto largest = [](const std::vector<double>& values) {
        return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
    };
    constexpr double BudgetMs = 1000.0 / 30.0;
    state.counters["objectdata_round_trips/s"] = ZylBench::median(objectData);
    state.counters["echo_round_trips/s"] = ZylBench::median(echo);
    state.counters["ratio_objectdata_over_echo"] = ZylBench::median(objectData) / ZylBench::median(echo);
    ZylBench::ratioSpread(state, objectData, echo);
    state.counters["frame_p50_ms"] = ZylBench::median(medians);
    state.counters["frame_p99_ms"] = largest(p99s);
    state.counters["longest_frame_ms"] = largest(longest);
    state.counters["longest_frame_cpu_ms"] = largest(cpuLongest);
    state.counters["frame_budget_ms"] = BudgetMs;
    state.counters["longest_over_budget"] = largest(longest) / BudgetMs;
}

// An exception stops the benchmark as a failed check; the host is ended with the program.
void objectDataAgainstEcho(benchmark::State& state)
{
    try {
        runObjectDataAgainstEcho(state);
    } catch (const ZylEngine::Exception& error) {
        ZylBench::fail(state, error.getMessage());
    } catch (const std::exception& error) {
        ZylBench::fail(state, error.what());
    }
}

} // namespace

BENCHMARK(objectDataAgainstEcho)->Iterations(7)->Unit(benchmark::kSecond);

ZYL_BENCHMARK_MAIN();
