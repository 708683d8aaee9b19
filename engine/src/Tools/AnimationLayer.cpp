/*
 * Plays one animation with a strength that can fade in and out. start and stop set the flags, then
 * update advances the fades, updates the animation and returns true when the owner should drop the
 * layer. Both fades count on the shared mEaseTimer.
 */
#include "ZylEngine/Tools/AnimationLayer.h"

namespace ZylEngine::Tools {

AnimationLayer::AnimationLayer(Animation* animation, float blendStrength, AnimationBlendMode mode, bool easeIn,
                               bool easeOut, float easeLength, bool destroyWhenComplete)
    : mAnimation(animation), mBlendMode(mode), mBlendStrength(blendStrength), mEaseLength(easeLength),
      mEaseIn(easeIn), mEaseOut(easeOut), mDestroyWhenComplete(destroyWhenComplete)
{
}

void AnimationLayer::beginEaseOut()
{
    // A call during a running fade must not restart the timer, because update can ask for the fade
    // again on later frames.
    if (!mEasingOut) {
        mEasingOut = true;
        mEaseTimer = 0.0f;
    }
}

void AnimationLayer::start(bool skipEase)
{
    // Only an inactive layer is rewound, so calling start on a playing one doesn't make it jump
    // back.
    if (!mActive && mAnimation)
        mAnimation->resetTime();
    mActive = true;
    if (mEaseIn && !skipEase) {
        mEasingIn = true;
        mApplicationStrength = 0.0f;
        mEaseTimer = 0.0f;
    }
}

void AnimationLayer::stop(bool skipEase)
{
    if (mEaseOut && !skipEase)
        beginEaseOut();
    else
        mActive = false;
}

bool AnimationLayer::update(float timeStep)
{
    if (mEasingIn) {
        mEaseTimer += timeStep;
        // An ease length of 0 fails this test at once, so the strength goes to 1 without a
        // division by zero.
        if (mEaseLength > mEaseTimer) {
            mApplicationStrength = mEaseTimer / mEaseLength;
        } else {
            mApplicationStrength = 1.0f;
            mEasingIn = false;
        }
    }
    if (mEasingOut) {
        mEaseTimer += timeStep;
        if (mEaseLength > mEaseTimer) {
            mApplicationStrength = 1.0f - mEaseTimer / mEaseLength;
        } else {
            mApplicationStrength = 0.0f;
            mActive = false;
            mEasingOut = false;
            if (mDestroyWhenComplete)
                return true;
        }
    }
    if (mActive && mAnimation) {
        mAnimation->update(timeStep, getApplicationStrength(), mBlendMode);
        if (mDestroyWhenComplete && mAnimation->getCurrentTime() >= mAnimation->getEndTime())
            return true;
    } else if (!mActive && mDestroyWhenComplete) {
        return true;
    }
    // With an end time of 10 and an ease length of 0.5, the fade out starts at 9.5, which gives it
    // time to run before the end.
    if (mAnimation && !mAnimation->getLoop() &&
        mAnimation->getCurrentTime() + mEaseLength >= mAnimation->getEndTime()) {
        if (mEaseOut)
            beginEaseOut();
        else
            mActive = false;
    }
    return false;
}

void AnimationLayer::resetTargets()
{
    if (mAnimation)
        mAnimation->resetTargets();
}

} // namespace ZylEngine::Tools
