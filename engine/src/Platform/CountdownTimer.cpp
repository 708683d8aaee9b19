/*
 * Counts down from a set number of seconds without any ticking: it keeps the start time, and each
 * query subtracts the elapsed time and stops at zero.
 */
#include "ZylEngine/Platform/CountdownTimer.h"

#include "ZylEngine/Platform/Timer.h"

namespace ZylEngine::Platform {

CountdownTimer::CountdownTimer() : mStartTime(Timer::getTime()) {}

void CountdownTimer::setTimeRemaining(float seconds)
{
    mTimeRemaining = seconds;
    mStartTime = Timer::getTime();
    mObserved = false;
}

float CountdownTimer::getTimeRemaining() const
{
    const float remaining = mTimeRemaining - float(Timer::getTime() - mStartTime);
    return remaining > 0.0f ? remaining : 0.0f;
}

} // namespace ZylEngine::Platform
