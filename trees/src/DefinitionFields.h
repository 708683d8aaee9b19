#pragma once

// The named values of the tree definitions: a table of what each offers, and reading and
// writing a value through the field a name reaches.

#include <string>
#include <vector>

#include "ZylEngine/Base/Object.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Spline2.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/Variant.h"
#include "ZylGraphics/Shading/Material.h"
#include "ZylTrees/TreeBranchDef.h"

namespace ZylTrees::DefinitionFields {

/// Text reads a string value only; AnyText takes any value as text. WholeFromReal reads an
/// integer through a float. Kinds a definition handles itself follow Own.
enum class Kind { Text, AnyText, Whole, WholeFromReal, Real, Flag, Colour, Vector, Curve, MaterialValue, Own };

struct Attribute {
    const char* key;
    const char* type;
    const char* label;
    const char* group;
};

template <size_t N>
void listAttributes(const Attribute (&attributes)[N], std::vector<ZylEngine::Base::Object::ObjectValueEntry>& entries)
{
    for (const Attribute& a : attributes)
        entries.emplace_back(a.key, a.type, a.label, a.group, std::vector<std::string>());
}

/// The field a key reaches: its kind and where it is, or a null pointer.
struct Field {
    Kind kind;
    void* at = nullptr;
};

/// Sets a field of a shared kind; false for Own.
inline bool set(const Field& field, const ZylEngine::Tools::Variant& value)
{
    using ZylEngine::Math::Spline2;
    switch (field.kind) {
    case Kind::Text: *static_cast<std::string*>(field.at) = value.getString(); return true;
    case Kind::AnyText: *static_cast<std::string*>(field.at) = value.getAsString(); return true;
    case Kind::Whole: *static_cast<int*>(field.at) = value.getAsInteger(); return true;
    case Kind::WholeFromReal: *static_cast<int*>(field.at) = int(value.getAsFloat()); return true;
    case Kind::Real: *static_cast<float*>(field.at) = value.getAsFloat(); return true;
    case Kind::Flag: *static_cast<bool*>(field.at) = value.getAsBool(); return true;
    case Kind::Colour: *static_cast<ZylEngine::Math::Color*>(field.at) = value.getColor(); return true;
    case Kind::Vector: *static_cast<ZylEngine::Math::Vector3*>(field.at) = value.getVector3(); return true;
    case Kind::Curve: static_cast<Spline2*>(field.at)->setPoints(splinePointsFromValue(value)); return true;
    case Kind::MaterialValue:
        *static_cast<ZylEngine::Tools::RefPointer<ZylGraphics::Material>*>(field.at) = materialFromValue(value);
        return true;
    case Kind::Own: return false;
    }
    return false;
}

/// The value of a field of a shared kind; false for Own.
inline bool get(const Field& field, ZylEngine::Tools::Variant& out)
{
    using ZylEngine::Math::Spline2;
    using ZylEngine::Tools::Variant;
    switch (field.kind) {
    case Kind::Text:
    case Kind::AnyText: out = Variant(*static_cast<const std::string*>(field.at)); return true;
    case Kind::Whole:
    case Kind::WholeFromReal: out = Variant(*static_cast<const int*>(field.at)); return true;
    case Kind::Real: out = Variant(*static_cast<const float*>(field.at)); return true;
    case Kind::Flag: out = Variant(*static_cast<const bool*>(field.at)); return true;
    case Kind::Colour: out = Variant(*static_cast<const ZylEngine::Math::Color*>(field.at)); return true;
    case Kind::Vector: out = Variant(*static_cast<const ZylEngine::Math::Vector3*>(field.at)); return true;
    case Kind::Curve: out = splineToValue(*static_cast<const Spline2*>(field.at)); return true;
    case Kind::MaterialValue:
        out = Variant(static_cast<ZylEngine::Base::Object*>(
            static_cast<const ZylEngine::Tools::RefPointer<ZylGraphics::Material>*>(field.at)->get()));
        return true;
    case Kind::Own: return false;
    }
    return false;
}

} // namespace ZylTrees::DefinitionFields
