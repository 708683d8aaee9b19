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
// Run: serverhost_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../support/BenchCompare.h"
#include "HostProcess.h"
#include "support/RawPeer.h"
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
        for (auto& peer : peers)
            awaitOne(*peer, "Authorization.LoginResponse");
    }
    ~Bench()
    {
        peers.clear();
        host.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    static void awaitOne(NetTest::RawPeer& peer, const std::string& packet)
    {
        std::string name;
        ValueMap values;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until) {
            while (peer.nextFrame(name, values))
                if (name == packet)
                    return;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    // Round trips per second over one second, every client with one request outstanding. The
    // answers still under way are drained afterwards, outside the timed window.
    double roundTrips(const std::string& request, const ValueMap& values, const std::string& reply)
    {
        const auto start = std::chrono::steady_clock::now();
        for (auto& peer : peers)
            peer->sendFrame(request, values);
        long done = 0;
        const auto until = start + std::chrono::seconds(1);
        std::string name;
        ValueMap answer;
        while (std::chrono::steady_clock::now() < until) {
            for (size_t i = 0; i < peers.size(); ++i)
                while (peers[i]->nextFrame(name, answer))
                    if (name == reply) {
                        ++done;
                        peers[i]->sendFrame(request, values);
                    }
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Drain what is still under way, so the next window starts clean.
        for (size_t i = 0; i < peers.size(); ++i)
            awaitOne(*peers[i], reply);
        return double(done) / seconds;
    }
};

Bench& bench()
{
    static Bench instance;
    return instance;
}

// Each iteration runs one window of each kind, in alternating order; the figure is the ratio of
// the medians. The longest frame is taken from the host's reports made while the windows ran.
void objectDataAgainstEcho(benchmark::State& state)
{
    Bench& b = bench();
    const size_t reportsBefore = b.host->output().size();
    std::vector<double> objectData, echo;
    bool objectFirst = true;
    const auto runObject = [&] {
        objectData.push_back(b.roundTrips("ServerSimulation.RequestObjectData",
                                          ValueMap{{"object-id", Variant("abc")}}, "ClientSimulation.InstanceData"));
    };
    const auto runEcho = [&] {
        echo.push_back(b.roundTrips("Host.Echo", ValueMap{{"objectid", Variant("abc")}}, "Host.Echo"));
    };
    for (auto _ : state) {
        if (objectFirst) {
            runObject();
            runEcho();
        } else {
            runEcho();
            runObject();
        }
        objectFirst = !objectFirst;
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

} // namespace

BENCHMARK(objectDataAgainstEcho)->Iterations(7)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
