#pragma once

#include <memory>

#include "ZylEngine/Core.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/MessageService.h"

/// One core for every input: log, messages and class factory (with the engine's units), so that layer
/// streams can carry distances. No resource manager and no media: nothing is loaded by name.
namespace TerrainFuzz {

inline ZylEngine::Core& core()
{
    static std::unique_ptr<ZylEngine::Core> instance = [] {
        auto made = std::make_unique<ZylEngine::Core>("TerrainFuzz");
        made->addService("LogService", new ZylEngine::Services::LogService());
        made->addService("MessageService", new ZylEngine::Services::MessageService());
        made->addService("ClassFactory", new ZylEngine::Services::ClassFactory());
        ZylEngine::Services::registerEngineFactories(ZylEngine::Services::ClassFactory::Get());
        return made;
    }();
    return *instance;
}

} // namespace TerrainFuzz
