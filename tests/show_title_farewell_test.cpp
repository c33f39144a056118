// The title before the first turn, the farewell after the last, and a fatal error in a
// whole run, read back off the screen and out of the tone log.
#include <gtest/gtest.h>

#include "console/palette.h"
#include "console/time_units.h"
#include "hosts/sim/key_script.h"
#include "show/title_farewell.h"
#include "tests/show_fixture.h"

#ifndef MENDRIX_SHIPPED_DATA
#error "MENDRIX_SHIPPED_DATA names the directory of the pictures the show ships with"
#endif

namespace mendrix {
namespace {

constexpr DacColor kBackground{0, 0, 25};
const double kBoardTones = toneStepsNanos(231 + 165);

// Each pixel of the picture's area shows the picture (put by exclusive-or on colour 0), and
// the pixels just around it are colour 0.
void expectPictureAt(const Screen& screen, const TestPicture& picture, int left, int top) {
    int wrong = 0;
    for (int y = top - 1; y <= top + picture.height; ++y) {
        for (int x = left - 1; x <= left + picture.width; ++x) {
            const bool inside = x >= left && x < left + picture.width && y >= top && y < top + picture.height;
            const int expected = inside ? picture.at(x - left, y - top) : 0;
            wrong += screen.pixel(x, y) != expected ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// Rows 1 to 30 read blank but for the rows listed and the picture's cells.
void expectBlankBut(const Screen& screen, const std::set<int>& rows, int pictureTop, int pictureHeight) {
    const int firstPictureRow = pictureTop / 16 + 1;
    const int lastPictureRow = (pictureTop + pictureHeight - 1) / 16 + 1;
    for (int row = 1; row <= 30; ++row) {
        if (rows.contains(row) || (row >= firstPictureRow && row <= lastPictureRow)) {
            continue;
        }
        EXPECT_EQ(textAt(screen, row, 1, 80), std::string(80, ' ')) << "row " << row;
    }
}

class TitleTest : public ShowTest {};

TEST_F(TitleTest, ShowsItsLineAndPictureThenTheBoardAfter91Ticks) {
    press(seconds(30), "Escape");
    const ShowRun recorded = run();
    ASSERT_FALSE(recorded.frames.empty());
    const Frame& title = recorded.frames.front();
    ASSERT_EQ(title.kind, Frame::Kind::Title);
    EXPECT_EQ(title.at, 0);
    EXPECT_EQ(textAt(title.screen, 5, 1, 80),
              std::string(19, ' ') + "        THE RAVED MENDRIX!" + std::string(35, ' '));
    EXPECT_EQ(colorsAt(title.screen, 5, 1, 80), std::set<int>{13});
    expectPictureAt(title.screen, titlePicture(), kTitleX, kTitleY);
    expectBlankBut(title.screen, {5}, kTitleY, titlePicture().height);
    EXPECT_EQ(title.palette, titlePicture().palette);

    // The pause: 91 clock ticks, then the board, in the default colours but for the
    // background and the hidden colour 4. The run starts at noon, 0.338 of the way into
    // tick 786521 of the day, so the 91st tick after it begins 4.979652727 s later.
    const auto boards = recorded.framesOf(Frame::Kind::Board);
    ASSERT_EQ(boards.size(), 1U);
    EXPECT_EQ(boards[0]->at, 4'979'652'727);
    Palette expected = kDefaultPalette;
    expected[0] = kBackground;
    expected[4] = kBackground;
    EXPECT_EQ(boards[0]->palette, expected);
    // Nothing changes during the pause.
    for (const PaletteAt& p : recorded.palettes) {
        if (p.at < boards[0]->at) {
            EXPECT_EQ(p.palette, title.palette) << p.at;
        }
    }
    EXPECT_EQ(recorded.frames[1].at, boards[0]->at);
}

// A key during the title's pause ends it at once; a key that types something is then
// taken by the first board, Shift alone leaves nothing for it.
struct TitleKey {
    const char* name;
    const char* key;   // pressed at 1 s
    bool escapeLater;  // Escape pressed at 30 s
    const char* outline;
    bool boardGoesStraightOn;  // the part after the first board follows its tones at once
};

void PrintTo(const TitleKey& k, std::ostream* os) {
    *os << k.name;
}

class TitleKeyTest : public ShowTest, public ::testing::WithParamInterface<TitleKey> {};

TEST_P(TitleKeyTest, EndsThePauseAndIsTakenByTheFirstBoard) {
    const TitleKey& c = GetParam();
    press(seconds(1), c.key);
    if (c.escapeLater) {
        press(seconds(30), "Escape");
    }
    const ShowRun recorded = run();
    EXPECT_EQ(recorded.status, 0);
    ASSERT_EQ(recorded.outline(), c.outline);
    const auto parts = recorded.parts();
    const auto boards = recorded.framesOf(Frame::Kind::Board);
    ASSERT_FALSE(boards.empty());
    EXPECT_EQ(boards[0]->at, seconds(1));
    if (c.boardGoesStraightOn) {
        EXPECT_NEAR(static_cast<double>(parts[1].at() - parts[0].at()), kBoardTones, toneStepsNanos(1));
    } else {
        // The board waits; the farewell comes with the Escape key.
        EXPECT_EQ(parts[1].kind, ShowPart::Kind::Farewell);
        EXPECT_TRUE(startsAtHalfTickAfter(options.startOfDay, parts[1].at(), seconds(30)));
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, TitleKeyTest,
                         ::testing::Values(TitleKey{"Space", "space", true, "BRBF", true},
                                           TitleKey{"Escape", "Escape", false, "BF", true},
                                           TitleKey{"ShiftAlone", "shift", true, "BF", false}),
                         [](const ::testing::TestParamInfo<TitleKey>& key) {
                             return std::string(key.param.name);
                         });

class FarewellTest : public ShowTest {};

TEST_F(FarewellTest, EscapeAtTheFirstBoardShowsTheCreditsAndThePictureWithoutAReveal) {
    press(seconds(10), "Escape");
    const ShowRun recorded = run();
    EXPECT_EQ(recorded.status, 0);
    EXPECT_FALSE(recorded.timedOut);
    ASSERT_EQ(recorded.outline(), "BF");
    EXPECT_TRUE(recorded.framesOf(Frame::Kind::Reveal).empty());
    const auto farewells = recorded.framesOf(Frame::Kind::Farewell);
    ASSERT_EQ(farewells.size(), 1U);
    const Frame& farewell = *farewells[0];
    EXPECT_EQ(farewell.at, seconds(10));

    std::set<int> creditRows;
    for (const CreditLine& line : farewellCredits()) {
        const int length = static_cast<int>(line.text.size());
        creditRows.insert(line.row);
        EXPECT_EQ(textAt(farewell.screen, line.row, 1, 80),
                  std::string(19, ' ') + line.text + std::string(static_cast<std::size_t>(61 - length), ' '))
            << line.row;
        EXPECT_EQ(colorsAt(farewell.screen, line.row, 20, length), std::set<int>{4}) << line.row;
    }
    EXPECT_EQ(creditRows, (std::set<int>{5, 17, 22, 24}));
    expectPictureAt(farewell.screen, farewellPicture(), kFarewellX, kFarewellY);
    expectBlankBut(farewell.screen, creditRows, kFarewellY, farewellPicture().height);
    // The picture's palette makes the credits visible.
    EXPECT_EQ(farewell.palette, farewellPicture().palette);
    EXPECT_NE(farewell.palette[4], farewell.palette[0]);
}

// The farewell's three tones, back to back, then a pause of 73 ticks that a key ends.
class FarewellPauseTest : public ShowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FarewellPauseTest, PlaysItsTonesAndPausesUntilTheEnd) {
    const bool keyInPause = GetParam();
    press(seconds(10), "Escape");
    if (keyInPause) {
        press(seconds(11.5), "x");
    }
    const ShowRun recorded = run();
    EXPECT_EQ(recorded.status, 0);
    ASSERT_EQ(recorded.outline(), "BF");
    const auto parts = recorded.parts();
    const auto& tones = parts[1].tones;
    EXPECT_NEAR(static_cast<double>(tones[1].at - tones[0].at), toneStepsNanos(132), 1000.0);
    EXPECT_NEAR(static_cast<double>(tones[2].at - tones[0].at), toneStepsNanos(132 + 198), 1000.0);
    if (keyInPause) {
        EXPECT_EQ(recorded.end, seconds(11.5));
        return;
    }
    // The pause begins when the last tone is taken, in the first tone's last step.
    const double pauseFrom = static_cast<double>(tones[0].at) + toneStepsNanos(131);
    const double pause = static_cast<double>(recorded.end) - pauseFrom;
    EXPECT_GT(pause, static_cast<double>(nanosOfClockTick(72)));
    EXPECT_LE(pause, static_cast<double>(nanosOfClockTick(73)));
}

INSTANTIATE_TEST_SUITE_P(KeyOrNot, FarewellPauseTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& key) {
                             return std::string(key.param ? "KeyEndsIt" : "RunsItsLength");
                         });

// Without the farewell picture the show stops with a fatal error before that picture's
// palette arrives: the credits are on the screen in colour 4, which is still the
// background's colour. The same after a reveal has brought colour 4 up, since the last
// board hid it again.
class HiddenCreditsTest : public ShowTest, public ::testing::WithParamInterface<int> {};

TEST_P(HiddenCreditsTest, TheCreditsAreInvisibleUntilThePicturesPaletteArrives) {
    const int reveals = GetParam();
    std::filesystem::remove(dir.path() / "quackbye.bsv");
    std::int64_t escapeAt = seconds(10);
    if (reveals > 0) {
        press(seconds(6), "space");
        escapeAt = seconds(30);
    }
    press(escapeAt, "Escape");
    press(escapeAt + seconds(2), "space");  // for the report's prompt
    const ShowRun recorded = run();
    EXPECT_EQ(recorded.status, kFatalErrorStatus);
    EXPECT_EQ(recorded.outline(), reveals > 0 ? "BRB" : "B");
    ASSERT_EQ(recorded.told.size(), 2U);
    EXPECT_TRUE(isNotFoundHint(recorded.told[0], "quackbye.bsv", dir.path())) << recorded.told[0];
    EXPECT_TRUE(isFatalReport(recorded.told[1], "File not found")) << recorded.told[1];

    ASSERT_FALSE(recorded.frames.empty());
    const Frame& last = recorded.frames.back();
    ASSERT_EQ(last.kind, Frame::Kind::Farewell);
    for (const CreditLine& line : farewellCredits()) {
        const int length = static_cast<int>(line.text.size());
        EXPECT_EQ(textAt(last.screen, line.row, 20, length), line.text) << line.row;
        EXPECT_EQ(colorsAt(last.screen, line.row, 20, length), std::set<int>{4}) << line.row;
    }
    EXPECT_EQ(last.palette[0], kBackground);
    EXPECT_EQ(last.palette[4], kBackground);
    // The report follows the last credit line.
    EXPECT_EQ(textAt(last.screen, 26, 1, static_cast<int>(recorded.told[1].size())), recorded.told[1]);
}

INSTANTIATE_TEST_SUITE_P(Reveals, HiddenCreditsTest, ::testing::Values(0, 1));

// Without the title picture: the report at the cursor, below the title line; then, unless
// the console is redirected, an empty line, the prompt and a wait for a key.
class FatalRunTest : public ShowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FatalRunTest, AMissingTitlePictureEndsTheShowWithTheReport) {
    const bool redirected = GetParam();
    std::filesystem::remove(dir.path() / "Mendrix.bsv");
    options.redirected = redirected;
    press(seconds(2), "space");
    const ShowRun recorded = run();
    EXPECT_EQ(recorded.status, kFatalErrorStatus);
    EXPECT_FALSE(recorded.timedOut);
    EXPECT_TRUE(recorded.tones.empty());
    ASSERT_EQ(recorded.told.size(), 2U);
    EXPECT_TRUE(isNotFoundHint(recorded.told[0], "Mendrix.bsv", dir.path())) << recorded.told[0];
    const std::string& line = recorded.told[1];
    EXPECT_TRUE(isFatalReport(line, "File not found")) << line;
    if (redirected) {
        EXPECT_EQ(recorded.end, 0);  // no wait
        return;
    }
    EXPECT_EQ(recorded.end, seconds(2));
    ASSERT_FALSE(recorded.frames.empty());
    const Screen& screen = recorded.frames.back().screen;
    EXPECT_EQ(textAt(screen, 5, 28, 18), "THE RAVED MENDRIX!");
    EXPECT_EQ(textAt(screen, 6, 1, 80), std::string(80, ' '));
    const auto length = static_cast<int>(line.size());
    EXPECT_EQ(textAt(screen, 7, 1, 80), line + std::string(static_cast<std::size_t>(80 - length), ' '));
    EXPECT_EQ(colorsAt(screen, 7, 1, length), std::set<int>{15});
    EXPECT_EQ(textAt(screen, 8, 1, 80), std::string(80, ' '));
    EXPECT_EQ(textAt(screen, 9, 1, 31), "Hit any key to return to system");
    EXPECT_EQ(textAt(screen, 9, 32, 49), std::string(49, ' '));
}

INSTANTIATE_TEST_SUITE_P(Console, FatalRunTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& key) {
                             return std::string(key.param ? "Redirected" : "AtTheKeyboard");
                         });

// The pictures the show ships with: the title line and the text of every credit still read
// at their places, and each shows in a colour of its own against the background.
TEST(ShippedPicturesTest, LeaveTheTitleLineAndTheCreditsReadableAndVisible) {
    SimOptions options;
    options.dataDirs = {MENDRIX_SHIPPED_DATA};
    options.until = 60 * kSecond;
    options.keys = pressAt(seconds(10), *namedKeyPress("Escape"));
    const ShowRun recorded = recordShow(options);
    EXPECT_EQ(recorded.status, 0);
    EXPECT_TRUE(recorded.told.empty()) << recorded.told.front();
    ASSERT_EQ(recorded.outline(), "BF");

    const auto titles = recorded.framesOf(Frame::Kind::Title);
    ASSERT_EQ(titles.size(), 1U);
    EXPECT_EQ(textAt(titles[0]->screen, 5, 28, 18), "THE RAVED MENDRIX!");
    EXPECT_EQ(colorsAt(titles[0]->screen, 5, 20, 26), std::set<int>{13});
    EXPECT_NE(titles[0]->palette[13], titles[0]->palette[0]);

    const auto farewells = recorded.framesOf(Frame::Kind::Farewell);
    ASSERT_EQ(farewells.size(), 1U);
    for (const CreditLine& line : farewellCredits()) {
        // The picture may use the blanks that lead a line, not the text itself.
        const std::size_t lead = line.text.find_first_not_of(' ');
        const std::string text = line.text.substr(lead);
        const int column = 20 + static_cast<int>(lead);
        const int length = static_cast<int>(text.size());
        EXPECT_EQ(textAt(farewells[0]->screen, line.row, column, length), text) << line.row;
        EXPECT_EQ(colorsAt(farewells[0]->screen, line.row, column, length), std::set<int>{4}) << line.row;
    }
    EXPECT_NE(farewells[0]->palette[4], farewells[0]->palette[0]);
}

}  // namespace
}  // namespace mendrix
