/*
 * Describes one light as plain values, which the renderer copies into its light list. Changing the
 * original after it was added therefore leaves the listed light as it was.
 */
#pragma once

#include <cstdint>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/Vector3.h"

namespace ZylGraphics {

enum LightType : int32_t {
    LightDirectional = 0,
    LightPoint = 1,
};

class LightParams : public ZylEngine::Base::RefCounted {
public:
    LightParams() = default;
    // The parameters end with range, flag but the fields are declared flag, range; the initialiser
    // list follows the fields, as members are initialised in declaration order.
    LightParams(LightType type, const ZylEngine::Math::Vector3& position, const ZylEngine::Math::Vector3& direction,
                const ZylEngine::Math::Color& diffuse, const ZylEngine::Math::Color& ambient, float range, bool flag)
        : type(type), position(position), direction(direction), diffuse(diffuse), ambient(ambient), flag(flag),
          range(range) {}

    /// Identity moved to the light's position, looking along its direction with +Y up.
    void buildViewMatrix(ZylEngine::Math::Matrix& out) const;

    LightType type = LightPoint;
    ZylEngine::Math::Vector3 position;
    ZylEngine::Math::Vector3 direction;
    ZylEngine::Math::Color diffuse;
    ZylEngine::Math::Color ambient;
    bool flag = false;
    float range = 1.0f;
};

} // namespace ZylGraphics
