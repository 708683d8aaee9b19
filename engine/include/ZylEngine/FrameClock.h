#pragma once
// The frame loop's clock. By default every frame of Core::startFrameLoop advances by the time
// that passed since the last one (at most 0.1 s). A fixed step makes every frame advance by
// exactly that step instead, however long it took: a scripted run then shows the same moment at
// a given frame on a fast machine and on a loaded one. The setting is the process's.

namespace ZylEngine::FrameClock {

/// Seconds each frame advances by from now on; 0 (the default) or less steps by the clock.
void setFixedStep(double seconds);
/// The fixed step, or 0 when frames step by the clock.
double getFixedStep();

} // namespace ZylEngine::FrameClock
