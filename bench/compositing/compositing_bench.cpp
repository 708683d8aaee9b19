// Compositing costs without a device, each side of a comparison in the same run with the order
// alternating per round, each timed by the CPU time of the thread doing it; the counters give the
// medians and their ratio.
//
// - Mesh compositor build of 8 plain layers x 8,000 vertices x 3 levels (a rebuild, as after a
//   changed parameter) against a memcpy of the same vertex and index bytes into buffers of the
//   same sizes made once. The build also keeps the level's CPU copy of its vertices.
// - The shadow stage over 5,000 renderables under 200 roots against the opaque stage of the
//   same scene (both draw every renderable once, per-object lights off).
//
// After each side, untimed, its result is checked: the built mesh must be the layers' vertices
// and indices at every level (each layer's bytes, its indices moved past the layers before it)
// and the copies the layers' bytes; each stage must have made as
// many calls as in its first run, which drew every renderable once. A wrong result stops the
// benchmark and the program exits with status 1.

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "../support/Check.h"
#include "../support/ThreadClock.h"

#include "support/RecordingRenderer.h"
#include "support/ServiceEnvironment.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylGraphics/Compositing/MeshCompositor.h"
#include "ZylGraphics/Mesh/Mesh.h"
#include "ZylGraphics/Mesh/MeshLOD.h"
#include "ZylGraphics/Render/PerspectiveProjection.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/Renderable.h"
#include "ZylGraphics/Scene/Scene.h"
#include "ZylGraphics/Scene/SceneNode.h"
#include "ZylGraphics/Scene/ShadowRenderStage.h"
#include "ZylGraphics/Scene/SortedObjectRenderStage.h"
#include "ZylGraphics/Shading/Material.h"

using namespace ZylGraphics;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;

namespace {

/// The CPU time of this thread, the one doing the work, that `work` takes.
double seconds(const std::function<void()>& work)
{
    const double start = ZylBench::threadSeconds();
    work();
    return ZylBench::threadSeconds() - start;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

using Check = std::function<std::string()>;

/// Runs both sides once per iteration, alternating which goes first, and reports medians. After
/// each side, untimed, its check tells what is wrong with its result (empty when it is right);
/// a wrong result stops the benchmark.
void compare(benchmark::State& state, const std::function<void()>& ours, const Check& checkOurs,
             const std::function<void()>& baseline, const Check& checkBaseline, const char* oursName,
             const char* baselineName, const std::function<void()>& between = nullptr)
{
    std::vector<double> a, b;
    bool oursFirst = true;
    std::string wrong;
    const auto side = [&](const std::function<void()>& work, const Check& check, std::vector<double>& times) {
        times.push_back(seconds(work));
        if (wrong.empty())
            wrong = check();
    };
    for (auto _ : state) {
        if (between) {
            state.PauseTiming();
            between();
            state.ResumeTiming();
        }
        if (oursFirst) {
            side(ours, checkOurs, a);
            side(baseline, checkBaseline, b);
        } else {
            side(baseline, checkBaseline, b);
            side(ours, checkOurs, a);
        }
        oursFirst = !oursFirst;
        if (!wrong.empty()) {
            ZylBench::fail(state, wrong);
            return;
        }
    }
    state.counters[std::string(oursName) + "_us"] = median(a) * 1e6;
    state.counters[std::string(baselineName) + "_us"] = median(b) * 1e6;
    state.counters["ratio"] = median(b) > 0.0 ? median(a) / median(b) : 0.0;
}

constexpr int VertexSize = 32;

RefPointer<MeshLOD> makeLevel(int vertices, int indices, uint32_t seed)
{
    RefPointer<MeshLOD> lod(new MeshLOD());
    RefPointer<VertexDeclaration> declaration(Renderer::Get()->createVertexDeclaration());
    declaration->addComponent(0, SemanticPosition, ComponentFloat3, 0, 0);
    declaration->addComponent(0, SemanticNormal, ComponentFloat3, 12, 0);
    declaration->addComponent(0, SemanticTextureCoordinate, ComponentFloat2, 24, 0);
    lod->setVertexDeclaration(declaration.get());
    RefPointer<VertexBuffer> buffer(BufferManager::Get().createVertexBuffer(VertexSize, vertices, 1));
    auto* bytes = static_cast<float*>(buffer->lock(LockDiscard));
    for (int i = 0; i < vertices * VertexSize / 4; ++i)
        bytes[i] = float((i * 2654435761u + seed) % 1000) * 0.001f;
    buffer->unlock();
    lod->setVertexBuffer(buffer.get());
    RefPointer<IndexBuffer> index(BufferManager::Get().createIndexBuffer(indices, Index16, 1));
    auto* shorts = static_cast<uint16_t*>(index->lock(LockDiscard));
    for (int i = 0; i < indices; ++i)
        shorts[i] = uint16_t((i * 7 + seed) % uint32_t(vertices));
    index->unlock();
    lod->setIndexBuffer(index.get());
    RenderOp op;
    op.vertexCount = vertices;
    op.indexCount = indices;
    op.indexed = true;
    lod->addSubmesh(op);
    ZylEngine::Math::AABB bounds(Vector3(0, 0, 0), Vector3(1, 1, 1));
    lod->setBounds(bounds);
    return lod;
}

void BM_MeshCompositorBuildAgainstMemcpy(benchmark::State& state)
{
    RecordingTest::RecordingEnvironment env;
    ZylEngine::Services::ClassFactory::Get().addClass<Mesh>("Mesh", "RefCounted,Resource");
    env.renderer().log()->reserve(1 << 16);
    constexpr int Layers = 8, Vertices = 8000, Indices = 12000, Levels = 3;
    RefPointer<Material> material(new Material());
    RefPointer<MeshCompositor> compositor(new MeshCompositor());
    std::vector<RefPointer<Mesh>> meshes;
    for (int l = 0; l < Layers; ++l) {
        RefPointer<Mesh> mesh(new Mesh());
        for (int level = 0; level < Levels; ++level)
            mesh->addLOD(makeLevel(Vertices, Indices, uint32_t(l * 31 + level)).get());
        mesh->setLoaded(true);
        meshes.push_back(mesh);
        RefPointer<MeshCompositorLayer> layer(
            new MeshCompositorLayer(mesh.get(), material.get(), "", ZylEngine::Math::Transform(), {}));
        compositor->addLayer(layer.get(), "layer" + std::to_string(l));
    }

    // The baseline: the same bytes copied into fresh buffers of the same sizes.
    std::vector<const uint8_t*> vertexSources, indexSources;
    for (const auto& mesh : meshes) {
        for (int level = 0; level < Levels; ++level) {
            vertexSources.push_back(static_cast<const uint8_t*>(mesh->getLOD(level)->getVertexBuffer()->lock(LockReadOnly)));
            mesh->getLOD(level)->getVertexBuffer()->unlock();
            indexSources.push_back(static_cast<const uint8_t*>(mesh->getLOD(level)->getIndexBuffer()->lock(LockReadOnly)));
            mesh->getLOD(level)->getIndexBuffer()->unlock();
        }
    }
    const size_t vertexBytes = size_t(Vertices) * VertexSize;
    const size_t indexBytes = size_t(Indices) * 2;
    // One destination per level, made once: the copy pays for nothing but the bytes.
    std::vector<std::vector<uint8_t>> vertexOut(Levels, std::vector<uint8_t>(vertexBytes * Layers, 1));
    std::vector<std::vector<uint8_t>> indexOut(Levels, std::vector<uint8_t>(indexBytes * Layers, 1));
    auto copy = [&] {
        for (int level = 0; level < Levels; ++level) {
            for (int l = 0; l < Layers; ++l) {
                std::memcpy(vertexOut[size_t(level)].data() + l * vertexBytes, vertexSources[size_t(l * Levels + level)],
                            vertexBytes);
                std::memcpy(indexOut[size_t(level)].data() + l * indexBytes, indexSources[size_t(l * Levels + level)],
                            indexBytes);
            }
            benchmark::DoNotOptimize(vertexOut[size_t(level)].data());
            benchmark::DoNotOptimize(indexOut[size_t(level)].data());
        }
    };
    auto build = [&] {
        compositor->build();
        env.renderer().clearCalls();
    };
    // Every level of the built mesh is its layers' vertices and indices in layer order, drawn by
    // one submesh of their one material: the layers are placed by identity transforms, so each
    // vertex keeps its bytes, and each index moves by the vertices of the layers before its own.
    auto checkBuild = [&]() -> std::string {
        Mesh* out = compositor->getOutputMesh();
        if (!out || out->getLODCount() != Levels)
            return ZylBench::unexpected("levels of the built mesh", out ? out->getLODCount() : 0, Levels);
        for (int level = 0; level < Levels; ++level) {
            MeshLOD* lod = out->getLOD(level);
            const std::string where = "level " + std::to_string(level) + " of the built mesh";
            VertexBuffer* vertexBuffer = lod->getVertexBuffer();
            IndexBuffer* indexBuffer = lod->getIndexBuffer();
            const unsigned vertices = vertexBuffer ? vertexBuffer->getVertexCount() : 0;
            const unsigned indices = indexBuffer ? indexBuffer->getIndexCount() : 0;
            if (vertices != unsigned(Layers * Vertices) || indices != unsigned(Layers * Indices))
                return where + " has " + std::to_string(vertices) + " vertices and " + std::to_string(indices) +
                       " indices, not " + std::to_string(Layers * Vertices) + " and " + std::to_string(Layers * Indices);
            if (vertexBuffer->getVertexSize() != unsigned(VertexSize) || indexBuffer->getIndexType() != Index16)
                return where + " has " + std::to_string(vertexBuffer->getVertexSize()) +
                       "-byte vertices or 32-bit indices, not 32-byte vertices and 16-bit indices";
            if (lod->getSubmeshCount() != 1)
                return ZylBench::unexpected(where + ": submeshes", lod->getSubmeshCount(), 1);
            const RenderOp& op = lod->getSubmesh(0);
            if (op.vertexStart != 0 || op.vertexCount != Layers * Vertices || op.indexStart != 0 ||
                op.indexCount != Layers * Indices)
                return where + ": its submesh draws vertices " + std::to_string(op.vertexStart) + " + " +
                       std::to_string(op.vertexCount) + " and indices " + std::to_string(op.indexStart) + " + " +
                       std::to_string(op.indexCount) + ", not every layer's";
            std::string wrong;
            const auto* builtVertices = static_cast<const uint8_t*>(vertexBuffer->lock(LockReadOnly));
            const auto* builtIndices = static_cast<const uint16_t*>(indexBuffer->lock(LockReadOnly));
            for (int l = 0; l < Layers && wrong.empty(); ++l) {
                if (std::memcmp(builtVertices + l * vertexBytes, vertexSources[size_t(l * Levels + level)], vertexBytes) != 0) {
                    wrong = where + ": the vertices of layer " + std::to_string(l) + " are not the layer's";
                    break;
                }
                uint16_t source[Indices];
                std::memcpy(source, indexSources[size_t(l * Levels + level)], indexBytes);
                for (int i = 0; i < Indices; ++i)
                    if (builtIndices[l * Indices + i] != uint16_t(source[i] + l * Vertices)) {
                        wrong = where + ": index " + std::to_string(i) + " of layer " + std::to_string(l) + " is " +
                                std::to_string(builtIndices[l * Indices + i]) + ", not the layer's " +
                                std::to_string(source[i]) + " + " + std::to_string(l * Vertices);
                        break;
                    }
            }
            indexBuffer->unlock();
            vertexBuffer->unlock();
            if (!wrong.empty())
                return wrong;
        }
        return {};
    };
    // The copies hold the layers' bytes.
    auto checkCopy = [&]() -> std::string {
        for (int level = 0; level < Levels; ++level)
            for (int l = 0; l < Layers; ++l)
                if (std::memcmp(vertexOut[size_t(level)].data() + l * vertexBytes,
                                vertexSources[size_t(l * Levels + level)], vertexBytes) != 0 ||
                    std::memcmp(indexOut[size_t(level)].data() + l * indexBytes, indexSources[size_t(l * Levels + level)],
                                indexBytes) != 0)
                    return "the copy of layer " + std::to_string(l) + " level " + std::to_string(level) +
                           " differs from its bytes";
        return {};
    };
    // Buffers nobody holds any more go back between rounds, as the graphics service's periodic
    // flush does, so both sides work on recycled memory.
    compare(state, build, checkBuild, copy, checkCopy, "build", "memcpy", [] { BufferManager::Get().flush(); });
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t((vertexBytes + indexBytes) * Layers * Levels));
}
BENCHMARK(BM_MeshCompositorBuildAgainstMemcpy)->Iterations(60)->Unit(benchmark::kMillisecond);

/// A unit box that draws one record through its material, as a simple mesh does.
class BoxRenderable : public Renderable {
public:
    explicit BoxRenderable(Material* material) : mMaterial(material)
    {
        mBounds = ZylEngine::Math::AABB(Vector3(-0.5f, -0.5f, -0.5f), Vector3(0.5f, 0.5f, 0.5f));
        setRenderFlags({"geometry"});
        mOp.vertexCount = 24;
        mOp.indexCount = 36;
        mOp.indexed = true;
    }
    void render(Renderer& renderer, Camera&) override { renderer.render(mOp, mMaterial.get()); }
    const ZylEngine::Math::AABB& getBounds() const override { return mBounds; }
    bool isReady() const override { return true; }

private:
    RefPointer<Material> mMaterial;
    ZylEngine::Math::AABB mBounds;
    RenderOp mOp;
};

void BM_ShadowPassAgainstOpaqueStage(benchmark::State& state)
{
    ServiceTest::ServiceEnvironment env;
    env.startRenderer();
    RecordingTest::RecordingRenderer& renderer = env.renderer();
    RefPointer<Material> material(new Material());
    RefPointer<Scene> scene(new Scene());
    for (int root = 0; root < 200; ++root) {
        RefPointer<SceneNode> node(new SceneNode());
        node->setPosition(Vector3(float(root % 20) * 5.0f - 50.0f, 0.0f, float(root / 20) * 5.0f - 25.0f));
        for (int child = 0; child < 25; ++child) {
            RefPointer<SceneNode> leaf(new SceneNode());
            leaf->setPosition(Vector3(float(child % 5) - 2.0f, 0.0f, float(child / 5) - 2.0f));
            leaf->addRenderable(new BoxRenderable(material.get()));
            node->addChildNode(leaf.get());
        }
        scene->addSceneNode(node.get());
    }
    RefPointer<SceneNode> eye(new SceneNode());
    eye->setPosition(Vector3(0.0f, 0.0f, 150.0f));
    RefPointer<PerspectiveProjection> projection(new PerspectiveProjection(1.0f, 1000.0f, 1.0f, 1.2f));
    RefPointer<Camera> camera(new Camera(projection.get()));
    eye->addRenderable(camera.get());
    scene->addSceneNode(eye.get());
    scene->getEnvironmentSettings()->globalLightDirection = Vector3(0.3f, -1.0f, 0.2f);

    RefPointer<ShadowRenderStage> shadow(new ShadowRenderStage("Shadow", 1024, 200, 1, 4));
    RefPointer<SortedObjectRenderStage> opaque(new SortedObjectRenderStage(nullptr, true, false, false, "", nullptr));
    auto draws = [&] { return renderer.callsStartingWith("render(").size(); };
    auto runShadow = [&] {
        camera->prepare(renderer);
        shadow->render(renderer, *camera, *scene);
    };
    auto runOpaque = [&] {
        camera->prepare(renderer);
        opaque->render(renderer, *camera, *scene);
    };
    renderer.clearCalls();
    runShadow();
    const size_t shadowDraws = draws();
    renderer.clearCalls();
    runOpaque();
    const size_t opaqueDraws = draws();
    if (shadowDraws != 5000 || opaqueDraws != 5000) {
        ZylBench::fail(state, "both stages must draw every renderable once: the shadow stage drew " +
                                  std::to_string(shadowDraws) + ", the opaque stage " + std::to_string(opaqueDraws));
        return;
    }
    // Each timed run must make as many calls as the stage's first run, which drew every
    // renderable once (the count is taken before the calls are cleared, as both sides do).
    renderer.clearCalls();
    runShadow();
    const size_t shadowCalls = renderer.calls().size();
    renderer.clearCalls();
    runOpaque();
    const size_t opaqueCalls = renderer.calls().size();
    renderer.clearCalls();
    size_t shadowMade = 0, opaqueMade = 0;
    auto callsOf = [](const char* stage, size_t made, size_t first) -> std::string {
        if (made == first)
            return {};
        return std::string("the ") + stage + " stage made " + std::to_string(made) + " calls, in its first run " +
               std::to_string(first);
    };
    compare(
        state,
        [&] {
            runShadow();
            shadowMade = renderer.calls().size();
            renderer.clearCalls();
        },
        [&] { return callsOf("shadow", shadowMade, shadowCalls); },
        [&] {
            runOpaque();
            opaqueMade = renderer.calls().size();
            renderer.clearCalls();
        },
        [&] { return callsOf("opaque", opaqueMade, opaqueCalls); }, "shadow", "opaque");
}
BENCHMARK(BM_ShadowPassAgainstOpaqueStage)->Iterations(40)->Unit(benchmark::kMillisecond);

} // namespace

ZYL_BENCHMARK_MAIN();
