/*
 * Offers free functions that split, join, trim, convert, search and replace strings, and that
 * handle string lists, file paths and whole-file reads. Letter case is changed for ASCII letters
 * only, and numbers go through a fixed "C" locale or to_chars, so results do not depend on the
 * process locale. The file name functions are built on SplitPath and SplitString and inherit their
 * edge cases. Most functions return a new string, while the list editors, SplitPath,
 * SplitFilename, AppendUTF8 and StringReadFromFile write to their arguments.
 */
#include "ZylEngine/Tools/StringTools.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>

#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/FileStream.h"
#include "ValueInternal.h"

namespace ZylEngine::Tools {

namespace {

const char* const DefaultDelimiters = " \r\n\t";
const char* const WhiteSpace = " \t\r\n";

bool isOneOf(char c, const char* characters)
{
    // strchr also finds the terminator, so without the first test a zero byte in the text would
    // count as a delimiter.
    return c != '\0' && std::strchr(characters, c) != nullptr;
}

// Bytes outside A to Z pass unchanged, which keeps multi-byte UTF-8 characters intact.
char lowerChar(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

char upperChar(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equalsIgnoringCase(const std::string& a, const std::string& b)
{
    // Changing ASCII case never alters the length, so texts of different sizes cannot match.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerChar(a[i]) != lowerChar(b[i]))
            return false;
    return true;
}

bool matches(const std::string& a, const std::string& b, bool caseSensitive)
{
    return a == b || (!caseSensitive && equalsIgnoringCase(a, b));
}

/// The "C" locale, so number reading is the same whatever the process locale is.
locale_t cLocale()
{
    // Made on the first call, once even if several threads arrive together, and kept until the
    // process ends.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

// Tokenising, splitting, joining

StringList TokenizeString(const std::string& input, const char* delimiters)
{
    // Splits a line into words with quoting and comments: add "a b" c # note gives add, a b and c.
    // Either quote character works, and delimiters or a # between quotes are plain text.
    if (!delimiters)
        delimiters = DefaultDelimiters;
    const std::string text = TrimString(input, WhiteSpace);
    StringList tokens;
    std::string token;
    bool afterDelimiter = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            // A quote also ends the word before it, so x"y" gives the two tokens x and y.
            if (!token.empty()) {
                tokens.push_back(token);
                token.clear();
            }
            size_t close = text.find(c, i + 1);
            // An unclosed quote runs to the end of the text.
            if (close == std::string::npos)
                close = text.size();
            // Pushed even when nothing stands between the quotes, so an empty token can be written
            // on purpose.
            tokens.push_back(text.substr(i + 1, close - i - 1));
            i = close;
            // The quoted token is already stored; this stops the delimiter after it from adding an
            // empty one.
            afterDelimiter = true;
        } else if (isOneOf(c, delimiters)) {
            if (!afterDelimiter) {
                tokens.push_back(token);
                token.clear();
            }
            afterDelimiter = true;
        } else if (c == '#') {
            break;
        } else {
            token.push_back(c);
            afterDelimiter = false;
        }
    }
    if (!token.empty())
        tokens.push_back(token);
    return tokens;
}

StringList SplitString(const std::string& text, const char* delimiters, bool firstOnly, bool collapse, bool quotes)
{
    // Empty input gives one empty piece, whereas input made up of a single delimiter gives no
    // pieces at all.
    if (text.empty())
        return StringList(1);
    if (!delimiters)
        delimiters = DefaultDelimiters;
    StringList tokens;
    const size_t n = text.size();
    size_t pos = 0;
    for (;;) {
        // One delimiter is used up before each piece. With a comma, "a,,b" gives a, an empty piece
        // and b, or just a and b when collapse is set. A single delimiter at the start or end adds
        // no empty piece.
        if (pos < n && isOneOf(text[pos], delimiters)) {
            ++pos;
            if (collapse)
                while (pos < n && isOneOf(text[pos], delimiters))
                    ++pos;
        }
        if (pos >= n)
            break;
        // A quote counts only as the first character of a piece; later ones are ordinary text.
        const bool quoted = quotes && text[pos] == '"';
        if (quoted)
            ++pos;
        size_t end = pos;
        if (quoted) {
            end = text.find('"', pos);
            if (end == std::string::npos)
                end = n;
        } else {
            while (end < n && !isOneOf(text[end], delimiters))
                ++end;
        }
        tokens.push_back(text.substr(pos, end - pos));
        pos = end;
        // Steps over the closing quote so that the next round starts at the delimiter.
        if (quoted && pos < n)
            ++pos;
        if (firstOnly) {
            // The rest is kept whole, less the one delimiter: "key=a=b" split at = gives key and
            // a=b.
            if (pos < n)
                tokens.push_back(text.substr(pos + 1));
            break;
        }
    }
    return tokens;
}

std::string CombineStringList(StringList::const_iterator begin, StringList::const_iterator end,
                              const std::string& separator)
{
    std::string result;
    for (auto it = begin; it != end; ++it) {
        // Compares positions instead of testing whether result is empty, so an empty first element
        // still gets its separator.
        if (it != begin)
            result += separator;
        result += *it;
    }
    return result;
}

std::string CombineStringList(const StringList& list, const std::string& separator)
{
    return CombineStringList(list.begin(), list.end(), separator);
}

// Lists

bool StringInList(const std::string& text, const StringList& list, bool caseSensitive)
{
    for (const std::string& element : list)
        if (matches(element, text, caseSensitive))
            return true;
    return false;
}

// Returns the spelling used in the list: FOO finds Foo and returns Foo. No match gives an empty
// string.
std::string StringFindAsInList(const std::string& text, const StringList& list)
{
    for (const std::string& element : list)
        if (equalsIgnoringCase(element, text))
            return element;
    return std::string();
}

bool RemoveStringFromList(const std::string& text, StringList& list, bool caseSensitive)
{
    const size_t before = list.size();
    // Takes out every match, not just the first.
    std::erase_if(list, [&](const std::string& element) { return matches(element, text, caseSensitive); });
    return list.size() != before;
}

void MergeStringLists(StringList& destination, const StringList& source, bool unique, bool caseSensitive)
{
    // The check runs against the destination as it grows, so duplicates within source are dropped
    // too. Duplicates that were already in the destination stay.
    for (const std::string& element : source)
        if (!unique || !StringInList(element, destination, caseSensitive))
            destination.push_back(element);
}

bool StringInListPartialMatch(const std::string& text, const StringList& list)
{
    // Looks for the list elements inside the text, not the other way round. An empty element
    // matches any text.
    for (const std::string& element : list)
        if (text.find(element) != std::string::npos)
            return true;
    return false;
}

// File paths

void SplitPath(const std::string& path, std::string& directory, std::string& file, char separator)
{
    if (separator == 0)
        separator = '/';
    // Both parts are made before either is stored: the path may be one of the two outputs.
    const size_t last = path.rfind(separator);
    std::string folder, name;
    if (last == std::string::npos) {
        name = path;
    } else if (last == 0) {
        // Keeps the root apart from a path without a directory: "/lib" gives "/" and "lib", while
        // "lib" gives an empty directory.
        folder.assign(1, '/');
        name = path.substr(1);
    } else {
        folder = path.substr(0, last);
        name = path.substr(last + 1);
    }
    directory = std::move(folder);
    file = std::move(name);
}

// The name ends at the first dot and the extension starts after the last one, so "a/b.tar.gz"
// gives a, b and gz, and tar appears in neither.
void SplitFilename(const std::string& path, std::string& directory, std::string& name, std::string& extension,
                   char separator)
{
    std::string file;
    SplitPath(path, directory, file, separator);
    name = GetStringFileName(file);
    extension = GetStringFileExtension(file);
}

std::string GetStringFileName(const std::string& path)
{
    // Both kinds of slash separate here. A trailing slash adds no piece, so "a/dir/" gives dir,
    // and a path of nothing but slashes gives an empty name.
    const StringList parts = SplitString(path, "\\/", false, true, false);
    if (parts.empty())
        return std::string();
    const StringList pieces = SplitString(parts.back(), ".", false, true, false);
    if (pieces.empty())
        return std::string();
    return pieces.front();
}

std::string GetStringFileExtension(const std::string& path)
{
    const StringList pieces = SplitString(path, ".", false, true, false);
    // Leading dots are skipped by the split, so ".cfg" is one piece: it has no extension and its
    // name is cfg.
    if (pieces.size() > 1)
        return LowerString(pieces.back());
    return std::string();
}

std::string CombinePath(const std::string& a, const std::string& b)
{
    // A side with only white space counts as absent, and the other is returned unchanged, without
    // a slash.
    if (TrimString(b, WhiteSpace).empty())
        return a;
    if (TrimString(a, WhiteSpace).empty())
        return b;
    return a + "/" + b;
}

// Trimming, case, padding

std::string TrimString(const std::string& text, const char* characters)
{
    if (!characters)
        characters = WhiteSpace;
    const size_t first = text.find_first_not_of(characters);
    if (first == std::string::npos)
        return std::string();
    // A character to keep has been found above, so this search cannot fail.
    const size_t last = text.find_last_not_of(characters);
    return text.substr(first, last - first + 1);
}

std::string LowerString(const std::string& text)
{
    std::string result(text);
    for (char& c : result)
        c = lowerChar(c);
    return result;
}

std::string UpperString(const std::string& text)
{
    std::string result(text);
    for (char& c : result)
        c = upperChar(c);
    return result;
}

std::string CapitalizeString(const std::string& text)
{
    std::string result(text);
    if (!result.empty())
        result[0] = upperChar(result[0]);
    return result;
}

// The width is a minimum counted in bytes, and longer text is never cut. Padding "7" to 3 with '0'
// on the left gives "007".
std::string StringPad(const std::string& text, unsigned int width, bool padRight, char character)
{
    if (text.size() >= width)
        return text;
    const std::string padding(width - text.size(), character);
    return padRight ? text + padding : padding + text;
}

// Numbers and flags

bool StringToBool(const std::string& text)
{
    // Any letter case of "true" counts; all other texts, such as "1" or " true" with a space, are
    // false.
    return LowerString(text) == "true";
}

std::string BoolToString(bool value)
{
    return value ? "true" : "false";
}

// Splits the code point into groups of six bits behind a lead byte that tells the length: 0xE9
// becomes C3 A9 and 0x20AC becomes E2 82 AC. Values above 0x10FFFF append nothing.
void AppendUTF8(std::string& out, unsigned int codePoint)
{
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint <= 0x10FFFF) {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

long StringToLong(const std::string& text)
{
    // Reads as far as the digits go, so "12px" gives 12 and text without a leading number gives 0.
    // Values out of range stop at the limits of long.
    return strtol_l(text.c_str(), nullptr, 10, cLocale());
}

int StringToInt(const std::string& text)
{
    const long value = StringToLong(text);
    // Where long is wider than int, a plain cast would wrap: "3000000000" would turn negative
    // instead of stopping at INT_MAX.
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

std::string IntToString(int value)
{
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    // to_chars writes no terminator, so the end comes from result.ptr. The longest int,
    // -2147483648, takes 11 characters and fits the buffer.
    return std::string(buffer, result.ptr);
}

std::string LongToString(long value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

int HexStringToInt(const std::string& text)
{
    // Read as unsigned and cut to the low 32 bits, so "FFFFFFFF" gives -1 and reverses what
    // IntToHexString writes for it.
    const unsigned long long value = strtoull_l(text.c_str(), nullptr, 16, cLocale());
    return static_cast<int>(static_cast<uint32_t>(value));
}

std::string IntToHexString(int value, int digits)
{
    static const char hex[] = "0123456789ABCDEF";
    // Unsigned, so that the shift brings in zeros; a negative int would keep its sign bit and the
    // loop would not end.
    uint32_t bits = static_cast<uint32_t>(value);
    std::string reversed;
    while (bits != 0) {
        reversed.push_back(hex[bits & 0xF]);
        bits >>= 4;
    }
    std::string result(reversed.rbegin(), reversed.rend());
    // digits is a minimum: 255 with 4 gives "00FF". Zero yields no digits in the loop, so its
    // length comes wholly from this padding.
    if (digits > 0 && result.size() < static_cast<size_t>(digits))
        result.insert(0, static_cast<size_t>(digits) - result.size(), '0');
    return result;
}

float StringToFloat(const std::string& text)
{
    // Parsed straight to float, since going through double could round twice.
    return strtof_l(text.c_str(), nullptr, cLocale());
}

double StringToDouble(const std::string& text)
{
    return strtod_l(text.c_str(), nullptr, cLocale());
}

namespace {

// A negative number of decimals selects 6. The buffer is cut to what was written, so 1.5 with 2
// decimals gives "1.50".
std::string fixedText(double value, int decimals)
{
    if (decimals < 0)
        decimals = 6;
    // Up to 309 integer digits for a double, a sign, a point and the decimals.
    std::string buffer(static_cast<size_t>(decimals) + 320, '\0');
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
    buffer.resize(static_cast<size_t>(result.ptr - buffer.data()));
    return buffer;
}

} // namespace

std::string FloatToString(float value, int decimals)
{
    // Widening is exact, so further decimals show what the float really holds: 0.1f with 9
    // decimals gives "0.100000001".
    return fixedText(static_cast<double>(value), decimals);
}

std::string DoubleToString(double value)
{
    // Six fixed decimals, so small values lose their digits: 1e-7 becomes "0.000000".
    return fixedText(value, 6);
}

std::string PointerToString(const void* pointer)
{
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%p", pointer);
    return buffer;
}

// Searching, filtering, replacing

bool StringContains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

bool StringStartWith(const std::string& text, const std::string& prefix)
{
    return text.starts_with(prefix);
}

bool StringEndsWith(const std::string& text, const std::string& suffix)
{
    return text.ends_with(suffix);
}

// Works byte by byte, so a multi-byte character in allowed lets through each of its bytes on its
// own.
std::string FilterStringOnlyCharacters(const std::string& text, const std::string& allowed)
{
    std::string result;
    for (char c : text)
        if (allowed.find(c) != std::string::npos)
            result.push_back(c);
    return result;
}

std::string FilterStringNotCharacters(const std::string& text, const std::string& removed)
{
    std::string result;
    for (char c : text)
        if (removed.find(c) == std::string::npos)
            result.push_back(c);
    return result;
}

std::string StringSearchAndReplace(const std::string& text, const std::string& search,
                                   const std::string& replacement)
{
    if (search.empty())
        return text;
    if (replacement.find(search) != std::string::npos) {
        // Repeating would never end: replace each occurrence of the original text once.
        std::string result;
        // from marks the first byte not yet copied; the text between two matches is copied as it
        // stands.
        size_t from = 0;
        for (size_t at = text.find(search); at != std::string::npos; at = text.find(search, from)) {
            result.append(text, from, at - from).append(replacement);
            from = at + search.size();
        }
        return result.append(text, from, std::string::npos);
    }

    // The result is built left to right with the matcher's state kept for every character.
    // The first occurrence always ends at the earliest position, so when one completes it is
    // cut off and its replacement is read next, ahead of the rest of the text: new
    // occurrences that span the replacement and its neighbours are found exactly as a scan
    // from the start would find them.
    const size_t m = search.size();
    // failure[i] is the length of the longest shorter prefix of search that also ends at i; for
    // "abab" it is 0, 0, 1, 2.
    std::vector<size_t> failure(m, 0);
    for (size_t i = 1, k = 0; i < m; ++i) {
        while (k > 0 && search[i] != search[k])
            k = failure[k - 1];
        if (search[i] == search[k])
            ++k;
        failure[i] = k;
    }

    std::string result;
    // Holds, for each character in result, how much of search is matched at that point. It must
    // keep the same length as result: cutting both by m brings back the state before the
    // occurrence without a rescan.
    std::vector<size_t> states;
    result.reserve(text.size());
    states.reserve(text.size());
    std::string pending; // replacement characters still to be read, last one first
    size_t next = 0;
    while (!pending.empty() || next < text.size()) {
        char c;
        if (!pending.empty()) {
            c = pending.back();
            pending.pop_back();
        } else {
            c = text[next++];
        }
        // k is below m here because a full match is cut at once, so search[k] is in range.
        size_t k = states.empty() ? 0 : states.back();
        while (k > 0 && c != search[k])
            k = failure[k - 1];
        if (c == search[k])
            ++k;
        result.push_back(c);
        states.push_back(k);
        if (k == m) {
            result.resize(result.size() - m);
            states.resize(states.size() - m);
            // Reversed because pending is read from its back. With "--" replaced by "-", "a---b"
            // first leaves a, reads the new dash, pairs it with the third one and ends as "a-b".
            pending.append(replacement.rbegin(), replacement.rend());
        }
    }
    return result;
}

// Swaps pairs of markers and keeps the text between them: "[x]" becomes "(x)". An open marker
// without a close one ends the work, and the rest stays as it is.
std::string StringParseAndReplace(const std::string& text, const std::string& open, const std::string& close,
                                  const std::string& newOpen, const std::string& newClose)
{
    std::string result(text);
    // An empty marker would be found at every position.
    if (open.empty())
        return result;
    size_t start = result.find(open);
    while (start != std::string::npos) {
        // Starts behind the open marker, so the same text can serve as both open and close.
        const size_t end = result.find(close, start + open.size());
        if (end == std::string::npos)
            break;
        const std::string between = result.substr(start + open.size(), end - start - open.size());
        result = result.substr(0, start) + newOpen + between + newClose + result.substr(end + close.size());
        // Go on after the replaced pair, so markers inside the new ones are never taken again.
        start = result.find(open, start + newOpen.size() + between.size() + newClose.size());
    }
    return result;
}

// Files and maps

void StringReadFromFile(const std::string& path, std::string& out)
{
    IO::FileStream file;
    file.open(path, "rb");
    const long size = file.getSize();
    if (size >= std::numeric_limits<long>::max() || static_cast<unsigned long>(size > 0 ? size : 0) >= std::string().max_size())
        throw Exception("Unable to read file '" + path + "': too large to read into memory.");
    // A size of zero or less gives an empty buffer. Reading goes into this local string, so out
    // keeps its old content if an exception is thrown before the swap.
    std::string bytes(static_cast<size_t>(size > 0 ? size : 0), '\0');
    file.readExact(bytes.data(), static_cast<long>(bytes.size()), ("file '" + path + "'").c_str());
    out.swap(bytes);
}

// Returns a reference into the map or to defaultValue itself. It lasts only as long as that
// object, so a temporary passed as the default must not be kept by reference.
const std::string& GetStringFromMap(const std::map<std::string, std::string>& map, const std::string& key,
                                    bool mustExist, const std::string& defaultValue)
{
    const auto it = map.find(key);
    if (it != map.end())
        return it->second;
    if (mustExist)
        throw Exception("String \"" + key + "\" not found in StringMap.");
    return defaultValue;
}

} // namespace ZylEngine::Tools
