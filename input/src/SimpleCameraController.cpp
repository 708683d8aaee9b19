/*
 * Steers a camera from input actions and frame messages. Button handlers set or clear direction
 * bits, which stay set until a low value arrives; each frame message runs tick, which turns the
 * bits into yaw, pitch and a position step and applies them to the camera's scene node. Mouse axis
 * handlers change the stored angles or position directly. registerActions creates the actions and
 * bindDefaultSignals ties device signals to the same names, so both need the same prefix. Angles
 * are held in degrees and become radians only when a quaternion is built.
 */
#include "ZylInput/SimpleCameraController.h"

#include "ZylEngine/Core.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/SceneNode.h"
#include "ZylInput/InputManager.h"

using ZylEngine::Math::Quaternion;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::Variant;

namespace ZylInput {

namespace {

constexpr float kDegreesToRadians = 3.1415927f / 180.0f;

ZylEngine::Services::MessageService& messageService()
{
    // The result is dereferenced at once, so the service must be registered before a controller is
    // constructed.
    return *static_cast<ZylEngine::Services::MessageService*>(ZylEngine::Core::Get().getService("MessageService"));
}

InputManager& inputManager()
{
    return *static_cast<InputManager*>(ZylEngine::Core::Get().getService("InputManager"));
}

} // namespace

SimpleCameraController::SimpleCameraController(ZylGraphics::Camera* camera) : mCamera(camera)
{
    // The listener is kept in a member because the destructor must hand the same object to
    // removeListener.
    mFrameListener = new ZylEngine::Base::MemberFunctionMessageListener<SimpleCameraController>(
        this, &SimpleCameraController::onFrame);
    messageService().addListener("Application.OnFrame", mFrameListener);
}

SimpleCameraController::~SimpleCameraController()
{
    // The core or the message service may already be gone at shutdown, so both are tested for null
    // here instead of going through messageService(). The listener points back to this controller,
    // so it has to be removed before the object dies.
    if (ZylEngine::Core* core = ZylEngine::Core::GetPointer())
        if (auto* messages = static_cast<ZylEngine::Services::MessageService*>(core->findService("MessageService")))
            messages->removeListener("Application.OnFrame", mFrameListener);
    mFrameListener.release();
    mCamera.release();
}

void SimpleCameraController::setCamera(ZylGraphics::Camera* camera)
{
    mCamera = camera;
}

void SimpleCameraController::limitPitch()
{
    // Keeps the view from tipping past straight up or down: pitch 80 plus a rotation of 25 gives
    // 105, stored as 90. Yaw has no such limit.
    if (mPitch < -90.0f)
        mPitch = -90.0f;
    if (mPitch > 90.0f)
        mPitch = 90.0f;
}

void SimpleCameraController::rotate(float yawDegrees, float pitchDegrees)
{
    mYaw += yawDegrees;
    mPitch += pitchDegrees;
    limitPitch();
}

void SimpleCameraController::move(const Vector3& delta, bool relative)
{
    // A relative delta is first turned by the present view rotation; otherwise it is added as it
    // stands.
    mPosition += relative ? getRotation().rotate(delta) : delta;
}

Quaternion SimpleCameraController::getRotation() const
{
    Quaternion q;
    // Pitch goes in as the X angle and yaw as the Y angle, with Z fixed at zero so there is no
    // roll. A yaw of 90 becomes about 1.5708.
    q.setRotation(Vector3(mPitch * kDegreesToRadians, mYaw * kDegreesToRadians, 0.0f));
    return q;
}

bool SimpleCameraController::tick(float seconds)
{
    bool moved = false;
    Vector3 direction(0.0f, 0.0f, 0.0f);
    // Opposite keys cancel in direction but still set moved, so the return value says that a
    // movement key is held, not that the position changed.
    if (mMoveDirections & MOVE_LEFT) { direction.x -= mMoveSpeed; moved = true; }
    if (mMoveDirections & MOVE_RIGHT) { direction.x += mMoveSpeed; moved = true; }
    if (mMoveDirections & MOVE_UP) { direction.y += mMoveSpeed; moved = true; }
    if (mMoveDirections & MOVE_DOWN) { direction.y -= mMoveSpeed; moved = true; }
    if (mMoveDirections & MOVE_FORWARD) { direction.z -= mMoveSpeed; moved = true; }
    if (mMoveDirections & MOVE_BACKWARD) { direction.z += mMoveSpeed; moved = true; }
    // Only the heading is wanted here, as the speed is applied again below. At speed 5, forward
    // plus right gives (5, 0, -5), then about (0.707, 0, -0.707), so a 0.1 second frame covers 0.5
    // units, the same as with one key.
    direction.normalize();

    if (mRotateDirections & ROTATE_LEFT) mYaw -= mRotateSpeed;
    if (mRotateDirections & ROTATE_RIGHT) mYaw += mRotateSpeed;
    if (mRotateDirections & ROTATE_UP) mPitch -= mRotateSpeed;
    if (mRotateDirections & ROTATE_DOWN) mPitch += mRotateSpeed;
    limitPitch();

    // Read after the rotation bits and the pitch limit, so the step follows this frame's new
    // heading.
    const Quaternion q = getRotation();
    const Vector3 delta = q.rotate(direction * mMoveSpeed * seconds);
    mPosition += delta;

    if (mCamera) {
        mCamera->getScene(); // throws when the camera hangs on no scene node
        if (ZylGraphics::SceneNode* node = mCamera->getOwner()) {
            node->translate(delta);
            node->setOrientation(q);
        }
    }
    return moved;
}

void SimpleCameraController::onFrame(const std::string& name, const ZylEngine::Tools::ValueMap& values)
{
    // A frame message without "delta" counts as a step of 0.1.
    const float seconds = ZylEngine::Tools::getValueFromMap(values, "delta", Variant(0.1)).getAsFloat();
    tick(seconds);
}

void SimpleCameraController::setBit(int& bits, int bit, const Variant& value)
{
    // Exactly 0.5 counts as released. Only the given bit changes, so other directions held at the
    // same time survive.
    if (value.getAsFloat() > 0.5f)
        bits |= bit;
    else
        bits &= ~bit;
}

void SimpleCameraController::onRotateButton(const Variant& value) { mRotating = value.getAsFloat() > 0.5f; }
void SimpleCameraController::onPanButton(const Variant& value) { mPanning = value.getAsFloat() > 0.5f; }

void SimpleCameraController::onMouseAxisX(const Variant& value)
{
    const float v = value.getAsFloat();
    // Rotation wins when both buttons are held, and with neither the value is dropped. While
    // rotating, a value of 2 takes yaw from 30 to 28.
    if (mRotating) {
        mYaw -= v;
        limitPitch();
    } else if (mPanning) {
        mPosition += getRotation().rotate(Vector3(-v, 0.0f, 0.0f));
    }
}

void SimpleCameraController::onMouseAxisY(const Variant& value)
{
    const float v = value.getAsFloat();
    if (mRotating) {
        mPitch -= v;
        limitPitch();
    } else if (mPanning) {
        // Pans along the view's own Y axis with the sign kept, whereas the X handler negates its
        // value.
        mPosition += getRotation().rotate(Vector3(0.0f, v, 0.0f));
    }
}

void SimpleCameraController::onMouseAxisZ(const Variant& value)
{
    mPosition += getRotation().rotate(Vector3(0.0f, 0.0f, value.getAsFloat()));
}

void SimpleCameraController::onRotateLeft(const Variant& value) { setBit(mRotateDirections, ROTATE_LEFT, value); }
void SimpleCameraController::onRotateRight(const Variant& value) { setBit(mRotateDirections, ROTATE_RIGHT, value); }
void SimpleCameraController::onRotateUp(const Variant& value) { setBit(mRotateDirections, ROTATE_UP, value); }
void SimpleCameraController::onRotateDown(const Variant& value) { setBit(mRotateDirections, ROTATE_DOWN, value); }
void SimpleCameraController::onForward(const Variant& value) { setBit(mMoveDirections, MOVE_FORWARD, value); }
void SimpleCameraController::onBackward(const Variant& value) { setBit(mMoveDirections, MOVE_BACKWARD, value); }
void SimpleCameraController::onLeft(const Variant& value) { setBit(mMoveDirections, MOVE_LEFT, value); }
void SimpleCameraController::onRight(const Variant& value) { setBit(mMoveDirections, MOVE_RIGHT, value); }
void SimpleCameraController::onUp(const Variant& value) { setBit(mMoveDirections, MOVE_UP, value); }
void SimpleCameraController::onDown(const Variant& value) { setBit(mMoveDirections, MOVE_DOWN, value); }

void SimpleCameraController::registerActions(const std::string& prefix)
{
    using T = SimpleCameraController;
    struct Entry {
        const char* suffix;
        InputMessageType type;
        void (T::*handler)(const Variant&);
    };
    // The type must suit the handler: button handlers compare the value with 0.5, axis handlers
    // use it as a signed amount. With the prefix "Camera" the third entry becomes "Camera.Yaw".
    static const Entry entries[] = {
        {".Enable Rotate", InputMessageType::Button, &T::onRotateButton},
        {".Enable Pan", InputMessageType::Button, &T::onPanButton},
        {".Yaw", InputMessageType::Axis, &T::onMouseAxisX},
        {".Pitch", InputMessageType::Axis, &T::onMouseAxisY},
        {".Zoom", InputMessageType::Axis, &T::onMouseAxisZ},
        {".Rotate Left", InputMessageType::Button, &T::onRotateLeft},
        {".Rotate Right", InputMessageType::Button, &T::onRotateRight},
        {".Rotate Up", InputMessageType::Button, &T::onRotateUp},
        {".Rotate Down", InputMessageType::Button, &T::onRotateDown},
        {".Move Forward", InputMessageType::Button, &T::onForward},
        {".Move Backward", InputMessageType::Button, &T::onBackward},
        {".Move Left", InputMessageType::Button, &T::onLeft},
        {".Move Right", InputMessageType::Button, &T::onRight},
        {".Move Up", InputMessageType::Button, &T::onUp},
        {".Move Down", InputMessageType::Button, &T::onDown},
    };
    InputManager& manager = inputManager();
    for (const auto& entry : entries) {
        ZylEngine::Tools::RefPointer<InputAction> action(
            new InputAction(prefix + entry.suffix, entry.type, entry.handler, this));
        manager.addAction(action);
    }
}

void SimpleCameraController::bindDefaultSignals(const std::string& prefix)
{
    // Each row holds device, element and action suffix. The suffix must match one in
    // registerActions letter for letter, including spaces, or the binding names an action that was
    // not created there.
    static const char* const bindings[][3] = {
        {"Mouse", "Right Button", ".Enable Rotate"}, {"Mouse", "Center Button", ".Enable Pan"},
        {"Mouse", "X Axis", ".Yaw"},                 {"Mouse", "Y Axis", ".Pitch"},
        {"Mouse", "Z Axis", ".Zoom"},                {"Keyboard", "Left", ".Rotate Left"},
        {"Keyboard", "Right", ".Rotate Right"},      {"Keyboard", "Up", ".Rotate Up"},
        {"Keyboard", "Down", ".Rotate Down"},        {"Keyboard", "W", ".Move Forward"},
        {"Keyboard", "S", ".Move Backward"},         {"Keyboard", "A", ".Move Left"},
        {"Keyboard", "D", ".Move Right"},            {"Keyboard", "E", ".Move Up"},
        {"Keyboard", "C", ".Move Down"},
    };
    InputManager& manager = inputManager();
    for (const auto& binding : bindings)
        manager.setBinding(binding[0], binding[1], prefix + binding[2], 1.0f, false);
}

} // namespace ZylInput
