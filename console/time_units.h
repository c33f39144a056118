// The PC's units of time: clock ticks of 65536 timer periods and the time of day built
// from them, and the length of a pause.
#pragma once

#include <cstdint>
#include <optional>

namespace mendrix {

inline constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
inline constexpr std::int64_t kNanosPerDay = 86400 * kNanosPerSecond;

// Whole clock ticks (18.2065 per second) since `nanos` = 0.
std::int64_t clockTickAt(std::int64_t nanos);
// The first nanosecond of clock tick `tick`.
std::int64_t nanosOfClockTick(std::int64_t tick);

// Tone steps of 2048 timer periods, counted like the ticks from `nanos` = 0: the tone step
// of the first half-tick boundary after `nanos` (a time on a half-tick boundary gives the
// next one), and the first nanosecond of tone step `step`.
std::int64_t stepOfHalfTickAfter(std::int64_t nanos);
std::int64_t nanosOfStep(std::int64_t step);

// The time of day at a tick count since midnight, in hundredths of a second, as the
// clock reports it (h:m:s.hh from the tick count).
std::int32_t hundredthsOfTick(std::int64_t tick);

// The time of day, in hundredths, that clock tick `tick` reads when the ticks are counted
// from the midnight that began day 0. The count of each day starts again from 0 at the
// first tick that begins at or after its midnight.
std::int32_t hundredthsOfDayAt(std::int64_t tick);

// hundredths / 100 as the nearest single-precision value.
float timeOfDayValue(std::int32_t hundredths);

// The number of clock ticks sleepOrKey(n) waits, or nothing for a pause without limit.
std::optional<std::int64_t> pauseTicks(std::int32_t seconds);

}  // namespace mendrix
