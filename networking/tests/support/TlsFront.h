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
    /// onlyVersion: a TLS version number (TLS1_VERSION ...) the front offers alone; 0 for any
    /// from TLS 1.2 up.
    TlsFront(const std::string& certificate, const std::string& key, int backendPort, int onlyVersion = 0);
    TlsFront(const TlsFront&) = delete;
    TlsFront& operator=(const TlsFront&) = delete;
    ~TlsFront();

    int port() const { return mPort; }
    /// True when the certificate and key were taken.
    bool ready() const { return mContext != nullptr; }
    /// Handshakes that failed on this side.
    int failedHandshakes() const { return mFailed.load(); }

private:
    void serve();
    void handle(int fd);

    ssl_ctx_st* mContext = nullptr;
    int mBackendPort;
    int mListener = -1;
    int mPort = 0;
    std::atomic<bool> mStop{false};
    std::atomic<int> mFailed{0};
    std::mutex mMutex;
    std::vector<std::thread> mHandlers;
    std::thread mThread;
};

} // namespace NetTest
