#pragma once

#include <map>
#include <string>

#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Tools/Buffer.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylNetworking/HTTPHeader.h"

namespace ZylEngine::IO {
class XMLParserCallback;
}

namespace ZylNetworking {

class NetSocket;

/// A blocking HTTP/1.1 client of static calls; each call opens, uses and closes one connection.
/// "https://" addresses go over TLS 1.2 or newer (port 443 unless the address names one), with
/// the server's certificate checked against the system's store and its name against the host;
/// a request that fails the check fails like any network error, with its reason in the error and
/// the log (a reset, a TLS alert, a name the certificate does not hold). A request in flight when
/// the core stops its thread pool is broken off and fails.
class WebServiceConnection {
public:
    using Fields = std::map<std::string, std::string>;
    using Files = std::map<std::string, ZylEngine::Tools::RefPointer<ZylEngine::Tools::Buffer>>;

    static void getStream(ZylEngine::Base::Stream& output, const std::string& url, int port);
    static void getXML(ZylEngine::IO::XMLParserCallback* callback, const std::string& url, int port);
    static void getVars(ZylEngine::Tools::ValueMap& values, const std::string& url, int port);
    static void postStream(ZylEngine::Base::Stream& output, const std::string& url, const Fields& fields,
                           const Files& files, int port);
    static void postXML(ZylEngine::IO::XMLParserCallback* callback, const std::string& url, const Fields& fields,
                        const Files& files, int port);
    static void postVars(ZylEngine::Tools::ValueMap& values, const std::string& url, const Fields& fields,
                         const Files& files, int port);

    static std::string getURLSafeCharacters();
    static std::string urlEncode(const std::string& text);
    static std::string urlDecode(const std::string& text);

    /// Time one request may take in all, connect and every read included (default 30 s).
    static void setTimeout(double seconds);
    static double getTimeout();

    /// A PEM file of certificate authorities trusted for "https://" beside the system's store;
    /// it only adds trust (empty: none).
    static void setCAFile(const std::string& path);
    static std::string getCAFile();

    /// Reads one response (head and body) from a connected socket into output; throws on a bad
    /// head, a status other than 200, a bad length, a transfer coding other than chunked or a
    /// short body, and then closes the socket. A body with neither a length nor chunks runs to
    /// the end of the connection (at most MaxBodyBytes). Returns the parsed head.
    static HTTPResponseHeader readResponse(NetSocket& socket, const std::string& host,
                                           ZylEngine::Base::Stream& output);

    static constexpr size_t MaxHeadBytes = 32 * 1024;
    static constexpr long long MaxBodyBytes = 64ll * 1024 * 1024;
};

} // namespace ZylNetworking
