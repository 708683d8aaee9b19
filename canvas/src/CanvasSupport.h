#pragma once
// Helpers shared by the canvas's document readers and writers.

#include <functional>
#include <string>

#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Tools/OrderedStringList.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylInterface/OrderedTable.h"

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

/// Writes the table's objects (ID to the object's own map) under mapKey and its order under
/// orderKey.
template <class T>
void writeTable(const OrderedTable<T>& table, ZylEngine::Tools::ValueMap& out, const std::string& mapKey,
                const std::string& orderKey)
{
    ZylEngine::Tools::ValueMap objects;
    for (const auto& [id, object] : table.mMap) {
        ZylEngine::Tools::ValueMap objectMap;
        if (object)
            object->writeToValueMap(objectMap);
        objects[id] = std::move(objectMap);
    }
    out[mapKey] = std::move(objects);
    out[orderKey] = orderToList(table.mOrder);
}

/// Merges the objects under mapKey (each made by its "_class-name") and the order under
/// orderKey into the table; order entries without an object are dropped with a warning.
template <class T>
void readTable(const ZylEngine::Tools::ValueMap& values, const std::string& mapKey, const std::string& orderKey,
               OrderedTable<T>& table, const std::string& className)
{
    for (const auto& [id, entry] : ZylEngine::Tools::getValueFromMap(values, mapKey).getMap()) {
        const ZylEngine::Tools::ValueMap& objectMap = entry.getMap();
        ZylEngine::Tools::RefPointer<T> object(createByClassName<T>(objectMap));
        object->readFromValueMap(objectMap);
        table.mMap[id] = object;
    }
    readOrder(
        ZylEngine::Tools::getValueFromMap(values, orderKey).getList(), table.mOrder,
        [&](const std::string& id) { return table.mMap.count(id) != 0; }, className, "readFromValueMap");
}

/// Reads the table as readTable does into a copy, and takes the copy over only when the whole
/// map was read: a style whose map fails to read keeps its renderers.
template <class T>
void readWholeTable(const ZylEngine::Tools::ValueMap& values, const std::string& mapKey, const std::string& orderKey,
                    OrderedTable<T>& table, const std::string& className)
{
    OrderedTable<T> read = table;
    readTable(values, mapKey, orderKey, read, className);
    table = std::move(read);
}

/// The flag a style renderer's named value "Visible" or "EffectsEnabled" stands for; null for
/// any other name (the renderer's own values).
template <class Flag>
Flag* rendererFlag(const std::string& name, Flag& visible, Flag& effectsEnabled)
{
    if (name == "Visible")
        return &visible;
    if (name == "EffectsEnabled")
        return &effectsEnabled;
    return nullptr;
}

} // namespace ZylInterface::Support
