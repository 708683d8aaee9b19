#include "ZylEngine/Tools/ValueHooks.h"

#include <cstdio>

#include "ZylEngine/Exception.h"

namespace ZylEngine::Tools {

namespace {
ValueHooks& hooks()
{
    static ValueHooks current;
    return current;
}
} // namespace

void setValueHooks(const ValueHooks& newHooks)
{
    hooks() = newHooks;
}

const ValueHooks& getValueHooks()
{
    return hooks();
}

bool valueFactoryExists(const std::string& className)
{
    return hooks().factoryExists && hooks().factoryExists(className);
}

Base::Serializable* valueCreateSerializable(const std::string& className, const ValueMap& values)
{
    if (!hooks().createSerializable)
        throw Exception("Unable to create an object of type " + className + ": no class factory");
    return hooks().createSerializable(className, values);
}

void valueLogEvent(const std::string& message)
{
    if (hooks().logEvent)
        hooks().logEvent(message);
    else
        std::fprintf(stderr, "%s\n", message.c_str());
}

} // namespace ZylEngine::Tools
