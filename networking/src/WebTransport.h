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
    /// store and the extra authorities' file, its name (or IP address) against the host name
    /// (without a final dot; a wildcard stands only for a whole label). Throws, with a log line
    /// that names the host and the reason, when that fails.
    void startTLS(const std::string& hostName);
    /// Sends every byte; false when the peer stopped taking them (its answer may still come).
    bool writeAll(const std::string& bytes);
    /// Waits for bytes: more than 0 read, 0 the peer ended the connection (over TLS also without
    /// its closing alert). Throws at the deadline, when the program shuts down, and with a log
    /// line that names the reason when the connection failed (a reset, a TLS alert).
    long readSome(char* data, size_t size);

    /// A PEM file of authorities trusted beside the system's store (empty: none).
    static void setCAFile(const std::string& path);
    static std::string getCAFile();

private:
    enum class Phase { Connect, Exchange };
    void wait(bool read, bool write, Phase phase);
    [[noreturn]] void cancelled() const;
    [[noreturn]] void failed(const std::string& message) const;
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
    int mReceiveError = 0; // errno of a failed receive (a reset, say)
    int mSendError = 0;    // errno of the first failed send
    bool mSendFailed = false;
};

} // namespace ZylNetworking::Detail
