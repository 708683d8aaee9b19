// The game server of the two-process tests: a core with the connection pool and the tests'
// login and echo responder. Prints its port on the first line of standard output, then serves
// until it is killed, its parent goes away, or two minutes have passed.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

#include "../support/GameResponder.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Platform/Timer.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylNetworking/ClientConnection.h"
#include "ZylNetworking/ZylNetworking.h"

using namespace ZylEngine;

int main(int argc, char** argv)
{
    const pid_t parent = ::getppid();
    Tools::RefPointer<Core> core(new Core("NetTestServer"));
    Tools::RefPointer<Services::LogService> log(new Services::LogService);
    Tools::RefPointer<Services::MessageService> bus(new Services::MessageService);
    core->addService("LogService", log);
    core->addService("MessageService", bus);
    ZylNetworking::ZylNetworkingLibrary_Initialize(*core);

    Tools::RefPointer<ZylNetworking::ClientConnectionPoolService> pool(new ZylNetworking::ClientConnectionPoolService);
    pool->setListenPort(argc > 1 ? std::atoi(argv[1]) : 0);
    core->addService(pool->getClassName(), pool);
    pool->initialize(*core);
    Tools::RefPointer<NetTest::GameResponder> responder(new NetTest::GameResponder(*bus));

    std::printf("%d\n", pool->getBoundPort());
    std::fflush(stdout);

    Platform::Timer lifetime;
    while (lifetime.getDeltaSecondsConst() < 120.0 && ::getppid() == parent) {
        pool->onFrameStart(*core, 0.001f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    responder->detach();
    pool->shutdown(*core);
    return 0;
}
