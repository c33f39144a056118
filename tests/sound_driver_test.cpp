// The sound driver that every host uses, and its sample clock: frames and nanoseconds
// turn into each other without loss, playback goes on from the frames played whatever
// drives it next, and each tone is told at the time it is heard.
#include "hosts/common/sound_driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "console/playback.h"
#include "console/time_units.h"
#include "hosts/common/sample_clock.h"

namespace mendrix {
namespace {

constexpr int kRate = Playback::kDefaultSampleRate;
constexpr std::int64_t kMillis = 1'000'000;

TEST(SampleClock, AFramesFirstNanosecondGivesTheFramesBack) {
    for (const int rate : {8000, 22050, 44100, 48000, 96000}) {
        const SampleClock clock(rate);
        for (const std::uint64_t frame : {std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{47999},
                                          std::uint64_t{48000}, std::uint64_t{10'000'000'019}}) {
            SCOPED_TRACE(::testing::Message() << rate << " Hz, frame " << frame);
            const std::int64_t at = clock.nanosOf(frame);
            EXPECT_EQ(clock.framesBy(at), frame);
            EXPECT_EQ(clock.framesBy(at - 1), frame - 1) << "a nanosecond earlier the frame is not done";
            EXPECT_NEAR(static_cast<double>(at), static_cast<double>(frame) * 1e9 / rate, 1.0);
        }
        EXPECT_EQ(clock.nanosOf(std::uint64_t{0}), 0);
        EXPECT_EQ(clock.framesBy(-5), 0U);
    }
}

TEST(SampleClock, AFractionOfAFrameLiesWithinIt) {
    const SampleClock clock(kRate);
    EXPECT_EQ(clock.nanosOf(1000.0), clock.nanosOf(std::uint64_t{1000}));
    const std::int64_t half = clock.nanosOf(1000.5);
    EXPECT_GT(half, clock.nanosOf(std::uint64_t{1000}));
    EXPECT_LT(half, clock.nanosOf(std::uint64_t{1001}));
}

// What drove playback before the clock drives it.
struct HandOverCase {
    const char* name;
    bool deviceFirst;  // a device's buffers; else the clock, then a stop and a start again
};

class GoesOn : public ::testing::TestWithParam<HandOverCase> {};

TEST_P(GoesOn, FromTheFramesPlayedWithoutAJump) {
    Playback playback(kRate);
    const SampleClock clock(kRate);
    SoundDriver driver;
    driver.start(playback);
    const std::int64_t first = 5 * kMillis;
    if (GetParam().deviceFirst) {
        std::vector<std::int16_t> buffer(512);
        for (int i = 0; i < 10; ++i) {
            driver.renderBuffer(buffer, first + clock.nanosOf(std::uint64_t{512} * i), 512);
        }
    } else {
        driver.followClock(first);
        driver.advanceTo(first + clock.nanosOf(std::uint64_t{5120}));
        driver.stop();
        driver.start(playback);
    }
    ASSERT_EQ(playback.framesPlayed(), 5120U);
    // Much later (the device went away, or the sound was started again): the next frame
    // is due now, and the frames count on from there.
    const std::int64_t later = 900 * kMillis;
    driver.followClock(later);
    driver.advanceTo(later);
    EXPECT_EQ(playback.framesPlayed(), 5120U);
    driver.advanceTo(later + clock.nanosOf(std::uint64_t{4800}) - 1);
    EXPECT_EQ(playback.framesPlayed(), 5120U + 4799U);
    driver.advanceTo(later + clock.nanosOf(std::uint64_t{4800}));
    EXPECT_EQ(playback.framesPlayed(), 5120U + 4800U);
}

INSTANTIATE_TEST_SUITE_P(Drivers, GoesOn,
                         ::testing::Values(HandOverCase{"FromADeviceToTheClock", true},
                                           HandOverCase{"StoppedAndStartedAgain", false}),
                         [](const ::testing::TestParamInfo<HandOverCase>& param) {
                             return std::string(param.param.name);
                         });

struct Heard {
    ToneStart tone;
    std::int64_t at;
};

// A tone from silence starts at its half tick on the clock; it is heard then on the
// clock's own time, and a device's buffer later when a device plays it.
TEST(SoundDriver, TellsEachToneAtTheTimeItIsHeard) {
    for (const int latency : {0, 512}) {
        SCOPED_TRACE(::testing::Message() << "latency " << latency);
        Playback playback(kRate);
        playback.setClock(0);
        std::vector<Heard> heard;
        SoundDriver driver([&heard](const ToneStart& tone, std::int64_t at) { heard.push_back({tone, at}); });
        driver.start(playback);
        playback.accept({700, 33}, stepOfHalfTickAfter(1 * kMillis));
        playback.accept({600, 33});
        std::vector<std::int16_t> buffer(4800);
        if (latency == 0) {
            driver.followClock(1 * kMillis);
            driver.advanceTo(100 * kMillis);
        } else {
            // The device asks for its first buffer when the playback starts being driven.
            driver.renderBuffer(buffer, 0, latency);
            driver.renderBuffer(buffer, SampleClock(kRate).nanosOf(std::uint64_t{4800}), latency);
        }
        ASSERT_EQ(heard.size(), 2U);
        const double frameNanos = 1e9 / kRate;
        const double delay = latency * frameNanos;
        EXPECT_EQ(heard[0].tone.step, 16);
        EXPECT_EQ(heard[1].tone.step, 16 + 33);
        for (const Heard& tone : heard) {
            EXPECT_NEAR(static_cast<double>(tone.at),
                        static_cast<double>(playback.nanosOfClockStep(tone.tone.step)) + delay, frameNanos);
        }
    }
}

TEST(SoundDriver, TellsNoToneOnceStopped) {
    Playback playback(kRate);
    int told = 0;
    SoundDriver driver([&told](const ToneStart&, std::int64_t) { ++told; });
    driver.start(playback);
    driver.followClock(0);
    playback.accept({700, 10});
    driver.advanceTo(50 * kMillis);
    ASSERT_EQ(told, 1);
    driver.stop();
    EXPECT_EQ(driver.playback(), nullptr);
    playback.accept({600, 10});
    std::vector<std::int16_t> buffer(4800);
    playback.render(buffer);  // whatever drives it now, the driver tells nothing
    EXPECT_EQ(told, 1);
}

// The frames a driver at `volume` gives for the board's two tones, on its clock.
std::vector<std::int16_t> boardTonesAt(SoundVolume volume) {
    Playback playback(kRate);
    playback.setClock(0);
    SoundDriver driver({}, volume);
    driver.start(playback);
    driver.followClock(0);
    playback.accept({700, 231}, stepOfHalfTickAfter(0));
    playback.accept({600, 165});
    std::vector<std::int16_t> frames;
    driver.advanceTo(800 * kMillis, [&frames](std::span<const std::int16_t> part) {
        frames.insert(frames.end(), part.begin(), part.end());
    });
    return frames;
}

// The listener's volume scales every sample, linear in amplitude, and moves nothing in time.
TEST(SoundDriver, TheVolumeScalesEverySample) {
    const std::vector<std::int16_t> full = boardTonesAt({});
    ASSERT_EQ(full.size(), SampleClock(kRate).framesBy(800 * kMillis));
    int peak = 0;
    for (const std::int16_t sample : full) {
        peak = std::max(peak, std::abs(static_cast<int>(sample)));
    }
    ASSERT_GT(peak, 8000) << "the tones sound at full level";
    for (const int percent : {0, 1, 33, 50, 99, 100}) {
        SCOPED_TRACE(::testing::Message() << percent << " %");
        const std::vector<std::int16_t> scaled = boardTonesAt({percent});
        ASSERT_EQ(scaled.size(), full.size());
        int worst = 0;
        for (std::size_t i = 0; i < full.size(); ++i) {
            // Each sample is rounded from the same wave at the lower level: within one step.
            const double expected = full[i] * percent / 100.0;
            worst = std::max(worst, static_cast<int>(std::ceil(std::abs(scaled[i] - expected))));
        }
        EXPECT_LE(worst, 1);
    }
}

TEST(SoundVolume, IsAWholePercentageFrom0To100) {
    for (const char* good : {"0", "1", "50", "100", "007"}) {
        EXPECT_TRUE(volumeNamed(good).has_value()) << good;
    }
    EXPECT_EQ(volumeNamed("50")->percent, 50);
    EXPECT_DOUBLE_EQ(volumeNamed("50")->gain(), 0.5);
    EXPECT_TRUE(volumeNamed("0")->silent());
    for (const char* bad :
         {"", "101", "-1", "+5", "5.5", "50%", " 50", "50 ", "1e2", "99999999999999999999"}) {
        EXPECT_FALSE(volumeNamed(bad).has_value()) << "'" << bad << "'";
    }
}

}  // namespace
}  // namespace mendrix
