// Activation of a character (its description read, compositors built and placed) warm and
// cold, against the frame rebuilt after one colour or one morph parameter changes. The pair is
// measured in one loop with the order alternating, and the ratio of the medians is reported.
// After each side, untimed, the character must be built as the first activation built it (the
// same mesh instances and compositors, nothing left to rebuild) and a rebuilt one must hold the
// value just set; otherwise the benchmark stops and the program exits with status 1.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "../support/Check.h"

#include "Serkala/CompositeMeshComponent.h"
#include "Serkala/GameSimulationLibrary.h"
#include "Serkala/SimulationObjectInstance.h"
#include "support/CompositeMeshDescription.h"
#include "support/CompositingSupport.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "ZylGraphics/Scene/Scene.h"

using Serkala::SimulationObjectInstance;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

struct Fixture {
    CompositingTest::CompositingEnvironment env;
    RefPointer<ZylGraphics::Scene> scene{new ZylGraphics::Scene()};

    Fixture()
    {
        env.resources().addSource(new ZylEngine::IO::FileResourceManagerSource(
            "fixtures", std::string(ZYL_TEST_BINARY_DIR) + "/fixtures"));
        RefPointer<Serkala::GameSimulationLibrary> library(new Serkala::GameSimulationLibrary());
        library->initialize(env.core(), ValueMap());
        env.writeFile("characters/test/body.compositor.json", SimulationTest::CompositeMeshDescription);
        ValueMap values;
        ZylEngine::Tools::readValueMapFromJSON(
            "{ \"components\" : { \"compositor\" : \"CompositeMeshComponent\" }, \"states\" : { \"default\" : "
            "{ \"values\" : { \"compositor.compositor\" : \"characters/test/body.compositor.json\" } } } }",
            values);
        SimulationObjectInstance::setSimulationObjectTemplates(
            {{"player.simulationobject.json", new Serkala::SimulationObjectTemplate(values)}});
    }
    ~Fixture() { SimulationObjectInstance::setSimulationObjectTemplates({}); }

    RefPointer<SimulationObjectInstance> activate()
    {
        RefPointer<SimulationObjectInstance> instance(
            new SimulationObjectInstance("a1", "player.simulationobject.json", "default"));
        RefPointer<ZylGraphics::SceneNode> node(scene->createSceneNode());
        scene->addSceneNode(node);
        instance->activateClient(node, nullptr);
        instance->prepareforRenderingClient();
        return instance;
    }
    void retire(SimulationObjectInstance& instance) { instance.deactivteClient(*scene, nullptr); }
};

/// What a built character is made of: its mesh instances, mesh and texture compositors.
struct Built {
    size_t meshInstances = 0, meshCompositors = 0, textureCompositors = 0;
    bool operator==(const Built&) const = default;
};

/// The character's built parts; `wrong` tells when it is not built (no component, or dirty).
Built builtOf(SimulationObjectInstance& instance, std::string& wrong)
{
    auto* component = dynamic_cast<Serkala::CompositeMeshComponent*>(instance.getComponent("compositor"));
    if (!component) {
        wrong = "the character has no compositor component";
        return {};
    }
    if (component->getDirty())
        wrong = "the character was left with a build still to do";
    return {component->getMeshInstances().size(), component->getMeshCompositors().size(),
            component->getTextureCompositors().size()};
}

std::string describe(const Built& built)
{
    return std::to_string(built.meshInstances) + " mesh instances, " + std::to_string(built.meshCompositors) +
           " mesh compositors, " + std::to_string(built.textureCompositors) + " texture compositors";
}

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0.0 : samples[samples.size() / 2];
}

template <class F>
double timed(F&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

// change: 0 colour ("skin-color"), 1 morph ("sex", which moves the "Bulge" morph and a layer).
void rebuildAgainstActivation(benchmark::State& state, int change, bool cold)
{
    Fixture fixture;
    std::string wrong;
    RefPointer<SimulationObjectInstance> first = fixture.activate();
    const Built reference = builtOf(*first, wrong);
    fixture.retire(*first); // the description's resources are loaded once
    first = nullptr;
    if (wrong.empty() && reference.meshInstances == 0)
        wrong = "the first activation built no mesh instance";
    if (!wrong.empty()) {
        ZylBench::fail(state, wrong);
        return;
    }
    // The character after a side must be built as the first activation built it.
    const auto checkBuilt = [&](SimulationObjectInstance& instance, const char* side) {
        std::string notBuilt;
        const Built built = builtOf(instance, notBuilt);
        if (!notBuilt.empty())
            return std::string(side) + ": " + notBuilt;
        if (!(built == reference))
            return std::string(side) + " made " + describe(built) + ", the first activation " + describe(reference);
        return std::string();
    };
    RefPointer<SimulationObjectInstance> live = fixture.activate();
    std::vector<double> activation, rebuild;
    int round = 0;
    for (auto _ : state) {
        auto activateOnce = [&] {
            if (cold) {
                // Nothing may hold the description's meshes and textures: they load again.
                fixture.retire(*live);
                live = nullptr;
                fixture.env.resources().cleanup(true);
            }
            RefPointer<SimulationObjectInstance> instance;
            activation.push_back(timed([&] { instance = fixture.activate(); }));
            if (wrong.empty())
                wrong = checkBuilt(*instance, cold ? "a cold activation" : "a warm activation");
            if (cold)
                live = instance;
            else
                fixture.retire(*instance);
        };
        auto rebuildOnce = [&] {
            const bool odd = (round & 1) != 0;
            rebuild.push_back(timed([&] {
                if (change == 0)
                    live->setValueClient("compositor.skin-color",
                                         Variant(ZylEngine::Math::Color(odd ? 0.2f : 0.7f, 0.4f, 0.3f, 1.0f)), nullptr);
                else
                    live->setValueClient("compositor.sex", Variant(odd ? "male" : "female"), nullptr);
                live->prepareforRenderingClient();
            }));
            const Variant value = change == 0 ? Variant(ZylEngine::Math::Color(odd ? 0.2f : 0.7f, 0.4f, 0.3f, 1.0f))
                                              : Variant(odd ? "male" : "female");
            const char* path = change == 0 ? "compositor.skin-color" : "compositor.sex";
            if (!wrong.empty())
                return;
            wrong = checkBuilt(*live, "a rebuild");
            if (wrong.empty() && live->getValue(path).getAsString() != value.getAsString())
                wrong = std::string("a rebuild left ") + path + " at " + live->getValue(path).getAsString() + ", not " +
                        value.getAsString();
        };
        if (round++ & 1) {
            rebuildOnce();
            activateOnce();
        } else {
            activateOnce();
            rebuildOnce();
        }
        if (!wrong.empty()) {
            ZylBench::fail(state, wrong);
            return;
        }
    }
    state.counters["activation_median_us"] = median(activation);
    state.counters["rebuild_median_us"] = median(rebuild);
    state.counters["rebuild_to_activation"] = median(rebuild) / median(activation);
}

} // namespace

BENCHMARK_CAPTURE(rebuildAgainstActivation, colour_vs_warm, 0, false)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK_CAPTURE(rebuildAgainstActivation, morph_vs_warm, 1, false)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK_CAPTURE(rebuildAgainstActivation, colour_vs_cold, 0, true)->Unit(benchmark::kMillisecond)->Iterations(20);

ZYL_BENCHMARK_MAIN();
