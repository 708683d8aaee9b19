/*
 * Drives a client connection from test code: connect asks for a link over the message bus, and the
 * outcome comes back as messages gathered in events. The thread pool and the service get their
 * frame calls here only from frame, so a test has to keep stepping through frame, runUntil or
 * waitFor for the link to progress.
 */
#pragma once
// The client process of the link tests: a core with a thread pool and the server connection
// service, stepped frame by frame.

#include <chrono>
#include <thread>

#include "NetTestSupport.h"
#include "ZylEngine/Services/ThreadPool.h"
#include "ZylNetworking/ServerConnectionService.h"

namespace NetTest {

struct ClientSide {
    TestCore env;
    ZylEngine::Tools::RefPointer<ZylEngine::Services::ThreadPool> threads{new ZylEngine::Services::ThreadPool(2)};
    ZylEngine::Tools::RefPointer<ZylNetworking::ServerConnectionService> service;
    ZylEngine::Tools::RefPointer<MessageRecorder> events{new MessageRecorder};

    ClientSide()
    {
        env.core->addService("ThreadPool", threads);
        service = new ZylNetworking::ServerConnectionService;
        env.core->addService(service->getClassName(), service);
        env.bus->addListener("Services.ServerConnection.*", events);
    }
    ~ClientSide()
    {
        // Unsubscribing first keeps messages sent during shutdown out of the record; the worker
        // threads stop last, once the service has shut down.
        env.bus->removeListener("Services.ServerConnection.*", events.get());
        service->shutdown(*env.core);
        threads->stopThreads();
    }
    void frame()
    {
        threads->onFrameStart(*env.core, 0.001f);
        service->onFrameStart(*env.core, 0.001f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Tests the condition after each frame and not before the first, so a zero or negative time
    // returns false without calling it.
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
    // An event recorded before the call counts too, and the wait then ends after one frame.
    bool waitFor(const std::string& name, double seconds)
    {
        return runUntil([&] { return events->count(name) > 0; }, seconds);
    }
    void connect(int port, const std::string& password)
    {
        ZylEngine::Tools::ValueMap values;
        values["address"] = "127.0.0.1";
        values["port"] = port;
        values["login"] = "player";
        values["password"] = password;
        env.bus->broadcastMessage("Services.ServerConnection.Connect", values);
    }
};

} // namespace NetTest
