/*
 * Checks how request and response heads turn into text and back. The building tests fill a header
 * through its setters and compare what build() returns byte for byte, so header order, body
 * framing and content-length are pinned. The parsing tests run tables of heads through parse(), on
 * a new object per row, and then read the getters, which also shows what remains after a refusal.
 * URL encoding and the words for methods and versions are checked on their own.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "ZylEngine/Exception.h"
#include "ZylNetworking/HTTPHeader.h"
#include "ZylNetworking/WebServiceConnection.h"

using namespace ZylNetworking;
using ZylEngine::Tools::Buffer;
using ZylEngine::Tools::RefPointer;

namespace {
const std::string Delimiter = std::string("--") + HTTPRequestHeader::Boundary;
}

TEST(HTTPRequestHeader, BuildsRequestLinesHeadersAndBodies)
{
    // A new request is a GET with an empty target at HTTP/1.0, hence the two blanks in a row.
    HTTPRequestHeader empty;
    EXPECT_EQ(empty.build(), "GET  HTTP/1.0\r\n\r\n");

    HTTPRequestHeader get;
    get.setVersion(HTTPVersion::Version11);
    get.setURL("/a?b=1");
    get.setValue("Host", "srv");
    EXPECT_EQ(get.build(), "GET /a?b=1 HTTP/1.1\r\nhost: srv\r\n\r\n");

    HTTPRequestHeader ordered;
    // Headers are written in the order of their lower-case names, not in the order they were set:
    // B goes in first but comes out behind a.
    ordered.setValue("B", "2");
    ordered.setValue("a", "1");
    EXPECT_EQ(ordered.build(), "GET  HTTP/1.0\r\na: 1\r\nb: 2\r\n\r\n");

    HTTPRequestHeader missing;
    // Asking a request for an absent header enters it with an empty value, so this read changes
    // what build() writes next.
    EXPECT_EQ(missing.getValue("X-Missing"), "");
    EXPECT_EQ(missing.build(), "GET  HTTP/1.0\r\nx-missing: \r\n\r\n");
}

TEST(HTTPRequestHeader, UrlEncodedFormEncodesItsFields)
{
    HTTPRequestHeader post;
    post.setMethod(HTTPMethod::Post);
    post.setURL("/f");
    post.setPostVar("x", "1");
    post.setPostVar("y", "2");
    // Each pair ends with an ampersand, the last one too, which makes the body x=1&y=2& 8 bytes
    // long. The CR LF behind it is not counted in content-length.
    EXPECT_EQ(post.build(), "POST /f HTTP/1.0\r\ncontent-type: application/x-www-form-urlencoded\r\n"
                            "content-length: 8\r\n\r\nx=1&y=2&\r\n");

    HTTPRequestHeader special;
    special.setPostVar("x&y", "1 2=3");
    const std::string text = special.build();
    // Names and values are encoded separately: & becomes %26 and = becomes %3d, while the =
    // between name and value stays plain. The method is still GET here, and the body is written
    // all the same.
    EXPECT_NE(text.find("\r\n\r\nx%26y=1+2%3d3&\r\n"), std::string::npos) << text;
}

TEST(HTTPRequestHeader, MultipartBodyWithClosingDelimiterAndExactLength)
{
    HTTPRequestHeader post;
    post.setMethod(HTTPMethod::Post);
    post.setPostVar("a", "1");
    RefPointer<Buffer> data(new Buffer);
    // CR LF and NUL in the middle show that the content is copied by its length of 5 and not cut
    // or changed at such bytes.
    const unsigned char bytes[] = {'x', '\r', '\n', 0, 'y'};
    data->setCopy(bytes, sizeof bytes);
    post.setFile("pic", data);
    const std::string text = post.build();

    // Fields come before files, and a file's part name doubles as its filename. The explicit
    // length 5 keeps the NUL, where a plain literal would end.
    const std::string body = Delimiter + "\r\n" + "Content-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n" +
                             Delimiter + "\r\n" +
                             "Content-Disposition: form-data; name=\"pic\"; filename=\"pic\"\r\n\r\n" +
                             std::string("x\r\n\0y", 5) + "\r\n" + Delimiter + "--\r\n";
    // The length runs through the closing delimiter and its CR LF; the last CR LF of the text
    // comes after the counted bytes.
    const std::string expected = "POST  HTTP/1.0\r\ncontent-type: multipart/form-data; boundary=\"" +
                                 std::string(HTTPRequestHeader::Boundary) + "\"\r\ncontent-length: " +
                                 std::to_string(body.size()) + "\r\n\r\n" + body + "\r\n";
    EXPECT_EQ(text, expected);
    EXPECT_EQ(Delimiter.size(), 59u);
}

TEST(HTTPRequestHeader, RefusesLineBreaksInTargetHeadersAndNames)
{
    struct Case {
        const char* what;
        void (*fill)(HTTPRequestHeader&);
    };
    const Case cases[] = {
        {"CR LF in target", [](HTTPRequestHeader& h) { h.setURL("/a\r\nX-Evil: 1"); }},
        {"LF in header value", [](HTTPRequestHeader& h) { h.setValue("Host", "a\nb"); }},
        {"NUL in header name", [](HTTPRequestHeader& h) { h.setValue(std::string("a\0b", 3), "1"); }},
        {"CR in part name",
         [](HTTPRequestHeader& h) {
             h.setFile("p\r", new Buffer(1));
         }},
        {"quote in field name of a multipart form",
         [](HTTPRequestHeader& h) {
             // The file turns the form into multipart, where a field name is written between
             // quotes and a quote inside it would end the name early.
             h.setFile("p", new Buffer(1));
             h.setPostVar("a\"b", "1");
         }},
    };
    for (const Case& c : cases) {
        HTTPRequestHeader header;
        c.fill(header);
        // The setters accept the bad text and build() refuses it. An exception from fill() would
        // fail the test, as it runs outside this check.
        EXPECT_THROW(header.build(), ZylEngine::Exception) << c.what;
    }
}

TEST(HTTPRequestHeader, FilesFieldsAndClear)
{
    HTTPRequestHeader header;
    // An absent file throws, while an absent field reads as empty.
    EXPECT_THROW(header.getFile("none"), std::out_of_range);
    EXPECT_EQ(header.getPostVar("absent"), "");
    RefPointer<Buffer> first(new Buffer(3));
    header.setFile("f", first);
    // One reference is held by first and one by the header; replacing the file under the same name
    // gives the latter back.
    EXPECT_EQ(first->getReferenceCount(), 2u);
    header.setFile("f", new Buffer(1));
    EXPECT_EQ(first->getReferenceCount(), 1u);
    header.setValue("k", "v");
    header.setPostVar("p", "q");
    header.setURL("/u");
    header.setMethod(HTTPMethod::Post);
    // clear() resets target and method but leaves headers and fields in place.
    header.clear();
    EXPECT_EQ(header.getURL(), "");
    EXPECT_EQ(header.getMethod(), HTTPMethod::Get);
    EXPECT_EQ(header.getValue("k"), "v");
    EXPECT_EQ(header.getPostVar("p"), "q");
}

TEST(HTTPRequestHeader, ParseTable)
{
    struct Case {
        std::string text;
        bool ok;
        HTTPMethod method;
        std::string url;
        HTTPVersion version;
        std::map<std::string, std::string> values;
    };
    // An unknown method or version word still parses, as Invalid, but a start line without a
    // version is refused and the defaults remain. The version is the whole rest of the line, so
    // "HTTP/1.0 extra" is Invalid. A line without a colon is skipped, a value is split off at the
    // first colon (a:80 stays whole), and the later of two equal names wins.
    const Case cases[] = {
        {"GET /index HTTP/1.1\r\nHost: a\r\nX-Y:  z \r\n\r\n", true, HTTPMethod::Get, "/index",
         HTTPVersion::Version11, {{"host", "a"}, {"x-y", "z"}}},
        {"GET /x", false, HTTPMethod::Get, "", HTTPVersion::Version10, {}},
        {"", false, HTTPMethod::Get, "", HTTPVersion::Version10, {}},
        {"PUT / HTTP/1.1\r\n\r\n", true, HTTPMethod::Invalid, "/", HTTPVersion::Version11, {}},
        {"POST /p HTTP/1.0 extra\r\nnocolon\r\nHost: a:80\r\n", true, HTTPMethod::Post, "/p", HTTPVersion::Invalid,
         {{"host", "a:80"}}},
        {"HEAD\t/h\tHTTP/1.0\r\nA: 1\r\nA: 2\r\n", true, HTTPMethod::Head, "/h", HTTPVersion::Version10, {{"a", "2"}}},
    };
    for (const Case& c : cases) {
        HTTPRequestHeader header;
        EXPECT_EQ(header.parse(c.text), c.ok) << c.text;
        EXPECT_EQ(header.getMethod(), c.method) << c.text;
        EXPECT_EQ(header.getURL(), c.url) << c.text;
        EXPECT_EQ(header.getVersion(), c.version) << c.text;
        // The whole map is compared because getValue() would add the names it misses.
        EXPECT_EQ(header.getValues(), c.values) << c.text;
    }
}

TEST(HTTPEnumerations, WordsBothWays)
{
    EXPECT_EQ(HTTPMethodToString(HTTPMethod::Head), "HEAD");
    EXPECT_EQ(HTTPMethodToString(HTTPMethod::Invalid), "");
    EXPECT_EQ(StringToHTTPMethod("get"), HTTPMethod::Invalid);
    EXPECT_EQ(StringToHTTPMethod("POST"), HTTPMethod::Post);
    EXPECT_EQ(HTTPVersionToString(HTTPVersion::Version10), "HTTP/1.0");
    EXPECT_EQ(HTTPVersionToString(HTTPVersion::Invalid), "");
    EXPECT_EQ(StringToHTTPVersion("HTTP/1.1"), HTTPVersion::Version11);
    EXPECT_EQ(StringToHTTPVersion("HTTP/2"), HTTPVersion::Invalid);
}

TEST(HTTPResponseHeader, ParseTable)
{
    struct Case {
        std::string text;
        bool ok;
        HTTPVersion version;
        int code;
        std::string description;
        std::string contentLength;
    };
    // Without a blank after the version the code stays at 200; with one, the empty code text reads
    // as 0, just as abc does. An empty text is accepted, a blank start line is not. Blanks inside
    // the description are kept.
    const Case cases[] = {
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 5\r\n\r\n", true, HTTPVersion::Version11, 404, "Not Found", "5"},
        {"HTTP/1.1\r\n\r\n", true, HTTPVersion::Version11, 200, "", ""},
        {"HTTP/1.1 \r\n\r\n", true, HTTPVersion::Version11, 0, "", ""},
        {"", true, HTTPVersion::Invalid, 200, "", ""},
        {"\r\n\r\n\n\r", false, HTTPVersion::Version10, 200, "", ""},
        {"   \t \r\nContent-Length: 1\r\n", false, HTTPVersion::Version10, 200, "", ""},
        {"HTTP/1.1 abc OK\r\n", true, HTTPVersion::Version11, 0, "OK", ""},
        {"HTTP/1.0 500 Internal  Server Error\r\n", true, HTTPVersion::Version10, 500, "Internal  Server Error", ""},
    };
    for (const Case& c : cases) {
        HTTPResponseHeader header;
        EXPECT_EQ(header.parse(c.text), c.ok) << c.text;
        EXPECT_EQ(header.getVersion(), c.version) << c.text;
        EXPECT_EQ(header.getCode(), c.code) << c.text;
        EXPECT_EQ(header.getDescription(), c.description) << c.text;
        EXPECT_EQ(header.getValue("Content-Length"), c.contentLength) << c.text;
    }
}

// A head is read line by line, each line ended by CR LF; the web client reads it so too. A CR
// or a LF alone, or a field name with a blank before its colon or before the name itself (a
// folded line), is refused by the request's and the response's parsers alike, wherever it
// stands: other readers frame such a head another way ("HTTP/1.1 200 OK\rTransfer-Encoding:
// chunked" is one status line to them, "Transfer-Encoding : chunked" another field).
TEST(HTTPHeaders, RefuseLoneCrOrLfAndBlanksInFieldNames)
{
    struct Case {
        const char* what;
        std::string afterStartLine; // what follows the start line's text
        bool ok;
    };
    const Case cases[] = {
        {"well formed, blanks in values", "\r\nTransfer-Encoding:\t chunked \r\nX-Note: a b\r\n\r\n", true},
        {"a CR alone ends the start line", "\rTransfer-Encoding: chunked\r\n\r\n", false},
        {"a CR alone ends a field", "\r\nA: 1\rTransfer-Encoding: chunked\r\n\r\n", false},
        {"a CR alone ends the head", "\r\nA: 1\r\n\r", false},
        {"a CR alone inside a value", "\r\nA: 1\r2\r\n\r\n", false},
        {"a LF alone ends the start line", "\nTransfer-Encoding: chunked\r\n\r\n", false},
        {"a LF alone ends a field", "\r\nA: 1\nB: 2\r\n\r\n", false},
        {"a blank before the colon", "\r\nTransfer-Encoding : chunked\r\n\r\n", false},
        {"a tab before the colon", "\r\nContent-Length\t: 2\r\n\r\n", false},
        {"a blank inside the name", "\r\nTransfer Encoding: chunked\r\n\r\n", false},
        {"a folded line", "\r\nA: 1\r\n Transfer-Encoding: chunked\r\n\r\n", false},
        {"a folded first field", "\r\n\tTransfer-Encoding: chunked\r\n\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HTTPRequestHeader request;
        EXPECT_EQ(request.parse("POST /p HTTP/1.1" + c.afterStartLine), c.ok);
        HTTPResponseHeader response;
        EXPECT_EQ(response.parse("HTTP/1.1 200 OK" + c.afterStartLine), c.ok);
        if (c.ok) {
            EXPECT_EQ(request.getValues().at("transfer-encoding"), "chunked");
            EXPECT_EQ(response.getValue("Transfer-Encoding"), "chunked");
            EXPECT_EQ(response.getValue("X-Note"), "a b");
            EXPECT_EQ(response.getDescription(), "OK");
        } else {
            // Nothing of a refused head is kept.
            EXPECT_TRUE(request.getValues().empty());
            EXPECT_EQ(response.getValue("Transfer-Encoding"), "");
            EXPECT_EQ(response.getValue("A"), "");
        }
    }
}

TEST(HTTPResponseHeader, ReparseForgetsAndBuildWritesTheHead)
{
    HTTPResponseHeader header;
    EXPECT_EQ(header.build(), "HTTP/1.0 200 \r\n\r\n");
    ASSERT_TRUE(header.parse("HTTP/1.1 200 OK\r\nA: 1\r\n\r\n"));
    ASSERT_TRUE(header.parse("HTTP/1.1 200 OK\r\nB: 2\r\n\r\n"));
    EXPECT_EQ(header.getValue("a"), "");
    EXPECT_EQ(header.getValue("absent"), "");
    // The lookups above added no entries, unlike on a request, and the code is written as it
    // stands, even when negative.
    header.setCode(-3);
    EXPECT_EQ(header.build(), "HTTP/1.1 -3 OK\r\nb: 2\r\n\r\n");
}

TEST(UrlEncoding, SafeSetPlusAndLowerCaseHex)
{
    // 64 is 26 capitals, 26 small letters, 10 digits, hyphen and underscore.
    EXPECT_EQ(WebServiceConnection::getURLSafeCharacters().size(), 64u);
    // Encoding goes byte by byte, so a two-byte UTF-8 character gives two escapes.
    EXPECT_EQ(WebServiceConnection::urlEncode("a b/\xC3\xA9"), "a+b%2f%c3%a9");
    EXPECT_EQ(WebServiceConnection::urlEncode("A-z_09"), "A-z_09");
    EXPECT_EQ(WebServiceConnection::urlEncode(std::string("\n.~\0", 4)), "%0a%2e%7e%00");
    EXPECT_EQ(WebServiceConnection::urlDecode("a+b%2f%c3%a9"), "a b/\xC3\xA9");
}
