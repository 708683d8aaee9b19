/*
 * Runs a client service against a server in a process of its own, from login to loss of the
 * connection. Requests go in as messages broadcast on the client's bus, and results are read back
 * from the events it records, so each step waits for its event before the state is checked. The
 * second test covers the ways a connect can fail.
 */
#include <gtest/gtest.h>

#include "support/ClientSide.h"
#include "support/ServerProcess.h"
#include "ZylEngine/Exception.h"

using namespace ZylNetworking;
using namespace NetTest;
using ZylEngine::Tools::ValueMap;

TEST(TwoProcess, LoginEchoPingAndLoss)
{
    ServerProcess server("ZylNetworkingTestServer");
    ASSERT_GT(server.port, 0);
    ClientSide client;
    client.connect(server.port, "secret");
    ASSERT_TRUE(client.waitFor("Services.ServerConnection.OnConnected", 5.0));
    EXPECT_TRUE(client.service->getConnected());

    // 100 echoes in order, through the Send.* message name.
    int received = 0;
    bool sawReserved = true;
    for (int i = 0; i < 100; ++i) {
        ValueMap echo;
        echo["n"] = i;
        client.env.bus->broadcastMessage("Services.ServerConnection.Send.Game.Echo", echo);
    }
    ASSERT_TRUE(client.runUntil([&] { return client.events->count("Services.ServerConnection.OnPacket.Game.Echo") == 100; },
                                20.0));
    // The record also holds other events, such as OnConnected. They are skipped before received
    // advances, so the first echo must carry 0 and the last 99.
    for (auto& [name, values] : client.events->messages) {
        if (name != "Services.ServerConnection.OnPacket.Game.Echo")
            continue;
        EXPECT_EQ(values["n"].getAsInteger(), received++);
        // Flags are combined over all echoes: a single answer lacking one leaves sawReserved false
        // for good.
        sawReserved = sawReserved && values["sawSession"].getAsBool() && values["sawClientData"].getAsBool() &&
                      values["sawPermissions"].getAsBool();
    }
    EXPECT_TRUE(sawReserved);

    client.service->setAutoPingFrequency(0.5f);
    ASSERT_TRUE(client.runUntil([&] { return client.service->getLastPingTime() > 0; }, 3.0));
    EXPECT_LT(client.service->getLastPingTime(), 0.1f);
    EXPECT_EQ(client.events->count("Services.ServerConnection.OnPacket._pong_"), 0u);

    server.kill();
    ASSERT_TRUE(client.waitFor("Services.ServerConnection.OnDisconnected", 5.0));
    EXPECT_FALSE(client.service->getConnected());
    // Further frames give a repeated OnDisconnected the chance to appear; the count must stay at
    // one.
    for (int i = 0; i < 20; ++i)
        client.frame();
    EXPECT_EQ(client.events->count("Services.ServerConnection.OnDisconnected"), 1u);
    ValueMap none;
    EXPECT_FALSE(client.service->sendPacket("Game.Echo", none));
}

TEST(TwoProcess, RefusedLoginAndDeadPort)
{
    ServerProcess server("ZylNetworkingTestServer");
    ASSERT_GT(server.port, 0);
    ClientSide client;
    client.connect(server.port, "wrong");
    ASSERT_TRUE(client.waitFor("Services.ServerConnection.OnInvalidLogin", 5.0));
    EXPECT_FALSE(client.service->getConnected());

    // Mended: the dead port was the killed server's, which another program on a busy machine
    // could take before the connects; a port held by a socket that never listens stays dead.
    server.kill();
    int port = 0;
    int dead = closedLoopbackPort(port);
    ASSERT_GE(dead, 0);
    // Taken after the server is killed and while the dead socket is open, so neither shifts the
    // count. One descriptor leaked per failed connect would end ten above it. The dead socket is
    // closed only after the comparison.
    const int baseline = openDescriptorCount();
    for (int i = 0; i < 10; ++i) {
        // Without this, an event left from the round before could satisfy the wait.
        client.events->messages.clear();
        client.connect(port, "secret");
        ASSERT_TRUE(client.waitFor("Services.ServerConnection.OnCouldNotReachServer", 5.0)) << i;
    }
    EXPECT_EQ(openDescriptorCount(), baseline);
    closeFd(dead);

    // A Connect without a port throws to the broadcaster and starts nothing.
    ValueMap incomplete;
    incomplete["address"] = "127.0.0.1";
    incomplete["login"] = "a";
    incomplete["password"] = "b";
    EXPECT_THROW(client.env.bus->broadcastMessage("Services.ServerConnection.Connect", incomplete),
                 ZylEngine::Exception);
    EXPECT_FALSE(client.service->immediateDisconnect());
}
