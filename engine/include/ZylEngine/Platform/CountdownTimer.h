#pragma once

namespace ZylEngine::Platform {

/// A countdown on the process clock (`Timer::getTime`). A user polls `getTimeRemaining`
/// and, when it reaches 0 and the countdown is not yet observed, acts once and calls
/// `setObserved`.
class CountdownTimer {
public:
    CountdownTimer();

    /// Starts a countdown of `seconds` from now and clears the observed flag.
    void setTimeRemaining(float seconds);
    /// Seconds left, never below 0.
    float getTimeRemaining() const;

    bool getObserved() const { return mObserved; }
    void setObserved() { mObserved = true; }

private:
    double mStartTime;
    float mTimeRemaining = 0.0f;
    bool mObserved = true;
};

} // namespace ZylEngine::Platform
