// Packets per second that reach the game through each client service: the game core's
// "SimulationServerConnection.OnPacket.*" against the networking library's
// "Services.ServerConnection.OnPacket.*", each logged in to a loopback server of its own that
// sends the same bytes (1,000 small packets in one burst) per round. Both sides run in every
// iteration, in alternating order; the figure is the ratio of the medians.
//
// Each side's packets must all arrive, in order and as sent: a round whose burst has not all
// arrived within 30 s, or a packet out of its place or not as sent, stops the benchmark and the
// program exits with status 1.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../support/Check.h"

#include "SerkalaCore/SimulationServerConnectionService.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Services/ThreadPool.h"
#include "ZylNetworking/NetServer.h"
#include "ZylNetworking/ServerConnectionService.h"

namespace {

using Clock = std::chrono::steady_clock;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

constexpr int Burst = 1000;

/// Counts the burst's packets as they reach the game and notes the first that is not the next
/// one sent (by its name and its values).
class Counter : public ZylEngine::Base::MessageListener2 {
public:
    explicit Counter(std::string prefix) : mName(std::move(prefix) + "ClientSimulation.Update") {}
    void onMessage(const std::string& name, const ValueMap& values) override
    {
        if (wrong.empty() && !isNext(name, values))
            wrong = "packet " + std::to_string(count) + " of the stream arrived as \"" + name + "\" with id " +
                    std::to_string(valueOf(values, "id").getAsInteger()) + ", expected id " +
                    std::to_string(count % Burst);
        ++count;
    }
    long count = 0;
    /// The first packet that was not the next one sent, or empty.
    std::string wrong;

private:
    static Variant valueOf(const ValueMap& values, const char* key)
    {
        const auto at = values.find(key);
        return at == values.end() ? Variant() : at->second;
    }
    bool isNext(const std::string& name, const ValueMap& values) const
    {
        return name == mName && values.size() == 3 && valueOf(values, "id").getAsInteger() == int(count % Burst) &&
               valueOf(values, "x").getAsFloat() == 1.5f && valueOf(values, "name").getAsString() == "creature";
    }
    std::string mName;
};

/// Accepts one client, answers its login, then sends the burst whenever asked and drains what
/// the client sends.
class Server {
public:
    explicit Server(const std::string& burst) : mBurst(burst)
    {
        mServer.listen(0);
        mThread = std::thread([this] { run(); });
    }
    ~Server()
    {
        mStop = true;
        mThread.join();
    }
    int port() const { return mServer.getPort(); }
    void send() { ++mRequests; }

private:
    void run()
    {
        RefPointer<ZylNetworking::NetSocket> socket;
        while (!mStop && !socket)
            socket = mServer.accept(10);
        if (!socket)
            return;
        socket->setWriteMode(ZylNetworking::NetSocket::WriteMode::Blocking);
        RefPointer<ZylNetworking::BasicPacketWriter> reader(new ZylNetworking::BasicPacketWriter(socket.get()));
        int sent = 0;
        while (!mStop) {
            std::string name;
            ValueMap values;
            const auto state = reader->read(name, values);
            if (state == ZylNetworking::Complete && name == "Authorization.Login") {
                ValueMap yes;
                yes["authorized"] = Variant(true);
                ZylNetworking::BasicPacketWriter(socket.get()).write("Authorization.LoginResponse", yes);
            }
            if (state == ZylNetworking::Disconnected)
                return;
            if (sent < mRequests.load()) {
                socket->write(mBurst.data(), int(mBurst.size()), true);
                ++sent;
            } else if (state != ZylNetworking::Complete && state != ZylNetworking::Partial) {
                socket->poll(1);
            }
        }
    }

    ZylNetworking::NetServer mServer;
    std::string mBurst;
    std::atomic<int> mRequests{0};
    std::atomic<bool> mStop{false};
    std::thread mThread;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

void BM_PacketsReachingTheGame(benchmark::State& state)
{
    ZylEngine::Core core("CoreLinkBench");
    RefPointer<ZylEngine::Services::LogService> log(new ZylEngine::Services::LogService());
    RefPointer<ZylEngine::Services::MessageService> messages(new ZylEngine::Services::MessageService());
    RefPointer<ZylEngine::Services::ThreadPool> pool(new ZylEngine::Services::ThreadPool(2));
    core.addService("LogService", log.get());
    core.addService("MessageService", messages.get());
    core.addService("ThreadPool", pool.get());
    RefPointer<Serkala::SimulationServerConnectionService> ours(new Serkala::SimulationServerConnectionService());
    RefPointer<ZylNetworking::ServerConnectionService> theirs(new ZylNetworking::ServerConnectionService());
    RefPointer<Counter> ourCount(new Counter("SimulationServerConnection.OnPacket.")),
        theirCount(new Counter("Services.ServerConnection.OnPacket."));
    messages->addListener("SimulationServerConnection.OnPacket.*", ourCount.get());
    messages->addListener("Services.ServerConnection.OnPacket.*", theirCount.get());

    // The same stream for both: small game packets.
    std::string burst;
    for (int i = 0; i < Burst; ++i) {
        ValueMap values;
        values["id"] = Variant(i);
        values["x"] = Variant(1.5f);
        values["name"] = Variant("creature");
        std::string frame;
        ZylNetworking::BasicPacketWriter::encode("ClientSimulation.Update", values, frame);
        burst += frame;
    }
    Server ourServer(burst), theirServer(burst);
    ours->connect("127.0.0.1", ourServer.port(), "bench", "secret", 5.0f);
    theirs->connect("127.0.0.1", theirServer.port(), "bench", "secret", 5.0f);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while ((!ours->getConnected() || !theirs->getConnected()) && Clock::now() < deadline) {
        ours->onFrameStart(core, 0.0f);
        theirs->onFrameStart(core, 0.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!ours->getConnected() || !theirs->getConnected()) {
        ZylBench::fail(state, "the loopback logins failed");
        return;
    }

    // One round: ask for the burst, run frames until every packet has been broadcast. A round
    // whose packets have not all arrived within 30 s notes so in `missing`; its time is no time.
    std::string missing;
    auto round = [&](const char* side, Server& server, Counter& counter, auto frame) {
        const long target = counter.count + Burst;
        const auto start = Clock::now();
        server.send();
        while (counter.count < target && Clock::now() - start < std::chrono::seconds(30))
            frame();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (counter.count < target && missing.empty())
            missing = std::string(side) + ": " + std::to_string(target - counter.count) + " of the round's " +
                      std::to_string(Burst) + " packets did not arrive within 30 s";
        return seconds;
    };
    std::vector<double> ourTimes, theirTimes;
    bool oursFirst = true;
    for (auto _ : state) {
        auto runOurs = [&] { ourTimes.push_back(round("the game core's link", ourServer, *ourCount, [&] { ours->onFrameStart(core, 0.0f); })); };
        auto runTheirs = [&] {
            theirTimes.push_back(round("the networking library's link", theirServer, *theirCount, [&] { theirs->onFrameStart(core, 0.0f); }));
        };
        if (oursFirst) {
            runOurs();
            runTheirs();
        } else {
            runTheirs();
            runOurs();
        }
        oursFirst = !oursFirst;
        const std::string difference = !missing.empty()              ? missing
                                       : !ourCount->wrong.empty()   ? "the game core's link: " + ourCount->wrong
                                       : !theirCount->wrong.empty() ? "the networking library's link: " + theirCount->wrong
                                                                    : std::string();
        if (!difference.empty()) {
            ZylBench::fail(state, difference);
            break;
        }
    }
    if (!state.error_occurred()) {
        const double ourRate = Burst / median(ourTimes), theirRate = Burst / median(theirTimes);
        state.counters["core_packets_per_s"] = ourRate;
        state.counters["networking_packets_per_s"] = theirRate;
        state.counters["ratio_core_over_networking"] = ourRate / theirRate;
    }
    ours->gracefulDisconnect();
    theirs->gracefulDisconnect();
    pool->stopThreads();
}
BENCHMARK(BM_PacketsReachingTheGame)->Iterations(40)->Unit(benchmark::kMillisecond);

} // namespace

ZYL_BENCHMARK_MAIN();
