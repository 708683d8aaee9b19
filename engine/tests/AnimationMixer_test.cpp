/*
 * Tests how a mixer drives its layers: fading in and out, priorities, resetting of targets, and
 * removal. A test typically wraps a ramp in a layer, registers it under a name and priority,
 * starts it, then steps the mixer by hand and looks at the layer's state or the target's x. Where
 * times are compared exactly, the steps are binary fractions such as 0.125, so their sums carry no
 * rounding error.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "ZylEngine/Tools/AnimationMixer.h"
#include "support/AnimatedTestObject.h"

using namespace ZylEngine;
using namespace ZylEngine::Tools;

namespace {

// One object "obj" whose "x" runs linearly from `from` at 0 to `to` at 1, not looping.
RefPointer<Animation> ramp(Base::Object* target, float from, float to, bool loop = false)
{
    // With a ramp from 0 to 1, x equals the animation time, so a test can read the sampled time
    // off the target.
    RefPointer<Animation> animation(new Animation());
    ObjectAnimationChannel* channel = animation->addObjectAnimation("obj", target)->addChannel("x");
    channel->addKeyframe(0.0f, Variant(from), Keyframe::Linear);
    channel->addKeyframe(1.0f, Variant(to), Keyframe::Linear);
    animation->setLoop(loop);
    return animation;
}

} // namespace

TEST(AnimationMixer, EaseInRaisesTheApplicationStrength)
{
    RefPointer<AnimationLayer> layer(new AnimationLayer(ramp(nullptr, 0, 1, true), 0.5f, Replace, true, false, 0.5f, false));
    layer->start();
    EXPECT_TRUE(layer->getActive());
    EXPECT_EQ(layer->getApplicationStrength(), 0.0f);
    layer->update(0.25f);
    // Halfway through the fade-in of 0.5, half of the layer's own strength of 0.5 applies, which
    // is 0.25.
    EXPECT_EQ(layer->getApplicationStrength(), 0.5f * 0.5f);
    EXPECT_TRUE(layer->getEasingIn());
    layer->update(0.25f);
    EXPECT_EQ(layer->getApplicationStrength(), 0.5f);
    EXPECT_FALSE(layer->getEasingIn());

    // Starting an active layer keeps its time; starting with skipEase does not fade.
    const float time = layer->getAnimation()->getCurrentTime();
    layer->start(true);
    EXPECT_EQ(layer->getAnimation()->getCurrentTime(), time);
    EXPECT_EQ(layer->getApplicationStrength(), 0.5f);
}

TEST(AnimationMixer, NonLoopingAnimationFadesOutNearItsEnd)
{
    for (const bool destroy : {false, true}) {
        RefPointer<AnimatedTestObject> target(new AnimatedTestObject());
        AnimationMixer mixer;
        RefPointer<AnimationLayer> layer(new AnimationLayer(ramp(target, 0, 1), 1.0f, Replace, false, true, 0.25f, destroy));
        mixer.addAnimationLayer("walk", 0, layer);
        layer->start();
        for (int frame = 1; frame <= 5; ++frame) {
            // Five steps reach 0.625, and 0.625 + 0.25 is still short of the end at 1, so the
            // fade-out must not have begun.
            mixer.update(0.125f);
            EXPECT_FALSE(layer->getEasingOut()) << frame;
        }
        mixer.update(0.125f); // time 0.75: 0.75 + 0.25 reaches the end
        EXPECT_TRUE(layer->getEasingOut());
        EXPECT_EQ(target->x, 0.75f);
        mixer.update(0.125f);
        EXPECT_TRUE(layer->getActive());
        // The frame that starts the fade takes nothing off. This next one has used 0.125 of the
        // 0.25, which leaves half the strength.
        EXPECT_EQ(layer->getApplicationStrength(), 0.5f);
        EXPECT_EQ(target->x, 0.875f); // Replace ignores the strength
        mixer.update(0.125f);
        EXPECT_FALSE(layer->getActive());
        EXPECT_FALSE(mixer.getAnimationInProgress());
        // The second fading step uses up the 0.25 and the layer becomes inactive; the mixer drops
        // it just when the destroy argument was true.
        EXPECT_EQ(mixer.getAnimationLayerCount(), destroy ? 0 : 1) << destroy;
    }
}

TEST(AnimationMixer, NeverStartedLayerWithDestroyIsRemoved)
{
    AnimationMixer mixer;
    mixer.addAnimationLayer("once", 3, new AnimationLayer(ramp(nullptr, 0, 1), 1.0f, Replace, false, false, 0.0f, true));
    mixer.addAnimationLayer("kept", 3, new AnimationLayer(ramp(nullptr, 0, 1)));
    // Neither layer was ever started, so removal does not depend on having played: being inactive
    // with the destroy argument set is enough.
    mixer.update(0.1f);
    EXPECT_EQ(mixer.getAnimationLayerCount(), 1);
    EXPECT_THROW(mixer.getAnimationLayer("once"), ZylEngine::Exception);
    EXPECT_NE(mixer.getAnimationLayer("kept"), nullptr);
}

TEST(AnimationMixer, HigherPriorityLayersApplyLast)
{
    struct Case {
        AnimationBlendMode topMode;
        float topStrength;
        float expected;
    };
    // The low layer samples 2, the top layer 6 (both at time 0.5).
    const Case cases[] = {{Replace, 0.5f, 6.0f}, {Blend, 0.5f, 4.0f}, {Blend, 1.0f, 6.0f}, {Additive, 1.0f, 8.0f}};
    for (const Case& c : cases) {
        RefPointer<AnimatedTestObject> target(new AnimatedTestObject());
        target->saveDefault();
        AnimationMixer mixer;
        RefPointer<AnimationLayer> top(new AnimationLayer(ramp(target, 4, 8, true), c.topStrength, c.topMode));
        RefPointer<AnimationLayer> low(new AnimationLayer(ramp(target, 0, 4, true), 1.0f, Replace));
        mixer.addAnimationLayer("top", 1, top); // added first, applied last
        mixer.addAnimationLayer("low", 0, low);
        top->start();
        low->start();
        mixer.update(0.5f);
        // The low layer writes 2 first and the top one works on that: Blend at 0.5 gives 2 + (6 -
        // 2) * 0.5 = 4, Additive gives 2 + 6 = 8, and Replace gives 6 whatever its strength.
        EXPECT_EQ(target->x, c.expected) << c.topMode << " " << c.topStrength;
    }
}

TEST(AnimationMixer, TargetsAreResetBeforeEachFrame)
{
    RefPointer<AnimatedTestObject> target(new AnimatedTestObject());
    target->x = 10.0f;
    target->saveDefault();
    AnimationMixer mixer;
    RefPointer<Animation> constant(new Animation());
    constant->addObjectAnimation("obj", target)->addChannel("x")->addKeyframe(0.0f, Variant(1.0f));
    RefPointer<AnimationLayer> layer(new AnimationLayer(constant, 1.0f, Additive));
    mixer.addAnimationLayer("add", 0, layer);
    layer->start();
    for (int frame = 0; frame < 3; ++frame) {
        mixer.update(0.1f);
        // Each frame adds 1 to the saved default of 10. Without the reset the frames would pile up
        // to 11, 12 and 13.
        EXPECT_EQ(target->x, 11.0f);
    }
    // An inactive layer's targets are no longer reset: they keep the last value.
    layer->stop();
    mixer.update(0.1f);
    EXPECT_EQ(target->x, 11.0f);
}

TEST(AnimationMixer, StoppingAndRemoving)
{
    AnimationMixer mixer;
    RefPointer<AnimationLayer> fading(new AnimationLayer(ramp(nullptr, 0, 1, true), 1.0f, Replace, false, true, 1.0f));
    RefPointer<AnimationLayer> plain(new AnimationLayer(ramp(nullptr, 0, 1, true)));
    mixer.addAnimationLayer("fading", 0, fading);
    mixer.addAnimationLayer("plain", 0, plain);
    fading->start();
    plain->start();

    // The layer without a fade-out stops at once; the other one stays active while it fades, until
    // stop(true) cuts that short.
    mixer.stopAllAnimations();
    EXPECT_FALSE(plain->getActive());
    EXPECT_TRUE(fading->getActive());
    EXPECT_TRUE(fading->getEasingOut());
    EXPECT_TRUE(mixer.getAnimationInProgress());
    fading->stop(true);
    EXPECT_FALSE(fading->getActive());

    // A name listed twice is updated twice per frame; removal drops every listing.
    plain->start();
    mixer.addAnimationLayer("plain", 5, plain);
    mixer.update(0.125f);
    // Both listings, at priorities 0 and 5, advance the one shared animation, so a step of 0.125
    // moves it by 0.25.
    EXPECT_EQ(plain->getAnimation()->getCurrentTime(), 0.25f);
    mixer.removeAnimationLayer("plain");
    EXPECT_EQ(mixer.getAnimationLayerCount(), 1);
    mixer.update(0.125f);
    // The test's own RefPointer keeps the layer alive after removal, so its unchanged time shows
    // that the mixer no longer updates it.
    EXPECT_EQ(plain->getAnimation()->getCurrentTime(), 0.25f);

    mixer.clearAnimationLayers();
    EXPECT_EQ(mixer.getAnimationLayerCount(), 0);
    EXPECT_NO_THROW(mixer.update(0.1f));
}
