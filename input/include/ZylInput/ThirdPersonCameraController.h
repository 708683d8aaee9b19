/*
 * Keeps a current and a desired value for pitch, yaw, height, distance and position, with getters
 * for both sides, so a caller can compare them to see how far a glide still has to go. Direction
 * bits persist between ticks until they are cleared. Unlike SimpleCameraController, the class
 * declares no input actions and no frame listener: its owner has to translate input into calls on
 * the setters.
 */
#pragma once
// A camera orbiting a target point, steered by direction bits, rotations and zoom; every change
// sets a desired value and each tick glides the current values toward them. The owner ticks it.

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Math/AABB.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/Quaternion.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Tools/RefPointer.h"

namespace ZylGraphics {
class Camera;
}

namespace ZylInput {

class ThirdPersonCameraController : public ZylEngine::Base::RefCounted {
public:
    // The setters take plain ints, so the compiler won't notice a value from the wrong enum:
    // MOVE_FORWARD and ROTATE_UP are both 1. Keep move values to the move setters and rotate
    // values to the rotate setters.
    enum MoveDir { MOVE_FORWARD = 1, MOVE_BACKWARD = 2, MOVE_LEFT = 4, MOVE_RIGHT = 8, MOVE_UP = 16, MOVE_DOWN = 32 };
    enum RotateDir { ROTATE_UP = 1, ROTATE_DOWN = 2, ROTATE_LEFT = 4, ROTATE_RIGHT = 8 };

    // Ten floats stand in a row, pitch before yaw and height before distance, so swapped arguments
    // still compile. The distance limits, bounds and horizontalMovement have no setter and are
    // chosen here.
    explicit ThirdPersonCameraController(ZylGraphics::Camera* camera = nullptr,
                                         const ZylEngine::Math::Vector3& target = ZylEngine::Math::Vector3(0, 0, 0),
                                         float moveSpeed = 100.0f, float rotateSpeed = 0.5f, float pitch = 0.0f,
                                         float yaw = 0.0f, float height = 0.0f, float distance = 0.0f,
                                         float minHeight = 0.0f, float maxHeight = 100.0f, float minDistance = 0.0f,
                                         float maxDistance = 100.0f,
                                         const ZylEngine::Math::AABB& bounds = ZylEngine::Math::AABB(),
                                         bool horizontalMovement = false);
    ~ThirdPersonCameraController() override;

    void setCamera(ZylGraphics::Camera* camera);

    void setMoveDir(int bits) { mMoveDirections |= bits; }
    void clearMoveDir(int bits) { mMoveDirections &= ~bits; }
    void setRotateDir(int bits) { mRotateDirections |= bits; }
    void clearRotateDir(int bits) { mRotateDirections &= ~bits; }
    void stop() { mMoveDirections = 0; }
    void setMoveSpeed(float speed) { mMoveSpeed = speed; }
    void setRotateSpeed(float speed) { mRotateSpeed = speed; }

    void rotateX(float degrees);
    void rotateY(float degrees);
    void zoom(float amount);
    void setMinHeight(float height) { mMinHeight = height; }
    // Stores the limit without touching the heights: with a desired height of 80, setMaxHeight(50)
    // leaves getDesiredHeight at 80 on return.
    void setMaxHeight(float height) { mMaxHeight = height; }
    void setDesiredHeight(float height) { mDesiredHeight = height; }
    float getCurrentHeight() const { return mCurrentHeight; }
    float getCurrentDistance() const { return mCurrentDistance; }
    float getDesiredHeight() const { return mDesiredHeight; }
    float getDesiredDistance() const { return mDesiredDistance; }
    float getCurrentYaw() const { return mCurrentYaw; }
    float getDesiredYaw() const { return mDesiredYaw; }
    float getCurrentPitch() const { return mCurrentPitch; }
    float getDesiredPitch() const { return mDesiredPitch; }

    // Changes the current position alone; mDesiredPosition and mMatrix keep their values.
    void setPosition(const ZylEngine::Math::Vector3& position) { mPosition = position; }
    const ZylEngine::Math::Vector3& getPosition() const { return mPosition; }
    const ZylEngine::Math::Vector3& getDesiredPosition() const { return mDesiredPosition; }
    ZylEngine::Math::Quaternion getRotation() const;
    const ZylEngine::Math::Matrix& getMatrix() const { return mMatrix; }

    bool tick(float seconds);

private:
    ZylEngine::Math::Matrix mMatrix{true};
    ZylEngine::Math::Vector3 mPosition;
    ZylEngine::Math::Vector3 mDesiredPosition;
    int mMoveDirections = 0;
    int mRotateDirections = 0;
    float mMoveSpeed;
    float mRotateSpeed;
    // These members have no initializer of their own, so a constructor must give both halves of
    // every pair a value before tick reads them.
    float mCurrentPitch, mDesiredPitch;
    float mCurrentYaw, mDesiredYaw;
    float mCurrentHeight, mDesiredHeight;
    float mMinHeight, mMaxHeight;
    float mCurrentDistance, mDesiredDistance;
    float mMinDistance, mMaxDistance;
    ZylEngine::Math::AABB mBounds;
    bool mHorizontalMovement;
    // Holds a reference, so the camera lives at least as long as the controller keeps it set.
    ZylEngine::Tools::RefPointer<ZylGraphics::Camera> mCamera;
};

} // namespace ZylInput
