#pragma once

// The constants service and the tolerant readers of optional maps and lists in game-data records.

#include <string>

#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/ConstantsService.h"
#include "ZylEngine/Tools/ValueMap.h"

namespace SerkalaCharacterDemo::CreationConstants {

inline const ZylEngine::Services::ConstantsService& service()
{
    auto* constants =
        dynamic_cast<ZylEngine::Services::ConstantsService*>(ZylEngine::Core::Get().getService("ConstantsService"));
    if (!constants)
        throw ZylEngine::Exception("The service ConstantsService is not a constants service");
    return *constants;
}

/// The constant at the dotted path; a missing one throws an exception that names the whole path.
inline const ZylEngine::Tools::Variant& required(const std::string& path)
{
    static const ZylEngine::Tools::Variant missing;
    const ZylEngine::Tools::Variant& value = service().getConstant(path, missing);
    if (&value == &missing)
        throw ZylEngine::Exception("The constant " + path + " does not exist");
    return value;
}

/// The map under the key; an absent key, or a value of another kind, counts as an empty map.
inline const ZylEngine::Tools::ValueMap& mapOf(const ZylEngine::Tools::ValueMap& record, const std::string& key)
{
    static const ZylEngine::Tools::ValueMap empty;
    auto it = record.find(key);
    return it != record.end() && it->second.getType() == ZylEngine::Tools::Variant::ValueType::Map
               ? it->second.getMap()
               : empty;
}

/// The list under the key; an absent key, or a value of another kind, counts as an empty list.
inline const ZylEngine::Tools::ValueList& listOf(const ZylEngine::Tools::ValueMap& record, const std::string& key)
{
    static const ZylEngine::Tools::ValueList empty;
    auto it = record.find(key);
    return it != record.end() && it->second.getType() == ZylEngine::Tools::Variant::ValueType::List
               ? it->second.getList()
               : empty;
}

} // namespace SerkalaCharacterDemo::CreationConstants
