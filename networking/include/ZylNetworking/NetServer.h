#pragma once

#include <string>

#include "ZylEngine/Base/RefCounted.h"

namespace ZylNetworking {

class NetSocket;

/// The listening TCP socket.
class NetServer : public ZylEngine::Base::RefCounted {
public:
    NetServer() = default;
    NetServer(const NetServer&) = delete;
    NetServer& operator=(const NetServer&) = delete;
    ~NetServer() override;

    /// Listens at the port (0 lets the system choose; see getPort) on one local IPv4 address in
    /// dotted form, or on every local address when it is empty.
    void listen(int port, const std::string& address = "");
    /// A newly accepted peer (the caller owns it), or null when none came within the time.
    NetSocket* accept(int timeoutMs);
    void close();
    /// The port actually listened on.
    int getPort() const;
    bool isListening() const { return mHandle >= 0; }

private:
    int mHandle = -1;
    bool mEvent = false;
};

} // namespace ZylNetworking
