#pragma once

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Tools/Animation.h"
#include "ZylEngine/Tools/RefPointer.h"

namespace ZylEngine::Tools {

/// Plays one animation with a blend mode and a strength that fades in on start and out on
/// stop or near the end of a non-looping animation.
class AnimationLayer : public Base::RefCounted {
public:
    AnimationLayer(Animation* animation, float blendStrength = 1.0f, AnimationBlendMode mode = Replace,
                   bool easeIn = false, bool easeOut = false, float easeLength = 0.0f,
                   bool destroyWhenComplete = false);
    AnimationLayer(const AnimationLayer& other) = default;
    AnimationLayer& operator=(const AnimationLayer& other) = default;
    ~AnimationLayer() override = default;

    void setAnimation(Animation* animation) { mAnimation = animation; }
    Animation* getAnimation() const { return mAnimation.get(); }
    void setBlendStrength(float strength) { mBlendStrength = strength; }
    float getBlendStrength() const { return mBlendStrength; }
    void setBlendMode(AnimationBlendMode mode) { mBlendMode = mode; }
    AnimationBlendMode getBlendMode() const { return mBlendMode; }
    void setEaseIn(bool easeIn) { mEaseIn = easeIn; }
    bool getEaseIn() const { return mEaseIn; }
    void setEaseOut(bool easeOut) { mEaseOut = easeOut; }
    bool getEaseOut() const { return mEaseOut; }
    void setEaseLength(float length) { mEaseLength = length; }
    float getEaseLength() const { return mEaseLength; }
    void setDestroyWhenComplete(bool destroy) { mDestroyWhenComplete = destroy; }
    bool getDestroyWhenComplete() const { return mDestroyWhenComplete; }
    bool getActive() const { return mActive; }
    bool getEasingIn() const { return mEasingIn; }
    bool getEasingOut() const { return mEasingOut; }

    /// The fade factor times the blend strength.
    float getApplicationStrength() const { return mApplicationStrength * mBlendStrength; }

    /// Activates the layer (from time 0 when it was inactive), fading in unless skipEase.
    void start(bool skipEase = false);
    /// Fades out (with ease out and not skipEase) or deactivates at once.
    void stop(bool skipEase = false);
    /// Advances fades and the animation; true when the layer is complete and should go.
    bool update(float timeStep);
    void resetTargets();

private:
    friend class AnimationMixer;
    void beginEaseOut();

    RefPointer<Animation> mAnimation;
    AnimationBlendMode mBlendMode = Replace;
    float mBlendStrength = 1.0f;
    float mApplicationStrength = 1.0f;
    float mEaseLength = 0.0f;
    float mEaseTimer = 0.0f;
    bool mEaseIn = false;
    bool mEaseOut = false;
    bool mDestroyWhenComplete = false;
    bool mActive = false;
    bool mEasingOut = false;
    bool mEasingIn = false;
};

} // namespace ZylEngine::Tools
