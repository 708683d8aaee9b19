#pragma once
// The few socket calls the library makes, over POSIX. Everything that touches a descriptor,
// errno or a sockaddr lives behind these functions.

#include <cstddef>
#include <cstdint>
#include <string>

#include "ZylNetworking/NetSocket.h"

namespace ZylNetworking::NetPlatform {

using SocketHandle = int;
/// Descriptor 0 is a valid socket on Linux, so "no socket" is -1.
constexpr SocketHandle NoSocket = -1;

enum class Io { Ok, WouldBlock, NoBuffers, Closed, Error };

struct IoResult {
    Io status = Io::Error;
    long count = 0;
    int error = 0; // errno of a failure
};

/// First IPv4 address of a host name or dotted address (thread-safe).
bool resolveIPv4(const std::string& host, uint32_t& addressNetworkOrder);
SocketHandle tcpSocket();
void setBuffers(SocketHandle handle, int bytes);
void setNoDelay(SocketHandle handle);
void setNonBlocking(SocketHandle handle);
void setReuseAddress(SocketHandle handle);
/// Connects a blocking-mode socket within the time limit; false on failure or time-out.
bool connectTo(SocketHandle handle, uint32_t addressNetworkOrder, uint16_t port, int timeoutMs);
bool bindAny(SocketHandle handle, uint16_t port);
/// Binds to one IPv4 address in dotted form (empty: every local address); false when the
/// text is no address or the bind fails.
bool bindTo(SocketHandle handle, const std::string& address, uint16_t port);
bool listenOn(SocketHandle handle, int backlog);
/// The port a bound socket got (for port 0 the kernel's choice); 0 on failure.
int localPort(SocketHandle handle);
/// Accepts one waiting peer, non-blocking and close-on-exec; NoSocket when none.
SocketHandle acceptPeer(SocketHandle listener, std::string& addressText);
IoResult sendSome(SocketHandle handle, const void* data, size_t size);
/// Sends from the bytes of consecutive pieces, the first one from skip bytes in; as sendSome
/// otherwise.
IoResult sendPieces(SocketHandle handle, const NetSocket::Piece* pieces, size_t count, size_t skip);
IoResult recvSome(SocketHandle handle, void* data, size_t size);
/// 1 ready (or hung up / in error), 0 timed out, -1 failure. A negative timeout waits without limit.
int waitReadable(SocketHandle handle, int timeoutMs);
int waitWritable(SocketHandle handle, int timeoutMs);
/// Starts a connect on a non-blocking socket: true when it is made or under way (wait for
/// writable, then connectResult), false when it failed at once.
bool startConnect(SocketHandle handle, uint32_t addressNetworkOrder, uint16_t port);
/// The outcome of a connect that was under way, once the socket is writable: true when made.
bool connectResult(SocketHandle handle);
/// What a wait on a socket and a wake-up descriptor saw.
enum class Wake { Ready, TimedOut, Woken, Failed };
/// Waits until the socket is readable (wantRead) or writable (wantWrite), the wake-up
/// descriptor is readable, or timeoutMs passed. A hang-up or error on the socket reads as Ready.
Wake waitOrWake(SocketHandle handle, bool wantRead, bool wantWrite, int wakeHandle, int timeoutMs);
/// A descriptor for waking waits: wakeUp makes it readable for good. NoSocket on failure.
int makeWakeHandle();
void wakeUp(int wakeHandle);
void closeSocket(SocketHandle& handle);
void sleepMs(int ms);
/// Seconds on a monotonic clock.
double monotonicSeconds();

} // namespace ZylNetworking::NetPlatform
