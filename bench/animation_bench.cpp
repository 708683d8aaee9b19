// Keyframe sampling and the animation mixer: 20 layers x 50 channels x 200 keyframes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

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
}
BENCHMARK(BM_CacheRebuild)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
