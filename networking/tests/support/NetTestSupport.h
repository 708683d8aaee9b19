#pragma once
// Helpers of the networking tests: a core with log and message services, a log recorder,
// plain loopback sockets and the HTTP stand-in server.

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Services/LogListener.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Tools/RefPointer.h"

namespace NetTest {

struct LogLine {
    std::string message;
    int level;
    std::string library, className, function;
};

class LogRecorder : public ZylEngine::Services::LogListener {
public:
    void logMessage(const std::string& message, ZylEngine::Services::LogLevel level, const std::string& library,
                    const std::string& className, const std::string& function) override;
    std::vector<LogLine> lines() const;
    bool contains(const std::string& part) const;
    size_t count(const std::string& part) const;
    void clear();

private:
    mutable std::mutex mMutex;
    std::vector<LogLine> mLines;
};

/// A core with a log service (recorded) and a message service.
struct TestCore {
    TestCore();
    ~TestCore();
    ZylEngine::Tools::RefPointer<ZylEngine::Core> core;
    ZylEngine::Tools::RefPointer<ZylEngine::Services::LogService> log;
    ZylEngine::Tools::RefPointer<ZylEngine::Services::MessageService> bus;
    ZylEngine::Tools::RefPointer<LogRecorder> lines;
};

/// Records messages under a name (wildcards allowed).
class MessageRecorder : public ZylEngine::Base::MessageListener2 {
public:
    void onMessage(const std::string& name, const ZylEngine::Tools::ValueMap& values) override;
    std::vector<std::pair<std::string, ZylEngine::Tools::ValueMap>> messages;
    size_t count(const std::string& name) const;
};

/// A listening socket on 127.0.0.1 with an ephemeral port (plain POSIX).
int listenLoopback(int& port, int backlog = 64);
/// A socket bound to a loopback port of the kernel's choice that never listens: while it stays
/// open, every connect to the port is refused and no other program can take the port. Closing
/// a listener instead leaves its port free for whoever binds next on a busy machine.
int closedLoopbackPort(int& port);
/// A blocking client socket connected to 127.0.0.1:port; -1 on failure.
int connectLoopback(int port);
/// Accepts one peer within the time; -1 when none came.
int acceptWithin(int listener, int timeoutMs);
void sendAll(int fd, const std::string& bytes);
/// Reads what arrives within the time (at most max bytes).
std::string receiveFor(int fd, int timeoutMs, size_t max = 1 << 20);
/// Reads exactly count bytes or what came before the time ran out.
std::string receiveExactly(int fd, size_t count, int timeoutMs);
/// True when the peer closed (or reset) the connection within the time.
bool peerClosedWithin(int fd, int timeoutMs);
void closeFd(int& fd);
/// Descriptors open in this process.
int openDescriptorCount();

/// One request as the stand-in received it.
struct HttpRequest {
    std::string raw;  ///< exact bytes of head and body
    std::string head;
    std::string body;
    std::map<std::string, std::string> headers; ///< lower-case names
    /// Multipart parts by name (when the body is multipart/form-data).
    std::map<std::string, std::string> parts;
};

/// An HTTP server for the tests: serves each connection with a scripted reply.
class HttpStandIn {
public:
    /// The reply: either bytes to send (then the connection is closed), or an action on the socket.
    using Script = std::function<void(int fd, const HttpRequest& request)>;
    explicit HttpStandIn(Script script);
    ~HttpStandIn();
    int port() const { return mPort; }
    std::vector<HttpRequest> requests() const;
    /// Replies with these exact bytes, then closes.
    static Script reply(std::string bytes);
    /// Sends the bytes and then holds the connection open without a word until the test ends.
    static Script replyAndHold(std::string bytes);

private:
    void serve();
    void handle(int fd);
    Script mScript;
    int mListener = -1;
    int mPort = 0;
    std::atomic<bool> mStop{false};
    mutable std::mutex mMutex;
    std::vector<HttpRequest> mRequests;
    std::vector<std::thread> mHandlers;
    std::thread mThread;

public:
    std::atomic<bool>& stopping() { return mStop; }
};

std::string hexBytes(const std::string& bytes);

} // namespace NetTest
