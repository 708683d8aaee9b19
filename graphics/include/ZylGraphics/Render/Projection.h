#pragma once

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/Ray.h"
#include "ZylEngine/Math/Vector3.h"

namespace ZylGraphics {

/// Turns view space into clip space. For a perspective projection fov y is the vertical field
/// of view in radians; for an orthographic one it is half the visible height.
class Projection : public ZylEngine::Base::RefCounted {
public:
    explicit Projection(float zNear = 1.0f, float zFar = 5000.0f, float aspectRatio = 1.33333f,
                        float fovY = 0.78539812f)
        : mAspectRatio(aspectRatio), mZNear(zNear), mZFar(zFar), mFovY(fovY) {}
    Projection(const Projection& o)
        : ZylEngine::Base::RefCounted(), mAspectRatio(o.mAspectRatio), mZNear(o.mZNear), mZFar(o.mZFar),
          mFovY(o.mFovY) {}
    Projection& operator=(const Projection& o)
    {
        mAspectRatio = o.mAspectRatio;
        mZNear = o.mZNear;
        mZFar = o.mZFar;
        mFovY = o.mFovY;
        return *this;
    }
    ~Projection() override = default;

    virtual void getProjectionMatrix(ZylEngine::Math::Matrix& out) const = 0;
    /// A picking ray through the screen position; (0, 0) is the top-left corner.
    virtual ZylEngine::Math::Ray castScreenRay(float screenWidth, float screenHeight, float x, float y,
                                               const ZylEngine::Math::Matrix& view) = 0;
    virtual ZylEngine::Math::Vector3 project(const ZylEngine::Math::Vector3& viewPoint) = 0;

    virtual void setZNear(float v) { mZNear = v; }
    virtual float getZNear() const { return mZNear; }
    virtual void setZFar(float v) { mZFar = v; }
    virtual float getZFar() const { return mZFar; }
    virtual void setAspectRatio(float v) { mAspectRatio = v; }
    virtual float getAspectRatio() const { return mAspectRatio; }
    virtual void setFovY(float v) { mFovY = v; }
    virtual float getFovY() const { return mFovY; }

protected:
    /// Whether the active renderer asks for right-handed matrices (true without a renderer).
    static bool useRightHanded();

    float mAspectRatio;
    float mZNear;
    float mZFar;
    float mFovY;
};

} // namespace ZylGraphics
