/*
 * Moves a character on the client and checks the reported moves on the server. Injected input sets
 * a wanted direction; each frame eases the velocity towards it, steps the position, follows the
 * ground, wraps the position into its page and now and then sends a report. The server takes a
 * report after checks on ownership, scene and distance, then stores it and tells nearby objects. A
 * second component passes MoveTo orders from the server on to the clients. Listeners hold plain
 * pointers to their component, so they must be unregistered before it is destroyed.
 */
#include "Serkala/MovementComponents.h"

#include <algorithm>
#include <cmath>

#include "Serkala/Client/CameraManager.h"
#include "Serkala/ClientCallbackFunctions.h"
#include "Serkala/ClientSimulationScene.h"
#include "Serkala/ClientSimulationService.h"
#include "Serkala/ServerCallbackFunctions.h"
#include "Serkala/ServerSimulationService.h"
#include "Serkala/ServerSpacialService.h"
#include "Serkala/SimulationObjectInstance.h"
#include "Serkala/SimulationPosition.h"
#include "SimulationLog.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Math/Quaternion.h"
#include "ZylEngine/Math/Ray.h"
#include "ZylEngine/Platform/Timer.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylGraphics/Scene/SceneNode.h"

namespace Serkala {

using ZylEngine::Math::Quaternion;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::IntToString;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

/// How far beyond the top speed a report may reach (timing jitter of the reports), and a
/// fixed allowance for ground following and rounding.
constexpr double SpeedSlack = 1.5;
constexpr double DistanceSlack = 1.0;

// Can give null when the client does not hold the scene, which is why the callers test the result.
ClientSimulationScene* sceneOf(const SimulationPosition& position, ClientCallbackFunctions& callbacks)
{
    return callbacks.getClientSimulationService().getSimulationScene(position.getSceneID());
}

/// X and Z of a LOD-0 page position, in the scene's units.
void worldXZ(const SimulationPosition& position, double& x, double& z)
{
    // Local coordinates start again in each page, so distances across a page border need the page
    // offset added. Doubles keep the small local part exact enough far from the origin.
    x = static_cast<double>(position.getPageX()) * InertialMovementComponent::PageSize + position.getPosition().x;
    z = static_cast<double>(position.getPageZ()) * InertialMovementComponent::PageSize + position.getPosition().z;
}

} // namespace

std::string convertMovementEnvironmentToString(MovementEnvironment environment)
{
    switch (environment) {
    case MovementEnvironmentSubmerged:
        return "Submerged";
    case MovementEnvironmentWaterSurface:
        return "Water Surface";
    case MovementEnvironmentShallows:
        return "Shallows";
    case MovementEnvironmentLand:
        return "Land";
    case MovementEnvironmentSlope:
        return "Slope";
    case MovementEnvironmentAir:
        return "Air";
    default:
        return "None";
    }
}

// ---- InertialMovementComponent --------------------------------------------------------------

InertialMovementComponent::InertialMovementComponent() : mSendTime(ZylEngine::Platform::Timer::getTime()) {}

InertialMovementComponent::InertialMovementComponent(const InertialMovementComponent& other) = default;

InertialMovementComponent& InertialMovementComponent::operator=(const InertialMovementComponent& other) = default;

InertialMovementComponent::~InertialMovementComponent() = default;

void* InertialMovementComponent::factory(const ValueMap&)
{
    return new InertialMovementComponent();
}

void InertialMovementComponent::buildGizmo()
{
    mGizmo->begin();
    // A wheel of radius 0.8 rolled over the distance walked; its rim points are not drawn.
    const float angle = 2.0f * static_cast<float>(M_PI) * mDistance / 5.0265484f;
    for (int i = 0; i < 4; ++i) {
        const float theta = angle + static_cast<float>(i) * static_cast<float>(M_PI) / 2.0f;
        const Vector3 rim(0.0f, 0.8f + 0.8f * std::cos(theta), 0.8f * std::sin(theta));
        (void)rim;
    }
    mGizmo->end();
}

void InertialMovementComponent::onActivateClient(SimulationObjectInstance& instance, ZylGraphics::SceneNode& node,
                                                 ClientCallbackFunctions* callbacks)
{
    mGizmo = new ZylGraphics::GizmoPrimitive();
    buildGizmo();
    node.addRenderable(mGizmo.get());
    // Without callbacks there is no frame subscription, and the character then gets no OnFrame
    // calls to move it. The last argument is the message name that the frame listener is
    // registered under.
    if (callbacks)
        callbacks->getClientSimulationService().addClientMessageSubscription("Application.OnFrame",
                                                                             instance.getInstanceID(), "OnFrame");
}

// The message names and the directions have to match those in onUnregisterMessageListeners, which
// finds the listeners again by name and by this.
void InertialMovementComponent::onRegisterMessageListeners(SimulationObjectInstance& instance)
{
    using Listener = MemberFunctionClientComponentMessageListener<InertialMovementComponent>;
    instance.addClientToClientListener("InjectInertia",
                                       new Listener(&InertialMovementComponent::OnInjectInertia_ClientToClient, this));
    instance.addClientToClientListener(
        "OnFrame", new MemberFunctionClientComponentMessageListener<InertialMovementComponent,
                                                                    &InertialMovementComponent::OnFrame_ClientToClient>(
                       this));
    instance.addClientToServerListener("OnMoved",
                                       new MemberFunctionServerComponentMessageListener<InertialMovementComponent>(
                                           &InertialMovementComponent::OnMoved_ClientToServer, this));
}

void InertialMovementComponent::onUnregisterMessageListeners(SimulationObjectInstance& instance)
{
    instance.removeClientToClientListener("InjectInertia", this);
    instance.removeClientToClientListener("OnFrame", this);
    instance.removeClientToServerListener("OnMoved", this);
}

// Reports air whatever the arguments are and leaves both vectors unchanged.
MovementEnvironment InertialMovementComponent::getMovementEnviornment(SimulationObjectInstance&, Vector3&, Vector3&)
{
    return MovementEnvironmentAir;
}

// Turns raw input into a level direction of length 1, or zero for no input. Normalizing keeps
// diagonals from being faster: (1, 0, 1) becomes about (0.71, 0, 0.71). The result replaces the
// earlier direction, so the last injection before a frame counts.
void InertialMovementComponent::OnInjectInertia_ClientToClient(const std::string&, const ValueMap& values,
                                                               SimulationObjectInstance& instance,
                                                               ClientCallbackFunctions& callbacks)
{
    auto it = values.find("movement");
    Vector3 movement = it == values.end() ? Vector3(0, 0, 0) : it->second.getAsVector3();
    if (movement.squaredLength() != 0.0f) {
        // Mended: a client without the position's scene, its camera manager or the
        // "thirdperson" camera dereferenced null; the movement then stays in world axes.
        ClientSimulationScene* scene = sceneOf(instance.getPosition(), callbacks);
        CameraManager* cameras = scene ? scene->getCameraManager() : nullptr;
        SimulationCamera* camera = cameras ? cameras->getCamera("thirdperson") : nullptr;
        if (camera)
            movement = camera->getOrientation().rotate(movement);
        // Flattened after the camera rotation, since a camera looking down would otherwise push
        // the character into the ground. Nothing may remain after this, hence the second length
        // test before normalizing.
        movement.y = 0.0f;
        if (movement.squaredLength() > 0.0f)
            movement.normalize();
    }
    mInertia = movement;
}

// Runs one frame of movement. Velocity is a fraction of TopSpeed, since it moves towards a
// direction of length 1 at most; it is scaled to scene units only when the step is made.
void InertialMovementComponent::OnFrame_ClientToClient(const std::string&, const ValueMap& values,
                                                       SimulationObjectInstance& instance,
                                                       ClientCallbackFunctions& callbacks)
{
    const float delta = ZylEngine::Tools::getValueFromMap(values, "delta").getAsFloat();
    // Share of the gap to the target that is closed in this frame: 0.016 seconds give 0.128. From
    // 0.125 seconds upwards it stays at 1, so a long frame reaches the target without
    // overshooting.
    const float t = std::clamp(8.0f * delta, 0.0f, 1.0f);
    mVelocity = mVelocity + (mInertia - mVelocity) * t;
    // Below about 0.32 of top speed the character stands still, though its velocity goes on
    // changing. With steady input and t at 0.128 the speed runs 0.128, 0.240, 0.337, so the third
    // frame is the first to move.
    if (mVelocity.squaredLength() > 0.1f) {
        Quaternion q;
        // The heading comes from x and z alone: moving along +z gives 0 and along +x a quarter
        // turn.
        q.setRotationY(std::atan2(mVelocity.x, mVelocity.z));
        const Vector3 forward = q.rotate(Vector3(0, 0, 1));
        const Vector3 side = q.rotate(Vector3(-1, 0, 0));
        // The lean follows the wanted direction as seen from the current heading. Running straight
        // at full input aims for a pitch of 0.1 and no roll, while input square to the heading
        // aims for a roll of 0.4 to one side.
        const ZylEngine::Math::Vector2 target(0.1f * forward.dotProduct(mInertia), 0.4f * side.dotProduct(mInertia));
        mTilt.x += (target.x - mTilt.x) * t;
        mTilt.y += (target.y - mTilt.y) * t;
        Quaternion pitch, roll;
        pitch.setRotationX(mTilt.x);
        roll.setRotationZ(mTilt.y);
        q = q * pitch * roll;

        const Vector3 step = mVelocity * (delta * TopSpeed);
        SimulationPosition position(instance.getPosition());
        position.setPosition(position.getPosition() + step);

        ClientSimulationScene* scene = sceneOf(position, callbacks);
        if (scene) {
            // Ground lookup with a ray from 2500 units above the new spot, pointing down. It is
            // made before the page wrap, so the coordinates still belong to the old page. A hit
            // replaces the whole position; without one the stepped height stays.
            const Vector3& at = position.getPosition();
            Vector3 hit, normal;
            if (scene->intersects(ZylEngine::Math::Ray(Vector3(at.x, at.y + 2500.0f, at.z), Vector3(0, -5000.0f, 0)),
                                  hit, normal, false))
                position.setPosition(hit);
        }

        // Brings x and z back into the range from 0 up to, but not including, PageSize. A local x
        // of PageSize + 3 on page 4 becomes 3 on page 5, and -2 becomes PageSize - 2 on page 3.
        // Loops are used because a long step may cross more than one page.
        Vector3 local = position.getPosition();
        const int oldX = position.getPageX();
        const int oldZ = position.getPageZ();
        int pageX = oldX;
        int pageZ = oldZ;
        while (local.x >= PageSize) {
            local.x -= PageSize;
            ++pageX;
        }
        while (local.x < 0.0f) {
            local.x += PageSize;
            --pageX;
        }
        while (local.z >= PageSize) {
            local.z -= PageSize;
            ++pageZ;
        }
        while (local.z < 0.0f) {
            local.z += PageSize;
            --pageZ;
        }
        position.setPosition(local);
        // The page numbers must change together with the wrapped local position, or the character
        // would jump by a page.
        if (pageX != oldX || pageZ != oldZ) {
            position.setPageX(pageX);
            position.setPageZ(pageZ);
            logSimulationEvent("Character page changed from X: " + IntToString(oldX) + ", Z: " + IntToString(oldZ) +
                               " ---> X: " + IntToString(pageX) + ", Z: " + IntToString(pageZ));
        }

        position.setOrientation(q);
        instance.setPositionClient(position, &callbacks);
        if (ZylGraphics::SceneNode* node = instance.getSceneNode())
            node->setOrientation(q);

        // Looked up again from the instance, because the position has been stored in the meantime.
        if (ClientSimulationScene* movedScene = sceneOf(instance.getPosition(), callbacks))
            movedScene->onControlledObjectMoved(&instance);

        const double now = ZylEngine::Platform::Timer::getTime();
        // Limits the traffic to one report per ReportInterval. A report carries the full position
        // and not a step, so the frames skipped in between are covered by the next one.
        if (now - mSendTime > ReportInterval) {
            ValueMap report;
            // A copy of its own goes into the message, so later frames cannot alter it. The cast
            // to the base object stores it as a counted object, the form that
            // OnMoved_ClientToServer reads back.
            report["position"] = Variant(static_cast<ZylEngine::Base::Object*>(new SimulationPosition(instance.getPosition())));
            ClientCallbackFunctions::sendMessageToServer(instance, "OnMoved", report);
            mSendTime = now;
        }
        mDistance += step.length();
    }
    // Input lasts for one frame and has to be injected again for the next. Without it the velocity
    // fades: at t = 0.128 a full speed of 1 drops under the moving threshold on the ninth frame.
    mInertia = Vector3(0, 0, 0);
}

// The checks run before anything is stored, so a refused report leaves the position, the move time
// and the save state as they were. Refusals are logged and return quietly, while a value that is
// no position raises an exception.
void InertialMovementComponent::OnMoved_ClientToServer(const std::string&, const ValueMap& values,
                                                       SimulationObjectInstance& instance,
                                                       ServerCallbackFunctions& callbacks)
{
    // Mended: a move was taken from any session, so a second login could move the first
    // login's character. The service marks a message "owned" when the sender's login owns the
    // object; a move of an object another login owns is refused, one nobody owns is taken.
    auto owned = values.find("owned");
    // Only a boolean true counts as owned. A missing mark or one of another type leads to the
    // ownership lookup below instead of being an error.
    const bool sendersOwn = owned != values.end() &&
                            owned->second.getType() == Variant::ValueType::Bool && owned->second.getBool();
    if (!sendersOwn) {
        const SimulationOwnershipService& ownership = callbacks.getServerSimulationService().getOwnershipService();
        const std::string owner = ownership.getInstanceOwner(instance.getInstanceID());
        if (!owner.empty()) {
            static const Variant noSession("");
            const std::string session =
                ZylEngine::Tools::getValueFromMap(values, "sessionid", noSession).getAsString();
            const std::string login = ownership.getSessionLogin(session);
            logSimulationEvent("Refused a move of " + instance.getInstanceID() + " by login " +
                               (login.empty() ? "(none)" : login) + ": login " + owner + " owns it.");
            return;
        }
    }
    const Variant& value = ZylEngine::Tools::getValueFromMap(values, "position");
    // The cast gives null both for an empty value and for an object of another class.
    auto* reported = dynamic_cast<SimulationPosition*>(value.getRefCounted());
    if (!reported)
        throw ZylEngine::Exception("The value position holds no simulation position.");

    // Mended: the server took any reported position, so a client could move its creature
    // into another scene or across the world in one report. A report must stay in the scene
    // and within what the top speed reaches since the last move taken (with slack).
    const SimulationPosition& current = instance.getPosition();
    const double now = ZylEngine::Platform::Timer::getTime();
    if (reported->getSceneID() != current.getSceneID()) {
        logSimulationEvent("Refused a move of " + instance.getInstanceID() + " to another scene.");
        return;
    }
    // A negative time means that no move has been taken yet, so there is no span to measure a
    // distance against.
    if (mServerMoveTime >= 0.0) {
        double fromX = 0, fromZ = 0, toX = 0, toZ = 0;
        worldXZ(current, fromX, fromZ);
        worldXZ(*reported, toX, toZ);
        // Measured in the ground plane only, because following steep ground changes the height
        // without the character walking further.
        const double distance = std::hypot(toX - fromX, toZ - fromZ);
        // Half a second after the last accepted move the reach is 0.75 * TopSpeed + 1.
        const double reach = TopSpeed * (now - mServerMoveTime) * SpeedSlack + DistanceSlack;
        if (distance > reach) {
            logSimulationEvent("Refused a move of " + instance.getInstanceID() + " beyond its top speed.");
            return;
        }
    }
    // Set only for accepted moves. After a refusal the span keeps growing, so a client that fell
    // behind comes within reach again after a while.
    mServerMoveTime = now;
    instance.setPositionServer(*reported, callbacks, false);
    instance.flagServerSaveDirty(3.0f);
    // Objects close by that listen for creatures moving hear of the move.
    ValueMap moved;
    moved["instance-id"] = Variant(instance.getInstanceID());
    ServerSimulationService& simulation = callbacks.getServerSimulationService();
    // Sent after the new position is stored, so the range is measured around the place the
    // creature moved to.
    simulation.getSpacialService().broadcastToObjectsInRange(simulation, CreatureMovedMessage, moved,
                                                             instance.getPosition(), CreatureMovedRange,
                                                             {CreatureMovedMessage}, {});
}

// ---- BasicMovementComponent -----------------------------------------------------------------

BasicMovementComponent::BasicMovementComponent(const ValueMap& values)
{
    readFromValueMap(values);
}

void* BasicMovementComponent::factory(const ValueMap& values)
{
    return new BasicMovementComponent(values);
}

// "MoveTo" is registered twice, once per direction: the server's own message and the one it
// forwards to clients. Both have to be removed again in onUnregisterMessageListeners.
void BasicMovementComponent::onRegisterMessageListeners(SimulationObjectInstance& instance)
{
    using Client = MemberFunctionClientComponentMessageListener<BasicMovementComponent>;
    instance.addServerToServerListener("MoveTo", new MemberFunctionServerComponentMessageListener<BasicMovementComponent>(
                                                     &BasicMovementComponent::MoveTo_ServerToServer, this));
    instance.addServerToClientListener("MoveTo", new Client(&BasicMovementComponent::MoveTo_ServerToClient, this));
    instance.addClientToClientListener(
        "OnFrame",
        new MemberFunctionClientComponentMessageListener<BasicMovementComponent,
                                                         &BasicMovementComponent::OnFrame_ClientToClient>(this));
}

void BasicMovementComponent::onUnregisterMessageListeners(SimulationObjectInstance& instance)
{
    instance.removeServerToServerListener("MoveTo", this);
    instance.removeServerToClientListener("MoveTo", this);
    instance.removeClientToClientListener("OnFrame", this);
}

// Relays the order without moving the object itself: the clients get the same values under the
// same name, and the object then receives "OnMoveTo" on the server so that other code can react to
// it.
void BasicMovementComponent::MoveTo_ServerToServer(const std::string&, const ValueMap& values,
                                                   SimulationObjectInstance& instance,
                                                   ServerCallbackFunctions& callbacks)
{
    callbacks.sendMessageToAllClientInstances(instance, "MoveTo", values);
    callbacks.getServerSimulationService().sendMessageFromServer("OnMoveTo", values, instance.getInstanceID());
}

} // namespace Serkala
