#pragma once

#include "ZylEngine/Base/RefCounted.h"

#include <cstdint>
#include <ctime>
#include <string>

namespace ZylEngine::Platform {

/// High-resolution timer on the monotonic clock, started at construction. Also home of
/// the process-wide clock (`getTime`) and the local date and time strings.
/// A Timer object is used by one thread at a time; the static functions by any thread.
class Timer : public Base::RefCounted {
public:
    Timer();

    /// Seconds since the start (or the last reset); with `reset` the start becomes now.
    double getDeltaSeconds(bool reset = false);
    double getDeltaSecondsConst() const;
    /// Whole milliseconds since the start (or the last reset).
    uint32_t getDelta(bool reset = false);
    void reset();

    /// The process-wide clock in seconds: an origin taken from the local wall-clock time
    /// of the first call, advanced by the monotonic counter (never jumps with the system
    /// clock). While a fixed time is set (`setTime` with a value other than 0) it returns
    /// that value unchanged.
    static double getTime();
    static void setTime(double time);
    /// Low 32 bits of the current counter value.
    static uint32_t getSeed();

    /// Local time as HH:MM:SS, date as YYYY-MM-DD, and both joined by one blank.
    static std::string getTimeString();
    static std::string getDateString();
    static std::string getDateTimeString();
    /// The same texts for a given broken-down time.
    static std::string getTimeString(const std::tm& time);
    static std::string getDateString(const std::tm& time);
    static std::string getDateTimeString(const std::tm& time);

private:
    int64_t mFrequency = 0;  // counter ticks per second
    int64_t mStartCount = 0; // counter at construction or the last reset
};

} // namespace ZylEngine::Platform
