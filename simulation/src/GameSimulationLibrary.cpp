/*
 * Makes the simulation's classes known to the engine by name, so that instances, templates,
 * positions, components and scenes can be created from strings found in data. The exported C
 * function hands the host an extension object, and its initialize method then fills the engine's
 * ClassFactory service. Each registration ties a C++ type to a name and to a comma-separated list
 * of base names, which lets the factory tell components from other classes. The core and its
 * ClassFactory service have to exist before initialize runs.
 */
#include "Serkala/GameSimulationLibrary.h"

#include <new>

#include "Serkala/CharacterComponent.h"
#include "Serkala/Client/GameplayComponents.h"
#include "Serkala/Client/PagedClientSimulationScene.h"
#include "Serkala/CompositeMeshComponent.h"
#include "Serkala/InformationComponent.h"
#include "Serkala/Inventory/InventoryExpansion.h"
#include "Serkala/Inventory/InventoryItemComponent.h"
#include "Serkala/MeshComponents.h"
#include "Serkala/MovementComponents.h"
#include "Serkala/ServerSimulationScene.h"
#include "Serkala/SimulationObjectInstance.h"
#include "Serkala/SimulationObjectTemplate.h"
#include "Serkala/SimulationPosition.h"
#include "Serkala/Structures/Structure.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Tools/ValueHooks.h"

namespace Serkala {

namespace {
// Shared by the component registrations below. The last entry is what sets a component apart: the
// lists of SimulationObjectInstance, SimulationObjectTemplate and SimulationPosition stop at
// Object. A new component class has to be registered with this list to count as one.
const char* const ComponentBases = "RefCounted,Object,SimulationObjectComponent";
}

// Both arguments are ignored. The core is reached through Core::Get() instead, so the global core
// must already be set up.
void GameSimulationLibrary::initialize(ZylEngine::Core&, const ZylEngine::Tools::ValueMap&)
{
    // The cast is to a reference, so a service of another type throws std::bad_cast here instead
    // of leaving the classes silently unregistered.
    auto& factory = dynamic_cast<ZylEngine::Services::ClassFactory&>(
        *ZylEngine::Core::Get().getService("ClassFactory"));
    // Registered with their types, so a template naming a class that is no component is refused
    // instead of being taken for one.
    factory.addClass<SimulationObjectInstance>("SimulationObjectInstance", "RefCounted,Object");
    factory.addClass<SimulationObjectTemplate>("SimulationObjectTemplate", "RefCounted,Object");
    factory.addClass<SimulationPosition>("SimulationPosition", "RefCounted,Object");
    // A position is plain data (scene id, vectors, a map of values): servers send it as an
    // object, and it may be made from their bytes and from cached files.
    ZylEngine::Tools::registerSafeValueClass(SimulationPosition::getClassNameStatic());
    factory.addClass<BasicMovementComponent>("BasicMovementComponent", ComponentBases);
    factory.addClass<CharacterComponent>("CharacterComponent", ComponentBases);
    factory.addClass<CreatureComponent>("CreatureComponent", ComponentBases);
    factory.addClass<CompositeMeshComponent>("CompositeMeshComponent", ComponentBases);
    factory.addClass<DispenserComponent>("DispenserComponent", ComponentBases);
    factory.addClass<InertialMovementComponent>("InertialMovementComponent", ComponentBases);
    factory.addClass<InformationComponent>("InformationComponent", ComponentBases);
    factory.addClass<InventoryComponent>("InventoryComponent", ComponentBases);
    factory.addClass<ProceduralInventoryExpansionComponent>("ProceduralInventoryExpansionComponent", ComponentBases);
    factory.addClass<ProximityTriggerComponent>("ProximityTriggerComponent", ComponentBases);
    factory.addClass<InventoryItemComponent>("InventoryItemComponent", ComponentBases);
    factory.addClass<GrowthComponent>("GrowthComponent", ComponentBases);
    factory.addClass<MeshComponent>("MeshComponent", ComponentBases);
    factory.addClass<MetaDataComponent>("MetaDataComponent", ComponentBases);
    factory.addClass<FBXMeshComponent>("FBXMeshComponent", ComponentBases);
    factory.addClass<SimpleTickComponent>("SimpleTickComponent", ComponentBases);
    factory.addClass<StructureComponent>("StructureComponent", ComponentBases);
    factory.addClass<TreeComponent>("TreeComponent", ComponentBases);
    // The scenes name their client or server scene base rather than ComponentBases, so a template
    // cannot use them as components.
    factory.addClass<PagedClientSimulationScene>("PagedClientSimulationScene", "RefCounted,ClientSimulationScene");
    factory.addClass<PagedServerSimulationScene>("PagedServerSimulationScene", "RefCounted,ServerSimulationScene");
    SimulationObjectComponent::prepareStaticValues();
}

} // namespace Serkala

// C linkage keeps the name unmangled and default visibility keeps it exported even in a build that
// hides symbols, so a loader can find the function by its plain name.
extern "C" __attribute__((visibility("default"))) ZylEngine::Base::Extension* ZylCreatePlugin()
{
    // A failed allocation gives null instead of throwing std::bad_alloc through the C interface,
    // so the caller must check the result.
    return new (std::nothrow) Serkala::GameSimulationLibrary();
}
