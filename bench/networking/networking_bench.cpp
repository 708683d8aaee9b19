// Each comparison runs both sides in the same iteration, in alternating order, and reports the
// ratio of the medians: framed messages against raw send/recv of the same frame bytes, and
// NetSocket::open + NetServer::accept against plain connect/accept.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/NetTestSupport.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Tools/Buffer.h"
#include "ZylNetworking/NetServer.h"
#include "ZylNetworking/PacketWriter.h"
#include "ZylNetworking/WebServiceConnection.h"

using namespace ZylNetworking;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// shape 0: small fields, or about 270-byte string entries up to the size; shape 1: one byte block.
ValueMap mapOfSize(size_t bytes, int shape = 0)
{
    ValueMap values;
    if (shape == 1) {
        values["id"] = 1;
        values["data"] = ZylEngine::Tools::Buffer(static_cast<unsigned int>(bytes));
        return values;
    }
    if (bytes < 1024) {
        values["id"] = 12345;
        values["x"] = 1.5f;
        values["y"] = 2.5f;
        values["alive"] = true;
        values["name"] = std::string(bytes > 120 ? bytes - 120 : 8, 'n');
        values["time"] = 3.25;
        return values;
    }
    for (size_t i = 0; values.size() * 270 < bytes; ++i)
        values["entry" + std::to_string(i)] = std::string(256, static_cast<char>('a' + i % 26));
    return values;
}

void setReceiveWait(int fd)
{
    pollfd entry{fd, POLLIN, 0};
    ::poll(&entry, 1, 100);
}

// Framed messages against the same bytes through plain send/recv, both over loopback. The framed
// side encodes every message, decodes every frame into a fresh map and lets it go inside the
// round, as a receiver that handles a message and drops it does.
void BM_FramedVsRaw(benchmark::State& state)
{
    const size_t mapBytes = static_cast<size_t>(state.range(0));
    const int count = mapBytes < 1024 ? 256 : 8;
    const ValueMap values = mapOfSize(mapBytes, static_cast<int>(state.range(1)));
    std::string frame;
    BasicPacketWriter::encode("Game.State", values, frame);

    NetServer server;
    server.listen(0);
    RefPointer<NetSocket> client(new NetSocket);
    client->open("127.0.0.1", server.getPort());
    client->setWriteMode(NetSocket::WriteMode::Blocking);
    RefPointer<NetSocket> accepted(server.accept(2000));
    BasicPacketWriter sender(client);
    BasicPacketWriter receiver(accepted);

    int rawListener = -1, rawPort = 0;
    rawListener = NetTest::listenLoopback(rawPort);
    int rawClient = NetTest::connectLoopback(rawPort);
    int rawServer = NetTest::acceptWithin(rawListener, 2000);

    auto framedRound = [&] {
        const auto start = Clock::now();
        std::thread send([&] {
            for (int i = 0; i < count; ++i)
                sender.write("Game.State", values);
        });
        int received = 0;
        while (received < count) {
            std::string name;
            ValueMap got;
            const NetSocketReadState s = receiver.read(name, got);
            if (s == Complete)
                ++received;
            else if (s == NoData)
                accepted->poll(100);
            else if (s == Disconnected)
                break;
        }
        send.join();
        return seconds(start);
    };
    std::vector<char> sink(frame.size() * count);
    auto rawRound = [&] {
        const auto start = Clock::now();
        std::thread send([&] {
            for (int i = 0; i < count; ++i)
                NetTest::sendAll(rawClient, frame);
        });
        size_t got = 0;
        while (got < sink.size()) {
            const ssize_t n = ::recv(rawServer, sink.data() + got, sink.size() - got, MSG_DONTWAIT);
            if (n > 0)
                got += static_cast<size_t>(n);
            else
                setReceiveWait(rawServer);
        }
        send.join();
        return seconds(start);
    };

    std::vector<double> framed, raw;
    bool framedFirst = true;
    for (auto _ : state) {
        if (framedFirst) {
            framed.push_back(framedRound());
            raw.push_back(rawRound());
        } else {
            raw.push_back(rawRound());
            framed.push_back(framedRound());
        }
        framedFirst = !framedFirst;
    }
    const double bytes = static_cast<double>(frame.size()) * count;
    state.counters["framed_MBps"] = bytes / median(framed) / 1e6;
    state.counters["raw_MBps"] = bytes / median(raw) / 1e6;
    state.counters["ratio"] = median(raw) / median(framed); // framed speed over raw speed
    NetTest::closeFd(rawClient);
    NetTest::closeFd(rawServer);
    NetTest::closeFd(rawListener);
}
BENCHMARK(BM_FramedVsRaw)->Args({200, 0})->Args({1 << 20, 0})->Args({1 << 20, 1})->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();

// Connections set up and torn down: the library's open + accept against plain connect/accept.
void BM_ConnectionsVsPlain(benchmark::State& state)
{
    const int count = 64;
    NetServer server;
    server.listen(0);
    const int port = server.getPort();
    int plainPort = 0;
    int plainListener = NetTest::listenLoopback(plainPort, 128);

    auto libraryRound = [&] {
        const auto start = Clock::now();
        for (int i = 0; i < count; ++i) {
            RefPointer<NetSocket> socket(new NetSocket);
            socket->open("127.0.0.1", port);
            RefPointer<NetSocket> peer(server.accept(1000));
        }
        return seconds(start);
    };
    auto plainRound = [&] {
        const auto start = Clock::now();
        for (int i = 0; i < count; ++i) {
            int fd = NetTest::connectLoopback(plainPort);
            int peer = NetTest::acceptWithin(plainListener, 1000);
            NetTest::closeFd(fd);
            NetTest::closeFd(peer);
        }
        return seconds(start);
    };
    std::vector<double> library, plain;
    bool libraryFirst = true;
    for (auto _ : state) {
        if (libraryFirst) {
            library.push_back(libraryRound());
            plain.push_back(plainRound());
        } else {
            plain.push_back(plainRound());
            library.push_back(libraryRound());
        }
        libraryFirst = !libraryFirst;
    }
    state.counters["library_per_s"] = count / median(library);
    state.counters["plain_per_s"] = count / median(plain);
    state.counters["ratio"] = median(plain) / median(library);
    NetTest::closeFd(plainListener);
}
BENCHMARK(BM_ConnectionsVsPlain)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

// getVars of a JSON body of about the given size from the HTTP stand-in.
void BM_GetVars(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    std::string body = "{\"pad\": \"";
    body += std::string(size > 32 ? size - 32 : 1, 'p');
    body += "\", \"ok\": 1 }";
    const std::string reply =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\n\r\n" + body;
    NetTest::HttpStandIn server(NetTest::HttpStandIn::reply(reply));
    for (auto _ : state) {
        ValueMap values;
        WebServiceConnection::getVars(values, "http://127.0.0.1/api?a=1", server.port());
        benchmark::DoNotOptimize(values);
    }
}
BENCHMARK(BM_GetVars)->Arg(1000)->Arg(1000000)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
