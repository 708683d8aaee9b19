#pragma once

#include <string>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Tools/ValueMap.h"

namespace Serkala {

/// The client's copy of the world clock: world days, one a real hour, 128 days a year. Takes the
/// server's time once the world is loaded and advances it from the engine clock.
class ClientWorldTimeSync : public ZylEngine::Base::RefCounted {
public:
    static constexpr double SecondsPerDay = 3600.0;
    static constexpr int DaysPerYear = 128;
    /// Round trips longer than this (in real seconds) leave the server's time uncorrected.
    static constexpr double MaxCorrectedRoundTrip = 60.0;

    /// Listens for "Application.GameState.OnWorldLoaded" and the server's sync packet.
    explicit ClientWorldTimeSync(double worldTime = 0.0);
    /// A copy listens to nothing.
    ClientWorldTimeSync(const ClientWorldTimeSync& other);
    ClientWorldTimeSync& operator=(const ClientWorldTimeSync& other);
    ~ClientWorldTimeSync() override;

    void setWorldTime(double worldTime);
    double getWorldTime() const;
    int getWorldDay() const;
    float getWorldTimeOfDay() const;
    int getWorldYear() const;
    float getWorldTimeOfYear() const;

private:
    void onClientSimulationLoaded(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void onWorldTimeSyncPacket(const std::string& name, const ZylEngine::Tools::ValueMap& values);

    double mSyncTime = 0.0;
    double mWorldTime = 0.0;
};

} // namespace Serkala
