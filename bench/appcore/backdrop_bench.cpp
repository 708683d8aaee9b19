// One frame of the fancy menu backdrop (sky turn, magic splines, three particle systems) with
// the splines rebuilt from the new phase every frame, against the same frame with the splines
// built once. Both backdrops are in scenes of their own on the Direct3D 9 renderer (headless
// OpenGL); each iteration runs one frame of each, in alternating order, and the figure is the
// ratio of the medians (goal: at most 1.5x), with the spread of the per-round ratios. Every
// part is timed by the calling thread's CPU clock, so a busy machine's preemption does not
// decide the figure. The spline rebuild alone is timed as well, to show where the time goes.
// After every round, untimed, both backdrops must stand at the same moment (animation time, sky
// turn, about as many particles alive) with splines of the same extent, the frozen one's rebuilt for that
// moment (support/Check.h).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "../support/Check.h"
#include "../support/ThreadClock.h"
#include "RendererEnvironment.h"
#include "SerkalaCore/BackdropScenes.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylGraphics/Images/ImageCodec.h"
#include "ZylGraphics/Service/GraphicsService.h"
#include "ZylGraphics/Shading/Shader.h"
#include "ZylParticleSystem/ZylParticleSystemExtension.h"

namespace {

using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

/// The fancy backdrop with its frame step reachable and, when frozen, splines built only once.
class BenchBackdrop : public Serkala::FancyBackdropScene {
public:
    explicit BenchBackdrop(bool frozen) : mFrozen(frozen) {}
    void frame(const ValueMap& values) { SerkalaBackdropScene::onFrame("Application.OnFrame", values); }
    void rebuildSplines() { FancyBackdropScene::buildMagicEffect(); }

protected:
    void buildMagicEffect() override
    {
        if (mFrozen && mBuilt)
            return;
        FancyBackdropScene::buildMagicEffect();
        mBuilt = true;
    }

private:
    bool mFrozen;
    bool mBuilt = false;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

double timed(const std::function<void()>& work)
{
    const double start = ZylBench::threadSeconds();
    work();
    return ZylBench::threadSeconds() - start;
}

/// "" when both backdrops stand at the same moment with splines of the same extent.
std::string compareBackdrops(const BenchBackdrop& live, const BenchBackdrop& frozen)
{
    if (live.getAnimationTime() != frozen.getAnimationTime())
        return ZylBench::differs("animation times", live.getAnimationTime(), frozen.getAnimationTime());
    if (!live.getSkyNode() || !frozen.getSkyNode() || !(live.getSkyNode()->getOrientation() == frozen.getSkyNode()->getOrientation()))
        return "the skies stand turned differently";
    // The systems are not seeded, so each backdrop draws its own random particles: their
    // counts agree to a few.
    for (int i = 0; i < 3; ++i) {
        const auto* a = live.getParticleInstance(i);
        const auto* b = frozen.getParticleInstance(i);
        const int counts[2] = {a ? a->getActiveParticleCount() : 0, b ? b->getActiveParticleCount() : 0};
        if (!a || !b || std::abs(counts[0] - counts[1]) > std::max(3, counts[1] / 10))
            return ZylBench::differs("particles alive in system " + std::to_string(i), a ? a->getActiveParticleCount() : -1,
                                     b ? b->getActiveParticleCount() : -1);
    }
    Serkala::MagicEffectRenderable* a = live.getFirstEffect();
    Serkala::MagicEffectRenderable* b = frozen.getFirstEffect();
    if (!a || !b || a->getSplineRenderables().empty() || a->getSplineRenderables().size() != b->getSplineRenderables().size())
        return "the backdrops hold different splines";
    if (!(a->getBounds().getMin() == b->getBounds().getMin()) || !(a->getBounds().getMax() == b->getBounds().getMax()))
        return "the rebuilt splines span a different extent";
    return {};
}

void BM_FancyBackdropFrame(benchmark::State& state)
{
    RendererTest::Environment env;
    env.openHeadless(256, 256);
    ZylGraphics::registerImageCodecs();
    ZylEngine::Services::ClassFactory::Get().addClass<ZylGraphics::Shader>("Shader", "RefCounted,Resource");
    env.resources().addSource(new ZylEngine::IO::FileResourceManagerSource("serkala", ZYL_SOURCE_DIR "/media"));
    env.resources().addSource(new ZylEngine::IO::FileResourceManagerSource("shared", ZYL_GENERATED_MEDIA));
    RefPointer<ZylGraphics::GraphicsService> graphics(new ZylGraphics::GraphicsService());
    env.core().addService("GraphicsService", graphics.get());
    ZylParticleSystem::ZylParticleSystemLibrary_Initialize(env.core());

    RefPointer<ZylGraphics::Scene> liveScene(new ZylGraphics::Scene()), frozenScene(new ZylGraphics::Scene());
    RefPointer<BenchBackdrop> live(new BenchBackdrop(false)), frozen(new BenchBackdrop(true));
    live->addToScene(liveScene.get());
    frozen->addToScene(frozenScene.get());
    ValueMap values;
    values["delta"] = Variant(1.0 / 60.0);

    std::vector<double> liveTimes, frozenTimes, splineTimes, effectsTimes, pointsTimes;
    // The two halves of a rebuild, on a spline renderable of its own: new effects (one spline
    // renderable each) and new points with the activation.
    RefPointer<Serkala::MagicEffectRenderable> probe(new Serkala::MagicEffectRenderable());
    const std::vector<Serkala::MagicSplineEffect> effects = {
        Serkala::MagicSplineEffect(ZylEngine::Math::Color(0.4f, 0.4f, 0.4f, 1.0f), 360.0f, 180.0f, "", "", "", 0.3f, 10.0f),
        Serkala::MagicSplineEffect(ZylEngine::Math::Color(0.4f, 0.4f, 0.4f, 1.0f), 360.0f, 0.0f, "", "", "", 0.3f, 10.0f)};
    const std::vector<ZylEngine::Math::Vector3> points = {ZylEngine::Math::Vector3(-150.0f, 20.0f, 0.0f),
                                                          ZylEngine::Math::Vector3(0.0f, 20.0f, 10.0f),
                                                          ZylEngine::Math::Vector3(150.0f, 20.0f, 20.0f)};
    bool liveFirst = true;
    for (auto _ : state) {
        const auto runLive = [&] { liveTimes.push_back(timed([&] { live->frame(values); })); };
        const auto runFrozen = [&] { frozenTimes.push_back(timed([&] { frozen->frame(values); })); };
        if (liveFirst) {
            runLive();
            runFrozen();
        } else {
            runFrozen();
            runLive();
        }
        splineTimes.push_back(timed([&] { frozen->rebuildSplines(); }));
        effectsTimes.push_back(timed([&] { probe->setEffects(effects); }));
        pointsTimes.push_back(timed([&] {
            probe->setPoints(points, 6);
            probe->activate();
        }));
        liveFirst = !liveFirst;
        if (const std::string difference = compareBackdrops(*live, *frozen); !difference.empty()) {
            ZylBench::fail(state, difference);
            break;
        }
    }
    if (state.error_occurred()) {
        live->removeFromScene(liveScene.get());
        frozen->removeFromScene(frozenScene.get());
        return;
    }
    state.counters["rebuilt_ms"] = median(liveTimes) * 1000.0;
    state.counters["built_once_ms"] = median(frozenTimes) * 1000.0;
    const double ratio = median(liveTimes) / median(frozenTimes);
    std::vector<double> ratios;
    for (size_t i = 0; i < liveTimes.size(); ++i)
        ratios.push_back(liveTimes[i] / frozenTimes[i]);
    state.counters["ratio_rebuilt_over_once"] = ratio;
    state.counters["round_ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["round_ratio_median"] = median(ratios);
    state.counters["round_ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
    state.counters["goal_met"] = ratio <= 1.5 ? 1.0 : 0.0;
    state.counters["spline_rebuild_ms"] = median(splineTimes) * 1000.0;
    state.counters["one_setEffects_ms"] = median(effectsTimes) * 1000.0;
    state.counters["one_setPoints_activate_ms"] = median(pointsTimes) * 1000.0;
    live->removeFromScene(liveScene.get());
    frozen->removeFromScene(frozenScene.get());
}
BENCHMARK(BM_FancyBackdropFrame)->Iterations(300)->Unit(benchmark::kMillisecond);

} // namespace

ZYL_BENCHMARK_MAIN();
