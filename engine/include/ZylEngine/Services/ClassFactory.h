#pragma once

#include <map>
#include <string>
#include <vector>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Base/Service.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"

namespace ZylEngine::Base {
class Serializable;
}

namespace ZylEngine::Services {

/// Creates objects by registered class name from a value map and lists the classes derived
/// from a given base. Registered under the service name "ClassFactory".
///
/// A plain factory function hands back an untyped pointer that only its caller knows how to
/// cast. Classes that data read from streams or JSON may create (every Serializable and
/// Object) are registered with their type through `addClass<T>`, which also records a typed
/// creator: `createObject` and `createAs<T>` then check the real class of what was made
/// instead of trusting the untyped pointer.
class ClassFactory : public Base::Service {
public:
    using FactoryFunction = void* (*)(const Tools::ValueMap& values);
    /// Makes the object and hands it back through its RefCounted part.
    using ObjectFactoryFunction = Base::RefCounted* (*)(const Tools::ValueMap& values);

    class ClassFactoryEntry : public Base::RefCounted {
    public:
        ClassFactoryEntry(FactoryFunction function, std::vector<std::string> baseClasses, std::string title,
                          Tools::ValueMap values, ObjectFactoryFunction objectFunction = nullptr)
            : mFactoryFunction(function), mBaseClasses(std::move(baseClasses)), mTitle(std::move(title)),
              mValues(std::move(values)), mObjectFactoryFunction(objectFunction)
        {
        }

        FactoryFunction mFactoryFunction;
        std::vector<std::string> mBaseClasses;
        std::string mTitle;
        Tools::ValueMap mValues;
        /// Null for classes registered without their type.
        ObjectFactoryFunction mObjectFactoryFunction;
    };

    using FactoryMap = std::map<std::string, Tools::RefPointer<ClassFactoryEntry>>;

    /// Connects the value readers (binary objects and JSON ClassName({...}) values) to the
    /// class factory of the current core.
    ClassFactory();
    ~ClassFactory() override;

    std::string getClassName() const override { return "ClassFactory"; }

    /// Stores the entry, replacing one of the same name. No message.
    virtual void addFactory(const std::string& className, const std::vector<std::string>& baseClasses,
                            FactoryFunction function, const std::string& title, const Tools::ValueMap& values);
    /// Splits the comma-separated bases (empty pieces dropped, spaces kept), stores the entry
    /// and broadcasts "ClassFactory.OnFactoryListChanged." + base for each base in order.
    virtual void addFactory(const std::string& className, const std::string& baseClasses, FactoryFunction function,
                            const std::string& title, const Tools::ValueMap& values);
    /// The same with a typed creator.
    virtual void addObjectFactory(const std::string& className, const std::string& baseClasses,
                                  FactoryFunction function, ObjectFactoryFunction objectFunction,
                                  const std::string& title, const Tools::ValueMap& values);

    /// Registers T (which derives from RefCounted and has a static `factory` returning a new T)
    /// with its typed creator.
    template <class T>
    void addClass(const std::string& className, const std::string& baseClasses, const std::string& title = "",
                  const Tools::ValueMap& values = Tools::ValueMap())
    {
        addObjectFactory(className, baseClasses, &T::factory, &createTyped<T>, title, values);
    }

    /// Appends, in name order, the classes whose base list holds baseClass exactly (all of
    /// them when it is empty). Neither output is cleared first.
    virtual void getFactoryList(FactoryMap& out, const std::string& baseClass);
    virtual void getFactoryList(std::vector<std::string>& out, const std::string& baseClass);
    virtual const FactoryMap& getFactoryBaseList() const { return mFactories; }
    virtual bool factoryExists(const std::string& className);
    /// The factory function's result. Throws "A Factory has not been provided for type " + name.
    virtual void* create(const std::string& className, const Tools::ValueMap& values);

    /// A new, unreferenced object through its RefCounted part (null when the factory made
    /// nothing). Throws for an unregistered class and for one registered without its type.
    Base::RefCounted* createObject(const std::string& className, const Tools::ValueMap& values);
    /// True when the class is registered with its type, so createObject can make it.
    bool canCreateObject(const std::string& className) const;

    /// A new, unreferenced object of the class, checked to be a T; an object of another type
    /// is freed again and reported with an exception.
    template <class T>
    T* createAs(const std::string& className, const Tools::ValueMap& values)
    {
        Base::RefCounted* object = createObject(className, values);
        if (!object)
            return nullptr;
        if (T* typed = dynamic_cast<T*>(object))
            return typed;
        Tools::RefPointer<Base::RefCounted> discard(object);
        throw Exception("The class " + className + " is not of the type expected here");
    }

    /// The "ClassFactory" service of the current core; throws when there is none.
    static ClassFactory& Get();

    template <class T>
    static Base::RefCounted* createTyped(const Tools::ValueMap& values)
    {
        return static_cast<T*>(T::factory(values));
    }

protected:
    const ClassFactoryEntry& findEntry(const std::string& className) const;

    FactoryMap mFactories;
};

/// Registers the engine's own creatable classes: the eight distance units (so arithmetic
/// works between any two) and both paged positions.
void registerEngineFactories(ClassFactory& factory);

} // namespace ZylEngine::Services
