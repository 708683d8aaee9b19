/*
 * Wraps the Linux calls for IPv4 TCP sockets and turns their errno values into small results a
 * caller can switch on. A connection is made either in one call with a time limit (connectTo) or
 * in steps: startConnect on a non-blocking handle, a wait for writability, then connectResult.
 * Sends, receives, accepts and waits broken off by a signal are repeated, and timed waits measure
 * against a fixed end on the monotonic clock, so signals do not lengthen them.
 */
#include "NetPlatform.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <thread>
#include <unistd.h>

namespace ZylNetworking::NetPlatform {

// Gives the first IPv4 address found, in network byte order as connectTo and startConnect expect
// it. A host with a NUL inside is refused because c_str() would end there and another name would
// be looked up.
bool resolveIPv4(const std::string& host, uint32_t& address)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (host.find('\0') != std::string::npos || ::getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || !result)
        return false;
    address = reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(result);
    return true;
}

SocketHandle tcpSocket()
{
    const int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    return handle < 0 ? NoSocket : handle;
}

void setBuffers(SocketHandle handle, int bytes)
{
    ::setsockopt(handle, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    ::setsockopt(handle, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

void setNoDelay(SocketHandle handle)
{
    const int on = 1;
    ::setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void setNonBlocking(SocketHandle handle)
{
    const int flags = ::fcntl(handle, F_GETFL, 0);
    if (flags >= 0)
        ::fcntl(handle, F_SETFL, flags | O_NONBLOCK);
}

void setReuseAddress(SocketHandle handle)
{
    const int on = 1;
    ::setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
}

bool connectTo(SocketHandle handle, uint32_t address, uint16_t port, int timeoutMs)
{
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = address;
    // Connect without blocking, then wait for the outcome at most timeoutMs.
    const int flags = ::fcntl(handle, F_GETFL, 0);
    ::fcntl(handle, F_SETFL, flags | O_NONBLOCK);
    int rc = ::connect(handle, reinterpret_cast<const sockaddr*>(&target), sizeof target);
    bool ok = rc == 0;
    // After EINTR the attempt goes on in the background just as after EINPROGRESS, so it is waited
    // for and not started again.
    if (!ok && (errno == EINPROGRESS || errno == EINTR)) {
        if (waitWritable(handle, timeoutMs) == 1) {
            // Writable means only that the attempt has ended; SO_ERROR says whether it succeeded.
            int error = 0;
            socklen_t length = sizeof error;
            ok = ::getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        }
    }
    ::fcntl(handle, F_SETFL, flags);
    return ok;
}

bool bindAny(SocketHandle handle, uint16_t port)
{
    return bindTo(handle, "", port);
}

// An empty address binds to all interfaces. Anything else must be a dotted IPv4 address; a host
// name fails in inet_pton and returns false.
bool bindTo(SocketHandle handle, const std::string& address, uint16_t port)
{
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (!address.empty() && ::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1)
        return false;
    return ::bind(handle, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

bool listenOn(SocketHandle handle, int backlog)
{
    return ::listen(handle, backlog) == 0;
}

// Tells the port the kernel chose after a bind to port 0; a result of 0 means failure.
int localPort(SocketHandle handle)
{
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (handle == NoSocket || ::getsockname(handle, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return 0;
    return ntohs(local.sin_port);
}

SocketHandle acceptPeer(SocketHandle listener, std::string& addressText)
{
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    int handle;
    do {
        handle = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    } while (handle < 0 && errno == EINTR);
    if (handle < 0)
        return NoSocket;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    addressText = std::string(text) + ":" + std::to_string(ntohs(peer.sin_port));
    return handle;
}

namespace {

// Makes a send call (again after a signal) and says what it came to.
template <class Call>
IoResult sendWith(Call call)
{
    for (;;) {
        const ssize_t n = call();
        if (n >= 0)
            return {Io::Ok, static_cast<long>(n), 0};
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return {Io::WouldBlock, 0, errno};
        if (errno == ENOBUFS || errno == ENOMEM)
            return {Io::NoBuffers, 0, errno};
        return {Io::Error, 0, errno};
    }
}

} // namespace

IoResult sendSome(SocketHandle handle, const void* data, size_t size)
{
    return sendWith([&] { return ::send(handle, data, size, MSG_NOSIGNAL); });
}

// skip counts the bytes of the first piece already sent and must not exceed its size, or the
// unsigned subtraction wraps. Pieces of 10 and 20 bytes with skip 4 offer 6 and 20. A send may
// take fewer bytes, and pieces past the 256th are left out, so the caller has to go on from the
// returned count.
IoResult sendPieces(SocketHandle handle, const NetSocket::Piece* pieces, size_t count, size_t skip)
{
    if (count == 0)
        return {Io::Ok, 0, 0};
    if (count == 1)
        return sendSome(handle, static_cast<const char*>(pieces[0].data) + skip, pieces[0].size - skip);
    // One call takes at most this many pieces (the kernel's limit is 1024).
    constexpr size_t MostPieces = 256;
    iovec list[MostPieces];
    const size_t used = std::min(count, MostPieces);
    for (size_t i = 0; i < used; ++i) {
        list[i].iov_base = const_cast<void*>(pieces[i].data);
        list[i].iov_len = pieces[i].size;
    }
    list[0].iov_base = static_cast<char*>(list[0].iov_base) + skip;
    list[0].iov_len -= skip;
    msghdr message{};
    message.msg_iov = list;
    message.msg_iovlen = used;
    return sendWith([&] { return ::sendmsg(handle, &message, MSG_NOSIGNAL); });
}

IoResult recvSome(SocketHandle handle, void* data, size_t size)
{
    for (;;) {
        const ssize_t n = ::recv(handle, data, size, 0);
        if (n > 0)
            return {Io::Ok, static_cast<long>(n), 0};
        // Zero bytes means the peer has finished sending, except when nothing was asked for.
        if (n == 0)
            return {size == 0 ? Io::Ok : Io::Closed, 0, 0};
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return {Io::WouldBlock, 0, errno};
        return {Io::Error, 0, errno};
    }
}

namespace {
// Gives 1 when ready, 0 on time-out and -1 on failure. Ready includes an error or hang-up, which
// poll reports unasked, so the next call on the socket may still fail. A timeout of 0 looks once
// and a negative one waits without limit.
int waitFor(SocketHandle handle, short events, int timeoutMs)
{
    if (handle == NoSocket)
        return -1;
    const double end = monotonicSeconds() + timeoutMs / 1000.0;
    for (;;) {
        pollfd entry{handle, events, 0};
        int wait = timeoutMs;
        if (timeoutMs > 0) {
            const double left = end - monotonicSeconds();
            // Rounded up: 0.4 ms left gives 0.4 + 0.999 = 1.399, cut to 1. Plain truncation would
            // give 0 and end the wait early.
            wait = left <= 0 ? 0 : static_cast<int>(left * 1000.0 + 0.999);
        }
        const int rc = ::poll(&entry, 1, wait);
        if (rc > 0)
            return 1;
        if (rc == 0)
            return 0;
        if (errno != EINTR)
            return -1;
    }
}
} // namespace

int waitReadable(SocketHandle handle, int timeoutMs)
{
    return waitFor(handle, POLLIN, timeoutMs);
}

int waitWritable(SocketHandle handle, int timeoutMs)
{
    return waitFor(handle, POLLOUT, timeoutMs);
}

// The handle must be non-blocking already, or connect waits here. True means connected or still
// under way; connectResult tells how it ended.
bool startConnect(SocketHandle handle, uint32_t address, uint16_t port)
{
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = address;
    const int rc = ::connect(handle, reinterpret_cast<const sockaddr*>(&target), sizeof target);
    return rc == 0 || errno == EINPROGRESS || errno == EINTR;
}

// Ask only once the handle is writable: an attempt still under way has no error yet and would pass
// for success. Reading SO_ERROR also clears it.
bool connectResult(SocketHandle handle)
{
    int error = 0;
    socklen_t length = sizeof error;
    return ::getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

// Unlike waitFor, a negative timeout looks once instead of waiting without limit. A wakeHandle
// below 0 leaves the second entry out of the poll, and a wake wins over a socket that is ready at
// the same time.
Wake waitOrWake(SocketHandle handle, bool wantRead, bool wantWrite, int wakeHandle, int timeoutMs)
{
    const double end = monotonicSeconds() + timeoutMs / 1000.0;
    for (;;) {
        pollfd entries[2] = {{handle, static_cast<short>((wantRead ? POLLIN : 0) | (wantWrite ? POLLOUT : 0)), 0},
                             {wakeHandle, POLLIN, 0}};
        const double left = end - monotonicSeconds();
        const int wait = left <= 0 ? 0 : static_cast<int>(left * 1000.0 + 0.999);
        const int rc = ::poll(entries, wakeHandle >= 0 ? 2 : 1, wait);
        if (rc > 0) {
            if (wakeHandle >= 0 && entries[1].revents != 0)
                return Wake::Woken;
            return Wake::Ready;
        }
        if (rc == 0)
            return Wake::TimedOut;
        if (errno != EINTR)
            return Wake::Failed;
    }
}

// Once written, the eventfd stays readable until somebody reads it, and waitOrWake does not, so
// one wakeUp ends present and later waits alike.
int makeWakeHandle()
{
    const int handle = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return handle >= 0 ? handle : NoSocket;
}

void wakeUp(int wakeHandle)
{
    const uint64_t one = 1;
    // A full counter is still readable, so a failed write changes nothing.
    [[maybe_unused]] const ssize_t written = ::write(wakeHandle, &one, sizeof one);
}

// Resetting the caller's handle makes a second call harmless; by then the kernel may have given
// the old number to another descriptor.
void closeSocket(SocketHandle& handle)
{
    if (handle != NoSocket) {
        ::close(handle);
        handle = NoSocket;
    }
}

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

double monotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace ZylNetworking::NetPlatform
