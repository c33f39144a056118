// The clock's grid of half ticks (32768 timer periods of 1/1193182 s), worked out here from
// the timer's own numbers, for the tests' checks that a tone from silence starts on it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "console/pc_timer.h"

namespace mendrix {

// The first half tick after `nanos` since the clock's midnight, counted from that midnight.
inline std::int64_t halfTickAfter(std::int64_t nanos) {
    __extension__ using Wide = __int128;
    const Wide periods = static_cast<Wide>(nanos) * kTimerHz;
    const Wide halfTick = Wide{kTimerPeriodsPerTick / 2} * 1'000'000'000;
    return static_cast<std::int64_t>(periods / halfTick - (periods < 0 && periods % halfTick != 0 ? 1 : 0)) +
           1;
}
inline constexpr double kHalfTickNanos = kTimerPeriodsPerTick / 2 * 1e9 / kTimerHz;
// Half tick `halfTick` in nanoseconds since the clock's midnight.
inline double nanosOfHalfTick(std::int64_t halfTick) {
    return static_cast<double>(halfTick) * kHalfTickNanos;
}

// Whether a tone logged at virtual time `at`, in a run that began at `startOfDay`, starts
// as a tone from silence must: on a half-tick boundary of the clock (a multiple of 32768
// timer periods after midnight, to the nanosecond) and at most half a tick after `call`.
inline ::testing::AssertionResult startsAtHalfTickAfter(std::int64_t startOfDay, std::int64_t at,
                                                        std::int64_t call) {
    // In timer periods x 1e9: a nanosecond is 1193182 of them, a half tick 32768e9.
    __extension__ using Wide = __int128;
    const Wide halfTick = Wide{32768} * 1'000'000'000;
    const Wide past = (static_cast<Wide>(startOfDay) + at) * 1193182 % halfTick;
    const Wide off = std::min(past, halfTick - past);
    if (off > 1193182) {
        return ::testing::AssertionFailure() << "the tone at " << at << " ns lies "
                                             << static_cast<double>(past) / 1193182 << " ns past a half tick";
    }
    if (at <= call || static_cast<double>(at - call) > kHalfTickNanos + 1) {
        return ::testing::AssertionFailure()
               << "the tone starts " << static_cast<double>(at - call) / 1e6 << " ms after its call";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace mendrix
