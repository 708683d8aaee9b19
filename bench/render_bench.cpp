// Draw calls through a material: the render core's cost per draw (technique choice, pass
// state, parameter providers, material values, samplers) with a back-end that discards every
// call, so the figure is the core's own and not the cost of recording calls as text. The
// recording renderer's figure is kept beside it for comparison with older runs.

#include <benchmark/benchmark.h>

#include "support/ServiceEnvironment.h"
#include "support/ShadingSupport.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylGraphics/Render/RenderOp.h"
#include "ZylGraphics/Shading/Material.h"
#include "ZylGraphics/Shading/Pass.h"
#include "ZylGraphics/Shading/Technique.h"

namespace {

using namespace ZylGraphics;
using ZylEngine::Math::Color;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Vector2;
using ZylEngine::Math::Vector3;
using ZylEngine::Math::Vector4;

// Takes its parameter names from the shader text like the tests' program, and drops every
// value it is given.
int64_t gProgramSets = 0;

class DiscardingProgram : public ShadingTest::DeclaringProgram {
public:
    static void* factory(const ZylEngine::Tools::ValueMap&) { return new DiscardingProgram(); }
    void setInt(int, int value) override { ++gProgramSets; benchmark::DoNotOptimize(value); }
    void setBool(int, int value) override { ++gProgramSets; benchmark::DoNotOptimize(value); }
    void setFloat(int, float value) override { ++gProgramSets; benchmark::DoNotOptimize(value); }
    void setFloatArray(int, int, const float* values) override { ++gProgramSets; benchmark::DoNotOptimize(values); }
    void setMatrix4(int, const Matrix& value) override { ++gProgramSets; benchmark::DoNotOptimize(&value); }
    void setMatrix4Array(int, int, const Matrix* values) override { ++gProgramSets; benchmark::DoNotOptimize(values); }
    void setSamplerState(int, SamplerState* state, Texture* texture) override
    {
        ++gProgramSets;
        benchmark::DoNotOptimize(state);
        benchmark::DoNotOptimize(texture);
    }
    void setVector2(int, const Vector2& value) override { ++gProgramSets; benchmark::DoNotOptimize(&value); }
    void setVector3(int, const Vector3& value) override { ++gProgramSets; benchmark::DoNotOptimize(&value); }
    void setVector3Array(int, int, const Vector3* values) override { ++gProgramSets; benchmark::DoNotOptimize(values); }
    void setVector4(int, const Vector4& value) override { ++gProgramSets; benchmark::DoNotOptimize(&value); }
    void setColor(int, const Color& value) override { ++gProgramSets; benchmark::DoNotOptimize(&value); }
};

// Creates its device objects like the recording renderer (they record only while being set
// up), but drops every per-draw call: the drawing contract of a back-end without a device.
class DiscardingRenderer : public RecordingTest::RecordingRenderer {
public:
    using RecordingTest::RecordingRenderer::render;
    void setVertexDeclaration(VertexDeclaration* declaration) override { benchmark::DoNotOptimize(declaration); }
    void setVertexBuffer(VertexBuffer* buffer) override { benchmark::DoNotOptimize(buffer); }
    void setIndexBuffer(IndexBuffer* buffer) override { benchmark::DoNotOptimize(buffer); }
    void setRenderState(RenderState* state) override { benchmark::DoNotOptimize(state); }
    void setProgram(Program* program) override { benchmark::DoNotOptimize(program); }
    void setRenderIteration(int iteration) override { Renderer::setRenderIteration(iteration); }
    void render(const RenderOp& op) override
    {
        Material* material = getMaterial();
        if (!material) {
            auto* service = dynamic_cast<GraphicsService*>(ZylEngine::Core::Get().findService("GraphicsService"));
            material = service ? service->getDefaultMaterial() : nullptr;
        }
        if (!material)
            return;
        if (op.subMaterialIndex >= 0 && unsigned(op.subMaterialIndex) < material->getSubMaterialCount())
            material = material->getSubMaterial(unsigned(op.subMaterialIndex));
        material->updateCache();
        Technique* technique = material->getRenderTechnique(getTechniqueOverride());
        if (!technique)
            return;
        for (int p = 0; p < technique->getPassCount(); ++p) {
            Pass* pass = technique->getPass(p);
            const int iterations = pass->getIterationCount(*material);
            for (int i = 0; i < iterations; ++i) {
                setRenderIteration(i);
                pass->activate(i, *this, *material);
                benchmark::DoNotOptimize(op.vertexCount);
            }
        }
    }
};

void BM_RenderDefaultMaterial(benchmark::State& state)
{
    ServiceTest::ServiceEnvironment env;
    ZylEngine::Services::ClassFactory::Get().addClass<DiscardingProgram>("Program", "RefCounted,Resource");
    ZylEngine::Tools::RefPointer<DiscardingRenderer> discarding(new DiscardingRenderer());
    env.startRenderer(discarding);
    ZylGraphics::Material* material = env.service().getDefaultMaterial();
    DiscardingRenderer& renderer = *discarding;
    ZylGraphics::RenderOp op;
    op.vertexCount = 36;
    renderer.clearCalls();
    gProgramSets = 0;
    for (auto _ : state)
        renderer.render(op, material);
    state.counters["program_values_per_draw"] = double(gProgramSets) / double(state.iterations());
    if (!renderer.calls().empty())
        state.SkipWithError(("a per-draw call was recorded: " + renderer.calls().front()).c_str());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RenderDefaultMaterial);

// The same draws on the recording renderer, which formats every call as text.
void BM_RenderDefaultMaterialRecorded(benchmark::State& state)
{
    ServiceTest::ServiceEnvironment env;
    ZylEngine::Tools::RefPointer<ShadingTest::DrawingRenderer> drawing(new ShadingTest::DrawingRenderer());
    env.startRenderer(drawing);
    ZylGraphics::Material* material = env.service().getDefaultMaterial();
    ShadingTest::DrawingRenderer& renderer = *drawing;
    ZylGraphics::RenderOp op;
    op.vertexCount = 36;
    int64_t draws = 0;
    for (auto _ : state) {
        renderer.render(op, material);
        if ((++draws & 1023) == 0)
            renderer.clearCalls();
    }
    state.SetItemsProcessed(draws);
}
BENCHMARK(BM_RenderDefaultMaterialRecorded);

} // namespace

BENCHMARK_MAIN();
