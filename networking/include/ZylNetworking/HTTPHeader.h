/*
 * Holds the two halves of an HTTP/1.x exchange as objects that convert to and from text. A caller
 * fills one through its setters and calls build(), or passes received text to parse() and reads
 * the getters. The free functions convert the method and version enums to and from their text
 * forms.
 */
#pragma once

#include <map>
#include <string>

#include "ZylEngine/Tools/Buffer.h"
#include "ZylEngine/Tools/RefPointer.h"

namespace ZylNetworking {

enum class HTTPMethod : int32_t { Get = 0, Post = 1, Head = 2, Invalid = 3 };
enum class HTTPVersion : int32_t { Version10 = 0, Version11 = 1, Invalid = 2 };

std::string HTTPMethodToString(HTTPMethod method);
HTTPMethod StringToHTTPMethod(const std::string& text);
std::string HTTPVersionToString(HTTPVersion version);
HTTPVersion StringToHTTPVersion(const std::string& text);

/// One HTTP/1.x request: request line, header values, form fields and file parts.
class HTTPRequestHeader {
public:
    using FileMap = std::map<std::string, ZylEngine::Tools::RefPointer<ZylEngine::Tools::Buffer>>;

    HTTPRequestHeader() = default;

    void setMethod(HTTPMethod method) { mMethod = method; }
    HTTPMethod getMethod() const { return mMethod; }
    void setVersion(HTTPVersion version) { mVersion = version; }
    HTTPVersion getVersion() const { return mVersion; }
    void setURL(const std::string& url) { mURL = url; }
    const std::string& getURL() const { return mURL; }
    void setValue(const std::string& name, const std::string& value);
    const std::string& getValue(const std::string& name);
    // Setting a name again replaces its earlier value.
    void setPostVar(const std::string& name, const std::string& value) { mPostVars[name] = value; }
    // Looking up an absent name adds it with an empty value, which is why this is not const. The
    // result alone therefore cannot tell an absent field from an empty one.
    const std::string& getPostVar(const std::string& name) { return mPostVars[name]; }
    void setFile(const std::string& name, ZylEngine::Tools::Buffer* data);
    // Throws std::out_of_range for an unknown name. The map keeps its own reference, so a caller
    // that needs the buffer after the entry is gone must hold one too.
    ZylEngine::Tools::Buffer* getFile(const std::string& name) const { return mFiles.at(name).get(); }

    bool parse(const std::string& text);
    /// The complete request; throws ZylEngine::Exception when a URL, header or part name holds
    /// a character that would end a line early.
    std::string build();
    void clear();

    const std::map<std::string, std::string>& getValues() const { return mValues; }

    static const char* const Boundary;

private:
    // One value per name, iterated in name order rather than in the order of insertion.
    std::map<std::string, std::string> mValues;
    // With the defaults below, a new request is a GET in HTTP/1.0 with an empty URL.
    HTTPMethod mMethod = HTTPMethod::Get;
    HTTPVersion mVersion = HTTPVersion::Version10;
    std::map<std::string, std::string> mPostVars;
    FileMap mFiles;
    std::string mURL;
};

/// The head of one HTTP/1.x response.
class HTTPResponseHeader {
public:
    // The member initialisers run first, so whatever clear() sets replaces them.
    HTTPResponseHeader() { clear(); }

    void setCode(int code) { mCode = code; }
    int getCode() const { return mCode; }
    void setDescription(const std::string& text) { mDescription = text; }
    const std::string& getDescription() const { return mDescription; }
    void setVersion(HTTPVersion version) { mVersion = version; }
    HTTPVersion getVersion() const { return mVersion; }
    void setValue(const std::string& name, const std::string& value);
    std::string getValue(const std::string& name) const;

    bool parse(const std::string& text);
    std::string build() const;
    void clear();

private:
    std::map<std::string, std::string> mValues;
    HTTPVersion mVersion = HTTPVersion::Version10;
    std::string mDescription;
    int32_t mCode = 200;
};

} // namespace ZylNetworking
