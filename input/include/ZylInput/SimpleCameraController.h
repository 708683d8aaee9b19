/*
 * Steers a camera from state that outlasts the input event behind it: a direction bit stays set
 * until it is cleared, and tick takes the elapsed time for the step. The private handlers have the
 * signature InputAction accepts for member functions, so the InputManager can drive them, while
 * the public setters change the same bits from code. Position, yaw, pitch and matrix live in the
 * controller and can be read with no camera set.
 */
#pragma once
// Free-flying camera: fifteen input actions under a prefix, optional default bindings, and a
// step of movement on every "Application.OnFrame".

#include <string>

#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/Quaternion.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylEngine/Tools/Variant.h"

namespace ZylGraphics {
class Camera;
}

namespace ZylInput {

class SimpleCameraController : public ZylEngine::Base::RefCounted {
public:
    // Powers of two, so directions combine in one int: MOVE_FORWARD | MOVE_LEFT is 5, and clearing
    // MOVE_LEFT leaves 1.
    enum MoveDir { MOVE_FORWARD = 1, MOVE_BACKWARD = 2, MOVE_LEFT = 4, MOVE_RIGHT = 8, MOVE_UP = 16, MOVE_DOWN = 32 };
    enum RotateDir { ROTATE_UP = 1, ROTATE_DOWN = 2, ROTATE_LEFT = 4, ROTATE_RIGHT = 8 };

    explicit SimpleCameraController(ZylGraphics::Camera* camera = nullptr);
    ~SimpleCameraController() override;

    void setCamera(ZylGraphics::Camera* camera);
    ZylGraphics::Camera* getCamera() const { return mCamera; }

    void setMoveDir(int bits) { mMoveDirections |= bits; }
    void clearMoveDir(int bits) { mMoveDirections &= ~bits; }
    void setRotateDir(int bits) { mRotateDirections |= bits; }
    void clearRotateDir(int bits) { mRotateDirections &= ~bits; }
    // Drops the move bits alone; rotate bits stay set until clearRotateDir.
    void stop() { mMoveDirections = 0; }

    // Stores the vector and nothing else: mMatrix is not rebuilt here.
    void setPosition(const ZylEngine::Math::Vector3& position) { mPosition = position; }
    const ZylEngine::Math::Vector3& getPosition() const { return mPosition; }
    void setMoveSpeed(float speed) { mMoveSpeed = speed; }
    void setRotateSpeed(float speed) { mRotateSpeed = speed; }
    const ZylEngine::Math::Matrix& getMatrix() const { return mMatrix; }
    float getYaw() const { return mYaw; }
    float getPitch() const { return mPitch; }

    void rotate(float yawDegrees, float pitchDegrees);
    void move(const ZylEngine::Math::Vector3& delta, bool relative);
    ZylEngine::Math::Quaternion getRotation() const;
    /// One step of movement; true when any move bit was set.
    bool tick(float seconds);

    void registerActions(const std::string& prefix);
    // Bindings find their action by exact name, so pass the prefix given to registerActions. The
    // manager skips a binding while its action's group is disabled, which is also the state of a
    // group nobody has switched on.
    void bindDefaultSignals(const std::string& prefix);

private:
    void onFrame(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void limitPitch();
    // Takes the mask by reference, so one helper can serve both move and rotate bits.
    void setBit(int& bits, int bit, const ZylEngine::Tools::Variant& value);

    // Values arrive as the manager delivers them: a Float of 2.0 through a binding with scale 0.5
    // and invert comes in as -1.0, and a kind other than Float or Vector3 comes in as None.
    void onRotateButton(const ZylEngine::Tools::Variant& value);
    void onPanButton(const ZylEngine::Tools::Variant& value);
    void onMouseAxisX(const ZylEngine::Tools::Variant& value);
    void onMouseAxisY(const ZylEngine::Tools::Variant& value);
    void onMouseAxisZ(const ZylEngine::Tools::Variant& value);
    void onRotateLeft(const ZylEngine::Tools::Variant& value);
    void onRotateRight(const ZylEngine::Tools::Variant& value);
    void onRotateUp(const ZylEngine::Tools::Variant& value);
    void onRotateDown(const ZylEngine::Tools::Variant& value);
    void onForward(const ZylEngine::Tools::Variant& value);
    void onBackward(const ZylEngine::Tools::Variant& value);
    void onLeft(const ZylEngine::Tools::Variant& value);
    void onRight(const ZylEngine::Tools::Variant& value);
    void onUp(const ZylEngine::Tools::Variant& value);
    void onDown(const ZylEngine::Tools::Variant& value);

    ZylEngine::Tools::RefPointer<ZylGraphics::Camera> mCamera;
    ZylEngine::Tools::RefPointer<ZylEngine::Base::MessageListener2> mFrameListener;
    ZylEngine::Math::Matrix mMatrix{true};
    ZylEngine::Math::Vector3 mPosition{0.0f, 0.0f, 0.0f};
    int mMoveDirections = 0;
    int mRotateDirections = 0;
    float mMoveSpeed = 1500.0f;
    float mRotateSpeed = 0.5f;
    float mYaw = 0.0f;
    float mPitch = 0.0f;
    bool mPanning = false;
    bool mRotating = false;
};

} // namespace ZylInput
