/*
 * Keeps the process-wide callbacks that create objects by class name, and the set of class names
 * registered as safe. The JSON reader asks both before it creates an object from text whose caller
 * did not allow object creation in general.
 */
#include "ZylEngine/Tools/ValueHooks.h"

#include <mutex>
#include <set>
#include <shared_mutex>

#include "ZylEngine/Exception.h"
#include "ZylEngine/Platform/PlatformLog.h"

namespace ZylEngine::Tools {

namespace {
struct SafeClasses {
    std::shared_mutex mutex;
    std::set<std::string, std::less<>> names;
};

SafeClasses& safeClasses()
{
    // Built on the first call, so classes can be registered even while other static objects are
    // still being constructed.
    static SafeClasses classes;
    return classes;
}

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
    // Without a hook the answer is false, as for an unknown class.
    return hooks().factoryExists && hooks().factoryExists(className);
}

Base::Serializable* valueCreateSerializable(const std::string& className, const ValueMap& values)
{
    if (!hooks().createSerializable)
        throw Exception("Unable to create an object of type " + className + ": no class factory");
    return hooks().createSerializable(className, values);
}

void registerSafeValueClass(const std::string& className)
{
    SafeClasses& classes = safeClasses();
    // Exclusive for the insert; lookups share the mutex and do not block one another.
    std::unique_lock<std::shared_mutex> hold(classes.mutex);
    classes.names.insert(className);
}

bool isSafeValueClass(const std::string& className)
{
    SafeClasses& classes = safeClasses();
    std::shared_lock<std::shared_mutex> hold(classes.mutex);
    return classes.names.count(className) != 0;
}

void valueLogEvent(const std::string& message)
{
    Platform::writePlatformLog(Platform::PlatformLogLevel::Event, message);
}

} // namespace ZylEngine::Tools
