// The renderer library's entry points: the plug-in function and the initialise entry, both leading
// to the extension that registers the renderer class and hands one renderer to the graphics service.

#include "ZylD3D9Renderer/D3D9Renderer.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Service/GraphicsService.h"
#include "ZylWindow/Window.h"

namespace ZylD3D9Renderer {

namespace {

void logEvent(ZylEngine::Core& core, const std::string& text)
{
    if (auto* log = dynamic_cast<ZylEngine::Services::LogService*>(core.findService("LogService")))
        log->write(text, ZylEngine::Services::Event, "", "", "");
}

} // namespace

void ZylD3D9RendererExtension::initialize(ZylEngine::Core& core, const ZylEngine::Tools::ValueMap&)
{
    logEvent(core, "Initializing Direct3D9Renderer Library...");
    logEvent(core, "   Registering Class Factories...");
    dynamic_cast<ZylEngine::Services::ClassFactory&>(*core.getService("ClassFactory"))
        .addFactory("Direct3D9Renderer", "RefCounted,Renderer", &D3D9Renderer::factory, "",
                    ZylEngine::Tools::ValueMap());
    // Mended: the graphics service sized the first window before anything had connected to the
    // display, so it took the fallback desktop of 1920 x 1080 and opened a window larger than a
    // smaller screen. The display is connected first; without one the fallback stays.
    ZylWindow::Window::connectDisplay();
    logEvent(core, "   Setting Renderer to Direct3D9Renderer...");
    ZylEngine::Tools::RefPointer<D3D9Renderer> renderer(new D3D9Renderer());
    dynamic_cast<ZylGraphics::GraphicsService&>(*core.getService("GraphicsService")).setRenderer(core, renderer.get());
    logEvent(core, "Initializing Direct3D9Renderer Library Complete.");
}

const char* ZylD3D9RendererExtension::getDescription() const
{
    return "Draws the Zyl Engine's scenes through Direct3D 9.";
}
const char* ZylD3D9RendererExtension::getVersion() const { return "1.0.0"; }
const char* ZylD3D9RendererExtension::getAuthor() const { return "Halvern Inc"; }
const char* ZylD3D9RendererExtension::getName() const { return "ZylD3D9Renderer"; }

void ZylD3D9RendererLibrary_Initialize(ZylEngine::Core& core)
{
    ZylEngine::Tools::RefPointer<ZylD3D9RendererExtension> extension(new ZylD3D9RendererExtension());
    extension->initialize(core, ZylEngine::Tools::ValueMap());
}

} // namespace ZylD3D9Renderer

extern "C" ZylEngine::Base::Extension* ZylCreatePlugin() { return new ZylD3D9Renderer::ZylD3D9RendererExtension(); }
