// The pool listens on a chosen address, and a connection's sends may come from any thread while
// the frame loop reads the connection and closes it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "support/GameResponder.h"
#include "support/NetTestSupport.h"
#include "support/RawPeer.h"
#include "ZylEngine/Exception.h"
#include "ZylNetworking/ClientConnection.h"
#include "ZylNetworking/NetServer.h"

using namespace ZylNetworking;
using namespace NetTest;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

TEST(NetServerAddress, ListensOnTheGivenAddressOrRefusesIt)
{
    RefPointer<NetServer> loopback(new NetServer());
    loopback->listen(0, "127.0.0.1");
    EXPECT_GT(loopback->getPort(), 0);
    RawPeer peer(loopback->getPort());
    EXPECT_TRUE(peer.connected());

    for (const char* address : {"not an address", "256.1.1.1", "10.255.255.254.1"}) {
        RefPointer<NetServer> server(new NetServer());
        EXPECT_THROW(server->listen(0, address), ZylEngine::Exception) << address;
        EXPECT_FALSE(server->isListening()) << address;
    }
}

namespace {

// The session of the most recent connection.
class SessionRecorder : public ZylEngine::Base::MessageListener2 {
public:
    void onMessage(const std::string&, const ValueMap& values) override
    {
        session = values.at("clientvalues").getMap().at("sessionid").getAsString();
    }
    std::string session;
};

} // namespace

TEST(PoolThreads, SendsFromManyThreadsArriveWholeAndEndSafelyWithTheConnection)
{
    TestCore env;
    RefPointer<ClientConnectionPoolService> pool(new ClientConnectionPoolService);
    pool->setListenAddress("127.0.0.1");
    pool->setListenPort(0);
    env.core->addService(pool->getClassName(), pool);
    pool->initialize(*env.core);
    RefPointer<GameResponder> responder(new GameResponder(*env.bus));
    RefPointer<SessionRecorder> sessions(new SessionRecorder());
    env.bus->addListener("ClientConnectionPoolService.OnClientConnected", sessions.get());

    RawPeer peer(pool->getBoundPort());
    ASSERT_TRUE(peer.connected());
    auto frame = [&] {
        pool->onFrameStart(*env.core, 0.001f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    for (int i = 0; i < 2000 && sessions->session.empty(); ++i)
        frame();
    ASSERT_FALSE(sessions->session.empty());
    const std::string session = sessions->session;

    // Mended: each sender went on from its pings straight to sending without pause until the
    // connection closed. Once this thread fell behind (a busy machine), the reading loop below,
    // which ends only when nothing is left, chased a backlog that grew faster than the peer's
    // front-erasing reader took it: the test never ended. The late sends now start when the
    // closing does.
    constexpr int Threads = 4;
    constexpr int PerThread = 150;
    std::atomic<bool> closing{false};
    std::atomic<bool> closed{false};
    std::vector<std::thread> senders;
    for (int t = 0; t < Threads; ++t)
        senders.emplace_back([&, t] {
            for (int i = 0; i < PerThread; ++i)
                ClientConnection::sendPacketMessage(session, "Test.Ping",
                                                    ValueMap{{"t", Variant(t)}, {"i", Variant(i)}});
            // Keep sending while the connection closes.
            closing.wait(false);
            while (!closed.load()) {
                ClientConnection::sendPacketMessage(session, "Test.Late", ValueMap());
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });

    int received = 0;
    std::vector<int> next(Threads, 0);
    bool ordered = true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (received < Threads * PerThread && std::chrono::steady_clock::now() < until) {
        frame();
        std::string name;
        ValueMap values;
        while (peer.nextFrame(name, values)) {
            if (name != "Test.Ping")
                continue;
            const int t = values["t"].getAsInteger();
            ordered = ordered && values["i"].getAsInteger() == next[t]++;
            ++received;
        }
    }
    EXPECT_EQ(received, Threads * PerThread);
    EXPECT_TRUE(ordered) << "each thread's frames arrive whole and in order";

    closing.store(true);
    closing.notify_all();
    peer.close();
    for (int i = 0; i < 2000 && pool->getCurrentConnections() > 0; ++i)
        frame();
    EXPECT_EQ(pool->getCurrentConnections(), 0);
    closed.store(true);
    for (auto& sender : senders)
        sender.join();
    env.bus->removeListener("ClientConnectionPoolService.OnClientConnected", sessions.get());
    responder->detach();
    pool->shutdown(*env.core);
}
