// Tones: the arithmetic of playTone's duration and frequency, the queue of accepted tones,
// and when playTone returns, on the simulated host's virtual clock and tone log.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "console/tone_queue.h"
#include "tests/console_sim_support.h"
#include "tests/half_tick.h"

namespace mendrix {
namespace {

using testing::kMilli;
using testing::kSecond;
using testing::SimConsole;

// One tone step, 2048 timer periods, in nanoseconds.
constexpr double kStepNanos = 2048.0 * 1e9 / 1193182.0;
// One frame of the simulated host's 48 kHz sound, in nanoseconds.
constexpr double kFrameNanos = 1e9 / 48000.0;
// How often playTone looks at the queue while it waits; it returns no later than this
// after the queue became ready.
constexpr double kLookNanos = 0.5 * kMilli;
// The simulated host starts at noon, 43200 s after midnight, which lies in clock tick
// 786521 (65536 timer periods of 1/1193182 s each); the first half tick after it,
// half tick 1573043, begins 8.903922 ms later.
constexpr double kFirstHalfTickNanos = 8'903'922.45;

// --- The duration ---------------------------------------------------------------------

struct LengthCase {
    float duration;
    ToneLength::Kind kind;
    int steps;
};

class Duration : public ::testing::TestWithParam<LengthCase> {};

TEST_P(Duration, GivesTheToneSteps) {
    const LengthCase c = GetParam();
    const ToneLength length = toneLength(c.duration);
    EXPECT_EQ(length.kind, c.kind);
    if (c.kind == ToneLength::Play) {
        EXPECT_EQ(length.steps, c.steps);
    }
}

// Units are 22 x duration to the nearest integer (a half to the even one); a tone lasts
// units + units / 2 steps, at most 65535.
INSTANTIATE_TEST_SUITE_P(
    Cases, Duration,
    ::testing::Values(LengthCase{1, ToneLength::Play, 33},        // 22 units
                      LengthCase{4, ToneLength::Play, 132},       // 88
                      LengthCase{5, ToneLength::Play, 165},       // 110
                      LengthCase{6, ToneLength::Play, 198},       // 132
                      LengthCase{7, ToneLength::Play, 231},       // 154
                      LengthCase{8, ToneLength::Play, 264},       // 176
                      LengthCase{0.25F, ToneLength::Play, 9},     // 5.5 -> 6 units
                      LengthCase{0.75F, ToneLength::Play, 24},    // 16.5 -> 16 units
                      LengthCase{1.25F, ToneLength::Play, 42},    // 27.5 -> 28 units
                      LengthCase{1.75F, ToneLength::Play, 57},    // 38.5 -> 38 units
                      LengthCase{0.03F, ToneLength::Play, 1},     // 0.66 -> 1 unit, 1 + 0 steps
                      LengthCase{0.07F, ToneLength::Play, 3},     // 1.54 -> 2 units
                      LengthCase{0.01F, ToneLength::Nothing, 0},  // 0.22 -> 0 units
                      LengthCase{0.02F, ToneLength::Nothing, 0},  // 0.44 -> 0 units
                      LengthCase{0, ToneLength::SilenceAll, 0}, LengthCase{-0.0F, ToneLength::SilenceAll, 0},
                      LengthCase{-1, ToneLength::Refused, 0}, LengthCase{-0.001F, ToneLength::Refused, 0},
                      LengthCase{2000, ToneLength::Play, 65535},      // 44000 units, 66000 steps
                      LengthCase{2978.75F, ToneLength::Play, 65535},  // 65532.5 -> 65532 units
                      LengthCase{3000, ToneLength::Play, 65535},      // units capped at 65535
                      LengthCase{65535, ToneLength::Play, 65535},
                      LengthCase{65535.25F, ToneLength::Play, 65535},  // nearest integer 65535
                      LengthCase{65535.5F, ToneLength::Refused, 0},    // a half to 65536
                      LengthCase{65534.5F, ToneLength::Play, 65535},   // a half to 65534
                      LengthCase{65536, ToneLength::Refused, 0}, LengthCase{1e9F, ToneLength::Refused, 0}));

TEST(Duration, AHalfUnitIsRoundedToTheEvenNeighbour) {
    // 2.25 x 22 = 49.5 -> 50 units, 75 steps; 2.75 x 22 = 60.5 -> 60 units, 90 steps.
    EXPECT_EQ(toneLength(2.25F).steps, 75);
    EXPECT_EQ(toneLength(2.75F).steps, 90);
}

// --- The frequency --------------------------------------------------------------------

TEST(Frequency, PlayableAreZeroAnd37To32767) {
    for (const int f : {0, 37, 38, 440, 32766, 32767}) {
        EXPECT_TRUE(playableFrequency(f)) << f;
    }
    for (const int f : {-1, -37, 1, 20, 36, 32768, 40000}) {
        EXPECT_FALSE(playableFrequency(f)) << f;
    }
}

TEST(Frequency, TheSoundedPitchIsTheTimerClockOverAnIntegerDivisor) {
    struct Case {
        int frequency;
        int divisor;  // floor(1193180 / f)
    };
    // 41, 57 and 14551 divide 1193182 or 1193181 but not 1193180: the divisor is one less
    // than the timer clock over f would give.
    for (const Case c :
         {Case{600, 1988}, Case{700, 1704}, Case{726, 1643}, Case{37, 32248}, Case{32767, 36},
          Case{500, 2386}, Case{1000, 1193}, Case{41, 29101}, Case{57, 20932}, Case{14551, 81}}) {
        SCOPED_TRACE(c.frequency);
        EXPECT_DOUBLE_EQ(soundedPitch(c.frequency), 1193182.0 / c.divisor);
    }
}

// --- The queue ------------------------------------------------------------------------

TEST(ToneQueue, TakesTwoWaitingTonesBeforeItIsFull) {
    ToneQueue queue;
    EXPECT_TRUE(queue.ready());
    queue.accept({700, 5});
    EXPECT_TRUE(queue.ready());
    queue.accept({600, 3});
    EXPECT_FALSE(queue.ready());
    EXPECT_EQ(queue.waitingCount(), 2);
    EXPECT_FALSE(queue.sounding());
}

TEST(ToneQueue, IsReadyAgainInTheLastStepOfTheSoundingTone) {
    ToneQueue queue;
    queue.accept({700, 5}, 100);
    queue.accept({600, 3}, 999);  // behind the first: its step does not count
    const auto first = queue.step(100);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->frequency, 700);
    // Steps left after each boundary: 5 (just started), 4, 3, 2, 1.
    for (int left = 5; left >= 2; --left) {
        SCOPED_TRACE(left);
        EXPECT_EQ(queue.soundingStepsLeft(), left);
        EXPECT_FALSE(queue.ready());
        EXPECT_FALSE(queue.step(106 - left));
    }
    EXPECT_EQ(queue.soundingStepsLeft(), 1);
    EXPECT_TRUE(queue.ready());
    // The next tone starts at the very boundary where the first one ends.
    const auto second = queue.step(105);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->frequency, 600);
    EXPECT_EQ(queue.soundingStepsLeft(), 3);
}

TEST(ToneQueue, AToneFromSilenceWaitsForItsStepAndCountsAsWaiting) {
    ToneQueue queue;
    queue.accept({700, 5}, 48);
    queue.accept({600, 3}, 0);
    for (std::int64_t step = 40; step < 48; ++step) {
        SCOPED_TRACE(step);
        EXPECT_FALSE(queue.step(step));
        EXPECT_EQ(queue.waitingCount(), 2);
        EXPECT_FALSE(queue.ready());
    }
    const auto first = queue.step(48);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->frequency, 700);
    EXPECT_EQ(queue.waitingCount(), 1);
    // A boundary missed (a driver whose frames jumped past it) starts it at the next one.
    ToneQueue late;
    late.accept({500, 2}, 48);
    EXPECT_FALSE(late.step(47));
    ASSERT_TRUE(late.step(50));
}

TEST(ToneQueue, SilenceStopsTheSoundingToneAndDropsTheWaitingOnes) {
    ToneQueue queue;
    queue.accept({700, 5});
    queue.accept({600, 3});
    queue.step(1);
    queue.silence();
    EXPECT_FALSE(queue.sounding());
    EXPECT_EQ(queue.waitingCount(), 0);
    EXPECT_FALSE(queue.step(2));
    EXPECT_TRUE(queue.ready());
    // The next tone is one from silence again, due at its own step.
    queue.accept({800, 1}, 16);
    EXPECT_FALSE(queue.step(3));
    EXPECT_TRUE(queue.step(16));
}

// --- playTone on the console ----------------------------------------------------------

// Lets virtual time pass without taking keys: a pause of n seconds with no key.
void passSeconds(SimConsole& sim, int seconds) {
    sim.console.sleepOrKey(seconds);
}

TEST(PlayTone, TheBoardsTwoTonesReturnAtOnceAndFollowEachOther) {
    SimConsole sim;
    const std::int64_t before = sim.host.now();
    sim.console.playTone(700, 7);
    sim.console.playTone(600, 5);
    EXPECT_EQ(sim.host.now(), before);
    passSeconds(sim, 1);
    const auto& tones = sim.host.tones();
    ASSERT_EQ(tones.size(), 2U);
    EXPECT_EQ(tones[0].frequency, 700);
    EXPECT_EQ(tones[0].steps, 231);
    EXPECT_EQ(tones[1].frequency, 600);
    EXPECT_EQ(tones[1].steps, 165);
    // The first starts at the clock's next half tick, the second when the first's steps end.
    EXPECT_NEAR(static_cast<double>(tones[0].at), kFirstHalfTickNanos, 1.0);
    EXPECT_NEAR(static_cast<double>(tones[1].at - tones[0].at), 231 * kStepNanos, kFrameNanos);
}

TEST(PlayTone, TheFarewellsThirdToneWaitsForTheFirstTonesLastStep) {
    SimConsole sim;
    const std::int64_t called = sim.host.now();
    sim.console.playTone(700, 4);  // 132 steps
    sim.console.playTone(600, 6);  // 198 steps
    EXPECT_EQ(sim.host.now(), called);
    sim.console.playTone(500, 8);  // 264 steps: two tones wait, so this call waits
    const std::int64_t returned = sim.host.now();
    const auto& tones = sim.host.tones();
    ASSERT_GE(tones.size(), 1U);
    ASSERT_EQ(tones[0].frequency, 700);
    // It returned once the 700 Hz tone was in its last step (one step left of 132), before
    // that tone ended and the 600 Hz tone began.
    const auto sinceStart = static_cast<double>(returned - tones[0].at);
    EXPECT_GE(sinceStart, 131 * kStepNanos - kFrameNanos);
    EXPECT_LE(sinceStart, 131 * kStepNanos + kLookNanos + kFrameNanos);
    EXPECT_LT(sinceStart, 132 * kStepNanos);
    EXPECT_EQ(tones.size(), 1U);
    // From the first call that is the wait for the first half tick and 131 steps.
    EXPECT_GE(static_cast<double>(returned - called), kFirstHalfTickNanos + 131 * kStepNanos - kFrameNanos);
    EXPECT_LE(static_cast<double>(returned - called),
              kFirstHalfTickNanos + 131 * kStepNanos + kLookNanos + kFrameNanos);

    passSeconds(sim, 2);
    ASSERT_EQ(tones.size(), 3U);
    EXPECT_NEAR(static_cast<double>(tones[1].at - tones[0].at), 132 * kStepNanos, kFrameNanos);
    EXPECT_NEAR(static_cast<double>(tones[2].at - tones[1].at), 198 * kStepNanos, kFrameNanos);
    EXPECT_EQ(tones[2].frequency, 500);
    EXPECT_EQ(tones[2].steps, 264);
}

TEST(PlayTone, ACallNeverWaitsForItsOwnTone) {
    SimConsole sim;
    sim.console.playTone(440, 100);  // 3300 steps: over five seconds
    EXPECT_EQ(sim.host.now(), 0);
}

TEST(PlayTone, NegativeDurationsAreRefused) {
    for (const float duration : {-1.0F, -0.01F, -70000.0F}) {
        SCOPED_TRACE(duration);
        SimConsole sim;
        EXPECT_TRUE(testing::endsWithIllegalCall(sim, [&] { sim.console.playTone(700, duration); }));
    }
}

TEST(PlayTone, DurationsOf65536AndMoreAreRefused) {
    for (const float duration : {65536.0F, 65535.5F, 1e6F}) {
        SCOPED_TRACE(duration);
        SimConsole sim;
        EXPECT_TRUE(testing::endsWithIllegalCall(sim, [&] { sim.console.playTone(700, duration); }));
    }
}

TEST(PlayTone, ADurationOfNoUnitsReturnsAtOnceAndPlaysNothing) {
    SimConsole sim;
    sim.console.playTone(700, 0.01F);
    // Not even a refused frequency is noticed: nothing is played.
    sim.console.playTone(5, 0.01F);
    EXPECT_EQ(sim.host.now(), 0);
    passSeconds(sim, 1);
    EXPECT_TRUE(sim.host.tones().empty());
    EXPECT_TRUE(sim.host.toldUser().empty());
}

TEST(PlayTone, ADurationOfZeroSilencesAtOnce) {
    SimOptions options = testing::quietOptions();
    options.recordSound = true;
    SimConsole sim(options);
    sim.console.playTone(700, 7);
    sim.console.playTone(600, 5);
    sim.console.pollKey();  // 4 ms: the 700 Hz tone sounds
    ASSERT_EQ(sim.host.tones().size(), 1U);
    const std::int64_t silenced = sim.host.now();
    sim.console.playTone(900, 0);
    EXPECT_EQ(sim.host.now(), silenced);
    passSeconds(sim, 1);
    // The 600 Hz tone was dropped; and the 700 Hz one stopped when it was silenced: after
    // the synthesiser's filter has run out (well under a millisecond) every frame is 0.
    EXPECT_EQ(sim.host.tones().size(), 1U);
    const auto& sound = sim.host.sound();
    const auto quietFrom = static_cast<std::size_t>(static_cast<double>(silenced) / kFrameNanos) + 48;
    ASSERT_LT(quietFrom, sound.size());
    for (std::size_t i = quietFrom; i < sound.size(); ++i) {
        ASSERT_EQ(sound[i], 0) << "frame " << i;
    }
    // ... and it did sound before.
    bool sounded = false;
    for (std::size_t i = 0; i < quietFrom; ++i) {
        sounded = sounded || sound[i] != 0;
    }
    EXPECT_TRUE(sounded);
}

// What comes before a tone that must start from silence, at the clock's next half tick:
// silencing a tone that sounds, or opening the screen again, which starts the host's sound
// again (playback goes on from where it was). Either way one earlier tone was heard.
struct ToneBefore {
    const char* name;
    void (*run)(SimConsole& sim);
};

void PrintTo(const ToneBefore& before, std::ostream* os) {
    *os << before.name;
}

class ToneAfter : public ::testing::TestWithParam<ToneBefore> {};

TEST_P(ToneAfter, StartsAtTheNextHalfTick) {
    SimConsole sim;
    GetParam().run(sim);
    const std::int64_t called = sim.host.now();
    sim.console.playTone(800, 1);
    EXPECT_EQ(sim.host.now(), called);
    passSeconds(sim, 1);
    const auto& tones = sim.host.tones();
    ASSERT_EQ(tones.size(), 2U);
    EXPECT_EQ(tones[1].frequency, 800);
    EXPECT_EQ(tones[1].steps, 33);
    EXPECT_TRUE(startsAtHalfTickAfter(12 * 3600 * kSecond, tones[1].at, called));
}

INSTANTIATE_TEST_SUITE_P(Befores, ToneAfter,
                         ::testing::Values(ToneBefore{"Silencing",
                                                      [](SimConsole& sim) {
                                                          sim.console.playTone(700, 7);
                                                          sim.console.playTone(600, 5);
                                                          sim.console.pollKey();
                                                          sim.console.playTone(0, 0);
                                                      }},
                                           ToneBefore{"ASecondOpenScreen",
                                                      [](SimConsole& sim) {
                                                          sim.console.playTone(700, 1);
                                                          passSeconds(sim, 2);
                                                          sim.console.openScreen();
                                                      }}),
                         [](const ::testing::TestParamInfo<ToneBefore>& before) {
                             return std::string(before.param.name);
                         });

TEST(PlayTone, FrequencyZeroIsASilentToneOfItsLength) {
    SimConsole sim;
    sim.console.playTone(0, 1);
    sim.console.playTone(700, 1);
    passSeconds(sim, 1);
    const auto& tones = sim.host.tones();
    ASSERT_EQ(tones.size(), 2U);
    EXPECT_EQ(tones[0].frequency, 0);
    EXPECT_EQ(tones[0].steps, 33);
    EXPECT_NEAR(static_cast<double>(tones[1].at - tones[0].at), 33 * kStepNanos, kFrameNanos);
}

class RefusedFrequency : public ::testing::TestWithParam<int> {};

TEST_P(RefusedFrequency, IsRefusedAtOnceWhenTheQueueHasRoom) {
    SimConsole sim;
    EXPECT_TRUE(testing::endsWithIllegalCall(sim, [&] { sim.console.playTone(GetParam(), 1); }));
    EXPECT_EQ(sim.host.now(), 0);
}

TEST_P(RefusedFrequency, IsRefusedOnlyAfterTheWaitForRoom) {
    SimConsole sim;
    sim.console.playTone(700, 7);
    sim.console.playTone(600, 5);
    EXPECT_TRUE(testing::endsWithIllegalCall(sim, [&] { sim.console.playTone(GetParam(), 1); }));
    ASSERT_FALSE(sim.host.tones().empty());
    // The call waited until the 700 Hz tone was in its last step.
    const auto waited = static_cast<double>(sim.host.now() - sim.host.tones()[0].at);
    EXPECT_GE(waited, 230 * kStepNanos - kFrameNanos);
    EXPECT_LE(waited, 230 * kStepNanos + kLookNanos + kFrameNanos);
}

INSTANTIATE_TEST_SUITE_P(Frequencies, RefusedFrequency, ::testing::Values(1, 36, -1, -700, 32768));

TEST(PlayTone, ThePlayableLimitsAreAccepted) {
    SimConsole sim;
    sim.console.playTone(37, 1);
    sim.console.playTone(32767, 1);
    passSeconds(sim, 1);
    ASSERT_EQ(sim.host.tones().size(), 2U);
    EXPECT_EQ(sim.host.tones()[0].frequency, 37);
    EXPECT_EQ(sim.host.tones()[1].frequency, 32767);
    EXPECT_TRUE(sim.host.toldUser().empty());
}

TEST(PlayTone, ALongRunOfShortTonesKeepsEveryToneInOrderWithoutGaps) {
    SimConsole sim;
    for (int i = 0; i < 40; ++i) {
        sim.console.playTone(600 + 10 * i, 1);
    }
    passSeconds(sim, 1);
    const auto& tones = sim.host.tones();
    ASSERT_EQ(tones.size(), 40U);
    for (std::size_t i = 0; i < tones.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tones[i].frequency, 600 + 10 * static_cast<int>(i));
        if (i > 0) {
            EXPECT_NEAR(static_cast<double>(tones[i].at - tones[i - 1].at), 33 * kStepNanos, kFrameNanos);
        }
    }
}

}  // namespace
}  // namespace mendrix
