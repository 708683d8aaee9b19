#pragma once

#include <map>
#include <string>
#include <vector>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Tools/AnimationLayer.h"
#include "ZylEngine/Tools/RefPointer.h"

namespace ZylEngine::Tools {

/// Named animation layers in priority groups. Each update returns the targets of the active
/// layers to their defaults, then applies the layers in ascending priority.
class AnimationMixer : public Base::RefCounted {
public:
    using LayerMap = std::map<std::string, RefPointer<AnimationLayer>>;

    AnimationMixer() = default;
    AnimationMixer(const AnimationMixer& other) = default;
    AnimationMixer& operator=(const AnimationMixer& other) = default;
    ~AnimationMixer() override = default;

    /// Stores layer under name (replacing a layer of that name) and lists the name under the
    /// priority; a name added twice is listed, and updated, twice.
    void addAnimationLayer(const std::string& name, int priority, AnimationLayer* layer);
    /// Removes the layer and every listing of its name.
    void removeAnimationLayer(const std::string& name);
    /// Throws std::out_of_range for an absent name.
    AnimationLayer* getAnimationLayer(const std::string& name) const;
    void clearAnimationLayers();
    LayerMap& getAnimationLayerMap() { return mLayers; }
    const LayerMap& getAnimationLayerMapConst() const { return mLayers; }
    int getAnimationLayerCount() const { return static_cast<int>(mLayers.size()); }

    /// True when any layer is active.
    bool getAnimationInProgress() const;
    void stopAllAnimations(bool skipEase = false);
    /// Resets the targets of active layers, updates the layers by priority and removes the
    /// layers that report completion. A listed name without a layer throws std::out_of_range.
    void update(float timeStep);

private:
    std::map<int, std::vector<std::string>> mPriorities;
    LayerMap mLayers;
};

} // namespace ZylEngine::Tools
