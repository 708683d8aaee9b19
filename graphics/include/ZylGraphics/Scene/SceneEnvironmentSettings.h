#pragma once

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Vector3.h"

namespace ZylGraphics {

/// The global light, fog, water and wind of a scene; a render stage hands them to the
/// renderer before drawing the scene.
class SceneEnvironmentSettings : public ZylEngine::Base::RefCounted {
public:
    SceneEnvironmentSettings() = default;
    SceneEnvironmentSettings(const SceneEnvironmentSettings&) = default;
    SceneEnvironmentSettings& operator=(const SceneEnvironmentSettings&) = default;

    ZylEngine::Math::Color globalLightAmbient{0.45f, 0.45f, 0.45f, 1.0f};
    ZylEngine::Math::Color globalLightDiffuse{0.7f, 0.7f, 0.7f, 1.0f};
    ZylEngine::Math::Vector3 globalLightDirection{0.7f, -0.7f, 0.0f};
    ZylEngine::Math::Color fogColor{0.7f, 0.7f, 0.7f, 1.0f};
    float fogDistance = 5000.0f;
    ZylEngine::Math::Color waterFogColor{0.0f, 0.0f, 1.0f, 1.0f};
    float waterFogDistance = 5000.0f;
    float waterHeight = 0.0f;
    float wind = 0.8f;
    /// Kept with the settings; not read by the renderer.
    ZylEngine::Math::Vector3 direction{1.0f, 0.0f, 0.0f};
};

} // namespace ZylGraphics
