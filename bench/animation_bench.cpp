// Keyframe sampling and the animation mixer: 20 layers x 50 channels x 200 keyframes. After the
// timed part, the channel sampled (and its rebuilt cache) must sample as a freshly made one, and
// the mixer must have left on its target the blend of its layers' samples; otherwise the
// benchmark stops and the program exits with status 1.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/Check.h"
#include "ZylEngine/Base/Object.h"
#include "ZylEngine/Tools/AnimationMixer.h"
#include "ZylEngine/Tools/RefPointer.h"

using namespace ZylEngine;
using namespace ZylEngine::Tools;

namespace {

constexpr int LayerCount = 20;
constexpr int ChannelCount = 50;
constexpr int KeyframeCount = 200;

// A target whose values live in a map, one per channel.
class BenchTarget : public Base::Object {
public:
    std::string getClassName() const override { return "ZylEngineBench.BenchTarget"; }
    void getValueList(std::vector<ObjectValueEntry>& entries) const override
    {
        for (const auto& entry : mValues)
            entries.emplace_back(entry.first, "float", entry.first, "Bench");
    }
    void setValue(const std::string& name, const Variant& value) override { mValues[name] = value; }
    Variant getValue(const std::string& name) const override
    {
        auto it = mValues.find(name);
        return it == mValues.end() ? Variant(0.0f) : it->second;
    }

private:
    ValueMap mValues;
};

std::string channelName(int c)
{
    return "value " + std::to_string(c);
}

RefPointer<Animation> makeAnimation(Base::Object* target, int seed, bool ease)
{
    RefPointer<Animation> animation(new Animation());
    ObjectAnimation* object = animation->addObjectAnimation("target", target);
    for (int c = 0; c < ChannelCount; ++c) {
        ObjectAnimationChannel* channel = object->addChannel(channelName(c));
        for (int k = 0; k < KeyframeCount; ++k) {
            const float value = static_cast<float>((k * 7 + c * 3 + seed) % 11);
            const bool handles = ease && k % 3 == 0;
            channel->addKeyframe(static_cast<float>(k) * 0.05f, Variant(value), Keyframe::Smooth, handles, handles);
        }
    }
    animation->setEndTime(static_cast<float>(KeyframeCount - 1) * 0.05f);
    return animation;
}

/// Fails the benchmark unless the channel (channel 0 of makeAnimation(nullptr, 1, ease)) samples
/// as the same channel of a freshly made animation does, at every keyframe's time and between.
void expectFreshSamples(benchmark::State& state, const ObjectAnimationChannel& channel, const Animation& animation,
                        bool ease)
{
    RefPointer<Animation> fresh = makeAnimation(nullptr, 1, ease);
    const ObjectAnimationChannel& reference = *fresh->getObjectAnimation("target")->getChannel(channelName(0));
    for (int k = 0; k < KeyframeCount; ++k)
        for (const float time : {static_cast<float>(k) * 0.05f, (static_cast<float>(k) + 0.5f) * 0.05f}) {
            const float sampled = channel.sample(time, animation, true).getFloat();
            const float expected = reference.sample(time, *fresh, true).getFloat();
            if (!ZylBench::expect(state, sampled == expected,
                                  ZylBench::unexpected("the sample at " + std::to_string(time) + " s", sampled, expected)))
                return;
        }
}

void BM_MixerUpdate(benchmark::State& state)
{
    const bool ease = state.range(0) != 0;
    RefPointer<BenchTarget> target(new BenchTarget());
    for (int c = 0; c < ChannelCount; ++c)
        target->setValue(channelName(c), Variant(0.0f));
    target->saveDefault();

    AnimationMixer mixer;
    for (int l = 0; l < LayerCount; ++l) {
        RefPointer<AnimationLayer> layer(
            new AnimationLayer(makeAnimation(target, l, ease), 0.5f, l == 0 ? Replace : Blend));
        mixer.addAnimationLayer("layer " + std::to_string(l), l, layer);
        layer->start(true);
    }
    mixer.update(0.0f); // builds every cache once

    for (auto _ : state)
        mixer.update(1.0f / 60.0f);
    // Untimed: the last update left on the target, for every channel, the first layer's sample
    // blended with each further one's by that layer's strength, each sampled at its layer's time.
    for (int c = 0; c < ChannelCount && !state.error_occurred(); ++c) {
        float expected = 0.0f;
        for (int l = 0; l < LayerCount; ++l) {
            const AnimationLayer* layer = mixer.getAnimationLayer("layer " + std::to_string(l));
            const Animation& animation = *layer->getAnimation();
            const float sampled = animation.getObjectAnimation("target")
                                      ->getChannel(channelName(c))
                                      ->sample(animation.getCurrentTime(), animation, true)
                                      .getFloat();
            const float strength = layer->getApplicationStrength();
            expected = l == 0 ? sampled : sampled + (expected - sampled) * (1.0f - strength);
        }
        const float value = target->getValue(channelName(c)).getFloat();
        ZylBench::expect(state, std::fabs(value - expected) <= 1e-3f,
                         ZylBench::unexpected("the mixed value of " + channelName(c), value, expected));
    }
    state.SetItemsProcessed(state.iterations() * LayerCount * ChannelCount);
    state.counters["samples/frame"] = LayerCount * ChannelCount;
}
BENCHMARK(BM_MixerUpdate)->Arg(0)->Arg(1)->ArgNames({"ease"})->Unit(benchmark::kMicrosecond);

void BM_ChannelSample(benchmark::State& state)
{
    const bool ease = state.range(0) != 0;
    RefPointer<Animation> animation = makeAnimation(nullptr, 1, ease);
    const ObjectAnimationChannel* channel = animation->getObjectAnimation("target")->getChannel(channelName(0));
    channel->sample(0.0f, *animation, true);
    const float end = animation->getEndTime();
    float t = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(channel->sample(t, *animation, true));
        t += 0.0137f;
        if (t > end)
            t -= end;
    }
    // Untimed: the channel sampled so often still samples as a fresh one.
    expectFreshSamples(state, *channel, *animation, ease);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChannelSample)->Arg(0)->Arg(1)->ArgNames({"ease"});

void BM_CacheRebuild(benchmark::State& state)
{
    RefPointer<Animation> animation = makeAnimation(nullptr, 1, true);
    ObjectAnimationChannel* channel = animation->getObjectAnimation("target")->getChannel(channelName(0));
    for (auto _ : state) {
        channel->flagDirty();
        benchmark::DoNotOptimize(channel->sample(1.0f, *animation, true));
    }
    // Untimed: the cache the timed samples rebuilt samples as a fresh channel's.
    expectFreshSamples(state, *channel, *animation, true);
}
BENCHMARK(BM_CacheRebuild)->Unit(benchmark::kMicrosecond);

} // namespace

ZYL_BENCHMARK_MAIN();
