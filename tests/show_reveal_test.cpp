// The reveal: the envelope caption, the 64-step fade of colour 4 with its rising tones,
// the pause after it, and what keys pressed meanwhile do to the next turn.
#include <gtest/gtest.h>

#include <regex>

#include "console/time_units.h"
#include "hosts/common/screen_reader.h"
#include "show/show.h"
#include "tests/show_fixture.h"

namespace mendrix {
namespace {

constexpr std::int64_t kTick = 54'925'493;  // one clock tick, rounded down
constexpr double kTenth = 1e8;

// When each fade step showed its colour: step d shows entry 4 with red d. Step 0 shows the
// board's own colour again, so its start is the last such present before red 1. Looks
// from `from` on (passing over what is left of an earlier fade), and stops where the fade
// stops.
std::vector<std::int64_t> fadeStepStarts(const ShowRun& run, std::int64_t from) {
    std::vector<std::int64_t> starts;
    std::int64_t lastRed0 = -1;
    for (const PaletteAt& p : run.palettes) {
        if (p.at < from) {
            continue;
        }
        const int red = p.palette[4].red;
        if (starts.empty()) {
            if (red == 0) {
                lastRed0 = p.at;
            }
            if (red != 1 || lastRed0 < 0) {
                continue;
            }
            starts.push_back(lastRed0);
        }
        const auto step = static_cast<int>(starts.size());
        if (red == step) {
            starts.push_back(p.at);
        } else if (red != step - 1) {
            break;
        }
        if (starts.size() == 64) {
            break;
        }
    }
    return starts;
}

// The time of day the show's clock reads at virtual time t, in hundredths: ticks of
// 65536 / 1193182 s counted on from the midnight before the start, each day's count
// starting again at the first tick that begins after its midnight.
std::int64_t clockReading(const SimOptions& options, std::int64_t t) {
    __extension__ using Wide = __int128;
    constexpr Wide kTickUnits = Wide{65536} * 1'000'000'000;  // nanoseconds x 1193182 in a tick
    constexpr Wide kDay = Wide{86400} * 1'000'000'000;
    const auto tickAt = [](Wide nanos) { return nanos * 1193182 / kTickUnits; };
    const Wide tick = tickAt(options.startOfDay + t);
    const Wide tickBegins = (tick * kTickUnits + 1193181) / 1193182;  // its first nanosecond
    const Wide day = tickBegins / kDay;
    const Wide firstTick = day == 0 ? 0 : tickAt(day * kDay - 1) + 1;
    return static_cast<std::int64_t>((tick - firstTick) * 65536 * 100 / 1193182);
}

// The fade of one reveal, checked through the palette and the tones: 64 steps of rising
// red, each at least a tenth of a second on the show's clock, which reads whole clock
// ticks. A step that starts between two ticks (the first, or one that waited for the
// sound) may so be a little shorter in virtual time, but never a tick or less. `steady`
// is for a reveal whose tones never wait: then each step after the first starts on a tick
// and lasts two or three ticks, at least a tenth of a second, with its tone within it,
// midnight or not.
void expectFullFade(const ShowRun& run, const SimOptions& options, const ShowPart& reveal, std::int64_t from,
                    bool steady) {
    ASSERT_EQ(reveal.kind, ShowPart::Kind::Reveal);
    ASSERT_EQ(reveal.tones.size(), 64U);
    for (int d = 0; d < 64; ++d) {
        EXPECT_EQ(reveal.tones[static_cast<std::size_t>(d)].frequency, 600 + 2 * d);
        EXPECT_EQ(reveal.tones[static_cast<std::size_t>(d)].steps, 33);
    }
    const auto starts = fadeStepStarts(run, from);
    ASSERT_EQ(starts.size(), 64U);
    for (std::size_t d = 0; d + 1 < starts.size(); ++d) {
        const std::int64_t length = starts[d + 1] - starts[d];
        const std::int64_t read =
            (clockReading(options, starts[d + 1]) - clockReading(options, starts[d]) + 8640000) % 8640000;
        EXPECT_GE(read, 10) << "step " << d;
        EXPECT_GT(length, kTick) << "step " << d;
        if (steady && d > 0) {
            EXPECT_GE(static_cast<double>(length), kTenth) << "step " << d;
        }
        if (steady) {
            EXPECT_LE(length, 3 * kTick + 3) << "step " << d;
            const std::int64_t tone = reveal.tones[d].at;
            EXPECT_GE(tone, starts[d] - 1000) << "step " << d;
            EXPECT_LT(tone, starts[d + 1]) << "step " << d;
        }
    }
    const double total = static_cast<double>(starts[63] - starts[0]);
    EXPECT_GE(total, 63 * kTenth);
    EXPECT_LE(total, 7.4e9);
    // Only the red of entry 4 moves, and only upwards.
    const Palette first = run.paletteAt(starts[0]);
    int red = 0;
    for (const PaletteAt& p : run.palettes) {
        if (p.at < starts[0] || p.at > starts[63]) {
            continue;
        }
        EXPECT_GE(p.palette[4].red, red);
        red = p.palette[4].red;
        EXPECT_EQ(p.palette[4], (DacColor{static_cast<std::uint8_t>(red), 0, 25}));
        for (std::size_t k = 0; k < 16; ++k) {
            if (k != 4) {
                EXPECT_EQ(p.palette[k], first[k]) << k;
            }
        }
    }
    EXPECT_EQ(red, 63);
}

// How long a board's two tones take: the tone that follows them starts this much after the
// board's first.
const double kBoardTones = toneStepsNanos(231 + 165);

class RevealTest : public ShowTest {};

TEST_F(RevealTest, TheFadeRaisesColor4In64StepsWithRisingTones) {
    press(seconds(6), "space");
    press(seconds(30), "Escape");
    const ShowRun recorded = run();
    ASSERT_EQ(recorded.outline(), "BRBF");
    const auto parts = recorded.parts();
    const auto reveals = recorded.framesOf(Frame::Kind::Reveal);
    ASSERT_EQ(reveals.size(), 1U);
    EXPECT_EQ(reveals[0]->at, seconds(6));
    expectFullFade(recorded, options, parts[1], reveals[0]->at, true);

    // Colour 4 stays at its brightest through the pause, until the next board hides the
    // answer again.
    const auto boards = recorded.framesOf(Frame::Kind::Board);
    ASSERT_EQ(boards.size(), 2U);
    const std::int64_t nextBoard = boards[1]->at;
    EXPECT_EQ(recorded.paletteAt(nextBoard - 1)[4], (DacColor{63, 0, 25}));
    EXPECT_EQ(recorded.paletteAt(nextBoard)[4], (DacColor{0, 0, 25}));
    // The pause: five seconds after the last step (its end lies within two ticks of it).
    const auto starts = fadeStepStarts(recorded, reveals[0]->at);
    const std::int64_t pause = nextBoard - starts[63];
    EXPECT_GE(pause, 91 * kTick);
    EXPECT_LE(pause, 94 * kTick);
}

TEST_F(RevealTest, SnapshotsThroughTheFadeSeeColor4RiseFrom0To63) {
    press(seconds(6), "space");
    press(seconds(30), "Escape");
    SimHost host(options);
    std::vector<DacColor> seen;
    for (std::int64_t t = seconds(5.9); t <= seconds(13.5); t += seconds(0.02)) {
        host.snapshotAt(
            t, [&seen](std::int64_t, const Screen&, const Palette& palette) { seen.push_back(palette[4]); });
    }
    Frame::Kind atNine = Frame::Kind::Other;
    host.snapshotAt(seconds(9), [&atNine](std::int64_t, const Screen& screen, const Palette&) {
        atNine = classifyScreen(screen);
    });
    EXPECT_EQ(runShow(host), 0);
    ASSERT_EQ(seen.size(), 381U);
    EXPECT_EQ(atNine, Frame::Kind::Reveal);
    EXPECT_EQ(seen.front(), (DacColor{0, 0, 25}));
    EXPECT_EQ(seen.back(), (DacColor{63, 0, 25}));
    std::set<int> reds;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].green, 0) << i;
        EXPECT_EQ(seen[i].blue, 25) << i;
        if (i > 0) {
            EXPECT_GE(seen[i].red, seen[i - 1].red) << i;
            EXPECT_LE(seen[i].red, seen[i - 1].red + 1) << i;  // no step is skipped
        }
        reds.insert(seen[i].red);
    }
    EXPECT_EQ(reds.size(), 64U);
}

TEST_F(RevealTest, TheEnvelopeCaptionReplacesTheInstructionOnRow2) {
    press(seconds(6), "space");
    press(seconds(30), "Escape");
    const ShowRun recorded = run();
    const auto reveals = recorded.framesOf(Frame::Kind::Reveal);
    const auto boards = recorded.framesOf(Frame::Kind::Board);
    ASSERT_EQ(reveals.size(), 1U);
    ASSERT_FALSE(boards.empty());
    const Screen& screen = reveals[0]->screen;

    const std::string caption = "Mendrix opens the envelope to find...............";
    EXPECT_EQ(caption.size(), 49U);
    EXPECT_EQ(textAt(screen, 2, 11, 62), caption + std::string(13, ' '));
    EXPECT_EQ(colorsAt(screen, 2, 11, 62), std::set<int>{14});
    // 99 and its symbol stay where they were; nothing else is left of the old caption.
    EXPECT_EQ(textAt(screen, 2, 2, 9), textAt(boards[0]->screen, 2, 2, 9));
    EXPECT_EQ(colorsAt(screen, 2, 3, 6), std::set<int>{13});
    EXPECT_EQ(textAt(screen, 2, 73, 7), std::string(7, ' '));
    const auto frame = readCell(screen, 2, 80);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->code, 179);
    // Every other row is the board's.
    int changed = 0;
    for (int y = 2 * 16; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            changed += screen.pixel(x, y) != boards[0]->screen.pixel(x, y) ? 1 : 0;
        }
    }
    EXPECT_EQ(changed, 0);
}

// A second key, pressed while the first turn's reveal runs, is kept for the next board,
// which goes straight on to its own reveal; a key in the pause also ends the pause.
struct KeyMeanwhile {
    const char* name;
    double at;  // seconds; the first turn's reveal starts at 6
    bool endsThePause;
};

void PrintTo(const KeyMeanwhile& k, std::ostream* os) {
    *os << k.name;
}

class KeyMeanwhileTest : public ShowTest, public ::testing::WithParamInterface<KeyMeanwhile> {};

TEST_P(KeyMeanwhileTest, IsTakenByTheNextBoard) {
    const KeyMeanwhile& c = GetParam();
    press(seconds(6), "space");
    press(seconds(c.at), "a");
    press(seconds(60), "Escape");
    const ShowRun recorded = run();
    ASSERT_EQ(recorded.outline(), "BRBRBF");
    const auto parts = recorded.parts();
    const auto starts = fadeStepStarts(recorded, seconds(6));
    ASSERT_EQ(starts.size(), 64U);
    const std::int64_t key = seconds(c.at);
    if (c.endsThePause) {
        ASSERT_GT(key, starts[63] + 2 * kTick) << "the key falls in the pause";
        EXPECT_TRUE(startsAtHalfTickAfter(options.startOfDay, parts[2].at(), key));
    } else {
        ASSERT_GT(key, starts[0]) << "the key falls in the fade";
        ASSERT_LT(key, starts[63]) << "the key falls in the fade";
        EXPECT_GT(parts[2].at(), starts[63] + 90 * kTick);
    }
    // The second board's tones are followed at once by the second reveal's.
    EXPECT_NEAR(static_cast<double>(parts[3].at() - parts[2].at()), kBoardTones, toneStepsNanos(1));
    expectFullFade(recorded, options, parts[3], parts[2].at(), false);
    // The third board waits for the Escape key.
    EXPECT_TRUE(startsAtHalfTickAfter(options.startOfDay, parts[5].at(), seconds(60)));
    EXPECT_EQ(recorded.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyMeanwhileTest,
                         ::testing::Values(KeyMeanwhile{"DuringTheFade", 9.0, false},
                                           KeyMeanwhile{"DuringThePause", 15.0, true}),
                         [](const ::testing::TestParamInfo<KeyMeanwhile>& key) {
                             return std::string(key.param.name);
                         });

TEST_F(RevealTest, EscapeDuringThePauseEndsItAndTheShowAtTheNextBoard) {
    press(seconds(6), "space");
    press(seconds(15), "Escape");
    const ShowRun recorded = run();
    ASSERT_EQ(recorded.outline(), "BRBF");
    const auto parts = recorded.parts();
    const auto starts = fadeStepStarts(recorded, seconds(6));
    ASSERT_EQ(starts.size(), 64U);
    ASSERT_GT(seconds(15), starts[63] + 2 * kTick) << "Escape falls in the pause";
    // The pause ends at once; the next board is drawn and takes the Escape key.
    EXPECT_TRUE(startsAtHalfTickAfter(options.startOfDay, parts[2].at(), seconds(15)));
    EXPECT_EQ(recorded.framesOf(Frame::Kind::Board).size(), 2U);
    EXPECT_EQ(recorded.framesOf(Frame::Kind::Reveal).size(), 1U);
    // The farewell's first tone follows the board's two tones directly.
    EXPECT_NEAR(static_cast<double>(parts[3].at() - parts[2].at()), kBoardTones, toneStepsNanos(1));
    EXPECT_EQ(recorded.framesOf(Frame::Kind::Farewell).size(), 1U);
    EXPECT_EQ(recorded.status, 0);
    EXPECT_FALSE(recorded.timedOut);
}

TEST_F(RevealTest, AHeldKeyRunsTurnAfterTurnEachWithItsWholeFade) {
    hold(seconds(6), seconds(30), "space");
    press(seconds(400), "Escape");
    const ShowRun recorded = run();
    ASSERT_FALSE(recorded.timedOut);
    EXPECT_EQ(recorded.status, 0);
    const std::string outline = recorded.outline();
    ASSERT_TRUE(std::regex_match(outline, std::regex("B(RB)+F"))) << outline;
    const auto parts = recorded.parts();
    int turnsWhileHeld = 0;
    for (std::size_t i = 1; i + 1 < parts.size(); i += 2) {
        SCOPED_TRACE("turn " + std::to_string(i / 2 + 1));
        const bool first = i == 1;
        expectFullFade(recorded, options, parts[i], first ? seconds(6) : parts[i - 1].at(), first);
        if (!first && parts[i - 1].at() < seconds(30)) {
            // The board found a key waiting: its reveal follows its tones at once.
            ++turnsWhileHeld;
            EXPECT_NEAR(static_cast<double>(parts[i].at() - parts[i - 1].at()), kBoardTones,
                        toneStepsNanos(1));
        }
    }
    EXPECT_GE(turnsWhileHeld, 3);
}

// The fade runs across midnight, where the time of day starts again from 0.
class MidnightTest : public ShowTest, public ::testing::WithParamInterface<double> {};

TEST_P(MidnightTest, TheFadeRunsOnAcrossMidnight) {
    const double beforeMidnight = GetParam();
    options.startOfDay = kNanosPerDay - seconds(beforeMidnight);
    options.until = 120 * kSecond;
    press(seconds(6), "space");
    press(seconds(30), "Escape");
    const ShowRun recorded = run();
    ASSERT_FALSE(recorded.timedOut);
    EXPECT_EQ(recorded.status, 0);
    ASSERT_EQ(recorded.outline(), "BRBF");
    const auto starts = fadeStepStarts(recorded, seconds(6));
    ASSERT_EQ(starts.size(), 64U);
    ASSERT_LT(starts[0], seconds(beforeMidnight));
    ASSERT_GT(starts[63], seconds(beforeMidnight));
    expectFullFade(recorded, options, recorded.parts()[1], seconds(6), true);
}

INSTANTIATE_TEST_SUITE_P(SecondsBeforeMidnight, MidnightTest,
                         ::testing::Values(6.03, 6.5, 7.77, 9.89, 9.99, 12.9));

}  // namespace
}  // namespace mendrix
