// A TLS server in front of a plain one, for the tests of "https://" requests: it takes TLS
// connections on a loopback port of its own and passes the bytes between each of them and a
// new plain connection to the backend, so every script of the plain stand-in runs over TLS
// unchanged. A connection whose handshake fails never reaches the backend.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ssl_ctx_st;

namespace NetTest {

class TlsFront {
public:
    /// How the front ends a client's connection once the backend ended its own.
    enum class Ending {
        CloseNotify, ///< TLS's closing alert, then the end of the connection
        Cut,         ///< the end of the connection alone, as a server that drops it does
        Reset,       ///< a TCP reset
    };
    struct Options {
        /// A TLS version number (TLS1_VERSION ...) the front offers alone; 0 for any from TLS 1.2 up.
        int onlyVersion = 0;
        /// The client must show a certificate: under TLS 1.3 its handshake ends first and the
        /// refusal ("certificate required") comes as an alert after it.
        bool requireClientCertificate = false;
        Ending ending = Ending::CloseNotify;
    };

    TlsFront(const std::string& certificate, const std::string& key, int backendPort, const Options& options);
    TlsFront(const std::string& certificate, const std::string& key, int backendPort, int onlyVersion = 0)
        : TlsFront(certificate, key, backendPort, Options{onlyVersion, false, Ending::CloseNotify})
    {
    }
    TlsFront(const TlsFront&) = delete;
    TlsFront& operator=(const TlsFront&) = delete;
    ~TlsFront();

    int port() const { return mPort; }
    /// True when the certificate and key were taken.
    bool ready() const { return mContext != nullptr; }
    /// Handshakes that failed on this side.
    int failedHandshakes() const { return mFailed.load(); }
    /// The name each client asked for in its handshake ("" when it sent none), in order.
    std::vector<std::string> serverNames() const;

private:
    void serve();
    void handle(int fd);

    ssl_ctx_st* mContext = nullptr;
    int mBackendPort;
    Ending mEnding;
    int mListener = -1;
    int mPort = 0;
    std::atomic<bool> mStop{false};
    std::atomic<int> mFailed{0};
    mutable std::mutex mMutex;
    std::vector<std::string> mServerNames;
    std::vector<std::thread> mHandlers;
    std::thread mThread;
};

} // namespace NetTest
