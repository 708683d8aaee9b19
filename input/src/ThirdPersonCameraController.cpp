/*
 * Places a camera by a target point, height, yaw, pitch and distance, and eases it toward new
 * settings over time. Input methods and direction bits alter the desired values; tick moves the
 * current values toward them, builds a matrix from the current ones and hands it to the camera's
 * scene node. A call to rotateX, rotateY or zoom therefore has no visible effect until tick runs.
 */
#include "ZylInput/ThirdPersonCameraController.h"

#include "ZylEngine/Math/MathFunctions.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/SceneNode.h"

using ZylEngine::Math::Matrix;
using ZylEngine::Math::Quaternion;
using ZylEngine::Math::Vector3;
using ZylEngine::Math::clamp;
using ZylEngine::Math::gravitateValue;

namespace ZylInput {

namespace {
constexpr float kDegreesToRadians = 3.1415927f / 180.0f;
constexpr float kAngleRate = 0.15f;
constexpr float kDistanceRate = 0.1f;
} // namespace

// Desired and current values start out equal, so the first tick has nothing to ease. Height and
// distance are not checked against their limits here, so callers should pass them in range.
ThirdPersonCameraController::ThirdPersonCameraController(ZylGraphics::Camera* camera, const Vector3& target,
                                                         float moveSpeed, float rotateSpeed, float pitch, float yaw,
                                                         float height, float distance, float minHeight,
                                                         float maxHeight, float minDistance, float maxDistance,
                                                         const ZylEngine::Math::AABB& bounds,
                                                         bool horizontalMovement)
    : mPosition(target), mDesiredPosition(target), mMoveSpeed(moveSpeed), mRotateSpeed(rotateSpeed),
      mCurrentPitch(pitch), mDesiredPitch(pitch), mCurrentYaw(yaw), mDesiredYaw(yaw), mCurrentHeight(height),
      mDesiredHeight(height), mMinHeight(minHeight), mMaxHeight(maxHeight), mCurrentDistance(distance),
      mDesiredDistance(distance), mMinDistance(minDistance), mMaxDistance(maxDistance), mBounds(bounds),
      mHorizontalMovement(horizontalMovement), mCamera(camera)
{
}

ThirdPersonCameraController::~ThirdPersonCameraController() = default;

void ThirdPersonCameraController::setCamera(ZylGraphics::Camera* camera)
{
    mCamera = camera;
}

void ThirdPersonCameraController::rotateX(float degrees)
{
    mDesiredPitch = clamp(mDesiredPitch + degrees, -90.0f, 90.0f, 0.0f);
}

void ThirdPersonCameraController::rotateY(float degrees)
{
    mDesiredYaw += degrees;
}

void ThirdPersonCameraController::zoom(float amount)
{
    mDesiredDistance -= amount;
    if (mDesiredDistance < mMinDistance)
        mDesiredDistance = mMinDistance;
    // The negated test also catches NaN, which ends up as the maximum. With limits 2 and 10,
    // zoom(-3) from 9 gives 12, stored as 10.
    if (!(mDesiredDistance < mMaxDistance))
        mDesiredDistance = mMaxDistance;
}

Quaternion ThirdPersonCameraController::getRotation() const
{
    Quaternion q;
    // Pitch is left out on purpose of use: this rotation steers movement, so looking down does not
    // turn forward motion into the ground.
    q.setRotationY(mCurrentYaw * kDegreesToRadians);
    q.invert();
    return q;
}

bool ThirdPersonCameraController::tick(float seconds)
{
    bool moved = false;
    Vector3 direction(0.0f, 0.0f, 0.0f);
    if (mMoveDirections & MOVE_LEFT) { direction.x -= mMoveSpeed; moved = true; }
    if (mMoveDirections & MOVE_RIGHT) { direction.x += mMoveSpeed; moved = true; }
    // Up and down shift the desired height instead of direction, so they take no part in the
    // normalizing below.
    if (mMoveDirections & MOVE_UP) {
        mDesiredHeight = clamp(mDesiredHeight + mMoveSpeed * seconds, mMinHeight, mMaxHeight, 0.0f);
        moved = true;
    }
    if (mMoveDirections & MOVE_DOWN) {
        mDesiredHeight = clamp(mDesiredHeight - mMoveSpeed * seconds, mMinHeight, mMaxHeight, 0.0f);
        moved = true;
    }
    if (mMoveDirections & MOVE_FORWARD) { direction.z -= mMoveSpeed; moved = true; }
    if (mMoveDirections & MOVE_BACKWARD) { direction.z += mMoveSpeed; moved = true; }

    if (mRotateDirections & ROTATE_LEFT) mDesiredYaw -= mRotateSpeed;
    if (mRotateDirections & ROTATE_RIGHT) mDesiredYaw += mRotateSpeed;
    if (mRotateDirections & ROTATE_UP) mDesiredPitch -= mRotateSpeed;
    if (mRotateDirections & ROTATE_DOWN) mDesiredPitch += mRotateSpeed;
    // The rotation bits change pitch without going through rotateX, so the limit is applied again.
    mDesiredPitch = clamp(mDesiredPitch, -90.0f, 90.0f, 0.0f);

    mCurrentPitch = gravitateValue(mCurrentPitch, mDesiredPitch, seconds, kAngleRate);
    mCurrentYaw = gravitateValue(mCurrentYaw, mDesiredYaw, seconds, kAngleRate);
    // Both yaws shift by the same amount, which keeps the gap between them: current 365 and
    // desired 380 become 5 and 20. Shifting only the current one would make the camera swing a
    // full extra turn.
    while (mCurrentYaw < 0.0f) {
        mCurrentYaw += 360.0f;
        mDesiredYaw += 360.0f;
    }
    while (mCurrentYaw >= 360.0f) {
        mCurrentYaw -= 360.0f;
        mDesiredYaw -= 360.0f;
    }

    mCurrentDistance = gravitateValue(mCurrentDistance, mDesiredDistance, seconds, kDistanceRate);
    mCurrentHeight = gravitateValue(mCurrentHeight, mDesiredHeight, seconds, kDistanceRate);

    Vector3 r = getRotation().rotate(direction);
    if (mHorizontalMovement)
        r.y = 0.0f;
    r.normalize();
    const Vector3 candidate = mDesiredPosition + r * mMoveSpeed * seconds;
    // A step that leaves valid bounds is refused whole, with no sliding along the edge; invalid
    // bounds mean no limit. moved stays true even when the step is refused.
    if (!mBounds.isValid() || mBounds.pointInside(candidate))
        mDesiredPosition = candidate;

    mPosition.x = gravitateValue(mPosition.x, mDesiredPosition.x, seconds, kDistanceRate);
    mPosition.y = gravitateValue(mPosition.y, mDesiredPosition.y, seconds, kDistanceRate);
    mPosition.z = gravitateValue(mPosition.z, mDesiredPosition.z, seconds, kDistanceRate);

    // Each part is multiplied on from the left, so the finished product is distance * pitch * yaw
    // * height * position. Matrix products do not commute, so the order of these steps must stay.
    Matrix m(true);
    m.setPosition(mPosition);
    Matrix t(true);
    t.setPosition(Vector3(0.0f, mCurrentHeight, 0.0f));
    m = t * m;
    t.buildRotationY(mCurrentYaw * kDegreesToRadians);
    m = t * m;
    t.buildRotationX(mCurrentPitch * kDegreesToRadians);
    m = t * m;
    Matrix back(true);
    back.setPosition(Vector3(0.0f, 0.0f, mCurrentDistance));
    m = back * m;
    mMatrix = m;

    if (mCamera)
        if (ZylGraphics::SceneNode* node = mCamera->getOwner())
            node->setMatrix(mMatrix);
    return moved;
}

} // namespace ZylInput
