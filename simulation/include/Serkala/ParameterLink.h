#pragma once

#include <map>
#include <string>
#include <vector>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"

namespace Serkala {

/// A parameter a compositor description declares: title, options, group and default.
class InterfaceParameter : public ZylEngine::Base::RefCounted {
public:
    /// Needs "title" and "options"; "group" and "default" may be absent.
    void readFromValueMap(const ZylEngine::Tools::ValueMap& values);
    void writeToValueMap(ZylEngine::Tools::ValueMap& values) const;

    std::string mTitle;
    std::string mOptions;
    std::string mGroup;
    ZylEngine::Tools::Variant mDefault;
};

using InterfaceParameterMap = std::map<std::string, ZylEngine::Tools::RefPointer<InterfaceParameter>>;

/// A value of a composite mesh that an expression computes from parameters and constants.
///
/// Expressions are JSON values: a map with "~function" is a call whose arguments are further
/// keys, a string is a text naming values between "[[" and "]]", anything else a literal.
class ParameterLink : public ZylEngine::Base::RefCounted {
public:
    ParameterLink() = default;
    ParameterLink(std::string target, ZylEngine::Tools::Variant expression)
        : mTarget(std::move(target)), mExpression(std::move(expression))
    {
    }

    ZylEngine::Tools::Variant evaluate(const InterfaceParameterMap& parameters,
                                       const ZylEngine::Tools::ValueMap& values,
                                       const ZylEngine::Tools::ValueMap& constants) const;
    /// Never throws: a failing call evaluates to its own map (see the functions' rules).
    ZylEngine::Tools::Variant evaluateExpression(const InterfaceParameterMap& parameters,
                                                 const ZylEngine::Tools::ValueMap& values,
                                                 const ZylEngine::Tools::ValueMap& constants,
                                                 const ZylEngine::Tools::Variant& expression) const;

    std::string mTarget;
    ZylEngine::Tools::Variant mExpression;
};

/// Appends every name an expression refers to between "[[" and "]]" (duplicates kept).
void collectParameterReferences(const ZylEngine::Tools::Variant& expression, std::vector<std::string>& names);

} // namespace Serkala
