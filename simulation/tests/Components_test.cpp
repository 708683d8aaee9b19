/*
 * Checks the component base class, the information and metadata components, and the simulation
 * library loaded as a plug-in. The first two tests work on components built directly; the last
 * opens the dynamic library, creates its extension, initializes it, and then builds objects
 * through the class factory. The visibility lists are static and shared by all tests in the
 * process, so code here that rebuilds them or runs the plug-in's initialization saves them first
 * and puts them back.
 */
#include <gtest/gtest.h>

#include <set>

#include "Serkala/GameSimulationLibrary.h"
#include "Serkala/InformationComponent.h"
#include "support/SimulationTestSupport.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Platform/DynamicLibrary.h"
#include "ZylEngine/Services/ClassFactory.h"

using namespace SimulationTest;
using Serkala::SimulationObjectComponent;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

TEST(ComponentBase, IdsHooksAndVisibilityLists)
{
    std::set<std::string> ids;
    // Each component is released before the next is made, so an id derived from the object's
    // address could repeat; 20 distinct ids show that it is not.
    for (int i = 0; i < 20; ++i)
        ids.insert(RefPointer<Serkala::InformationComponent>(new Serkala::InformationComponent())->getComponentID());
    EXPECT_EQ(ids.size(), 20u);
    EXPECT_EQ(ids.count(""), 0u);
    ProbeComponent named;
    named.setCompoenntID("kept");
    EXPECT_EQ(named.getComponentID(), "kept");

    Serkala::InformationComponent base;
    float a = 9, b = 9, c = 9, d = 9;
    // The qualified call skips virtual dispatch and reads the base class's own default, whatever
    // the derived class returns.
    EXPECT_EQ(base.SimulationObjectComponent::getUpdatePriority(), Serkala::NoUpdate);
    // Returning false also means the four outputs are left alone; the 9 shows that nothing was
    // written.
    EXPECT_FALSE(base.getStatisticAffectors("x", a, b, c, d));
    EXPECT_EQ(a, 9.0f);

    auto everyone = SimulationObjectComponent::Everyone;
    auto owner = SimulationObjectComponent::Owner;
    auto server = SimulationObjectComponent::Server;
    // Emptied first, so that whatever the lists hold afterwards can only come from
    // prepareStaticValues().
    SimulationObjectComponent::Everyone.clear();
    SimulationObjectComponent::Owner.clear();
    SimulationObjectComponent::Server.clear();
    SimulationObjectComponent::prepareStaticValues();
    // The groups nest: each wider list also names the narrower ones, down to "server", which
    // stands alone.
    EXPECT_EQ(SimulationObjectComponent::Everyone, (std::vector<std::string>{"everyone", "owner", "server"}));
    EXPECT_EQ(SimulationObjectComponent::Owner, (std::vector<std::string>{"owner", "server"}));
    EXPECT_EQ(SimulationObjectComponent::Server, (std::vector<std::string>{"server"}));
    // The checks above do not leave the test when they fail, so the saved lists are always put
    // back.
    SimulationObjectComponent::Everyone = everyone;
    SimulationObjectComponent::Owner = owner;
    SimulationObjectComponent::Server = server;
}

TEST(InformationComponents, TitleDescriptionAndFreeValues)
{
    SimulationEnvironment environment;
    Serkala::InformationComponent info;
    info.setValue("title", Variant("Well"));
    // A number given as description is readable as text: 3 becomes "3". The unknown name "other"
    // is dropped without an error, reads as None and does not show up in the value list.
    info.setValue("description", Variant(3));
    info.setValue("other", Variant("x"));
    EXPECT_EQ(info.getTitle(), "Well");
    EXPECT_EQ(info.getValue("description").getString(), "3");
    EXPECT_EQ(info.getValue("other").getType(), Variant::ValueType::None);
    std::vector<ZylEngine::Base::Object::ObjectValueEntry> entries;
    info.getValueList(entries);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].label, "Title");
    EXPECT_EQ(entries[1].category, "General");
    EXPECT_EQ(entries[1].tags, SimulationObjectComponent::Everyone);

    Serkala::MetaDataComponent meta;
    meta.setValue("b", Variant(1));
    meta.setValue("a.b", Variant(2));
    // Setting a name again replaces its value, so two entries remain. They come out sorted by
    // name, "a.b" before "b", although "b" was set first; a dot is just part of the name here.
    meta.setValue("b", Variant(3));
    entries.clear();
    meta.getValueList(entries);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "a.b");
    EXPECT_EQ(entries[1].name, "b");
    EXPECT_EQ(meta.getValue("b").getAsInteger(), 3);
    EXPECT_EQ(meta.getValue("c").getType(), Variant::ValueType::None);
}

TEST(GameSimulationLibrary, PluginRegistersItsClasses)
{
    SimulationEnvironment environment;
    // Declared before the extension, so it is destroyed after it: the extension's code lives in
    // this library.
    ZylEngine::Platform::DynamicLibrary library;
    library.open(SERKALA_SIMULATION_LIBRARY);
    auto create = reinterpret_cast<ZylEngine::Base::Extension* (*)()>(library.getProcedure("ZylCreatePlugin"));
    // Stops the test before a null entry point could be called below.
    ASSERT_NE(create, nullptr);
    // Every registration broadcasts its name under each of its bases, so the "RefCounted" list
    // shows the order of the library's registrations.
    MessageRecorder& added = environment.listen("ClassFactory.OnFactoryListChanged.RefCounted");
    RefPointer<ZylEngine::Base::Extension> extension(create());
    const auto everyone = SimulationObjectComponent::Everyone;
    const auto owner = SimulationObjectComponent::Owner;
    const auto server = SimulationObjectComponent::Server;
    // The recorder is already listening, so it hears the registrations made in this call. The
    // lists are restored right after it, whatever initialization did to them.
    extension->initialize(environment.core(), ValueMap());
    SimulationObjectComponent::Everyone = everyone;
    SimulationObjectComponent::Owner = owner;
    SimulationObjectComponent::Server = server;
    std::vector<std::string> order;
    for (const HeardMessage& message : added.heard)
        order.push_back(message.values.at("name").getString());
    // The whole sequence is compared, so adding, dropping or moving a registration means updating
    // this list.
    EXPECT_EQ(order, (std::vector<std::string>{
                         "SimulationObjectInstance", "SimulationObjectTemplate", "SimulationPosition",
                         "BasicMovementComponent", "CharacterComponent", "CreatureComponent",
                         "CompositeMeshComponent", "DispenserComponent", "InertialMovementComponent",
                         "InformationComponent", "InventoryComponent", "ProceduralInventoryExpansionComponent",
                         "ProximityTriggerComponent", "InventoryItemComponent", "GrowthComponent", "MeshComponent",
                         "MetaDataComponent", "FBXMeshComponent", "SimpleTickComponent", "StructureComponent",
                         "TreeComponent", "PagedClientSimulationScene", "PagedServerSimulationScene"}));
    EXPECT_STREQ(extension->getName(), "Serkala Simulation");
    EXPECT_STREQ(extension->getVersion(), "0.0.1");
    EXPECT_STREQ(extension->getAuthor(), "Halvern Inc");
    EXPECT_STREQ(extension->getDescription(), "The Serkala Simulation Engine");

    auto& factory = ZylEngine::Services::ClassFactory::Get();
    std::vector<std::string> components;
    factory.getFactoryList(components, "SimulationObjectComponent");
    // ProbeComponent belongs to the test support and not to the library, so it is taken out before
    // the library's classes are checked.
    components.erase(std::remove(components.begin(), components.end(), "ProbeComponent"), components.end());
    for (const std::string& name : components) {
        RefPointer<ZylEngine::Base::RefCounted> made(factory.createObject(name, ValueMap()));
        auto* component = dynamic_cast<SimulationObjectComponent*>(made.get());
        ASSERT_NE(component, nullptr) << name;
        // The registered name and the object's own class name must agree, or an object could not
        // be created again from the name it reports.
        EXPECT_EQ(component->getClassName(), name);
    }
    // Without this an empty list would let the loop above pass with nothing checked.
    EXPECT_GE(components.size(), 2u);
    for (const char* name : {"SimulationObjectInstance", "SimulationObjectTemplate", "SimulationPosition"}) {
        RefPointer<ZylEngine::Base::RefCounted> made(factory.createObject(name, ValueMap()));
        EXPECT_NE(made.get(), nullptr) << name;
    }
    try {
        factory.create("CreatureAIComponent", ValueMap());
        FAIL();
    } catch (const ZylEngine::Exception& error) {
        EXPECT_EQ(error.getMessage(), "A Factory has not been provided for type CreatureAIComponent");
    }
    // Lets go of the extension while the library is certainly still open.
    extension = nullptr;
}
