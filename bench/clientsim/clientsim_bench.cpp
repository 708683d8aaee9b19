// Client simulation benchmarks, each side by side with plain code doing the same work, order
// alternating, ratio of medians reported (peer / ours: above 1 ours is faster):
// - BackdropRebuild: setEffects + setPoints of two effects over three points, levels 6, on the
//   recording renderer, against a plain loop that subdivides the same curve and writes the same
//   tube vertices and indices into buffers of the same kind.
// - FrameToSubscribers: "Application.OnFrame" to 1,000 subscribed instances through the client
//   service against a plain loop calling the same handler of each. The listeners name the handler
//   in their type, as the components' own frame listeners do, so the delivery loop calls it by
//   name (and the compiler may inline it there, as in the plain loop). ThroughPointer: the same
//   with listeners that hold a member function pointer (one indirect call per listener).
// - InstanceData: a gameplay object's InstanceData packet taken in (instance made, read, placed)
//   against a plain copy of its value map.
// After every round, untimed, both sides' results are compared (the tubes' vertices and indices,
// the instance's values, the frames each subscriber saw); a difference stops the benchmark
// (support/Check.h).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ZylEngine/Exception.h"

#include "ClientTestSupport.h"
#include "Check.h"
#include "RecordingRenderer.h"
#include "ValueCompare.h"
#include "Serkala/Client/MagicEffectRenderable.h"
#include "Serkala/ClientCallbackFunctions.h"
#include "Serkala/ClientSimulationScene.h"
#include "Serkala/ClientSimulationService.h"
#include "Serkala/GameSimulationLibrary.h"
#include "Serkala/SimulationObjectComponent.h"
#include "Serkala/SimulationObjectInstance.h"
#include "Serkala/SimulationObjectTemplate.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylGraphics/Render/BufferManager.h"
#include "ZylGraphics/Scene/Scene.h"
#include "ZylEngine/Tools/ValueMapJSON.h"

using namespace Serkala;
using ZylEngine::Math::Color;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

std::vector<MagicSplineEffect> backdropEffects()
{
    return {MagicSplineEffect(Color(1.0f, 0.5f, 0.1f, 1.0f), 360.0f, 0.0f, "", "", "", 2.0f, 3.0f),
            MagicSplineEffect(Color(0.2f, 0.4f, 1.0f, 1.0f), 360.0f, 180.0f, "", "", "", 2.0f, 3.0f)};
}

const std::vector<Vector3> BackdropPoints = {Vector3(-300, -40, 0), Vector3(0, 60, -50), Vector3(300, -40, 0)};

/// The same tube written by hand: subdivision, frames and buffer fill, no renderable around it.
// Mended: the tubes were written white where the effect writes its own colour, so the two sides
// made different vertices; each tube now takes its effect's colour.
void plainTube(const Color& colour, float initialRotation, std::vector<RefPointer<ZylGraphics::VertexBuffer>>& vbs,
               std::vector<RefPointer<ZylGraphics::IndexBuffer>>& ibs)
{
    const int sides = 6;
    MagicSpline spline;
    float angle = initialRotation;
    for (const Vector3& p : BackdropPoints) {
        spline.controlPoints.emplace_back(p, 3.0f, angle, 2.0f, colour);
        angle += 360.0f;
    }
    spline.controlPoints.front().thickness = 0.0f;
    spline.controlPoints.back().thickness = 0.0f;
    spline.tessellate(6);
    const size_t n = spline.curvePoints.size();
    auto& buffers = ZylGraphics::BufferManager::Get();
    RefPointer<ZylGraphics::VertexBuffer> vb = buffers.createVertexBuffer(48, int(n * (sides + 1)), 5);
    RefPointer<ZylGraphics::IndexBuffer> ib = buffers.createIndexBuffer(int((n - 1) * sides * 6), ZylGraphics::Index16, 5);
    vb->lockStream(ZylGraphics::LockDiscard);
    ib->lockStream(ZylGraphics::LockDiscard);
    Matrix m;
    for (size_t i = 0; i < n; ++i) {
        const MagicSplinePoint& p = spline.curvePoints[i];
        spline.getOrientationMatrix(int(i), m);
        const float r = p.rotation * 3.1415927f / 180.0f;
        const Vector3 c(p.offset * std::sin(r), p.offset * std::cos(r), 0.0f);
        for (int j = 0; j <= sides; ++j) {
            const float a = float(j) / float(sides) * 6.2831854f;
            const Vector3 q(p.thickness * std::sin(a), p.thickness * std::cos(a), 0.0f);
            Vector3 normal = m.transform(q);
            normal.normalize();
            vb->writeVector3(m.transform(q + c) + p.position);
            vb->writeVector3(normal);
            vb->writeFloat(float(i) / float(n));
            vb->writeFloat(float(j) / float(sides));
            vb->writeColor(p.colour);
        }
        if (i > 0) {
            const int a = int(i - 1) * (sides + 1), b = int(i) * (sides + 1);
            for (int k = 0; k < sides; ++k) {
                for (int index : {a + k, a + k + 1, b + k, b + k, a + k + 1, b + k + 1})
                    ib->writeInt16(index);
            }
        }
    }
    vb->unlockStream();
    ib->unlockStream();
    vbs.push_back(vb);
    ibs.push_back(ib);
}

/// True when both recorded vertex buffers hold the same floats (to rounding) and both index
/// buffers the same bytes.
bool sameTube(ZylGraphics::VertexBuffer* vertices, ZylGraphics::IndexBuffer* indices, ZylGraphics::VertexBuffer* plainVertices,
              ZylGraphics::IndexBuffer* plainIndices)
{
    auto* a = dynamic_cast<RecordingTest::RecordingVertexBuffer*>(vertices);
    auto* b = dynamic_cast<RecordingTest::RecordingVertexBuffer*>(plainVertices);
    auto* i = dynamic_cast<RecordingTest::RecordingIndexBuffer*>(indices);
    auto* j = dynamic_cast<RecordingTest::RecordingIndexBuffer*>(plainIndices);
    if (!a || !b || !i || !j || a->data.size() != b->data.size() || a->data.empty() || i->data != j->data)
        return false;
    for (size_t k = 0; k + 4 <= a->data.size(); k += 4) {
        float x = 0, y = 0;
        std::memcpy(&x, a->data.data() + k, 4);
        std::memcpy(&y, b->data.data() + k, 4);
        if (!(std::fabs(x - y) <= 1e-3f * std::max(1.0f, std::fabs(y))))
            return false;
    }
    return true;
}

void BM_BackdropRebuild(benchmark::State& state)
{
    ClientTest::MagicEnvironment env;
    RefPointer<MagicEffectRenderable> effect(new MagicEffectRenderable());
    const auto effects = backdropEffects();
    std::vector<RefPointer<ZylGraphics::VertexBuffer>> plainVertices;
    std::vector<RefPointer<ZylGraphics::IndexBuffer>> plainIndices;
    // Every plain tube is one of the effect's, vertex for vertex and index for index.
    const auto check = [&]() -> std::string {
        const auto& splines = effect->getSplineRenderables();
        if (splines.size() != plainVertices.size())
            return ZylBench::differs("tubes", splines.size(), plainVertices.size());
        for (size_t t = 0; t < plainVertices.size(); ++t) {
            bool found = false;
            for (const auto& [name, spline] : splines)
                found = found || sameTube(spline->getVertexBuffer(), spline->getIndexBuffer(), plainVertices[t].get(),
                                          plainIndices[t].get());
            if (!found)
                return "the plain tube " + std::to_string(t) + " is none of the effect's tubes";
        }
        // Spoilt for the next round, so tubes the effect did not build anew show.
        for (const auto& [name, spline] : splines)
            if (auto* buffer = dynamic_cast<RecordingTest::RecordingVertexBuffer*>(spline->getVertexBuffer()))
                std::fill(buffer->data.begin(), buffer->data.end(), uint8_t(0xFF));
        return {};
    };
    ZylBench::checkedInterleave(
        state,
        [&] {
            effect->setEffects(effects);
            effect->setPoints(BackdropPoints, 6);
            // The tubes are built when first needed: the bounds need them.
            benchmark::DoNotOptimize(effect->getBounds().getMin());
        },
        [&] {
            // Kept for the check; the round before's go here, as dropped buffers would.
            std::vector<RefPointer<ZylGraphics::VertexBuffer>> vbs;
            std::vector<RefPointer<ZylGraphics::IndexBuffer>> ibs;
            plainTube(Color(1.0f, 0.5f, 0.1f, 1.0f), 0.0f, vbs, ibs);
            plainTube(Color(0.2f, 0.4f, 1.0f, 1.0f), 180.0f, vbs, ibs);
            plainVertices.swap(vbs);
            plainIndices.swap(ibs);
            vbs.clear();
            ibs.clear();
            ZylGraphics::BufferManager::Get().flush();
        },
        check);
}

/// Counts "OnFrame". `Fixed`: its listener names the handler as a template argument, as the
/// engine's own frame listeners do; else the listener holds a member function pointer to it.
template <bool Fixed>
class FrameCounter : public SimulationObjectComponent {
public:
    static const char* name() { return Fixed ? "BenchFrameCounter" : "BenchFrameCounterByPointer"; }
    static void* factory(const ValueMap&) { return new FrameCounter(); }
    std::string getClassName() const override { return name(); }
    void onRegisterMessageListeners(SimulationObjectInstance& instance) override
    {
        if constexpr (Fixed)
            instance.addClientToClientListener(
                "OnFrame", new MemberFunctionClientComponentMessageListener<FrameCounter, &FrameCounter::onFrame>(this));
        else
            instance.addClientToClientListener(
                "OnFrame", new MemberFunctionClientComponentMessageListener<FrameCounter>(&FrameCounter::onFrame, this));
    }
    void onUnregisterMessageListeners(SimulationObjectInstance& instance) override
    {
        instance.removeClientToClientListener("OnFrame", this);
    }
    void onFrame(const std::string&, const ValueMap& values, SimulationObjectInstance&, ClientCallbackFunctions&)
    {
        count += int(values.size()) + 1;
    }
    int count = 0;
};

class BenchScene : public ClientSimulationScene {
public:
    static void* factory(const ValueMap&) { return new BenchScene(); }
    BenchScene() : graphics(new ZylGraphics::Scene()) {}
    ZylGraphics::Scene* getGraphicsScene() const override { return graphics.get(); }
    void setSceneNodePosition(const std::string&, ZylGraphics::SceneNode*, const SimulationPosition&) override {}
    void translateSimulationPosition(const std::string&, SimulationPosition&, const Vector3&) override {}
    bool intersects(const ZylEngine::Math::Ray&, Vector3&, Vector3&, bool) override { return false; }
    RefPointer<ZylGraphics::Scene> graphics;
};

struct ServiceWorld {
    ClientTest::MagicEnvironment env;
    RefPointer<ClientSimulationService> service;

    /// A world whose "crate" objects count frames with the counter class named.
    explicit ServiceWorld(const std::string& counter = FrameCounter<true>::name())
    {
        RefPointer<GameSimulationLibrary> library(new GameSimulationLibrary());
        library->initialize(env.core(), ValueMap());
        auto& factory = ZylEngine::Services::ClassFactory::Get();
        factory.addClass<FrameCounter<true>>(FrameCounter<true>::name(), "RefCounted,Object,SimulationObjectComponent");
        factory.addClass<FrameCounter<false>>(FrameCounter<false>::name(),
                                              "RefCounted,Object,SimulationObjectComponent");
        factory.addClass<BenchScene>("BenchScene", "RefCounted,ClientSimulationScene");
        ValueMap templateValues;
        ZylEngine::Tools::readValueMapFromJSON(
            R"({"components": {"counter": ")" + counter + R"(", "info": "InformationComponent"},
                "states": {"default": {"values": {"info.name": "Crate"}}}, "tags": ["crate"]})",
            templateValues);
        SimulationObjectInstance::TemplateMap templates;
        templates["crate.simulationobject.json"] = new SimulationObjectTemplate(templateValues);
        // The service loads the templates of the media folder; the benchmark's own replace them.
        service = new ClientSimulationService(env.core());
        SimulationObjectInstance::setSimulationObjectTemplates(templates);
        ValueMap settings;
        settings["scene-id"] = Variant("world");
        settings["scene-class-name"] = Variant("BenchScene");
        packet("SimulationSceneSettings", settings);
    }
    void packet(const std::string& name, const ValueMap& values)
    {
        env.bus().broadcastMessage("SimulationServerConnection.OnPacket.ClientSimulation." + name, values);
    }
    ValueMap instanceData(const std::string& id)
    {
        RefPointer<SimulationObjectInstance> source(
            new SimulationObjectInstance(id, "crate.simulationobject.json", "default"));
        SimulationPosition position;
        position.setSceneID("world");
        source->setInitialPosition(position);
        ValueMap values;
        source->writeToValueMap(values);
        ValueMap packet;
        packet["objectid"] = Variant(id);
        packet["instancevalues"] = Variant(values);
        return packet;
    }
};

template <bool Fixed>
void frameToSubscribers(benchmark::State& state)
{
    ServiceWorld world(FrameCounter<Fixed>::name());
    std::vector<FrameCounter<Fixed>*> counters;
    std::vector<RefPointer<SimulationObjectInstance>> held;
    for (int i = 0; i < 1000; ++i) {
        const std::string id = "crate" + std::to_string(i);
        world.packet("InstanceData", world.instanceData(id));
        world.service->addClientMessageSubscription("Application.OnFrame", id, "OnFrame");
        SimulationObjectInstance* instance = world.service->getSimulationObjectInstance(id);
        held.push_back(instance);
        counters.push_back(dynamic_cast<FrameCounter<Fixed>*>(instance->getComponent("counter")));
    }
    ValueMap frame;
    frame["delta"] = Variant(0.016f);
    ClientCallbackFunctions& callbacks = world.service->getClientCallbackFunctions();
    ZylBench::interleave(
        state, [&] { world.env.bus().broadcastMessage("Application.OnFrame", frame); },
        [&] {
            for (size_t i = 0; i < counters.size(); ++i)
                counters[i]->onFrame("OnFrame", frame, *held[i], callbacks);
        });
    // Every subscriber saw every frame of both sides.
    if (state.error_occurred())
        return;
    const int each = int(state.iterations()) * 2 * (int(frame.size()) + 1);
    for (const auto* counter : counters)
        if (counter->count != each) {
            ZylBench::fail(state, ZylBench::differs("frame counts of a subscriber", counter->count, each));
            return;
        }
}

void BM_FrameToSubscribers(benchmark::State& state) { frameToSubscribers<true>(state); }
void BM_FrameToSubscribersThroughPointer(benchmark::State& state) { frameToSubscribers<false>(state); }

void BM_InstanceData(benchmark::State& state)
{
    ServiceWorld world;
    const ValueMap packet = world.instanceData("crate");
    const ValueMap& values = packet.at("instancevalues").getMap();
    ValueMap peer;
    // The instance the service took in holds the packet's values, as the copy does.
    const auto check = [&]() -> std::string {
        SimulationObjectInstance* instance = world.service->getSimulationObjectInstance("crate");
        if (!instance)
            return "the service holds no instance after its InstanceData";
        ValueMap ours;
        instance->writeToValueMap(ours);
        if (std::string at = ZylBench::valueDifference(ours, values); !at.empty())
            return "the instance taken in differs from the packet's values at " + at;
        if (std::string at = ZylBench::valueDifference(peer, values); !at.empty())
            return "the copy differs from the packet's values at " + at;
        return {};
    };
    ZylBench::checkedInterleave(
        state, [&] { world.packet("InstanceData", packet); },
        [&] {
            ValueMap copy = values;
            peer.swap(copy);
        },
        check);
}

} // namespace

BENCHMARK(BM_BackdropRebuild)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameToSubscribers)->Iterations(400)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameToSubscribersThroughPointer)->Iterations(400)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InstanceData)->Iterations(2000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    try {
        return ZylBench::runBenchmarks(argc, argv);
    } catch (const ZylEngine::Exception& error) {
        std::fprintf(stderr, "clientsim_bench: %s\n", error.getMessage().c_str());
        return 1;
    }
}
