// 200 loopback clients on one test host: round trips of RequestObjectData -> InstanceData (the
// object answers from its simulation thread) against the same clients' "Host.Echo" round trips
// (answered on the host's main thread). Each client keeps one request outstanding; both count
// completed round trips per second over the same one-second windows. Counters also give the
// host's median main-thread frame while idle and its longest frame while the simulation answers.
//
// Run: serverhost_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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
    // Round trips completed in one second, every client with one request outstanding.
    long roundTrips(const std::string& request, const ValueMap& values, const std::string& reply)
    {
        for (auto& peer : peers)
            peer->sendFrame(request, values);
        long done = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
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
        // Drain what is still under way, so the next window starts clean.
        for (size_t i = 0; i < peers.size(); ++i)
            awaitOne(*peers[i], reply);
        return done;
    }
};

Bench& bench()
{
    static Bench instance;
    return instance;
}

void run(benchmark::State& state, const std::string& request, const ValueMap& values, const std::string& reply)
{
    Bench& b = bench();
    long total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        total += b.roundTrips(request, values, reply);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["round trips/s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
    const auto longest = frameFigures(b.host->output(), ", longest ");
    state.counters["longest frame ms"] = longest.empty() ? 0.0 : *std::max_element(longest.begin(), longest.end());
    state.counters["idle median frame ms"] = b.idleMedian;
}

void objectData(benchmark::State& state)
{
    run(state, "ServerSimulation.RequestObjectData", ValueMap{{"object-id", Variant("abc")}},
        "ClientSimulation.InstanceData");
}

void echo(benchmark::State& state)
{
    run(state, "Host.Echo", ValueMap{{"objectid", Variant("abc")}}, "Host.Echo");
}

} // namespace

BENCHMARK(objectData)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);
BENCHMARK(echo)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
