#include "ZylNetworking/HTTPHeader.h"

#include <algorithm>
#include <cstring>

#include "HTTPLines.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylNetworking/WebServiceConnection.h"

namespace ZylNetworking {

using ZylEngine::Tools::LowerString;
using ZylEngine::Tools::SplitString;
using ZylEngine::Tools::StringList;
using ZylEngine::Tools::TrimString;

namespace {
const char* const CRLF = "\r\n";

// Header lines after the first line: name up to the first colon, both sides trimmed.
void parseHeaderLines(const std::string& rest, std::map<std::string, std::string>& values)
{
    for (const std::string& line : SplitString(rest, "\r\n", false, true, false)) {
        const StringList parts = SplitString(line, ":", true, false, false);
        if (parts.size() < 2)
            continue;
        values[LowerString(TrimString(parts[0], " \t\r\n"))] = TrimString(parts[1], " \t\r\n");
    }
}

// Mended: a head was split at any CR or LF, and a field name was trimmed before its colon, so
// "HTTP/1.1 200 OK\rTransfer-Encoding: chunked", "Transfer-Encoding : chunked" or a folded
// " Transfer-Encoding: chunked" read as chunked where other readers see one status line, or
// another field, or the line before continued. Every line of a head ends with CR LF now, and
// no field's name has a blank before it or before its colon; a head that breaks either is
// refused whole.
bool wellFormedHead(const std::string& text)
{
    if (!Detail::onlyCrLfBreaks(text))
        return false;
    const size_t first = text.find("\r\n");
    for (size_t start = first == std::string::npos ? text.size() : first + 2; start < text.size();) {
        const size_t end = std::min(text.find("\r\n", start), text.size());
        if (Detail::blankInFieldName(text, start, end))
            return false;
        start = end + 2;
    }
    return true;
}

void refuseLineBreaks(const std::string& text, const char* what, bool quotesToo = false)
{
    for (char c : text) {
        if (c == '\r' || c == '\n' || c == '\0' || (quotesToo && c == '"'))
            throw ZylEngine::Exception(std::string("Invalid character in HTTP ") + what + " '" +
                                       (c == '\0' ? std::string("\\0") : c == '"' ? std::string("\"")
                                                                                  : std::string(c == '\r' ? "\\r" : "\\n")) +
                                       "'");
    }
}
} // namespace

const char* const HTTPRequestHeader::Boundary = "--FILE-BOUNDRY--FIO@#fi90da0jag492)(3K490Jg)(43K)sJ432M--";

std::string HTTPMethodToString(HTTPMethod method)
{
    switch (method) {
    case HTTPMethod::Get: return "GET";
    case HTTPMethod::Post: return "POST";
    case HTTPMethod::Head: return "HEAD";
    default: return "";
    }
}

HTTPMethod StringToHTTPMethod(const std::string& text)
{
    if (text == "GET") return HTTPMethod::Get;
    if (text == "POST") return HTTPMethod::Post;
    if (text == "HEAD") return HTTPMethod::Head;
    return HTTPMethod::Invalid;
}

std::string HTTPVersionToString(HTTPVersion version)
{
    switch (version) {
    case HTTPVersion::Version10: return "HTTP/1.0";
    case HTTPVersion::Version11: return "HTTP/1.1";
    default: return "";
    }
}

HTTPVersion StringToHTTPVersion(const std::string& text)
{
    if (text == "HTTP/1.0") return HTTPVersion::Version10;
    if (text == "HTTP/1.1") return HTTPVersion::Version11;
    return HTTPVersion::Invalid;
}

void HTTPRequestHeader::setValue(const std::string& name, const std::string& value)
{
    mValues[LowerString(name)] = value;
}

const std::string& HTTPRequestHeader::getValue(const std::string& name)
{
    return mValues[LowerString(name)];
}

void HTTPRequestHeader::setFile(const std::string& name, ZylEngine::Tools::Buffer* data)
{
    mFiles[name] = data;
}

void HTTPRequestHeader::clear()
{
    mURL.clear();
    mMethod = HTTPMethod::Get;
    mVersion = HTTPVersion::Version10;
}

std::string HTTPRequestHeader::build()
{
    // Mended: a CR, LF or NUL in the target, a header or a part name ended the line early and let
    // the caller's text add header lines or whole requests; such a request is refused.
    refuseLineBreaks(mURL, "request target");
    for (const auto& [name, value] : mValues) {
        refuseLineBreaks(name, "header name");
        refuseLineBreaks(value, "header value");
    }

    std::string out = HTTPMethodToString(mMethod) + " " + mURL + " " + HTTPVersionToString(mVersion) + CRLF;
    std::string body;
    const bool multipart = !mFiles.empty();
    if (!multipart) {
        // Mended: fields went out as stored, so an "&", "=" or "+" in a value split or changed it.
        for (const auto& [name, value] : mPostVars)
            body += WebServiceConnection::urlEncode(name) + "=" + WebServiceConnection::urlEncode(value) + "&";
    } else {
        const std::string delimiter = std::string("--") + Boundary;
        for (const auto& [name, value] : mPostVars) {
            refuseLineBreaks(name, "field name", true);
            body += delimiter + CRLF;
            body += "Content-Disposition: form-data; name=\"" + name + "\"" + CRLF;
            body += CRLF;
            body += value + CRLF;
        }
        for (const auto& [name, buffer] : mFiles) {
            refuseLineBreaks(name, "part name", true);
            body += delimiter + CRLF;
            body += "Content-Disposition: form-data; name=\"" + name + "\"; filename=\"" + name + "\"" + CRLF;
            body += CRLF;
            if (buffer && buffer->getSize() > 0)
                body.append(reinterpret_cast<const char*>(buffer->get()), buffer->getSize());
            body += CRLF;
        }
        // Mended: the closing delimiter lacked its trailing "--", so strict servers dropped the last part.
        body += delimiter + "--" + CRLF;
    }
    for (const auto& [name, value] : mValues)
        out += name + ": " + value + CRLF;
    if (!body.empty()) {
        if (multipart)
            // Quoted: the boundary holds characters ("@", "(", ")") that a bare parameter may not.
            out += std::string("content-type: multipart/form-data; boundary=\"") + Boundary + "\"" + CRLF;
        else
            out += std::string("content-type: application/x-www-form-urlencoded") + CRLF;
        out += "content-length: " + std::to_string(body.size()) + CRLF;
        out += CRLF;
        out += body;
    }
    out += CRLF;
    return out;
}

bool HTTPRequestHeader::parse(const std::string& text)
{
    mURL.clear();
    mMethod = HTTPMethod::Get;
    mVersion = HTTPVersion::Version10;
    if (!wellFormedHead(text))
        return false;
    const StringList head = SplitString(text, "\r\n", true, true, false);
    if (head.empty())
        return false;
    const StringList line = SplitString(head[0], " \r\t", true, true, false);
    if (line.size() < 2)
        return false;
    mMethod = StringToHTTPMethod(line[0]);
    const StringList target = SplitString(line[1], " \r\t", true, true, false);
    if (target.size() < 2)
        return false;
    mURL = target[0];
    mVersion = StringToHTTPVersion(target[1]);
    if (head.size() > 1)
        parseHeaderLines(head[1], mValues);
    return true;
}

void HTTPResponseHeader::setValue(const std::string& name, const std::string& value)
{
    mValues[LowerString(name)] = value;
}

std::string HTTPResponseHeader::getValue(const std::string& name) const
{
    auto it = mValues.find(LowerString(name));
    return it == mValues.end() ? std::string() : it->second;
}

void HTTPResponseHeader::clear()
{
    mCode = 200;
    mDescription.clear();
    mVersion = HTTPVersion::Version10;
    mValues.clear();
}

bool HTTPResponseHeader::parse(const std::string& text)
{
    clear();
    if (!wellFormedHead(text))
        return false;
    const StringList head = SplitString(text, "\r\n", true, true, false);
    if (head.empty())
        return true;
    const StringList status = SplitString(head[0], " \r\t", true, true, false);
    if (status.empty())
        return false;
    mVersion = StringToHTTPVersion(status[0]);
    if (status.size() > 1) {
        const StringList rest = SplitString(status[1], " \r\t", true, true, false);
        if (!rest.empty())
            mCode = ZylEngine::Tools::StringToInt(rest[0]);
        if (rest.size() > 1)
            mDescription = rest[1];
    }
    if (head.size() > 1)
        parseHeaderLines(head[1], mValues);
    return true;
}

std::string HTTPResponseHeader::build() const
{
    std::string out = HTTPVersionToString(mVersion) + " " + ZylEngine::Tools::IntToString(mCode) + " " +
                      mDescription + CRLF;
    for (const auto& [name, value] : mValues)
        out += name + ": " + value + CRLF;
    out += CRLF;
    return out;
}

} // namespace ZylNetworking
