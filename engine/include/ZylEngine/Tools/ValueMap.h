#pragma once

#include <map>
#include <string>
#include <vector>

#include "ZylEngine/Tools/Variant.h"

namespace ZylEngine::Base {
class Stream;
}

namespace ZylEngine::Tools {

/// A growable array of values in insertion order.
class ValueList : public std::vector<Variant> {
public:
    using std::vector<Variant>::vector;
};

/// String keys to values, one entry per key, keys in ascending byte order; every traversal
/// and every written form follows that order.
class ValueMap : public std::map<std::string, Variant> {
public:
    using std::map<std::string, Variant>::map;
};

/// The value under name; a dotted name descends into nested maps when the whole name is not
/// a key. Throws "A value named " + name + " was not included in the VariantMap.".
const Variant& getValueFromMap(const ValueMap& map, const std::string& name);
/// The same lookup; any failure gives back defaultValue itself.
const Variant& getValueFromMap(const ValueMap& map, const std::string& name, const Variant& defaultValue);
/// Merges source into target: nested maps merge, lists append, None values are skipped.
void mergeVariantMaps(const ValueMap& source, ValueMap& target);

void convertStringListToValueList(const std::vector<std::string>& strings, ValueList& out);
ValueList convertStringListToValueList(const std::vector<std::string>& strings);
/// Each value's getAsString.
void convertValueListToStringList(const ValueList& values, std::vector<std::string>& out);
/// Each value's getString: every element must be a String.
std::vector<std::string> convertValueListToStringList(const ValueList& values);
void convertVector2ListToValueList(const std::vector<Math::Vector2>& vectors, ValueList& out);
ValueList convertVector2ListToValueList(const std::vector<Math::Vector2>& vectors);
void convertValueListToVector2List(const ValueList& values, std::vector<Math::Vector2>& out);
std::vector<Math::Vector2> convertValueListToVector2List(const ValueList& values);
void convertStringMapToValueMap(const std::map<std::string, std::string>& strings, ValueMap& out);
void convertValueMapToStringMap(const ValueMap& values, std::map<std::string, std::string>& out);

/// Binary form: u32 entry count, then key and value per entry in key order.
void writeValueMapToStream(const ValueMap& map, Base::Stream& stream);
/// Reads the binary form into map, keeping entries the stream does not name. With
/// createObjects false embedded objects are kept as bytes, never created.
void readValueMapFromStream(const Base::Stream& stream, ValueMap& map, bool createObjects = true);
/// The entries of the binary form without the count before them: count entries are read.
void readValueMapEntries(const Base::Stream& stream, ValueMap& map, int count, bool createObjects = true);
/// Reads, of the next count entries, those that are whole in the stream's block in memory and
/// hold text, stopping at the first that is not; returns how many were read (none from a
/// stream that keeps no block). Lets a reader take entries as the bytes arrive.
int readValueMapTextEntries(const Base::Stream& stream, ValueMap& map, int count);

/// Text form: one "key|TYPE|text" line per entry, CR LF ended. Replaces text.
void writeValueMapToString(const ValueMap& map, std::string& text);
void readValueMapFromString(const std::string& text, ValueMap& map);

} // namespace ZylEngine::Tools
