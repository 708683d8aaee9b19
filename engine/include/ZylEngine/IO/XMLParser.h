#pragma once

#include <string>
#include <vector>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/IO/XMLParserCallback.h"
#include "ZylEngine/Tools/RefPointer.h"

namespace ZylEngine::IO {

/// Small event scanner: elements, attributes written name="value" or name='value', and text,
/// with the five named entities and numeric character references decoded (unknown ones stay
/// as written). The XML declaration, processing instructions, comments and document type
/// declarations are passed over; CDATA sections are text taken as they stand.
/// Events go to the receiver on top of a stack; receivers push and pop during the scan.
class XMLParser : public Base::RefCounted {
public:
    explicit XMLParser(XMLParserCallback* receiver = nullptr, const std::string& xml = std::string());
    XMLParser(const XMLParser& other) = default;
    XMLParser& operator=(const XMLParser& other) = default;
    ~XMLParser() override = default;

    void pushCallback(XMLParserCallback* receiver);
    /// Removes the top receiver; throws on an empty stack.
    void popCallback();
    /// How many receivers are on the stack.
    size_t getCallbackDepth() const { return mCallbacks.size(); }
    void setXML(const std::string& xml) { mXML = xml; }
    /// Replaces the text with every byte of the file; throws when it cannot be opened.
    void loadFile(const std::string& path);
    /// Scans the whole text once; throws when no receiver is on the stack.
    void parse();

private:
    XMLParserCallback* top() const { return mCallbacks.empty() ? nullptr : mCallbacks.back().get(); }

    std::string mXML;
    std::vector<Tools::RefPointer<XMLParserCallback>> mCallbacks;
};

} // namespace ZylEngine::IO
