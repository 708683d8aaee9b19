/*
 * Carries messages from server code to server instances and clients, and keeps the world clock.
 * Messages for a client-side instance are wrapped by buildInstanceMessage, then sent to one
 * session, to the owner's session, or to the listeners around the instance's position. The clock
 * derives world time from the platform timer on demand, so nothing has to advance it. It also
 * listens for sync packets and answers each valid one with the current world time. The listener is
 * registered on construction and removed on destruction.
 */
#include "Serkala/ServerCallbackFunctions.h"

#include "Serkala/ServerSimulationService.h"
#include "Serkala/ServerSpacialService.h"
#include "Serkala/SimulationObjectInstance.h"
#include "Serkala/SimulationOwnershipService.h"
#include "../SimulationLog.h"
#include "ServerSupport.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Platform/Timer.h"
#include "ZylEngine/Services/MessageService.h"

namespace Serkala {

using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {
// Adding and removing the listener both use this name; the two must agree or the listener would
// stay registered.
const char* const SyncPacket = "ClientConnectionPoolService.Permission.Authorized.OnPacket.ServerSimulation.WorldTimeSync.Sync";
}

// Wraps a message with the ids of its target. The payload sits under its own "values" key, so its
// keys cannot collide with those of the wrapper. The scene id is taken from the instance's
// position at the time of the call.
ValueMap ServerCallbackFunctions::buildInstanceMessage(const SimulationObjectInstance& instance,
                                                       const std::string& messageType, const ValueMap& values)
{
    ValueMap message;
    message["instance-id"] = Variant(instance.getInstanceID());
    message["scene-id"] = Variant(instance.getPosition().getSceneID());
    message["message-type"] = Variant(messageType);
    message["values"] = Variant(values);
    return message;
}

void ServerCallbackFunctions::sendMessageToServerInstance(const std::string& instanceID,
                                                          const std::string& messageType, const ValueMap& values)
{
    // The service takes the instance id last, not first as here.
    mService->sendMessageFromServer(messageType, values, instanceID);
}

void ServerCallbackFunctions::sendMessageToClient(const std::string& sessionID, const std::string& packet,
                                                  const ValueMap& values)
{
    sendPacketToSession(sessionID, packet, values);
}

void ServerCallbackFunctions::sendMessageToClientInstance(const std::string& sessionID,
                                                          const SimulationObjectInstance& instance,
                                                          const std::string& messageType, const ValueMap& values)
{
    // The session is chosen by the caller; neither ownership nor distance is checked on this path.
    sendMessageToClient(sessionID, "ClientSimulation.SendMessageToInstance",
                        buildInstanceMessage(instance, messageType, values));
}

void ServerCallbackFunctions::sendMessageToAllClientInstances(const SimulationObjectInstance& instance,
                                                              const std::string& messageType,
                                                              const ValueMap& values)
{
    // The message is built once, and the spacial service picks the receivers from the instance's
    // position.
    mService->getSpacialService().broadcastToListeners("ClientSimulation.SendMessageToInstance",
                                                       buildInstanceMessage(instance, messageType, values),
                                                       instance.getPosition());
}

// Resolves the receiver in two steps, from instance to owner and from owner to login session. If
// either step comes back empty, the message is dropped without a log entry or an exception.
void ServerCallbackFunctions::sendMessageToOwnerClientInstance(const SimulationObjectInstance& instance,
                                                               const std::string& messageType,
                                                               const ValueMap& values)
{
    SimulationOwnershipService& ownership = mService->getOwnershipService();
    const std::string owner = ownership.getInstanceOwner(instance.getInstanceID());
    if (owner.empty())
        return;
    const std::string session = ownership.getLoginSessionID(owner);
    // An owner can be recorded without having a login session.
    if (session.empty())
        return;
    sendMessageToClientInstance(session, instance, messageType, values);
}

double ServerCallbackFunctions::getWorldTime()
{
    return mService->getWorldTimeSync().getWorldTime();
}

// ---- World clock --------------------------------------------------------------------------

ServerWorldTimeSync::ServerWorldTimeSync(float startWorldTime)
    : mStartTime(ZylEngine::Platform::Timer::getTime()), mStartWorldTime(startWorldTime)
{
    // The listener holds a plain pointer to this object, so it must be unregistered before the
    // object goes away.
    mListener = new ZylEngine::Base::MemberFunctionMessageListener<ServerWorldTimeSync>(
        this, &ServerWorldTimeSync::onWorldTimeSyncPacket);
    // Without a message service the clock still runs, but it is not registered for sync packets.
    if (auto* messages = findMessageService())
        messages->addListener(SyncPacket, mListener.get());
}

ServerWorldTimeSync::~ServerWorldTimeSync()
{
    // The service is looked up again instead of being remembered, so a service that has gone in
    // the meantime is not touched.
    if (auto* messages = findMessageService())
        messages->removeListener(SyncPacket, mListener.get());
}

// World time counts in hours and runs at the speed of real time. With a start of 8 and 5400
// seconds elapsed, the result is 8 + 1.5 = 9.5.
double ServerWorldTimeSync::getWorldTime() const
{
    // Mended: the elapsed seconds went through single precision, so the clock stepped by half a
    // second after about three months of uptime; it stays in double precision.
    return mStartWorldTime + (ZylEngine::Platform::Timer::getTime() - mStartTime) / 3600.0;
}

// Replies with the sender's own "sendtime" next to the current world time. A missing "sendtime"
// counts as 0, while one that is not a number ends in a log entry and no reply.
void ServerWorldTimeSync::onWorldTimeSyncPacket(const std::string&, const ValueMap& values)
{
    try {
        // Static, so that a reference to a fallback stays valid and the variants are built only
        // once.
        static const Variant empty("");
        static const Variant zero(0.0);
        const Variant& sent = ZylEngine::Tools::getValueFromMap(values, "sendtime", zero);
        double sendTime = 0.0;
        switch (sent.getType()) {
        case Variant::ValueType::Double:
            sendTime = sent.getDouble();
            break;
        case Variant::ValueType::Float:
        case Variant::ValueType::Integer:
        case Variant::ValueType::Long:
            sendTime = static_cast<double>(sent.getAsFloat());
            break;
        default:
            throw ZylEngine::Exception("\"sendtime\" is not a number.");
        }
        ValueMap reply;
        // Sent back as a Double whichever numeric type came in.
        reply["sendtime"] = Variant(sendTime);
        reply["worldtime"] = Variant(getWorldTime());
        sendPacketToSession(ZylEngine::Tools::getValueFromMap(values, "_SESSIONID_", empty).getAsString(),
                            "ClientSimulation.WorldTimeSync.Sync", reply);
    } catch (const ZylEngine::Exception& error) {
        // Errors stop here, so a malformed packet does not throw into the code that delivers
        // messages.
        logSimulationEvent("Error in ServerWorldTimeSync::onWorldTimeSyncPacket - " + error.getMessage());
    } catch (const std::exception& error) {
        logSimulationEvent(std::string("Error in ServerWorldTimeSync::onWorldTimeSyncPacket - ") + error.what());
    }
}

} // namespace Serkala
