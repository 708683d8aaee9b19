/*
 * Makes the particle system's types known to the engine: the resource class goes to the engine's
 * class factory, nodes and values to their own registries by name. Creating a node or value by
 * name depends on this having run, since the lookup tables are filled here. There are two ways in:
 * ZylParticleSystemLibrary_Initialize registers everything at once, while ZylCreatePlugin only
 * hands out the extension and leaves calling initialize to its host.
 */
#include "ZylParticleSystem/ZylParticleSystemExtension.h"

#include "ZylEngine/Core.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylParticleSystem/Emitter.h"
#include "ZylParticleSystem/FlowNodes.h"
#include "ZylParticleSystem/ForceAffectors.h"
#include "ZylParticleSystem/Initializers.h"
#include "ZylParticleSystem/ParticleSystem.h"
#include "ZylParticleSystem/ParticleValue.h"
#include "ZylParticleSystem/Positioners.h"
#include "ZylParticleSystem/TestNodes.h"

namespace ZylParticleSystem {

void ZylParticleSystemExtension::initialize(ZylEngine::Core&, const ZylEngine::Tools::ValueMap&)
{
    // The lookup goes through the global Core::Get() and not the core argument, so the
    // "ClassFactory" service must already be registered there. A service of another type makes the
    // reference cast throw std::bad_cast.
    auto& factory = dynamic_cast<ZylEngine::Services::ClassFactory&>(
        *ZylEngine::Core::Get().getService("ClassFactory"));
    factory.addClass<ParticleSystem>("ParticleSystem", "RefCounter,Object,Resource", "", ZylEngine::Tools::ValueMap());

    // The second string is the name a node is registered under, and it need not match the class:
    // "RandomSpin" stands for RandomRotationalVelocity and "Scale" for ScaleAffector. Renaming a
    // class is harmless, but changing a string breaks lookups that use the old name.
    ParticleAffector::addFactory("Emitters", "Emitter", &Emitter::factory);
    ParticleAffector::addFactory("Tests", "AgeTest", &AgeTest::factory);
    ParticleAffector::addFactory("Tests", "AlphaTest", &AlphaTestAffector::factory);
    ParticleAffector::addFactory("Tests", "ColorMatchTest", &ColorMatchTestAffector::factory);
    ParticleAffector::addFactory("Base", "FrameQueue", &FrameQueue::factory);
    ParticleAffector::addFactory("Base", "KillParticle", &KillParticle::factory);
    ParticleAffector::addFactory("Base", "Splitter", &Splitter::factory);
    ParticleAffector::addFactory("Initializers", "InitColor", &InitColorAffector::factory);
    ParticleAffector::addFactory("Initializers", "InitScale", &InitScaleAffector::factory);
    ParticleAffector::addFactory("Initializers", "RandomVelocity", &RandomVelocity::factory);
    ParticleAffector::addFactory("Initializers", "RandomForce", &RandomForce::factory);
    ParticleAffector::addFactory("Initializers", "BoxPositioner", &BoxPositioner::factory);
    ParticleAffector::addFactory("Initializers", "PointPositioner", &PointPositioner::factory);
    ParticleAffector::addFactory("Initializers", "SpherePositioner", &SpherePositioner::factory);
    ParticleAffector::addFactory("Initializers", "DiskPositioner", &DiskPositioner::factory);
    ParticleAffector::addFactory("Initializers", "SprayInitializer", &SprayInitializer::factory);
    ParticleAffector::addFactory("Initializers", "LerpPositioner", &LerpPositioner::factory);
    ParticleAffector::addFactory("Initializers", "RandomOrientation", &RandomOrientation::factory);
    ParticleAffector::addFactory("Initializers", "RandomSpin", &RandomRotationalVelocity::factory);
    ParticleAffector::addFactory("Initializers", "SplinePositioner", &SplinePositioner::factory);
    ParticleAffector::addFactory("Affectors", "ColorAffector", &ColorAffector::factory);
    ParticleAffector::addFactory("Affectors", "LinearForce", &LinearForce::factory);
    ParticleAffector::addFactory("Affectors", "Scale", &ScaleAffector::factory);
    ParticleAffector::addFactory("Affectors", "AttractRepel", &AttractRepel::factory);
    ParticleAffector::addFactory("Affectors", "Friction", &Friction::factory);

    // These names are the keys ParticleValue::create searches, and it throws for one that is
    // absent. Each kind supplies its own create without arguments, which the registry calls.
    ParticleValue::addFactory("Boolean", &BoolParticleValue::create);
    ParticleValue::addFactory("Float", &FloatParticleValue::create);
    ParticleValue::addFactory("Color", &ColorParticleValue::create);
    ParticleValue::addFactory("Vector3", &Vector3ParticleValue::create);
    ParticleValue::addFactory("Spline3", &SplineParticleValue::create);
}

const char* ZylParticleSystemExtension::getDescription() const
{
    return "Provides several interfaces providing real-time information on the Zyl Engine.";
}
const char* ZylParticleSystemExtension::getVersion() const { return "1.0.0"; }
const char* ZylParticleSystemExtension::getAuthor() const { return "Halvern Inc"; }
const char* ZylParticleSystemExtension::getName() const { return "Zyl Debugging Tools"; }

void ZylParticleSystemLibrary_Initialize(ZylEngine::Core& core)
{
    // The extension is needed only for the call; the value factories registered by it stay in a
    // static map after the pointer lets go.
    ZylEngine::Tools::RefPointer<ZylParticleSystemExtension> extension(new ZylParticleSystemExtension());
    extension->initialize(core, ZylEngine::Tools::ValueMap());
}

} // namespace ZylParticleSystem

// C linkage keeps the symbol name unmangled and default visibility exports it, so a host can find
// it by name in the shared library. The object is returned as a raw pointer, which the caller
// takes over.
extern "C" __attribute__((visibility("default"))) ZylEngine::Base::Extension* ZylCreatePlugin()
{
    return new ZylParticleSystem::ZylParticleSystemExtension();
}
