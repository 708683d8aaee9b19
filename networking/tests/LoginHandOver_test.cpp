/*
 * Runs a pool service and a client in one process and takes the client through login, an echoed
 * packet and disconnect three times. One lambda drives a frame of both sides, and each wait is a
 * bounded loop over it that ends once the expected event or state is seen.
 */
#include <gtest/gtest.h>

#include "support/ClientSide.h"
#include "support/GameResponder.h"
#include "ZylEngine/Exception.h"
#include "ZylNetworking/ClientConnection.h"

using namespace ZylNetworking;
using namespace NetTest;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;

// The login runs on a pool worker and hands the socket to the frame loop; server and client
// share one process and one frame loop here, so the hand-over is what ThreadSanitizer watches.
TEST(LoginHandOver, WorkerLogsInAndTheFrameLoopTakesOver)
{
    ClientSide client;
    RefPointer<ClientConnectionPoolService> pool(new ClientConnectionPoolService);
    // Port 0 lets the system pick a free one; getBoundPort() tells which.
    pool->setListenPort(0);
    client.env.core->addService(pool->getClassName(), pool);
    pool->initialize(*client.env.core);
    RefPointer<GameResponder> responder(new GameResponder(*client.env.bus));

    auto frame = [&] {
        pool->onFrameStart(*client.env.core, 0.001f);
        client.frame();
    };
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The waits below look for a count of exactly one, so events of the round before must go.
        client.events->messages.clear();
        client.connect(pool->getBoundPort(), "secret");
        // While the first login is under way a second connect is refused.
        EXPECT_THROW(client.service->connect("127.0.0.1", pool->getBoundPort(), "a", "b", 5.0f), ZylEngine::Exception);
        bool connected = false;
        for (int i = 0; i < 5000 && !connected; ++i) {
            frame();
            connected = client.events->count("Services.ServerConnection.OnConnected") == 1;
        }
        ASSERT_TRUE(connected) << attempt;
        ValueMap echo;
        echo["n"] = attempt;
        ASSERT_TRUE(client.service->sendPacket("Game.Echo", echo));
        bool echoed = false;
        for (int i = 0; i < 5000 && !echoed; ++i) {
            frame();
            echoed = client.events->count("Services.ServerConnection.OnPacket.Game.Echo") == 1;
        }
        EXPECT_TRUE(echoed) << attempt;
        EXPECT_TRUE(client.service->gracefulDisconnect());
        // The next round starts with no connection left on the server.
        for (int i = 0; i < 200 && pool->getCurrentConnections() > 0; ++i)
            frame();
        EXPECT_EQ(pool->getCurrentConnections(), 0);
    }
    responder->detach();
    pool->shutdown(*client.env.core);
}
