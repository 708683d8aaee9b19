#include <gtest/gtest.h>

#include <cstring>

#include "support/ClientSide.h"
#include "support/RawPeer.h"
#include "ZylNetworking/PacketWriter.h"

using namespace ZylNetworking;
using namespace NetTest;
using ZylEngine::Tools::RefPointer;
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

// A hand-written server with a client connecting to it: the accepted socket (-1 when none
// came) and the login the client sent.
struct HandServer {
    HandServer()
    {
        listener = listenLoopback(port);
        client.connect(port, "secret");
        socket = acceptWithin(listener, 3000);
        if (socket >= 0 && !readFrame(socket, loginName, login))
            loginName.clear();
    }
    ~HandServer()
    {
        closeFd(socket);
        closeFd(listener);
    }
    int port = 0;
    int listener = -1;
    ClientSide client;
    int socket = -1;
    std::string loginName;
    ValueMap login;
};

} // namespace

// A hand-written server: what comes before the login answer is dropped, what follows it in the
// same burst arrives one message per frame, and a pong without its time ends the connection.
TEST(ServerConnection, BurstAroundTheLoginAnswerAndABadPong)
{
    HandServer hand;
    ClientSide& client = hand.client;
    const int server = hand.socket;
    ASSERT_GE(server, 0);
    EXPECT_EQ(hand.loginName, "Authorization.Login");
    EXPECT_EQ(hand.login["name"].getAsString(), "player");
    EXPECT_EQ(hand.login["password"].getAsString(), "secret");
    std::string name;
    ValueMap values;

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

// Names a server chooses become broadcast names only when the pool would take them from a peer:
// the rest are dropped with a log line, and the connection carries on.
TEST(ServerConnection, ServerChosenPacketNamesAreCheckedAsThePoolChecksItsPeers)
{
    HandServer hand;
    ClientSide& client = hand.client;
    ASSERT_GE(hand.socket, 0);
    ASSERT_EQ(hand.loginName, "Authorization.Login");
    ValueMap yes;
    yes["authorized"] = true;
    sendAll(hand.socket, RawPeer::frame("Authorization.LoginResponse", yes));
    ASSERT_TRUE(client.waitFor("Services.ServerConnection.OnConnected", 5.0));

    // "Game..X" would reach the listeners of "Game.X": the bus takes runs of dots as one.
    RefPointer<MessageRecorder> gameX(new MessageRecorder);
    client.env.bus->addListener("Services.ServerConnection.OnPacket.Game.X", gameX);
    const std::vector<std::string> refused = {"Bad*Name", "Game.X" + std::string(294, 'x'), "Game..X", ".Game",
                                              "Game.X."};
    for (const std::string& bad : refused)
        sendAll(hand.socket, RawPeer::frame(bad, ValueMap()));
    sendAll(hand.socket, RawPeer::frame("Game.Good", ValueMap()));
    ASSERT_TRUE(client.waitFor("Services.ServerConnection.OnPacket.Game.Good", 3.0));
    std::vector<std::string> names;
    for (auto& m : client.events->messages)
        if (m.first.rfind("Services.ServerConnection.On", 0) == 0)
            names.push_back(m.first.substr(0, 80));
    EXPECT_EQ(names, (std::vector<std::string>{"Services.ServerConnection.OnConnected",
                                               "Services.ServerConnection.OnPacket.Game.Good"}));
    EXPECT_TRUE(gameX->messages.empty());
    EXPECT_EQ(client.env.lines->count("Refused packet name from the server"), refused.size());
    EXPECT_TRUE(client.service->getConnected());
    client.env.bus->removeListener("Services.ServerConnection.OnPacket.Game.X", gameX.get());
}
