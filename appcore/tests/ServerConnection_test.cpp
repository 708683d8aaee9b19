// The simulation server link against a loopback server of the test's own on a test thread.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "CoreTestSupport.h"
#include "SerkalaCore/SimulationServerConnectionService.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Services/LogListener.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Services/ThreadPool.h"
#include "ZylNetworking/NetServer.h"

namespace {

using Clock = std::chrono::steady_clock;
using Serkala::SimulationServerConnectionService;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;
using ZylNetworking::BasicPacketWriter;
using ZylNetworking::NetSocket;

const std::string Secret = "hunter2-secret";

using Lines = CoreTest::LogLines;

/// Every "SimulationServerConnection.On*" message with the frame it came in.
class Heard : public ZylEngine::Base::MessageListener2 {
public:
    void onMessage(const std::string& name, const ValueMap& values) override
    {
        if (name.rfind("SimulationServerConnection.On", 0) == 0)
            messages.push_back({name, values, frame});
    }
    struct Message {
        std::string name;
        ValueMap values;
        int frame;
    };
    std::vector<Message> messages;
    int frame = 0;
    size_t count(const std::string& name) const
    {
        size_t n = 0;
        for (const Message& m : messages)
            n += m.name == name;
        return n;
    }
    const Message* find(const std::string& name) const
    {
        for (const Message& m : messages)
            if (m.name == name)
                return &m;
        return nullptr;
    }
};

/// Counts the pings the client sends, as it sends them: the service logs each packet it sends
/// on the thread that sends it, right before the write.
class PingsSent : public ZylEngine::Services::LogListener {
public:
    std::atomic<size_t> count{0};

protected:
    void logMessage(const std::string& message, ZylEngine::Services::LogLevel, const std::string&, const std::string&,
                    const std::string&) override
    {
        if (message.rfind("Sending Packet: Ping,", 0) == 0)
            ++count;
    }
};

/// The client: a core with log, messages and a thread pool, and the service under test.
class Client {
public:
    Client()
    {
        core.addService("LogService", log.get());
        log->addListener(lines.get());
        log->addListener(pings.get());
        core.addService("MessageService", messages.get());
        core.addService("ThreadPool", pool.get());
        pool->initialize(core);
        service = new SimulationServerConnectionService();
        core.addService("SimulationServerConnection", service.get());
        messages->addListener("SimulationServerConnection.*", heard.get());
    }
    ~Client()
    {
        service->shutdown(core);
        pool->stopThreads();
    }

    /// One frame on the test's clock (the monotonic clock the service's timers read too), and
    /// how many pings had been sent when it ended.
    struct FrameSpan {
        Clock::time_point begin, end;
        size_t pings;
    };

    void frame()
    {
        ++heard->frame;
        const auto begin = Clock::now();
        service->onFrameStart(core, 1.0f / 60.0f);
        frames.push_back({begin, Clock::now(), pings->count.load()});
    }
    /// The span of frame n (as Heard numbers them, from 1).
    const FrameSpan& span(int n) const { return frames.at(static_cast<size_t>(n - 1)); }
    /// Runs frames until the message has been heard `times` times in all (true) or the time
    /// is up.
    bool waitFor(const std::string& name, double seconds, size_t times = 1)
    {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < end) {
            frame();
            if (heard->count(name) >= times)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return heard->count(name) >= times;
    }
    void connectByMessage(int port)
    {
        ValueMap values;
        values["address"] = Variant("127.0.0.1");
        values["port"] = Variant(port);
        values["login"] = Variant("player");
        values["password"] = Variant(Secret);
        messages->broadcastMessage("SimulationServerConnection.Connect", values);
    }

    ZylEngine::Core core{"ServerLinkTest"};
    RefPointer<ZylEngine::Services::LogService> log{new ZylEngine::Services::LogService()};
    RefPointer<Lines> lines{new Lines()};
    RefPointer<PingsSent> pings{new PingsSent()};
    std::vector<FrameSpan> frames;
    RefPointer<ZylEngine::Services::MessageService> messages{new ZylEngine::Services::MessageService()};
    RefPointer<ZylEngine::Services::ThreadPool> pool{new ZylEngine::Services::ThreadPool(2)};
    RefPointer<SimulationServerConnectionService> service;
    RefPointer<Heard> heard{new Heard()};
};

/// A loopback server on a thread: accepts one client, reads its login and runs the scenario.
class LoopbackServer {
public:
    using Scenario = std::function<void(LoopbackServer&)>;

    explicit LoopbackServer(Scenario scenario) : mScenario(std::move(scenario))
    {
        mServer.listen(0);
        mThread = std::thread([this] { run(); });
    }
    ~LoopbackServer()
    {
        mStop = true;
        mThread.join();
        mServer.close();
    }
    int port() const { return mServer.getPort(); }

    /// The next whole packet from the client within the time (false on time-out or loss).
    bool read(std::string& name, ValueMap& values, double seconds = 5.0)
    {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < end && !mStop) {
            const ZylNetworking::NetSocketReadState state = mWriter->read(name, values);
            if (state == ZylNetworking::Complete)
                return true;
            if (state == ZylNetworking::Disconnected)
                return false;
            mSocket->poll(5);
        }
        return false;
    }
    void answer(bool authorized)
    {
        ValueMap values;
        values["authorized"] = Variant(authorized);
        mWriter->write("Authorization.LoginResponse", values);
    }
    void sendRaw(const std::string& bytes) { mSocket->write(bytes.data(), int(bytes.size()), true); }
    void waitUntilStopped()
    {
        while (!mStop)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    void close() { mSocket->close(); }
    bool stopping() const { return mStop; }

    std::string loginName, loginPassword;
    std::atomic<bool> loggedIn{false};
    std::atomic<bool> done{false};
    NetSocket* socket() { return mSocket.get(); }

private:
    void run()
    {
        for (int i = 0; i < 500 && !mStop && !mSocket; ++i)
            mSocket = mServer.accept(10);
        if (!mSocket)
            return;
        mSocket->setWriteMode(NetSocket::WriteMode::Blocking);
        mWriter = new BasicPacketWriter(mSocket.get());
        std::string name;
        ValueMap values;
        if (read(name, values) && name == "Authorization.Login") {
            loginName = values["name"].getAsString();
            loginPassword = values["password"].getAsString();
            loggedIn = true;
            mScenario(*this);
        }
        done = true;
        waitUntilStopped();
        mSocket->close();
    }

    ZylNetworking::NetServer mServer;
    RefPointer<NetSocket> mSocket;
    RefPointer<BasicPacketWriter> mWriter;
    Scenario mScenario;
    std::atomic<bool> mStop{false};
    std::thread mThread;
};

TEST(ServerConnection, LoginOutcomesByServerAnswer)
{
    struct Case {
        const char* name;
        LoopbackServer::Scenario scenario;
        const char* expected;
        bool socketOpen;
    };
    const Case cases[] = {
        {"accept", [](LoopbackServer& s) { s.answer(true); }, "SimulationServerConnection.OnConnected", true},
        {"refuse", [](LoopbackServer& s) { s.answer(false); }, "SimulationServerConnection.OnInvalidLogin", false},
        {"answer without authorized",
         [](LoopbackServer& s) {
             BasicPacketWriter(s.socket()).write("Authorization.LoginResponse", ValueMap());
         },
         "SimulationServerConnection.OnCouldNotReachServer", false},
        {"garbage instead of an answer", [](LoopbackServer& s) { s.sendRaw(std::string(64, '\xff')); },
         "SimulationServerConnection.OnCouldNotReachServer", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server(c.scenario);
        Client client;
        client.connectByMessage(server.port());
        ASSERT_TRUE(client.waitFor(c.expected, 10.0));
        EXPECT_EQ(client.heard->messages.size(), 1u);
        EXPECT_EQ(client.service->getConnected(), c.socketOpen);
        EXPECT_EQ(client.service->getSocket()->isOpen(), c.socketOpen);
        EXPECT_FALSE(client.service->getAttemptHeld());
        EXPECT_TRUE(server.loggedIn);
        EXPECT_EQ(server.loginName, "player");
        EXPECT_EQ(server.loginPassword, Secret);
        EXPECT_FALSE(client.lines->contains(Secret));
    }
}

TEST(ServerConnection, DeadPortSilentServerAndOverlappingRequests)
{
    {
        // Nobody listens on a port held by a socket that is bound and never listens.
        // Mended: the port used to be one just closed, which another program on a busy machine
        // could take before the connect.
        int port = 0;
        const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(holder, 0);
        {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof local;
            ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
            ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&local), &length), 0);
            port = ntohs(local.sin_port);
        }
        Client client;
        client.connectByMessage(port);
        EXPECT_TRUE(client.waitFor("SimulationServerConnection.OnCouldNotReachServer", 10.0));
        ::close(holder);
    }
    {
        LoopbackServer server([](LoopbackServer& s) { s.waitUntilStopped(); });
        Client client;
        const auto start = Clock::now();
        client.connectByMessage(server.port());
        // A second request while the first is held is refused in the log, not thrown.
        client.connectByMessage(server.port());
        EXPECT_TRUE(client.lines->contains("Connection request refused: Connection attempt already in progress."));
        ValueMap bad;
        bad["address"] = Variant("127.0.0.1");
        client.messages->broadcastMessage("SimulationServerConnection.Connect", bad);
        ASSERT_TRUE(client.waitFor("SimulationServerConnection.OnCouldNotReachServer", 15.0));
        const double waited = std::chrono::duration<double>(Clock::now() - start).count();
        EXPECT_GE(waited, 4.9);
        EXPECT_LT(waited, 9.0);
        EXPECT_FALSE(client.lines->contains(Secret));
        // The outcome was reported, so a new attempt is accepted.
        EXPECT_NO_THROW(client.service->connect("127.0.0.1", server.port(), "player", Secret, 0.2f));
        EXPECT_TRUE(client.waitFor("SimulationServerConnection.OnCouldNotReachServer", 5.0, 2));
    }
}

TEST(ServerConnection, ConnectedTrafficPingsBurstsAndALostServer)
{
    std::mutex mutex;
    std::vector<std::pair<std::string, ValueMap>> received;
    size_t pingsReceived = 0;
    std::atomic<bool> sendBurst{false}, burstSent{false}, closeNow{false};
    LoopbackServer server([&](LoopbackServer& s) {
        // Something before the answer: dropped, never broadcast.
        BasicPacketWriter(s.socket()).write("Game.Early", ValueMap());
        s.answer(true);
        while (!closeNow && !s.stopping()) {
            if (sendBurst && !burstSent) {
                ValueMap a, b;
                a["n"] = Variant(1);
                b["n"] = Variant(2);
                std::string both, second;
                BasicPacketWriter::encode("Game.First", a, both);
                BasicPacketWriter::encode("Game.Second", b, second);
                both += second;
                s.sendRaw(both);
                burstSent = true;
            }
            std::string name;
            ValueMap values;
            if (s.read(name, values, 0.05)) {
                std::lock_guard<std::mutex> lock(mutex);
                pingsReceived += name == "Ping";
                received.emplace_back(name, values);
            }
        }
        s.close();
    });
    Client client;
    client.connectByMessage(server.port());
    ASSERT_TRUE(client.waitFor("SimulationServerConnection.OnConnected", 10.0));

    // Sends: a large packet that the socket cannot take at once, then a small one; both arrive
    // whole and in order.
    ValueMap big;
    big["blob"] = Variant(std::string(6 * 1024 * 1024, 'x'));
    ValueMap small;
    small["text"] = Variant("after the blob");
    small["count"] = Variant(3);
    client.messages->broadcastMessage("SimulationServerConnection.Send.Game.Big.Packet", big);
    client.messages->broadcastMessage("SimulationServerConnection.Send.A.B.C", small);
    // The burst: two packets in one write reach the client in one frame.
    sendBurst = true;
    while (!burstSent)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(client.waitFor("SimulationServerConnection.OnPacket.Game.First", 5.0));
    ASSERT_NE(client.heard->find("SimulationServerConnection.OnPacket.Game.Second"), nullptr);
    EXPECT_EQ(client.heard->find("SimulationServerConnection.OnPacket.Game.First")->frame,
              client.heard->find("SimulationServerConnection.OnPacket.Game.Second")->frame);
    EXPECT_EQ(client.heard->find("SimulationServerConnection.OnPacket.Game.Second")->values.at("n").getAsInteger(), 2);
    EXPECT_EQ(client.heard->count("SimulationServerConnection.OnPacket.Game.Early"), 0u);

    // Pings every 3 seconds while frames run, by the client's own clock: a ping leaves in the
    // first frame that finds more than 3 s gone since the frame that connected or sent the last
    // ping. Mended: the interval was read from the pings' arrival at the server, which a busy
    // machine delays at will (2.601 s apart once). It is read now from the frames' spans on
    // the clock the service reads: the frame that sent a ping ended more than 3 s after the
    // frame that began its interval began, and the frame before it began at most 3 s after
    // that one ended. Both hold for a right interval however late the frames run.
    const auto pingsFrom = Clock::now();
    const auto pingsHeard = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return pingsReceived;
    };
    while ((client.pings->count < 2 || pingsHeard() < 2) && Clock::now() - pingsFrom < std::chrono::seconds(30)) {
        client.frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GE(client.pings->count.load(), 2u);
    int intervalStart = client.heard->find("SimulationServerConnection.OnConnected")->frame;
    size_t pingsChecked = 0;
    for (int n = intervalStart + 1; n <= client.heard->frame; ++n) {
        const size_t sent = client.span(n).pings - client.span(n - 1).pings;
        if (sent == 0)
            continue;
        SCOPED_TRACE("ping " + std::to_string(++pingsChecked) + ", frame " + std::to_string(n));
        EXPECT_EQ(sent, 1u);
        const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
        EXPECT_GT(seconds(client.span(n).end - client.span(intervalStart).begin), 3.0) << "sent too early";
        EXPECT_LE(seconds(client.span(n - 1).begin - client.span(intervalStart).end), 3.0)
            << "sent late: the frame before it already found more than 3 s gone";
        intervalStart = n;
    }
    EXPECT_GE(pingsChecked, 2u);
    {
        std::lock_guard<std::mutex> lock(mutex);
        ASSERT_GE(pingsReceived, 2u);
        EXPECT_LE(pingsReceived, client.pings->count.load());
        ASSERT_GE(received.size(), 2u);
        EXPECT_EQ(received[0].first, "Game.Big.Packet");
        EXPECT_EQ(received[0].second.at("blob").getString().size(), 6u * 1024u * 1024u);
        EXPECT_EQ(received[1].first, "A.B.C");
        EXPECT_EQ(received[1].second.at("text").getString(), "after the blob");
        EXPECT_EQ(received[1].second.at("count").getAsInteger(), 3);
        EXPECT_EQ(received[1].second.size(), 2u);
    }

    // The server goes away: one disconnect message, and sends report failure.
    closeNow = true;
    ASSERT_TRUE(client.waitFor("SimulationServerConnection.OnDisconnected", 5.0));
    for (int i = 0; i < 10; ++i)
        client.frame();
    EXPECT_EQ(client.heard->count("SimulationServerConnection.OnDisconnected"), 1u);
    EXPECT_FALSE(client.service->getConnected());
    EXPECT_FALSE(client.service->sendPacket("Game.Late", ValueMap()));
    EXPECT_FALSE(client.lines->contains(Secret));
    EXPECT_TRUE(client.lines->contains("Sending Packet: A.B.C, Variant Count: 2"));
}

TEST(ServerConnection, GarbageAfterTheLoginEndsTheConnectionOnce)
{
    LoopbackServer server([](LoopbackServer& s) {
        s.answer(true);
        // A length prefix far beyond any packet the reader accepts.
        s.sendRaw(std::string("\xff\xff\xff\x7f", 4) + std::string(32, 'z'));
        s.waitUntilStopped();
    });
    Client client;
    client.connectByMessage(server.port());
    ASSERT_TRUE(client.waitFor("SimulationServerConnection.OnDisconnected", 10.0));
    EXPECT_EQ(client.heard->count("SimulationServerConnection.OnConnected"), 1u);
    for (int i = 0; i < 5; ++i)
        client.frame();
    EXPECT_EQ(client.heard->count("SimulationServerConnection.OnDisconnected"), 1u);
    EXPECT_FALSE(client.service->getConnected());
}

} // namespace
