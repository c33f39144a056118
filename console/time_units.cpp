/*
 * Converts between nanoseconds, clock ticks, tone steps and hundredths of a second through whole
 * timer periods, in integers. Times round down to a tick while tick starts round up to a
 * nanosecond, so clockTickAt(nanosOfClockTick(t)) gives t again.
 */
#include "console/time_units.h"

#include "console/pc_timer.h"

namespace mendrix {
namespace {

// A day's nanoseconds times the timer rate is about 1e20, more than 64 bits hold.
__extension__ using Wide = __int128;
constexpr std::int32_t kHundredthsPerDay = 8640000;

// Whole `per` in `periods`, rounded down also for times before the origin.
Wide floorDiv(Wide periods, Wide per) {
    // Division rounds towards zero, so -5 / 3 gives -1 and the correction makes it -2.
    Wide whole = periods / per;
    if (periods < 0 && periods % per != 0) {
        --whole;
    }
    return whole;
}

// The first nanosecond at or after the start of timer period `periods`.
std::int64_t nanosOfPeriods(Wide periods) {
    const Wide scaled = periods * kNanosPerSecond;
    Wide nanos = scaled / kTimerHz;
    // Negative values need no correction, as rounding towards zero already rounds them up.
    if (scaled > 0 && scaled % kTimerHz != 0) {
        ++nanos;
    }
    return static_cast<std::int64_t>(nanos);
}

}  // namespace

std::int64_t clockTickAt(std::int64_t nanos) {
    return static_cast<std::int64_t>(floorDiv(static_cast<Wide>(nanos) * kTimerHz,
                                              static_cast<Wide>(kTimerPeriodsPerTick) * kNanosPerSecond));
}

std::int64_t nanosOfClockTick(std::int64_t tick) {
    return nanosOfPeriods(static_cast<Wide>(tick) * kTimerPeriodsPerTick);
}

std::int64_t stepOfHalfTickAfter(std::int64_t nanos) {
    const Wide halfTick = floorDiv(static_cast<Wide>(nanos) * kTimerHz,
                                   static_cast<Wide>(kTimerPeriodsPerTick / 2) * kNanosPerSecond);
    // Adding 1 after rounding down makes the boundary strictly later: time 0 gives half tick 1.
    return static_cast<std::int64_t>(halfTick + 1) * kStepsPerHalfTick;
}

std::int64_t nanosOfStep(std::int64_t step) {
    return nanosOfPeriods(static_cast<Wide>(step) * kTimerPeriodsPerStep);
}

std::int32_t hundredthsOfTick(std::int64_t tick) {
    const Wide hundredths = static_cast<Wide>(tick) * kTimerPeriodsPerTick * 100 / kTimerHz;
    if (hundredths < 0) {
        return 0;
    }
    // A count past the end of the day holds at 23:59:59.99 instead of wrapping to 0.
    if (hundredths >= kHundredthsPerDay) {
        return kHundredthsPerDay - 1;
    }
    return static_cast<std::int32_t>(hundredths);
}

std::int32_t hundredthsOfDayAt(std::int64_t tick) {
    const std::int64_t start = nanosOfClockTick(tick);
    const std::int64_t day = start / kNanosPerDay - (start < 0 && start % kNanosPerDay != 0 ? 1 : 0);
    // The first tick of the day: the one after the tick that holds the last nanosecond
    // before its midnight.
    const std::int64_t firstTick = clockTickAt(day * kNanosPerDay - 1) + 1;
    // For day 0 the nanosecond before midnight lies in tick -1, so counting starts at tick 0.
    return hundredthsOfTick(tick - firstTick);
}

float timeOfDayValue(std::int32_t hundredths) {
    return static_cast<float>(static_cast<double>(hundredths) / 100.0);
}

std::optional<std::int64_t> pauseTicks(std::int32_t seconds) {
    if (seconds <= 0 || seconds >= 131072) {
        return std::nullopt;
    }
    const std::int64_t n = seconds;
    const std::int64_t rest = n % 5;
    // This is 18.2 * n to the nearest tick: 3 seconds are 54.6, giving 55, and 7 are 127.4, giving
    // 127.
    return 18 * n + n / 5 + ((rest == 3 || rest == 4) ? 1 : 0);
}

}  // namespace mendrix
