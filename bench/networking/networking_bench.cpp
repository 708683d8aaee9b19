// Each comparison runs both sides in the same iteration, in alternating order, and reports the
// ratio of the medians: framed messages against raw send/recv of the same frame bytes, and
// NetSocket::open + NetServer::accept against plain connect/accept. After every round, untimed,
// both sides' results are compared (support/Check.h): the decoded maps with the map sent, the
// raw bytes with the frames sent, the connections made.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/BenchCompare.h"
#include "support/Check.h"
#include "support/ValueCompare.h"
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

double threadCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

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

// Mended: a receive waited for the rest of its round for ever, so a frame (or bytes) that never
// came hung the benchmark instead of failing it. A receive now gives up once nothing more has
// arrived for this long, far beyond what a round takes on a busy machine, and the check after
// the round names what is missing.
constexpr double ReceiveGiveUpSeconds = 10.0;

// Framed messages against the same bytes through plain send/recv, both over loopback. The framed
// side encodes every message, decodes every frame into a fresh map and lets it go inside the
// round, as a receiver that handles a message and drops it does. Each round is timed by the CPU
// the sending and the receiving thread used together (what moving the bytes cost, whatever
// else the machine runs), and on the wall clock for reference. Counters: throughput of each
// side by its median CPU, "ratio" (framed over raw throughput, medians) with the spread of the
// per-round ratios, and the same on the wall clock. The 1 MiB text maps' goal: at least 0.5.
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

    // One round's cost: the wall time, and the CPU of both threads.
    struct Cost {
        double wall;
        double cpu;
        double sendCpu;
    };
    auto timed = [](auto&& sendAll, auto&& receiveAll) {
        const auto start = Clock::now();
        const double cpuStart = threadCpuSeconds();
        double sendCpu = 0;
        std::thread send([&] {
            const double sendStart = threadCpuSeconds();
            sendAll();
            sendCpu = threadCpuSeconds() - sendStart;
        });
        receiveAll();
        const double receiveCpu = threadCpuSeconds() - cpuStart;
        send.join();
        return Cost{seconds(start), receiveCpu + sendCpu, sendCpu};
    };
    int framedReceived = 0;
    bool framedGaveUp = false;
    std::string lastName;
    ValueMap lastDecoded;
    auto framedRound = [&] {
        return timed(
            [&] {
                for (int i = 0; i < count; ++i)
                    sender.write("Game.State", values);
            },
            [&] {
                framedReceived = 0;
                auto lastProgress = Clock::now();
                while (framedReceived < count) {
                    std::string name;
                    ValueMap got;
                    const NetSocketReadState s = receiver.read(name, got);
                    if (s == Complete) {
                        ++framedReceived;
                        // Kept for the check; the one it replaces goes here, as a dropped map would.
                        lastName.swap(name);
                        lastDecoded.swap(got);
                    } else if (s == Disconnected)
                        break;
                    if (s != NoData) {
                        lastProgress = Clock::now();
                    } else if (seconds(lastProgress) > ReceiveGiveUpSeconds) {
                        // Closed with bytes unread, the connection is reset: a sender still
                        // waiting to write is let go, and the round ends.
                        framedGaveUp = true;
                        accepted->close();
                        break;
                    } else {
                        accepted->poll(100);
                    }
                }
            });
    };
    std::vector<char> sink(frame.size() * count);
    size_t rawReceived = 0;
    bool rawGaveUp = false;
    auto rawRound = [&] {
        return timed(
            [&] {
                for (int i = 0; i < count; ++i)
                    NetTest::sendAll(rawClient, frame);
            },
            [&] {
                rawReceived = 0;
                auto lastProgress = Clock::now();
                while (rawReceived < sink.size()) {
                    const ssize_t n =
                        ::recv(rawServer, sink.data() + rawReceived, sink.size() - rawReceived, MSG_DONTWAIT);
                    if (n > 0) {
                        rawReceived += static_cast<size_t>(n);
                        lastProgress = Clock::now();
                    } else if (n == 0 || seconds(lastProgress) > ReceiveGiveUpSeconds) {
                        rawGaveUp = n != 0;
                        NetTest::closeFd(rawServer); // lets a sender still waiting to write go
                        break;
                    } else {
                        setReceiveWait(rawServer);
                    }
                }
            });
    };

    std::vector<double> framedCpu, rawCpu, framedWall, rawWall, framedSend, rawSend;
    bool framedFirst = true;
    for (auto _ : state) {
        Cost framed{}, raw{};
        if (framedFirst) {
            framed = framedRound();
            raw = rawRound();
        } else {
            raw = rawRound();
            framed = framedRound();
        }
        // Every frame arrived, decoded to the map sent; the raw side got every byte of the frames.
        std::string difference;
        const std::string giveUp = " (nothing more arrived for " + std::to_string(int(ReceiveGiveUpSeconds)) + " s)";
        if (framedReceived != count)
            difference = "framed messages lost: " + std::to_string(framedReceived) + " of " + std::to_string(count) +
                         " arrived" + (framedGaveUp ? giveUp : " before the connection ended");
        else if (rawReceived != sink.size())
            difference = "raw frame bytes lost: " + std::to_string(rawReceived) + " of " + std::to_string(sink.size()) +
                         " arrived" + (rawGaveUp ? giveUp : " before the connection ended");
        else if (lastName != "Game.State")
            difference = "a framed message decoded to the name " + lastName;
        else if (const std::string at = ZylBench::valueDifference(lastDecoded, values); !at.empty())
            difference = "a framed message decoded to a different map than was sent, at " + at;
        for (int i = 0; difference.empty() && i < count; ++i)
            if (std::memcmp(sink.data() + i * frame.size(), frame.data(), frame.size()) != 0)
                difference = "raw frame " + std::to_string(i) + " arrived with different bytes";
        if (!difference.empty()) {
            ZylBench::fail(state, difference);
            break;
        }
        lastDecoded.clear();
        lastName.clear();
        std::fill(sink.begin(), sink.begin() + std::min<size_t>(sink.size(), 64), '\0');
        framedCpu.push_back(framed.cpu);
        rawCpu.push_back(raw.cpu);
        framedWall.push_back(framed.wall);
        rawWall.push_back(raw.wall);
        framedSend.push_back(framed.sendCpu);
        rawSend.push_back(raw.sendCpu);
        framedFirst = !framedFirst;
    }
    if (state.error_occurred()) {
        NetTest::closeFd(rawClient);
        NetTest::closeFd(rawServer);
        NetTest::closeFd(rawListener);
        return;
    }
    const double bytes = static_cast<double>(frame.size()) * count;
    state.counters["framed_MBps"] = bytes / median(framedCpu) / 1e6;
    state.counters["raw_MBps"] = bytes / median(rawCpu) / 1e6;
    // Throughput ratios are the time ratios turned over: raw time over framed time.
    ZylBench::ratioSpread(state, rawCpu, framedCpu);
    const double ratio = median(rawCpu) / median(framedCpu);
    state.counters["ratio"] = ratio;
    state.counters["wall_ratio"] = median(rawWall) / median(framedWall);
    // Where each side's CPU went: the sending thread's share of the median round.
    state.counters["framed_send_ms"] = median(framedSend) * 1e3;
    state.counters["raw_send_ms"] = median(rawSend) * 1e3;
    state.counters["framed_ms"] = median(framedCpu) * 1e3;
    state.counters["raw_ms"] = median(rawCpu) * 1e3;
    if (mapBytes >= 1024 && state.range(1) == 0) {
        std::printf("1 MiB text maps, framed / raw throughput (thread CPU): ratio of medians %.3fx, per round "
                    "%.3f / %.3f / %.3f (goal >= 0.5x: %s); wall clock %.3fx\n",
                    ratio, state.counters["ratio_min"].value, state.counters["ratio_median"].value,
                    state.counters["ratio_max"].value, ratio >= 0.5 ? "holds" : "missed",
                    state.counters["wall_ratio"].value);
    }
    NetTest::closeFd(rawClient);
    NetTest::closeFd(rawServer);
    NetTest::closeFd(rawListener);
}
BENCHMARK(BM_FramedVsRaw)->Args({200, 0})->Args({1 << 20, 0})->Args({1 << 20, 1})->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();

// Frames under the size cap that are costly to decode (shape 0: 1.8 million tiny entries, refused;
// 1: 16.7 million empty list slots, refused; 2: entries of 51 bytes, about the most a frame's
// bytes may pay for, read; 3: 16 MiB of 64 KiB texts, read; 4: shape 2's entries inside one
// entry's map, read). The reader's longest call while a
// frame arrives and is decoded (what one frame-loop step pays) against one call decoding the
// same payload whole in one call, as the frame loop decoded before its decoding was spread.
// Counters: the medians of both in milliseconds and their ratio.
std::string costlyPayload(int shape)
{
    const auto u32 = [](uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 24)};
    };
    const auto key = [](uint32_t i, size_t size) {
        std::string k(size, 'k');
        for (size_t at = 0; at < 4 && at < size; ++at, i /= 26)
            k[size - 1 - at] = static_cast<char>('a' + i % 26);
        return k;
    };
    if (shape == 1)
        return u32(4) + "List" + u32(1) + u32(1) + "l" + "\x46" + u32(16700000) + std::string(16700000, '\0');
    if (shape == 3) {
        ValueMap texts;
        for (int i = 0; i < 255; ++i)
            texts[key(static_cast<uint32_t>(i), 8)] = std::string(65536, 'x');
        std::string frame;
        BasicPacketWriter::encode("Texts", texts, frame);
        return frame.substr(4);
    }
    if (shape == 4) {
        // Shape 2's entries inside one entry's map: one value holds all the work.
        const float q[4] = {0.0f, 0.6f, 0.0f, 0.8f};
        const uint32_t count = 320000;
        std::string payload = u32(4) + "Nest" + u32(1) + u32(1) + "m" + "\x47" + u32(count);
        for (uint32_t i = 0; i < count; ++i) {
            payload += u32(30) + key(i, 30) + "\x35";
            payload.append(reinterpret_cast<const char*>(q), sizeof q);
        }
        return payload;
    }
    const uint32_t count = shape == 0 ? 1800000 : 320000;
    const size_t keySize = shape == 0 ? 3 : 30;
    std::string payload = u32(4) + "Cost" + u32(count);
    const float q[4] = {0.0f, 0.6f, 0.0f, 0.8f};
    for (uint32_t i = 0; i < count; ++i) {
        payload += u32(static_cast<uint32_t>(keySize)) + key(i, keySize);
        if (shape == 0) {
            payload += "\x0a\x01";
        } else {
            payload += "\x35";
            payload.append(reinterpret_cast<const char*>(q), sizeof q);
        }
    }
    return payload;
}

void BM_CostlyFrameLongestCall(benchmark::State& state)
{
    const std::string payload = costlyPayload(static_cast<int>(state.range(0)));
    const std::string frame =
        std::string{static_cast<char>(payload.size()), static_cast<char>(payload.size() >> 8),
                    static_cast<char>(payload.size() >> 16), static_cast<char>(payload.size() >> 24)} +
        payload;
    std::vector<double> stepped, steppedCpu, whole;
    int round = 0;
    bool steppedRead = false, wholeRead = false, steppedStalled = false;
    std::string steppedName, wholeName;
    ValueMap steppedValues, wholeValues;
    for (auto _ : state) {
        const auto runStepped = [&] {
            // TCP over loopback, as a peer's frames arrive at a server.
            int port = 0;
            int listener = NetTest::listenLoopback(port);
            int fds[2];
            fds[1] = NetTest::connectLoopback(port);
            fds[0] = NetTest::acceptWithin(listener, 5000);
            NetTest::closeFd(listener);
            ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
            ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) & ~O_NONBLOCK); // the sender waits
            RefPointer<NetSocket> socket(new NetSocket(fds[0], "pair"));
            RefPointer<BasicPacketWriter> writer(new BasicPacketWriter(socket));
            std::thread sender([&] { NetTest::sendAll(fds[1], frame); });
            double longest = 0, longestCpu = 0;
            auto lastProgress = Clock::now();
            for (;;) {
                std::string name;
                ValueMap values;
                const auto start = Clock::now();
                const double cpuStart = threadCpuSeconds();
                NetSocketReadState result = NoData;
                try {
                    result = writer->read(name, values);
                } catch (const ZylEngine::Exception&) {
                    result = Disconnected;
                }
                longest = std::max(longest, seconds(start));
                longestCpu = std::max(longestCpu, threadCpuSeconds() - cpuStart);
                if (result == Complete) {
                    steppedRead = true;
                    steppedName.swap(name);
                    steppedValues.swap(values);
                }
                if (result == Complete || result == Disconnected)
                    break;
                if (result != NoData) {
                    lastProgress = Clock::now();
                } else if (seconds(lastProgress) > ReceiveGiveUpSeconds) {
                    steppedStalled = true;
                    break;
                } else {
                    setReceiveWait(fds[0]);
                }
            }
            ::shutdown(fds[1], SHUT_RDWR); // a refused frame is not read to its end
            sender.join();
            ::close(fds[1]);
            stepped.push_back(longest);
            steppedCpu.push_back(longestCpu);
        };
        const auto runWhole = [&] {
            const auto start = Clock::now();
            try {
                std::string name;
                ValueMap values;
                BasicPacketWriter::decode(reinterpret_cast<const unsigned char*>(payload.data()),
                                          static_cast<uint32_t>(payload.size()), name, values);
                wholeRead = true;
                wholeName.swap(name);
                wholeValues.swap(values);
            } catch (const ZylEngine::Exception&) {
            }
            whole.push_back(seconds(start));
        };
        steppedRead = wholeRead = false;
        if (round++ % 2 == 0) {
            runStepped();
            runWhole();
        } else {
            runWhole();
            runStepped();
        }
        // Both refused the frame, or both read the same name and map.
        std::string difference;
        if (steppedStalled)
            difference = "the stepped reader got nothing more of the frame for " +
                         std::to_string(int(ReceiveGiveUpSeconds)) + " s";
        else if (steppedRead != wholeRead)
            difference = ZylBench::differs("frame read (1) or refused (0), stepped against whole", steppedRead, wholeRead);
        else if (steppedRead && steppedName != wholeName)
            difference = "the stepped and the whole decoding read different names";
        else if (const std::string at = steppedRead ? ZylBench::valueDifference(steppedValues, wholeValues) : "";
                 !at.empty())
            difference = "the stepped and the whole decoding read different maps, at " + at;
        steppedValues.clear();
        wholeValues.clear();
        if (!difference.empty()) {
            ZylBench::fail(state, difference);
            break;
        }
    }
    if (state.error_occurred())
        return;
    state.counters["longest_call_ms"] = median(stepped) * 1000.0;
    // The same on the reading thread's clock: what the call did, without the time the machine
    // gave to other threads meanwhile.
    state.counters["longest_call_cpu_ms"] = median(steppedCpu) * 1000.0;
    state.counters["whole_decode_ms"] = median(whole) * 1000.0;
    state.counters["ratio"] = median(whole) > 0 ? median(stepped) / median(whole) : 0.0;
}
BENCHMARK(BM_CostlyFrameLongestCall)->DenseRange(0, 4)->Iterations(6)->Unit(benchmark::kMillisecond)->UseRealTime();

// Connections set up and torn down: the library's open + accept against plain connect/accept.
void BM_ConnectionsVsPlain(benchmark::State& state)
{
    const int count = 64;
    NetServer server;
    server.listen(0);
    const int port = server.getPort();
    int plainPort = 0;
    int plainListener = NetTest::listenLoopback(plainPort, 128);

    int libraryAccepted = 0, plainAccepted = 0;
    auto libraryRound = [&] {
        const auto start = Clock::now();
        for (int i = 0; i < count; ++i) {
            RefPointer<NetSocket> socket(new NetSocket);
            socket->open("127.0.0.1", port);
            RefPointer<NetSocket> peer(server.accept(1000));
            libraryAccepted += peer ? 1 : 0;
        }
        return seconds(start);
    };
    auto plainRound = [&] {
        const auto start = Clock::now();
        for (int i = 0; i < count; ++i) {
            int fd = NetTest::connectLoopback(plainPort);
            int peer = NetTest::acceptWithin(plainListener, 1000);
            plainAccepted += peer >= 0 ? 1 : 0;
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
        if (!ZylBench::expectEqual(state, "connections accepted of " + std::to_string(count), libraryAccepted, plainAccepted) ||
            !ZylBench::expectEqual(state, "connections accepted of " + std::to_string(count), libraryAccepted, count))
            break;
        libraryAccepted = plainAccepted = 0;
    }
    if (state.error_occurred()) {
        NetTest::closeFd(plainListener);
        return;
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
        const auto pad = values.find("pad");
        if (pad == values.end() || pad->second.getType() != ZylEngine::Tools::Variant::ValueType::String ||
            pad->second.getString().size() != (size > 32 ? size - 32 : 1) || values.size() != 2) {
            ZylBench::fail(state, "getVars read a different map than the body holds");
            break;
        }
    }
}
BENCHMARK(BM_GetVars)->Arg(1000)->Arg(1000000)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

ZYL_BENCHMARK_MAIN();
