#pragma once
// Helpers shared by the canvas's document readers and writers.

#include <functional>
#include <string>

#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Tools/OrderedStringList.h"
#include "ZylEngine/Tools/ValueMap.h"

namespace ZylInterface::Support {

/// Writes a warning through the "LogService" when the core has one.
void logWarning(const std::string& message, const std::string& className, const std::string& function);

/// Writes an event line (no "Encountered in" part) through the "LogService" when there is one.
void logEvent(const std::string& message);

/// The order's IDs as a list of strings, removed ones left out.
ZylEngine::Tools::ValueList orderToList(const ZylEngine::Tools::OrderedStringList& order);

/// Appends every String of the list to the order with addBack, dropping (with a warning) the
/// IDs for which `known` is false.
void readOrder(const ZylEngine::Tools::ValueList& list, ZylEngine::Tools::OrderedStringList& order,
               const std::function<bool(const std::string&)>& known, const std::string& className,
               const std::string& function);

/// A new, unreferenced object of the class named by the map's "_class-name", made through the
/// class factory and checked to be a T; the factory's error for an unregistered class passes
/// through.
template <class T>
T* createByClassName(const ZylEngine::Tools::ValueMap& values)
{
    const std::string& className = ZylEngine::Tools::getValueFromMap(values, "_class-name").getString();
    T* object = ZylEngine::Services::ClassFactory::Get().createAs<T>(className, ZylEngine::Tools::ValueMap());
    if (!object)
        throw ZylEngine::Exception("The class factory made nothing for type " + className);
    return object;
}

} // namespace ZylInterface::Support
