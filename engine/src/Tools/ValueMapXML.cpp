/*
 * Converts a map of typed variants to XML text and back. Writing walks the values recursively and
 * appends to a single output string, giving a value element per entry with a typed child inside
 * it. Reading is event driven: a stack of receivers follows the open tags, a value receiver pushes
 * a typed receiver that fills its variant, and the closing tag hands the finished variant to the
 * enclosing map or list. Results therefore travel upward as receivers pop, and a parent must
 * outlive the children that write into it.
 */
#include "ZylEngine/Tools/ValueMapXML.h"

#include "ZylEngine/IO/XMLParser.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ValueInternal.h"

namespace ZylEngine::Tools {

using VT = Variant::ValueType;

namespace {

// Markup characters in attribute values are written as entities, which the parser decodes;
// line breaks and TABs as character references, since standard readers turn raw ones into
// spaces.
std::string escapeAttribute(const std::string& text)
{
    // Text without special characters is returned as it is, skipping the per-character loop.
    if (text.find_first_of("\"<>&\r\n\t") == std::string::npos)
        return text;
    std::string out;
    // The extra 16 gives some headroom for the longer replacements; a<b grows from 3 characters to
    // the 6 of a&lt;b, and the string still reallocates if more is needed.
    out.reserve(text.size() + 16);
    for (char c : text) {
        switch (c) {
        case '"':
            out += "&quot;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '\n':
            out += "&#10;";
            break;
        case '\r':
            out += "&#13;";
            break;
        case '\t':
            out += "&#9;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Escapes text itself, so callers pass raw text; escaping beforehand would encode it twice. The
// element name goes out unescaped and has to be a plain tag name.
void appendDataLine(std::string& s, const std::string& indent, const char* element, const std::string& text)
{
    s += indent;
    s += "   <";
    s += element;
    s += " data=\"";
    s += escapeAttribute(text);
    s += "\" />\r\n";
}

// Reading the text with the value's own string parser; a missing data attribute keeps zeros.
Math::Vector2 parseData(const std::string& text, Math::Vector2*) { return StringToVector2(text); }
// The unnamed pointer just selects the overload, because C++ cannot overload on return type alone.
// DataTagParser passes null, so it must not be dereferenced.
Math::Vector4 parseData(const std::string& text, Math::Vector4*) { return StringToVector4(text); }
Math::Quaternion parseData(const std::string& text, Math::Quaternion*) { return StringToQuaternion(text); }
Math::Rectangle parseData(const std::string& text, Math::Rectangle*) { return StringToRectangle(text); }

// These overloads let the DataTagParser template reach the differently named setters through the
// type of the value.
void store(Variant& target, const Math::Vector2& value) { target.setVector2(value); }
void store(Variant& target, const Math::Vector4& value) { target.setVector4(value); }
void store(Variant& target, const Math::Quaternion& value) { target.setQuaternion(value); }
void store(Variant& target, const Math::Rectangle& value) { target.setRectangle(value); }

// Every nested value holds two receivers on the parser's stack (its "value" element and its
// map or list); a value as deep as the other forms allow fits with room for the outer ones.
constexpr size_t MaxReceiverDepth = 2 * static_cast<size_t>(MaxValueNesting) + 2;

// Callers pass either a map or a list and null for the other, which decides how the finished value
// is stored on close. The depth check runs before the allocation, so a refusal leaves no receiver
// behind.
void pushValue(IO::XMLParser& parser, ValueMap* map, ValueList* list)
{
    // Mended: nesting had no limit here while the JSON and binary forms stop at the same depth.
    if (parser.getCallbackDepth() >= MaxReceiverDepth)
        throw Exception("Error parsing XML value map - values nested too deeply.");
    parser.pushCallback(new ValueTagParser(map, list));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Writing

void Variant::writeXML(std::string& out, const std::string& name, const std::string& indent) const
{
    // Mended: each level was built in a string of its own and then appended to its parent,
    // copying every deeper level once per level above it; everything goes into out directly,
    // and a value that cannot be written takes back what it had added.
    const size_t start = out.size();
    // Children append straight to out, so a failure deep in the tree leaves half-written elements
    // behind. Cutting back to start removes them and keeps what the caller already had in out.
    try {
        writeXMLInto(out, name, indent);
    } catch (...) {
        out.resize(start);
        throw;
    }
}

// Recursion calls this function and not writeXML, because the outermost call's rollback already
// covers all deeper levels. On its own it leaves partial text in out when it throws.
void Variant::writeXMLInto(std::string& out, const std::string& name, const std::string& indent) const
{
    std::string& s = out;
    s += indent;
    s += "<value ";
    // List elements arrive with an empty name and so get no name attribute.
    if (!name.empty()) {
        s += "name=\"";
        s += escapeAttribute(name);
        s += "\"";
    }
    s += ">\r\n";
    switch (mType) {
    // An empty variant becomes a value element without a typed child; on reading, nothing then
    // sets the receiver's variant.
    case VT::None:
        break;
    case VT::Bool:
        appendDataLine(s, indent, "boolean", BoolToString(mPayload.flag));
        break;
    case VT::Integer:
        appendDataLine(s, indent, "integer", IntToString(mPayload.integer));
        break;
    case VT::Float:
        appendDataLine(s, indent, "float", FloatToString(mPayload.real, 6));
        break;
    case VT::Double:
        appendDataLine(s, indent, "double", DoubleToString(mPayload.real64));
        break;
    case VT::String:
        appendDataLine(s, indent, "string", mPayload.string);
        break;
    case VT::Vector2:
        appendDataLine(s, indent, "vector2", Vector2ToString(mPayload.vector2));
        break;
    case VT::Vector3:
        appendDataLine(s, indent, "vector3", Vector3ToString(mPayload.vector3));
        break;
    case VT::Vector4:
        appendDataLine(s, indent, "vector4", Vector4ToString(mPayload.vector4));
        break;
    case VT::Quaternion:
        appendDataLine(s, indent, "quaternion", QuaternionToString(mPayload.quaternion));
        break;
    case VT::Rectangle:
        appendDataLine(s, indent, "rectangle", RectangleToString(mPayload.rectangle));
        break;
    case VT::Color:
        appendDataLine(s, indent, "color", ColorToString(mPayload.color));
        break;
    case VT::List: {
        s += indent;
        s += "   <valuelist>\r\n";
        // List elements line up with the valuelist tag, while map entries sit one step deeper:
        // with an empty indent, elements start at column 3 and entries at column 6.
        const std::string inner = indent + "   ";
        for (const Variant& element : *mPayload.list)
            element.writeXMLInto(s, std::string(), inner);
        s += indent;
        s += "   </valuelist>\r\n";
        break;
    }
    case VT::Map: {
        s += indent;
        s += "   <valuemap>\r\n";
        const std::string inner = indent + "      ";
        for (const auto& [key, value] : *mPayload.map)
            value.writeXMLInto(s, key, inner);
        s += indent;
        s += "   </valuemap>\r\n";
        break;
    }
    default:
        // The opening value tag is already in the output here, which is why writeXML has to roll
        // back.
        throw Exception("Unsupported value type sent to Variant::writeXML (Named: " + name + " )");
    }
    s += indent;
    s += "</value>\r\n";
}

// Appends the entries side by side without a root element. Rollback works per entry, so if the
// third entry throws, the first two stay in text.
void writeValueMapToXML(const ValueMap& map, std::string& text)
{
    for (const auto& [key, value] : map)
        value.writeXML(text, key, std::string());
}

// Adds to the given map without clearing it: a key found in the text replaces the existing entry,
// other entries stay. Values are stored as their elements close, so those completed before a parse
// error remain in the map.
void readValueMapFromXML(const std::string& text, ValueMap& map)
{
    Tools::RefPointer<IO::XMLParser> parser(new IO::XMLParser(new ValueMapParser(map), text));
    parser->parse();
}

// ---------------------------------------------------------------------------------------------
// Receivers. A receiver that pops itself may be destroyed by the pop, so it pops last.

void ValueMapParser::onOpenTag(IO::XMLParser& parser, const std::string& tag)
{
    if (tag == "value")
        pushValue(parser, &mMap, nullptr);
}

void ValueTagParser::onProperty(IO::XMLParser&, const std::string& name, const std::string& value)
{
    // The name is kept until the closing tag, where it becomes the key if the parent is a map.
    if (name == "name")
        mName = value;
}

void ValueTagParser::onOpenTag(IO::XMLParser& parser, const std::string& tag)
{
    // The child receiver writes into mValue, so with several typed children in one value the last
    // one to store wins.
    IO::XMLParserCallback* child = nullptr;
    if (tag == "string")
        child = new StringTagParser(mValue);
    else if (tag == "float")
        child = new FloatTagParser(mValue);
    else if (tag == "double")
        child = new DoubleTagParser(mValue);
    else if (tag == "integer")
        child = new IntegerTagParser(mValue);
    else if (tag == "boolean")
        child = new BooleanTagParser(mValue);
    else if (tag == "color")
        child = new ColorTagParser(mValue);
    else if (tag == "vector3")
        child = new Vector3TagParser(mValue);
    else if (tag == "valuemap")
        child = new ValueMapTagParser(mValue);
    else if (tag == "valuelist")
        child = new ValueListTagParser(mValue);
    else if (tag == "vector2")
        child = new Vector2TagParser(mValue);
    else if (tag == "vector4")
        child = new Vector4TagParser(mValue);
    else if (tag == "quaternion")
        child = new QuaternionTagParser(mValue);
    else if (tag == "rectangle")
        child = new RectangleTagParser(mValue);
    if (child)
        parser.pushCallback(child);
}

// Storing comes before the pop because mValue belongs to this receiver. In a map, a repeated name
// overwrites the earlier value; a list keeps document order and ignores the name.
void ValueTagParser::onCloseTag(IO::XMLParser& parser, const std::string&)
{
    // Mended: the finished value was copied into its parent, so every closing level copied
    // its whole subtree again; it is moved now.
    if (mMap)
        (*mMap)[mName] = std::move(mValue);
    else if (mList)
        mList->push_back(std::move(mValue));
    parser.popCallback();
}

// Enough for receivers that set their target while reading the attribute and have nothing left to
// store on close.
void ValueFillParser::onCloseTag(IO::XMLParser& parser, const std::string&)
{
    parser.popCallback();
}

void StringTagParser::onProperty(IO::XMLParser&, const std::string& name, const std::string& value)
{
    // Without a data attribute the target is not touched, unlike the receivers that store on
    // close.
    if (name == "data")
        mTarget.setString(value);
}

void FloatTagParser::onProperty(IO::XMLParser&, const std::string& name, const std::string& value)
{
    if (name == "data")
        mTarget.setFloat(StringToFloat(value));
}

void DoubleTagParser::onProperty(IO::XMLParser&, const std::string& name, const std::string& value)
{
    if (name == "data")
        mTarget.setDouble(StringToDouble(value));
}

void IntegerTagParser::onProperty(IO::XMLParser&, const std::string& name, const std::string& value)
{
    if (name == "data")
        mTarget.setInteger(StringToInt(value));
}

void BooleanTagParser::onProperty(IO::XMLParser&, const std::string& name, const std::string& value)
{
    // The comparison is exact: "TRUE" or "1" reads as false.
    if (name == "data")
        mTarget.setBool(value == "true");
}

void ColorTagParser::onProperty(IO::XMLParser&, const std::string& name, const std::string& value)
{
    // Accepts separate components as well as the single data attribute the writer produces.
    // Attributes apply in the order they arrive, so data replaces components read before it, and a
    // later r changes just the red part.
    if (name == "r")
        mColor.r = StringToFloat(value);
    else if (name == "g")
        mColor.g = StringToFloat(value);
    else if (name == "b")
        mColor.b = StringToFloat(value);
    else if (name == "a")
        mColor.a = StringToFloat(value);
    else if (name == "data")
        mColor = StringToColor(value);
}

void ColorTagParser::onCloseTag(IO::XMLParser& parser, const std::string&)
{
    // Components arrive one call at a time, so the color is stored once the element ends, even if
    // no attribute was given.
    mTarget.setColor(mColor);
    parser.popCallback();
}

void Vector3TagParser::onProperty(IO::XMLParser&, const std::string& name, const std::string& value)
{
    // A component that is absent keeps its initial value: x="1" z="3" leaves y alone.
    if (name == "x")
        mVector.x = StringToFloat(value);
    else if (name == "y")
        mVector.y = StringToFloat(value);
    else if (name == "z")
        mVector.z = StringToFloat(value);
    else if (name == "data")
        mVector = StringToVector3(value);
}

void Vector3TagParser::onCloseTag(IO::XMLParser& parser, const std::string&)
{
    mTarget.setVector3(mVector);
    parser.popCallback();
}

template <class T>
void DataTagParser<T>::onProperty(IO::XMLParser&, const std::string& name, const std::string& value)
{
    // The typed null pointer picks the parser for T; with Vector4, for example, StringToVector4
    // runs.
    if (name == "data")
        mData = parseData(value, static_cast<T*>(nullptr));
}

template <class T>
void DataTagParser<T>::onCloseTag(IO::XMLParser& parser, const std::string&)
{
    store(mTarget, mData);
    parser.popCallback();
}

// The template's members are defined in this source file, so other files can link only against the
// types instantiated here, and these lines must follow the definitions. A further type also needs
// its own parseData and store overloads.
template class DataTagParser<Math::Vector2>;
template class DataTagParser<Math::Vector4>;
template class DataTagParser<Math::Quaternion>;
template class DataTagParser<Math::Rectangle>;

// Entries gather in this receiver's own map, so the target sees nothing of it until the element
// closes.
void ValueMapTagParser::onOpenTag(IO::XMLParser& parser, const std::string& tag)
{
    if (tag == "value")
        pushValue(parser, &mMap, nullptr);
}

void ValueMapTagParser::onCloseTag(IO::XMLParser& parser, const std::string&)
{
    // Replaces the whole target. Moving avoids copying the subtree, and the emptied map is not
    // used again before the pop.
    mTarget = Variant(std::move(mMap));
    parser.popCallback();
}

void ValueListTagParser::onOpenTag(IO::XMLParser& parser, const std::string& tag)
{
    if (tag == "value")
        pushValue(parser, nullptr, &mList);
}

void ValueListTagParser::onCloseTag(IO::XMLParser& parser, const std::string&)
{
    // A valuelist without elements still yields a list variant, an empty one, so it stays distinct
    // from a value with no type.
    mTarget = Variant(std::move(mList));
    parser.popCallback();
}

} // namespace ZylEngine::Tools
