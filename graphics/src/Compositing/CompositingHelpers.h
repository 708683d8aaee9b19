#pragma once

#include <stdexcept>
#include <string>

#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/ResourceManager.h"

namespace ZylGraphics::Compositing {

inline ZylEngine::Services::ResourceManager& resourceManager()
{
    auto* manager =
        dynamic_cast<ZylEngine::Services::ResourceManager*>(ZylEngine::Core::Get().getService("ResourceManager"));
    if (!manager)
        throw ZylEngine::Exception("Error - A service named ResourceManager does not exist.");
    return *manager;
}

/// The error of a lookup by a name that is not stored.
[[noreturn]] inline void throwMissingKey() { throw std::out_of_range("invalid map<K, T> key"); }

} // namespace ZylGraphics::Compositing
