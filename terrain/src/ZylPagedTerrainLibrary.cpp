/*
 * Puts the paged terrain into an engine core: the page class and the generator layers go to the
 * class factory, then a file source for the media folder goes to the resource manager. The same
 * extension class is reached in two ways. ZylPagedTerrainLibrary_Initialize() builds one,
 * initializes it on the spot and lets go of it, while ZylCreatePlugin() hands out a new one that
 * still has to be initialized.
 */
#include "ZylPagedTerrain/ZylPagedTerrainExtension.h"

#include <new>

#include "ZylEngine/Core.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylPagedTerrain/TerrainLoader.h"
#include "ZylPagedTerrain/TerrainPage.h"
#include "ZylPagedTerrain/TerrainLayerRegistry.h"

namespace ZylPagedTerrain {

void ZylPagedTerrainExtension::initialize(ZylEngine::Core& core, const ZylEngine::Tools::ValueMap&)
{
    // Both casts are to references, so a service of another type throws std::bad_cast.
    auto& factory = dynamic_cast<ZylEngine::Services::ClassFactory&>(*core.getService("ClassFactory"));
    logTerrainEvent("   Adding ZylPagedTerrain Resource Factories...");
    factory.addClass<TerrainPage>("TerrainPage", "RefCounted,Resource", "", ZylEngine::Tools::ValueMap());
    logTerrainEvent("   Adding ZylPagedTerrain Object Factories...");
    registerGeneratorLayers(factory);
    logTerrainEvent("  Adding ZylPagedTerrain Media Directory");
    auto& resources = dynamic_cast<ZylEngine::Services::ResourceManager&>(*core.getService("ResourceManager"));
    resources.addSource(new ZylEngine::IO::FileResourceManagerSource(MediaSourceID, MediaFolder));
}

const char* ZylPagedTerrainExtension::getDescription() const
{
    return "Provides a paged terrain that can be endlessly extended in any direction.";
}
const char* ZylPagedTerrainExtension::getVersion() const { return "1.0"; }
const char* ZylPagedTerrainExtension::getAuthor() const { return "Halvern Inc."; }
const char* ZylPagedTerrainExtension::getName() const { return "ZylPagedTerrain"; }

void ZylPagedTerrainLibrary_Initialize(ZylEngine::Core& core)
{
    ZylEngine::Tools::RefPointer<ZylPagedTerrainExtension> extension(new ZylPagedTerrainExtension());
    extension->initialize(core, ZylEngine::Tools::ValueMap());
}

} // namespace ZylPagedTerrain

// C linkage and default visibility keep the symbol findable by its plain name in the shared
// library. A failed allocation of the object gives null instead of std::bad_alloc.
extern "C" __attribute__((visibility("default"))) ZylEngine::Base::Extension* ZylCreatePlugin()
{
    return new (std::nothrow) ZylPagedTerrain::ZylPagedTerrainExtension();
}
