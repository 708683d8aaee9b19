// Bytes from a simulation server: read by the connection service of the game core, broadcast
// as packets and, for "SerkalaCore.SetState", handed to the core's state request handler and
// the state manager's next frame.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sys/socket.h>
#include <unistd.h>

#include "SerkalaCore/SerkalaCore.h"
#include "SerkalaCore/SimulationServerConnectionService.h"

namespace {

class Fuzzed : public Serkala::ApplicationState {
public:
    void onPushed() override {}
    void onPopped() override {}
    void update(float) override {}
    bool isGUIBelowHidden() override { return false; }
    bool isViewportBelowHidden() override { return false; }
};

/// The game core with only what the server's bytes reach: messages, the link, the states.
class FuzzCore : public Serkala::SerkalaCore {
public:
    FuzzCore() : Serkala::SerkalaCore("ServerBytesFuzz", "0")
    {
        initializeMessageService();
        initializeNetworking();
        setupStateManager();
        addServerPushableState("Fuzzed");
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool registered = [] {
        Serkala::ApplicationState::addFactory("Fuzzed", [](const ZylEngine::Tools::ValueMap&) -> Serkala::ApplicationState* {
            return new Fuzzed();
        });
        return true;
    }();
    (void)registered;
    FuzzCore core;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0)
        return 0;
    auto* link = dynamic_cast<Serkala::SimulationServerConnectionService*>(core.getService("SimulationServerConnection"));
    link->adoptConnectedSocket(new ZylNetworking::NetSocket(fds[0], "fuzz"));
    size_t written = 0;
    bool closed = false;
    for (size_t frames = 0; frames < size / 64 + 64 && link->getConnected(); ++frames) {
        if (written < size) {
            const ssize_t n = ::send(fds[1], data + written, std::min<size_t>(size - written, 4096), MSG_NOSIGNAL);
            if (n > 0)
                written += static_cast<size_t>(n);
        } else if (!closed) {
            ::shutdown(fds[1], SHUT_WR);
            closed = true;
        }
        link->deliverPackets();
        core.getStateManager().onFrameStart(core, 0.016f);
    }
    core.getStateManager().popAllStates();
    ::close(fds[1]);
    return 0;
}
