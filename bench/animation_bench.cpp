// Keyframe sampling and the animation mixer: 20 layers x 50 channels x 200 keyframes. Each
// channel's keyframes lie on a line, which smoothing keeps: after the timed part, the channel
// sampled (and its rebuilt cache) must give that line at every keyframe's time and half-way
// between, and the mixer must have left on its target the blend of its layers' lines at their
// times; otherwise the benchmark stops and the program exits with status 1. With ease handles
// the line is read at the keyframe time the channel's timing curve makes of the animation time.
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

constexpr float KeyframeStep = 0.05f;

/// The value on channel c's line (of animation `seed`) at keyframe time `time`: keyframe k is
/// given c * 3 + seed + k on even channels, c * 3 + seed - k on odd ones.
float lineValue(int c, int seed, float time)
{
    return static_cast<float>(c * 3 + seed) + (c % 2 == 0 ? 1.0f : -1.0f) * time / KeyframeStep;
}

RefPointer<Animation> makeAnimation(Base::Object* target, int seed, bool ease)
{
    RefPointer<Animation> animation(new Animation());
    ObjectAnimation* object = animation->addObjectAnimation("target", target);
    for (int c = 0; c < ChannelCount; ++c) {
        ObjectAnimationChannel* channel = object->addChannel(channelName(c));
        for (int k = 0; k < KeyframeCount; ++k) {
            const float value = static_cast<float>(c * 3 + seed + (c % 2 == 0 ? k : -k));
            const bool handles = ease && k % 3 == 0;
            channel->addKeyframe(static_cast<float>(k) * KeyframeStep, Variant(value), Keyframe::Smooth, handles,
                                 handles);
        }
    }
    animation->setEndTime(static_cast<float>(KeyframeCount - 1) * KeyframeStep);
    return animation;
}

/// What channel c of makeAnimation(…, seed, ease) must give at animation time `time`: its line,
/// at the keyframe time the channel's timing curve makes of `time` when it has ease handles.
float expectedSample(const ObjectAnimationChannel& channel, int c, int seed, bool ease, float time)
{
    return lineValue(c, seed, ease ? channel.getTimingCurve().sampleY(time) : time);
}

/// Fails the benchmark unless the channel (channel 0 of makeAnimation(nullptr, 1, ease)) gives
/// its line at every keyframe's time and half-way to the next.
void expectGivenValues(benchmark::State& state, const ObjectAnimationChannel& channel, const Animation& animation,
                       bool ease)
{
    for (int k = 0; k < KeyframeCount; ++k)
        for (const float time : {static_cast<float>(k) * KeyframeStep, (static_cast<float>(k) + 0.5f) * KeyframeStep}) {
            if (time > animation.getEndTime())
                continue;
            const float sampled = channel.sample(time, animation, true).getFloat();
            const float expected = expectedSample(channel, 0, 1, ease, time);
            if (!ZylBench::expect(state, std::fabs(sampled - expected) <= 1e-3f,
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
    // Untimed: the last update left on the target, for every channel, the first layer's line
    // blended with each further one's by that layer's strength, each at its layer's time.
    for (int c = 0; c < ChannelCount && !state.error_occurred(); ++c) {
        float expected = 0.0f;
        for (int l = 0; l < LayerCount; ++l) {
            const AnimationLayer* layer = mixer.getAnimationLayer("layer " + std::to_string(l));
            const Animation& animation = *layer->getAnimation();
            const ObjectAnimationChannel& channel = *animation.getObjectAnimation("target")->getChannel(channelName(c));
            const float sampled = expectedSample(channel, c, l, ease, animation.getCurrentTime());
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
    // Untimed: the channel sampled so often gives the values it was given.
    expectGivenValues(state, *channel, *animation, ease);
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
    // Untimed: the cache the timed samples rebuilt gives the values the channel was given.
    expectGivenValues(state, *channel, *animation, true);
}
BENCHMARK(BM_CacheRebuild)->Unit(benchmark::kMicrosecond);

} // namespace

ZYL_BENCHMARK_MAIN();
