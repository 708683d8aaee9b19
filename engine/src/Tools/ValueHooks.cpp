#include "ZylEngine/Tools/ValueHooks.h"

#include "ZylEngine/Exception.h"
#include "ZylEngine/Platform/PlatformLog.h"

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
    Platform::writePlatformLog(Platform::PlatformLogLevel::Event, message);
}

} // namespace ZylEngine::Tools
