#pragma once

#include <map>
#include <string>

#include "Serkala/SimulationPosition.h"
#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Math/Quaternion.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/SceneNode.h"

namespace Serkala {

class ClientSimulationScene;
class SimulationObjectInstance;

/// Computes where a scene camera should be and how it should look.
class SimulationCamera : public ZylEngine::Base::RefCounted {
public:
    ~SimulationCamera() override = default;
    virtual void getPosition(SimulationPosition& out) const = 0;
    virtual ZylEngine::Math::Quaternion getOrientation() const = 0;
    virtual void onUpdate(float delta) {}
    /// 45 degrees, in radians.
    float getFovY() const;
};

/// Placed and turned by its owner.
class FreeSimulationCamera : public SimulationCamera {
public:
    FreeSimulationCamera() = default;
    void getPosition(SimulationPosition& out) const override { out = mPosition; }
    /// mRotY about X, mRotX about Y.
    ZylEngine::Math::Quaternion getOrientation() const override;

    void setPosition(const SimulationPosition& position) { mPosition = position; }
    void setRotX(float degrees) { mRotX = degrees; }
    void setRotY(float degrees) { mRotY = degrees; }
    float getRotX() const { return mRotX; }
    float getRotY() const { return mRotY; }
    void adjustRotX(float degrees) { mRotX += degrees; }
    void adjustRotY(float degrees) { mRotY += degrees; }

private:
    SimulationPosition mPosition;
    float mRotX = 0.0f;
    float mRotY = 0.0f;
};

/// Follows a simulation object at a distance and height, with smoothed pitch, yaw, distance and height.
class ThirdPersonSimulationCamera : public SimulationCamera {
public:
    explicit ThirdPersonSimulationCamera(float rotateSpeed = 0.5f, float pitch = 0.0f, float yaw = 0.0f,
                                         float height = 1.5f, float distance = 4.0f, float minHeight = 0.0f,
                                         float maxHeight = 10.0f, float minDistance = 0.0f, float maxDistance = 100.0f);

    void getPosition(SimulationPosition& out) const override;
    ZylEngine::Math::Quaternion getOrientation() const override;
    void onUpdate(float delta) override;

    void setSimulationObject(SimulationObjectInstance* instance);
    void setRotateButtonStatus(bool pitchDecrease, bool pitchIncrease, bool yawDecrease, bool yawIncrease);
    void setRotateSpeed(float speed) { mRotateSpeed = speed; }
    void rotateX(float degrees);
    void rotateY(float degrees) { mYawTarget += degrees; }
    void zoom(float amount);
    void setMinHeight(float height) { mMinHeight = height; }
    void setMaxHeight(float height) { mMaxHeight = height; }
    void setDesiredHeight(float height) { mDesiredHeight = height; }
    void adjustDesiredHeight(float amount) { mDesiredHeight += amount; }

    float getPitch() const { return mPitch; }
    float getPitchTarget() const { return mPitchTarget; }
    float getYaw() const { return mYaw; }
    float getYawTarget() const { return mYawTarget; }
    float getDistance() const { return mDistance; }
    float getDesiredDistance() const { return mDesiredDistance; }
    float getHeight() const { return mHeight; }
    /// Sets current and wanted yaw (a seam for wrapping).
    void setYaw(float yaw, float target)
    {
        mYaw = yaw;
        mYawTarget = target;
    }

private:
    ZylEngine::Tools::RefPointer<SimulationObjectInstance> mSimulationObject;
    bool mRotateButtonStatus[4] = {false, false, false, false};
    float mRotateSpeed = 0.5f;
    float mPitch = 0.0f, mPitchTarget = 0.0f;
    float mYaw = 0.0f, mYawTarget = 0.0f;
    float mHeight = 1.5f, mDesiredHeight = 1.5f;
    float mMinHeight = 0.0f, mMaxHeight = 10.0f;
    float mDistance = 4.0f, mDesiredDistance = 4.0f;
    float mMinDistance = 0.0f, mMaxDistance = 100.0f;
};

/// The scene camera of one client simulation scene, driven by named simulation cameras with
/// blended transitions between them. Starts with "free" and "thirdperson", none active.
class CameraManager : public ZylEngine::Base::RefCounted {
public:
    /// Page size and child pages with which transition positions are paged.
    static constexpr float TransitionPageSize = 120.0f;
    static constexpr int TransitionChildPages = 4;

    explicit CameraManager(ClientSimulationScene& scene);
    CameraManager(const CameraManager& other);
    ~CameraManager() override;

    ZylGraphics::Camera* getSceneCamera() const { return mSceneCamera.get(); }
    ZylGraphics::SceneNode* getCameraSceneNode() const { return mCameraSceneNode.get(); }

    void addCamera(const std::string& name, SimulationCamera* camera);
    void removeCamera(const std::string& name);
    /// Throws a ZylEngine::Exception naming an unknown camera.
    SimulationCamera* getCamera(const std::string& name) const;
    /// Throws a ZylEngine::Exception naming an unknown camera; nothing changes then.
    void setActiveCamera(const std::string& name);
    /// Throws a ZylEngine::Exception naming an unknown camera; nothing changes then.
    void transitionToCamera(const std::string& name, float seconds);
    const std::string& getActiveCamera() const { return mActiveCamera; }
    bool inTransition() const { return !mPreviousCamera.empty(); }
    /// Once a frame. Never throws: a camera that went missing ends its transition or its
    /// following, logged.
    void onUpdate(float delta);

    /// Aspect ratio from a width and height (zero or negative height gives 4:3).
    void setAspectFromSize(float width, float height);

private:
    void onWindowResized(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void update(float delta);

    ClientSimulationScene& mSimulationScene;
    ZylEngine::Tools::RefPointer<ZylGraphics::Camera> mSceneCamera;
    ZylEngine::Tools::RefPointer<ZylGraphics::SceneNode> mCameraSceneNode;
    std::map<std::string, ZylEngine::Tools::RefPointer<SimulationCamera>> mCameras;
    std::string mActiveCamera;
    std::string mPreviousCamera;
    /// Engine clock (Timer::getTime) when the transition started.
    double mTransitionStart = 0.0;
    float mTransitionTime = 0.0f;
};

} // namespace Serkala
