#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <condition_variable>
#include <future>
#include <iterator>
#include <mutex>
#include <thread>

#include "support/NetTestSupport.h"
#include "support/TestCertificates.h"
#include "support/TlsFront.h"
#include "ZylEngine/Base/WaitCancellers.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Services/ThreadPool.h"
#include <fcntl.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include "../src/WebTransport.h"
#include "ZylNetworking/NetSocket.h"
#include "ZylNetworking/WebServiceConnection.h"

using namespace ZylNetworking;
using namespace NetTest;
using ZylEngine::Tools::ValueMap;

namespace {

std::string ok(const std::string& body, const std::string& type = "application/json")
{
    return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

std::string messageOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const ZylEngine::Exception& e) {
        return e.getMessage();
    }
    return "(no exception)";
}

struct ShortDeadline {
    ShortDeadline() { WebServiceConnection::setTimeout(1.0); }
    ~ShortDeadline() { WebServiceConnection::setTimeout(30.0); }
};

// The scripted stand-in, reached over "http://" or over "https://" through a TLS front that
// shows the test authority's certificate for 127.0.0.1.
class Site {
public:
    Site(HttpStandIn::Script script, bool secure, const TestCertificates& certificates) : mServer(std::move(script))
    {
        if (secure)
            mFront = std::make_unique<TlsFront>(certificates.path("server.pem"), certificates.path("server.key"),
                                                mServer.port());
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(mFront ? mFront->port() : mServer.port()); }
    std::string url(const std::string& path) const { return (mFront ? "https://" : "http://") + host() + path; }
    std::vector<HttpRequest> requests() const { return mServer.requests(); }

private:
    HttpStandIn mServer;
    std::unique_ptr<TlsFront> mFront;
};

// The request tables, run once over "http://" and once over "https://": the same answers and
// the same errors.
class WebServiceOver : public ::testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite()
    {
        sCertificates = std::make_unique<TestCertificates>();
        WebServiceConnection::setCAFile(sCertificates->path("ca.pem"));
    }
    static void TearDownTestSuite()
    {
        WebServiceConnection::setCAFile("");
        sCertificates.reset();
    }
    void SetUp() override { ASSERT_TRUE(sCertificates->ok()) << sCertificates->path("openssl.log"); }

    Site site(HttpStandIn::Script script) const
    {
        return Site(std::move(script), std::string(GetParam()) == "https", *sCertificates);
    }

    static std::unique_ptr<TestCertificates> sCertificates;
};

std::unique_ptr<TestCertificates> WebServiceOver::sCertificates;

} // namespace

INSTANTIATE_TEST_SUITE_P(Schemes, WebServiceOver, ::testing::Values("http", "https"));

TEST_P(WebServiceOver, GetVarsSendsTheExactRequestAndFillsTheMap)
{
    const Site server = site(HttpStandIn::reply(ok("{\"a\": 1, \"name\": \"x\"}")));
    ValueMap values;
    values["kept"] = 7;
    WebServiceConnection::getVars(values, server.url("/api?a=1"), 80);
    EXPECT_EQ(values["a"].getAsInteger(), 1);
    EXPECT_EQ(values["name"].getAsString(), "x");
    EXPECT_EQ(values["kept"].getAsInteger(), 7);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].raw, "GET /api?a=1 HTTP/1.1\r\nhost: " + server.host() + "\r\n\r\n");
}

TEST(WebService, TargetsFromUrls)
{
    HttpStandIn server(HttpStandIn::reply(ok("")));
    ZylEngine::IO::MemoryStream out;
    WebServiceConnection::getStream(out, "127.0.0.1", server.port());
    EXPECT_EQ(out.getSize(), 0);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].raw, "GET / HTTP/1.1\r\nhost: 127.0.0.1\r\n\r\n");

    EXPECT_EQ(messageOf([&] { WebServiceConnection::getStream(out, "http:///", server.port()); }),
              "Invalid URL 'http:///'");
    // The scheme is matched in lower case only: "HTTP:" is then a host with an empty port.
    EXPECT_EQ(messageOf([&] { WebServiceConnection::getStream(out, "HTTP://127.0.0.1/x", server.port()); }),
              "Invalid URL 'HTTP://127.0.0.1/x'");
    EXPECT_EQ(messageOf([&] { WebServiceConnection::getStream(out, "http://127.0.0.1/a\r\nx: y", server.port()); })
                  .rfind("Invalid character in HTTP request target", 0),
              0u);
    EXPECT_EQ(server.requests().size(), 1u); // nothing was sent for the refused ones
}

// The program passes port 80 with every request; a port in the address wins over it.
TEST(WebService, PortInTheAddressWinsOverTheArgument)
{
    HttpStandIn server(HttpStandIn::reply(ok("{\"a\": 1}")));
    const std::string port = std::to_string(server.port());
    ValueMap values;
    WebServiceConnection::getVars(values, "http://127.0.0.1:" + port + "/api.php?q=1", 80);
    EXPECT_EQ(values["a"].getAsInteger(), 1);
    WebServiceConnection::getVars(values, "127.0.0.1:" + port, 80);
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[0].raw, "GET /api.php?q=1 HTTP/1.1\r\nhost: 127.0.0.1:" + port + "\r\n\r\n");
    EXPECT_EQ(server.requests()[1].raw, "GET / HTTP/1.1\r\nhost: 127.0.0.1:" + port + "\r\n\r\n");

    // Bad ports are refused before anything is sent, and the error leaves the query (where a
    // token may stand) out.
    ZylEngine::IO::MemoryStream out;
    for (const std::string address : {"http://127.0.0.1:/x?link-token=secret", "http://127.0.0.1:0/x?link-token=secret",
                                      "http://127.0.0.1:65536/x?link-token=secret",
                                      "http://127.0.0.1:80a/x?link-token=secret", "http://:80/x?link-token=secret",
                                      "http://127.0.0.1:-1/x?link-token=secret"}) {
        EXPECT_EQ(messageOf([&] { WebServiceConnection::getStream(out, address, server.port()); }),
                  "Invalid URL '" + address.substr(0, address.find('?')) + "'")
            << address;
    }
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST(WebService, DeadPortFailsToConnect)
{
    int port = 0;
    int dead = closedLoopbackPort(port); // nothing listens there
    ZylEngine::IO::MemoryStream out;
    EXPECT_EQ(messageOf([&] { WebServiceConnection::getStream(out, "http://127.0.0.1/", port); }),
              "Unable to open connection to 127.0.0.1");
    closeFd(dead);
}

TEST_P(WebServiceOver, StatusOtherThan200Throws)
{
    const Site server = site(HttpStandIn::reply("HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nno!"));
    ValueMap values;
    EXPECT_EQ(messageOf([&] { WebServiceConnection::getVars(values, server.url("/x"), 80); }),
              "HTTP response error: 404 (Not Found)");
    // No redirect is followed, least of all one from https:// to http://.
    const Site moved = site(HttpStandIn::reply("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1/x\r\n"
                                               "Content-Length: 0\r\n\r\n"));
    EXPECT_EQ(messageOf([&] { WebServiceConnection::getVars(values, moved.url("/x"), 80); }),
              "HTTP response error: 302 (Found)");
    EXPECT_EQ(moved.requests().size(), 1u);
}

// Chunked answers as curl reads them: the coding named in any case, last in its list, a length
// beside it unused; decoded for GET and POST, and an answer whose server keeps the connection
// open after the last chunk is not waited on.
TEST_P(WebServiceOver, ChunkedBodiesAreDecoded)
{
    ShortDeadline deadline;
    const std::string chunks = "10\r\n0123456789abcdef\r\n4;ext=1\r\nwxyz\r\n0\r\n\r\n";
    struct Case {
        const char* fields; // the head's lines after the status line
        bool hold;          // the server keeps the connection open after the answer
    };
    const Case cases[] = {
        {"Transfer-Encoding: chunked\r\n", false},
        {"Transfer-Encoding: Chunked\r\n", false},
        {"Transfer-Encoding: CHUNKED\r\nConnection: keep-alive\r\n", true},
        {"TRANSFER-ENCODING:  cHuNkEd \r\n", true},
        {"Transfer-Encoding: Chunked\r\nContent-Length: 4\r\n", false},
        {"Content-Length: 99\r\nTransfer-Encoding: chunked\r\nConnection: keep-alive\r\n", true},
        {"Transfer-Encoding: identity, chunked\r\n", true},
        {"Transfer-Encoding: chunked\r\n", true},
    };
    for (const Case& c : cases) {
        const std::string answer = "HTTP/1.1 200 OK\r\n" + std::string(c.fields) + "\r\n" + chunks;
        const Site server = site(c.hold ? HttpStandIn::replyAndHold(answer) : HttpStandIn::reply(answer));
        ZylEngine::IO::MemoryStream out;
        EXPECT_EQ(messageOf([&] { WebServiceConnection::getStream(out, server.url("/c"), 80); }), "(no exception)")
            << c.fields;
        EXPECT_EQ(out.getPosition(), 0) << c.fields;
        EXPECT_EQ(std::string(out.getData(), static_cast<size_t>(out.getSize())), "0123456789abcdefwxyz") << c.fields;

        ZylEngine::IO::MemoryStream posted;
        EXPECT_EQ(messageOf([&] { WebServiceConnection::postStream(posted, server.url("/c"), {{"a", "1"}}, {}, 80); }),
                  "(no exception)")
            << c.fields;
        EXPECT_EQ(std::string(posted.getData(), static_cast<size_t>(posted.getSize())), "0123456789abcdefwxyz")
            << c.fields;
    }
}

// An answer with neither a length nor chunks (nginx with chunked encoding off, openssl s_server
// -WWW): its body is every byte until the server ends the connection.
TEST_P(WebServiceOver, BodyWithoutLengthRunsToTheConnectionsEnd)
{
    std::string large;
    for (int i = 0; large.size() < 100000; ++i)
        large += std::to_string(i) + ",";
    for (const std::string& body : {std::string("{\"a\": 1, \"name\": \"x\"}"), std::string(), large}) {
        const Site server = site(HttpStandIn::reply("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n" + body));
        ZylEngine::IO::MemoryStream out;
        WebServiceConnection::getStream(out, server.url("/end"), 80);
        EXPECT_EQ(out.getPosition(), 0);
        EXPECT_EQ(std::string(out.getData(), static_cast<size_t>(out.getSize())), body) << body.size();
        ZylEngine::IO::MemoryStream posted;
        WebServiceConnection::postStream(posted, server.url("/end"), {{"a", "1"}}, {}, 80);
        EXPECT_EQ(std::string(posted.getData(), static_cast<size_t>(posted.getSize())), body) << body.size();
    }
    const Site json = site(HttpStandIn::reply("HTTP/1.0 200 OK\r\n\r\n{\"a\": 1, \"name\": \"x\"}"));
    ValueMap values;
    WebServiceConnection::getVars(values, json.url("/end"), 80);
    EXPECT_EQ(values["a"].getAsInteger(), 1);
    EXPECT_EQ(values["name"].getAsString(), "x");
}

// A body without length is held to the same cap as a chunked one.
TEST(WebService, BodyToTheEndStopsAtTheCap)
{
    HttpStandIn server([](int fd, const HttpRequest&) {
        sendAll(fd, "HTTP/1.1 200 OK\r\n\r\n");
        const std::string block(1 << 16, 'x');
        for (long long sent = 0; sent <= WebServiceConnection::MaxBodyBytes; sent += static_cast<long long>(block.size()))
            sendAll(fd, block); // stops at once when the client went away
    });
    ZylEngine::IO::MemoryStream out;
    EXPECT_EQ(messageOf([&] { WebServiceConnection::getStream(out, "http://127.0.0.1/", server.port()); }),
              "Body from server '127.0.0.1' exceeds 67108864 bytes");
}

// An answer refused once its head is read (a coding not undone here, a length over the cap)
// ends the connection at once, also one its server would keep open: the request is not held
// to its deadline, and a socket given to readResponse is closed, as what is left on it is the
// middle of an answer.
TEST(WebService, RefusedAnswersEndTheConnection)
{
    struct FiveSeconds {
        FiveSeconds() { WebServiceConnection::setTimeout(5.0); }
        ~FiveSeconds() { WebServiceConnection::setTimeout(30.0); }
    } deadline;
    const std::string answers[] = {
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\nConnection: keep-alive\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
        "HTTP/1.1 200 OK\r\nContent-Length: 67108865\r\nConnection: keep-alive\r\n\r\n{}",
    };
    const std::string refusals[] = {"Unsupported Transfer-Encoding 'gzip, chunked' from server '",
                                    "Content-Length '67108865' from server '"};
    for (size_t i = 0; i < std::size(answers); ++i) {
        std::promise<bool> ended;
        std::future<bool> endedFuture = ended.get_future();
        HttpStandIn server([&](int fd, const HttpRequest&) {
            sendAll(fd, answers[i]);
            ended.set_value(peerClosedWithin(fd, 20000));
        });
        ZylEngine::IO::MemoryStream out;
        const std::string host = "127.0.0.1:" + std::to_string(server.port());
        const std::string message = messageOf([&] { WebServiceConnection::getStream(out, "http://" + host + "/", 80); });
        EXPECT_EQ(message.rfind(refusals[i] + host + "'", 0), 0u) << message;
        EXPECT_TRUE(endedFuture.get()) << answers[i];
        EXPECT_EQ(out.getSize(), 0) << answers[i];

        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        ASSERT_EQ(::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK), 0); // as NetSocket's own are
        sendAll(fds[1], answers[i]);
        NetSocket socket(fds[0], "peer");
        socket.setDeadline(NetPlatform::monotonicSeconds() + 5.0);
        ZylEngine::IO::MemoryStream body;
        const std::string read = messageOf([&] { WebServiceConnection::readResponse(socket, "peer", body); });
        EXPECT_EQ(read.rfind(refusals[i] + "peer'", 0), 0u) << read;
        EXPECT_FALSE(socket.isOpen()) << answers[i];
        EXPECT_TRUE(peerClosedWithin(fds[1], 20000)) << answers[i];
        closeFd(fds[1]);
    }
}

TEST_P(WebServiceOver, BadRepliesThrowWithinTheDeadline)
{
    ShortDeadline deadline;
    struct Case {
        const char* what;
        HttpStandIn::Script script;
        std::string messageStart;
    };
    const std::string endless = "HTTP/1.1 200 OK\r\n" + std::string(40000, 'x');
    const Case cases[] = {
        {"non-numeric length", HttpStandIn::reply("HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\n{}"),
         "Invalid Content-Length 'abc' from server '127.0.0.1'"},
        {"negative length", HttpStandIn::reply("HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n{}"),
         "Invalid Content-Length '-5'"},
        {"length over the cap", HttpStandIn::reply("HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n{}"),
         "Content-Length '99999999999' from server '127.0.0.1' exceeds 67108864 bytes"},
        {"length one over the cap", HttpStandIn::replyAndHold("HTTP/1.1 200 OK\r\nContent-Length: 67108865\r\n\r\n{}"),
         "Content-Length '67108865' from server '127.0.0.1' exceeds 67108864 bytes"},
        {"length of 30 digits",
         HttpStandIn::reply("HTTP/1.1 200 OK\r\nContent-Length: 123456789012345678901234567890\r\n\r\n{}"),
         "Content-Length '123456789012345678901234567890' from server '127.0.0.1' exceeds 67108864 bytes"},
        // Codings this client does not undo are refused, never delivered still encoded; chunked
        // is the last coding or the answer is not chunked at all.
        {"gzip under the chunks, held open",
         HttpStandIn::replyAndHold("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n"),
         "Unsupported Transfer-Encoding 'gzip, chunked' from server '127.0.0.1'"},
        {"gzip over the chunks",
         HttpStandIn::reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked, GZIP\r\n\r\n2\r\n{}\r\n0\r\n\r\n"),
         "Unsupported Transfer-Encoding 'Chunked, GZIP' from server '127.0.0.1'"},
        {"gzip alone, with a length",
         HttpStandIn::reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nContent-Length: 2\r\n\r\n{}"),
         "Unsupported Transfer-Encoding 'gzip' from server '127.0.0.1'"},
        {"gzip on a line of its own",
         HttpStandIn::replyAndHold("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\ntransfer-encoding: chunked\r\n\r\n"
                                   "2\r\n{}\r\n0\r\n\r\n"),
         "Unsupported Transfer-Encoding 'gzip, chunked' from server '127.0.0.1'"},
        {"chunked twice",
         HttpStandIn::replyAndHold("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, chunked\r\n\r\n"
                                   "7\r\n2\r\n{}\r\n\r\n0\r\n\r\n"),
         "Unsupported Transfer-Encoding 'chunked, chunked' from server '127.0.0.1'"},
        {"chunked with a parameter",
         HttpStandIn::reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked;q=1\r\n\r\n2\r\n{}\r\n0\r\n\r\n"),
         "Unsupported Transfer-Encoding 'chunked;q=1' from server '127.0.0.1'"},
        {"short body", HttpStandIn::reply("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{}"),
         "Connection to server '127.0.0.1' ended before the whole body arrived"},
        {"short body held open", HttpStandIn::replyAndHold("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{}"),
         "Timed out waiting for server '127.0.0.1'"},
        {"body to the end held open", HttpStandIn::replyAndHold("HTTP/1.1 200 OK\r\n\r\n{}"),
         "Timed out waiting for server '127.0.0.1'"},
        // A status without a body by definition is not read to the connection's end.
        {"no content held open", HttpStandIn::replyAndHold("HTTP/1.1 204 No Content\r\n\r\n"),
         "HTTP response error: 204 (No Content)"},
        {"head with LF only", HttpStandIn::reply("HTTP/1.1 200 OK\nContent-Length: 2\n\n{}"),
         "HTTP header line from server '127.0.0.1' ended without CR LF"},
        {"endless head", HttpStandIn::replyAndHold(endless), "HTTP header from server '127.0.0.1' exceeds 32768 bytes"},
        {"silence", HttpStandIn::replyAndHold(""), "Timed out waiting for server '127.0.0.1'"},
        {"closed at once", HttpStandIn::reply(""), "Socket error while reading HTTP header from server '127.0.0.1'"},
        {"chunk line too long",
         HttpStandIn::reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(200, '1')),
         "Chunk size line from server '127.0.0.1' exceeds 127 characters"},
        {"chunked body cut short",
         HttpStandIn::reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel"),
         "Connection to server '127.0.0.1' ended before the whole body arrived"},
        {"chunk size smaller than the chunk",
         HttpStandIn::reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7\r\n{\"a\":1}zz\r\n0\r\n\r\n"),
         "Chunk from server '127.0.0.1' does not end where its size says"},
        {"chunk size larger than the chunk",
         HttpStandIn::reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\n{}\r\n0\r\n\r\n"),
         "Chunk from server '127.0.0.1' does not end where its size says"},
        // A size that runs into the next size line leaves an empty line where a size belongs.
        {"chunk size running into the next size line",
         HttpStandIn::reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n8\r\nhello\r\n0\r\n\r\n"),
         "Chunk size line from server '127.0.0.1' is not a hexadecimal size"},
        {"chunk size not hexadecimal",
         HttpStandIn::reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\nzz\r\n0\r\n\r\n"),
         "Chunk size line from server '127.0.0.1' is not a hexadecimal size"},
        {"chunk size with a sign",
         HttpStandIn::reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n-2\r\n{}\r\n0\r\n\r\n"),
         "Chunk size line from server '127.0.0.1' is not a hexadecimal size"},
        {"chunk size with trailing text",
         HttpStandIn::reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2x\r\n{}\r\n0\r\n\r\n"),
         "Chunk size line from server '127.0.0.1' is not a hexadecimal size"},
        {"chunk over the cap",
         HttpStandIn::reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7fffffff\r\n"),
         "Chunked body from server '127.0.0.1' exceeds"},
        {"not JSON", HttpStandIn::reply(ok("<html/>")), "Error parsing JSON"},
    };
    for (const Case& c : cases) {
        const Site server = site(c.script);
        ValueMap values;
        const auto start = std::chrono::steady_clock::now();
        const std::string message = messageOf([&] { WebServiceConnection::getVars(values, server.url("/bad"), 80); });
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::string expected = c.messageStart;
        if (const size_t at = expected.find("'127.0.0.1'"); at != std::string::npos)
            expected.replace(at, 11, "'" + server.host() + "'");
        EXPECT_EQ(message.rfind(expected, 0), 0u) << c.what << ": " << message;
        EXPECT_LT(seconds, 2.5) << c.what;
        EXPECT_TRUE(values.empty()) << c.what;
    }
}

// Every line of a head and of a chunked body ends with CR LF. A line ended by a bare LF (or a
// CR without its LF) is refused as soon as it arrives, saying so, whether the server closes or
// holds the connection open: never at the request's deadline, and never as a network fault or
// a body cut short. So is a head field whose name a blank follows or precedes, which other
// clients read as another field (or as part of the line before): each of these answers would
// otherwise be framed one way here and another way there. The deadline is 15 s (below the 20 s
// the stand-in holds a connection); a refusal must come within 5 s, which the loopback request,
// TLS handshake included, keeps on a busy machine with a wide margin.
TEST_P(WebServiceOver, LinesEndedWithoutCrLfAreRefusedAtOnce)
{
    struct FifteenSeconds {
        FifteenSeconds() { WebServiceConnection::setTimeout(15.0); }
        ~FifteenSeconds() { WebServiceConnection::setTimeout(30.0); }
    } deadline;
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    struct Case {
        const char* what;
        std::string answer;
        std::string messageStart;
        std::string messageEnd = " ended without CR LF";
    };
    const std::string blankInName = " has a blank in its field name";
    const Case cases[] = {
        {"head", "HTTP/1.1 200 OK\nContent-Length: 2\n\n{}", "HTTP header line from server '127.0.0.1'"},
        {"status line with a CR alone", "HTTP/1.1 200 OK\rTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
         "HTTP header line from server '127.0.0.1'"},
        {"field with a CR alone", "HTTP/1.1 200 OK\r\nContent-Length: 2\rX-Pad: 1\r\n\r\n{}",
         "HTTP header line from server '127.0.0.1'"},
        {"head's end with a CR alone", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r{}",
         "HTTP header line from server '127.0.0.1'"},
        {"blank before a field's colon", "HTTP/1.1 200 OK\r\nTransfer-Encoding : chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
         "HTTP header line from server '127.0.0.1'", blankInName},
        {"tab before a field's colon", "HTTP/1.1 200 OK\r\nContent-Length\t: 2\r\n\r\n{}",
         "HTTP header line from server '127.0.0.1'", blankInName},
        {"field line starting with a blank", "HTTP/1.1 200 OK\r\nX-Pad: 1\r\n Transfer-Encoding: chunked\r\n\r\n{}",
         "HTTP header line from server '127.0.0.1'", blankInName},
        {"one field of the head", "HTTP/1.1 200 OK\r\nContent-Length: 2\n\r\n{}",
         "HTTP header line from server '127.0.0.1'"},
        {"size lines", chunked + "2\n{}\n0\n\n", "Chunk size line from server '127.0.0.1'"},
        {"last size line", chunked + "2\r\n{}\r\n0\n\n", "Chunk size line from server '127.0.0.1'"},
        {"size line with a CR alone", chunked + "2\r{}\r\n0\r\n\r\n", "Chunk size line from server '127.0.0.1'"},
        {"chunk data", chunked + "2\r\n{}\n", "Chunk from server '127.0.0.1'"},
        {"chunk data, then more", chunked + "2\r\n{}\n0\r\n\r\n", "Chunk from server '127.0.0.1'"},
        {"trailer field", chunked + "2\r\n{}\r\n0\r\nX-Sum: 1\n\r\n", "Chunk trailer line from server '127.0.0.1'"},
        {"trailer's end", chunked + "2\r\n{}\r\n0\r\n\n", "Chunk trailer line from server '127.0.0.1'"},
    };
    for (const Case& c : cases)
        for (const bool hold : {true, false}) {
            const Site server = site(hold ? HttpStandIn::replyAndHold(c.answer) : HttpStandIn::reply(c.answer));
            ZylEngine::IO::MemoryStream out;
            const auto start = std::chrono::steady_clock::now();
            const std::string message = messageOf([&] { WebServiceConnection::getStream(out, server.url("/lf"), 80); });
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::string expected = c.messageStart + c.messageEnd;
            expected.replace(expected.find("'127.0.0.1'"), 11, "'" + server.host() + "'");
            EXPECT_EQ(message, expected) << c.what << (hold ? ", held open" : "");
            EXPECT_LT(seconds, 5.0) << c.what << (hold ? ", held open" : "");
        }

    // Trailer fields that end with CR LF are read and left; blanks after a field's colon, in its
    // value and after it are no fault.
    for (const std::string& answer :
         {chunked + "2\r\n{}\r\n0\r\nX-Sum: 1\r\nX-B: 2\r\n\r\n",
          std::string("HTTP/1.1 200 OK\r\nContent-Length:\t2 \r\nX-Note:  a b\t\r\n\r\n{}")}) {
        const Site server = site(HttpStandIn::replyAndHold(answer));
        ZylEngine::IO::MemoryStream out;
        EXPECT_EQ(messageOf([&] { WebServiceConnection::getStream(out, server.url("/lf"), 80); }), "(no exception)");
        EXPECT_EQ(std::string(out.getData(), static_cast<size_t>(out.getSize())), "{}");
    }
}

TEST_P(WebServiceOver, PostVarsCarriesFieldsAndFilePartsIntact)
{
    TestCore env;
    const Site server = site(HttpStandIn::reply(ok("{\"token\": \"secret-token\"}")));
    ZylEngine::Tools::RefPointer<ZylEngine::Tools::Buffer> file(new ZylEngine::Tools::Buffer);
    const std::string fileBytes("PNG\r\n\0\x01\xff end", 12);
    file->setCopy(reinterpret_cast<const unsigned char*>(fileBytes.data()), 12);
    ValueMap values;
    WebServiceConnection::postVars(values, server.url("/upload"), {{"a", "1"}, {"x&y", "1 2"}}, {{"picture", file}},
                                   80);
    EXPECT_EQ(values["token"].getAsString(), "secret-token");

    const std::vector<HttpRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const HttpRequest& request = requests[0];
    EXPECT_EQ(request.head.rfind("POST /upload HTTP/1.1\r\n", 0), 0u);
    EXPECT_EQ(std::stoul(request.headers.at("content-length")), request.body.size());
    EXPECT_EQ(request.parts.at("a"), "1");
    EXPECT_EQ(request.parts.at("x&y"), "1 2");
    EXPECT_EQ(request.parts.at("picture"), fileBytes);
    EXPECT_EQ(request.parts.count("--closed--"), 1u);

    // The log names status and size, never the answer itself.
    EXPECT_TRUE(env.lines->contains("HTTP POST Request Returned: 200 (OK), 25 bytes"));
    EXPECT_FALSE(env.lines->contains("secret-token"));
}

TEST_P(WebServiceOver, PostWithFieldsOnlyIsUrlEncoded)
{
    const Site server = site(HttpStandIn::reply(ok("{}")));
    ValueMap values;
    WebServiceConnection::postVars(values, server.url("/f"), {{"a", "1"}, {"x&y", "1 2"}}, {}, 80);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].body, "a=1&x%26y=1+2&");
    EXPECT_EQ(server.requests()[0].headers.at("content-type"), "application/x-www-form-urlencoded");
}

namespace {

// A web request on a pool worker; what it ended with, announced once it ended.
class RequestTask : public ZylEngine::Base::Task {
public:
    explicit RequestTask(std::string url) : mUrl(std::move(url)) {}
    void run() override
    {
        std::string message = messageOf([&] {
            ZylEngine::IO::MemoryStream out;
            WebServiceConnection::getStream(out, mUrl, 80);
        });
        std::lock_guard<std::mutex> lock(mMutex);
        mMessage = std::move(message);
        mEnded = true;
        mChanged.notify_all();
    }
    // The message once the task ended; "(still running)" when it did not within the time.
    std::string endedWith(std::chrono::seconds limit)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, limit, [&] { return mEnded; }) ? mMessage : "(still running)";
    }

private:
    std::string mUrl;
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mEnded = false;
    std::string mMessage;
};

struct LongDeadline {
    LongDeadline() { WebServiceConnection::setTimeout(120.0); }
    ~LongDeadline() { WebServiceConnection::setTimeout(30.0); }
};

} // namespace

// A site that takes the request and never answers: shutting the program down breaks the
// request off, instead of waiting for its deadline, and a request that starts while the
// program shuts down fails at once.
TEST_P(WebServiceOver, ShutdownBreaksOffRequestsInFlight)
{
    LongDeadline deadline;
    const Site server = site(HttpStandIn::replyAndHold(""));
    TestCore env;
    ZylEngine::Tools::RefPointer<ZylEngine::Services::ThreadPool> pool(new ZylEngine::Services::ThreadPool(2));
    env.core->addService("ThreadPool", pool);
    ZylEngine::Tools::RefPointer<RequestTask> task(new RequestTask(server.url("/stuck")));
    pool->addTask(task, ZylEngine::Base::TaskPriorityAverage);

    // The request arrived whole: the worker now waits for the answer.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (server.requests().empty() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].head, "GET /stuck HTTP/1.1\r\nhost: " + server.host() + "\r\n\r\n");
    EXPECT_EQ(task->endedWith(std::chrono::seconds(0)), "(still running)");

    const auto start = std::chrono::steady_clock::now();
    env.core->shutdown();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string brokenOff =
        "Request to server '" + server.host() + "' was broken off: the program is shutting down";
    EXPECT_EQ(task->endedWith(std::chrono::seconds(0)), brokenOff);
    EXPECT_LT(seconds, 60.0); // far below the request's own deadline of 120 s

    // Once the core has begun to stop, a new request does not wait at all.
    EXPECT_TRUE(ZylEngine::Base::WaitCancellers::getCancelling());
    ZylEngine::IO::MemoryStream out;
    EXPECT_EQ(messageOf([&] { WebServiceConnection::getStream(out, server.url("/stuck"), 80); }), brokenOff);
}

// Connections whose server cannot be trusted end before a byte of the request is sent: the
// request fails with the host and the reason, in its error and in the log, and the token in
// its address appears in neither.
TEST(WebServiceTLS, UntrustedServersAreRefusedBeforeTheRequest)
{
    TestCertificates certificates;
    ASSERT_TRUE(certificates.ok()) << certificates.path("openssl.log");
    struct Case {
        const char* what;
        const char* certificate;
        const char* host;
        int onlyVersion;
        const char* authorities; // the extra authorities' file, "" for none
        const char* reason;
    };
    const Case cases[] = {
        {"self-signed", "self-signed.pem", "127.0.0.1", 0, "ca.pem", "self-signed certificate"},
        {"authority not given", "server.pem", "127.0.0.1", 0, "", "unable to get local issuer certificate"},
        // Only a root authority is an anchor: no partial chains.
        {"the server's own certificate as the authority", "server.pem", "127.0.0.1", 0, "server.pem",
         "unable to get local issuer certificate"},
        {"another address", "other-host.pem", "127.0.0.1", 0, "ca.pem", "IP address mismatch"},
        {"another host name", "other-host.pem", "localhost", 0, "ca.pem", "hostname mismatch"},
        {"expired", "expired.pem", "127.0.0.1", 0, "ca.pem", "certificate has expired"},
        {"TLS 1.0 only", "server.pem", "127.0.0.1", TLS1_VERSION, "ca.pem", "tlsv1 alert protocol version"},
        {"TLS 1.1 only", "server.pem", "127.0.0.1", TLS1_1_VERSION, "ca.pem", "tlsv1 alert protocol version"},
    };
    for (const Case& c : cases) {
        TestCore env;
        WebServiceConnection::setCAFile(*c.authorities ? certificates.path(c.authorities) : "");
        HttpStandIn server(HttpStandIn::reply(ok("{\"a\": 1}")));
        TlsFront front(certificates.path(c.certificate), certificates.path("server.key"), server.port(), c.onlyVersion);
        ASSERT_TRUE(front.ready()) << c.what;
        const std::string host = std::string(c.host) + ":" + std::to_string(front.port());
        ValueMap values;
        const std::string message = messageOf([&] {
            WebServiceConnection::postVars(values, "https://" + host + "/api.php?link-token=secret-token",
                                           {{"name", "x"}}, {}, 80);
        });
        EXPECT_EQ(message, "Secure connection to server '" + host + "' failed: " + c.reason) << c.what;
        EXPECT_TRUE(env.lines->contains(message)) << c.what;
        EXPECT_FALSE(env.lines->contains("secret-token")) << c.what;
        EXPECT_TRUE(server.requests().empty()) << c.what;
        EXPECT_TRUE(values.empty()) << c.what;
    }
    WebServiceConnection::setCAFile("");
}

// The name checked is the one in the address: a certificate for "localhost" serves
// https://localhost, and the default port of https:// is 443, not the caller's.
TEST(WebServiceTLS, HostNamesAndTheDefaultPort)
{
    TestCertificates certificates;
    ASSERT_TRUE(certificates.ok()) << certificates.path("openssl.log");
    WebServiceConnection::setCAFile(certificates.path("ca.pem"));
    HttpStandIn server(HttpStandIn::reply(ok("{\"a\": 1}")));
    TlsFront front(certificates.path("server.pem"), certificates.path("server.key"), server.port());
    ValueMap values;
    WebServiceConnection::getVars(values, "https://localhost:" + std::to_string(front.port()) + "/x", 80);
    EXPECT_EQ(values["a"].getAsInteger(), 1);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].headers.at("host"), "localhost:" + std::to_string(front.port()));

    // Nothing listens on 443 here; the front's port passed as the argument is not used.
    ZylEngine::IO::MemoryStream out;
    EXPECT_EQ(messageOf([&] { WebServiceConnection::getStream(out, "https://127.0.0.1/x", front.port()); }),
              "Unable to open connection to 127.0.0.1");
    WebServiceConnection::setCAFile("");
}

// A peer that takes the connection and never answers the handshake is dropped at the deadline.
TEST(WebServiceTLS, StalledHandshakeEndsAtTheDeadline)
{
    ShortDeadline deadline;
    int port = 0;
    int listener = listenLoopback(port);
    ZylEngine::IO::MemoryStream out;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(messageOf([&] { WebServiceConnection::getStream(out, "https://127.0.0.1:" + std::to_string(port), 80); }),
              "Timed out waiting for server '127.0.0.1:" + std::to_string(port) + "'");
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.5);
    closeFd(listener);
}

namespace {

// Ends the connection with a TCP reset when the script returns.
void resetOnClose(int fd)
{
    const linger now{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
}

} // namespace

// How a server ends its answer, read as curl reads it: a body without length ends with the
// connection, TLS's closing alert or not; a declared length cut short, a reset and a TLS alert
// after the handshake fail with their reason, in the error and in the log, and the token in
// the address appears in neither.
TEST(WebServiceTLS, EndingsOfTheConnection)
{
    TestCertificates certificates;
    ASSERT_TRUE(certificates.ok()) << certificates.path("openssl.log");
    WebServiceConnection::setCAFile(certificates.path("ca.pem"));
    using Ending = TlsFront::Ending;
    struct Case {
        const char* what;
        bool secure;
        TlsFront::Options front;
        HttpStandIn::Script script;
        std::string answer; // the body delivered, or the start of the error
    };
    const std::string toTheEnd = "HTTP/1.1 200 OK\r\n\r\n{\"a\": 1}";
    const Case cases[] = {
        {"body to the end, closing alert", true, {}, HttpStandIn::reply(toTheEnd), "{\"a\": 1}"},
        {"body to the end, no closing alert", true, {0, false, Ending::Cut}, HttpStandIn::reply(toTheEnd),
         "{\"a\": 1}"},
        {"length cut short, no closing alert", true, {0, false, Ending::Cut},
         HttpStandIn::reply("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{}"),
         "Connection to server '127.0.0.1' ended before the whole body arrived"},
        {"chunks cut short, no closing alert", true, {0, false, Ending::Cut},
         HttpStandIn::reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n"),
         "Connection to server '127.0.0.1' ended before the whole body arrived"},
        {"reset after the request", true, {0, false, Ending::Reset}, HttpStandIn::reply(""),
         "Connection to server '127.0.0.1' failed: Connection reset by peer"},
        {"reset after the request, plain", false, {}, [](int fd, const HttpRequest&) { resetOnClose(fd); },
         "Connection to server '127.0.0.1' failed: Connection reset by peer"},
        {"reset within the body, plain", false, {},
         [](int fd, const HttpRequest&) {
             sendAll(fd, "HTTP/1.1 200 OK\r\n\r\n{\"a\":");
             resetOnClose(fd);
         },
         "Connection to server '127.0.0.1' failed: Connection reset by peer"},
        {"certificate required after the handshake", true, {0, true, Ending::CloseNotify}, HttpStandIn::reply(toTheEnd),
         "Secure connection to server '127.0.0.1' failed: tlsv13 alert certificate required"},
    };
    for (const Case& c : cases) {
        TestCore env;
        HttpStandIn server(c.script);
        std::unique_ptr<TlsFront> front;
        if (c.secure)
            front = std::make_unique<TlsFront>(certificates.path("server.pem"), certificates.path("server.key"),
                                               server.port(), c.front);
        const std::string host = "127.0.0.1:" + std::to_string(front ? front->port() : server.port());
        ZylEngine::IO::MemoryStream out;
        const std::string message = messageOf([&] {
            WebServiceConnection::getStream(out, (c.secure ? "https://" : "http://") + host + "/a?link-token=secret-token",
                                            80);
        });
        std::string expected = c.answer;
        if (const size_t at = expected.find("'127.0.0.1'"); at != std::string::npos) {
            expected.replace(at, 11, "'" + host + "'");
            EXPECT_EQ(message, expected) << c.what;
            if (message.find("failed") != std::string::npos) {
                EXPECT_TRUE(env.lines->contains(message)) << c.what;
            }
        } else {
            EXPECT_EQ(message, "(no exception)") << c.what;
            EXPECT_EQ(std::string(out.getData(), static_cast<size_t>(out.getSize())), expected) << c.what;
        }
        EXPECT_FALSE(env.lines->contains("secret-token")) << c.what;
    }
    WebServiceConnection::setCAFile("");
}

// A server that resets the connection in the handshake is named as such, not as a cut handshake.
TEST(WebServiceTLS, ResetDuringTheHandshakeIsNamed)
{
    TestCore env;
    int port = 0;
    int listener = listenLoopback(port);
    std::thread server([&] {
        int peer = acceptWithin(listener, 20000);
        receiveFor(peer, 20000, 10); // part of the client's hello
        resetOnClose(peer);
        closeFd(peer);
    });
    ZylEngine::IO::MemoryStream out;
    const std::string host = "127.0.0.1:" + std::to_string(port);
    const std::string message = messageOf([&] { WebServiceConnection::getStream(out, "https://" + host + "/", 80); });
    server.join();
    closeFd(listener);
    EXPECT_EQ(message, "Secure connection to server '" + host + "' failed: Connection reset by peer");
    EXPECT_TRUE(env.lines->contains(message));
}

// The names a certificate serves, checked as curl checks them: a wildcard stands for a whole
// leftmost label only, and a name written with its final dot is the same name (asked for and
// checked without the dot). The names do not resolve here, so the connection goes to the
// loopback address and the name is given to TLS alone.
TEST(WebServiceTLS, NamesAsCurlChecksThem)
{
    TestCertificates certificates;
    ASSERT_TRUE(certificates.ok()) << certificates.path("openssl.log");
    WebServiceConnection::setCAFile(certificates.path("ca.pem"));
    HttpStandIn server(HttpStandIn::reply(ok("{}")));
    TlsFront front(certificates.path("names.pem"), certificates.path("server.key"), server.port());
    struct Case {
        const char* name;
        const char* asked; // the name the server is asked for
        const char* refusal;
    };
    const Case cases[] = {
        {"a.example.test", "a.example.test", ""},
        {"a.example.test.", "a.example.test", ""},
        {"A.Example.Test", "A.Example.Test", ""},
        {"b.wild.example.test", "b.wild.example.test", ""},
        {"b.wild.example.test.", "b.wild.example.test", ""},
        {"xa.example.test", "xa.example.test", "hostname mismatch"},
        {"x.example.test", "x.example.test", "hostname mismatch"},
        {"c.b.wild.example.test", "c.b.wild.example.test", "hostname mismatch"},
        {"wild.example.test", "wild.example.test", "hostname mismatch"},
    };
    for (const Case& c : cases) {
        TestCore env;
        const size_t before = front.serverNames().size();
        const std::string message = messageOf([&] {
            Detail::WebTransport transport(c.name, NetPlatform::monotonicSeconds() + 20.0);
            transport.connect("127.0.0.1", front.port());
            transport.startTLS(c.name);
        });
        EXPECT_EQ(message, *c.refusal ? "Secure connection to server '" + std::string(c.name) + "' failed: " + c.refusal
                                      : "(no exception)")
            << c.name;
        // The front records the name once its side of the handshake ended.
        const auto recorded = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (front.serverNames().size() == before && std::chrono::steady_clock::now() < recorded)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(front.serverNames().size(), before + 1) << c.name;
        EXPECT_EQ(front.serverNames().back(), c.asked) << c.name;
    }
    WebServiceConnection::setCAFile("");
}
