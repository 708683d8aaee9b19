#include <gtest/gtest.h>

#include <cstring>

#include "support/ClientSide.h"
#include "support/RawPeer.h"
#include "ZylNetworking/PacketWriter.h"

using namespace ZylNetworking;
using namespace NetTest;
using ZylEngine::Tools::ValueMap;

namespace {

// Reads one whole frame from a blocking plain socket.
bool readFrame(int fd, std::string& name, ValueMap& values)
{
    const std::string length = receiveExactly(fd, 4, 3000);
    if (length.size() != 4)
        return false;
    uint32_t n = 0;
    std::memcpy(&n, length.data(), 4);
    const std::string payload = receiveExactly(fd, n, 3000);
    if (payload.size() != n)
        return false;
    BasicPacketWriter::decode(reinterpret_cast<const unsigned char*>(payload.data()), n, name, values);
    return true;
}

} // namespace

// A hand-written server: what comes before the login answer is dropped, what follows it in the
// same burst arrives one message per frame, and a pong without its time ends the connection.
TEST(ServerConnection, BurstAroundTheLoginAnswerAndABadPong)
{
    int port = 0;
    int listener = listenLoopback(port);
    ClientSide client;
    client.connect(port, "secret");
    int server = acceptWithin(listener, 3000);
    ASSERT_GE(server, 0);
    std::string name;
    ValueMap values;
    ASSERT_TRUE(readFrame(server, name, values));
    EXPECT_EQ(name, "Authorization.Login");
    EXPECT_EQ(values["name"].getAsString(), "player");
    EXPECT_EQ(values["password"].getAsString(), "secret");

    ValueMap yes;
    yes["authorized"] = true;
    sendAll(server, RawPeer::frame("Game.Early", ValueMap()) + RawPeer::frame("Authorization.LoginResponse", yes) +
                        RawPeer::frame("Game.After1", ValueMap()) + RawPeer::frame("Game.After2", ValueMap()));
    ASSERT_TRUE(client.waitFor("Services.ServerConnection.OnConnected", 5.0));
    ASSERT_TRUE(client.waitFor("Services.ServerConnection.OnPacket.Game.After2", 2.0));
    std::vector<std::string> names;
    for (auto& m : client.events->messages)
        if (m.first.rfind("Services.ServerConnection.On", 0) == 0)
            names.push_back(m.first);
    EXPECT_EQ(names, (std::vector<std::string>{"Services.ServerConnection.OnConnected",
                                               "Services.ServerConnection.OnPacket.Game.After1",
                                               "Services.ServerConnection.OnPacket.Game.After2"}));

    // Send.A.B sends the message A.B.
    client.env.bus->broadcastMessage("Services.ServerConnection.Send.Game.Move", ValueMap());
    for (int i = 0; i < 5; ++i)
        client.frame();
    ASSERT_TRUE(readFrame(server, name, values));
    EXPECT_EQ(name, "Game.Move");

    sendAll(server, RawPeer::frame("_pong_", ValueMap()));
    ASSERT_TRUE(client.waitFor("Services.ServerConnection.OnDisconnected", 3.0));
    EXPECT_FALSE(client.service->getConnected());
    EXPECT_TRUE(client.env.lines->contains("Connection to the server lost"));
    EXPECT_FALSE(client.env.lines->contains("secret")); // the password never reaches the log
    closeFd(server);
    closeFd(listener);
}

TEST(ServerConnection, NoAnswerInTimeIsUnreachable)
{
    int port = 0;
    int listener = listenLoopback(port);
    ClientSide client;
    client.service->connect("127.0.0.1", port, "player", "secret", 0.3f);
    int server = acceptWithin(listener, 3000);
    ASSERT_TRUE(client.waitFor("Services.ServerConnection.OnCouldNotReachServer", 3.0));
    EXPECT_FALSE(client.service->getConnected());
    EXPECT_FALSE(client.service->sendPacket("Game.Echo", ValueMap()));
    closeFd(server);
    closeFd(listener);
}
