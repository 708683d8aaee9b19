/*
 * Maps class names to factory functions and creates objects from them by name. The constructor
 * installs two hooks in the value tools, through which reading code can test for and create
 * serializable objects by way of the factory service held by Core. Registration stores an entry
 * and, on the paths that take bases as one string, broadcasts a message for each base. Creation
 * finds the entry and calls its untyped function through create or its typed one through
 * createObject.
 */
#include "ZylEngine/Services/ClassFactory.h"

#include "ZylEngine/Base/Serializable.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Math/PagedPosition.h"
#include "ZylEngine/Math/UnitOfMeasure.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylEngine/Tools/ValueHooks.h"

namespace ZylEngine::Services {

namespace {

// Gives null when there is no Core, so the existence hook can answer false where Get would throw.
ClassFactory* currentFactory()
{
    Core* core = Core::GetPointer();
    return core ? dynamic_cast<ClassFactory*>(core->findService("ClassFactory")) : nullptr;
}

// Readers keep the bytes of classes they cannot create safely, so only typed classes count.
bool hookFactoryExists(const std::string& className)
{
    ClassFactory* factory = currentFactory();
    return factory && factory->canCreateObject(className);
}

Base::Serializable* hookCreateSerializable(const std::string& className, const Tools::ValueMap& values)
{
    return ClassFactory::Get().createAs<Base::Serializable>(className, values);
}

} // namespace

ClassFactory::ClassFactory()
{
    // The current hooks are read first and written back whole, so the ones not set here keep their
    // values.
    Tools::ValueHooks hooks = Tools::getValueHooks();
    hooks.factoryExists = &hookFactoryExists;
    hooks.createSerializable = &hookCreateSerializable;
    Tools::setValueHooks(hooks);
}

ClassFactory::~ClassFactory() = default;

ClassFactory& ClassFactory::Get()
{
    auto* factory = dynamic_cast<ClassFactory*>(Core::Get().getService("ClassFactory"));
    if (!factory)
        throw Exception("The service ClassFactory is not a class factory");
    return *factory;
}

void ClassFactory::addFactory(const std::string& className, const std::vector<std::string>& baseClasses,
                              FactoryFunction function, const std::string& title, const Tools::ValueMap& values)
{
    // Registering a name again puts a fresh entry in its place, without the typed function an
    // earlier registration may have had. This overload broadcasts nothing.
    mFactories[className] = new ClassFactoryEntry(function, baseClasses, title, values);
}

void ClassFactory::addFactory(const std::string& className, const std::string& baseClasses,
                              FactoryFunction function, const std::string& title, const Tools::ValueMap& values)
{
    // Without a typed function the class can be made through create, but canCreateObject answers
    // false and createObject throws.
    addObjectFactory(className, baseClasses, function, nullptr, title, values);
}

void ClassFactory::addObjectFactory(const std::string& className, const std::string& baseClasses,
                                    FactoryFunction function, ObjectFactoryFunction objectFunction,
                                    const std::string& title, const Tools::ValueMap& values)
{
    std::vector<std::string> bases;
    for (std::string& piece : Tools::SplitString(baseClasses, ",", false, true, false))
        if (!piece.empty())
            bases.push_back(std::move(piece));

    addFactory(className, bases, function, title, values);
    // Must follow addFactory, which has just put a new entry under this name.
    if (objectFunction)
        mFactories[className]->mObjectFactoryFunction = objectFunction;

    // A class without bases is registered silently, so MessageService is needed only when there is
    // a base to announce.
    if (bases.empty())
        return;
    auto* messages = dynamic_cast<MessageService*>(Core::Get().getService("MessageService"));
    if (!messages)
        throw Exception("The service MessageService is not a message service");
    // Listeners subscribe by base class, so the base ends the message name, while each message
    // carries the full list. Bases A and B lead to "ClassFactory.OnFactoryListChanged.A" and then
    // "ClassFactory.OnFactoryListChanged.B".
    for (const std::string& base : bases) {
        Tools::ValueMap message;
        message["name"] = className;
        message["baseclasses"] = Tools::convertStringListToValueList(bases);
        messages->broadcastMessage("ClassFactory.OnFactoryListChanged." + base, message);
    }
}

// An empty baseClass selects all entries. Only the bases given at registration are compared, so a
// base of a base is not followed. Results are added to out, which is not cleared first.
void ClassFactory::getFactoryList(FactoryMap& out, const std::string& baseClass)
{
    for (const auto& [name, entry] : mFactories)
        if (baseClass.empty() || Tools::StringInList(baseClass, entry->mBaseClasses, true))
            out[name] = entry;
}

void ClassFactory::getFactoryList(std::vector<std::string>& out, const std::string& baseClass)
{
    for (const auto& [name, entry] : mFactories)
        if (baseClass.empty() || Tools::StringInList(baseClass, entry->mBaseClasses, true))
            out.push_back(name);
}

// True for untyped entries as well; canCreateObject is the stricter test to make before
// createObject.
bool ClassFactory::factoryExists(const std::string& className)
{
    return mFactories.find(className) != mFactories.end();
}

bool ClassFactory::canCreateObject(const std::string& className) const
{
    auto it = mFactories.find(className);
    return it != mFactories.end() && it->second && it->second->mObjectFactoryFunction;
}

// Throws for an unknown name or a null entry, so create and createObject can use the reference
// without a check.
const ClassFactory::ClassFactoryEntry& ClassFactory::findEntry(const std::string& className) const
{
    auto it = mFactories.find(className);
    if (it == mFactories.end() || !it->second)
        throw Exception("A Factory has not been provided for type " + className);
    return *it->second;
}

// The pointer carries no type, so the caller must know what the registered function really returns
// and cast to exactly that.
void* ClassFactory::create(const std::string& className, const Tools::ValueMap& values)
{
    return findEntry(className).mFactoryFunction(values);
}

Base::RefCounted* ClassFactory::createObject(const std::string& className, const Tools::ValueMap& values)
{
    const ClassFactoryEntry& entry = findEntry(className);
    if (!entry.mObjectFactoryFunction)
        throw Exception("The class " + className + " was registered without its type and cannot be created here");
    return entry.mObjectFactoryFunction(values);
}

void registerEngineFactories(ClassFactory& factory)
{
    Math::registerUnitOfMeasureFactories(factory);
    factory.addClass<Math::PagedPosition2D>("PagedPosition2D", "RefCounted");
    factory.addClass<Math::PagedPosition3D>("PagedPosition3D", "RefCounted");
}

} // namespace ZylEngine::Services
