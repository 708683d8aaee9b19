/*
 * Keeps named animation layers and runs them by priority group. mLayers owns the layers while
 * mPriorities lists only their names, so both have to change together: update looks up each listed
 * name, and getAnimationLayer throws if it is missing.
 */
#include "ZylEngine/Tools/AnimationMixer.h"

#include "ZylEngine/Exception.h"
#include "ZylEngine/Tools/StringTools.h"

namespace ZylEngine::Tools {

void AnimationMixer::addAnimationLayer(const std::string& name, int priority, AnimationLayer* layer)
{
    mLayers[name] = layer;
    mPriorities[priority].push_back(name);
}

void AnimationMixer::removeAnimationLayer(const std::string& name)
{
    mLayers.erase(name);
    for (auto& entry : mPriorities)
        RemoveStringFromList(name, entry.second, true);
}

void AnimationMixer::clearAnimationLayers()
{
    mPriorities.clear();
    mLayers.clear();
}

bool AnimationMixer::getAnimationInProgress() const
{
    for (const auto& entry : mLayers)
        if (entry.second->getActive())
            return true;
    return false;
}

void AnimationMixer::stopAllAnimations(bool skipEase)
{
    for (auto& entry : mLayers) {
        AnimationLayer& layer = *entry.second;
        // The same choice as in AnimationLayer::stop, made for each layer.
        if (!layer.mEaseOut || skipEase)
            layer.mActive = false;
        else
            layer.beginEaseOut();
    }
}

AnimationLayer* AnimationMixer::getAnimationLayer(const std::string& name) const
{
    auto it = mLayers.find(name);
    if (it == mLayers.end())
        throw Exception("No animation layer named '" + name + "' exists in the animation mixer.");
    return it->second.get();
}

void AnimationMixer::update(float timeStep)
{
    // All targets are reset before any layer is applied. Doing this inside the loop below would
    // wipe out what an earlier layer had just written to a shared target.
    for (auto& entry : mLayers) {
        AnimationLayer& layer = *entry.second;
        if (layer.getActive() && layer.getAnimation())
            layer.resetTargets();
    }

    // Finished names are collected first because removeAnimationLayer edits the very lists being
    // walked here.
    std::vector<std::string> complete;
    for (auto& [priority, names] : mPriorities) {
        for (const std::string& name : names) {
            RefPointer<AnimationLayer> layer = getAnimationLayer(name);
            if (layer->update(timeStep))
                complete.push_back(name);
        }
    }
    for (const std::string& name : complete)
        removeAnimationLayer(name);
}

} // namespace ZylEngine::Tools
