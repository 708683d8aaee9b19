#pragma once

#include <string>
#include <type_traits>

#include "ZylEngine/IO/XMLParserCallback.h"
#include "ZylEngine/Tools/ValueMap.h"

namespace ZylEngine::Tools {

/// Appends, for each entry in key order, the entry's "value" element to text.
void writeValueMapToXML(const ValueMap& map, std::string& text);
/// Reads "value" elements into map by name; entries the text does not name are kept.
void readValueMapFromXML(const std::string& text, ValueMap& map);

/// Receivers of the XML form. Each is pushed when its element opens and pops itself at the
/// first end event it receives.

/// Reads top-level "value" elements into a map; other elements are ignored.
class ValueMapParser : public IO::XMLParserCallback {
public:
    explicit ValueMapParser(ValueMap& map) : mMap(map) {}
    void onOpenTag(IO::XMLParser& parser, const std::string& tag) override;

private:
    ValueMap& mMap;
};

/// One "value" element: its name attribute and its one child; stored into the target map or
/// appended to the target list when the element ends.
class ValueTagParser : public IO::XMLParserCallback {
public:
    ValueTagParser(ValueMap* map, ValueList* list) : mMap(map), mList(list) {}
    ValueTagParser(const ValueTagParser& other) = default;
    ValueTagParser& operator=(const ValueTagParser& other) = default;
    void onOpenTag(IO::XMLParser& parser, const std::string& tag) override;
    void onCloseTag(IO::XMLParser& parser, const std::string& tag) override;
    void onProperty(IO::XMLParser& parser, const std::string& name, const std::string& value) override;

private:
    std::string mName;
    Variant mValue;
    ValueMap* mMap;
    ValueList* mList;
};

/// Base of the receivers that fill one Variant from attributes.
class ValueFillParser : public IO::XMLParserCallback {
public:
    explicit ValueFillParser(Variant& target) : mTarget(target) {}
    void onCloseTag(IO::XMLParser& parser, const std::string& tag) override;

protected:
    Variant& mTarget;
};

class StringTagParser : public ValueFillParser {
public:
    using ValueFillParser::ValueFillParser;
    void onProperty(IO::XMLParser& parser, const std::string& name, const std::string& value) override;
};

class FloatTagParser : public ValueFillParser {
public:
    using ValueFillParser::ValueFillParser;
    void onProperty(IO::XMLParser& parser, const std::string& name, const std::string& value) override;
};

class DoubleTagParser : public ValueFillParser {
public:
    using ValueFillParser::ValueFillParser;
    void onProperty(IO::XMLParser& parser, const std::string& name, const std::string& value) override;
};

class IntegerTagParser : public ValueFillParser {
public:
    using ValueFillParser::ValueFillParser;
    void onProperty(IO::XMLParser& parser, const std::string& name, const std::string& value) override;
};

class BooleanTagParser : public ValueFillParser {
public:
    using ValueFillParser::ValueFillParser;
    void onProperty(IO::XMLParser& parser, const std::string& name, const std::string& value) override;
};

/// Colour from r, g, b, a or data; missing channels are 0.
class ColorTagParser : public IO::XMLParserCallback {
public:
    explicit ColorTagParser(Variant& target) : mTarget(target) {}
    void onCloseTag(IO::XMLParser& parser, const std::string& tag) override;
    void onProperty(IO::XMLParser& parser, const std::string& name, const std::string& value) override;

private:
    Variant& mTarget;
    Math::Color mColor{0.0f, 0.0f, 0.0f, 0.0f};
};

/// Vector3 from x, y, z or data; missing components are 0.
class Vector3TagParser : public IO::XMLParserCallback {
public:
    explicit Vector3TagParser(Variant& target) : mTarget(target) {}
    void onCloseTag(IO::XMLParser& parser, const std::string& tag) override;
    void onProperty(IO::XMLParser& parser, const std::string& name, const std::string& value) override;

private:
    Variant& mTarget;
    Math::Vector3 mVector{0.0f, 0.0f, 0.0f};
};

/// Vector2, Vector4, Quaternion and Rectangle from their data attribute; all zeros otherwise.
template <class T>
class DataTagParser : public IO::XMLParserCallback {
public:
    explicit DataTagParser(Variant& target) : mTarget(target)
    {
        if constexpr (std::is_same_v<T, Math::Quaternion>)
            mData = Math::Quaternion(0.0f, 0.0f, 0.0f, 0.0f);
    }
    void onCloseTag(IO::XMLParser& parser, const std::string& tag) override;
    void onProperty(IO::XMLParser& parser, const std::string& name, const std::string& value) override;

private:
    Variant& mTarget;
    T mData{};
};

using Vector2TagParser = DataTagParser<Math::Vector2>;
using Vector4TagParser = DataTagParser<Math::Vector4>;
using QuaternionTagParser = DataTagParser<Math::Quaternion>;
using RectangleTagParser = DataTagParser<Math::Rectangle>;

class ValueMapTagParser : public IO::XMLParserCallback {
public:
    explicit ValueMapTagParser(Variant& target) : mTarget(target) {}
    void onOpenTag(IO::XMLParser& parser, const std::string& tag) override;
    void onCloseTag(IO::XMLParser& parser, const std::string& tag) override;

private:
    Variant& mTarget;
    ValueMap mMap;
};

class ValueListTagParser : public IO::XMLParserCallback {
public:
    explicit ValueListTagParser(Variant& target) : mTarget(target) {}
    void onOpenTag(IO::XMLParser& parser, const std::string& tag) override;
    void onCloseTag(IO::XMLParser& parser, const std::string& tag) override;

private:
    Variant& mTarget;
    ValueList mList;
};

} // namespace ZylEngine::Tools
