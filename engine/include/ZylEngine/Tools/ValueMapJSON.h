#pragma once

#include <string>

#include "ZylEngine/Tools/ValueMap.h"

namespace ZylEngine::Tools {

/// Appends the engine's JSON form of map to text: CR LF line ends, three spaces per level,
/// typed forms such as vector3(...) for the engine's own kinds when typed is true.
void writeValueMapToJSON(const ValueMap& map, std::string& text, bool typed = true);

/// Reads one JSON document into map, replacing entries of the same key and keeping the
/// others. createObjects lets ClassName({...}) values create objects through the class
/// factory (leave it off for data from outside); the second flag has no effect; directives
/// enables "!include" and "!require" of other files.
void readValueMapFromJSON(const std::string& text, ValueMap& map, bool createObjects = false, bool unused = false,
                          bool directives = false);

} // namespace ZylEngine::Tools
