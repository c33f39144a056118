// The show under floods of keys and a long soak with a key held down, on the simulated host.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "hosts/sim/key_script.h"
#include "hosts/sim/sim_host.h"
#include "show/show.h"
#include "tests/show_fixture.h"

namespace mendrix {
namespace {

// A folder with the fixture's title and farewell pictures.
class PictureFolder {
public:
    PictureFolder() {
        dir_.write("Mendrix.bsv", pictureFile(pictureData(titlePicture())));
        dir_.write("quackbye.bsv", pictureFile(pictureData(farewellPicture())));
    }
    const std::filesystem::path& path() const { return dir_.path(); }

private:
    TempDir dir_;
};

bool isRevealStart(const LoggedTone& t) {
    return t.frequency == 600 && t.steps == 33;
}
bool isRevealEnd(const LoggedTone& t) {
    return t.frequency == 726 && t.steps == 33;
}

std::vector<TimedKeyEvent> burst(std::int64_t from, std::int64_t to, int count) {
    const KeyEvent space = *namedKeyPress("space");
    std::vector<TimedKeyEvent> events;
    for (int i = 0; i < count; ++i) {
        const auto more = pressAt(from + (to - from) * i / count, space);
        events.insert(events.end(), more.begin(), more.end());
    }
    return events;
}

struct FloodCase {
    const char* when;
    std::int64_t from, to;  // the burst, in virtual time
};

class FloodTest : public ::testing::TestWithParam<FloodCase> {};

// Thousands of presses in one second: the first turns take at most 15 held keys (the
// bound), every further press is dropped, and the show then waits at a board again.
TEST_P(FloodTest, HeldKeysStayBoundedAndTheShowGoesOn) {
    const FloodCase& c = GetParam();
    PictureFolder folder;
    SimOptions options;
    options.dataDirs = {folder.path()};
    // Title cut short at 1 s; the first board's key at 2 s starts a fade (about 2.4 to
    // 9.5 s) and its pause (to about 14.5 s).
    options.keys = pressAt(1 * kSecond, *namedKeyPress("Return"));
    auto more = pressAt(2 * kSecond, *namedKeyPress("space"));
    options.keys.insert(options.keys.end(), more.begin(), more.end());
    more = burst(c.from, c.to, 5000);
    options.keys.insert(options.keys.end(), more.begin(), more.end());
    more = pressAt(600 * kSecond, *namedKeyPress("Escape"));
    options.keys.insert(options.keys.end(), more.begin(), more.end());
    options.until = 900 * kSecond;
    SimHost host(options);

    EXPECT_EQ(runShow(host), 0);
    EXPECT_FALSE(host.timedOut());
    const auto& tones = host.tones();
    const auto reveals = std::count_if(tones.begin(), tones.end(), isRevealStart);
    SCOPED_TRACE(c.when);
    // The first key's reveal, one reveal for each of the 15 held keys; a burst at a board
    // is taken one key at a time while it arrives, so it may run one more.
    EXPECT_GE(reveals, 16);
    EXPECT_LE(reveals, 17);
    ASSERT_FALSE(tones.empty());
    EXPECT_EQ(tones.back().frequency, 500);  // the farewell ran to its end
}

INSTANTIATE_TEST_SUITE_P(Bursts, FloodTest,
                         ::testing::Values(FloodCase{"during the fade", 4 * kSecond, 5 * kSecond},
                                           FloodCase{"during the pause", 11 * kSecond, 12 * kSecond},
                                           FloodCase{"at the first board", 1500'000'000, 1900'000'000}));

// Ten thousand turns with a key held down: every board goes straight to its reveal, every
// fade keeps its length, and the memory in use does not grow. About 25 s on the release
// build: a slow growth or a fault that needs thousands of turns shows only in a run this
// long, and the release build and AddressSanitizer are where those show.
TEST(SoakTest, TenThousandTurnsWithAKeyHeldDown) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the simulated host runs the whole show on one thread: no race to find, and under "
                    "ThreadSanitizer the soak takes minutes; the release and AddressSanitizer suites run it";
#endif
    PictureFolder folder;
    constexpr int kTurns = 10000;
    std::int64_t fadeStart = 0;
    std::int64_t shortest = INT64_MAX;
    std::int64_t longest = 0;
    int fades = 0;
    SimOptions options;
    options.dataDirs = {folder.path()};
    options.holds = {HeldKey{*namedKeyPress("space"), kSecond, INT64_MAX / 4}};
    options.onTone = [&](const LoggedTone& tone) {
        if (isRevealStart(tone)) {
            fadeStart = tone.at;
        } else if (isRevealEnd(tone)) {
            ++fades;
            shortest = std::min(shortest, tone.at - fadeStart);
            longest = std::max(longest, tone.at - fadeStart);
        }
    };
    // About 7.5 s a turn; the run is stopped from outside well after the last turn counted.
    options.until = static_cast<std::int64_t>(kTurns) * 8 * kSecond;
    SimHost host(options);

    std::size_t inUseEarly = 0;
    std::size_t inUseLate = 0;
    host.snapshotAt(static_cast<std::int64_t>(kTurns) * kSecond,
                    [&](std::int64_t, const Screen&, const Palette&) { inUseEarly = mallinfo2().uordblks; });
    host.snapshotAt(static_cast<std::int64_t>(kTurns) * 7 * kSecond,
                    [&](std::int64_t, const Screen&, const Palette&) { inUseLate = mallinfo2().uordblks; });
    EXPECT_EQ(runShow(host), 0);
    EXPECT_TRUE(host.timedOut());  // a held key never reaches Escape

    std::printf("%d fades, %.3f s to %.3f s from first to last tone; %zu bytes in use early, %zu late\n",
                fades, static_cast<double>(shortest) / 1e9, static_cast<double>(longest) / 1e9, inUseEarly,
                inUseLate);
    EXPECT_GE(fades, kTurns);
    // 63 waits of at least 0.1 s between the first and the last tone of a fade, each
    // ending on a clock tick: never shorter than 6.3 s, and all alike to a few ticks.
    EXPECT_GE(shortest, 6'300'000'000);
    EXPECT_LE(longest - shortest, 300'000'000);
    EXPECT_LE(inUseLate, inUseEarly + 64 * 1024) << "memory grew from " << inUseEarly << " to " << inUseLate;
}

}  // namespace
}  // namespace mendrix
