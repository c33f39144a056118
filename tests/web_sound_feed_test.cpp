// The web host's sound feed, against a page that keeps every hand-over it is given: what
// the page ends up playing is what rendering the playback straight gives, with one
// hand-over per change of the queue however often the host looks at the clock, and each
// tone rendered once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "console/playback.h"
#include "hosts/web/sound_feed.h"

namespace mendrix {
namespace {

constexpr int kRate = Playback::kDefaultSampleRate;
constexpr std::uint64_t kTickFrames = 2640;  // about one clock tick, 55 ms
constexpr std::uint64_t kLookFrames = 480;   // 10 ms
// The settling of a tone's last edge, rendered ahead and then replaced when a tone follows.
constexpr std::uint64_t kSettleFrames = SquareSynth::kSettleFrames;
// One tone step and the frame it ends in: the wave worked out again from the last step
// when playback is silenced mid-tone.
constexpr std::uint64_t kStepFrames = 2048 * kRate / 1193182 + 2;
// The frames of a tone that starts at the first step boundary and lasts `steps`, with its
// settling, all rendered ahead: those after the silencing at `cut` never play.
constexpr std::uint64_t cutShort(std::uint64_t steps, std::uint64_t cut) {
    return (steps + 1) * 2048 * kRate / 1193182 + 1 + kSettleFrames - cut;
}

// What the page plays: each hand-over replaces everything from its first frame on.
struct Page {
    std::vector<std::int16_t> timeline;
    int handOvers = 0;

    void take(const SoundFeed::HandOver& handOver) {
        timeline.resize(static_cast<std::size_t>(handOver.first));
        timeline.insert(timeline.end(), handOver.frames.begin(), handOver.frames.end());
        ++handOvers;
    }
};

// One step of a run: at a look at frame `at`, the show then accepts `tones` (or silences
// playback) before the next look.
struct Step {
    std::uint64_t at;
    std::vector<Tone> tones;
    bool silence = false;
};

struct FeedCase {
    const char* name;
    std::vector<Step> steps;
    int handOvers;  // as many as changes of the queue that are heard
    // Frames of sound worked out more than once or never played, at most: only where the
    // queue changed after they were rendered ahead.
    std::uint64_t reworked = 0;
};

std::ostream& operator<<(std::ostream& out, const FeedCase& c) {
    return out << c.name;
}

// The host's looks every `every` frames from `from` to `to`, with nothing accepted.
std::vector<Step> looks(std::uint64_t from, std::uint64_t to, std::uint64_t every) {
    std::vector<Step> steps;
    for (std::uint64_t at = from; at < to; at += every) {
        steps.push_back({at, {}});
    }
    return steps;
}

std::vector<Step> join(std::vector<std::vector<Step>> parts) {
    std::vector<Step> all;
    for (auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    std::sort(all.begin(), all.end(), [](const Step& a, const Step& b) { return a.at < b.at; });
    return all;
}

// The fade: a tone of 33 steps every two clock ticks, the host looking at each tick.
std::vector<Step> fade(int tones) {
    std::vector<Step> steps;
    for (int i = 0; i < tones; ++i) {
        const std::uint64_t at = 1000 + 2 * kTickFrames * static_cast<std::uint64_t>(i);
        steps.push_back({at, {{static_cast<std::int16_t>(600 + 2 * i), 33}}});
        steps.push_back({at + kTickFrames, {}});
    }
    return steps;
}

// How the host moves the playback on between looks: rendering it while a tone sounds, or
// only moving it on, as the web host does, the page having the frames already.
enum class Drive { RenderWhileSounding, MoveOnly };

struct FedRun {
    Page page;
    std::vector<std::int16_t> expected;  // what rendering the playback straight gives
    std::uint64_t rendered = 0;          // frames the fed playback worked out
    std::uint64_t renderedStraight = 0;
    bool silentAtEnd = false;
};

FedRun feedThrough(const FeedCase& c, Drive drive) {
    FedRun out;
    Playback played(kRate);  // driven as the web host drives it
    Playback straight(kRate);
    SoundFeed feed(played);
    std::vector<std::int16_t> scratch;
    const auto moveTo = [&](std::uint64_t frame) {
        scratch.resize(static_cast<std::size_t>(frame - played.framesPlayed()));
        if (played.silent() || drive == Drive::MoveOnly) {
            played.advance(scratch.size());
        } else {
            played.render(scratch);
        }
        const std::size_t from = out.expected.size();
        out.expected.resize(static_cast<std::size_t>(frame));
        straight.render(std::span(out.expected).subspan(from));
    };
    const auto look = [&] {
        if (const auto handOver = feed.update()) {
            out.page.take(*handOver);
        }
    };
    for (const Step& step : c.steps) {
        look();
        // A long tone: the host looks again when the feed asks it to.
        for (auto refill = feed.refillFrame(); refill && *refill < step.at; refill = feed.refillFrame()) {
            moveTo(std::max(*refill, played.framesPlayed()));
            look();
        }
        moveTo(step.at);
        for (const Tone& tone : step.tones) {
            played.accept(tone);
            straight.accept(tone);
        }
        if (step.silence) {
            played.silence();
            straight.silence();
        }
    }
    look();
    moveTo(played.framesPlayed() + 10 * kTickFrames);
    out.silentAtEnd = straight.silent();
    out.rendered = played.framesRendered();
    out.renderedStraight = straight.framesRendered();
    return out;
}

class Feed : public ::testing::TestWithParam<FeedCase> {};

TEST_P(Feed, ThePageEndsUpWithWhatRenderingGives) {
    const FeedCase& c = GetParam();
    for (const Drive drive : {Drive::RenderWhileSounding, Drive::MoveOnly}) {
        SCOPED_TRACE(drive == Drive::MoveOnly ? "moved on only" : "rendered while sounding");
        FedRun run = feedThrough(c, drive);
        const std::vector<std::int16_t>& expected = run.expected;
        EXPECT_TRUE(run.silentAtEnd);

        EXPECT_EQ(run.page.handOvers, c.handOvers);
        ASSERT_LE(run.page.timeline.size(), expected.size());
        run.page.timeline.resize(expected.size(), 0);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(run.page.timeline[i], expected[i]) << "frame " << i;
        }
        EXPECT_NE(*std::max_element(expected.begin(), expected.end()), 0);
    }
}

// Each tone is rendered once, for the page, however the host then moves the playback on:
// the fed playback works out as many frames as rendering it straight, but for those the
// queue changed under.
TEST_P(Feed, EachFrameIsWorkedOutOnce) {
    const FeedCase& c = GetParam();
    for (const Drive drive : {Drive::RenderWhileSounding, Drive::MoveOnly}) {
        SCOPED_TRACE(drive == Drive::MoveOnly ? "moved on only" : "rendered while sounding");
        const FedRun run = feedThrough(c, drive);
        ASSERT_GT(run.renderedStraight, 0U);
        EXPECT_GE(run.rendered, run.renderedStraight);
        EXPECT_LE(run.rendered, run.renderedStraight + c.reworked);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Feed,
    ::testing::Values(
        // Two tones queued together; the host looking every 10 ms while they sound.
        FeedCase{"TheBoardsTwoTones",
                 join({{{100, {{700, 231}, {600, 165}}}}, looks(200, 40000, kLookFrames)}), 1},
        FeedCase{"TheFade", fade(6), 6},
        // The third tone is accepted in the first one's last step, when the queue is ready.
        FeedCase{"TheFarewellsThirdTone",
                 join({{{0, {{700, 132}, {600, 198}}}}, {{10800, {{500, 264}}}}, looks(500, 30000, 2000)}), 2,
                 kSettleFrames},
        FeedCase{"SilencedMidTone",
                 {{0, {{600, 1000}}}, {9000, {}, true}, {12000, {}}},
                 2,
                 cutShort(1000, 9000) + kStepFrames},
        FeedCase{"LookingOnlyLongAfterTheToneEnded", {{0, {{600, 33}}}, {200000, {{700, 10}}}}, 2},
        // About 4.9 s: two seconds at its start, then one more second at 1, 2 and 3 s,
        // when what was handed over has a second left.
        FeedCase{"AToneLongerThanOneHandOver", {{0, {{600, 2850}}}, {300000, {}}}, 4}),
    [](const ::testing::TestParamInfo<FeedCase>& param) { return std::string(param.param.name); });

TEST(Feed, NothingIsHandedOverWhileAllIsSilent) {
    Playback playback(kRate);
    SoundFeed feed(playback);
    EXPECT_FALSE(feed.update());
    playback.advance(48000);
    EXPECT_FALSE(feed.update());
    EXPECT_FALSE(feed.refillFrame());
}

TEST(Feed, AfterAResetTheRestOfTheSoundingToneIsHandedOverFromNow) {
    Playback playback(kRate);
    SoundFeed feed(playback);
    playback.accept({600, 1000});
    ASSERT_TRUE(feed.update());
    playback.advance(20000);
    EXPECT_FALSE(feed.update());
    feed.reset();
    const auto handOver = feed.update();
    ASSERT_TRUE(handOver);
    EXPECT_EQ(handOver->first, 20000U);
    // The tone starts at the first step boundary and lasts 1000 steps; then the last edge
    // settles.
    EXPECT_NEAR(static_cast<double>(handOver->first + handOver->frames.size()),
                1001 * 2048.0 * kRate / 1193182.0, SquareSynth::kSettleFrames + 2.0);
}

}  // namespace
}  // namespace mendrix
