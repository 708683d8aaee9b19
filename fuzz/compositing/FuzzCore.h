#pragma once

// A core with the services the compositing readers reach: log, class factory and a resource
// manager without sources, so no name in the input can reach a file.

#include <memory>

#include "ZylEngine/Core.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylGraphics/Mesh/Mesh.h"
#include "ZylGraphics/Render/BufferManager.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Shading/Shader.h"

namespace CompositingFuzz {

/// A texture that only keeps its description.
class PlainTexture : public ZylGraphics::Texture {
public:
    static void* factory(const ZylEngine::Tools::ValueMap&) { return new PlainTexture(); }
    void _loadStream(ZylEngine::Base::Stream*, void*, bool) override {}
};

inline ZylEngine::Core& core()
{
    static std::unique_ptr<ZylEngine::Core> instance = [] {
        auto* made = new ZylEngine::Core("CompositingFuzz");
        made->addService("LogService", new ZylEngine::Services::LogService());
        made->addService("MessageService", new ZylEngine::Services::MessageService());
        auto* factory = new ZylEngine::Services::ClassFactory();
        made->addService("ClassFactory", factory);
        made->addService("ResourceManager", new ZylEngine::Services::ResourceManager());
        factory->addClass<PlainTexture>("Texture", "RefCounted,Resource");
        factory->addClass<ZylGraphics::Shader>("Shader", "RefCounted,Resource");
        factory->addClass<ZylGraphics::Mesh>("Mesh", "RefCounted,Resource");
        return std::unique_ptr<ZylEngine::Core>(made);
    }();
    return *instance;
}

inline ZylEngine::Services::ResourceManager& resources()
{
    return dynamic_cast<ZylEngine::Services::ResourceManager&>(*core().getService("ResourceManager"));
}

} // namespace CompositingFuzz
