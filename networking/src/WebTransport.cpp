#include "WebTransport.h"

#include <algorithm>
#include <arpa/inet.h>
#include <mutex>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "NetLog.h"
#include "ZylEngine/Base/WaitCancellers.h"
#include "ZylEngine/Exception.h"

namespace ZylNetworking::Detail {

using namespace NetPlatform;
using ZylEngine::Exception;

namespace {

constexpr size_t BlockBytes = 16384;

std::mutex gContextMutex;
std::string gCAFile;
// The client context for the current authorities' file, made at the first "https://" request
// and shared by every request after it (a context is safe to share once set up).
std::shared_ptr<SSL_CTX> gContext;

std::string openSSLReason()
{
    const unsigned long code = ERR_peek_last_error();
    ERR_clear_error();
    const char* reason = code != 0 ? ERR_reason_error_string(code) : nullptr;
    return reason ? reason : "";
}

std::shared_ptr<SSL_CTX> clientContext(const std::string& host)
{
    std::lock_guard<std::mutex> lock(gContextMutex);
    if (gContext)
        return gContext;
    std::shared_ptr<SSL_CTX> context(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
    if (!context)
        throw Exception("Secure connection to server '" + host + "' failed: " + openSSLReason());
    SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
    if (SSL_CTX_set_default_verify_paths(context.get()) != 1)
        netLog("The system's certificate store could not be read: " + openSSLReason(), ZylEngine::Services::Warning,
               "ZylNetworking", "WebServiceConnection", "request");
    if (!gCAFile.empty() && SSL_CTX_load_verify_locations(context.get(), gCAFile.c_str(), nullptr) != 1)
        throw Exception("Secure connection to server '" + host + "' failed: the certificate authorities' file '" +
                        gCAFile + "' could not be read (" + openSSLReason() + ")");
    gContext = context;
    return context;
}

bool isAddressLiteral(const std::string& host)
{
    unsigned char bytes[16];
    return ::inet_pton(AF_INET, host.c_str(), bytes) == 1 || ::inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

} // namespace

WebTransport::WebTransport(std::string host, double deadline) : mHost(std::move(host)), mDeadline(deadline)
{
    mWake = makeWakeHandle();
    if (mWake == NoSocket)
        throw Exception("Unable to open connection to " + mHost);
    // A request in flight when the program shuts down is broken off, so the shutdown does not
    // wait for the request's deadline.
    mCanceller = ZylEngine::Base::WaitCancellers::add([wake = mWake] { wakeUp(wake); });
}

WebTransport::~WebTransport()
{
    ZylEngine::Base::WaitCancellers::remove(mCanceller);
    if (mTLS)
        SSL_free(mTLS); // with its two memory BIOs
    closeSocket(mSocket);
    closeSocket(mWake);
}

void WebTransport::setCAFile(const std::string& path)
{
    std::lock_guard<std::mutex> lock(gContextMutex);
    if (path != gCAFile) {
        gCAFile = path;
        gContext.reset();
    }
}

std::string WebTransport::getCAFile()
{
    std::lock_guard<std::mutex> lock(gContextMutex);
    return gCAFile;
}

void WebTransport::cancelled() const
{
    throw Exception("Request to server '" + mHost + "' was broken off: the program is shutting down");
}

void WebTransport::wait(bool read, bool write, Phase phase)
{
    const double left = mDeadline - monotonicSeconds();
    const int limit = left <= 0 ? 0 : static_cast<int>(left * 1000.0) + 1;
    switch (waitOrWake(mSocket, read, write, mWake, limit)) {
    case Wake::Ready:
        return;
    case Wake::Woken:
        cancelled();
    case Wake::TimedOut:
        throw Exception(phase == Phase::Connect ? "Timed out connecting to server '" + mHost + "'"
                                                : "Timed out waiting for server '" + mHost + "'");
    case Wake::Failed:
        break;
    }
    throw Exception("Socket error while waiting for server '" + mHost + "'");
}

void WebTransport::connect(const std::string& hostName, int port)
{
    uint32_t address = 0;
    if (!resolveIPv4(hostName, address))
        throw Exception("Error in NetSocket::open - could not get host by name.  (No Internet Connection Available)");
    mSocket = tcpSocket();
    if (mSocket == NoSocket)
        throw Exception("Unable to open connection to " + hostName);
    setNonBlocking(mSocket);
    setNoDelay(mSocket);
    if (port < 1 || port > 65535 || !startConnect(mSocket, address, static_cast<uint16_t>(port)))
        throw Exception("Unable to open connection to " + hostName);
    wait(false, true, Phase::Connect);
    if (!connectResult(mSocket))
        throw Exception("Unable to open connection to " + hostName);
}

bool WebTransport::sendRaw(const char* data, size_t size)
{
    while (size > 0) {
        const IoResult r = sendSome(mSocket, data, size);
        if (r.status == Io::Ok) {
            data += r.count;
            size -= static_cast<size_t>(r.count);
        } else if (r.status == Io::WouldBlock || r.status == Io::NoBuffers) {
            wait(false, true, Phase::Exchange);
        } else {
            return false;
        }
    }
    return true;
}

long WebTransport::receiveRaw(char* data, size_t size)
{
    // A request that keeps getting bytes is broken off on shutdown all the same.
    if (waitOrWake(mWake, true, false, NoSocket, 0) == Wake::Ready)
        cancelled();
    for (;;) {
        const IoResult r = recvSome(mSocket, data, size);
        switch (r.status) {
        case Io::Ok:
            return r.count;
        case Io::Closed:
            return 0;
        case Io::WouldBlock:
            wait(true, false, Phase::Exchange);
            break;
        default:
            return -1;
        }
    }
}

// TLS runs over two memory buffers: what it wants sent is sent here through the same waits
// as plain bytes (never raising SIGPIPE), what arrives is handed to it.
bool WebTransport::flushTLS()
{
    char block[BlockBytes];
    while (BIO_ctrl_pending(mTLSOut) > 0) {
        const int n = BIO_read(mTLSOut, block, sizeof block);
        if (n <= 0 || !sendRaw(block, static_cast<size_t>(n)))
            return false;
    }
    return true;
}

void WebTransport::pullTLS()
{
    char block[BlockBytes];
    const long n = receiveRaw(block, sizeof block);
    if (n > 0) {
        BIO_write(mTLSIn, block, static_cast<int>(n));
        return;
    }
    mPeerEnded = true;
    BIO_set_mem_eof_return(mTLSIn, 0); // TLS sees the end of the bytes
}

template <typename Operation> int WebTransport::driveTLS(Operation operation, int& error)
{
    for (;;) {
        ERR_clear_error();
        const int result = operation();
        error = result > 0 ? SSL_ERROR_NONE : SSL_get_error(mTLS, result);
        if (!flushTLS())
            mSendFailed = true;
        // After the peer ended, TLS has been told so: asking for more is a failure.
        if (result > 0 || error != SSL_ERROR_WANT_READ || mPeerEnded)
            return result;
        pullTLS();
    }
}

void WebTransport::startTLS(const std::string& hostName)
{
    mContext = clientContext(mHost);
    mTLS = SSL_new(mContext.get());
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    if (!mTLS || !in || !out) {
        BIO_free(in);
        BIO_free(out);
        throw Exception("Secure connection to server '" + mHost + "' failed: " + openSSLReason());
    }
    SSL_set_bio(mTLS, in, out);
    mTLSIn = in;
    mTLSOut = out;
    SSL_set_connect_state(mTLS);
    bool named = true;
    if (isAddressLiteral(hostName)) {
        // An address is checked against the certificate's IP entries; it is never sent as a name.
        named = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(mTLS), hostName.c_str()) == 1;
    } else {
        named = SSL_set_tlsext_host_name(mTLS, hostName.c_str()) == 1 && SSL_set1_host(mTLS, hostName.c_str()) == 1;
    }
    if (!named)
        throw Exception("Secure connection to server '" + mHost + "' failed: the host name cannot be checked");

    int error = SSL_ERROR_NONE;
    if (driveTLS([this] { return SSL_do_handshake(mTLS); }, error) == 1)
        return;
    std::string reason;
    const long verified = SSL_get_verify_result(mTLS);
    if (verified != X509_V_OK)
        reason = X509_verify_cert_error_string(verified);
    else
        reason = openSSLReason();
    if (reason.empty())
        reason = mPeerEnded ? "the server ended the connection during the handshake" : "the handshake failed";
    const std::string message = "Secure connection to server '" + mHost + "' failed: " + reason;
    netLog(message, ZylEngine::Services::Warning, "ZylNetworking", "WebServiceConnection", "request");
    throw Exception(message);
}

bool WebTransport::writeAll(const std::string& bytes)
{
    if (!mTLS)
        return sendRaw(bytes.data(), bytes.size());
    size_t done = 0;
    while (done < bytes.size()) {
        const size_t part = std::min(bytes.size() - done, static_cast<size_t>(1) << 20);
        int error = SSL_ERROR_NONE;
        const int n = driveTLS([&] { return SSL_write(mTLS, bytes.data() + done, static_cast<int>(part)); }, error);
        if (n <= 0 || mSendFailed)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

long WebTransport::readSome(char* data, size_t size)
{
    if (!mTLS)
        return receiveRaw(data, size);
    int error = SSL_ERROR_NONE;
    const int n = driveTLS([&] { return SSL_read(mTLS, data, static_cast<int>(std::min(size, BlockBytes))); }, error);
    if (n > 0)
        return n;
    ERR_clear_error();
    return error == SSL_ERROR_ZERO_RETURN ? 0 : -1;
}

} // namespace ZylNetworking::Detail
