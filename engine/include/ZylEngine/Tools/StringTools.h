#pragma once

#include <map>
#include <string>
#include <vector>

namespace ZylEngine::Math {
class Vector2;
class Vector3;
class Vector4;
class Quaternion;
class Color;
class Rectangle;
class Matrix;
} // namespace ZylEngine::Math

/// Free string functions of the engine. Number text never depends on the process locale:
/// it is always written and read as in the "C" locale, and only A-Z and a-z change case.
namespace ZylEngine::Tools {

using StringList = std::vector<std::string>;

// Tokenising, splitting, joining

/// Tokens of one line: quoted parts ('...' or "...") are single tokens, runs of delimiters
/// separate, and a '#' outside quotes starts a comment.
StringList TokenizeString(const std::string& text, const char* delimiters = " \t");
/// Splits at any of the delimiter characters (null means " \r\n\t"). collapse skips runs of
/// delimiters; firstOnly gives the first token and then the whole rest; quotes keeps a
/// double-quoted token whole. Empty text gives one empty string.
StringList SplitString(const std::string& text, const char* delimiters = nullptr, bool firstOnly = false,
                       bool collapse = true, bool quotes = false);
std::string CombineStringList(const StringList& list, const std::string& separator);
std::string CombineStringList(StringList::const_iterator begin, StringList::const_iterator end,
                              const std::string& separator);

// Lists

bool StringInList(const std::string& text, const StringList& list, bool caseSensitive = true);
/// The first element equal to text ignoring case, as written in the list; empty when none.
std::string StringFindAsInList(const std::string& text, const StringList& list);
bool RemoveStringFromList(const std::string& text, StringList& list, bool caseSensitive = true);
void MergeStringLists(StringList& destination, const StringList& source, bool unique = true,
                      bool caseSensitive = true);
/// True when some element occurs inside text.
bool StringInListPartialMatch(const std::string& text, const StringList& list);

// File paths (text only)

void SplitPath(const std::string& path, std::string& directory, std::string& file, char separator = '/');
void SplitFilename(const std::string& path, std::string& directory, std::string& name, std::string& extension,
                   char separator = '/');
/// The last path part cut before its first '.'.
std::string GetStringFileName(const std::string& path);
/// The text after the last '.', lower-cased; empty when there is none.
std::string GetStringFileExtension(const std::string& path);
std::string CombinePath(const std::string& a, const std::string& b);

// Trimming, case, padding

std::string TrimString(const std::string& text, const char* characters = " \t\r\n");
std::string LowerString(const std::string& text);
std::string UpperString(const std::string& text);
std::string CapitalizeString(const std::string& text);
std::string StringPad(const std::string& text, unsigned int width, bool padRight, char character);

// Numbers and flags

bool StringToBool(const std::string& text);
std::string BoolToString(bool value);
int StringToInt(const std::string& text);
long StringToLong(const std::string& text);
std::string IntToString(int value);
std::string LongToString(long value);
int HexStringToInt(const std::string& text);
/// Upper-case hexadecimal digits, padded in front with '0' to at least digits characters.
/// A negative value is written as its 32-bit two's complement.
std::string IntToHexString(int value, int digits = 0);
float StringToFloat(const std::string& text);
/// Fixed notation with decimals digits after the point.
std::string FloatToString(float value, int decimals = 6);
double StringToDouble(const std::string& text);
std::string DoubleToString(double value);
std::string PointerToString(const void* pointer);

// Math values: numbers separated by runs of commas and spaces, written with six decimals.

Math::Vector2 StringToVector2(const std::string& text);
std::string Vector2ToString(const Math::Vector2& value);
Math::Vector3 StringToVector3(const std::string& text);
std::string Vector3ToString(const Math::Vector3& value);
Math::Vector4 StringToVector4(const std::string& text);
std::string Vector4ToString(const Math::Vector4& value);
Math::Quaternion StringToQuaternion(const std::string& text);
std::string QuaternionToString(const Math::Quaternion& value);
Math::Color StringToColor(const std::string& text);
std::string ColorToString(const Math::Color& value);
/// Reads x, y, width, height.
Math::Rectangle StringToRectangle(const std::string& text);
/// Writes left, top, width, height.
std::string RectangleToString(const Math::Rectangle& value);
/// Reads left, top, right, bottom.
Math::Rectangle StringToRectangleLTRB(const std::string& text);
/// A boxed table of the four rows, each element padded to width characters.
std::string MatrixToString(const Math::Matrix& value, int width = 12);

// Searching, filtering, replacing

bool StringContains(const std::string& text, const std::string& part);
bool StringStartWith(const std::string& text, const std::string& prefix);
bool StringEndsWith(const std::string& text, const std::string& suffix);
std::string FilterStringOnlyCharacters(const std::string& text, const std::string& allowed);
std::string FilterStringNotCharacters(const std::string& text, const std::string& removed);
/// Replaces the first occurrence of search again and again, each time searching the result
/// from its start, until none is left (done in one pass). An empty search changes nothing; a
/// replacement that holds the search text gets a single left-to-right pass.
std::string StringSearchAndReplace(const std::string& text, const std::string& search,
                                   const std::string& replacement);
/// Replaces each pair of open ... close markers by newOpen ... newClose, keeping the text
/// between them.
std::string StringParseAndReplace(const std::string& text, const std::string& open, const std::string& close,
                                  const std::string& newOpen, const std::string& newClose);

// Files and maps

/// Every byte of the file, NUL bytes included.
void StringReadFromFile(const std::string& path, std::string& out);
const std::string& GetStringFromMap(const std::map<std::string, std::string>& map, const std::string& key,
                                    bool mustExist, const std::string& defaultValue);

} // namespace ZylEngine::Tools
