#include "TlsFront.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <csignal>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "NetTestSupport.h"

namespace NetTest {

TlsFront::TlsFront(const std::string& certificate, const std::string& key, int backendPort, const Options& options)
    : mBackendPort(backendPort), mEnding(options.ending)
{
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (options.onlyVersion != 0) {
        // Old versions are off at the default security level; this server offers them on purpose.
        SSL_CTX_set_security_level(context, 0);
        SSL_CTX_set_cipher_list(context, "ALL:@SECLEVEL=0");
        SSL_CTX_set_min_proto_version(context, options.onlyVersion);
        SSL_CTX_set_max_proto_version(context, options.onlyVersion);
    }
    if (options.requireClientCertificate)
        SSL_CTX_set_verify(context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    if (SSL_CTX_use_certificate_chain_file(context, certificate.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, key.c_str(), SSL_FILETYPE_PEM) != 1) {
        SSL_CTX_free(context);
        ERR_clear_error();
        return;
    }
    mContext = context;
    mListener = listenLoopback(mPort);
    mThread = std::thread([this] { serve(); });
}

TlsFront::~TlsFront()
{
    mStop = true;
    if (mThread.joinable())
        mThread.join();
    for (std::thread& handler : mHandlers)
        handler.join();
    closeFd(mListener);
    SSL_CTX_free(mContext);
}

std::vector<std::string> TlsFront::serverNames() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mServerNames;
}

void TlsFront::serve()
{
    while (!mStop) {
        const int fd = acceptWithin(mListener, 20);
        if (fd >= 0)
            mHandlers.emplace_back([this, fd] { handle(fd); });
    }
}

void TlsFront::handle(int fd)
{
    // TLS writes to the socket with write(): a client that went away must not end the test
    // with SIGPIPE (it is held pending on this thread, and the write fails instead).
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    // Blocking calls with a limit, so a client that stops mid-handshake cannot hold the front.
    const timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    SSL* tls = SSL_new(mContext);
    SSL_set_fd(tls, fd);
    const bool accepted = SSL_accept(tls) == 1;
    {
        const char* name = SSL_get_servername(tls, TLSEXT_NAMETYPE_host_name);
        std::lock_guard<std::mutex> lock(mMutex);
        mServerNames.emplace_back(name ? name : "");
    }
    if (!accepted) {
        ++mFailed;
        ERR_clear_error();
        SSL_free(tls);
        // The client may already be sending its request (under TLS 1.3 its handshake ended
        // before ours): read to its end, so closing with unread bytes sends no reset that could
        // overtake the alert.
        ::shutdown(fd, SHUT_WR);
        char rest[4096];
        for (int i = 0; i < 500 && !mStop; ++i) {
            pollfd entry{fd, POLLIN, 0};
            if (::poll(&entry, 1, 20) == 1 && ::recv(fd, rest, sizeof rest, 0) <= 0)
                break;
        }
        ::close(fd);
        return;
    }
    int backend = connectLoopback(mBackendPort);
    char block[16384];
    while (!mStop && backend >= 0) {
        pollfd entries[2] = {{fd, POLLIN, 0}, {backend, POLLIN, 0}};
        if (SSL_pending(tls) == 0 && ::poll(entries, 2, 20) <= 0)
            continue;
        if (SSL_pending(tls) > 0 || entries[0].revents != 0) {
            const int n = SSL_read(tls, block, sizeof block);
            if (n <= 0)
                break;
            sendAll(backend, std::string(block, static_cast<size_t>(n)));
        }
        if (entries[1].revents != 0) {
            const ssize_t n = ::recv(backend, block, sizeof block, 0);
            if (n <= 0 || SSL_write(tls, block, static_cast<int>(n)) <= 0)
                break;
        }
    }
    if (mEnding == Ending::CloseNotify)
        SSL_shutdown(tls);
    if (mEnding == Ending::Reset) {
        const linger now{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    }
    ERR_clear_error();
    SSL_free(tls);
    ::close(fd);
    closeFd(backend);
}

} // namespace NetTest
