/*
 * Logging and order-list helpers for reading and writing canvas documents. Both log functions look
 * the service up on each call through findLog and drop the message when there is none, so they
 * also work without a running core. readOrder reports each entry it drops through logWarning and
 * carries on with the rest of the list.
 */
#include "CanvasSupport.h"

#include "ZylEngine/Core.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylInterface/OrderedTable.h"

using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;

namespace ZylInterface::Support {

namespace {

// Gives null in three cases: no core, a lookup that throws a ZylEngine::Exception, or a service of
// another type, for which dynamic_cast yields null. Callers must test the result.
ZylEngine::Services::LogService* findLog()
{
    ZylEngine::Core* core = ZylEngine::Core::GetPointer();
    if (!core)
        return nullptr;
    try {
        return dynamic_cast<ZylEngine::Services::LogService*>(core->getService("LogService"));
    } catch (const ZylEngine::Exception&) {
        return nullptr;
    }
}

} // namespace

void logEvent(const std::string& message)
{
    if (ZylEngine::Services::LogService* log = findLog())
        log->write(message, ZylEngine::Services::Event, "", "", "");
}

void logWarning(const std::string& message, const std::string& className, const std::string& function)
{
    if (ZylEngine::Services::LogService* log = findLog())
        log->write(message, ZylEngine::Services::Warning, "ZylInterface", className, function);
}

ValueList orderToList(const ZylEngine::Tools::OrderedStringList& order)
{
    ValueList list;
    for (const std::string& id : entriesOf(order))
        list.emplace_back(id);
    return list;
}

void readOrder(const ValueList& list, ZylEngine::Tools::OrderedStringList& order,
               const std::function<bool(const std::string&)>& known, const std::string& className,
               const std::string& function)
{
    for (const ZylEngine::Tools::Variant& entry : list) {
        const std::string& id = entry.getString();
        if (!known(id)) {
            logWarning("Dropped the order entry '" + id + "', which names nothing that was read.", className,
                       function);
            continue;
        }
        order.addBack(id);
    }
}

} // namespace ZylInterface::Support
