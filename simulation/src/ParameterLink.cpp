/*
 * Stores interface parameters in value maps and evaluates link expressions. An expression is a
 * text template with [[name]] parts, a map that names a function under "~function", or a plain
 * value returned as it is. evaluateExpression picks between these, and function arguments come
 * back to it through Context, so calls can nest. Names resolve in the constants, then the values,
 * then the parameter defaults. A failure inside a function call ends in a fallback result instead
 * of an exception. collectParameterReferences walks the same expressions without evaluating them
 * and gathers the names they mention.
 */
#include "Serkala/ParameterLink.h"

#include <cfloat>

#include "SimulationLog.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/MathFunctions.h"

using ZylEngine::Math::Color;
using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace Serkala {

// Title and options are looked up without a fallback, while a missing group becomes empty text and
// a missing default becomes a default-constructed Variant.
void InterfaceParameter::readFromValueMap(const ValueMap& values)
{
    mTitle = ZylEngine::Tools::getValueFromMap(values, "title").getAsString();
    mOptions = ZylEngine::Tools::getValueFromMap(values, "options").getAsString();
    auto group = values.find("group");
    mGroup = group == values.end() ? std::string() : group->second.getAsString();
    auto value = values.find("default");
    mDefault = value == values.end() ? Variant() : value->second;
}

// All four keys are written, even if the group or default was absent when read. Other keys already
// in the map stay untouched.
void InterfaceParameter::writeToValueMap(ValueMap& values) const
{
    values["title"] = Variant(mTitle);
    values["options"] = Variant(mOptions);
    values["group"] = Variant(mGroup);
    values["default"] = mDefault;
}

namespace {

using VT = Variant::ValueType;

// Holds only references to the arguments of one evaluateExpression call, so it must not outlive
// that call.
struct Context {
    const ParameterLink& link;
    const InterfaceParameterMap& parameters;
    const ValueMap& values;
    const ValueMap& constants;

    Variant eval(const Variant& expression) const
    {
        return link.evaluateExpression(parameters, values, constants, expression);
    }
    // Evaluates at the moment of asking, which lets callers leave out arguments they do not need.
    // The fallback goes through eval too; those in use, such as false, 0 or an empty map, come
    // back unchanged.
    Variant argument(const ValueMap& call, const char* key, const Variant& fallback) const
    {
        auto it = call.find(key);
        return eval(it == call.end() ? fallback : it->second);
    }
    // Only the list as a whole is evaluated, so it may come from a template such as "[[name]]".
    // Its elements are still raw expressions, and callers must eval each one. It is returned by
    // value because the variant it is read from is a temporary.
    ValueList operands(const ValueMap& call) const
    {
        return argument(call, "operands", Variant(ValueList())).getList();
    }
};

// The first match wins: a constant hides a value of the same name, and both hide a parameter's
// default. Without a match, out is left as it was.
bool resolveName(const Context& context, const std::string& name, Variant& out)
{
    if (auto it = context.constants.find(name); it != context.constants.end()) {
        out = it->second;
        return true;
    }
    if (auto it = context.values.find(name); it != context.values.end()) {
        out = it->second;
        return true;
    }
    // A null parameter entry counts as an unknown name instead of being dereferenced.
    if (auto it = context.parameters.find(name); it != context.parameters.end() && it->second) {
        out = it->second->mDefault;
        return true;
    }
    return false;
}

/// Longest text a template expands to. Mended: links that set parameters from templates naming
/// each other several times grew their texts on every round (300 MB from a 1 KB description);
/// a longer text is dropped as an unknown name is.
constexpr size_t MaxExpandedText = 64 * 1024;

// Scans the text once, sending characters to output or to name. In "Lv [[n]]", with n holding the
// text 7, the second '[' sets inside, n is gathered as the name, and the second ']' appends the
// value, giving "Lv 7". Brackets are not copied, so "a[b" gives "ab".
Variant expandTemplate(const Context& context, const std::string& text)
{
    std::string output;
    std::string name;
    bool inside = false;
    int opens = 0;
    int closes = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '[') {
            closes = 0;
            name.clear();
            if (++opens == 2)
                inside = true;
            continue;
        }
        // Any other character breaks the run of opening brackets, so "[x[" does not start a name.
        opens = 0;
        if (c == ']') {
            if (++closes == 2) {
                if (!name.empty()) {
                    Variant found;
                    // One unknown name discards the whole text, including the parts already
                    // expanded.
                    if (!resolveName(context, name, found))
                        return Variant();
                    // A template that is nothing but one name returns the value with its own type.
                    // This is how "[[name]]" can pass on a number, list, map or color, where
                    // joining would turn it into text.
                    if (output.empty() && i + 1 == text.size())
                        return found;
                    const std::string part = found.getAsString();
                    // The size is tested before appending, so the oversized part is not copied
                    // into output.
                    if (output.size() + part.size() > MaxExpandedText) {
                        logSimulationEvent("A parameter link text grew past 64 KiB and was dropped.");
                        return Variant();
                    }
                    output += part;
                }
                inside = false;
            }
            continue;
        }
        closes = 0;
        (inside ? name : output) += c;
    }
    return Variant(output);
}

// Hands back the same reference it was given, so the variant must outlive any map read from it.
const Variant& strictMap(const Variant& value)
{
    if (value.getType() != VT::Map)
        throw ZylEngine::Exception("The value is not a map.");
    return value;
}

// Blends across the widest range that the two sets of constants allow for one morph. With bounds
// -0.5 to 0.8 and -1 to 0.4, lower is -1 and upper 0.8, so a blend of 0.5 gives -1 + 1.8 * 0.5 =
// -0.1. Without a morph id the range is -1 to 1. The blend is not clamped.
Variant morphBloodlineAdjust(const Context& context, const ValueMap& call)
{
    // Kept as named locals because primaryMap and secondaryMap refer into them.
    const Variant primary = context.argument(call, "primary-constants", Variant(ValueMap()));
    const Variant secondary = context.argument(call, "secondary-constants", Variant(ValueMap()));
    const ValueMap& primaryMap = strictMap(primary).getMap();
    const ValueMap& secondaryMap = strictMap(secondary).getMap();
    const std::string morph = context.argument(call, "morph-id", Variant("")).getAsString();
    const float blend = context.argument(call, "blend", Variant(0)).getAsFloat();
    float lower = -1.0f;
    float upper = 1.0f;
    if (!morph.empty()) {
        float bounds[4] = {-1.0f, 1.0f, -1.0f, 1.0f};
        try {
            const Variant& first = ZylEngine::Tools::getValueFromMap(primaryMap, morph);
            const Variant& second = ZylEngine::Tools::getValueFromMap(secondaryMap, morph);
            const Variant* sources[4] = {&first, &first, &second, &second};
            const char* keys[4] = {"min", "max", "min", "max"};
            for (int i = 0; i < 4; ++i) {
                const Variant& bound = ZylEngine::Tools::getValueFromMap(strictMap(*sources[i]).getMap(), keys[i]);
                // Only a Float is accepted. The first bound of another type, or an exception from
                // a lookup, ends the reading; bounds already read are kept and the rest stay at -1
                // and 1.
                if (bound.getType() != VT::Float)
                    break;
                bounds[i] = bound.getFloat();
            }
        } catch (const ZylEngine::Exception&) {
        }
        lower = std::min(bounds[0], bounds[2]);
        upper = std::max(bounds[1], bounds[3]);
    }
    return Variant(lower + (upper - lower) * blend);
}

Variant shiftHue(const Context& context, const ValueMap& call)
{
    const Color in = context.argument(call, "in", Variant(0)).getColor();
    float h = 0, s = 0, v = 0;
    in.getHSV(h, s, v);
    h = ZylEngine::Math::tileFloat(h + context.argument(call, "shift", Variant(0)).getAsFloat(), 1.0f);
    // The key is tested first because the fallback of 0 would otherwise wipe out the input's own
    // component. Unlike the shift, which is added to the hue, s, v and a replace what was there.
    if (call.count("s"))
        s = context.argument(call, "s", Variant(0)).getAsFloat();
    if (call.count("v"))
        v = context.argument(call, "v", Variant(0)).getAsFloat();
    float a = in.a;
    if (call.count("a"))
        a = context.argument(call, "a", Variant(0)).getAsFloat();
    Color out;
    out.setHSVA(h, s, v, a);
    return Variant(out);
}

} // namespace

Variant ParameterLink::evaluate(const InterfaceParameterMap& parameters, const ValueMap& values,
                                const ValueMap& constants) const
{
    return evaluateExpression(parameters, values, constants, mExpression);
}

// Strings are expanded, maps are run as calls, and everything else, lists included, is returned
// unevaluated. Each function name below is matched in turn, and a name that fits none falls
// through to the end.
Variant ParameterLink::evaluateExpression(const InterfaceParameterMap& parameters, const ValueMap& values,
                                          const ValueMap& constants, const Variant& expression) const
{
    const Context context{*this, parameters, values, constants};
    if (expression.getType() == VT::String)
        return expandTemplate(context, expression.getString());
    if (expression.getType() != VT::Map)
        return expression;
    const ValueMap& call = expression.getMap();
    auto named = call.find("~function");
    const std::string function = named == call.end() ? std::string() : named->second.getAsString();
    const Variant no(false);
    const Variant zero(0);
    bool operandsRead = false;
    try {
        // Only the chosen branch is evaluated. The result is always a boolean, and a missing
        // condition or branch counts as false.
        if (function == "if") {
            const bool condition = context.argument(call, "condition", no).getAsBool();
            return Variant(context.argument(call, condition ? "true" : "false", no).getAsBool());
        }
        if (function == "equal" || function == "notequal") {
            const bool equal = context.argument(call, "a", no) == context.argument(call, "b", no);
            return Variant(function == "equal" ? equal : !equal);
        }
        // One loop serves both: "or" stops at the first true operand, "and" at the first false
        // one. With no operands, "and" gives true and "or" gives false.
        if (function == "and" || function == "or") {
            const ValueList list = context.operands(call);
            operandsRead = true;
            const bool stopOn = function == "or";
            for (const Variant& operand : list)
                if (context.eval(operand).getAsBool() == stopOn)
                    return Variant(stopOn);
            return Variant(!stopOn);
        }
        if (function == "min" || function == "max") {
            const bool isMin = function == "min";
            // The start value loses against any ordinary operand, and is itself the result for an
            // empty list: FLT_MAX for "min", -FLT_MAX for "max".
            float result = isMin ? FLT_MAX : -FLT_MAX;
            for (const Variant& operand : context.operands(call)) {
                const float value = context.eval(operand).getAsFloat();
                result = isMin ? std::min(result, value) : std::max(result, value);
            }
            return Variant(result);
        }
        if (function == "avg") {
            const ValueList list = context.operands(call);
            // Avoids dividing by a zero count.
            if (list.empty())
                return Variant(0);
            float sum = 0.0f;
            for (const Variant& operand : list)
                sum += context.eval(operand).getAsFloat();
            return Variant(sum / static_cast<float>(list.size()));
        }
        // A blend outside 0 to 1 extrapolates: a = 2, b = 4 and blend = 1.5 give 5.
        if (function == "lerp") {
            const float a = context.argument(call, "a", zero).getAsFloat();
            const float b = context.argument(call, "b", zero).getAsFloat();
            const float blend = context.argument(call, "blend", zero).getAsFloat();
            return Variant(a + (b - a) * blend);
        }
        // These two have their own fallback: any failure gives opaque white, so the result is a
        // color either way. Inverting keeps the alpha, as in (1, 0.25, 0, 0.5) to (0, 0.75, 1,
        // 0.5).
        if (function == "invert" || function == "shift_hue") {
            try {
                if (function == "shift_hue")
                    return shiftHue(context, call);
                const Color in = context.argument(call, "in", zero).getColor();
                return Variant(Color(1.0f - in.r, 1.0f - in.g, 1.0f - in.b, in.a));
            } catch (...) {
                return Variant(Color(1.0f, 1.0f, 1.0f, 1.0f));
            }
        }
        if (function == "morph_bloodline_adjust")
            return morphBloodlineAdjust(context, call);
    } catch (...) {
        // An "and" or "or" whose operand fails ends with the result it has when no operand
        // decides, and later operands are not looked at. If the list itself could not be read, the
        // flag is still false and the call map is returned below.
        if (operandsRead)
            return Variant(function == "and");
    }
    // Maps without a known function are plain data and come back whole, which the map arguments of
    // morph_bloodline_adjust rely on. Other failed calls end here too.
    return expression;
}

// Appends to names without clearing it or removing duplicates. Map keys are not scanned, only
// their values, at any depth. A name is listed even if a constant or value would supply it during
// evaluation.
void collectParameterReferences(const Variant& expression, std::vector<std::string>& names)
{
    switch (expression.getType()) {
    case VT::Map:
        for (const auto& entry : expression.getMap())
            collectParameterReferences(entry.second, names);
        return;
    case VT::List:
        for (const Variant& element : expression.getList())
            collectParameterReferences(element, names);
        return;
    case VT::String: {
        std::string name;
        bool inside = false;
        int opens = 0;
        int closes = 0;
        for (char c : expression.getString()) {
            if (c == '[') {
                closes = 0;
                if (++opens == 2)
                    inside = true;
            } else if (c == ']') {
                // The pair of closing brackets completes a name, and clearing it readies the scan
                // for the next one: "[[a]][[b]]" yields a, then b.
                if (++closes == 2) {
                    if (!name.empty())
                        names.push_back(name);
                    name.clear();
                    inside = false;
                }
                opens = 0;
            } else {
                if (inside)
                    name += c;
                opens = 0;
                closes = 0;
            }
        }
        return;
    }
    default:
        return;
    }
}

} // namespace Serkala
