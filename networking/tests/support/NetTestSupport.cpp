/*
 * Gives the tests recorders for log lines and bus messages, plain loopback socket helpers with
 * time limits, and a small scripted HTTP server. The socket helpers report failure through -1,
 * false or a short string, leaving the check to the caller. HttpStandIn builds on them: one thread
 * accepts, each connection gets a thread that reads and records a request, and the script then
 * writes the answer. Its stop flag is polled about every 20 ms, so waiting threads notice
 * destruction quickly.
 */
#include "NetTestSupport.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ZylEngine/Tools/StringTools.h"

namespace NetTest {

using namespace std::chrono;

void LogRecorder::logMessage(const std::string& message, ZylEngine::Services::LogLevel level,
                             const std::string& library, const std::string& className, const std::string& function)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mLines.push_back({message, static_cast<int>(level), library, className, function});
}

// Returns a copy made under the lock, so the caller can walk it while other threads go on logging.
std::vector<LogLine> LogRecorder::lines() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mLines;
}

// Takes no lock itself: count locks the mutex, and locking a std::mutex twice on one thread is
// undefined.
bool LogRecorder::contains(const std::string& part) const
{
    return count(part) > 0;
}

size_t LogRecorder::count(const std::string& part) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    size_t n = 0;
    for (const LogLine& line : mLines)
        n += line.message.find(part) != std::string::npos;
    return n;
}

void LogRecorder::clear()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mLines.clear();
}

TestCore::TestCore()
    : core(new ZylEngine::Core("NetTest")), log(new ZylEngine::Services::LogService),
      bus(new ZylEngine::Services::MessageService), lines(new LogRecorder)
{
    // Attached before the services join the core, so that lines logged while they are being added
    // can be recorded as well.
    log->addListener(lines);
    core->addService("LogService", log);
    core->addService("MessageService", bus);
}

TestCore::~TestCore() = default;

// Unlike LogRecorder this takes no lock, so recording and counting must not overlap on different
// threads.
void MessageRecorder::onMessage(const std::string& name, const ZylEngine::Tools::ValueMap& values)
{
    messages.emplace_back(name, values);
}

size_t MessageRecorder::count(const std::string& name) const
{
    size_t n = 0;
    for (const auto& m : messages)
        n += m.first == name;
    return n;
}

// The zeroed address leaves the port at 0, which lets the system pick a free one; getsockname then
// reads it back. On failure port is left unchanged, and on success the caller owns the descriptor.
int listenLoopback(int& port, int backlog)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || ::listen(fd, backlog) != 0) {
        ::close(fd);
        return -1;
    }
    socklen_t length = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    port = ntohs(local.sin_port);
    return fd;
}

// Binds a port but does not listen on it, so connection attempts are refused. The caller must keep
// the returned descriptor open for as long as it relies on this, since closing it frees the port
// for others.
int closedLoopbackPort(int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    port = ntohs(local.sin_port);
    return fd;
}

int connectLoopback(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<uint16_t>(port));
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
        ::close(fd);
        return -1;
    }
    // Turns off the delay that merges small writes, so short test fragments leave promptly.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

int acceptWithin(int listener, int timeoutMs)
{
    pollfd entry{listener, POLLIN, 0};
    if (::poll(&entry, 1, timeoutMs) != 1)
        return -1;
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

void sendAll(int fd, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE
        // could end the test process. Since send may take only part of the data, the loop
        // continues from the count already sent.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

// Collects bytes until max is reached, the peer closes, an error occurs or the time is up, and
// returns what has arrived so far. The deadline covers the whole call: with 100 ms allowed and 30
// ms used, the next poll waits at most 70 ms.
std::string receiveFor(int fd, int timeoutMs, size_t max)
{
    std::string out;
    const auto end = steady_clock::now() + milliseconds(timeoutMs);
    char block[65536];
    while (out.size() < max) {
        const int left = static_cast<int>(duration_cast<milliseconds>(end - steady_clock::now()).count());
        if (left <= 0)
            break;
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, left) != 1)
            break;
        const ssize_t n = ::recv(fd, block, std::min(sizeof block, max - out.size()), 0);
        if (n <= 0)
            break;
        out.append(block, static_cast<size_t>(n));
    }
    return out;
}

// The result is shorter than count if time runs out or the peer closes first, so callers need to
// check its size.
std::string receiveExactly(int fd, size_t count, int timeoutMs) { return receiveFor(fd, timeoutMs, count); }

// Reads and discards pending data, because the end of the stream only shows after it. A receive
// error, such as a reset, also counts as closed.
bool peerClosedWithin(int fd, int timeoutMs)
{
    const auto end = steady_clock::now() + milliseconds(timeoutMs);
    char block[65536];
    for (;;) {
        const int left = static_cast<int>(duration_cast<milliseconds>(end - steady_clock::now()).count());
        if (left <= 0)
            return false;
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, left) != 1)
            return false;
        const ssize_t n = ::recv(fd, block, sizeof block, 0);
        if (n <= 0)
            return true;
    }
}

// Resetting the caller's variable to -1 makes a second call harmless and avoids closing a reused
// number.
void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

int openDescriptorCount()
{
    int n = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        // Skips the "." and ".." entries. With 0, 1 and 2 open, the listing also holds the
        // directory's own descriptor: four entries, result 3.
        while (dirent* entry = ::readdir(dir))
            n += entry->d_name[0] != '.';
        ::closedir(dir);
    }
    return n - 1; // the directory's own descriptor
}

std::string hexBytes(const std::string& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // The unsigned type keeps bytes from 0x80 up from becoming negative indexes. Byte 0xAF gives
    // 10 and 15, hence "AF".
    for (unsigned char c : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// HTTP stand-in

namespace {
// Fills request.parts from a multipart body, keyed by part name; a repeated name keeps the last
// value. With boundary abc, parts start at "--abc" and the body ends with "--abc--", which is
// recorded as the extra entry "--closed--" so a test can tell that the end marker arrived. Parsing
// stops at a truncated part and keeps the earlier ones.
void parseMultipart(HttpRequest& request)
{
    const std::string type = request.headers["content-type"];
    const size_t at = type.find("boundary=");
    if (type.rfind("multipart/form-data", 0) != 0 || at == std::string::npos)
        return;
    std::string boundary = type.substr(at + 9);
    if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
        boundary = boundary.substr(1, boundary.size() - 2);
    const std::string delimiter = "--" + boundary;
    const std::string& body = request.body;
    size_t pos = body.find(delimiter);
    while (pos != std::string::npos) {
        pos += delimiter.size();
        if (body.compare(pos, 2, "--") == 0) {
            request.parts["--closed--"] = "yes";
            break;
        }
        pos += 2; // CRLF
        const size_t headEnd = body.find("\r\n\r\n", pos);
        if (headEnd == std::string::npos)
            break;
        const std::string partHead = body.substr(pos, headEnd - pos);
        const size_t next = body.find("\r\n" + delimiter, headEnd + 4);
        if (next == std::string::npos)
            break;
        const size_t nameAt = partHead.find("name=\"");
        if (nameAt != std::string::npos) {
            const size_t nameEnd = partHead.find('"', nameAt + 6);
            request.parts[partHead.substr(nameAt + 6, nameEnd - nameAt - 6)] =
                body.substr(headEnd + 4, next - headEnd - 4);
        }
        // Steps over the CRLF only, so pos is again at a delimiter, as the top of the loop
        // expects.
        pos = next + 2;
    }
}
} // namespace

// The listener is opened before the thread starts, because serve reads mListener at once; the port
// is known when construction ends.
HttpStandIn::HttpStandIn(Script script) : mScript(std::move(script))
{
    mListener = listenLoopback(mPort);
    mThread = std::thread([this] { serve(); });
}

HttpStandIn::~HttpStandIn()
{
    // The accepting thread is joined first, as it alone adds to mHandlers; only then can the list
    // be walked. A script still running is waited for, and the listener closes once no thread uses
    // it.
    mStop = true;
    mThread.join();
    for (std::thread& t : mHandlers)
        t.join();
    closeFd(mListener);
}

std::vector<HttpRequest> HttpStandIn::requests() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mRequests;
}

void HttpStandIn::serve()
{
    while (!mStop) {
        int fd = acceptWithin(mListener, 20);
        if (fd < 0)
            continue;
        mHandlers.emplace_back([this, fd] { handle(fd); });
    }
}

void HttpStandIn::handle(int fd)
{
    HttpRequest request;
    std::string data;
    size_t headEnd = std::string::npos;
    const auto end = steady_clock::now() + seconds(10);
    char block[65536];
    size_t wanted = std::string::npos;
    while (steady_clock::now() < end && !mStop) {
        if (headEnd == std::string::npos) {
            headEnd = data.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                request.head = data.substr(0, headEnd + 4);
                for (const std::string& line : ZylEngine::Tools::SplitString(request.head, "\r\n", false, true)) {
                    const size_t colon = line.find(':');
                    if (colon != std::string::npos && colon > 0)
                        request.headers[ZylEngine::Tools::LowerString(line.substr(0, colon))] =
                            ZylEngine::Tools::TrimString(line.substr(colon + 1));
                }
                // The body, then the client's extra CRLF after it.
                wanted = headEnd + 4;
                // With headEnd at 96 and a content length of 5, wanted is 100 + 5 + 2 = 107. A
                // client that leaves out the final CRLF is answered only after it closes its side,
                // the ten seconds pass or the server stops.
                if (request.headers.count("content-length"))
                    wanted += std::stoul(request.headers["content-length"]) + 2;
            }
        }
        if (wanted != std::string::npos && data.size() >= wanted)
            break;
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 20) != 1)
            continue;
        const ssize_t n = ::recv(fd, block, sizeof block, 0);
        if (n <= 0)
            break;
        data.append(block, static_cast<size_t>(n));
    }
    request.raw = data;
    if (headEnd != std::string::npos && request.headers.count("content-length"))
        request.body = data.substr(headEnd + 4, std::stoul(request.headers["content-length"]));
    parseMultipart(request);
    {
        // Recorded before the script replies, so a client that has its answer will find the
        // request in requests(). Incomplete requests are recorded and answered too.
        std::lock_guard<std::mutex> lock(mMutex);
        mRequests.push_back(request);
    }
    mScript(fd, request);
    ::close(fd);
}

HttpStandIn::Script HttpStandIn::reply(std::string bytes)
{
    return [bytes](int fd, const HttpRequest&) { sendAll(fd, bytes); };
}

HttpStandIn::Script HttpStandIn::replyAndHold(std::string bytes)
{
    return [bytes](int fd, const HttpRequest&) {
        sendAll(fd, bytes);
        // Hold the connection: wait for the client to give up (it closes) or 20 s at most.
        peerClosedWithin(fd, 20000);
    };
}

} // namespace NetTest
