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

// Whole clock ticks of 65536 / 1193182 s in `nanos` since midnight, an independent count
// for the grid checks below.
std::int64_t ticksIn(std::int64_t nanos) {
    return static_cast<std::int64_t>(static_cast<Wide>(nanos) * 1193182 /
                                     (static_cast<Wide>(65536) * 1'000'000'000));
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

TEST(Clock, TheValueIsTheNearestFloatToTheHundredthsOverAHundred) {
    struct Case {
        std::int32_t hundredths;
        float value;
    };
    // Near the end of the day floats lie 1/128 s apart: 86399.96 is nearest to
    // 86399.9609375, 86399.95 to 86399.953125.
    for (const Case c : {Case{0, 0.0F}, Case{5, 0.05F}, Case{98, 0.98F}, Case{4319998, 43199.98F},
                         Case{8639995, 86399.953125F}, Case{8639996, 86399.9609375F}}) {
        SCOPED_TRACE(c.hundredths);
        EXPECT_EQ(timeOfDayValue(c.hundredths), c.value);
    }
}

TEST(Clock, EachDayCountsItsTicksFromTheFirstThatBeginsAfterItsMidnight) {
    struct Case {
        std::int64_t tick;  // counted from the first midnight
        std::int32_t hundredths;
    };
    // Tick 1573042 begins 37 ms before the second midnight and reads 23:59:59.96; tick
    // 1573043, 17.8 ms after it, is the new day's tick 0; 7 ticks later it reads 0.38.
    for (const Case c : {Case{0, 0}, Case{18, 98}, Case{1573042, 8639996}, Case{1573043, 0}, Case{1573044, 5},
                         Case{1573050, 38}, Case{1573043 + 18, 98}}) {
        SCOPED_TRACE(c.tick);
        EXPECT_EQ(hundredthsOfDayAt(c.tick), c.hundredths);
    }
}

// --- timeOfDay on the console ---------------------------------------------------------

struct StartCase {
    std::int64_t startOfDay;
    float reads;  // the time of day of the tick the start lies in
};

class TimeOfDayAtStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(TimeOfDayAtStart, ReadsTheTickTheHostsTimeOfDayLiesIn) {
    SimOptions options = testing::quietOptions();
    options.startOfDay = GetParam().startOfDay;
    SimConsole sim(options);
    EXPECT_EQ(sim.console.timeOfDay(), GetParam().reads);
}

// Ticks of 54.925 ms: 0.05 s is still tick 0, 0.06 s tick 1 (0.05); one second is tick
// 18 (0.98); 10:00:00.123456789 is tick 655436 (36000.08); noon is tick 786521
// (43199.98); 23:59:59.99 the day's last tick, 1573042 (86399.96).
INSTANTIATE_TEST_SUITE_P(Starts, TimeOfDayAtStart,
                         ::testing::Values(StartCase{0, 0.0F}, StartCase{50 * kMilli, 0.0F},
                                           StartCase{60 * kMilli, 0.05F}, StartCase{kSecond, 0.98F},
                                           StartCase{36000 * kSecond + 123'456'789, 36000.08F},
                                           StartCase{43200 * kSecond, 43199.98F},
                                           StartCase{86399 * kSecond + 990 * kMilli, 86399.96F}));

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

TEST(TimeOfDay, StartsAgainFromZeroAtTheFirstTickAfterMidnight) {
    SimOptions options = testing::quietOptions();
    options.startOfDay = 86400 * kSecond - 150 * kMilli;
    SimConsole sim(options);
    std::vector<std::pair<std::int64_t, float>> reads;  // virtual time, value
    while (sim.host.now() < 500 * kMilli) {
        const float value = sim.console.timeOfDay();
        reads.emplace_back(sim.host.now(), value);
    }
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads.front().second, 86399.79F);  // tick 1573039
    std::size_t wraps = 0;
    std::size_t firstAfter = 0;
    for (std::size_t i = 1; i < reads.size(); ++i) {
        if (reads[i].second < reads[i - 1].second) {
            ++wraps;
            firstAfter = i;
        }
    }
    ASSERT_EQ(wraps, 1U);
    EXPECT_EQ(reads[firstAfter].second, 0.0F);
    EXPECT_EQ(reads[firstAfter - 1].second, 86399.96F);  // the last tick of the day
    // The new day's first tick begins 17.807845 ms after midnight, 167.807845 ms in.
    EXPECT_EQ(reads[firstAfter].first, 167'807'845);
    // The reads end in the new day's tick 7, which begins 402.29 ms after midnight.
    EXPECT_EQ(reads.back().second, 0.38F);
    EXPECT_EQ(reads.back().first, 552'285'653);
}

// One tick count drives the time of day and the pauses: a pause that begins as the time
// of day changes lasts exactly its ticks, whatever the time of day at the start.
class PauseAfterClockWait : public ::testing::TestWithParam<std::int64_t> {};

TEST_P(PauseAfterClockWait, LastsWholeTicks) {
    SimOptions options = testing::quietOptions();
    options.startOfDay = GetParam();
    SimConsole sim(options);
    const float start = sim.console.timeOfDay();
    while (sim.console.timeOfDay() == start) {
    }
    const std::int64_t from = sim.host.now();
    sim.console.sleepOrKey(5);
    // 91 ticks of 65536 / 1193182 s: 4.998211 s.
    EXPECT_NEAR(static_cast<double>(sim.host.now() - from), 4'998'211'506.0, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Starts, PauseAfterClockWait,
                         ::testing::Values(0, 43200 * kSecond, 43200 * kSecond + 10 * kMilli,
                                           43200 * kSecond + 37 * kMilli, 86399 * kSecond + 900 * kMilli));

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
    SimOptions stepping = testing::quietOptions();
    stepping.idleWaitsJump = false;
    SimConsole sim(stepping);
    // From several places within a tick: each empty poll moves the clock on by its wait.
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
        // It counts ticks of the clock, which tick on from midnight: it ends as one begins.
        const std::int64_t noon = sim.host.nanosSinceMidnight() - sim.host.now();
        EXPECT_EQ(ticksIn(noon + sim.host.now()) - ticksIn(noon + start), c.ticks);
        EXPECT_EQ(ticksIn(noon + sim.host.now() - 1), ticksIn(noon + sim.host.now()) - 1);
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
