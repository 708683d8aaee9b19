#pragma once

#include <map>
#include <string>
#include <vector>

#include "ZylEngine/Platform/Guid.h"
#include "ZylEngine/Tools/OrderedStringList.h"
#include "ZylEngine/Tools/RefPointer.h"

namespace ZylInterface {

/// The order's IDs, removed ones left out, in order.
inline std::vector<std::string> entriesOf(const ZylEngine::Tools::OrderedStringList& order)
{
    std::vector<std::string> ids;
    order.getEntries(ids);
    return ids;
}

/// Objects held under text IDs plus the order in which they are used: the shape the canvas
/// gives its renderers, effects and styles. The order may hold removal marks; the IDs it
/// lists without an object are skipped when the objects are walked in order.
template <class T>
class OrderedTable {
public:
    using Map = std::map<std::string, ZylEngine::Tools::RefPointer<T>>;

    /// Stores the object under the ID (a new GUID text when empty), replacing what was there,
    /// and appends the ID to the order; returns the ID used.
    std::string add(T* object, const std::string& id)
    {
        const std::string used = id.empty() ? ZylEngine::Platform::Guid::generateString() : id;
        mMap[used] = object;
        mOrder.addBack(used);
        return used;
    }
    /// The object under the ID; a missing ID throws std::out_of_range.
    T* get(const std::string& id) const { return mMap.at(id).get(); }
    void remove(const std::string& id)
    {
        mMap.erase(id);
        mOrder.remove(id);
    }
    void clear()
    {
        mMap.clear();
        mOrder.clear();
    }
    /// Calls f(id, object) for every ID of the order that has an object, in order.
    template <class F>
    void forEachInOrder(F&& f) const
    {
        for (const std::string& id : entriesOf(mOrder)) {
            const auto found = mMap.find(id);
            if (found != mMap.end() && found->second)
                f(id, found->second.get());
        }
    }

    Map mMap;
    ZylEngine::Tools::OrderedStringList mOrder;
};

} // namespace ZylInterface
