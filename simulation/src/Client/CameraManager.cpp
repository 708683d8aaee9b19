/*
 * Drives one graphics camera from a set of named logical cameras. A logical camera supplies
 * position, orientation and field of view; once per frame the manager updates the active one and
 * copies its result to the scene node and the projection. Cameras are referred to by name, and a
 * non-empty mPreviousCamera means that a transition is running, during which the poses of both
 * cameras are blended. In the third-person camera, input changes target values and onUpdate moves
 * the real values towards them.
 */
#include "Serkala/Client/CameraManager.h"

#include <cmath>

#include "Serkala/ClientSimulationScene.h"
#include "Serkala/SimulationObjectInstance.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/XMLParserCallback.h"
#include "ZylEngine/Math/MathFunctions.h"
#include "ZylEngine/Platform/Timer.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylGraphics/Render/Projection.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Scene/Scene.h"

namespace Serkala {

using ZylEngine::Math::Quaternion;
using ZylEngine::Math::Vector3;

namespace {

void logCamera(const std::string& message) { ZylEngine::IO::logXMLMessage(message); }

} // namespace

// In radians, as the manager hands the result straight to the projection.
float SimulationCamera::getFovY() const { return ZylEngine::Math::degToRad(45.0f); }

Quaternion FreeSimulationCamera::getOrientation() const
{
    Quaternion q;
    // mRotY fills the x component and mRotX the y component; swapping them to match the names
    // would exchange the two turns. Both are kept in degrees.
    q.setRotation(Vector3(ZylEngine::Math::degToRad(mRotY), ZylEngine::Math::degToRad(mRotX), 0.0f));
    return q;
}

// The targets start equal to the current values, so the camera rests until input or a setter moves
// a target. The limits are not applied to the start values.
ThirdPersonSimulationCamera::ThirdPersonSimulationCamera(float rotateSpeed, float pitch, float yaw, float height,
                                                         float distance, float minHeight, float maxHeight,
                                                         float minDistance, float maxDistance)
    : mRotateSpeed(rotateSpeed), mPitch(pitch), mPitchTarget(pitch), mYaw(yaw), mYawTarget(yaw), mHeight(height),
      mDesiredHeight(height), mMinHeight(minHeight), mMaxHeight(maxHeight), mDistance(distance),
      mDesiredDistance(distance), mMinDistance(minDistance), mMaxDistance(maxDistance)
{
}

void ThirdPersonSimulationCamera::setSimulationObject(SimulationObjectInstance* instance)
{
    // Null is accepted: getPosition then leaves its output as it was.
    mSimulationObject = instance;
}

void ThirdPersonSimulationCamera::setRotateButtonStatus(bool pitchDecrease, bool pitchIncrease, bool yawDecrease,
                                                        bool yawIncrease)
{
    // These are held states, not single steps: onUpdate applies them on each call until they are
    // set again. It reads them by these indices, so the order must stay the same in both places.
    mRotateButtonStatus[0] = pitchDecrease;
    mRotateButtonStatus[1] = pitchIncrease;
    mRotateButtonStatus[2] = yawDecrease;
    mRotateButtonStatus[3] = yawIncrease;
}

void ThirdPersonSimulationCamera::rotateX(float degrees)
{
    // Moves just the target; onUpdate brings the pitch after it. A target of 80 turned by 20 stops
    // at 90.
    mPitchTarget = ZylEngine::Math::clamp(mPitchTarget + degrees, -90.0f, 90.0f, 0.0f);
}

void ThirdPersonSimulationCamera::zoom(float amount)
{
    // A positive amount brings the camera closer: a wanted distance of 10 and an amount of 3 give
    // 7, as long as that lies within the limits.
    mDesiredDistance = std::min(std::max(mDesiredDistance - amount, mMinDistance), mMaxDistance);
}

void ThirdPersonSimulationCamera::onUpdate(float delta)
{
    // Opposite buttons held together cancel out, because each adds its step with its own sign.
    float yawStep = 0.0f;
    float pitchStep = 0.0f;
    if (mRotateButtonStatus[2])
        yawStep -= mRotateSpeed;
    if (mRotateButtonStatus[3])
        yawStep += mRotateSpeed;
    if (mRotateButtonStatus[0])
        pitchStep -= mRotateSpeed;
    if (mRotateButtonStatus[1])
        pitchStep += mRotateSpeed;
    mYawTarget += yawStep;
    mPitchTarget = ZylEngine::Math::clamp(mPitchTarget + pitchStep, -90.0f, 90.0f, 0.0f);

    // The angles are eased before the wrap below, so that the wrap sees this frame's yaw.
    mPitch = ZylEngine::Math::gravitateValue(mPitch, mPitchTarget, delta, 0.05f);
    mYaw = ZylEngine::Math::gravitateValue(mYaw, mYawTarget, delta, 0.05f);

    // Mended: the yaw was wrapped by adding or taking 360 in a loop, which ran for as many
    // rounds as the yaw had turns (without end for a huge or non-finite yaw); the remainder
    // wraps it at once and moves the wanted yaw with it.
    if (std::isfinite(mYaw) && (mYaw < 0.0f || mYaw >= 360.0f)) {
        // fmod keeps the sign of its input: 750 gives 30 at once, while -30 stays -30 and needs
        // the 360 added below to become 330.
        float wrapped = std::fmod(mYaw, 360.0f);
        if (wrapped < 0.0f)
            wrapped += 360.0f;
        // A tiny negative remainder plus 360 can round to exactly 360 as a float, which lies
        // outside the range and means the same as 0.
        if (wrapped >= 360.0f)
            wrapped = 0.0f;
        // Shifting the target by the same amount keeps the rest of the turn: yaw 370 with target
        // 380 becomes 10 with target 20. Without it the camera would spin a full round.
        mYawTarget += wrapped - mYaw;
        mYaw = wrapped;
    } else if (!std::isfinite(mYaw)) {
        // A non-finite yaw has no remainder to wrap to, so yaw and target both restart at 0.
        mYaw = 0.0f;
        mYawTarget = 0.0f;
    }

    mDistance = ZylEngine::Math::gravitateValue(mDistance, mDesiredDistance, delta, 0.1f);
    mHeight = ZylEngine::Math::gravitateValue(mHeight, mDesiredHeight, delta, 0.1f);
}

Quaternion ThirdPersonSimulationCamera::getOrientation() const
{
    Quaternion q;
    q.setRotation(Vector3(ZylEngine::Math::degToRad(mPitch), ZylEngine::Math::degToRad(mYaw), 0.0f));
    return q;
}

void ThirdPersonSimulationCamera::getPosition(SimulationPosition& out) const
{
    // Without an object the caller's position is left untouched.
    if (!mSimulationObject)
        return;
    // The whole position is copied first, so that the scene id stays that of the object and just
    // the vector is changed.
    out = mSimulationObject->getPosition();
    // The offset is turned with the camera and the height is added afterwards, so height stays
    // vertical at any pitch. With pitch and yaw 0, distance 5 and height 2, the camera stands at
    // (0, 2, 5) from the object.
    Vector3 v = getOrientation().rotate(Vector3(0.0f, 0.0f, mDistance));
    v.y += mHeight;
    out.setPosition(out.getPosition() + v);
}

// Manager

CameraManager::CameraManager(ClientSimulationScene& scene)
    : mSimulationScene(scene), mTransitionStart(ZylEngine::Platform::Timer::getTime())
{
    mSceneCamera = new ZylGraphics::Camera();
    if (ZylGraphics::Projection* projection = mSceneCamera->getProjection()) {
        if (ZylGraphics::Renderer* renderer = ZylGraphics::Renderer::Get())
            setAspectFromSize(float(renderer->getDisplayMode().width), float(renderer->getDisplayMode().height));
        else
            setAspectFromSize(4.0f, 3.0f);
        projection->setZNear(0.05f);
        projection->setZFar(32000.0f);
    }

    ZylGraphics::Scene* graphics = scene.getGraphicsScene();
    // Without a graphics scene the node is still made but belongs to no scene, so that update can
    // write to it without a check.
    mCameraSceneNode = graphics ? graphics->createSceneNode() : new ZylGraphics::SceneNode();
    mCameraSceneNode->addRenderable(mSceneCamera.get());
    // This position and the quarter turn below hold until a camera is made active.
    mCameraSceneNode->setPosition(Vector3(0.0f, 100.0f, 0.0f));
    Quaternion turn;
    turn.setRotationY(1.5707964f);
    mCameraSceneNode->setOrientation(turn);
    if (graphics)
        graphics->addSceneNode(mCameraSceneNode.get());

    // Neither camera is active yet; update leaves the node alone until a name is set.
    mCameras["free"] = new FreeSimulationCamera();
    mCameras["thirdperson"] = new ThirdPersonSimulationCamera();

    // Mended: the aspect ratio was taken once at start; it follows the window.
    if (auto* core = ZylEngine::Core::GetPointer())
        if (auto* messages =
                dynamic_cast<ZylEngine::Services::MessageService*>(core->findService("MessageService")))
            messages->addListener("Window.OnResized",
                                  new ZylEngine::Base::MemberFunctionMessageListener<CameraManager>(
                                      this, &CameraManager::onWindowResized));
}

// The base is default-constructed, so the original's reference count is not taken over. No resize
// listener is added for the copy.
CameraManager::CameraManager(const CameraManager& other)
    : ZylEngine::Base::RefCounted(), mSimulationScene(other.mSimulationScene), mSceneCamera(other.mSceneCamera),
      mCameraSceneNode(other.mCameraSceneNode), mCameras(other.mCameras), mActiveCamera(other.mActiveCamera),
      mPreviousCamera(other.mPreviousCamera), mTransitionStart(other.mTransitionStart),
      mTransitionTime(other.mTransitionTime)
{
}

CameraManager::~CameraManager()
{
    // The core and the service are looked up again instead of being kept, since either may be gone
    // by the time the manager is destroyed.
    if (auto* core = ZylEngine::Core::GetPointer())
        if (auto* messages =
                dynamic_cast<ZylEngine::Services::MessageService*>(core->findService("MessageService")))
            messages->removeListener("Window.OnResized", static_cast<void*>(this));
}

// The sizes are tested as !(x > 0), so NaN counts as unusable along with zero and negative
// numbers.
void CameraManager::setAspectFromSize(float width, float height)
{
    ZylGraphics::Projection* projection = mSceneCamera ? mSceneCamera->getProjection() : nullptr;
    if (!projection)
        return;
    // Mended: a zero height divided by zero; such a window keeps the 4:3 of a standard screen.
    if (!(height > 0.0f) || !(width > 0.0f) || !std::isfinite(width / height))
        projection->setAspectRatio(4.0f / 3.0f);
    else
        projection->setAspectRatio(width / height);
}

void CameraManager::onWindowResized(const std::string&, const ZylEngine::Tools::ValueMap& values)
{
    const ZylEngine::Tools::Variant zero(0);
    // A size that is missing or cannot be converted stays 0, which setAspectFromSize answers with
    // 4:3. No exception reaches the sender of the message.
    float width = 0.0f, height = 0.0f;
    try {
        width = ZylEngine::Tools::getValueFromMap(values, "width", zero).getAsFloat();
        height = ZylEngine::Tools::getValueFromMap(values, "height", zero).getAsFloat();
    } catch (...) {
    }
    setAspectFromSize(width, height);
}

// A camera added under a name in use replaces the old one. If that name is active, the next update
// follows the new camera, as the manager keeps names and not pointers.
void CameraManager::addCamera(const std::string& name, SimulationCamera* camera) { mCameras[name] = camera; }

// The active camera may be removed too; the next onUpdate finds the name missing and clears it.
void CameraManager::removeCamera(const std::string& name) { mCameras.erase(name); }

SimulationCamera* CameraManager::getCamera(const std::string& name) const
{
    auto it = mCameras.find(name);
    // A null entry counts as missing. The returned pointer is borrowed from the map.
    if (it == mCameras.end() || !it->second)
        throw ZylEngine::Exception("CameraManager - there is no camera named \"" + name + "\".");
    return it->second.get();
}

void CameraManager::setActiveCamera(const std::string& name)
{
    // Called for its exception alone, so that an unknown name leaves the active camera as it was.
    // A running transition goes on, now towards the new camera.
    getCamera(name);
    mActiveCamera = name;
}

void CameraManager::transitionToCamera(const std::string& name, float seconds)
{
    getCamera(name);
    // With no active camera this stays empty, so there is nothing to blend from and the new camera
    // takes over at once.
    mPreviousCamera = mActiveCamera;
    mActiveCamera = name;
    mTransitionTime = seconds;
    mTransitionStart = ZylEngine::Platform::Timer::getTime();
}

void CameraManager::onUpdate(float delta)
{
    // Mended: a camera removed while active made the frame hook throw every frame; the manager
    // drops the missing name, says so, and goes on.
    try {
        update(delta);
    } catch (const ZylEngine::Exception& error) {
        logCamera(error.getMessage() + " The camera manager stops following it.");
        // A missing previous camera just ends the transition; the active one is followed from the
        // next frame on.
        if (!mPreviousCamera.empty() && !mCameras.count(mPreviousCamera))
            mPreviousCamera.clear();
        if (!mActiveCamera.empty() && !mCameras.count(mActiveCamera)) {
            mActiveCamera.clear();
            // Without an active camera there is nothing to blend towards, so a transition ends as
            // well.
            mPreviousCamera.clear();
        }
    }
}

void CameraManager::update(float delta)
{
    ZylGraphics::Projection* projection = mSceneCamera->getProjection();
    if (!mPreviousCamera.empty()) {
        const double elapsed = ZylEngine::Platform::Timer::getTime() - mTransitionStart;
        // The share of the transition that has passed: 0.5 of 2 seconds gives 0.25. A time of zero
        // or less gives 1, which finishes in this frame and avoids the division.
        const float t = mTransitionTime > 0.0f ? ZylEngine::Math::saturate(float(elapsed / mTransitionTime)) : 1.0f;
        SimulationCamera* previous = getCamera(mPreviousCamera);
        SimulationCamera* active = getCamera(mActiveCamera);
        // Just the active camera is stepped; the previous one keeps the angles and distances it
        // had.
        active->onUpdate(delta);
        SimulationPosition from, to;
        previous->getPosition(from);
        active->getPosition(to);
        Quaternion orientation;
        orientation.lerp(previous->getOrientation(), active->getOrientation(), t);
        // The last frame takes the exact orientation instead of the interpolated one, so nothing
        // jumps when the blend ends.
        if (t >= 1.0f)
            orientation = active->getOrientation();
        const float fov = previous->getFovY() + (active->getFovY() - previous->getFovY()) * t;

        // Both positions in world coordinates, blended, and paged again for the node.
        double ax = 0, ay = 0, az = 0, bx = 0, by = 0, bz = 0;
        // Vectors of different pages do not share an origin, so they cannot be blended directly;
        // doubles keep precision far from the origin.
        from.getPagedPositionDouble(TransitionPageSize, float(TransitionChildPages), ax, ay, az);
        to.getPagedPositionDouble(TransitionPageSize, float(TransitionChildPages), bx, by, bz);
        SimulationPosition blended;
        // For example, ax 100, bx 300 and t 0.25 give 150.
        blended.setPagedPositionDouble(TransitionPageSize, TransitionChildPages, 0, ax + (bx - ax) * t,
                                       ay + (by - ay) * t, az + (bz - az) * t);
        mCameraSceneNode->setPosition(blended.getPosition());
        mCameraSceneNode->setOrientation(orientation);
        if (projection)
            projection->setFovY(fov);
        // From the next frame on, the active camera is followed directly.
        if (t >= 1.0f)
            mPreviousCamera.clear();
        return;
    }
    if (mActiveCamera.empty())
        return;
    SimulationCamera* camera = getCamera(mActiveCamera);
    // Stepped before it is read, so that this frame shows the new state.
    camera->onUpdate(delta);
    SimulationPosition position;
    camera->getPosition(position);
    mCameraSceneNode->setPosition(position.getPosition());
    mCameraSceneNode->setOrientation(camera->getOrientation());
    if (projection)
        projection->setFovY(camera->getFovY());
}

} // namespace Serkala
