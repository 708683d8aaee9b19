#include "ZylEngine/Tools/ValueMapJSON.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>
#include <filesystem>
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

// Double quotes become "&quot;"; nothing else is escaped.
void appendQuoted(std::string& out, const std::string& text)
{
    // Most texts are short and hold no quote: one look through them, one append.
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin;
    while (p != end && *p != '"')
        ++p;
    out += '"';
    if (p == end) {
        out.append(begin, text.size());
        out += '"';
        return;
    }
    size_t start = 0;
    for (size_t quote = static_cast<size_t>(p - begin); quote != std::string::npos; quote = text.find('"', start)) {
        out.append(text, start, quote - start);
        appendLiteral(out, "&quot;");
        start = quote + 1;
    }
    out.append(text, start, std::string::npos);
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

void logUnsupported(const std::string& name, VT type)
{
    valueLogEvent("WARNING: Unsupported value type sent to Variant::writeJSON (Named: " + name +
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
void Variant::writeJSONTo(std::string& out, const std::string& name, std::string& indent, bool typed) const
{
    out += indent;
    if (!name.empty()) {
        appendQuoted(out, name);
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
            for (const auto& [key, text] : entries) {
                out += indent;
                out += Indent;
                out += '"';
                out += key;
                appendLiteral(out, "\" : ");
                appendQuoted(out, text);
                appendLiteral(out, ",\r\n");
            }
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
        const std::string noName;
        RoomAhead room(out, mPayload.list->size());
        for (const Variant& element : *mPayload.list) {
            if (!first)
                appendLiteral(out, ",\r\n");
            first = false;
            element.writeJSONTo(out, noName, indent, typed);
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
            value.writeJSONTo(out, key, indent, typed);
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
        value.writeJSON(text, key, Indent, typed);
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

    void readQuoted(std::string& out)
    {
        readUntil('"', out);
        size_t at = out.find("&quot;");
        if (at == std::string::npos)
            return;
        // Linear replacement; the result equals replacing the first occurrence repeatedly.
        std::string decoded;
        decoded.reserve(out.size());
        size_t start = 0;
        for (; at != std::string::npos; at = out.find("&quot;", start)) {
            decoded.append(out, start, at - start);
            decoded += '"';
            start = at + 6;
        }
        decoded.append(out, start, std::string::npos);
        out.swap(decoded);
    }

    // Stops at the end of the text too; the caller reports that after judging the token.
    void readBareToken(std::string& out)
    {
        const char* start = mPosition;
        while (mPosition < mEnd) {
            const char c = *mPosition;
            if (isSpace(c) || c == '(' || c == ',')
                break;
            ++mPosition;
        }
        out.assign(start, mPosition);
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
        while (true) {
            if (atEnd())
                endOfStream();
            if (*mPosition == '}') {
                ++mPosition;
                return;
            }
            skip();
            if (*mPosition == ',') {
                ++mPosition;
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
                target.insert_or_assign(key, std::move(value));
            skip();
        }
    }

    void readElements(ValueList& list, int depth)
    {
        checkDepth(depth);
        while (true) {
            if (atEnd())
                endOfStream();
            if (*mPosition == ']') {
                ++mPosition;
                return;
            }
            skip();
            if (*mPosition == ',') {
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

    static bool equalsLower(const std::string& token, const char* word)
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

    Variant readTyped(const std::string& word, const std::string& text)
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

    static bool isTypedWord(const std::string& token)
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

        std::string token;
        readBareToken(token);
        while (mPosition < mEnd && isSpace(*mPosition))
            ++mPosition;
        if (mPosition < mEnd && *mPosition == '(') {
            ++mPosition;
            if (isTypedWord(token)) {
                std::string text;
                readUntil(')', text);
                return readTyped(token, text);
            }
            return readObject(token, depth);
        }
        // A token that is no value is reported as such even where the text ends after it.
        Variant value = readLiteral(token);
        if (atEnd())
            endOfStream();
        return value;
    }

    static Variant readLiteral(const std::string& token)
    {
        if (equalsLower(token, "null"))
            return Variant();
        if (equalsLower(token, "true"))
            return Variant(true);
        if (equalsLower(token, "false"))
            return Variant(false);
        bool point = false;
        for (char d : token) {
            if (d == '.')
                point = true;
            else if (!((d >= '0' && d <= '9') || d == '-'))
                throw Exception("Error parsing JSON - Error parsing value.");
        }
        if (point)
            return Variant(StringToFloat(token));
        return Variant(StringToInt(token));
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
