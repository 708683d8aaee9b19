#include <gtest/gtest.h>

#include <chrono>

#include "support/NetTestSupport.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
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

} // namespace

TEST(WebService, GetVarsSendsTheExactRequestAndFillsTheMap)
{
    HttpStandIn server(HttpStandIn::reply(ok("{\"a\": 1, \"name\": \"x\"}")));
    ValueMap values;
    values["kept"] = 7;
    WebServiceConnection::getVars(values, "http://127.0.0.1/api?a=1", server.port());
    EXPECT_EQ(values["a"].getAsInteger(), 1);
    EXPECT_EQ(values["name"].getAsString(), "x");
    EXPECT_EQ(values["kept"].getAsInteger(), 7);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].raw, "GET /api?a=1 HTTP/1.1\r\nhost: 127.0.0.1\r\n\r\n");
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
    int fd = listenLoopback(port);
    closeFd(fd); // nothing listens there any more
    ZylEngine::IO::MemoryStream out;
    EXPECT_EQ(messageOf([&] { WebServiceConnection::getStream(out, "http://127.0.0.1/", port); }),
              "Unable to open connection to 127.0.0.1");
}

TEST(WebService, StatusOtherThan200Throws)
{
    HttpStandIn server(HttpStandIn::reply("HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nno!"));
    ValueMap values;
    EXPECT_EQ(messageOf([&] { WebServiceConnection::getVars(values, "http://127.0.0.1/x", server.port()); }),
              "HTTP response error: 404 (Not Found)");
}

TEST(WebService, ChunkedBodyForGetAndPost)
{
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                "5\r\nhello\r\n3;ext=1\r\n123\r\n0\r\n\r\n";
    HttpStandIn server(HttpStandIn::reply(chunked));
    ZylEngine::IO::MemoryStream out;
    WebServiceConnection::getStream(out, "http://127.0.0.1/c", server.port());
    EXPECT_EQ(out.getSize(), 8);
    EXPECT_EQ(out.getPosition(), 0);
    EXPECT_EQ(std::string(out.getData(), 8), "hello123");

    ZylEngine::IO::MemoryStream posted;
    WebServiceConnection::postStream(posted, "http://127.0.0.1/c", {{"a", "1"}}, {}, server.port());
    EXPECT_EQ(std::string(posted.getData(), static_cast<size_t>(posted.getSize())), "hello123");
}

TEST(WebService, CapitalChunkedIsReadByLength)
{
    HttpStandIn server(
        HttpStandIn::reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\nContent-Length: 4\r\n\r\n1\r\na\r\n"));
    ZylEngine::IO::MemoryStream out;
    WebServiceConnection::getStream(out, "http://127.0.0.1/", server.port());
    EXPECT_EQ(std::string(out.getData(), static_cast<size_t>(out.getSize())), "1\r\na");
}

TEST(WebService, BadRepliesThrowWithinTheDeadline)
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
         "Invalid Content-Length '99999999999'"},
        {"short body", HttpStandIn::reply("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{}"),
         "Connection to server '127.0.0.1' ended before the whole body arrived"},
        {"short body held open", HttpStandIn::replyAndHold("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{}"),
         "Timed out waiting for server '127.0.0.1'"},
        {"head with LF only", HttpStandIn::reply("HTTP/1.1 200 OK\nContent-Length: 2\n\n{}"),
         "Socket error while reading HTTP header from server '127.0.0.1'"},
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
        HttpStandIn server(c.script);
        ValueMap values;
        const auto start = std::chrono::steady_clock::now();
        const std::string message =
            messageOf([&] { WebServiceConnection::getVars(values, "http://127.0.0.1/bad", server.port()); });
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(message.rfind(c.messageStart, 0), 0u) << c.what << ": " << message;
        EXPECT_LT(seconds, 2.5) << c.what;
        EXPECT_TRUE(values.empty()) << c.what;
    }
}

TEST(WebService, PostVarsCarriesFieldsAndFilePartsIntact)
{
    TestCore env;
    HttpStandIn server(HttpStandIn::reply(ok("{\"token\": \"secret-token\"}")));
    ZylEngine::Tools::RefPointer<ZylEngine::Tools::Buffer> file(new ZylEngine::Tools::Buffer);
    const std::string fileBytes("PNG\r\n\0\x01\xff end", 12);
    file->setCopy(reinterpret_cast<const unsigned char*>(fileBytes.data()), 12);
    ValueMap values;
    WebServiceConnection::postVars(values, "http://127.0.0.1/upload", {{"a", "1"}, {"x&y", "1 2"}},
                                   {{"picture", file}}, server.port());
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

TEST(WebService, PostWithFieldsOnlyIsUrlEncoded)
{
    HttpStandIn server(HttpStandIn::reply(ok("{}")));
    ValueMap values;
    WebServiceConnection::postVars(values, "http://127.0.0.1/f", {{"a", "1"}, {"x&y", "1 2"}}, {}, server.port());
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].body, "a=1&x%26y=1+2&");
    EXPECT_EQ(server.requests()[0].headers.at("content-type"), "application/x-www-form-urlencoded");
}
