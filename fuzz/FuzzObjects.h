// A reflected object for the fuzz targets: it reads the generic stream form of Object (named
// values, which may hold further embedded objects) and keeps every value it is given.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ZylEngine/Base/Object.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/MessageService.h"

namespace Fuzz {

class Holder : public ZylEngine::Base::Object {
public:
    static void* factory(const ZylEngine::Tools::ValueMap&) { return new Holder(); }
    std::string getClassName() const override { return "Fuzz.Holder"; }
    void getValueList(std::vector<ObjectValueEntry>& entries) const override
    {
        for (const auto& [name, value] : mValues)
            entries.emplace_back(name, "variant", name, "");
    }
    void setValue(const std::string& name, const ZylEngine::Tools::Variant& value) override { mValues[name] = value; }
    ZylEngine::Tools::Variant getValue(const std::string& name) const override
    {
        const auto found = mValues.find(name);
        return found == mValues.end() ? ZylEngine::Tools::Variant() : found->second;
    }

private:
    std::map<std::string, ZylEngine::Tools::Variant> mValues;
};

/// A core with a log and a class factory, made once when the target has none of its own.
inline void ensureCore()
{
    if (ZylEngine::Core::GetPointer())
        return;
    static ZylEngine::Core* core = [] {
        auto* made = new ZylEngine::Core("Fuzz");
        made->addService("LogService", new ZylEngine::Services::LogService());
        made->addService("MessageService", new ZylEngine::Services::MessageService());
        made->addService("ClassFactory", new ZylEngine::Services::ClassFactory());
        return made;
    }();
    (void)core;
}

inline void registerHolder()
{
    ensureCore();
    auto& factory = ZylEngine::Services::ClassFactory::Get();
    if (!factory.factoryExists("Fuzz.Holder"))
        factory.addClass<Holder>("Fuzz.Holder", "RefCounted,Object,Serializable");
}

} // namespace Fuzz
