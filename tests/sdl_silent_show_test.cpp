// The real program without a sound device: the show goes on silently, its tones starting
// when they would with sound. The same run with the disk audio driver is the comparison.
// Both follow the show's schedule: a board's 700 Hz tone, its 600 Hz one 231 tone steps
// later; the reveal's 64 rising tones after the key; the next board and the farewell's
// three tones, each right after the one before.
//
// Without a device the trace's tone times come from the steady clock and the tone-step
// count, so the schedule is checked there: no tone starts before the one before it has run
// its steps, and each starts on a tone-step boundary. With or without, no tone is in the
// trace ahead of the clock, and none that a key starts comes before the key. How much later than that a tone
// starts depends on how soon the show's thread wakes, and is printed only. So are the
// times with the disk driver, which takes a buffer of 512 frames every 10 ms (10.67 ms of
// sound) and so plays about 6% fast.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "console/tone_queue.h"
#include "xvfb_fixture.h"

namespace mendrix {
namespace {

using namespace std::chrono_literals;

constexpr double kStepNanos = 1e9 * static_cast<double>(kTimerPeriodsPerStep) / static_cast<double>(kTimerHz);

struct Sound {
    const char* name;
    std::vector<std::string> env;
    bool device;
};

void PrintTo(const Sound& sound, std::ostream* out) {
    *out << sound.name;
}

class MendrixSoundTest : public MendrixWindowFixture, public ::testing::WithParamInterface<Sound> {
protected:
    // The times of the key presses in the trace, in order.
    std::vector<std::int64_t> keyDowns() const {
        std::istringstream trace(readFile("trace.txt"));
        std::string line;
        std::vector<std::int64_t> found;
        while (std::getline(trace, line)) {
            if (line.find(" key down ") != std::string::npos) {
                found.push_back(std::stoll(line));
            }
        }
        return found;
    }
};

TEST_P(MendrixSoundTest, TheShowKeepsItsTimingWithOrWithoutSound) {
    const Sound& sound = GetParam();
    // A tone's time in the trace is when it is heard: with a device, at most two audio
    // buffers (512 frames each) after it was rendered; without, when the clock reached it.
    // A tone in the trace is never further ahead of the clock than that, so a silent clock
    // that runs fast shows here.
    const std::int64_t ahead = sound.device ? 30'000'000 : 1'000'000;
    const auto expectNoToneAhead = [this, ahead](const char* when) {
        const std::vector<TracedTone> heard = tones();
        const std::int64_t now = traceNanos(Clock::now());
        for (const TracedTone& t : heard) {
            EXPECT_LE(t.nanos, now + ahead)
                << "a tone of " << t.frequency << " Hz " << (t.nanos - now) / 1'000'000
                << " ms ahead of the clock " << when;
        }
    };
    MendrixStart how;
    how.env = sound.env;
    startMendrix(how);
    ASSERT_TRUE(waitFor(titleShown, 60s, "the title"));
    press("shift");  // ends the title's pause, types nothing
    ASSERT_TRUE(waitFor(boardWaiting, 60s, "the board"));
    ASSERT_TRUE(waitForTones(165, 1, 30s)) << "the board's second tone";
    expectNoToneAhead("at the first board");
    // The key once that tone has ended, so that the reveal starts on the key.
    sleepUntilTraceTime(tones().back().nanos + static_cast<std::int64_t>(165 * kStepNanos) + 50'000'000);
    press("space");
    ASSERT_TRUE(waitForTones(33, 64, 60s)) << "the reveal's 64 tones";
    expectNoToneAhead("in the reveal");
    // In the pause after the reveal (it ends two clock ticks after the last tone), Escape
    // ends the pause, and the next board takes it: the farewell follows that board's tones.
    sleepUntilTraceTime(tones().back().nanos + 300'000'000);
    press("Escape");
    ASSERT_TRUE(waitFor(farewellShown, 60s, "the farewell"));
    ASSERT_TRUE(waitForTones(264, 1, 30s)) << "the farewell's last tone";
    expectNoToneAhead("at the farewell");
    press("space");  // ends the farewell's pause
    expectCleanExit(60s);

    const std::string output = readFile("output.txt");
    const std::string trace = readFile("trace.txt");
    if (sound.device) {
        EXPECT_NE(trace.find(" note sound driver=disk "), std::string::npos) << trace;
        EXPECT_EQ(output.find("no sound device"), std::string::npos) << output;
        EXPECT_GT(fs::file_size(dir_ / "sound.raw"), 0U);
    } else {
        EXPECT_NE(output.find("mendrix: no sound device ("), std::string::npos) << output;
        EXPECT_NE(output.find("); the show goes on without sound\n"), std::string::npos) << output;
        EXPECT_EQ(trace.find(" note sound driver="), std::string::npos) << trace;
        EXPECT_FALSE(fs::exists(dir_ / "sound.raw"));
    }

    // Every tone of the show, in order.
    const std::vector<TracedTone> heard = tones();
    std::vector<std::pair<int, int>> expected = {{700, 231}, {600, 165}};
    for (int d = 0; d <= 63; ++d) {
        expected.emplace_back(600 + 2 * d, 33);
    }
    expected.insert(expected.end(), {{700, 231}, {600, 165}, {700, 132}, {600, 198}, {500, 264}});
    std::vector<std::pair<int, int>> got;
    for (const TracedTone& t : heard) {
        got.emplace_back(t.frequency, t.steps);
    }
    ASSERT_EQ(got, expected);
    const std::vector<std::int64_t> keys = keyDowns();
    ASSERT_EQ(keys.size(), 4U) << trace;  // shift, space, Escape, space
    // Nor does a tone that a key starts come before the key.
    EXPECT_GE(heard[2].nanos, keys[1]) << "the reveal's first tone before its key";
    EXPECT_GE(heard[66].nanos, keys[2]) << "the next board's first tone before Escape";

    // The tones that follow one another without a gap: the one before them and its steps.
    struct Follow {
        const char* what;
        std::size_t tone;
    };
    const Follow follows[] = {
        {"board 600 Hz after 700 Hz", 1},        {"next board 600 Hz after 700 Hz", 67},
        {"farewell 700 Hz after the board", 68}, {"farewell 600 Hz after 700 Hz", 69},
        {"farewell 500 Hz after 600 Hz", 70},
    };
    const auto ms = [](double nanos) { return nanos / 1e6; };
    std::printf("%s:\n", sound.name);
    for (const Follow& f : follows) {
        const double gap = static_cast<double>(heard[f.tone].nanos - heard[f.tone - 1].nanos);
        const double nominal = heard[f.tone - 1].steps * kStepNanos;
        const double steps = gap / kStepNanos;
        std::printf("  %-32s %8.2f ms, its steps take %8.2f ms: %+.2f tone steps (x%.4f)\n", f.what, ms(gap),
                    ms(nominal), steps - heard[f.tone - 1].steps, gap / nominal);
        if (!sound.device) {
            EXPECT_GE(gap, nominal - 1e5) << f.what << ": started before the tone before it ended";
            EXPECT_NEAR(steps, std::round(steps), 0.01) << f.what << ": not on a tone-step boundary";
        }
    }
    const auto fadeStart = heard[2].nanos;
    const auto fadeEnd = heard[65].nanos;
    double shortest = 1e18;
    double longest = 0;
    for (std::size_t i = 3; i <= 65; ++i) {
        const double gap = static_cast<double>(heard[i].nanos - heard[i - 1].nanos);
        shortest = std::min(shortest, gap);
        longest = std::max(longest, gap);
    }
    std::printf("  %-32s %8.2f ms after the key\n", "reveal's first tone",
                ms(static_cast<double>(fadeStart - keys[1])));
    std::printf("  %-32s %8.2f ms, %.2f to %.2f ms apart\n", "reveal's 64 tones over",
                ms(static_cast<double>(fadeEnd - fadeStart)), ms(shortest), ms(longest));
    std::printf("  %-32s %8.2f ms after Escape\n", "next board's 700 Hz",
                ms(static_cast<double>(heard[66].nanos - keys[2])));
}

INSTANTIATE_TEST_SUITE_P(Sounds, MendrixSoundTest,
                         ::testing::Values(Sound{"DiskDevice", {}, true},
                                           Sound{"NoDevice", {"SDL_AUDIODRIVER=nonexistent"}, false}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace mendrix
