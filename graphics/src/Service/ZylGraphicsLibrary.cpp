// Everything the graphics library registers with the engine: its services, its class and
// resource factories, its scene factories and its image codecs.

#include "GraphicsLibrary.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Brush/SplineFont.h"
#include "ZylGraphics/Compositing/MeshCompositor.h"
#include "ZylGraphics/Compositing/TextureCompositor.h"
#include "ZylGraphics/Images/ImageCodec.h"
#include "ZylGraphics/Mesh/Mesh.h"
#include "ZylGraphics/Render/PostEffect.h"
#include "ZylGraphics/Scene/PagedSceneXYZ.h"
#include "ZylGraphics/Scene/PagedSceneXZ.h"
#include "ZylGraphics/Scene/Scene.h"
#include "ZylGraphics/Service/GraphicsService.h"
#include "ZylGraphics/Service/ZylGraphicsExtension.h"
#include "ZylGraphics/Shading/Material.h"
#include "ZylGraphics/Shading/Shader.h"
#include "ZylGraphics/Text/Font.h"

namespace ZylGraphics {

// Adds each service to the core before initializing it, so it can already be looked up by its
// class name while its own initialize() runs. The settings map is not used. No renderer exists at
// this point, so most class and scene factories wait for registerGraphicsFactories().
void ZylGraphicsExtension::initialize(ZylEngine::Core& core, const ZylEngine::Tools::ValueMap&)
{
    core.log("Initializing Graphics Service...");
    ZylEngine::Tools::RefPointer<GraphicsService> service(new GraphicsService());
    core.addService(service->getClassName(), service);
    service->initialize(core);

    core.log("Initializing MeshCompositor Service...");
    ZylEngine::Tools::RefPointer<MeshCompositorService> meshCompositors(new MeshCompositorService());
    core.addService(meshCompositors->getClassName(), meshCompositors);
    meshCompositors->initialize(core);

    core.log("Initializing TextureCompositor Service...");
    ZylEngine::Tools::RefPointer<TextureCompositorService> textureCompositors(new TextureCompositorService());
    core.addService(textureCompositors->getClassName(), textureCompositors);
    textureCompositors->initialize(core);

    core.log("Registering Class Factories...");
    // Registered here and not with the other classes, so Material is known before a renderer is
    // set.
    ZylEngine::Services::ClassFactory::Get().addClass<Material>("Material", "RefCounted,Object,Serializable");

    core.log("Graphics Service Initialized.");
}

// Called by GraphicsService::setRenderer() once the device has passed the shader profile check and
// before the default material is built.
void registerGraphicsFactories()
{
    auto& factory = ZylEngine::Services::ClassFactory::Get();
    factory.addClass<Mesh>("Mesh", "RefCounted,Resource");
    factory.addClass<Shader>("Shader", "RefCounted,Resource");
    factory.addClass<PostEffect>("PostEffect", "RefCounted,Resource");
    factory.addClass<SplineFont>("SplineFont", "RefCounted,Resource");

    // The strings are the names under which the scene types are registered, so renaming one
    // affects whoever asks for a scene by that name.
    Scene::addFactory("Scene", &Scene::factory);
    Scene::addFactory("PagedSceneXYZ", &PagedSceneXYZ::factory);
    Scene::addFactory("PagedSceneXZ", &PagedSceneXZ::factory);

    registerImageCodecs();
    Font::registerClass();
}

const char* ZylGraphicsExtension::getDescription() const
{
    return "Provides foundation for 3D Rendering with the Zyl Engine.";
}

const char* ZylGraphicsExtension::getVersion() const { return "0.1.0"; }
const char* ZylGraphicsExtension::getAuthor() const { return "Halvern Inc"; }
const char* ZylGraphicsExtension::getName() const { return "ZylGraphics"; }

// Sets up the library by a direct call, without going through ZylCreatePlugin(). The local
// reference to the extension ends with this function.
void ZylGraphicsLibrary_Initialize(ZylEngine::Core& core)
{
    ZylEngine::Tools::RefPointer<ZylGraphicsExtension> extension(new ZylGraphicsExtension());
    extension->initialize(core, ZylEngine::Tools::ValueMap());
}

} // namespace ZylGraphics

// C linkage keeps the exported name unmangled, so a loader can find it by that name. The object is
// returned uninitialized as a raw pointer, so the caller takes charge of it and has to call
// initialize().
extern "C" ZylEngine::Base::Extension* ZylCreatePlugin() { return new ZylGraphics::ZylGraphicsExtension(); }
