#pragma once

#include <functional>
#include <string>

#include "ZylEngine/Base/RefCounted.h"

namespace ZylEngine::IO {

class XMLParser;

/// Receiver of the XML parser's events. Every event does nothing by default. A receiver may
/// push another receiver in onOpenTag to hand an element over; that receiver pops itself in
/// its onCloseTag.
class XMLParserCallback : public Base::RefCounted {
public:
    ~XMLParserCallback() override = default;

    virtual void onParseStart(XMLParser& parser) {}
    virtual void onParseEnd(XMLParser& parser) {}
    virtual void onOpenTag(XMLParser& parser, const std::string& tag) {}
    /// Also sent right after the attributes of an element written with "/>".
    virtual void onCloseTag(XMLParser& parser, const std::string& tag) {}
    /// One attribute of the element that opened last, its value exactly as written.
    virtual void onProperty(XMLParser& parser, const std::string& name, const std::string& value) {}
    /// Text between two tags, trimmed, never empty.
    virtual void onText(XMLParser& parser, const std::string& text) {}
};

/// Log line of an XML receiver, at the Event level through the engine's platform log (the log
/// service once a core has one, stderr before).
void logXMLMessage(const std::string& message);

} // namespace ZylEngine::IO
