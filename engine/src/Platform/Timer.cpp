/*
 * Measures elapsed time on the monotonic clock and produces local date and time text. Each Timer
 * keeps a start count in nanosecond ticks, and the delta methods subtract it from a fresh reading,
 * moving the start forward when asked to. A process-wide clock, built on first use, pairs a
 * local-time base with a Timer, so getTime advances with the monotonic clock unless setTime has
 * stored a nonzero fixed value.
 */
#include "ZylEngine/Platform/Timer.h"

#include "ZylEngine/Platform/PlatformLog.h"

#include <atomic>
#include <cerrno>
#include <charconv>

namespace ZylEngine::Platform {

namespace {

constexpr int64_t kFrequency = 1000000000; // nanoseconds

// A failed reading still sets count to 0, so callers that ignore the result work with a defined
// value.
bool readCounter(int64_t& count)
{
    timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
        count = 0;
        return false;
    }
    count = static_cast<int64_t>(now.tv_sec) * kFrequency + now.tv_nsec;
    return true;
}

int64_t readCounterLogged()
{
    int64_t count;
    if (!readCounter(count))
        writePlatformLog(PlatformLogLevel::Event,
                         "ERROR: QueryPerformanceFrquency returned an error: " + std::to_string(errno));
    return count;
}

std::atomic<double> gFixedTime{0.0};

struct ProcessClock {
    double baseTime = 0.0;
    Timer baseTimeTimer;
};

ProcessClock makeProcessClock()
{
    ProcessClock clock;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and each year is taken as 365 days, so this scale is not Unix time.
    // 2 January 1970 at 00:01:00 gives 70 * 365 * 86400 + 86400 + 60 = 2207606460.
    clock.baseTime = double(local.tm_year) * 365.0 * 86400.0 + double(local.tm_yday) * 86400.0 +
                     double(local.tm_hour) * 3600.0 + double(local.tm_min) * 60.0 + double(local.tm_sec);
    clock.baseTimeTimer.reset();
    return clock;
}

ProcessClock& processClock()
{
    // Built once, thread-safely, on the first call of getTime, and never destroyed. Mended: it
    // was destroyed at process exit while a thread still running (a server not shut down before
    // exit) read it afterwards.
    static ProcessClock* const clock = new ProcessClock(makeProcessClock());
    return *clock;
}

// Pads with leading zeros up to width and never cuts: 7 at width 2 gives "07", while width 0 adds
// no padding.
void appendNumber(std::string& text, int value, int width)
{
    char digits[16];
    auto result = std::to_chars(digits, digits + sizeof(digits), value);
    const int length = int(result.ptr - digits);
    for (int i = length; i < width; ++i)
        text += '0';
    text.append(digits, result.ptr);
}

std::tm localNow()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

} // namespace

Timer::Timer() { reset(); }

void Timer::reset()
{
    mFrequency = kFrequency;
    readCounter(mStartCount);
}

double Timer::getDeltaSeconds(bool reset)
{
    const int64_t now = readCounterLogged();
    // The subtraction is done on integers first, because a large tick count converted to double on
    // its own could lose its lowest digits.
    const double seconds = double(now - mStartCount) / double(mFrequency);
    // The same reading ends this interval and starts the next, so no time is lost between
    // successive calls.
    if (reset)
        mStartCount = now;
    return seconds;
}

double Timer::getDeltaSecondsConst() const
{
    const int64_t now = readCounterLogged();
    return double(now - mStartCount) / double(mFrequency);
}

uint32_t Timer::getDelta(bool reset)
{
    int64_t now;
    readCounter(now);
    // ticks × 1000 / frequency, without the overflow of the product at nanosecond ticks
    const int64_t ticks = now - mStartCount;
    // 1000000000 / 1000 is 1000000 ticks per millisecond, so 2500000 ticks give 2. The fraction is
    // dropped, and the 32-bit result wraps after about 49.7 days.
    const int64_t perMillisecond = mFrequency / 1000;
    const uint32_t milliseconds = static_cast<uint32_t>(ticks / perMillisecond);
    if (reset)
        mStartCount = now;
    return milliseconds;
}

double Timer::getTime()
{
    // Zero means that no fixed time is set, so setTime(0.0) hands getTime back to the running
    // clock.
    const double fixed = gFixedTime.load();
    if (fixed != 0.0)
        return fixed;
    ProcessClock& clock = processClock();
    return clock.baseTimeTimer.getDeltaSecondsConst() + clock.baseTime;
}

void Timer::setTime(double time) { gFixedTime.store(time); }

uint32_t Timer::getSeed()
{
    int64_t now;
    readCounter(now);
    // Keeps the low 32 bits of the nanosecond count, which repeat about every 4.3 seconds.
    return static_cast<uint32_t>(static_cast<uint64_t>(now));
}

std::string Timer::getTimeString(const std::tm& time)
{
    std::string text;
    appendNumber(text, time.tm_hour, 2);
    text += ':';
    appendNumber(text, time.tm_min, 2);
    text += ':';
    appendNumber(text, time.tm_sec, 2);
    return text;
}

std::string Timer::getDateString(const std::tm& time)
{
    std::string text;
    // tm_year counts from 1900 and tm_mon from 0, so the fields 124, 0 and 5 give "2024-01-05".
    appendNumber(text, time.tm_year + 1900, 0);
    text += '-';
    appendNumber(text, time.tm_mon + 1, 2);
    text += '-';
    appendNumber(text, time.tm_mday, 2);
    return text;
}

std::string Timer::getDateTimeString(const std::tm& time) { return getDateString(time) + " " + getTimeString(time); }

std::string Timer::getTimeString() { return getTimeString(localNow()); }
std::string Timer::getDateString() { return getDateString(localNow()); }
std::string Timer::getDateTimeString() { return getDateTimeString(localNow()); }

} // namespace ZylEngine::Platform
