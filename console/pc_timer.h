// The PC's interval timer: its clock and the two periods counted in it, the clock tick of
// the time of day and the pauses, and the tone step of the speaker's tones.
#pragma once

#include <cstdint>

namespace mendrix {

inline constexpr std::int64_t kTimerHz = 1193182;             // the timer clock
inline constexpr std::int64_t kTimerPeriodsPerTick = 65536;   // 54.925 ms, 18.2065 a second
inline constexpr std::int64_t kTimerPeriodsPerStep = 2048;    // 1.7164 ms, 32 to a tick

}  // namespace mendrix
