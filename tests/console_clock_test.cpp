// The clock: ticks of 65536 timer periods, the time of day built from them, midnight, and
// the length of pauses on the console.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "console/time_units.h"
#include "hosts/sim/key_script.h"
#include "tests/console_sim_support.h"

namespace mendrix {
namespace {

using testing::kMilli;
using testing::kSecond;
using testing::SimConsole;

__extension__ using Wide = __int128;

// 1193182 / 65536 ticks a second, counted from nanoseconds.
std::int64_t ticksIn(std::int64_t nanos) {
    return static_cast<std::int64_t>(static_cast<Wide>(nanos) * 1193182 /
                                     (static_cast<Wide>(65536) * 1'000'000'000));
}
// The time of day a tick count reads as: hundredths of a second, rounded down.
std::int64_t hundredthsAt(std::int64_t tick) {
    return tick * 65536 * 100 / 1193182;
}

constexpr double kTickNanos = 65536.0 * 1e9 / 1193182.0;

TEST(Clock, CountsTicksAt1193182Over65536ASecond) {
    EXPECT_EQ(clockTickAt(0), 0);
    EXPECT_EQ(clockTickAt(65536 * kSecond), 1193182);
    EXPECT_EQ(clockTickAt(kSecond), 18);
    EXPECT_EQ(clockTickAt(86400 * kSecond), 1573042);
    EXPECT_EQ(clockTickAt(54'925'000), 0);  // one tick is 54.9254 ms
    EXPECT_EQ(clockTickAt(54'926'000), 1);
}

TEST(Clock, TimesBeforeTheOriginFallInTheTickBefore) {
    EXPECT_EQ(clockTickAt(-1), -1);
    EXPECT_EQ(clockTickAt(-54'925'401), -1);
    EXPECT_EQ(clockTickAt(-54'925'402), -2);
}

TEST(Clock, TheFirstNanosecondOfATickIsInIt) {
    for (std::int64_t tick = 1; tick < 2'000'000; tick += 9973) {
        SCOPED_TRACE(tick);
        const std::int64_t first = nanosOfClockTick(tick);
        EXPECT_EQ(clockTickAt(first), tick);
        EXPECT_EQ(clockTickAt(first - 1), tick - 1);
        EXPECT_NEAR(static_cast<double>(first), static_cast<double>(tick) * kTickNanos, 1.0);
    }
}

TEST(Clock, TheTimeOfDayOfATickIsItsHundredthsRoundedDown) {
    struct Case {
        std::int64_t tick;
        std::int32_t hundredths;
    };
    // tick x 65536 x 100 / 1193182: 5.49 hundredths a tick.
    for (const Case c : {Case{0, 0}, Case{1, 5}, Case{2, 10}, Case{18, 98}, Case{19, 104},
                         Case{1573040, 8639985}, Case{1573042, 8639996}}) {
        SCOPED_TRACE(c.tick);
        EXPECT_EQ(hundredthsOfTick(c.tick), c.hundredths);
    }
}

TEST(Clock, SuccessiveTicksOfADayDifferBy5Or6Hundredths) {
    std::int32_t previous = hundredthsOfTick(0);
    for (std::int64_t tick = 1; tick <= 1573042; ++tick) {
        const std::int32_t h = hundredthsOfTick(tick);
        if (h - previous != 5 && h - previous != 6) {
            FAIL() << "tick " << tick << " reads " << h << " after " << previous;
        }
        previous = h;
    }
}

TEST(Clock, TheValueIsTheHundredthsOverAHundredAsAFloat) {
    for (const std::int32_t h : {0, 5, 10, 98, 4320000, 8639996}) {
        SCOPED_TRACE(h);
        EXPECT_EQ(timeOfDayValue(h), static_cast<float>(h / 100.0));
    }
    EXPECT_FLOAT_EQ(timeOfDayValue(5), 0.05F);
    EXPECT_FLOAT_EQ(timeOfDayValue(8639996), 86399.96F);
}

// --- timeOfDay on the console ---------------------------------------------------------

// The hundredths the console should read at the host's present time of day.
std::int64_t expectedHundredths(SimHost& host) {
    return hundredthsAt(ticksIn(host.nanosSinceMidnight()));
}

TEST(TimeOfDay, ReadsTheTickCountOfTheTimeOfDay) {
    SimOptions options = testing::quietOptions();
    options.startOfDay = 10LL * 3600 * kSecond + 123'456'789;  // not on a tick
    SimConsole sim(options);
    for (int i = 0; i < 200; ++i) {
        const float value = sim.console.timeOfDay();
        SCOPED_TRACE(i);
        ASSERT_EQ(value, static_cast<float>(static_cast<double>(expectedHundredths(sim.host)) / 100.0));
    }
}

TEST(TimeOfDay, StepsThroughEveryTickAndKeepsMoving) {
    SimConsole sim;
    std::vector<float> values;
    while (sim.host.now() < 3 * kSecond) {
        values.push_back(sim.console.timeOfDay());
    }
    int run = 1;
    int changes = 0;
    for (std::size_t i = 1; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        const auto step = std::lround((values[i] - values[i - 1]) * 100.0);
        if (step == 0) {
            // Read over and over, the clock sleeps to the next tick instead of spinning.
            ASSERT_LE(++run, 2);
            continue;
        }
        run = 1;
        ++changes;
        ASSERT_TRUE(step == 5 || step == 6) << "a step of " << step << " hundredths";
    }
    // Three seconds are 54 or 55 ticks.
    EXPECT_GE(changes, 54);
    EXPECT_LE(changes, 55);
}

TEST(TimeOfDay, StartsAgainFromZeroAtMidnight) {
    SimOptions options = testing::quietOptions();
    options.startOfDay = 86400 * kSecond - 150 * kMilli;
    SimConsole sim(options);
    std::vector<float> values;
    while (sim.host.now() < 500 * kMilli) {
        values.push_back(sim.console.timeOfDay());
    }
    ASSERT_FALSE(values.empty());
    EXPECT_GT(values.front(), 86399.7F);  // 150 ms before midnight
    std::size_t wraps = 0;
    std::size_t firstAfter = 0;
    for (std::size_t i = 1; i < values.size(); ++i) {
        if (values[i] < values[i - 1]) {
            ++wraps;
            firstAfter = i;
        }
    }
    ASSERT_EQ(wraps, 1U);
    EXPECT_EQ(values[firstAfter], 0.0F);
    EXPECT_FLOAT_EQ(values[firstAfter - 1], 86399.96F);  // the last tick of the day
    EXPECT_LT(values.back(), 0.4F);
    EXPECT_FLOAT_EQ(values.back(),
                    static_cast<float>(static_cast<double>(expectedHundredths(sim.host)) / 100.0));
}

// --- Pauses ---------------------------------------------------------------------------

struct PauseCase {
    std::int32_t seconds;
    std::int64_t ticks;
};

void PrintTo(const PauseCase& c, std::ostream* os) {
    *os << c.seconds << " s";
}

class PauseLength : public ::testing::TestWithParam<PauseCase> {};

TEST_P(PauseLength, LastsItsTicks) {
    const PauseCase c = GetParam();
    EXPECT_EQ(pauseTicks(c.seconds), c.ticks);
}

TEST_P(PauseLength, OnTheConsoleEndsWithTheTickCountWhateverTheStartWithinATick) {
    const PauseCase c = GetParam();
    SimConsole sim;
    // From several places within a tick: each empty poll moves the clock on by 4 ms.
    for (int polls = 0; polls < 14; polls += 3) {
        SCOPED_TRACE(std::to_string(polls) + " polls before");
        for (int i = 0; i < polls; ++i) {
            sim.console.pollKey();
        }
        const std::int64_t start = sim.host.now();
        sim.console.sleepOrKey(c.seconds);
        const auto lasted = static_cast<double>(sim.host.now() - start);
        EXPECT_GT(lasted, static_cast<double>(c.ticks - 1) * kTickNanos);
        EXPECT_LE(lasted, static_cast<double>(c.ticks) * kTickNanos + 1);
        // It counts ticks of the clock: it ends as one begins.
        EXPECT_EQ(ticksIn(sim.host.now()) - ticksIn(start), c.ticks);
        EXPECT_EQ(ticksIn(sim.host.now() - 1), ticksIn(sim.host.now()) - 1);
    }
}

// n seconds are n x 18.2 ticks to the nearest tick.
INSTANTIATE_TEST_SUITE_P(Seconds, PauseLength,
                         ::testing::Values(PauseCase{1, 18}, PauseCase{2, 36}, PauseCase{3, 55},
                                           PauseCase{4, 73}, PauseCase{5, 91}, PauseCase{6, 109},
                                           PauseCase{7, 127}, PauseCase{8, 146}, PauseCase{9, 164},
                                           PauseCase{10, 182}));

TEST(Pause, TheLongestLimitedPause) {
    const auto ticks = pauseTicks(131071);
    ASSERT_TRUE(ticks);
    EXPECT_GE(static_cast<double>(*ticks), 131071 * 18.2 - 0.5);
    EXPECT_LE(static_cast<double>(*ticks), 131071 * (1193182.0 / 65536.0) + 0.5);
    EXPECT_GT(*ticks, *pauseTicks(131070));
}

TEST(Pause, ZeroNegativeAnd131072AndMoreHaveNoLimit) {
    for (const std::int32_t seconds : {0, -1, -5, std::numeric_limits<std::int32_t>::min(), 131072, 131073,
                                       std::numeric_limits<std::int32_t>::max()}) {
        EXPECT_EQ(pauseTicks(seconds), std::nullopt) << seconds;
    }
}

class UnlimitedPause : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(UnlimitedPause, DoesNotEndByItself) {
    SimOptions options = testing::quietOptions();
    options.until = 20 * kSecond;
    SimConsole sim(options);
    EXPECT_EQ(testing::endStatus([&] { sim.console.sleepOrKey(GetParam()); }), 0);
    EXPECT_TRUE(sim.host.timedOut());
    EXPECT_EQ(sim.host.now(), 20 * kSecond);
}

TEST_P(UnlimitedPause, EndsOnAKey) {
    SimOptions options = testing::quietOptions();
    options.until = 20 * kSecond;
    options.keys = pressAt(15 * kSecond, *namedKeyPress("space"));
    SimConsole sim(options);
    EXPECT_EQ(testing::endStatus([&] { sim.console.sleepOrKey(GetParam()); }), std::nullopt);
    EXPECT_FALSE(sim.host.timedOut());
    EXPECT_EQ(sim.host.now(), 15 * kSecond);
    EXPECT_EQ(sim.console.pollKey(), " ");
}

INSTANTIATE_TEST_SUITE_P(Seconds, UnlimitedPause,
                         ::testing::Values(0, -1, 131072, std::numeric_limits<std::int32_t>::max()));

}  // namespace
}  // namespace mendrix
