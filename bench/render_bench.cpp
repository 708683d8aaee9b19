// Draw calls through a material on the recording renderer: the render core's cost per draw
// (technique choice, pass state, parameter providers, material values, samplers) without a device.

#include <benchmark/benchmark.h>

#include "support/ServiceEnvironment.h"
#include "support/ShadingSupport.h"
#include "ZylGraphics/Render/RenderOp.h"
#include "ZylGraphics/Shading/Material.h"

namespace {

void BM_RenderDefaultMaterial(benchmark::State& state)
{
    ServiceTest::ServiceEnvironment env;
    // Draws each pass of the material's technique the way a back-end does.
    ZylEngine::Tools::RefPointer<ShadingTest::DrawingRenderer> drawing(new ShadingTest::DrawingRenderer());
    env.startRenderer(drawing);
    ZylGraphics::Material* material = env.service().getDefaultMaterial();
    ShadingTest::DrawingRenderer& renderer = *drawing;
    ZylGraphics::RenderOp op;
    op.vertexCount = 36;

    int64_t draws = 0;
    for (auto _ : state) {
        renderer.render(op, material);
        // The recording renderer keeps every call as text; keep that log short.
        if ((++draws & 1023) == 0)
            renderer.clearCalls();
    }
    state.SetItemsProcessed(draws);
}
BENCHMARK(BM_RenderDefaultMaterial);

} // namespace

BENCHMARK_MAIN();
