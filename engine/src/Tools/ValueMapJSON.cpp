#include "ZylEngine/Tools/ValueMapJSON.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <string_view>
#include <vector>

#include "ZylEngine/Base/Object.h"
#include "ZylEngine/Base/Serializable.h"
#include "ZylEngine/IO/FileStream.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylEngine/Tools/ValueHooks.h"
#include "ValueInternal.h"

namespace ZylEngine::Tools {

using VT = Variant::ValueType;

namespace {

/// Deepest chain of "!include"/"!require" files.
constexpr int MaxIncludeDepth = 32;
/// Most files one read may pull in through "!include"/"!require", counting repeats: a file
/// included many times by files themselves included many times multiplies otherwise.
constexpr size_t MaxIncludedFiles = 1024;
/// Most bytes of included files one read may pull in.
constexpr size_t MaxIncludedBytes = 64u << 20;

/// The files one read is inside of, and how much it has pulled in so far.
struct IncludeState {
    std::vector<std::string> chain;
    size_t files = 0;
    size_t bytes = 0;
};

const char* const Indent = "   ";

/// Reserves room for the rest of a container once a few of its entries are written, from
/// their average size: growing a large text by doubling copies it again and again.
class RoomAhead {
public:
    RoomAhead(const std::string& out, size_t count) : mStart(out.size()), mCount(count) {}
    void entryWritten(std::string& out)
    {
        ++mIndex;
        if (mDone || mIndex < 8 || mIndex >= mCount)
            return;
        const size_t written = out.size() - mStart;
        if (written < 16384)
            return;
        mDone = true;
        const size_t estimate = out.size() + written / mIndex * (mCount - mIndex) / 4 * 5 + 16;
        if (estimate > out.capacity())
            out.reserve(estimate);
    }

private:
    size_t mStart;
    size_t mCount;
    size_t mIndex = 0;
    bool mDone = false;
};

/// Appends a literal with its length known at compile time.
template <size_t N>
inline void appendLiteral(std::string& out, const char (&text)[N])
{
    out.append(text, N - 1);
}

/// Bytes a quoted text cannot hold as they are: the double quote, the backslash and the
/// control bytes, which RFC 8259 requires escaped, and the "&" that may begin "&quot;".
struct QuotedStops {
    bool stop[256] = {};
    constexpr QuotedStops()
    {
        for (int c = 0; c < 0x20; ++c)
            stop[c] = true;
        stop[static_cast<unsigned char>('"')] = true;
        stop[static_cast<unsigned char>('\\')] = true;
        stop[static_cast<unsigned char>('&')] = true;
    }
    bool operator()(char c) const { return stop[static_cast<unsigned char>(c)]; }
};
constexpr QuotedStops isQuotedStop;

bool startsQuotEntity(const char* p, const char* end)
{
    return end - p >= 6 && std::memcmp(p, "&quot;", 6) == 0;
}

// Mended: double quotes were written as "&quot;" and backslashes and control bytes raw, so
// other programs read a different text or none. Texts are now escaped as RFC 8259 asks; the
// "&" of a literal "&quot;" is written as \u0026, because the reader still turns a raw
// "&quot;" of older texts into a double quote.
void appendQuoted(std::string& out, const std::string& text)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    out += '"';
    while (true) {
        // Most texts hold nothing to escape: whole runs are appended at once.
        const char* run = p;
        while (p != end && !isQuotedStop(*p))
            ++p;
        out.append(run, p);
        if (p == end)
            break;
        const char c = *p++;
        switch (c) {
        case '"':
            appendLiteral(out, "\\\"");
            break;
        case '\\':
            appendLiteral(out, "\\\\");
            break;
        case '\n':
            appendLiteral(out, "\\n");
            break;
        case '\r':
            appendLiteral(out, "\\r");
            break;
        case '\t':
            appendLiteral(out, "\\t");
            break;
        case '\b':
            appendLiteral(out, "\\b");
            break;
        case '\f':
            appendLiteral(out, "\\f");
            break;
        case '&':
            if (startsQuotEntity(p - 1, end))
                appendLiteral(out, "\\u0026");
            else
                out += '&';
            break;
        default: {
            static const char hex[] = "0123456789abcdef";
            appendLiteral(out, "\\u00");
            out += hex[(static_cast<unsigned char>(c) >> 4) & 0xF];
            out += hex[static_cast<unsigned char>(c) & 0xF];
            break;
        }
        }
    }
    out += '"';
}

void appendTyped(std::string& out, const char* word, const std::string& text)
{
    out += word;
    out += '(';
    out += text;
    out += ')';
}

void appendInteger(std::string& out, long value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    out.append(buffer, result.ptr);
}

void logUnsupported(const std::string* name, VT type)
{
    valueLogEvent("WARNING: Unsupported value type sent to Variant::writeJSON (Named: " + (name ? *name : "") +
                  ", Type: " + std::to_string(static_cast<int>(type)) + ")");
}

// Six decimals, as FloatToString and DoubleToString write them.
void appendFixed(std::string& out, double value)
{
    char buffer[340];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
    out.append(buffer, result.ptr);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Writing

void Variant::writeJSON(std::string& out, const std::string& name, const std::string& indent, bool typed) const
{
    writeJSONEntry(out, name.empty() ? nullptr : &name, indent, typed);
}

void Variant::writeJSONEntry(std::string& out, const std::string* name, const std::string& indent, bool typed) const
{
    // Appended in place; on a failure the text is cut back so that nothing of this value stays.
    const size_t start = out.size();
    try {
        std::string level(indent);
        writeJSONTo(out, name, level, typed);
    } catch (...) {
        out.resize(start);
        throw;
    }
}

// indent is the value's own indentation; nested levels grow it and give it back.
// Mended: a map entry whose key is empty was written without its key, as a list element is,
// so {"": 1} became { 1 } and the text no longer read. An entry's key is now always written.
void Variant::writeJSONTo(std::string& out, const std::string* name, std::string& indent, bool typed) const
{
    out += indent;
    if (name) {
        appendQuoted(out, *name);
        appendLiteral(out, " : ");
    }
    switch (mType) {
    case VT::None:
        appendLiteral(out, "null");
        break;
    case VT::Bool:
        if (mPayload.flag)
            appendLiteral(out, "true");
        else
            appendLiteral(out, "false");
        break;
    case VT::Integer:
        appendInteger(out, mPayload.integer);
        break;
    case VT::Float:
        if (std::isfinite(mPayload.real))
            appendFixed(out, mPayload.real);
        else
            appendLiteral(out, "null");
        break;
    case VT::String:
        appendQuoted(out, mPayload.string);
        break;
    case VT::Long:
        if (typed) {
            appendLiteral(out, "long(");
            appendInteger(out, mPayload.integer);
            out += ')';
        } else {
            appendInteger(out, mPayload.integer);
        }
        break;
    case VT::Double:
        if (!std::isfinite(mPayload.real64)) {
            appendLiteral(out, "null");
        } else if (typed) {
            appendLiteral(out, "double(");
            appendFixed(out, mPayload.real64);
            out += ')';
        } else {
            appendFixed(out, mPayload.real64);
        }
        break;
    case VT::Vector2:
        if (typed)
            appendTyped(out, "vector2", Vector2ToString(mPayload.vector2));
        else
            appendQuoted(out, Vector2ToString(mPayload.vector2));
        break;
    case VT::Vector3:
        if (typed)
            appendTyped(out, "vector3", Vector3ToString(mPayload.vector3));
        else
            appendQuoted(out, Vector3ToString(mPayload.vector3));
        break;
    case VT::Vector4:
        if (typed)
            appendTyped(out, "vector4", Vector4ToString(mPayload.vector4));
        else
            appendQuoted(out, Vector4ToString(mPayload.vector4));
        break;
    case VT::Quaternion:
        if (typed)
            appendTyped(out, "quaternion", QuaternionToString(mPayload.quaternion));
        else
            appendQuoted(out, QuaternionToString(mPayload.quaternion));
        break;
    case VT::Rectangle:
        if (typed)
            appendTyped(out, "rectangle", RectangleToString(mPayload.rectangle));
        else
            appendQuoted(out, RectangleToString(mPayload.rectangle));
        break;
    case VT::Color:
        if (typed) {
            appendTyped(out, "color", ColorToString(mPayload.color));
        } else {
            const Math::Color& c = mPayload.color;
            appendLiteral(out, "\r\n");
            out += indent;
            appendLiteral(out, "{\r\n");
            const std::pair<const char*, std::string> entries[] = {
                {"classname", "color"},
                {"r", FloatToString(c.r, 6)},
                {"g", FloatToString(c.g, 6)},
                {"b", FloatToString(c.b, 6)},
                {"a", FloatToString(c.a, 6)},
            };
            // Mended: the last entry was followed by a comma too, which no standard reader takes.
            bool first = true;
            for (const auto& [key, text] : entries) {
                if (!first)
                    appendLiteral(out, ",\r\n");
                first = false;
                out += indent;
                out += Indent;
                out += '"';
                out += key;
                appendLiteral(out, "\" : ");
                appendQuoted(out, text);
            }
            appendLiteral(out, "\r\n");
            out += indent;
            out += "}";
        }
        break;
    case VT::List: {
        appendLiteral(out, "\r\n");
        out += indent;
        appendLiteral(out, "[\r\n");
        const size_t level = indent.size();
        indent += Indent;
        bool first = true;
        RoomAhead room(out, mPayload.list->size());
        for (const Variant& element : *mPayload.list) {
            if (!first)
                appendLiteral(out, ",\r\n");
            first = false;
            element.writeJSONTo(out, nullptr, indent, typed);
            room.entryWritten(out);
        }
        indent.resize(level);
        appendLiteral(out, "\r\n");
        out += indent;
        out += "]";
        break;
    }
    case VT::Map:
    case VT::Object: {
        ValueMap objectValues;
        const ValueMap* entries = mPayload.map;
        if (mType == VT::Object) {
            const Base::Object* object = typed ? getObject() : nullptr;
            if (!typed) {
                logUnsupported(name, mType);
                appendLiteral(out, "null");
                break;
            }
            if (!object) {
                appendLiteral(out, "null");
                break;
            }
            object->writeToValueMap(objectValues);
            entries = &objectValues;
            out += object->getClassName();
            out += '(';
        }
        appendLiteral(out, "\r\n");
        out += indent;
        appendLiteral(out, "{\r\n");
        const size_t level = indent.size();
        indent += Indent;
        bool first = true;
        RoomAhead room(out, entries->size());
        for (const auto& [key, value] : *entries) {
            if (!first)
                appendLiteral(out, ",\r\n");
            first = false;
            value.writeJSONTo(out, &key, indent, typed);
            room.entryWritten(out);
        }
        indent.resize(level);
        appendLiteral(out, "\r\n");
        out += indent;
        out += mType == VT::Object ? "})" : "}";
        break;
    }
    default:
        logUnsupported(name, mType);
        appendLiteral(out, "null");
        break;
    }
}

void writeValueMapToJSON(const ValueMap& map, std::string& text, bool typed)
{
    appendLiteral(text, "{\r\n");
    bool first = true;
    RoomAhead room(text, map.size());
    for (const auto& [key, value] : map) {
        if (!first)
            appendLiteral(text, ",\r\n");
        first = false;
        value.writeJSONEntry(text, &key, Indent, typed);
        room.entryWritten(text);
    }
    appendLiteral(text, "\r\n}\r\n");
}

// ---------------------------------------------------------------------------------------------
// Reading

namespace {

class JSONReader {
public:
    JSONReader(const std::string& text, bool createObjects, bool directives, IncludeState& includes)
        : mPosition(text.data()), mEnd(text.data() + text.size()), mCreateObjects(createObjects),
          mDirectives(directives), mIncludes(includes)
    {
    }

    void readDocument(ValueMap& map, int depth = 0)
    {
        skip();
        if (*mPosition != '{')
            throw Exception("Error parsing JSON - Stream did not begin and end with a valid value map.");
        ++mPosition;
        readEntries(map, depth);
    }

private:
    [[noreturn]] static void endOfStream()
    {
        throw Exception("Error parsing JSON - Unexpected End of Stream encountered.");
    }

    bool atEnd() const { return mPosition >= mEnd; }

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    void skip()
    {
        while (mPosition < mEnd && isSpace(*mPosition))
            ++mPosition;
        if (mPosition >= mEnd)
            endOfStream();
    }

    // Bytes up to the stop byte, which is stepped over.
    void readUntil(char stop, std::string& out)
    {
        const char* found = static_cast<const char*>(std::memchr(mPosition, stop, mEnd - mPosition));
        if (!found)
            endOfStream();
        out.assign(mPosition, found);
        mPosition = found + 1;
    }

    // The four hex digits of a \u escape, after the "u".
    unsigned int readCodeUnit()
    {
        if (mEnd - mPosition < 4)
            endOfStream();
        unsigned int unit = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexDigitValue(mPosition[i]);
            if (digit < 0)
                throw Exception("Error parsing JSON - Invalid \\u escape in string.");
            unit = unit << 4 | static_cast<unsigned int>(digit);
        }
        mPosition += 4;
        return unit;
    }

    // One escape, after its backslash; the decoded bytes are appended to out.
    void readEscape(std::string& out)
    {
        if (atEnd())
            endOfStream();
        const char c = *mPosition++;
        switch (c) {
        case '"':
        case '\\':
        case '/':
            out += c;
            return;
        case 'b':
            out += '\b';
            return;
        case 'f':
            out += '\f';
            return;
        case 'n':
            out += '\n';
            return;
        case 'r':
            out += '\r';
            return;
        case 't':
            out += '\t';
            return;
        case 'u':
            break;
        default:
            // Texts written before strings were escaped hold raw backslashes; one that begins
            // no escape stays as it was written.
            out += '\\';
            out += c;
            return;
        }
        unsigned int code = readCodeUnit();
        if (code >= 0xDC00 && code <= 0xDFFF)
            throw Exception("Error parsing JSON - Lone surrogate in \\u escape.");
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (mEnd - mPosition < 2 || mPosition[0] != '\\' || mPosition[1] != 'u')
                throw Exception("Error parsing JSON - Lone surrogate in \\u escape.");
            mPosition += 2;
            const unsigned int low = readCodeUnit();
            if (low < 0xDC00 || low > 0xDFFF)
                throw Exception("Error parsing JSON - Lone surrogate in \\u escape.");
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUTF8(out, code);
    }

    // The text after an opening double quote, up to the closing one, which is stepped over.
    // Escapes are decoded; a raw "&quot;" (how older texts wrote a double quote) is one too.
    void readQuoted(std::string& out)
    {
        out.clear();
        while (true) {
            const char* run = mPosition;
            while (mPosition < mEnd && !isQuotedStop(*mPosition))
                ++mPosition;
            out.append(run, mPosition);
            if (atEnd())
                endOfStream();
            const char c = *mPosition++;
            if (c == '"')
                return;
            if (c == '\\') {
                readEscape(out);
            } else if (c == '&' && startsQuotEntity(mPosition - 1, mEnd)) {
                out += '"';
                mPosition += 5;
            } else {
                // Control bytes are taken as they stand, as older texts wrote them.
                out += c;
            }
        }
    }

    // A value ends at white space, a comma, a closing brace or bracket, or the "(" of a
    // typed form. Stops at the end of the text too; the caller reports that after judging
    // the token.
    std::string_view readBareToken()
    {
        const char* start = mPosition;
        while (mPosition < mEnd) {
            const char c = *mPosition;
            if (isSpace(c) || c == '(' || c == ',' || c == '}' || c == ']')
                break;
            ++mPosition;
        }
        return std::string_view(start, static_cast<size_t>(mPosition - start));
    }

    void readKey(std::string& out)
    {
        if (*mPosition == '"') {
            ++mPosition;
            readQuoted(out);
            return;
        }
        const char* start = mPosition;
        while (true) {
            if (mPosition >= mEnd)
                endOfStream();
            if (*mPosition == ' ' || *mPosition == ':')
                break;
            ++mPosition;
        }
        out.assign(start, mPosition);
    }

    void checkDepth(int depth)
    {
        if (depth >= MaxValueNesting)
            throw Exception("Error parsing JSON - Values nested too deeply.");
    }

    void readEntries(ValueMap& target, int depth)
    {
        checkDepth(depth);
        std::string key;
        for (bool first = true;; first = false) {
            if (atEnd())
                endOfStream();
            if (*mPosition == '}') {
                ++mPosition;
                return;
            }
            skip();
            if (*mPosition == ',') {
                // Mended: a separator before the first entry was stepped over like one between
                // entries, so {,"a":1} read as {"a":1}.
                if (first)
                    throw Exception("Error parsing JSON - Error parsing value.");
                ++mPosition;
                // Mended: a second separator was read as the first byte of a bare key, so
                // {"a":"b",,"c":"d"} held a key ,"c".
                skip();
                if (*mPosition == ',')
                    throw Exception("Error parsing JSON - Error parsing value.");
            } else if (*mPosition == '}') {
                ++mPosition;
                return;
            }
            skip();
            const char* keyStart = mPosition;
            const bool quoted = *mPosition == '"';
            readKey(key);
            if (!quoted && !key.empty() && key[0] == '}') {
                mPosition = keyStart + 1;
                return;
            }
            skip();
            if (*mPosition != ':')
                throw Exception("Error parsing JSON - Variant map entry did not contain a colon after the value name for " +
                                key);
            ++mPosition;
            skip();
            Variant value = readValue(depth);
            if (mDirectives && (key == "!include" || key == "!require"))
                include(key == "!require", value.getAsString(), target, depth + 1);
            else
                setEntry(target, key, std::move(value));
            skip();
        }
    }

    // Entries mostly come in key order, as the writer puts them: one after the last is put at
    // the end without a search.
    static void setEntry(ValueMap& target, std::string& key, Variant&& value)
    {
        if (target.empty() || target.rbegin()->first < key)
            target.emplace_hint(target.end(), std::move(key), std::move(value));
        else
            target.insert_or_assign(key, std::move(value));
    }

    void readElements(ValueList& list, int depth)
    {
        checkDepth(depth);
        for (bool first = true;; first = false) {
            if (atEnd())
                endOfStream();
            if (*mPosition == ']') {
                ++mPosition;
                return;
            }
            skip();
            if (*mPosition == ',') {
                // Mended: a separator before the first element was stepped over like one
                // between elements, so [,1] read as [1].
                if (first)
                    throw Exception("Error parsing JSON - Error parsing value.");
                ++mPosition;
            } else if (*mPosition == ']') {
                ++mPosition;
                skip();
                return;
            }
            skip();
            list.push_back(readValue(depth));
            skip();
        }
    }

    static bool equalsLower(std::string_view token, const char* word)
    {
        size_t i = 0;
        for (; word[i]; ++i) {
            if (i >= token.size())
                return false;
            char c = token[i];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            if (c != word[i])
                return false;
        }
        return i == token.size();
    }

    Variant readTyped(std::string_view word, const std::string& text)
    {
        if (word == "double")
            return Variant(StringToDouble(text));
        if (word == "vector2")
            return Variant(StringToVector2(text));
        if (word == "vector3")
            return Variant(StringToVector3(text));
        if (word == "vector4") {
            Variant value;
            value.setVector4(StringToVector4(text));
            return value;
        }
        if (word == "color")
            return Variant(StringToColor(text));
        if (word == "quaternion")
            return Variant(StringToQuaternion(text));
        if (word == "rectangle")
            return Variant(StringToRectangle(text));
        return Variant(StringToLong(text));
    }

    static bool isTypedWord(std::string_view token)
    {
        return token == "double" || token == "vector2" || token == "vector3" || token == "vector4" ||
               token == "color" || token == "quaternion" || token == "rectangle" || token == "long";
    }

    Variant readValue(int depth)
    {
        skip();
        const char c = *mPosition;
        if (c == '"') {
            ++mPosition;
            std::string text;
            readQuoted(text);
            return Variant(std::move(text));
        }
        if (c == '[') {
            ++mPosition;
            ValueList list;
            readElements(list, depth + 1);
            return Variant(std::move(list));
        }
        if (c == '{') {
            ++mPosition;
            ValueMap map;
            readEntries(map, depth + 1);
            return Variant(std::move(map));
        }

        const std::string_view token = readBareToken();
        while (mPosition < mEnd && isSpace(*mPosition))
            ++mPosition;
        if (mPosition < mEnd && *mPosition == '(') {
            ++mPosition;
            if (isTypedWord(token)) {
                std::string text;
                readUntil(')', text);
                return readTyped(token, text);
            }
            return readObject(std::string(token), depth);
        }
        // A token that is no value is reported as such even where the text ends after it.
        Variant value = readLiteral(token);
        if (atEnd())
            endOfStream();
        return value;
    }

    // Whether the token is a number as RFC 8259 writes it; fraction and exponent tell
    // whether it has either.
    static bool isStandardNumber(std::string_view token, bool& fraction)
    {
        const char* p = token.data();
        const char* const end = p + token.size();
        auto digits = [&] {
            const char* start = p;
            while (p != end && *p >= '0' && *p <= '9')
                ++p;
            return p != start;
        };
        fraction = false;
        if (p != end && *p == '-')
            ++p;
        if (p != end && *p == '0')
            ++p;
        else if (!digits())
            return false;
        if (p != end && *p == '.') {
            ++p;
            fraction = true;
            if (!digits())
                return false;
        }
        if (p != end && (*p == 'e' || *p == 'E')) {
            ++p;
            fraction = true;
            if (p != end && (*p == '+' || *p == '-'))
                ++p;
            if (!digits())
                return false;
        }
        return p == end;
    }

    static Variant readLiteral(std::string_view token)
    {
        if (equalsLower(token, "null"))
            return Variant();
        if (equalsLower(token, "true"))
            return Variant(true);
        if (equalsLower(token, "false"))
            return Variant(false);
        const char* const begin = token.data();
        const char* const end = begin + token.size();
        bool fraction = false;
        if (isStandardNumber(token, fraction)) {
            // Integers that 32 bits hold are an Integer (the engine's Long is no wider), numbers
            // with a fraction or an exponent a Float unless a Float cannot hold their size;
            // everything else a Double.
            if (!fraction) {
                int value = 0;
                if (std::from_chars(begin, end, value).ec == std::errc())
                    return Variant(value);
            } else {
                float value = 0;
                if (std::from_chars(begin, end, value).ec == std::errc())
                    return Variant(value);
            }
            return Variant(StringToDouble(std::string(token)));
        }
        // The engine's own looser numbers: a point without digits before or after it (".5",
        // "-.5", "3."). Mended: digits, points and minus signs in any order were read as far as
        // they made sense, so "-" and ".-1" became 0, "0.1.2" became 0.1 and "000.0" 0. A
        // number must now be one whole.
        if (!isLooseNumber(token))
            throw Exception("Error parsing JSON - Error parsing value.");
        return Variant(StringToFloat(std::string(token)));
    }

    // An optional minus sign, digits without leading zeros, a point and digits, with a digit on
    // at least one side of the point.
    static bool isLooseNumber(std::string_view token)
    {
        const char* p = token.data();
        const char* const end = p + token.size();
        if (p != end && *p == '-')
            ++p;
        const char* const whole = p;
        while (p != end && *p >= '0' && *p <= '9')
            ++p;
        if (p - whole > 1 && *whole == '0')
            return false;
        bool digits = p != whole;
        if (p == end || *p != '.')
            return false;
        ++p;
        const char* const fraction = p;
        while (p != end && *p >= '0' && *p <= '9')
            ++p;
        digits = digits || p != fraction;
        return digits && p == end;
    }

    // ClassName( { entries } ): the position stands after the parenthesis.
    Variant readObject(const std::string& className, int depth)
    {
        skip();
        ValueMap values;
        if (*mPosition == '{') {
            ++mPosition;
            readEntries(values, depth + 1);
            skip();
        }
        if (atEnd())
            endOfStream();
        ++mPosition;
        // Text from outside creates only the classes registered as safe; their values were read
        // under the same rule.
        if (!mCreateObjects && !(isSafeValueClass(className) && valueFactoryExists(className)))
            return Variant();
        RefPointer<Base::Serializable> object(valueCreateSerializable(className, values));
        if (!object)
            return Variant();
        return Variant(object.get());
    }

    void include(bool required, const std::string& path, ValueMap& target, int depth)
    {
        std::string text;
        try {
            IO::FileStream::readFileIntoString(path, text);
        } catch (const Exception&) {
            const std::string message =
                "Error parsing JSON directive: File does not exist for inclusion.  Filename: " + path;
            if (required)
                throw Exception(message);
            valueLogEvent(message);
            return;
        }
        std::error_code error;
        std::string identity = std::filesystem::weakly_canonical(path, error).string();
        if (error || identity.empty())
            identity = path;
        std::vector<std::string>& chain = mIncludes.chain;
        if (std::find(chain.begin(), chain.end(), identity) != chain.end())
            throw Exception("Error parsing JSON directive: File includes itself.  Filename: " + path);
        if (static_cast<int>(chain.size()) >= MaxIncludeDepth)
            throw Exception("Error parsing JSON directive: Includes nested too deeply.  Filename: " + path);
        // Mended: depth and cycles were bounded but repeats were not, so a few small files each
        // including the next many times cost an exponential number of reads.
        ++mIncludes.files;
        mIncludes.bytes += text.size();
        if (mIncludes.files > MaxIncludedFiles || mIncludes.bytes > MaxIncludedBytes)
            throw Exception("Error parsing JSON directive: Too many files included.  Filename: " + path);
        chain.push_back(identity);
        try {
            JSONReader(text, mCreateObjects, mDirectives, mIncludes).readDocument(target, depth);
        } catch (...) {
            chain.pop_back();
            throw;
        }
        chain.pop_back();
    }

    const char* mPosition;
    const char* mEnd;
    bool mCreateObjects;
    bool mDirectives;
    IncludeState& mIncludes;
};

} // namespace

void readValueMapFromJSON(const std::string& text, ValueMap& map, bool createObjects, bool, bool directives)
{
    IncludeState includes;
    JSONReader(text, createObjects, directives, includes).readDocument(map);
}

} // namespace ZylEngine::Tools
