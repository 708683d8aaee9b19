// One web request's connection: a TCP socket, TLS over it for "https://" addresses, one
// deadline over connect, handshake, every write and every read, and a wake-up that breaks any
// wait off when the program shuts down.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "NetPlatform.h"

struct ssl_st;
struct ssl_ctx_st;
struct bio_st;

namespace ZylNetworking::Detail {

class WebTransport {
public:
    /// host: the address's host as written, for messages; deadline: NetPlatform monotonic seconds.
    WebTransport(std::string host, double deadline);
    WebTransport(const WebTransport&) = delete;
    WebTransport& operator=(const WebTransport&) = delete;
    ~WebTransport();

    void connect(const std::string& hostName, int port);
    /// TLS 1.2 or newer over the connection: the server's chain is checked against the system's
    /// store and the extra authorities' file, its name (or IP address) against the host name.
    /// Throws, with a log line that names the host and the reason, when that fails.
    void startTLS(const std::string& hostName);
    /// Sends every byte; false when the peer stopped taking them (its answer may still come).
    bool writeAll(const std::string& bytes);
    /// Waits for bytes: more than 0 read, 0 the peer ended the connection, -1 it failed.
    /// Throws at the deadline and when the program shuts down.
    long readSome(char* data, size_t size);

    /// A PEM file of authorities trusted beside the system's store (empty: none).
    static void setCAFile(const std::string& path);
    static std::string getCAFile();

private:
    enum class Phase { Connect, Exchange };
    void wait(bool read, bool write, Phase phase);
    [[noreturn]] void cancelled() const;
    bool sendRaw(const char* data, size_t size);
    long receiveRaw(char* data, size_t size);
    bool flushTLS();
    void pullTLS();
    template <typename Operation> int driveTLS(Operation operation, int& error);

    std::string mHost;
    double mDeadline;
    NetPlatform::SocketHandle mSocket = NetPlatform::NoSocket;
    int mWake = NetPlatform::NoSocket;
    int mCanceller = 0;
    std::shared_ptr<ssl_ctx_st> mContext;
    ssl_st* mTLS = nullptr;
    bio_st* mTLSIn = nullptr;
    bio_st* mTLSOut = nullptr;
    bool mPeerEnded = false;
    bool mSendFailed = false;
};

} // namespace ZylNetworking::Detail
