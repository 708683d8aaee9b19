// 200 loopback clients on one test host: round trips of RequestObjectData -> InstanceData (the
// object answers from its simulation thread) against the same clients' "Host.Echo" round trips
// (answered on the host's main thread). Each client keeps one request outstanding; both count
// completed round trips per second over one-second windows run in alternating order; the figure
// is the ratio of the medians. Counters also give the host's median main-thread frame while
// idle and its longest frame while the windows ran.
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
    double idleMedian = 0.0;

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
        // The load is done and the host idles for two reports.
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        const auto medians = frameFigures(host->output(), ", median ");
        idleMedian = medians.empty() ? 0.0 : medians.back();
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
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    const auto longest = frameFigures(b.host->output().substr(reportsBefore), ", longest ");
    state.counters["objectdata_round_trips/s"] = ZylBench::median(objectData);
    state.counters["echo_round_trips/s"] = ZylBench::median(echo);
    state.counters["ratio_objectdata_over_echo"] = ZylBench::median(objectData) / ZylBench::median(echo);
    state.counters["longest_frame_ms"] = longest.empty() ? 0.0 : *std::max_element(longest.begin(), longest.end());
    // The longest frame of a typical second, beside the longest of all: one preemption on a loaded
    // machine shows in the latter only.
    state.counters["median_second_longest_frame_ms"] = ZylBench::median(longest);
    state.counters["idle_median_frame_ms"] = b.idleMedian;
    state.counters["longest_over_idle_median"] =
        b.idleMedian > 0.0 && !longest.empty() ? *std::max_element(longest.begin(), longest.end()) / b.idleMedian
                                               : 0.0;
}

} // namespace

BENCHMARK(objectDataAgainstEcho)->Iterations(7)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
