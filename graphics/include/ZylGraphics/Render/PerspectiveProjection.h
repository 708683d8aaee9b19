/*
 * A perspective version of the projection interface, adding no state of its own: the inherited
 * planes, aspect ratio and field of view are its whole configuration.
 */
#pragma once

#include "ZylGraphics/Render/Projection.h"

namespace ZylGraphics {

class PerspectiveProjection : public Projection {
public:
    // 0.78539812 radians is 45 degrees; the far plane defaults to 500000, not the base's 5000.
    explicit PerspectiveProjection(float zNear = 1.0f, float zFar = 500000.0f, float aspectRatio = 1.33333f,
                                   float fovY = 0.78539812f)
        : Projection(zNear, zFar, aspectRatio, fovY) {}

    void getProjectionMatrix(ZylEngine::Math::Matrix& out) const override;
    ZylEngine::Math::Ray castScreenRay(float screenWidth, float screenHeight, float x, float y,
                                       const ZylEngine::Math::Matrix& view) override;
    ZylEngine::Math::Vector3 project(const ZylEngine::Math::Vector3& viewPoint) override;
};

} // namespace ZylGraphics
