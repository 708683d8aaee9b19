/*
 * Keeps callbacks in lists under event names and runs them when an event is raised. Raising a name
 * walks its list in the order of adding and hands the name and values to onEvent, which either
 * calls a plain function or broadcasts a message through the message service. The lists hold
 * counted references, so a callback stays alive at least as long as it is listed.
 */
#include "ZylEngine/Base/Callback.h"

#include "ZylEngine/Core.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Tools/Variant.h"

namespace ZylEngine::Base {

void StaticFunctionCallback::onEvent(const std::string& name, const Tools::ValueMap& values)
{
    if (mFunction)
        mFunction(name, values);
}

MessageCallback::MessageCallback(const std::string& messageName, const Tools::ValueMap& values)
    : mMessageName(messageName), mValues(values)
{
}

void MessageCallback::onEvent(const std::string& name, const Tools::ValueMap& values)
{
    // Works on a copy, so the two keys added below never stay in mValues and each event starts
    // from the same stored values. A stored entry under either key is replaced in the message.
    Tools::ValueMap message = mValues;
    message["_CALLBACK_MESSAGE_TYPE_"] = Tools::Variant(name);
    message["_CALLBACK_VALUES_"] = Tools::Variant(values);
    auto* messages = static_cast<Services::MessageService*>(Core::Get().getService("MessageService"));
    messages->broadcastMessage(mMessageName, message);
}

Callback* CallbackManager::addCallback(const std::string& name, Callback* callback)
{
    // The list is created on first use. Nothing checks for duplicates: a callback added twice
    // under one name is called twice for each event.
    mCallbacks[name].emplace_back(callback);
    return callback;
}

Callback* CallbackManager::addCallback(const std::string& name, StaticFunctionCallback::Function function)
{
    return addCallback(name, new StaticFunctionCallback(function));
}

Callback* CallbackManager::addCallback(const std::string& name, const std::string& messageName,
                                       const Tools::ValueMap& values)
{
    return addCallback(name, new MessageCallback(messageName, values));
}

void CallbackManager::removeCallback(const std::string& name, Callback* callback)
{
    auto it = mCallbacks.find(name);
    if (it == mCallbacks.end())
        return;
    // Holds a reference to each erased callback until the function returns. If the list had the
    // last one, the destructor runs after the loop, where it can no longer disturb the iterator.
    std::vector<Tools::RefPointer<Callback>> removed;
    auto& list = it->second;
    for (auto entry = list.begin(); entry != list.end();) {
        if (entry->get() == callback) {
            removed.push_back(*entry);
            entry = list.erase(entry);
        } else {
            ++entry;
        }
    }
}

void CallbackManager::clearCallbacks(const std::string& name)
{
    mCallbacks.erase(name);
}

void CallbackManager::clearCallbacks()
{
    mCallbacks.clear();
}

void CallbackManager::raiseCallback(const std::string& name, const Tools::ValueMap& values)
{
    auto it = mCallbacks.find(name);
    if (it == mCallbacks.end())
        return;
    // A copy: a callback that changes the list it is raised from must not pull the entries
    // out from under this loop.
    const std::vector<Tools::RefPointer<Callback>> callbacks = it->second;
    for (const auto& callback : callbacks)
        callback->onEvent(name, values);
}

} // namespace ZylEngine::Base
