/*
 * Owns one listening TCP socket: listen sets it up, and accept hands a waiting peer over as a new
 * NetSocket that the server keeps no pointer to, so the caller owns it. mEvent turns true only at
 * the end of a complete setup, and accept returns nullptr until then. A failed socket, bind or
 * listen step throws.
 */
#include "ZylNetworking/NetServer.h"

#include "NetPlatform.h"
#include "ZylEngine/Exception.h"
#include "ZylNetworking/NetSocket.h"

namespace ZylNetworking {

using namespace NetPlatform;

NetServer::~NetServer()
{
    close();
}

void NetServer::listen(int port, const std::string& address)
{
    close();
    mHandle = tcpSocket();
    if (mHandle == NoSocket)
        throw ZylEngine::Exception("Unable to create server socket");
    // A restarted server rebinds at once instead of waiting out the old connections.
    setReuseAddress(mHandle);
    if (port < 0 || port > 65535 || !bindTo(mHandle, address, static_cast<uint16_t>(port))) {
        closeSocket(mHandle);
        mHandle = NoSocket;
        throw ZylEngine::Exception("Unable to bind socket on port " + std::to_string(port) +
                                   (address.empty() ? std::string() : " of " + address));
    }
    setBuffers(mHandle, 512000);
    if (!listenOn(mHandle, 32)) {
        closeSocket(mHandle);
        mHandle = NoSocket;
        throw ZylEngine::Exception("Unable to listen on port " + std::to_string(port));
    }
    setNonBlocking(mHandle);
    mEvent = true;
}

NetSocket* NetServer::accept(int timeoutMs)
{
    if (mHandle == NoSocket || !mEvent)
        return nullptr;
    // A timeout of 0 skips the wait and tries once; a negative one waits without limit. The
    // listener is non-blocking, so a peer gone since the wait gives nullptr, not a hang.
    if (timeoutMs != 0 && waitReadable(mHandle, timeoutMs < 0 ? -1 : timeoutMs) != 1)
        return nullptr;
    std::string address;
    SocketHandle peer = acceptPeer(mHandle, address);
    if (peer == NoSocket)
        return nullptr;
    setNoDelay(peer);
    setBuffers(peer, 512000);
    return new NetSocket(peer, address);
}

void NetServer::close()
{
    closeSocket(mHandle);
    mEvent = false;
}

int NetServer::getPort() const
{
    return localPort(mHandle);
}

} // namespace ZylNetworking
