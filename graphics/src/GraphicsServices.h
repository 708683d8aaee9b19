#pragma once

// The engine services the graphics library cannot work without.

#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/ResourceManager.h"

namespace ZylGraphics::GraphicsServices {

inline ZylEngine::Services::ResourceManager& resourceManager()
{
    auto* manager =
        dynamic_cast<ZylEngine::Services::ResourceManager*>(ZylEngine::Core::Get().getService("ResourceManager"));
    if (!manager)
        throw ZylEngine::Exception("Error - A service named ResourceManager does not exist.");
    return *manager;
}

} // namespace ZylGraphics::GraphicsServices
