#include "ZylNetworking/WebServiceConnection.h"

#include <atomic>
#include <cctype>
#include <cstring>

#include "HTTPLines.h"
#include "NetLog.h"
#include "NetPlatform.h"
#include "WebTransport.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/IO/XMLParser.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "ZylNetworking/NetSocket.h"

namespace ZylNetworking {

using ZylEngine::Exception;

namespace {

std::atomic<double> gTimeout{30.0};

const char* const SafeCharacters = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_";

// Where the bytes of a response come from.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    /// Waits for bytes: more than 0 read, 0 the peer ended the connection, -1 it failed.
    /// Throws at the request's deadline.
    virtual long readSome(char* data, size_t size) = 0;
};

// A connected socket, read until its deadline.
class SocketSource : public ByteSource {
public:
    SocketSource(NetSocket& socket, const std::string& host) : mSocket(socket), mHost(host) {}

    long readSome(char* data, size_t size) override
    {
        for (;;) {
            const int n = mSocket.read(data, static_cast<int>(size), false);
            if (n > 0)
                return n;
            if (n < 0)
                return -1;
            if (mSocket.getPeerClosed())
                return 0;
            // Nothing yet: wait for bytes until the request's deadline.
            const double left = mSocket.getDeadline() - NetPlatform::monotonicSeconds();
            const int wait = left <= 0 ? 0 : static_cast<int>(left * 1000.0) + 1;
            if (wait == 0 || !mSocket.poll(wait))
                throw Exception("Timed out waiting for server '" + mHost + "'");
        }
    }

private:
    NetSocket& mSocket;
    const std::string& mHost;
};

// A web request's own connection, plain or TLS.
class TransportSource : public ByteSource {
public:
    explicit TransportSource(Detail::WebTransport& transport) : mTransport(transport) {}
    long readSome(char* data, size_t size) override { return mTransport.readSome(data, size); }

private:
    Detail::WebTransport& mTransport;
};

// Bytes of the response read so far but not yet consumed.
class ResponseReader {
public:
    ResponseReader(ByteSource& source, const std::string& host) : mSource(source), mHost(host) {}

    // Reads more bytes into the pending block; false when the connection ended, throws when it
    // failed.
    bool fill()
    {
        if (mStart > 0 && mStart == mPending.size()) {
            mPending.clear();
            mStart = 0;
        }
        char block[16384];
        const long n = mSource.readSome(block, sizeof block);
        if (n < 0)
            throw Exception("Socket error while reading from server '" + mHost + "'");
        if (n == 0)
            return false;
        mPending.append(block, static_cast<size_t>(n));
        return true;
    }

    // Mended: the head was read a byte at a time with a sleep between bytes, searched whole after
    // every byte, and had no size limit. It is now read in blocks, searched only where new bytes
    // came, capped, and what follows the empty line stays for the body.
    // Mended: a head whose lines end with a bare LF never showed its end, so the request waited
    // for one until the server closed ("Socket error while reading HTTP header", which points at
    // the network) or until its deadline; such a line is refused as soon as its LF arrives.
    // Mended: a CR alone ended a line too ("HTTP/1.1 200 OK\rTransfer-Encoding: chunked" read as
    // two lines, and the body as chunks), and a field with a blank before its colon or before its
    // name counted as that field; other clients read one status line and a body to the end, or
    // another field, so the answer was framed two ways. A CR is refused as soon as the byte after
    // it is not its LF, and such a field line as soon as its CR LF arrives.
    std::string readHead()
    {
        size_t searchFrom = 0;
        size_t checked = 0;   // bytes before this hold no lone CR or LF and end no refused line
        size_t lineStart = 0; // where the line holding `checked` starts
        for (;;) {
            const size_t end = mPending.find("\r\n\r\n", searchFrom);
            const size_t headEnd = end == std::string::npos ? mPending.size() : end + 4;
            for (; checked < headEnd; ++checked) {
                const char c = mPending[checked];
                if (c == '\n' && (checked == 0 || mPending[checked - 1] != '\r'))
                    throw Exception("HTTP header line from server '" + mHost + "' ended without CR LF");
                if (c != '\r')
                    continue;
                if (checked + 1 == mPending.size())
                    break; // its LF may come with the next bytes
                if (mPending[checked + 1] != '\n')
                    throw Exception("HTTP header line from server '" + mHost + "' ended without CR LF");
                // A whole line: after the status line, a field's name holds no blank.
                if (lineStart > 0 && Detail::blankInFieldName(mPending, lineStart, checked))
                    throw Exception("HTTP header line from server '" + mHost + "' has a blank in its field name");
                lineStart = checked + 2;
            }
            if (end != std::string::npos && end + 4 <= WebServiceConnection::MaxHeadBytes) {
                std::string head = mPending.substr(0, end + 4);
                mStart = end + 4;
                return head;
            }
            if (mPending.size() >= WebServiceConnection::MaxHeadBytes)
                throw Exception("HTTP header from server '" + mHost + "' exceeds " +
                                std::to_string(WebServiceConnection::MaxHeadBytes) + " bytes");
            searchFrom = mPending.size() >= 3 ? mPending.size() - 3 : 0;
            if (!fill())
                throw Exception("Socket error while reading HTTP header from server '" + mHost + "'");
        }
    }

    // Exactly count bytes to output; throws when the connection ends first.
    void copyBody(ZylEngine::Base::Stream& output, long long count)
    {
        while (count > 0) {
            if (mStart == mPending.size() && !fill())
                shortBody();
            const long long available = static_cast<long long>(mPending.size() - mStart);
            const long long take = available < count ? available : count;
            if (take > 0) {
                output.writeData(mPending.data() + mStart, static_cast<long>(take));
                mStart += static_cast<size_t>(take);
                count -= take;
            }
        }
    }

    // Every byte until the connection ends, at most MaxBodyBytes.
    void copyToEnd(ZylEngine::Base::Stream& output)
    {
        long long total = 0;
        do {
            const long long available = static_cast<long long>(mPending.size() - mStart);
            total += available;
            if (total > WebServiceConnection::MaxBodyBytes)
                throw Exception("Body from server '" + mHost + "' exceeds " +
                                std::to_string(WebServiceConnection::MaxBodyBytes) + " bytes");
            if (available > 0)
                output.writeData(mPending.data() + mStart, static_cast<long>(available));
            mStart = mPending.size();
        } while (fill());
    }

    // One byte; throws when the connection ends first.
    char byte()
    {
        while (mStart == mPending.size()) {
            if (!fill())
                shortBody();
        }
        return mPending[mStart++];
    }

    [[noreturn]] void shortBody() const
    {
        throw Exception("Connection to server '" + mHost + "' ended before the whole body arrived");
    }

    const std::string& host() const { return mHost; }

private:
    ByteSource& mSource;
    std::string mHost;
    std::string mPending;
    size_t mStart = 0;
};

// The size of a chunk-size line: hex digits, then blanks and an extension after ";" if any.
// Mended: anything else (an empty line, a sign, "0x", a stray character) read as the digits
// it started with, and none read as 0, the last chunk; so a size that ran into the next size
// line ended the body early and a cut or shifted body was delivered as a whole one. Such a
// line is refused now (negative result).
long long chunkSize(const std::string& line, bool& tooLarge)
{
    size_t i = 0;
    long long value = 0;
    for (; i < line.size() && std::isxdigit(static_cast<unsigned char>(line[i])); ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(line[i])));
        value = value * 16 + (c <= '9' ? c - '0' : c - 'a' + 10);
        if (value > WebServiceConnection::MaxBodyBytes) {
            tooLarge = true;
            return 0;
        }
    }
    if (i == 0)
        return -1;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    if (i < line.size() && line[i] != ';')
        return -1;
    return value;
}

// One line of a chunked body up to its CR LF, which is consumed; `what` names the line in errors.
// Mended: a size line was read up to a CR only, so a line ended by a bare LF ran on into the
// chunk after it: the request waited for a CR until the server closed ("ended before the whole
// body arrived", though it all had) or until the deadline. A LF without the CR before it, or a
// CR without the LF after it, is refused as soon as it arrives.
std::string chunkLine(ResponseReader& reader, const char* what, size_t room)
{
    std::string line;
    for (char c = reader.byte(); c != '\r'; c = reader.byte()) {
        if (c == '\n')
            throw Exception(std::string(what) + " from server '" + reader.host() + "' ended without CR LF");
        // Mended: a size line longer than its 127-character room overran it.
        if (line.size() >= room)
            throw Exception(std::string(what) + " from server '" + reader.host() + "' exceeds " +
                            std::to_string(room) + " characters");
        line += c;
    }
    if (reader.byte() != '\n')
        throw Exception(std::string(what) + " from server '" + reader.host() + "' ended without CR LF");
    return line;
}

void readChunked(ResponseReader& reader, ZylEngine::Base::Stream& output)
{
    long long total = 0;
    for (;;) {
        const std::string line = chunkLine(reader, "Chunk size line", 127);
        bool tooLarge = false;
        const long long size = chunkSize(line, tooLarge);
        if (tooLarge || total + size > WebServiceConnection::MaxBodyBytes)
            throw Exception("Chunked body from server '" + reader.host() + "' exceeds " +
                            std::to_string(WebServiceConnection::MaxBodyBytes) + " bytes");
        if (size < 0)
            throw Exception("Chunk size line from server '" + reader.host() + "' is not a hexadecimal size");
        if (size == 0)
            break;
        reader.copyBody(output, size);
        total += size;
        // Mended: the two bytes after a chunk were dropped unseen, so a size smaller than the
        // chunk made the rest of it read as the next size line, which most often read as the
        // last chunk: a cut body reported as a whole one. They must be the CR LF.
        // Mended: a bare LF there waited for a second byte, until the deadline when the server
        // held the connection open; it is refused at once.
        const char cr = reader.byte();
        if (cr == '\n')
            throw Exception("Chunk from server '" + reader.host() + "' ended without CR LF");
        if (cr != '\r')
            throw Exception("Chunk from server '" + reader.host() + "' does not end where its size says");
        if (reader.byte() != '\n')
            throw Exception("Chunk from server '" + reader.host() + "' ended without CR LF");
    }
    // Mended: the trailer after the last chunk went unread, so the end of the body was never
    // seen. Its field lines and the empty line that ends it must each end with CR LF.
    size_t trailer = 0;
    for (;;) {
        const std::string line = chunkLine(reader, "Chunk trailer line", WebServiceConnection::MaxHeadBytes);
        if (line.empty())
            break;
        trailer += line.size() + 2;
        if (trailer > WebServiceConnection::MaxHeadBytes)
            throw Exception("Chunk trailer from server '" + reader.host() + "' exceeds " +
                            std::to_string(WebServiceConnection::MaxHeadBytes) + " bytes");
    }
    output.seek(0);
}

long long contentLength(const std::string& text, const std::string& host)
{
    const std::string trimmed = ZylEngine::Tools::TrimString(text, " \t");
    bool digits = !trimmed.empty();
    for (char c : trimmed)
        digits = digits && c >= '0' && c <= '9';
    // Mended: a negative, non-numeric or huge length went unchecked into the body buffer's size.
    if (!digits)
        throw Exception("Invalid Content-Length '" + text + "' from server '" + host + "'");
    // Mended: a well-formed length above the cap (or of more than 18 digits) was called invalid;
    // it is a length this client will not take, and the error says so.
    long long value = 0;
    for (char c : trimmed) {
        value = value * 10 + (c - '0');
        if (value > WebServiceConnection::MaxBodyBytes)
            throw Exception("Content-Length '" + text + "' from server '" + host + "' exceeds " +
                            std::to_string(WebServiceConnection::MaxBodyBytes) + " bytes");
    }
    return value;
}

// Every value of one field in a response head, joined as one list ("a, b"): the parsed head
// keeps only the last line of a name, and a coding named on an earlier line counts all the same.
// The head was read by readHead, so each of its lines ends with CR LF and no name holds a blank.
std::string allValues(const std::string& head, const std::string& name)
{
    std::string values;
    const ZylEngine::Tools::StringList lines = ZylEngine::Tools::SplitString(head, "\r\n", false, true, false);
    for (size_t i = 1; i < lines.size(); ++i) { // after the status line
        const size_t colon = lines[i].find(':');
        if (colon == std::string::npos ||
            ZylEngine::Tools::LowerString(ZylEngine::Tools::TrimString(lines[i].substr(0, colon), " \t")) != name)
            continue;
        const std::string value = ZylEngine::Tools::TrimString(lines[i].substr(colon + 1), " \t");
        values += (values.empty() ? "" : ", ") + value;
    }
    return values;
}

// Whether the body comes in chunks, by the answer's Transfer-Encoding: its codings in the order
// the server applied them, named in any case. Only chunked is undone here, and it can only be
// the last; "identity" is no coding at all.
// Mended: only the exact text "chunked" was read as chunks. "Chunked", "CHUNKED" or "gzip,
// chunked" were read by the length, or to the connection's end, and the raw chunk lines came
// back as the body (or the request waited out its deadline on a connection the server kept
// open). A list with any other coding is refused now instead of delivered still encoded.
bool chunkedBody(const std::string& text, const std::string& host)
{
    bool chunked = false;
    for (const std::string& item : ZylEngine::Tools::SplitString(text, ",", false, false, false)) {
        const std::string coding = ZylEngine::Tools::LowerString(ZylEngine::Tools::TrimString(item, " \t"));
        if (coding.empty() || coding == "identity")
            continue;
        if (coding != "chunked" || chunked)
            throw Exception("Unsupported Transfer-Encoding '" + text + "' from server '" + host + "'");
        chunked = true;
    }
    return chunked;
}

struct Target {
    std::string host;     // the address's host token as written, with its port when it has one
    std::string hostName; // the host alone, for the connection
    int port = 0;         // the address's own port, 0 when it names none
    std::string path;
    bool secure = false;  // "https://": TLS, port 443 unless the address names one
};

// The address without its query, for error texts: a query may carry a token.
std::string withoutQuery(const std::string& url)
{
    return url.substr(0, url.find('?'));
}

// An address may name its port ("http://127.0.0.1:8421/api.php"); that port wins over the
// caller's, which the program passes as 80 for every request.
Target splitURL(const std::string& url)
{
    std::string rest = url;
    bool secure = false;
    if (rest.compare(0, 7, "http://") == 0) {
        rest = rest.substr(7);
    } else if (rest.compare(0, 8, "https://") == 0) {
        rest = rest.substr(8);
        secure = true;
    }
    const ZylEngine::Tools::StringList parts = ZylEngine::Tools::SplitString(rest, "/", true, true, false);
    // Mended: the error named the whole address, query and link token included.
    if (parts.empty() || parts[0].empty())
        throw Exception("Invalid URL '" + withoutQuery(url) + "'");
    Target target{parts[0], parts[0], 0, parts.size() > 1 ? "/" + parts[1] : "/", secure};
    const size_t colon = target.host.find(':');
    if (colon != std::string::npos) {
        const std::string digits = target.host.substr(colon + 1);
        bool valid = colon > 0 && !digits.empty() && digits.size() <= 5;
        for (char c : digits)
            valid = valid && c >= '0' && c <= '9';
        const int port = valid ? std::stoi(digits) : 0;
        if (port < 1 || port > 65535)
            throw Exception("Invalid URL '" + withoutQuery(url) + "'");
        target.hostName = target.host.substr(0, colon);
        target.port = port;
    }
    return target;
}

HTTPResponseHeader readFrom(ByteSource& source, const std::string& host, ZylEngine::Base::Stream& output);

HTTPResponseHeader request(ZylEngine::Base::Stream& output, const std::string& url, HTTPMethod method,
                           const WebServiceConnection::Fields& fields, const WebServiceConnection::Files& files,
                           int port)
{
    const Target target = splitURL(url);
    HTTPRequestHeader header;
    header.setVersion(HTTPVersion::Version11);
    header.setMethod(method);
    header.setValue("Host", target.host);
    header.setURL(target.path);
    for (const auto& [name, value] : fields)
        header.setPostVar(name, value);
    for (const auto& [name, buffer] : files)
        header.setFile(name, buffer.get());
    const std::string text = header.build(); // refuses line breaks before anything is sent

    // Mended: a server that stayed connected without answering held the caller for ever; the
    // whole request now has one deadline over connect, handshake, send and every read, and is
    // broken off at once when the program shuts down.
    Detail::WebTransport transport(target.host, NetPlatform::monotonicSeconds() + WebServiceConnection::getTimeout());
    transport.connect(target.hostName, target.port != 0 ? target.port : target.secure ? 443 : port);
    if (target.secure)
        transport.startTLS(target.hostName);
    // A peer that stops taking the request may still have answered (a refusal, say): that
    // answer, or the lack of one, is what the request gives.
    transport.writeAll(text);
    TransportSource source(transport);
    return readFrom(source, target.host, output);
}

std::string bodyText(ZylEngine::IO::MemoryStream& stream)
{
    std::string text(static_cast<size_t>(stream.getSize()), '\0');
    if (!text.empty())
        stream.readData(text.data(), static_cast<long>(text.size()));
    return text;
}

} // namespace

HTTPResponseHeader WebServiceConnection::readResponse(NetSocket& socket, const std::string& host,
                                                      ZylEngine::Base::Stream& output)
{
    if (socket.getDeadline() <= 0)
        socket.setDeadline(NetPlatform::monotonicSeconds() + getTimeout());
    SocketSource source(socket, host);
    // Mended: an answer refused part way left the socket open in the middle of it, where no
    // further read finds the start of anything; it is closed now, as a request's own
    // connection is.
    try {
        return readFrom(source, host, output);
    } catch (...) {
        socket.close();
        throw;
    }
}

namespace {

HTTPResponseHeader readFrom(ByteSource& source, const std::string& host, ZylEngine::Base::Stream& output)
{
    ResponseReader reader(source, host);
    const std::string head = reader.readHead();
    HTTPResponseHeader response;
    if (!response.parse(head))
        throw Exception("Invalid HTTP header from server");
    if (response.getCode() != 200)
        throw Exception("HTTP response error: " + std::to_string(response.getCode()) + " (" +
                        response.getDescription() + ")");
    // Mended: a chunked answer to a GET was read by its (absent) length and delivered empty.
    // The chunks frame the body; a Content-Length beside them is not used.
    if (chunkedBody(allValues(head, "transfer-encoding"), host)) {
        readChunked(reader, output);
        return response;
    }
    const std::string lengthText = response.getValue("Content-Length");
    if (lengthText.empty()) {
        // Mended: an answer with neither a length nor chunks was delivered empty; its body runs
        // to the connection's end. Only a 200 answer to a GET or a POST gets here, so a body
        // always follows the head (HEAD and the bodiless statuses never reach this).
        reader.copyToEnd(output);
    } else {
        // Mended: a body cut short was delivered as if complete; it now fails.
        reader.copyBody(output, contentLength(lengthText, host));
    }
    output.seek(0);
    return response;
}

} // namespace

void WebServiceConnection::setTimeout(double seconds)
{
    gTimeout.store(seconds);
}

double WebServiceConnection::getTimeout()
{
    return gTimeout.load();
}

void WebServiceConnection::setCAFile(const std::string& path)
{
    Detail::WebTransport::setCAFile(path);
}

std::string WebServiceConnection::getCAFile()
{
    return Detail::WebTransport::getCAFile();
}

void WebServiceConnection::getStream(ZylEngine::Base::Stream& output, const std::string& url, int port)
{
    request(output, url, HTTPMethod::Get, {}, {}, port);
}

void WebServiceConnection::postStream(ZylEngine::Base::Stream& output, const std::string& url, const Fields& fields,
                                      const Files& files, int port)
{
    request(output, url, HTTPMethod::Post, fields, files, port);
}

void WebServiceConnection::getXML(ZylEngine::IO::XMLParserCallback* callback, const std::string& url, int port)
{
    ZylEngine::IO::MemoryStream stream(0);
    getStream(stream, url, port);
    ZylEngine::IO::XMLParser parser(callback, bodyText(stream));
    parser.parse();
}

void WebServiceConnection::postXML(ZylEngine::IO::XMLParserCallback* callback, const std::string& url,
                                   const Fields& fields, const Files& files, int port)
{
    ZylEngine::IO::MemoryStream stream(0);
    postStream(stream, url, fields, files, port);
    ZylEngine::IO::XMLParser parser(callback, bodyText(stream));
    parser.parse();
}

void WebServiceConnection::getVars(ZylEngine::Tools::ValueMap& values, const std::string& url, int port)
{
    ZylEngine::IO::MemoryStream stream(0);
    getStream(stream, url, port);
    // Mended: server JSON could create engine objects by class name; it is read as plain values.
    ZylEngine::Tools::readValueMapFromJSON(bodyText(stream), values, false, false, false);
}

void WebServiceConnection::postVars(ZylEngine::Tools::ValueMap& values, const std::string& url, const Fields& fields,
                                    const Files& files, int port)
{
    ZylEngine::IO::MemoryStream stream(0);
    const HTTPResponseHeader response = request(stream, url, HTTPMethod::Post, fields, files, port);
    // Mended: the whole answer (account data, tokens) went into the log; only its size goes now.
    Detail::netLog("HTTP POST Request Returned: " + std::to_string(response.getCode()) + " (" +
                       response.getDescription() + "), " + std::to_string(stream.getSize()) + " bytes",
                   ZylEngine::Services::Event);
    ZylEngine::Tools::readValueMapFromJSON(bodyText(stream), values, false, false, false);
}

std::string WebServiceConnection::getURLSafeCharacters()
{
    return SafeCharacters;
}

std::string WebServiceConnection::urlEncode(const std::string& text)
{
    static const char* const hex = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        if (std::strchr(SafeCharacters, c) && c != 0)
            out += static_cast<char>(c);
        else if (c == ' ')
            out += '+';
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string WebServiceConnection::urlDecode(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+')
            out += ' ';
        else if (c == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                 std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else
            out += c;
    }
    return out;
}

} // namespace ZylNetworking
