#pragma once

// A core with a log, a resource manager whose one source is the fuzz run's private folder, and
// an extension manager whose plug-in folder is that folder too (no library is ever written
// there, so nothing can be loaded).

#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/Services/ExtensionManager.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/ResourceManager.h"

namespace EngineFuzz {

inline ZylEngine::Core& core()
{
    static std::unique_ptr<ZylEngine::Core> instance = [] {
        Fuzz::quietLog();
        auto* made = new ZylEngine::Core("EngineFuzz");
        made->addService("LogService", new ZylEngine::Services::LogService());
        auto* resources = new ZylEngine::Services::ResourceManager();
        made->addService("ResourceManager", resources);
        resources->addSource(new ZylEngine::IO::FileResourceManagerSource("fuzz", Fuzz::tempFolder().string()));
        auto* extensions = new ZylEngine::Services::ExtensionManager();
        extensions->setPluginDirectory(Fuzz::tempFolder().string());
        made->addService("ExtensionManager", extensions);
        return std::unique_ptr<ZylEngine::Core>(made);
    }();
    return *instance;
}

/// The input split at NUL bytes into at most count parts (the last keeps any further NULs).
inline std::vector<std::string> parts(const uint8_t* data, size_t size, size_t count)
{
    std::vector<std::string> out(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && out.size() < count)
            out.emplace_back();
        else
            out.back() += char(data[i]);
    }
    out.resize(count);
    return out;
}

} // namespace EngineFuzz
