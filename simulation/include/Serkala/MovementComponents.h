#pragma once

#include <string>

#include "Serkala/SimulationObjectComponent.h"
#include "ZylEngine/Math/Vector2.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Primitives/GizmoPrimitive.h"

namespace Serkala {

enum MovementEnvironment : int32_t {
    MovementEnvironmentNone = 0,
    MovementEnvironmentSubmerged = 1,
    MovementEnvironmentWaterSurface = 2,
    MovementEnvironmentShallows = 3,
    MovementEnvironmentLand = 4,
    MovementEnvironmentSlope = 5,
    MovementEnvironmentAir = 6,
};

std::string convertMovementEnvironmentToString(MovementEnvironment environment);

/// Moves a client-controlled creature: eases towards the injected direction, tilts and turns
/// the body, follows the ground, wraps across pages and reports the position to the server at
/// most five times a second. The server takes reports that stay in the scene and within
/// reach of the top speed.
class InertialMovementComponent : public SimulationObjectComponent {
public:
    /// Units per second at full velocity.
    static constexpr float TopSpeed = 5.56f;
    /// Edge of a LOD-0 page the creature walks across.
    static constexpr float PageSize = 120.0f;
    /// Seconds between two position reports.
    static constexpr double ReportInterval = 0.2;
    /// Server-to-server message (and the tag of the objects that hear it) sent on every move
    /// the server takes, to the objects within `CreatureMovedRange` of the new position.
    static constexpr const char* CreatureMovedMessage = "Movement.OnCreatureMoved";
    static constexpr float CreatureMovedRange = 2.0f;

    InertialMovementComponent();
    InertialMovementComponent(const InertialMovementComponent& other);
    InertialMovementComponent& operator=(const InertialMovementComponent& other);
    ~InertialMovementComponent() override;

    static void* factory(const ZylEngine::Tools::ValueMap& values);
    static std::string getClassNameStatic() { return "InertialMovementComponent"; }
    std::string getClassName() const override { return getClassNameStatic(); }

    void onActivateClient(SimulationObjectInstance& instance, ZylGraphics::SceneNode& node,
                          ClientCallbackFunctions* callbacks) override;
    void onRegisterMessageListeners(SimulationObjectInstance& instance) override;
    void onUnregisterMessageListeners(SimulationObjectInstance& instance) override;

    MovementEnvironment getMovementEnviornment(SimulationObjectInstance& instance, ZylEngine::Math::Vector3& a,
                                               ZylEngine::Math::Vector3& b);

    void OnInjectInertia_ClientToClient(const std::string& type, const ZylEngine::Tools::ValueMap& values,
                                        SimulationObjectInstance& instance, ClientCallbackFunctions& callbacks);
    void OnFrame_ClientToClient(const std::string& type, const ZylEngine::Tools::ValueMap& values,
                                SimulationObjectInstance& instance, ClientCallbackFunctions& callbacks);
    void OnMoved_ClientToServer(const std::string& type, const ZylEngine::Tools::ValueMap& values,
                                SimulationObjectInstance& instance, ServerCallbackFunctions& callbacks);

    const ZylEngine::Math::Vector3& getVelocity() const { return mVelocity; }
    const ZylEngine::Math::Vector3& getInertia() const { return mInertia; }
    const ZylEngine::Math::Vector2& getTilt() const { return mTilt; }
    float getDistance() const { return mDistance; }
    ZylGraphics::GizmoPrimitive* getGizmo() const { return mGizmo.get(); }

private:
    void buildGizmo();

    ZylEngine::Math::Vector3 mVelocity{0, 0, 0};
    ZylEngine::Math::Vector3 mInertia{0, 0, 0};
    ZylEngine::Tools::RefPointer<ZylGraphics::GizmoPrimitive> mGizmo;
    float mDistance = 0.0f;
    ZylEngine::Math::Vector2 mTilt{0, 0};
    /// Process clock (seconds) of the last position report.
    double mSendTime;
    /// Process clock (seconds) of the last move the server took; below 0 before the first.
    double mServerMoveTime = -1.0;
};

/// Relays a "MoveTo" request on the server to the object's clients and to the object itself.
class BasicMovementComponent : public SimulationObjectComponent {
public:
    BasicMovementComponent() = default;
    explicit BasicMovementComponent(const ZylEngine::Tools::ValueMap& values);
    BasicMovementComponent(const BasicMovementComponent& other) = default;
    BasicMovementComponent& operator=(const BasicMovementComponent& other) = default;
    ~BasicMovementComponent() override = default;

    static void* factory(const ZylEngine::Tools::ValueMap& values);
    std::string getClassName() const override { return "BasicMovementComponent"; }

    void onRegisterMessageListeners(SimulationObjectInstance& instance) override;
    void onUnregisterMessageListeners(SimulationObjectInstance& instance) override;

    void MoveTo_ServerToServer(const std::string& type, const ZylEngine::Tools::ValueMap& values,
                               SimulationObjectInstance& instance, ServerCallbackFunctions& callbacks);
    void MoveTo_ServerToClient(const std::string&, const ZylEngine::Tools::ValueMap&, SimulationObjectInstance&,
                               ClientCallbackFunctions&)
    {
    }
    void OnFrame_ClientToClient(const std::string&, const ZylEngine::Tools::ValueMap&, SimulationObjectInstance&,
                                ClientCallbackFunctions&)
    {
    }
};

} // namespace Serkala
