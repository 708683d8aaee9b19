/*
 * Drives the composite mesh component through a whole character: a template names a description
 * file, activation reads it, parameter links spread values to mesh and texture compositors, and
 * preparation waits until the meshes are built. The fixture owns an engine environment and a
 * graphics scene and registers the template that the tests activate. A change only marks the
 * component dirty; forwarded frames or a preparation do the building. Other tests feed it broken
 * files, cyclic links, unknown layers and busy workers to pin down what fails, what is ignored and
 * what is waited for.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <set>
#include <thread>

#include "Serkala/CompositeMeshComponent.h"
#include "Serkala/SimulationObjectInstance.h"
#include "support/CompositeMeshDescription.h"
#include "support/CompositingSupport.h"
#include "support/SimulationTestSupport.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/Services/ThreadPool.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "ZylGraphics/Mesh/Mesh.h"
#include "ZylGraphics/Shading/Material.h"
#include "ZylEngine/Tools/Animation.h"
#include "ZylEngine/Tools/AnimationLayer.h"
#include "ZylEngine/Tools/Keyframe.h"
#include "ZylEngine/Tools/ObjectAnimation.h"
#include "ZylEngine/Tools/ObjectAnimationChannel.h"
#include "ZylGraphics/Mesh/Bone.h"
#include "ZylGraphics/Scene/Scene.h"
#include "ZylMeshWriter/MeshWriter.h"

using namespace SimulationTest;
using Serkala::CompositeMeshComponent;
using Serkala::SimulationObjectInstance;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

// In a value name the part before the first dot is the component and the rest is the value within
// it: "compositor.compositor" sets the description file on the component called "compositor".
const char* const PlayerTemplate = R"({
    "components" : { "compositor" : "CompositeMeshComponent", "metadata" : "MetaDataComponent" },
    "states" : { "default" : { "values" : { "compositor.compositor" : "characters/test/body.compositor.json" } } }
})";

// The scene is declared after env, so it is released while the environment still exists.
class CompositeMeshTest : public ::testing::Test {
protected:
    // Everything an activation looks up is set up here: the fixture files, the registered
    // component classes, the description file and the template under the name that the instances
    // use.
    void SetUp() override
    {
        env.resources().addSource(new ZylEngine::IO::FileResourceManagerSource(
            "fixtures", std::string(ZYL_TEST_BINARY_DIR) + "/fixtures"));
        registerSimulationLibrary(env.core());
        env.writeFile("characters/test/body.compositor.json", CompositeMeshDescription);
        ValueMap values;
        ZylEngine::Tools::readValueMapFromJSON(PlayerTemplate, values);
        Serkala::SimulationObjectInstance::setSimulationObjectTemplates(
            {{"player.simulationobject.json", new Serkala::SimulationObjectTemplate(values)}});
        scene = new ZylGraphics::Scene();
    }
    // The template table is static and would otherwise carry over into the next test.
    void TearDown() override { Serkala::SimulationObjectInstance::setSimulationObjectTemplates({}); }

    // The node is put into the scene before activation, as the component hangs its own node below
    // it. Without callbacks the component listens for frames itself; with them it subscribes
    // through the client service.
    RefPointer<SimulationObjectInstance> activate(const std::string& id = "a1",
                                                  Serkala::ClientCallbackFunctions* callbacks = nullptr)
    {
        RefPointer<SimulationObjectInstance> instance(
            new SimulationObjectInstance(id, "player.simulationobject.json", "default"));
        RefPointer<ZylGraphics::SceneNode> node(scene->createSceneNode());
        scene->addSceneNode(node);
        instance->activateClient(node, callbacks);
        return instance;
    }
    static CompositeMeshComponent& compositor(SimulationObjectInstance& instance)
    {
        // Casting to a reference throws std::bad_cast when the component is of another class, so a
        // test fails here and not later on a null pointer.
        return dynamic_cast<CompositeMeshComponent&>(*instance.getComponent("compositor"));
    }
    // Runs the environment's own frame first and then broadcasts the frame message, which carries
    // the time step.
    void frame(float delta = 1.0f / 60.0f)
    {
        env.frame();
        dynamic_cast<ZylEngine::Services::MessageService&>(*env.core().getService("MessageService"))
            .broadcastMessage("Application.OnFrame", {{"delta", Variant(delta)}});
    }
    // Matches any part of a logged line, so tests need not repeat the variable end of a message.
    bool logged(const std::string& part)
    {
        for (const std::string& line : env.service().messages())
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

    CompositingTest::CompositingEnvironment env;
    RefPointer<ZylGraphics::Scene> scene;
};

} // namespace

TEST_F(CompositeMeshTest, LinksFollowTheSexAndPreparationPlacesTheMesh)
{
    RefPointer<SimulationObjectInstance> player = activate();
    CompositeMeshComponent& component = compositor(*player);
    // The texture's key starts with the instance id, which keeps the textures of two characters
    // apart.
    ASSERT_EQ(component.getTextureCompositors().count("a1-skin"), 1u);
    ZylGraphics::MeshCompositor& body = *component.getMeshCompositors().at("body");
    // Nothing has been set yet: these values come from the parameter defaults, applied through the
    // links during activation.
    EXPECT_FALSE(body.getLayer("hat")->getEnabled());
    EXPECT_FLOAT_EQ(body.getLayer("body")->getMorphs().at("Bulge"), -0.5f);
    const ZylEngine::Math::Color skin = component.getTextureCompositors().at("a1-skin")->getLayer("base")->getColor();
    float h = 0, s = 0, v = 0;
    skin.getHSV(h, s, v);
    EXPECT_NEAR(h, 0.5f, 1e-3) << "the default red shifted by half the wheel";

    player->setValueClient("compositor.sex", Variant("male"), nullptr);
    EXPECT_TRUE(body.getLayer("hat")->getEnabled());
    EXPECT_FLOAT_EQ(body.getLayer("body")->getMorphs().at("Bulge"), 0.6f);
    // The links act at once on the layers, but the meshes are not rebuilt yet; that is left to the
    // preparation below.
    EXPECT_TRUE(component.getDirty());

    try {
        // Caught only so that the failure shows the engine's message.
        player->prepareforRenderingClient();
    } catch (const ZylEngine::Exception& error) {
        FAIL() << error.getMessage();
    }
    EXPECT_FALSE(component.getDirty());
    ZylGraphics::SceneNode* node = component.getSceneNode();
    ASSERT_NE(node, nullptr);
    // The component has a node of its own below the object's node, so it can be scaled without
    // touching the object's.
    EXPECT_EQ(node->getParentSceneNode(), player->getSceneNode());
    ZylGraphics::SceneNode::RenderableList renderables;
    node->getRenderables(renderables);
    ASSERT_EQ(renderables.size(), 2u);
    // In the order their compositors finished building.
    std::set<ZylGraphics::Renderable*> shown{renderables[0].get(), renderables[1].get()};
    EXPECT_EQ(shown.count(component.getMeshInstances().at("body").get()), 1u);
    EXPECT_EQ(shown.count(component.getMeshInstances().at("shirt").get()), 1u);

    // The linked compositor-level "enabled" takes the shirt's instance out again.
    player->setValueClient("compositor.sex", Variant("female"), nullptr);
    player->prepareforRenderingClient();
    // Only the instance is taken off the node; the body stays and keeps its built mesh.
    EXPECT_EQ(node->getRenderableCount(), 1u);
    EXPECT_GT(body.getOutputMesh()->getLODCount(), 0);

    // "compositor.scale" as a Float scales the component's node on all three axes.
    player->setValue("compositor.scale", Variant(2.0f));
    EXPECT_EQ(node->getScale().x, 2.0f);
    EXPECT_EQ(node->getScale().z, 2.0f);
    // Text is no usable scale, so it is ignored without an exception and the 2 stays.
    player->setValue("compositor.scale", Variant("huge"));
    EXPECT_EQ(node->getScale().y, 2.0f);
}

TEST_F(CompositeMeshTest, RebuildsDoNotAccumulateListenersOrLinks)
{
    RefPointer<SimulationObjectInstance> player = activate();
    CompositeMeshComponent& component = compositor(*player);
    // The count after a single load is the measure: a rebuild that kept the old links would double
    // it.
    const size_t links = component.getParameterLinks().at("sex").size();
    auto& messages = dynamic_cast<ZylEngine::Services::MessageService&>(*env.core().getService("MessageService"));

    // A rebuild from inside a frame listener, and one outside it.
    struct Rebuilder : ZylEngine::Base::MessageListener2 {
        SimulationObjectInstance* instance = nullptr;
        bool done = false;
        void onMessage(const std::string&, const ValueMap&) override
        {
            // The flag is set before the value, so a frame message arriving during the rebuild, or
            // in a later frame, does not start another one.
            if (!done) {
                done = true;
                instance->setValueClient("compositor.compositor", Variant("characters/test/body.compositor.json"),
                                         nullptr);
            }
        }
    };
    RefPointer<Rebuilder> rebuilder(new Rebuilder());
    rebuilder->instance = player.get();
    messages.addListener("Application.OnFrame", rebuilder);
    // Broadcasts the frame message, so the first rebuild swaps the component's listeners while the
    // service is still delivering to them.
    frame();
    player->setValueClient("compositor.compositor", Variant("characters/test/body.compositor.json"), nullptr);
    EXPECT_EQ(component.getParameterLinks().at("sex").size(), links);
    // The description has now been loaded three times: on activation, inside the frame and outside
    // it. Listeners that were not removed would make this 3.
    EXPECT_EQ(player->getListenerCount("ClientToClient", "OnFrame"), 1u);
    EXPECT_EQ(player->getListenerCount("ClientToClient", "setAnimation"), 1u);
    // Only the node added by activate() counts here; the component's node hangs below it, and one
    // left over by a rebuild would show up.
    EXPECT_EQ(scene->getSceneNodeCount(), 1u);

    // After two rebuilds the links must still reach the new compositors, so the shirt appears
    // beside the body.
    player->setValueClient("compositor.sex", Variant("male"), nullptr);
    player->prepareforRenderingClient();
    ZylGraphics::SceneNode* node = component.getSceneNode();
    EXPECT_EQ(node->getRenderableCount(), 2u);
    EXPECT_EQ(node->getParentSceneNode(), player->getSceneNode());
}

TEST_F(CompositeMeshTest, ClientServiceSubscriptionReplacesTheOwnFrameListener)
{
    FakeClientService service;
    Serkala::ClientCallbackFunctions callbacks(service);
    RefPointer<SimulationObjectInstance> player = activate("a2", &callbacks);
    // The recorded call holds the message to follow, the object's id and the name under which the
    // message is forwarded to it.
    EXPECT_EQ(service.calls, (std::vector<std::string>{"add Application.OnFrame a2 OnFrame"}));
    CompositeMeshComponent& component = compositor(*player);
    // A frame of the message service does not reach it; the forwarded message does.
    frame();
    EXPECT_TRUE(component.getDirty());
    player->onMessageClientToClient("OnFrame", {{"delta", Variant(0.01f)}}, callbacks);
    // Loading runs on worker threads, so one forwarded frame is not enough; each round forwards
    // another until the component is clean.
    env.runFramesUntil([&] {
        player->onMessageClientToClient("OnFrame", {{"delta", Variant(0.01f)}}, callbacks);
        return !component.getDirty();
    });
    EXPECT_FALSE(component.getDirty());
    player->deactivteClient(*scene, &callbacks);
    // Every subscription made with the service has to be given back, with the same message, id and
    // name.
    EXPECT_EQ(service.calls.back(), "remove Application.OnFrame a2 OnFrame");
}

TEST_F(CompositeMeshTest, BadDescriptionsFailWithTheReadersMessage)
{
    RefPointer<SimulationObjectInstance> player(
        new SimulationObjectInstance("a3", "player.simulationobject.json", "default"));
    // Set before activation, because the description is read during activation and its errors are
    // thrown from there.
    player->setValue("compositor.compositor", Variant("characters/test/missing.compositor.json"));
    RefPointer<ZylGraphics::SceneNode> node(new ZylGraphics::SceneNode());
    try {
        player->activateClient(node, nullptr);
        FAIL();
    } catch (const ZylEngine::Exception& error) {
        EXPECT_NE(error.getMessage().find("characters/test/missing.compositor.json could not be found"),
                  std::string::npos)
            << error.getMessage();
    }
    // The text breaks off inside an object, so the file is found but cannot be parsed. The same
    // object is used again: a failed activation does not prevent another attempt.
    env.writeFile("characters/test/broken.compositor.json", "{ \"parameters\" : { ");
    player->setValue("compositor.compositor", Variant("characters/test/broken.compositor.json"));
    EXPECT_THROW(player->activateClient(node, nullptr), ZylEngine::Exception);

    // An id that is not plain letters, digits, "-" and "_" is never spliced into the text.
    RefPointer<SimulationObjectInstance> odd(
        new SimulationObjectInstance("x\" : 1, \"y", "player.simulationobject.json", "default"));
    // This object uses the fixture's valid description, so only the id can be the cause. Its
    // quotes would close the string and add a key of their own.
    EXPECT_THROW(odd->activateClient(node, nullptr), ZylEngine::Exception);
}

TEST_F(CompositeMeshTest, PreparationGivesUpNamingWhatIsPending)
{
    env.writeFile("characters/test/lost.compositor.json", R"({ "meshcompositors" : { "lost" : { "layers" : {
        "part" : { "mesh" : "compositing/nowhere.mesh", "material" : { "shader" : "core/shaders/common.shader" } } } } } })");
    RefPointer<SimulationObjectInstance> player(
        new SimulationObjectInstance("a4", "player.simulationobject.json", "default"));
    player->setValue("compositor.compositor", Variant("characters/test/lost.compositor.json"));
    RefPointer<ZylGraphics::SceneNode> node(new ZylGraphics::SceneNode());
    // Activation succeeds because the description itself is valid; the mesh file that does not
    // exist only matters once something waits for it.
    player->activateClient(node, nullptr);
    try {
        player->prepareforRenderingClient();
        FAIL();
    } catch (const ZylEngine::Exception& error) {
        // The message has to name the compositor still pending, or nobody could tell which part of
        // a character holds it up.
        EXPECT_NE(error.getMessage().find("mesh compositor lost"), std::string::npos) << error.getMessage();
    }
}

TEST_F(CompositeMeshTest, PreparationWaitsForLoadsQueuedBehindBusyWorkers)
{
    // Every worker busy for longer than a preparation used to wait (10 s) when the character's
    // loads are queued, as on a loaded machine: the preparation waits for them and completes.
    class Busy : public ZylEngine::Base::Task {
    public:
        explicit Busy(std::atomic<int>& started) : mStarted(started) {}
        void run() override
        {
            // Counted before the sleep, so the test can see when the workers have taken their
            // tasks.
            ++mStarted;
            std::this_thread::sleep_for(std::chrono::seconds(11));
        }

    private:
        std::atomic<int>& mStarted;
    };
    auto& pool = dynamic_cast<ZylEngine::Services::ThreadPool&>(*env.core().getService("ThreadPool"));
    std::atomic<int> started{0};
    // One task per worker at urgent priority, so they are taken ahead of less urgent work.
    for (int i = 0; i < pool.getThreadCount(); ++i)
        pool.addTask(new Busy(started), ZylEngine::Base::TaskPriorityUrgent);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The deadline keeps the test from spinning forever if a worker never takes its task.
    while (started < pool.getThreadCount() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(started, pool.getThreadCount()) << "the workers did not all take a busy task";

    // Activated only once the workers are asleep, so the loads queued here have to wait for about
    // 11 s.
    RefPointer<SimulationObjectInstance> player = activate("a5");
    CompositeMeshComponent& component = compositor(*player);
    ASSERT_TRUE(component.getDirty());
    try {
        player->prepareforRenderingClient();
    } catch (const ZylEngine::Exception& error) {
        FAIL() << error.getMessage();
    }
    EXPECT_FALSE(component.getDirty());
    // The default parameters leave the shirt out, so the body is the only renderable.
    EXPECT_EQ(component.getSceneNode()->getRenderableCount(), 1u);
}

TEST_F(CompositeMeshTest, LinkCyclesAreCut)
{
    // Each parameter is linked to the other, so a change to either would go round without end.
    env.writeFile("characters/test/cycle.compositor.json", R"({ "parameters" : {
        "a" : { "title" : "A", "options" : "", "default" : 1 }, "b" : { "title" : "B", "options" : "", "default" : 2 } },
        "~links" : { "a" : "[[b]]", "b" : "[[a]]" } })");
    RefPointer<SimulationObjectInstance> player(
        new SimulationObjectInstance("a5", "player.simulationobject.json", "default"));
    player->setValue("compositor.compositor", Variant("characters/test/cycle.compositor.json"));
    RefPointer<ZylGraphics::SceneNode> node(new ZylGraphics::SceneNode());
    player->activateClient(node, nullptr);
    player->setValue("compositor.a", Variant(7));
    // The 7 set on a reaches b through its link. The way back to a is where the circle closes, and
    // the cut is written to the log.
    EXPECT_EQ(player->getValue("compositor.b").getAsInteger(), 7);
    EXPECT_TRUE(logged("Parameter link cycle cut at"));
}

TEST_F(CompositeMeshTest, PathsToMissingLayersChangeNothing)
{
    // Links and value changes that name a layer the compositor does not hold, or a layer whose
    // own name has a dot (the path splits it), are ignored; the layers that exist still follow.
    env.writeFile("characters/test/missing-layer.compositor.json", R"({
        "parameters" : { "p" : { "title" : "P", "options" : "", "default" : "x" },
                         "q" : { "title" : "Q", "options" : "", "default" : 0.25 } },
        "texturecompositors" : { "n" : { "size" : vector2(8, 8), "layers" : { "a.b" : { "color" : color(1, 0, 0, 1) } } } },
        "meshcompositors" : { "m" : { "layers" : { "body" : { "mesh" : "compositing/body.mesh",
            "material" : { "shader" : "core/shaders/common.shader" } } } } },
        "~links" : { "texturecompositors.n.layers.x.texture" : "[[p]]",
                     "texturecompositors.n.layers.a.b.enabled" : "[[p]]",
                     "meshcompositors.m.layers.x.mesh" : "[[p]]",
                     "meshcompositors.m.layers.body.morphs.Bulge" : "[[q]]" } })");
    RefPointer<SimulationObjectInstance> player(
        new SimulationObjectInstance("a6", "player.simulationobject.json", "default"));
    player->setValue("compositor.compositor", Variant("characters/test/missing-layer.compositor.json"));
    RefPointer<ZylGraphics::SceneNode> node(new ZylGraphics::SceneNode());
    player->activateClient(node, nullptr);
    CompositeMeshComponent& component = compositor(*player);
    // The second path is split at each dot, so it asks for layer "a" and never reaches the layer
    // named "a.b".
    for (const char* path : {"compositor.texturecompositors.n.layers.x.texture",
                             "compositor.texturecompositors.n.layers.a.b.enabled",
                             "compositor.meshcompositors.m.layers.x.morphs.Bulge",
                             "compositor.meshcompositors.m.layers.x.material.values.v"}) {
        SCOPED_TRACE(path);
        EXPECT_NO_THROW(player->setValueClient(path, Variant("y"), nullptr));
    }
    // Changing p runs the three links that lead nowhere, so the links are tried as well as the
    // direct paths above.
    EXPECT_NO_THROW(player->setValue("compositor.p", Variant("z")));
    ZylGraphics::TextureCompositor& texture = *component.getTextureCompositors().at("n");
    // Still one layer: writing to an unknown name must not create it. "a.b" keeps its enabled
    // state, and the valid link in the same description has carried q's default of 0.25 to the
    // morph.
    ASSERT_EQ(texture.getLayers().size(), 1u);
    EXPECT_TRUE(texture.getLayers().at("a.b")->getEnabled());
    EXPECT_FLOAT_EQ(component.getMeshCompositors().at("m")->getLayers().at("body")->getMorphs().at("Bulge"), 0.25f);
}

TEST_F(CompositeMeshTest, ValueInterface)
{
    // The description path is taken from the constructor's values, while the animation still reads
    // "Idle" despite the "Wave" passed in.
    RefPointer<CompositeMeshComponent> component(
        new CompositeMeshComponent(ValueMap{{"animation", Variant("Wave")}, {"compositor", Variant("x.json")}}));
    EXPECT_EQ(component->getValue("animation").getString(), "Idle");
    EXPECT_EQ(component->getValue("compositor").getString(), "x.json");
    // A path into a compositor that is not there marks the component dirty but is not stored, so
    // it reads back as None.
    component->setValue("meshcompositors.body", Variant(1));
    EXPECT_TRUE(component->getDirty());
    EXPECT_EQ(component->getValue("meshcompositors.body").getType(), Variant::ValueType::None);
    component->setValue("mood", Variant("calm"));
    std::vector<ZylEngine::Base::Object::ObjectValueEntry> entries;
    component->getValueList(entries);
    // Six fixed entries come first; the free value "mood" follows them at index 6.
    ASSERT_EQ(entries.size(), 7u);
    EXPECT_EQ(entries[3].label, "Orientaion");
    EXPECT_EQ(entries[6].name, "mood");
    // A single number cannot be a position, and unlike an unusable scale this throws.
    EXPECT_THROW(component->setValue("position", Variant(1.0f)), ZylEngine::Exception);
    // Upper and lower case are treated alike, and an unknown name such as "mix" falls back to mode
    // 0 without an error.
    EXPECT_EQ(CompositeMeshComponent::convertStringToAnimationBlendMode("BLEND"), 2);
    EXPECT_EQ(CompositeMeshComponent::convertStringToAnimationBlendMode("mix"), 0);
    EXPECT_EQ(CompositeMeshComponent::convertAnimationBlendModeToString(ZylEngine::Tools::Additive), "add");
}

TEST_F(CompositeMeshTest, AWindowResizeCompositesEverythingAgain)
{
    RefPointer<SimulationObjectInstance> player = activate("a6");
    CompositeMeshComponent& component = compositor(*player);
    player->prepareforRenderingClient();
    // Both must be clean beforehand, or the dirty flags below could be left over from the
    // activation.
    ASSERT_FALSE(component.getDirty());
    ASSERT_FALSE(component.getMeshCompositors().at("body")->getDirty());
    // Sent without a width or height: the message alone has to mark the component and its
    // compositors dirty.
    dynamic_cast<ZylEngine::Services::MessageService&>(*env.core().getService("MessageService"))
        .broadcastMessage("Window.OnResized", {});
    EXPECT_TRUE(component.getDirty());
    EXPECT_TRUE(component.getMeshCompositors().at("body")->getDirty());
    EXPECT_TRUE(component.getTextureCompositors().at("a6-skin")->getDirty());
    // One more preparation must finish all of the repeated work and leave the component clean.
    player->prepareforRenderingClient();
    EXPECT_FALSE(component.getDirty());
}
