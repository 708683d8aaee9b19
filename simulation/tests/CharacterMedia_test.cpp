// The character's data media in the built archive: the player template, the veskari compositor
// description and the constants, with the character media's meshes, textures and shaders.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

#include "Serkala/CompositeMeshComponent.h"
#include "Serkala/ParameterLink.h"
#include "Serkala/SimulationObjectInstance.h"
#include "support/CompositingSupport.h"
#include "support/SimulationTestSupport.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/Archiver.h"
#include "ZylEngine/Services/ConstantsService.h"
#include "ZylEngine/Tools/AnimationLayer.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "ZylGraphics/Mesh/Bone.h"
#include "ZylGraphics/Mesh/Mesh.h"
#include "ZylGraphics/Mesh/MeshLOD.h"
#include "ZylGraphics/Scene/Scene.h"

using namespace SimulationTest;
using Serkala::CompositeMeshComponent;
using Serkala::SimulationObjectInstance;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

const char* const Description = "characters/veskari/compositors/body.compositor.json";

// Sets up an environment on the built demo archive, which must exist before the tests run, with a
// scene and the single player template that the instances are made from.
class CharacterMediaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* archive = new ZylEngine::IO::Archiver("archive", std::string(ZYL_TEST_BINARY_DIR) +
                                                                   "/bin/SerkalaCharacterDemo.data", true);
        archive->initialize();
        // The archive has to be a source before anything is read by name; the player template
        // below comes from there.
        env.resources().addSource(archive);
        registerSimulationLibrary(env.core());
        auto* constants = new ZylEngine::Services::ConstantsService();
        env.core().addService("ConstantsService", constants);
        constants->initialize("constants");
        std::string text;
        env.resources().getTextResourceContents("simulationobjects/player.simulationobject.json", text);
        ValueMap values;
        ZylEngine::Tools::readValueMapFromJSON(text, values);
        // The template table is static and shared by all instances, so TearDown empties it to keep
        // this fixture's entry out of other tests.
        SimulationObjectInstance::setSimulationObjectTemplates(
            {{"player.simulationobject.json", new Serkala::SimulationObjectTemplate(values)}});
        scene = new ZylGraphics::Scene();
    }
    void TearDown() override { SimulationObjectInstance::setSimulationObjectTemplates({}); }

    // Builds a character ready to draw: the node is in the scene before activateClient receives
    // it, and preparing comes last. Values that must be set before activation need these steps
    // done by hand, as the missing-layer test does.
    RefPointer<SimulationObjectInstance> character(const std::string& id)
    {
        RefPointer<SimulationObjectInstance> instance(
            new SimulationObjectInstance(id, "player.simulationobject.json", "default"));
        RefPointer<ZylGraphics::SceneNode> node(scene->createSceneNode());
        scene->addSceneNode(node);
        instance->activateClient(node, nullptr);
        instance->prepareforRenderingClient();
        return instance;
    }
    static CompositeMeshComponent& compositor(SimulationObjectInstance& instance)
    {
        // The cast to a reference throws if the component has another type, so a wrong template
        // fails the test at once.
        return dynamic_cast<CompositeMeshComponent&>(*instance.getComponent("compositor"));
    }
    ValueMap description()
    {
        std::string text;
        env.resources().getTextResourceContents(Description, text);
        ValueMap values;
        ZylEngine::Tools::readValueMapFromJSON(text, values);
        return values;
    }

    // Declared before the scene so that it is destroyed after it: members go in reverse order, and
    // the scene is released while the environment still exists.
    CompositingTest::CompositingEnvironment env;
    RefPointer<ZylGraphics::Scene> scene;
};

// Visits map keys as well as string values, at any depth, since a path may stand in either place.
// Numbers, booleans and empty values are passed over.
void walkStrings(const Variant& value, const std::function<void(const std::string&)>& visit)
{
    if (value.getType() == Variant::ValueType::Map) {
        for (const auto& entry : value.getMap()) {
            visit(entry.first);
            walkStrings(entry.second, visit);
        }
    } else if (value.getType() == Variant::ValueType::List) {
        for (const Variant& element : value.getList())
            walkStrings(element, visit);
    } else if (value.getType() == Variant::ValueType::String) {
        visit(value.getString());
    }
}

// Angle of the turn that leads from one rotation to the other, from 0 to 180 degrees. The dot
// product is the cosine of half the angle: 0.9962 gives acos 5 degrees, hence 10.
float angleDegrees(const ZylEngine::Math::Quaternion& a, const ZylEngine::Math::Quaternion& b)
{
    const float na = std::sqrt(a.norm());
    const float nb = std::sqrt(b.norm());
    // The absolute value is needed because q and -q are the same rotation; without it, equal poses
    // could come out 360 degrees apart.
    const float dot = std::fabs((a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w) / (na * nb));
    // Rounding can push the dot product slightly above 1, where acos gives NaN.
    return 2.0f * std::acos(std::min(1.0f, dot)) * 180.0f / 3.14159265f;
}

} // namespace

TEST_F(CharacterMediaTest, EveryNamedParameterIsDeclaredAndEveryTemplatedFileExists)
{
    const ValueMap values = description();
    const ValueMap& parameters = values.at("parameters").getMap();
    std::vector<std::string> names;
    Serkala::collectParameterReferences(Variant(values), names);
    // The set drops repeats, so a parameter used in many places is checked and reported once.
    std::set<std::string> referenced(names.begin(), names.end());
    for (const std::string& name : referenced) {
        // This name is accepted without a declaration among the parameters.
        if (name == "instance-id")
            continue;
        // Asserted rather than expected, because at(name) on the next line would throw for an
        // undeclared parameter.
        ASSERT_EQ(parameters.count(name), 1u) << name;
        EXPECT_NE(parameters.at(name).getMap().at("default").getType(), Variant::ValueType::None) << name;
    }
    // The choices of every enumerated parameter.
    std::map<std::string, std::vector<std::string>> choices;
    for (const auto& [name, declaration] : parameters) {
        const std::string options = declaration.getMap().at("options").getAsString();
        // "enum|male|female" loses its first five characters and splits into "male" and "female".
        // Parameters of other kinds get no entry in choices.
        if (options.rfind("enum|", 0) == 0) {
            auto parts = ZylEngine::Tools::SplitString(options.substr(5), "|");
            choices[name] = parts;
            // A default outside its own list would start the character with a value that no choice
            // offers.
            EXPECT_NE(std::find(parts.begin(), parts.end(), declaration.getMap().at("default").getString()),
                      parts.end())
                << name;
        }
    }
    int files = 0;
    walkStrings(Variant(values), [&](const std::string& text) {
        if (text.find(".mesh") == std::string::npos && text.find(".png") == std::string::npos &&
            text.find(".shader") == std::string::npos)
            return;
        // Grows into every combination: a path with two tags of 2 and 3 options ends as 6 paths,
        // each of which must exist in the archive.
        std::vector<std::string> expanded{text};
        for (const auto& [name, options] : choices) {
            const std::string tag = "[[" + name + "]]";
            std::vector<std::string> next;
            for (const std::string& path : expanded) {
                // Paths without this tag pass through once; copying them for each option would
                // only repeat the same check.
                if (path.find(tag) == std::string::npos) {
                    next.push_back(path);
                    continue;
                }
                for (const std::string& option : options) {
                    std::string filled = path;
                    filled.replace(filled.find(tag), tag.size(), option);
                    next.push_back(filled);
                }
            }
            expanded = next;
        }
        for (const std::string& path : expanded) {
            ++files;
            // A leftover "[[" means a tag that is no enumerated parameter, or one used twice in a
            // path, since each tag is filled in once.
            EXPECT_EQ(path.find("[["), std::string::npos) << path;
            EXPECT_TRUE(env.resources().resourceFileExists(path)) << path;
        }
    });
    // Keeps the test from passing on nothing, for example if the description were empty or the
    // file endings changed. Repeated paths count again.
    EXPECT_GT(files, 15);
}

TEST_F(CharacterMediaTest, EveryChoiceAssemblesTheCharacter)
{
    RefPointer<SimulationObjectInstance> player = character("c1");
    CompositeMeshComponent& component = compositor(*player);
    // Asserted first because the loop below goes through the mixer.
    ASSERT_NE(component.getAnimationMixer(), nullptr);
    for (const std::string& layer : CompositeMeshComponent::getAnimationLayerNames())
        EXPECT_EQ(component.getAnimationMixer()->getAnimationLayerMap().count(layer), 1u) << layer;
    EXPECT_EQ(component.getMeshInstances().size(), 4u);

    struct Case {
        std::string path;
        Variant value;
    };
    ZylEngine::Services::ConstantsService& constants =
        dynamic_cast<ZylEngine::Services::ConstantsService&>(*env.core().getService("ConstantsService"));
    // The cases run in this order on one character, so each starts from the state left by those
    // before. Clothes and hair are switched off midway and have to stay off until the count of
    // renderables below.
    std::vector<Case> cases{{"compositor.sex", Variant("male")},          {"compositor.markings", Variant("spots")},
                            {"compositor.markings", Variant("points")},   {"compositor.hair-style", Variant("long")},
                            {"compositor.clothes-enabled", Variant(false)}, {"compositor.hair-enabled", Variant(false)},
                            {"compositor.build", Variant(1.0f)},          {"compositor.sex", Variant("female")}};
    // Taken from the constants, so a new bloodline is covered without a change here. Its constants
    // are applied before its default values.
    for (const auto& [id, bloodline] : constants.getConstant("species.veskari.bloodlines").getMap()) {
        cases.push_back({"compositor.primary-constants", bloodline.getMap().at("constants")});
        for (const auto& [path, value] : bloodline.getMap().at("primary-defaults").getMap())
            cases.push_back({path, value});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The value is set and the character prepared at once, so a failure in either step is
        // reported under the path named by the trace.
        EXPECT_NO_THROW(player->setValueClient(c.path, c.value, nullptr));
        EXPECT_NO_THROW(player->prepareforRenderingClient());
    }
    // Clothes and hair off: their instances leave the component's node.
    ZylGraphics::SceneNode::RenderableList shown;
    component.getSceneNode()->getRenderables(shown);
    // Four mesh instances less clothes and hair leaves two.
    EXPECT_EQ(shown.size(), 2u);
    for (const auto& renderable : shown) {
        // The instances must still be in the component's map although they have left the node;
        // at() would throw if switching off had removed them.
        EXPECT_NE(renderable.get(), component.getMeshInstances().at("clothes").get());
        EXPECT_NE(renderable.get(), component.getMeshInstances().at("hair").get());
    }
    // Every morph a link names exists in its layer's mesh.
    for (const auto& [name, compositor] : component.getMeshCompositors())
        for (const auto& [layerName, layer] : compositor->getLayers())
            for (const auto& [morph, weight] : layer->getMorphs())
                if (morph != "~links" && layer->getMesh()) {
                    // Only the first level of detail is checked. The "~links" entry is no morph
                    // name, and layers without a mesh have nothing to compare with.
                    EXPECT_EQ(layer->getMesh()->getLOD(0)->getMorphMap().count(morph), 1u) << layerName << " " << morph;
                }
}

TEST_F(CharacterMediaTest, ANewCharacterSurvivesSaveAndLoad)
{
    RefPointer<SimulationObjectInstance> player = character("c2");
    // One value of each sort goes in: text, numbers, a choice and a colour.
    player->setValue("character.name", Variant("Ilvi"));
    player->setValue("character.core-attributes.strength", Variant(14.0f));
    player->setValue("character.disposition.bold", Variant(0.7f));
    player->setValue("character.survival-stats.hunger", Variant(0.3f));
    player->setValue("compositor.sex", Variant("male"));
    player->setValue("compositor.skin-color", Variant(ZylEngine::Math::Color(0.4f, 0.3f, 0.2f, 1.0f)));
    // The path is instance, value map, JSON text, value map, new instance and value map again.
    // Comparing the first map with the last covers both the JSON form and the instance's own
    // reading and writing.
    ValueMap form;
    player->writeToValueMap(form);
    std::string text;
    ZylEngine::Tools::writeValueMapToJSON(form, text);
    ValueMap read;
    ZylEngine::Tools::readValueMapFromJSON(text, read, true);
    RefPointer<SimulationObjectInstance> loaded(new SimulationObjectInstance(read));
    ValueMap again;
    loaded->writeToValueMap(again);
    const ValueMap& before = form.at("values").getMap();
    const ValueMap& after = again.at("values").getMap();
    // Equal sizes, together with finding every old path in the new map, prove that both hold the
    // same paths.
    ASSERT_EQ(before.size(), after.size());
    for (const auto& [path, value] : before) {
        // Checked apart from the value so that a changed type, such as a number coming back as
        // text, is named in the failure.
        EXPECT_EQ(after.at(path).getType(), value.getType()) << path;
        // Lists are compared by length only; a changed element inside one would not be noticed
        // here.
        if (value.getType() == Variant::ValueType::List)
            EXPECT_EQ(after.at(path).getList().size(), value.getList().size()) << path;
        else
            EXPECT_TRUE(after.at(path) == value) << path;
    }
    // The two maps would also agree if both held only defaults, so two of the values set above are
    // checked directly.
    EXPECT_EQ(loaded->getValue("character.name").getString(), "Ilvi");
    EXPECT_FLOAT_EQ(loaded->getValue("character.survival-stats.hunger").getFloat(), 0.3f);
}

TEST_F(CharacterMediaTest, TenSecondsOfFidgetsStayNearTheStillPose)
{
    RefPointer<SimulationObjectInstance> lively = character("c3");
    RefPointer<SimulationObjectInstance> still = character("c4");
    // This character is the reference: the fidget layers are expected to be inactive on it, as
    // checked at the end, so differences from it come from the fidgets.
    still->setValue("compositor.animation", Variant("Snapshot"));
    CompositeMeshComponent& a = compositor(*lively);
    CompositeMeshComponent& b = compositor(*still);
    ASSERT_NE(a.getSkeleton(), nullptr);
    // The animated (skin) transforms are compared, bone by bone: the bind pose never moves. The
    // lids close fully on a blink by design and are left out.
    float worstEarly = 0.0f;
    float worstLate = 0.0f;
    float worstShift = 0.0f;
    // 600 steps of 1/60 second make the ten seconds. Both components get the same step by direct
    // call, which keeps them in time with each other.
    for (int frame = 1; frame <= 600; ++frame) {
        a.OnFrame("OnFrame", {{"delta", Variant(1.0f / 60.0f)}});
        b.OnFrame("OnFrame", {{"delta", Variant(1.0f / 60.0f)}});
        // Every 20th frame is compared, three samples per second and 30 in all; the frames between
        // still advance the animation.
        if (frame % 20 != 0)
            continue;
        for (unsigned i = 0; i < a.getSkeleton()->getBoneCount(); ++i) {
            ZylGraphics::Bone& lively = a.getSkeleton()->getBone(i);
            // The same index means the same bone, because both characters are built from the same
            // template and description.
            ZylGraphics::Bone& quiet = b.getSkeleton()->getBone(i);
            if (lively.getName() == "LidL" || lively.getName() == "LidR")
                continue;
            const float angle = angleDegrees(lively.getSkinRotation(), quiet.getSkinRotation());
            EXPECT_LE(angle, 15.0f) << lively.getName() << " at frame " << frame;
            // Rotation alone would miss a bone that slides without turning, so its position is
            // limited as well.
            const float shift = (lively.getSkinPosition() - quiet.getSkinPosition()).length();
            EXPECT_LE(shift, 0.5f) << lively.getName() << " at frame " << frame;
            // The angles are kept apart by half, 15 samples up to frame 300 and 15 after it, for
            // the comparison of growth below.
            worstShift = std::max(worstShift, shift);
            (frame <= 300 ? worstEarly : worstLate) = std::max(frame <= 300 ? worstEarly : worstLate, angle);
        }
    }
    // The fidgets do move the skin, and they do not grow over time.
    EXPECT_GT(worstEarly, 1.0f);
    // Lower bounds matter as much as the limits: without them, two characters that both stand
    // still would pass.
    EXPECT_GT(worstShift, 0.01f);
    // Two degrees of slack allow for samples that hit a fidget at different moments; an error
    // adding up over time would exceed it.
    EXPECT_LE(worstLate, worstEarly + 2.0f) << "fidgets grow over time";
    for (const char* fidget : {"Breathe", "Blink", "EyeTwitch", "TailTwitches"}) {
        EXPECT_TRUE(a.getAnimationMixer()->getAnimationLayer(fidget)->getActive()) << fidget;
        EXPECT_FALSE(b.getAnimationMixer()->getAnimationLayer(fidget)->getActive()) << fidget;
    }
    // The sex was not changed in this test, so the plain idle must be playing and the male one
    // must not.
    EXPECT_TRUE(b.getAnimationMixer()->getAnimationLayer("Idle")->getActive());
    EXPECT_FALSE(b.getAnimationMixer()->getAnimationLayer("Idle_Male")->getActive());
}

TEST_F(CharacterMediaTest, AfterRebuildsAFrameAdvancesTheMixerOnce)
{
    RefPointer<SimulationObjectInstance> player = character("c5");
    CompositeMeshComponent& component = compositor(*player);
    auto& messages = dynamic_cast<ZylEngine::Services::MessageService&>(*env.core().getService("MessageService"));
    // Swaps the compositor from inside a broadcast, while the message service is still calling its
    // listeners. The flag limits this to the first message, so the later one that is measured
    // causes no rebuild. The instance pointer is not owning; the test's player keeps it alive.
    struct Rebuilder : ZylEngine::Base::MessageListener2 {
        SimulationObjectInstance* instance = nullptr;
        bool done = false;
        void onMessage(const std::string&, const ValueMap&) override
        {
            if (!done) {
                done = true;
                instance->setValueClient("compositor.compositor", Variant(Description), nullptr);
            }
        }
    };
    RefPointer<Rebuilder> rebuilder(new Rebuilder());
    rebuilder->instance = player.get();
    messages.addListener("Application.OnFrame", rebuilder);
    messages.broadcastMessage("Application.OnFrame", {{"delta", Variant(0.01f)}});
    // A second rebuild, this time outside a broadcast, so both ways are covered before counting.
    player->setValueClient("compositor.compositor", Variant(Description), nullptr);
    player->prepareforRenderingClient();
    // Links left over from an earlier build would raise this number above two.
    const size_t links = component.getParameterLinks().at("sex").size();
    EXPECT_EQ(links, 2u) << "the body and clothes meshes follow the sex, once each";

    // Fetched after the rebuilds, since a layer taken earlier could belong to a mixer that has
    // been replaced.
    ZylEngine::Tools::AnimationLayer* breathe = component.getAnimationMixer()->getAnimationLayer("Breathe");
    const float before = breathe->getAnimation()->getCurrentTime();
    // Sent as a message rather than by calling OnFrame, because what counts is how often the
    // component is registered. At a playback speed of 1 a single registration advances 0.5 and a
    // double one 1.0.
    messages.broadcastMessage("Application.OnFrame", {{"delta", Variant(0.5f)}});
    const float advanced = breathe->getAnimation()->getCurrentTime() - before;
    EXPECT_NEAR(advanced, 0.5f * breathe->getAnimation()->getPlaybackSpeed(), 1e-3);
}

TEST_F(CharacterMediaTest, AMissingAnimationLayerIsSkippedAndReportedOnce)
{
    // The description names one layer that exists and one that does not, and leaves out Breathe,
    // which the component still asks for.
    env.writeFile("characters/test/partial.compositor.json",
                  "{ \"skeleton\" : { \"mesh\" : \"characters/veskari/meshes/skeleton.mesh\",\r\n"
                  "  \"animation-layers\" : { \"Idle\" : { \"order\" : 0 }, \"NoSuchAnimation\" : { } } } }\r\n");
    RefPointer<SimulationObjectInstance> player(
        new SimulationObjectInstance("c6", "player.simulationobject.json", "default"));
    // Set before activateClient, so the first build already uses the partial description.
    player->setValue("compositor.compositor", Variant("characters/test/partial.compositor.json"));
    RefPointer<ZylGraphics::SceneNode> node(scene->createSceneNode());
    player->activateClient(node, nullptr);
    CompositeMeshComponent& component = compositor(*player);
    ASSERT_NE(component.getAnimationMixer(), nullptr);
    // Only Idle is left: the unknown layer is dropped and does not stop the build.
    EXPECT_EQ(component.getAnimationMixer()->getAnimationLayerCount(), 1);
    // Several frames are needed to show that the report is not repeated on each of them.
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_NO_THROW(component.OnFrame("OnFrame", {{"delta", Variant(0.1f)}}));
    EXPECT_TRUE(component.getAnimationMixer()->getAnimationLayer("Idle")->getActive());
    int reports = 0;
    // Each matching line adds 1, as the comparison's bool turns into an int.
    for (const std::string& line : env.service().messages())
        reports += line.find("The animation layer Breathe is missing") != std::string::npos;
    EXPECT_EQ(reports, 1);
}
