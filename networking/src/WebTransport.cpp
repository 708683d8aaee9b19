#include "WebTransport.h"

#include <algorithm>
#include <arpa/inet.h>
#include <mutex>
#include <system_error>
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

// The system's text for an errno ("Connection reset by peer").
std::string errorText(int error)
{
    return std::error_code(error, std::generic_category()).message();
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

void WebTransport::failed(const std::string& message) const
{
    netLog(message, ZylEngine::Services::Warning, "ZylNetworking", "WebServiceConnection", "request");
    throw Exception(message);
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
            if (mSendError == 0)
                mSendError = r.error;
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
            mReceiveError = r.error;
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
    // Mended: a name written with its final dot ("a.example.test.") was sent and checked with
    // the dot and refused as a mismatch. The dot only marks the name as complete; certificates
    // and the server's name table hold it without.
    std::string name = hostName;
    if (name.size() > 1 && name.back() == '.')
        name.pop_back();
    bool named = true;
    if (isAddressLiteral(name)) {
        // An address is checked against the certificate's IP entries; it is never sent as a name.
        named = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(mTLS), name.c_str()) == 1;
    } else {
        // Mended: a partial wildcard ("x*.example.test") matched every name it could expand to
        // ("xa.example.test"); a wildcard now stands only for a whole leftmost label.
        SSL_set_hostflags(mTLS, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        named = SSL_set_tlsext_host_name(mTLS, name.c_str()) == 1 && SSL_set1_host(mTLS, name.c_str()) == 1;
    }
    if (!named)
        throw Exception("Secure connection to server '" + mHost + "' failed: the host name cannot be checked");

    int error = SSL_ERROR_NONE;
    if (driveTLS([this] { return SSL_do_handshake(mTLS); }, error) == 1)
        return;
    // Mended: a reset during the handshake read as TLS's "unexpected eof"; the failed receive
    // (or the send that met the reset first) is named now ("Connection reset by peer").
    std::string reason;
    const long verified = SSL_get_verify_result(mTLS);
    if (verified != X509_V_OK)
        reason = X509_verify_cert_error_string(verified);
    else if (mReceiveError != 0 || mSendError != 0)
        reason = errorText(mReceiveError != 0 ? mReceiveError : mSendError);
    else
        reason = openSSLReason();
    ERR_clear_error();
    if (reason.empty())
        reason = mPeerEnded ? "the server ended the connection during the handshake" : "the handshake failed";
    failed("Secure connection to server '" + mHost + "' failed: " + reason);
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

// Mended: a failed read (a reset, a TLS alert such as "certificate required" after the
// handshake) came back as a bare failure, which the caller reported as a socket error with no
// reason and no log line; it now names the reason in the error and the log.
long WebTransport::readSome(char* data, size_t size)
{
    if (!mTLS) {
        const long n = receiveRaw(data, size);
        if (n < 0)
            failed("Connection to server '" + mHost + "' failed: " + errorText(mReceiveError));
        return n;
    }
    int error = SSL_ERROR_NONE;
    const int n = driveTLS([&] { return SSL_read(mTLS, data, static_cast<int>(std::min(size, BlockBytes))); }, error);
    if (n > 0)
        return n;
    if (mReceiveError != 0) {
        ERR_clear_error();
        failed("Connection to server '" + mHost + "' failed: " + errorText(mReceiveError));
    }
    // A peer that ends the connection without TLS's closing alert has ended it all the same:
    // the HTTP answer's own framing (its length, its last chunk) tells a whole body from a cut
    // one, and a body that runs to the connection's end has no other end to trust, as in curl.
    const unsigned long code = ERR_peek_last_error();
    if (error == SSL_ERROR_ZERO_RETURN ||
        (ERR_GET_LIB(code) == ERR_LIB_SSL && ERR_GET_REASON(code) == SSL_R_UNEXPECTED_EOF_WHILE_READING)) {
        ERR_clear_error();
        return 0;
    }
    std::string reason = openSSLReason();
    if (reason.empty())
        reason = "the connection failed";
    failed("Secure connection to server '" + mHost + "' failed: " + reason);
}

} // namespace ZylNetworking::Detail
