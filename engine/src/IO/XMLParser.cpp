#include "ZylEngine/IO/XMLParser.h"

#include "ZylEngine/Exception.h"
#include "ZylEngine/Tools/StringTools.h"

namespace ZylEngine::IO {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

XMLParser::XMLParser(XMLParserCallback* receiver, const std::string& xml) : mXML(xml)
{
    if (receiver)
        pushCallback(receiver);
}

void XMLParser::pushCallback(XMLParserCallback* receiver)
{
    mCallbacks.emplace_back(receiver);
}

void XMLParser::popCallback()
{
    if (mCallbacks.empty())
        throw Exception("Cannot pop XMLParser Callback Stack.  There are no callback objects on the stack.");
    mCallbacks.pop_back();
}

void XMLParser::loadFile(const std::string& path)
{
    std::string text;
    Tools::StringReadFromFile(path, text);
    mXML.swap(text);
}

void XMLParser::parse()
{
    if (mCallbacks.empty())
        throw Exception("No callbacks were provided to XMLParser before parsing.");

    // Each event goes to the receiver on top at that moment; it is held for the length of
    // the call, so a receiver that pops itself can finish its handler.
    auto send = [this](auto&& event) {
        Tools::RefPointer<XMLParserCallback> receiver(top());
        if (receiver)
            event(*receiver);
    };

    const std::string& xml = mXML;
    const size_t n = xml.size();
    send([&](XMLParserCallback& r) { r.onParseStart(*this); });

    size_t pos = 0;
    size_t textStart = 0;
    while (pos < n) {
        if (xml[pos] != '<') {
            ++pos;
            continue;
        }
        if (pos > textStart) {
            const std::string text = Tools::TrimString(xml.substr(textStart, pos - textStart), " \t\r\n");
            if (!text.empty())
                send([&](XMLParserCallback& r) { r.onText(*this, text); });
        }
        ++pos;
        const bool closing = pos < n && xml[pos] == '/';
        if (closing)
            ++pos;
        const size_t nameStart = pos;
        while (pos < n && xml[pos] != '/' && xml[pos] != '>' && !isSpace(xml[pos]))
            ++pos;
        const std::string name = xml.substr(nameStart, pos - nameStart);

        if (closing) {
            send([&](XMLParserCallback& r) { r.onCloseTag(*this, name); });
        } else {
            send([&](XMLParserCallback& r) { r.onOpenTag(*this, name); });
            while (pos < n && xml[pos] != '/' && xml[pos] != '>') {
                if (isSpace(xml[pos])) {
                    ++pos;
                    continue;
                }
                const size_t equals = xml.find('=', pos);
                if (equals == std::string::npos) {
                    pos = n;
                    break;
                }
                const std::string attribute = xml.substr(pos, equals - pos);
                pos = equals + 1;
                while (pos < n && (isSpace(xml[pos]) || xml[pos] == '='))
                    ++pos;
                if (pos < n && xml[pos] == '"')
                    ++pos;
                const size_t quote = xml.find('"', pos);
                if (quote == std::string::npos) {
                    pos = n;
                    break;
                }
                const std::string value = xml.substr(pos, quote - pos);
                send([&](XMLParserCallback& r) { r.onProperty(*this, attribute, value); });
                pos = quote + 1;
            }
            if (pos < n && xml[pos] == '/')
                send([&](XMLParserCallback& r) { r.onCloseTag(*this, name); });
        }

        const size_t end = pos < n ? xml.find('>', pos) : std::string::npos;
        if (end == std::string::npos)
            break;
        pos = end + 1;
        textStart = pos;
    }

    send([&](XMLParserCallback& r) { r.onParseEnd(*this); });
}

} // namespace ZylEngine::IO
