#include "ZylEngine/IO/XMLParser.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "ZylEngine/Exception.h"
#include "ZylEngine/Tools/StringTools.h"
#include "../Tools/ValueInternal.h"

namespace ZylEngine::IO {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool startsWith(const std::string& text, size_t pos, const char* prefix)
{
    return text.compare(pos, std::char_traits<char>::length(prefix), prefix) == 0;
}

// The character a reference between "&" and ";" names; false for one that names none, which
// is then kept as written.
bool decodeReference(std::string_view name, std::string& out)
{
    static const std::pair<std::string_view, char> named[] = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''},
    };
    for (const auto& [entity, character] : named) {
        if (name == entity) {
            out += character;
            return true;
        }
    }
    if (name.size() < 2 || name[0] != '#')
        return false;
    const bool hex = name[1] == 'x';
    const size_t first = hex ? 2 : 1;
    if (first >= name.size() || name.size() - first > 8)
        return false;
    unsigned int code = 0;
    for (size_t i = first; i < name.size(); ++i) {
        const int digit = Tools::hexDigitValue(name[i]);
        if (digit < 0 || (!hex && digit > 9))
            return false;
        code = code * (hex ? 16 : 10) + static_cast<unsigned int>(digit);
    }
    // Only characters XML allows: no NUL, no surrogate halves, nothing past Unicode.
    if (code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return false;
    Tools::AppendUTF8(out, code);
    return true;
}

// Appends text[begin, end) to out with its entity and character references decoded.
void appendDecoded(const std::string& text, size_t begin, size_t end, std::string& out)
{
    while (begin < end) {
        const size_t amp = text.find('&', begin);
        if (amp == std::string::npos || amp >= end) {
            out.append(text, begin, end - begin);
            return;
        }
        out.append(text, begin, amp - begin);
        // References are short: the ";" is looked for only a few bytes on, so a text full of
        // "&" stays one pass.
        const size_t window = std::min(end, amp + 12);
        const char* found = static_cast<const char*>(std::memchr(text.data() + amp + 1, ';', window - amp - 1));
        const size_t semicolon = found ? static_cast<size_t>(found - text.data()) : std::string::npos;
        if (semicolon != std::string::npos &&
            decodeReference(std::string_view(text).substr(amp + 1, semicolon - amp - 1), out)) {
            begin = semicolon + 1;
        } else {
            out += '&';
            begin = amp + 1;
        }
    }
}

/// Character data between two tags, gathered from text pieces and CDATA sections. White space
/// at either end is trimmed, except inside a CDATA section, which keeps every byte.
class PendingText {
public:
    void addText(const std::string& xml, size_t begin, size_t end)
    {
        if (mText.empty() && mKeptEnd == 0) {
            while (begin < end && isSpace(xml[begin]))
                ++begin;
        }
        appendDecoded(xml, begin, end, mText);
    }
    void addSection(const std::string& xml, size_t begin, size_t end)
    {
        mText.append(xml, begin, end - begin);
        mKeptEnd = mText.size();
    }
    // The trimmed text, or an empty one; the pending text starts over.
    std::string take()
    {
        size_t end = mText.size();
        while (end > mKeptEnd && isSpace(mText[end - 1]))
            --end;
        mText.resize(end);
        std::string text;
        text.swap(mText);
        mKeptEnd = 0;
        return text;
    }

private:
    std::string mText;
    size_t mKeptEnd = 0;
};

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

    PendingText pending;
    size_t pos = 0;
    while (pos < n) {
        const size_t open = xml.find('<', pos);
        // Text after the last tag is never reported.
        if (open == std::string::npos)
            break;
        pending.addText(xml, pos, open);
        pos = open;

        // Comments, processing instructions (the XML declaration among them) and document
        // type declarations are passed over; a CDATA section is text taken as it stands.
        if (startsWith(xml, pos, "<!--")) {
            const size_t end = xml.find("-->", pos + 4);
            pos = end == std::string::npos ? n : end + 3;
            continue;
        }
        if (startsWith(xml, pos, "<![CDATA[")) {
            const size_t end = xml.find("]]>", pos + 9);
            if (end == std::string::npos) {
                pos = n;
                break;
            }
            pending.addSection(xml, pos + 9, end);
            pos = end + 3;
            continue;
        }
        if (startsWith(xml, pos, "<?")) {
            const size_t end = xml.find("?>", pos + 2);
            pos = end == std::string::npos ? n : end + 2;
            continue;
        }
        if (startsWith(xml, pos, "<!")) {
            // A declaration ends at its ">", except one inside an internal subset "[ ... ]".
            size_t end = xml.find_first_of("[>", pos + 2);
            if (end != std::string::npos && xml[end] == '[') {
                end = xml.find(']', end);
                if (end != std::string::npos)
                    end = xml.find('>', end);
            }
            pos = end == std::string::npos ? n : end + 1;
            continue;
        }

        const std::string text = pending.take();
        if (!text.empty())
            send([&](XMLParserCallback& r) { r.onText(*this, text); });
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
            std::string value;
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
                // A value in single quotes ends at the next single quote, any other at the
                // next double quote.
                char quote = '"';
                if (pos < n && (xml[pos] == '"' || xml[pos] == '\'')) {
                    quote = xml[pos];
                    ++pos;
                }
                const size_t close = xml.find(quote, pos);
                if (close == std::string::npos) {
                    pos = n;
                    break;
                }
                value.clear();
                appendDecoded(xml, pos, close, value);
                send([&](XMLParserCallback& r) { r.onProperty(*this, attribute, value); });
                pos = close + 1;
            }
            if (pos < n && xml[pos] == '/')
                send([&](XMLParserCallback& r) { r.onCloseTag(*this, name); });
        }

        const size_t end = pos < n ? xml.find('>', pos) : std::string::npos;
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }

    send([&](XMLParserCallback& r) { r.onParseEnd(*this); });
}

} // namespace ZylEngine::IO
