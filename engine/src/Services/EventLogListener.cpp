#include "ZylEngine/Services/EventLogListener.h"

#include "ZylEngine/Core.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Tools/Variant.h"

namespace ZylEngine::Services {

EventLogListener::EventLogListener(const std::string& messageName) : mMessageName(messageName) {}

void EventLogListener::logMessage(const std::string& message, LogLevel level, const std::string& library,
                                  const std::string& className, const std::string& function)
{
    Tools::ValueMap values;
    values["message"] = Tools::Variant(message);
    values["level"] = Tools::Variant(static_cast<int>(level));
    values["library"] = Tools::Variant(library);
    values["class"] = Tools::Variant(className);
    values["function"] = Tools::Variant(function);

    // Broadcasting under the log lock would take the message lock after the log lock, while
    // any listener that logs takes them the other way round.
    Tools::RefPointer<EventLogListener> self(this);
    LogService::runAfterWrite([self, values = std::move(values)]() {
        auto* messages = static_cast<MessageService*>(Core::Get().getService("MessageService"));
        messages->broadcastMessage(self->mMessageName, values);
    });
}

} // namespace ZylEngine::Services
