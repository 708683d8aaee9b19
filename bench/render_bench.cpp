// Draw calls through a material: the render core's cost per draw (technique choice, pass
// state, parameter providers, material values, samplers) with a back-end that discards every
// call, so the figure is the core's own and not the cost of recording calls as text. The
// recording renderer's figure is kept beside it for comparison with older runs. Each side's
// "program_values_per_draw" must be the work the material's passes hold (their constants and
// samplers, for every draw); a side that did less stops with the difference and the program
// exits with status 1.

#include <benchmark/benchmark.h>

#include "support/Check.h"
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
// value it is given, counting the values and, apart, the samplers.
int64_t gProgramSets = 0;
int64_t gSamplerSets = 0;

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
        ++gSamplerSets;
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

/// What one draw of the material must hand its programs: a value for every automatic constant
/// and for every material value the passes feed, and every sampler, for each pass and iteration.
struct DrawWork {
    int64_t values = 0; ///< samplers included
    int64_t samplers = 0;
};

DrawWork drawWork(Material& material, Renderer& renderer)
{
    material.updateCache();
    DrawWork work;
    Technique* technique = material.getRenderTechnique(renderer.getTechniqueOverride());
    for (int p = 0; technique && p < technique->getPassCount(); ++p) {
        const Pass* pass = technique->getPass(p);
        if (!pass->getProgram())
            continue;
        int64_t values = int64_t(pass->getAutoBindings().size() + pass->getSamplers().size());
        for (const PassParameterEntry& entry : pass->getParameters()) {
            using Type = ZylEngine::Tools::Variant::ValueType;
            const ZylEngine::Tools::Variant* value = material.getCacheValue(entry.parameterIndex);
            switch (value ? value->getType() : Type::None) {
            case Type::Bool:
            case Type::Integer:
            case Type::Float:
            case Type::Double:
            case Type::Vector2:
            case Type::Vector3:
            case Type::Vector4:
            case Type::Quaternion:
            case Type::Matrix:
            case Type::Color:
                ++values;
                break;
            default:
                break;
            }
        }
        const int64_t iterations = pass->getIterationCount(material);
        work.values += iterations * values;
        work.samplers += iterations * int64_t(pass->getSamplers().size());
    }
    return work;
}

/// "" when `draws` draws handed the programs what the material's passes hold, else what is missing.
std::string missingWork(const DrawWork& perDraw, int64_t draws, int64_t values, int64_t samplers)
{
    if (draws > 0 && perDraw.values == 0)
        return "the material's passes hand their programs nothing to draw with";
    if (samplers != perDraw.samplers * draws)
        return ZylBench::unexpected("samplers set in " + std::to_string(draws) + " draws", samplers,
                                 perDraw.samplers * draws) + " (the passes' samplers)";
    if (values != perDraw.values * draws)
        return ZylBench::unexpected("program values set in " + std::to_string(draws) + " draws", values,
                                 perDraw.values * draws) + " (the passes' constants and samplers)";
    return {};
}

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
    const DrawWork perDraw = drawWork(*material, renderer);
    renderer.clearCalls();
    gProgramSets = 0;
    gSamplerSets = 0;
    for (auto _ : state)
        renderer.render(op, material);
    state.counters["program_values_per_draw"] = double(gProgramSets) / double(state.iterations());
    // The figure is of draws that handed over all their work.
    if (!renderer.calls().empty())
        ZylBench::fail(state, "a per-draw call was recorded: " + renderer.calls().front());
    else if (const std::string missing = missingWork(perDraw, int64_t(state.iterations()), gProgramSets, gSamplerSets);
             !missing.empty())
        ZylBench::fail(state, missing);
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
    const DrawWork perDraw = drawWork(*material, renderer);
    // The programs' values and samplers are counted from the log, untimed, before it is cleared.
    int64_t draws = 0, rendered = 0, values = 0, samplers = 0;
    const auto count = [&] {
        for (const std::string& call : renderer.calls()) {
            if (call.compare(0, 7, "render(") == 0)
                ++rendered;
            else if (call.compare(0, 4, "prog") == 0) {
                const size_t dot = call.find('.');
                if (dot != std::string::npos && call.compare(dot, 4, ".set") == 0) {
                    ++values;
                    samplers += call.compare(dot, 17, ".setSamplerState(") == 0;
                }
            }
        }
    };
    renderer.clearCalls();
    for (auto _ : state) {
        renderer.render(op, material);
        if ((++draws & 1023) == 0) {
            state.PauseTiming();
            count();
            state.ResumeTiming();
            renderer.clearCalls(); // timed, as before the calls were counted
        }
    }
    count();
    state.counters["program_values_per_draw"] = draws > 0 ? double(values) / double(draws) : 0.0;
    if (!ZylBench::expectValue(state, "draws recorded", rendered, draws))
        return;
    if (const std::string missing = missingWork(perDraw, draws, values, samplers); !missing.empty())
        ZylBench::fail(state, missing);
    state.SetItemsProcessed(draws);
}
BENCHMARK(BM_RenderDefaultMaterialRecorded);

} // namespace

ZYL_BENCHMARK_MAIN();
