// One frame of the demonstration building: the clutter its structure component builds (one
// copied cut-out material per element, serving all that element's pieces) against the same mesh
// instances filled into a clutter by a plain loop with one material per mesh. Both clutters are
// baked before timing and drawn through the Direct3D 9 renderer on headless OpenGL (Mesa). Each
// frame is timed on the submitting thread's CPU clock; the GPU is drained outside the timed part,
// so one frame's rasterising never lands in the next one's submission. Both sides run in every
// iteration, their order alternating; the counters are the medians and ours / peer. Both pictures
// are read back after every round, untimed, and must match pixel for pixel (support/Check.h).
#include <benchmark/benchmark.h>

#include <EGL/egl.h>

#include <map>
#include <string>
#include <vector>

#include "Check.h"
#include "RendererEnvironment.h"
#include "Serkala/GameSimulationLibrary.h"
#include "Serkala/SimulationObjectInstance.h"
#include "Serkala/SimulationObjectTemplate.h"
#include "Serkala/Structures/Structure.h"
#include "ZylEngine/IO/Archiver.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/ThreadPool.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Images/ImageCodec.h"
#include "ZylGraphics/Mesh/Mesh.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/Clutter.h"
#include "ZylGraphics/Scene/Scene.h"
#include "ZylGraphics/Service/GraphicsService.h"
#include "ZylGraphics/Shading/EyePosProgramParamProvider.h"
#include "ZylGraphics/Shading/GlobalLightAmbientProgramParamProvider.h"
#include "ZylGraphics/Shading/GlobalLightDiffuseProgramParamProvider.h"
#include "ZylGraphics/Shading/GlobalLightDirectionProgramParamProvider.h"
#include "ZylGraphics/Shading/ModelProgramParamProvider.h"
#include "ZylGraphics/Shading/ModelViewProjProgramParamProvider.h"
#include "ZylGraphics/Shading/OpacityProgramParamProvider.h"
#include "ZylGraphics/Shading/Shader.h"

using namespace ZylGraphics;
using ZylEngine::Math::Color;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;

namespace {

constexpr int kSize = 512;

// The picture of the side drawn first in a round, read back before the second side draws.
void (*gFinish)() = nullptr;
Texture* gTarget = nullptr;
Image gEarlierPicture;

/// Run before every timed frame: drains the GPU and keeps the picture drawn so far.
void finishAndKeepPicture()
{
    gFinish();
    gEarlierPicture = Image();
    gTarget->save(gEarlierPicture);
}

/// "" when both pictures have the same size and pixels, else how many pixels differ.
std::string comparePictures(const Image& ours, const Image& peer)
{
    if (ours.getWidth() != peer.getWidth() || ours.getHeight() != peer.getHeight() || ours.getWidth() == 0)
        return ZylBench::differs("picture widths", ours.getWidth(), peer.getWidth());
    long differing = 0, drawn = 0;
    for (int y = 0; y < ours.getHeight(); ++y)
        for (int x = 0; x < ours.getWidth(); ++x) {
            const uint32_t a = RendererTest::pixelOf(ours, x, y);
            differing += a != RendererTest::pixelOf(peer, x, y);
            drawn += (a & 0xFFFFFFu) != 0xFF00FFu;
        }
    if (drawn == 0)
        return "the building left no pixel of the picture drawn";
    return differing == 0 ? std::string() : ZylBench::differs("differing pixels of the two pictures", differing, 0);
}

void buildingFrame(benchmark::State& state)
{
    registerImageCodecs();
    RendererTest::Environment env(ZylD3D9::Backend::OpenGL);
    env.openHeadless(kSize, kSize);
    auto& factory = ZylEngine::Services::ClassFactory::Get();
    factory.addClass<Shader>("Shader", "RefCounted,Resource");
    factory.addClass<Mesh>("Mesh", "RefCounted,Resource");
    RefPointer<ZylEngine::Services::ThreadPool> pool(new ZylEngine::Services::ThreadPool(2));
    env.core().addService("ThreadPool", pool.get());
    auto* archive = new ZylEngine::IO::Archiver(
        "archive", std::string(ZYL_TEST_BINARY_DIR) + "/bin/SerkalaCharacterDemo.data", true);
    archive->initialize();
    env.resources().addSource(archive);
    auto* service = new GraphicsService();
    env.core().addService("GraphicsService", service);
    service->setParameterProvider("modelViewProjMatrix", new ModelViewProjProgramParamProvider());
    service->setParameterProvider("modelMatrix", new ModelProgramParamProvider());
    service->setParameterProvider("globalLightDirection", new GlobalLightDirectionProgramParamProvider());
    service->setParameterProvider("globalLightDiffuse", new GlobalLightDiffuseProgramParamProvider());
    service->setParameterProvider("globalLightAmbient", new GlobalLightAmbientProgramParamProvider());
    service->setParameterProvider("eyepos", new EyePosProgramParamProvider());
    service->setParameterProvider("opacity", new OpacityProgramParamProvider());
    RefPointer<Serkala::GameSimulationLibrary> library(new Serkala::GameSimulationLibrary());
    library->initialize(env.core(), ValueMap());
    for (const char* name : {"stone", "plaster", "planks", "tiles", "slate"})
        env.resources().getFileResource("Texture", std::string("textures/buildingstyles/ombrel1/") + name + ".png");
    env.resources().setDefaultResource("Texture", "textures/buildingstyles/ombrel1/plaster.png");

    // The building as the archive's template activates it in a client scene.
    std::string text;
    env.resources().getTextResourceContents("simulationobjects/building.simulationobject.json", text);
    ValueMap values;
    ZylEngine::Tools::readValueMapFromJSON(text, values);
    Serkala::SimulationObjectInstance::setSimulationObjectTemplates(
        {{"building.simulationobject.json", new Serkala::SimulationObjectTemplate(values)}});
    RefPointer<Serkala::SimulationObjectInstance> building(
        new Serkala::SimulationObjectInstance("house", "building.simulationobject.json", "default"));
    RefPointer<Scene> scene(new Scene());
    RefPointer<SceneNode> node(scene->createSceneNode());
    scene->addSceneNode(node);
    building->activateClient(node, nullptr);
    auto* component = dynamic_cast<Serkala::StructureComponent*>(building->getComponent("structure"));
    if (!component || !component->getClutter()) {
        ZylBench::fail(state, "the building template has no structure component");
        return;
    }
    Clutter& ours = *component->getClutter();

    // The same instances by a plain loop: every mesh keeps the first material the building pairs
    // it with, so each mesh is one group per quadrant.
    Clutter peer(ours.getWorldBox(), ours.getDivisions());
    std::map<Mesh*, Material*> materialOf;
    size_t instances = 0;
    for (const auto& quadrant : ours.getQuadrants())
        for (const auto& geometry : quadrant->getGeometries()) {
            Material* material = materialOf.try_emplace(geometry->getMesh(), geometry->getMaterial()).first->second;
            for (const Matrix& matrix : geometry->getInstances()) {
                peer.addClutter(matrix, geometry->getMesh(), material, false);
                ++instances;
            }
        }

    Renderer& r = env.renderer();
    r.setGlobalLightDirection(Vector3(-0.3f, -0.85f, -0.4f).normalizedCopy());
    r.setGlobalLightDiffuse(Color(0.8f, 0.8f, 0.8f, 1.0f));
    r.setGlobalLightAmbient(Color(0.35f, 0.35f, 0.38f, 1.0f));
    r.setOpacity(1.0f);
    RefPointer<Texture> target(dynamic_cast<Texture*>(env.resources().createResource("Texture", "picture")));
    target->initialize(kSize, kSize, 1, 1, PixelFormat::BGRA8, Texture::TextureType2D);
    RefPointer<Camera> camera(new Camera());
    // From above, orthographic over ±10 scene units, after the node's scale of 0.04.
    Matrix projection(true);
    projection.m[0] = 0.1f;
    projection.m[5] = 0.1f;
    projection.m[10] = -1.0f / 200.0f;
    Matrix view(true);
    view.m[5] = 0.0f;
    view.m[6] = 1.0f;
    view.m[9] = -1.0f;
    view.m[10] = 0.0f;
    view.m[14] = -50.0f;
    Matrix scale(true);
    scale.setScale(Vector3(0.04f, 0.04f, 0.04f));
    auto frame = [&](Clutter& clutter) {
        r.setTransform(projection, TransformProjection);
        r.setTransform(scale * view, TransformView);
        r.setTransform(Matrix(true), TransformModel);
        r.setRenderTarget(0, target.get(), 0, true);
        r.setClearColor(Color(1.0f, 0.0f, 1.0f, 1.0f));
        r.clear(ClearColor | ClearDepth);
        clutter.render(r, *camera, Matrix(true));
    };
    static const auto finish = reinterpret_cast<void (*)()>(eglGetProcAddress("glFinish"));
    if (!finish) {
        ZylBench::fail(state, "glFinish is not available");
        return;
    }
    // Bakes both clutters (the first draw of each geometry bakes its copies) and loads the shaders.
    for (int i = 0; i < 2; ++i) {
        frame(ours);
        frame(peer);
        finish();
    }

    gFinish = finish;
    gTarget = target.get();
    ZylBench::Options options;
    options.clock = ZylBench::Clock::ThreadCpu;
    options.between = &finishAndKeepPicture;
    ZylBench::Samples samples;
    size_t index = 0;
    auto oursFrame = [&] { frame(ours); };
    auto peerFrame = [&] { frame(peer); };
    for (auto _ : state) {
        const bool oursFirst = index % 2 == 0;
        ZylBench::round(samples, index++, oursFrame, peerFrame, options);
        finish();
        Image later;
        target->save(later);
        const std::string difference =
            oursFirst ? comparePictures(gEarlierPicture, later) : comparePictures(later, gEarlierPicture);
        if (!difference.empty()) {
            ZylBench::fail(state, difference);
            break;
        }
    }
    gTarget = nullptr;
    if (state.error_occurred()) {
        Serkala::SimulationObjectInstance::setSimulationObjectTemplates({});
        pool->stopThreads();
        return;
    }
    ZylBench::report(state, samples);
    const double o = ZylBench::median(samples.ours), p = ZylBench::median(samples.peer);
    state.counters["ours_over_peer"] = p > 0.0 ? o / p : 0.0;
    state.counters["ours_groups"] = ours.getMaterialGroupCount();
    state.counters["peer_groups"] = peer.getMaterialGroupCount();
    state.counters["meshes"] = double(materialOf.size());
    state.counters["instances"] = double(instances);
    Serkala::SimulationObjectInstance::setSimulationObjectTemplates({});
    pool->stopThreads();
}

void BM_BuildingFrame(benchmark::State& state)
{
    try {
        buildingFrame(state);
    } catch (const ZylEngine::Exception& error) {
        ZylBench::fail(state, error.getMessage());
    }
}
BENCHMARK(BM_BuildingFrame)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

ZYL_BENCHMARK_MAIN();
