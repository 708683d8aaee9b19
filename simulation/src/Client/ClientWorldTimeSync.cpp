#include "Serkala/Client/ClientWorldTimeSync.h"

#include <cmath>

#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Platform/Timer.h"
#include "ZylEngine/Services/MessageService.h"

namespace Serkala {

using ZylEngine::Platform::Timer;

namespace {

ZylEngine::Services::MessageService* messageService()
{
    auto* core = ZylEngine::Core::GetPointer();
    return core ? dynamic_cast<ZylEngine::Services::MessageService*>(core->findService("MessageService")) : nullptr;
}

/// The value as a double, 0 when absent or not a number.
double readNumber(const ZylEngine::Tools::ValueMap& values, const std::string& name)
{
    auto it = values.find(name);
    if (it == values.end())
        return 0.0;
    try {
        return it->second.getDouble();
    } catch (...) {
    }
    try {
        const double v = double(it->second.getAsFloat());
        return std::isfinite(v) ? v : 0.0;
    } catch (...) {
        return 0.0;
    }
}

} // namespace

ClientWorldTimeSync::ClientWorldTimeSync(double worldTime) : mSyncTime(Timer::getTime()), mWorldTime(worldTime)
{
    if (auto* messages = messageService()) {
        using Listener = ZylEngine::Base::MemberFunctionMessageListener<ClientWorldTimeSync>;
        messages->addListener("Application.GameState.OnWorldLoaded",
                              new Listener(this, &ClientWorldTimeSync::onClientSimulationLoaded));
        messages->addListener("SimulationServerConnection.OnPacket.ClientSimulation.WorldTimeSync.Sync",
                              new Listener(this, &ClientWorldTimeSync::onWorldTimeSyncPacket));
    }
}

ClientWorldTimeSync::ClientWorldTimeSync(const ClientWorldTimeSync& other)
    : ZylEngine::Base::RefCounted(), mSyncTime(other.mSyncTime), mWorldTime(other.mWorldTime)
{
}

ClientWorldTimeSync& ClientWorldTimeSync::operator=(const ClientWorldTimeSync& other)
{
    mSyncTime = other.mSyncTime;
    mWorldTime = other.mWorldTime;
    return *this;
}

ClientWorldTimeSync::~ClientWorldTimeSync()
{
    if (auto* core = ZylEngine::Core::GetPointer())
        if (auto* messages =
                dynamic_cast<ZylEngine::Services::MessageService*>(core->findService("MessageService"))) {
            messages->removeListener("Application.GameState.OnWorldLoaded", static_cast<void*>(this));
            messages->removeListener("SimulationServerConnection.OnPacket.ClientSimulation.WorldTimeSync.Sync",
                                     static_cast<void*>(this));
        }
}

void ClientWorldTimeSync::setWorldTime(double worldTime)
{
    mSyncTime = Timer::getTime();
    mWorldTime = worldTime;
}

double ClientWorldTimeSync::getWorldTime() const
{
    // Mended: the elapsed seconds were narrowed to a 32-bit float, which loses whole seconds
    // after a few days of running; the clock stays double throughout.
    return (Timer::getTime() - mSyncTime) / SecondsPerDay + mWorldTime;
}

int ClientWorldTimeSync::getWorldDay() const { return int(std::trunc(getWorldTime())); }

float ClientWorldTimeSync::getWorldTimeOfDay() const
{
    const double w = getWorldTime();
    return float(w - std::trunc(w));
}

int ClientWorldTimeSync::getWorldYear() const { return int(std::trunc(getWorldTime() / double(DaysPerYear))); }

float ClientWorldTimeSync::getWorldTimeOfYear() const
{
    const double w = getWorldTime();
    const double year = std::trunc(w / double(DaysPerYear));
    return float((w - double(DaysPerYear) * year) / double(DaysPerYear));
}

void ClientWorldTimeSync::onClientSimulationLoaded(const std::string&, const ZylEngine::Tools::ValueMap&)
{
    ZylEngine::Tools::ValueMap request;
    request["sendtime"] = ZylEngine::Tools::Variant(Timer::getTime());
    if (auto* messages = messageService())
        messages->broadcastMessage("SimulationServerConnection.Send.ServerSimulation.WorldTimeSync.Sync", request);
}

void ClientWorldTimeSync::onWorldTimeSyncPacket(const std::string&, const ZylEngine::Tools::ValueMap& values)
{
    const double now = Timer::getTime();
    const double sendTime = readNumber(values, "sendtime");
    // Mended: the server's world time was narrowed to a 32-bit float (a day's worth of seconds
    // lost within a few years); it stays double.
    double worldTime = readNumber(values, "worldtime");
    if (!std::isfinite(worldTime))
        worldTime = 0.0;
    // The answer is half a round trip old; a round trip outside 0..60 s (a reply to another
    // request, or a clock that jumped) says nothing about the transit and corrects nothing.
    const double roundTrip = now - sendTime;
    if (roundTrip >= 0.0 && roundTrip <= MaxCorrectedRoundTrip)
        worldTime += roundTrip * 0.5 / SecondsPerDay;
    mSyncTime = now;
    mWorldTime = worldTime;
}

} // namespace Serkala
