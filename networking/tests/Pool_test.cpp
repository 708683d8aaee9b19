#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <sys/socket.h>
#include <thread>

#include "support/GameResponder.h"
#include "support/NetTestSupport.h"
#include "support/RawPeer.h"
#include "ZylNetworking/ClientConnection.h"

using namespace ZylNetworking;
using namespace NetTest;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;

namespace {

ValueMap loginValues(const std::string& password = "secret")
{
    ValueMap v;
    v["name"] = "player";
    v["password"] = password;
    return v;
}

struct PoolTest : ::testing::Test {
    TestCore env;
    RefPointer<ClientConnectionPoolService> pool{new ClientConnectionPoolService};
    RefPointer<GameResponder> responder;
    int port = 0;
    // No frame waits on a peer: a write to a peer that stops reading waits up to 5 s, so a
    // frame that took half of that waited. (How fast a frame runs is a benchmark's business:
    // under a sanitizer on a loaded machine a frame may take long without waiting on anyone.)
    static constexpr double FrameThatWaited = 2.5;
    double longestFrame = 0;
    int mostConnections = 0;

    PoolTest()
    {
        pool->setListenPort(0);
        env.core->addService(pool->getClassName(), pool);
        pool->initialize(*env.core);
        port = pool->getBoundPort();
        responder = new GameResponder(*env.bus);
    }
    ~PoolTest() override
    {
        responder->detach();
        pool->shutdown(*env.core);
    }
    void frame()
    {
        const auto start = std::chrono::steady_clock::now();
        pool->onFrameStart(*env.core, 0.001f);
        longestFrame = std::max(longestFrame, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        mostConnections = std::max(mostConnections, pool->getCurrentConnections());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    template <class Done>
    bool runUntil(Done done, double seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            frame();
            if (done())
                return true;
        }
        return false;
    }
    // Logs in and waits for the answer.
    bool login(RawPeer& peer)
    {
        peer.sendFrame("Authorization.Login", loginValues());
        std::string name;
        ValueMap values;
        return runUntil([&] { return peer.nextFrame(name, values) && name == "Authorization.LoginResponse" &&
                                     values["authorized"].getAsBool(); },
                        5.0);
    }
};

} // namespace

TEST_F(PoolTest, GoodClientKeepsEchoingWhileEveryHostilePeerIsDropped)
{
    // Unauthorised peers go after 3 s: long enough for the trickled login on a loaded machine.
    pool->setAuthorizationDisconnect(true, 3.0f);
    RawPeer good(port);
    ASSERT_TRUE(login(good));

    struct Hostile {
        const char* what;
        std::unique_ptr<RawPeer> peer;
        const char* logLine;
    };
    std::vector<Hostile> hostile;
    auto add = [&](const char* what, const char* logLine, int receiveBuffer = 0) -> RawPeer& {
        hostile.push_back({what, std::make_unique<RawPeer>(port, receiveBuffer), logLine});
        return *hostile.back().peer;
    };
    add("length 0", "Packet size is zero").sendRaw(RawPeer::u32(0));
    add("length 0xFFFFFFF0", "Packet size 4294967280").sendRaw(RawPeer::u32(0xFFFFFFF0u));
    add("bad map", "Unreadable message").sendRaw(RawPeer::u32(13) + RawPeer::u32(1) + "A" + RawPeer::u32(9) + "xxxx");
    ValueMap reserved;
    reserved["_PERMISSIONS_"] = "Admin";
    add("reserved value name", "Hack attempted").sendFrame("Game.Echo", reserved);
    add("junk name", "Refused message name").sendFrame("Game..Echo*", ValueMap());
    add("half-close", "Connection Lost from SessionID:").halfClose();
    add("idle", "Network Connection Disconnected due to No Authorization - ");
    RawPeer& silentReader = add("stops reading an 8 MiB reply", "Wait exceeded 5 seconds", 65536);
    ValueMap big;
    big["size"] = 8 * 1024 * 1024;
    // A login trickled in small pieces, one a frame over some 24 frames (the first pieces split
    // even its length field), is served like any other peer.
    RawPeer trickler(port);
    const std::string trickle = RawPeer::frame("Authorization.Login", loginValues());
    const size_t piece = std::max<size_t>(1, trickle.size() / 24);
    size_t trickled = 0;
    bool tricklerAnswered = false;
    bool readerAuthorised = false;
    bool bigAsked = false;
    std::chrono::steady_clock::time_point bigAskedAt;

    int sent = 0, received = 0;
    const auto start = std::chrono::steady_clock::now();
    // The silent reader must not read, so its drop shows in the server's log only.
    auto dropped = [&](Hostile& h) {
        return h.peer.get() == &silentReader ? env.lines->contains(h.logLine) : h.peer->closedByServer();
    };
    auto allDropped = [&] {
        for (Hostile& h : hostile)
            if (!dropped(h))
                return false;
        return true;
    };
    // Ends once every event below has been seen; the deadline is for a machine under load.
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(90)) {
        if (sent == received) {
            ValueMap echo;
            echo["n"] = sent++;
            good.sendFrame("Game.Echo", echo);
        }
        if (trickled < trickle.size()) {
            const size_t size = trickled < 4 ? 1 : piece;
            trickler.sendRaw(trickle.substr(trickled, size));
            trickled += size;
        }
        if (!readerAuthorised) {
            silentReader.sendFrame("Authorization.Login", loginValues());
            readerAuthorised = true;
        }
        frame();
        std::string name;
        ValueMap values;
        while (good.nextFrame(name, values)) {
            ASSERT_EQ(name, "Game.Echo");
            EXPECT_EQ(values["n"].getAsInteger(), received);
            ++received;
        }
        if (!tricklerAnswered && trickler.nextFrame(name, values))
            tricklerAnswered = name == "Authorization.LoginResponse";
        // Once authorised, the reader asks for 8 MiB and never reads again.
        if (!bigAsked && silentReader.nextFrame(name, values) && name == "Authorization.LoginResponse") {
            silentReader.sendFrame("Game.Big", big);
            bigAsked = true;
            bigAskedAt = std::chrono::steady_clock::now();
        }
        if (bigAsked && allDropped() && tricklerAnswered && received > 50)
            break;
    }
    for (Hostile& h : hostile) {
        EXPECT_TRUE(dropped(h)) << h.what;
        EXPECT_TRUE(env.lines->contains(h.logLine)) << h.what;
    }
    ASSERT_TRUE(bigAsked);
    const double dropAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - bigAskedAt).count();
    // The reader's wait of 5 s passes first; a loaded machine may run the frame that drops it
    // later, but a drop for another reason would come earlier.
    EXPECT_GT(dropAfter, 4.5);
    EXPECT_LT(dropAfter, 60.0);
    EXPECT_TRUE(tricklerAnswered);
    EXPECT_GT(received, 50);
    EXPECT_FALSE(good.closedByServer());
    EXPECT_LT(longestFrame, FrameThatWaited);
    EXPECT_EQ(pool->getCurrentConnections(), 2); // the good client and the trickler
}

// Peers that cost the server without end: one pings before login and never reads (its pongs
// fit its buffer), one pings after login and never reads, two send frames under the size cap that would build many times
// their size. Each is refused or dropped with one line while the good client keeps its echo.
TEST_F(PoolTest, CostlyPeersAreRefusedWhileOthersAreServed)
{
    pool->setAuthorizationDisconnect(false, 10.0f);
    RawPeer good(port);
    ASSERT_TRUE(login(good));
    RawPeer early(port, 65536);
    RawPeer flooder(port, 65536);
    ASSERT_TRUE(login(flooder));

    std::string tiny = RawPeer::u32(4) + "Tiny" + RawPeer::u32(1800000);
    for (uint32_t i = 0; i < 1800000; ++i)
        tiny += RawPeer::u32(3) + std::string{char('a' + i % 26), char('a' + i / 26 % 26), char('a' + i / 676 % 26)} +
                "\x0a\x01";
    std::string slots = RawPeer::u32(4) + "List" + RawPeer::u32(1) + RawPeer::u32(1) + "l" + "\x46" +
                        RawPeer::u32(16700000) + std::string(16700000, '\0');
    std::vector<std::unique_ptr<RawPeer>> heavy;
    std::vector<std::thread> senders;
    for (const std::string* payload : {&tiny, &slots}) {
        heavy.push_back(std::make_unique<RawPeer>(port));
        senders.emplace_back([&peer = *heavy.back(), payload] {
            peer.sendRaw(RawPeer::u32(static_cast<uint32_t>(payload->size())) + *payload);
        });
    }

    ValueMap ping;
    ping["time"] = 1.5;
    ValueMap bigPing = ping;
    bigPing["pad"] = std::string(65536, 'p');
    const std::string overflow = "Outgoing queue of";
    // The flooder pings as fast as the pool takes its bytes, on a thread of its own (its sends
    // block), until the pool drops it.
    senders.emplace_back([&] {
        const std::string frame = RawPeer::frame("_ping_", bigPing);
        while (!env.lines->contains(overflow)) {
            if (::send(flooder.fd(), frame.data(), frame.size(), MSG_NOSIGNAL) <= 0)
                break;
        }
    });
    int sent = 0, received = 0, earlyPings = 0;
    const auto start = std::chrono::steady_clock::now();
    auto heavyDropped = [&] { return env.lines->count("more memory than their bytes allow") == 2; };
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        if (sent == received) {
            ValueMap echo;
            echo["n"] = sent++;
            good.sendFrame("Game.Echo", echo);
        }
        if (earlyPings < 500) {
            early.sendFrame("_ping_", ping);
            ++earlyPings;
        }
        frame();
        std::string name;
        ValueMap values;
        while (good.nextFrame(name, values))
            ++received;
        if (env.lines->contains(overflow) && heavyDropped() && received > 500)
            break;
    }
    std::vector<bool> heavyClosed;
    for (auto& peer : heavy)
        heavyClosed.push_back(peer->closedByServer());
    // Senders still blocked (when a peer was not dropped) are released.
    for (RawPeer* peer : {heavy[0].get(), heavy[1].get(), &flooder})
        ::shutdown(peer->fd(), SHUT_RDWR);
    for (std::thread& sender : senders)
        sender.join();
    EXPECT_EQ(env.lines->count(overflow), 1u);
    EXPECT_TRUE(heavyDropped());
    EXPECT_EQ(heavyClosed, (std::vector<bool>{true, true}));
    EXPECT_GT(received, 500);
    EXPECT_FALSE(good.closedByServer());
    // The peer that has not logged in got its pongs (a few hundred fit its buffer), and it is
    // still served.
    std::string name;
    ValueMap values;
    EXPECT_TRUE(early.nextFrame(name, values));
    EXPECT_EQ(name, "_pong_");
    EXPECT_FALSE(early.closedByServer());
    EXPECT_EQ(pool->getCurrentConnections(), 2); // the good client and the early pinger
    EXPECT_LT(longestFrame, FrameThatWaited);
}

// A peer that has not logged in and sends its ping a byte every 100 ms gets its pong before the
// authorisation deadline of 4 seconds drops it.
TEST_F(PoolTest, ASlowPingBeforeLoginIsAnsweredBeforeTheDeadline)
{
    pool->setAuthorizationDisconnect(true, 4.0f);
    RawPeer peer(port);
    ValueMap ping;
    ping["time"] = 1.5;
    const std::string bytes = RawPeer::frame("_ping_", ping);
    ASSERT_LT(bytes.size() * 100, 3900u);
    size_t sent = 0;
    auto nextByte = std::chrono::steady_clock::now();
    bool pong = false;
    std::string name;
    ValueMap values;
    // The frame loop paces the bytes and looks for the answer; it ends on the pong or the drop.
    ASSERT_TRUE(runUntil([&] {
        if (sent < bytes.size() && std::chrono::steady_clock::now() >= nextByte) {
            peer.sendRaw(bytes.substr(sent++, 1));
            nextByte += std::chrono::milliseconds(100);
        }
        if (peer.nextFrame(name, values))
            pong = name == "_pong_" && values["time"].getDouble() == 1.5;
        return pong || peer.closedByServer();
    }, 10.0));
    EXPECT_TRUE(pong);
    EXPECT_EQ(sent, bytes.size());
}

TEST_F(PoolTest, BroadcastsPermissionsClientDataAndDeparture)
{
    pool->setAuthorizationDisconnect(false, 10.0f);
    RefPointer<MessageRecorder> recorder(new MessageRecorder);
    env.bus->addListener("ClientConnectionPoolService.*", recorder);
    RawPeer peer(port);
    ASSERT_TRUE(runUntil([&] { return pool->getCurrentConnections() == 1; }, 2.0));
    ASSERT_EQ(recorder->count("ClientConnectionPoolService.OnClientConnected"), 1u);
    const std::string id = recorder->messages[0].second["clientvalues"]["sessionid"].getAsString();
    EXPECT_EQ(id.size(), 32u);
    const std::string prefix = "ClientConnectionPoolService.Connection." + id;

    ValueMap permissions;
    permissions["Authorized"] = true;
    permissions["Admin"] = true;
    env.bus->broadcastMessage(prefix + ".SetPermissions", permissions);
    env.bus->broadcastMessage(prefix + ".SetPermissions", permissions); // twice: still one each
    ValueMap data;
    data["level"] = 7;
    env.bus->broadcastMessage(prefix + ".SetClientData", data);

    ValueMap ping;
    ping["time"] = 12.5;
    peer.sendFrame("_ping_", ping);
    ValueMap message;
    message["_CLIENTDATA_"] = "forged";
    message["x"] = 1;
    peer.sendFrame("Game.Move", message);
    recorder->messages.clear();
    std::string name;
    ValueMap values;
    bool pong = false;
    ASSERT_TRUE(runUntil([&] {
        if (!pong && peer.nextFrame(name, values))
            pong = name == "_pong_" && values["time"].getDouble() == 12.5;
        return pong && recorder->messages.size() >= 4;
    }, 3.0));
    ASSERT_EQ(recorder->messages.size(), 4u);
    const std::vector<std::string> expected = {"ClientConnectionPoolService.OnPacket.Game.Move",
                                               prefix + ".OnPacket.Game.Move",
                                               "ClientConnectionPoolService.Permission.Admin.OnPacket.Game.Move",
                                               "ClientConnectionPoolService.Permission.Authorized.OnPacket.Game.Move"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(recorder->messages[i].first, expected[i]);
        ValueMap& v = recorder->messages[i].second;
        EXPECT_EQ(ClientConnection::getSessionID(v), id);
        EXPECT_EQ(ClientConnection::getClientData(v).at("level").getAsInteger(), 7);
        std::list<std::string> held;
        ClientConnection::getPermissions(v, held);
        EXPECT_EQ(held, (std::list<std::string>{"Admin", "Authorized"})); // granted in name order
    }

    // Revoking, removing data, sending through the pool and to all peers.
    permissions["Admin"] = false;
    env.bus->broadcastMessage(prefix + ".SetPermissions", permissions);
    ValueMap removal;
    removal["sessionid"] = ZylEngine::Tools::Variant();
    env.bus->broadcastMessage(prefix + ".SetClientData", removal);
    ValueMap news;
    news["t"] = "hi";
    pool->sendPacket(id, "Game.Direct", news);
    env.bus->broadcastMessage("ClientConnectionPoolService.Broadcast.Game.News", news);
    std::vector<std::string> names;
    ASSERT_TRUE(runUntil([&] {
        while (peer.nextFrame(name, values))
            names.push_back(name);
        return names.size() >= 2;
    }, 3.0));
    EXPECT_EQ(names, (std::vector<std::string>{"Game.Direct", "Game.News"}));

    recorder->messages.clear();
    env.bus->broadcastMessage(prefix + ".Disconnect", ValueMap());
    frame();
    EXPECT_EQ(pool->getCurrentConnections(), 0);
    ASSERT_EQ(recorder->count("ClientConnectionPoolService.OnClientDisconnected"), 1u);
    ValueMap& departure = recorder->messages.back().second;
    EXPECT_EQ(departure["_SESSIONID_"].getAsString(), id);
    EXPECT_EQ(departure["_CLIENTDATA_"].getMap().count("sessionid"), 0u);
    EXPECT_EQ(departure["_PERMISSIONS_"].getList().size(), 1u);
    EXPECT_TRUE(peer.closedByServer() || runUntil([&] { return peer.closedByServer(); }, 2.0));
    env.bus->removeListener("ClientConnectionPoolService.*", recorder.get());
}

TEST_F(PoolTest, FortyClientsAgainstALimitOf32AreServedAsPlacesFree)
{
    std::atomic<int> served{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> clients;
    for (int i = 0; i < 40; ++i) {
        clients.emplace_back([&, i] {
            RawPeer peer(port);
            if (!peer.connected())
                return;
            peer.sendFrame("Authorization.Login", loginValues());
            ValueMap echo;
            echo["n"] = i;
            peer.sendFrame("Game.Echo", echo);
            std::string name;
            ValueMap values;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!stop && std::chrono::steady_clock::now() < end) {
                if (peer.nextFrame(name, values) && name == "Game.Echo") {
                    if (values["n"].getAsInteger() == i)
                        ++served;
                    // Hold the place a moment so that the limit is reached.
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    runUntil([&] { return served == 40; }, 40.0);
    stop = true;
    for (std::thread& t : clients)
        t.join();
    EXPECT_EQ(served, 40);
    EXPECT_EQ(mostConnections, 32);
    EXPECT_LT(longestFrame, FrameThatWaited);
}

TEST_F(PoolTest, AcceptingOffAndLimitOfOne)
{
    pool->setMaxConnections(1);
    RawPeer first(port);
    RawPeer second(port);
    ASSERT_TRUE(runUntil([&] { return pool->getCurrentConnections() == 1; }, 2.0));
    for (int i = 0; i < 20; ++i)
        frame();
    EXPECT_EQ(pool->getCurrentConnections(), 1);
    first.close();
    ASSERT_TRUE(runUntil([&] { return env.lines->count("New Network Connection Accepted") == 2; }, 3.0));
    pool->setAcceptingNewClients(false);
    RawPeer third(port);
    for (int i = 0; i < 20; ++i)
        frame();
    EXPECT_EQ(env.lines->count("New Network Connection Accepted"), 2u);
}
