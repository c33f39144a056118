// The PC's interval timer: its clock and the periods counted in it, the clock tick of the
// time of day and the pauses, and the tone step of the speaker's tones. One count of timer
// periods drives them all, so every tick and half-tick boundary is a tone-step boundary.
#pragma once

#include <cstdint>

namespace mendrix {

inline constexpr std::int64_t kTimerHz = 1193182;            // the timer clock
inline constexpr std::int64_t kTimerPeriodsPerTick = 65536;  // 54.925 ms, 18.2065 a second
inline constexpr std::int64_t kTimerPeriodsPerStep = 2048;   // 1.7164 ms, 32 to a tick
inline constexpr std::int64_t kStepsPerHalfTick = kTimerPeriodsPerTick / 2 / kTimerPeriodsPerStep;  // 16

// The clock a tone's divisor is worked out from: a little below the timer's own, so that
// the pitch sounded is within 0.1 % of the frequency asked for.
inline constexpr std::int64_t kToneDivisorHz = 1193180;

}  // namespace mendrix
