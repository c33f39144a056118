// The trick board: numbers and symbols, the frame, the envelope, the captions and the
// hidden answer, read back off the screen, drawn directly and in whole runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>

#include "console/palette.h"
#include "hosts/common/frame_pixels.h"
#include "hosts/common/screen_reader.h"
#include "hosts/sim/key_script.h"
#include "show/board.h"
#include "show/reveal.h"
#include "tests/show_fixture.h"

namespace mendrix {
namespace {

// The DAC colour of the board's background. Palette entries 0 and 4 must both hold it, and that
// equality is what hides the text lit in colour 4.
constexpr DacColor kBackground{0, 0, 25};

// Where the board prints the number n: the first cell of its text and the cell of its
// symbol. 99 alone on row 2 from column 3; 100 to 198 eleven to a row on rows 4 to 20 from
// column 2; 199 and 200 on row 22.
struct NumberPlace {
    // Rows and columns count from 1, in cells of 8 by 16 pixels: row 22, column 41 starts at pixel
    // x 320, y 336.
    int row;
    int column;
    int symbolColumn;
};

// Holds for 99 to 200 only. The expected places are computed here, apart from the code that draws
// the board, so that a wrong place there shows up as a difference.
NumberPlace placeOf(int n) {
    if (n == 99) {
        return {2, 3, 7};
    }
    // For 150, i is 50: 50 / 11 = 4 gives row 12, 50 % 11 = 6 gives column 44, and the symbol
    // stands in column 49. The last of the eleven columns starts at 72, so its symbol in 77 still
    // leaves a blank before the frame.
    const int i = n - 100;
    const int row = n >= 199 ? 22 : 4 + 2 * (i / 11);
    const int column = 2 + 7 * (n >= 199 ? n - 199 : i % 11);
    return {row, column, column + 5};
}

// " 99 " or " 100 ".
std::string numberText(int n) {
    // The blanks on both sides count towards the width: four cells for 99 and five for the others,
    // just the distance from `column` to `symbolColumn` in placeOf.
    std::string text(1, ' ');
    text += std::to_string(n);
    text += ' ';
    return text;
}

// The slot of each number, dealt out one by one from 99: slots 0 to 8, then again from 0.
std::array<int, 201> slotsDealt() {
    // Indexed by the number itself, hence 201 entries; those below 99 stay 0 and mean nothing.
    std::array<int, 201> slots{};
    int slot = 0;
    for (int n = 99; n <= 200; ++n) {
        slots[static_cast<std::size_t>(n)] = slot;
        slot = slot == 8 ? 0 : slot + 1;
    }
    return slots;
}
// Found by counting and not by calling symbolSlot, so that the boards are checked against a second
// way of working out the slots.
const std::array<int, 201> kSlotOf = slotsDealt();

// What a board row holds between the frame's columns 2 and 79 when it holds numbers,
// with the symbols of `arrangement`.
std::string numberRowText(int row, const Arrangement& arrangement) {
    // Index 0 stands for column 2, so each column is shifted by 2 below. A row without numbers
    // comes back as 78 blanks, and captions or the envelope are not put in.
    std::string text(78, ' ');
    for (int n = 99; n <= 200; ++n) {
        const NumberPlace place = placeOf(n);
        if (place.row != row) {
            continue;
        }
        const std::string number = numberText(n);
        text.replace(static_cast<std::size_t>(place.column - 2), number.size(), number);
        text[static_cast<std::size_t>(place.symbolColumn - 2)] =
            static_cast<char>(arrangement[static_cast<std::size_t>(kSlotOf[static_cast<std::size_t>(n)])]);
    }
    return text;
}

// The glyph code shown beside the number n, checking the number, the symbol and the
// blank after it are in colour 13.
std::optional<std::uint8_t> symbolOf(const Screen& screen, int n) {
    // The expectations here run for every number a caller asks about, so reading a symbol also
    // checks the text around it. They don't stop the test, and the symbol is still returned after
    // a failure.
    const NumberPlace place = placeOf(n);
    const int width = place.symbolColumn - place.column;
    EXPECT_EQ(textAt(screen, place.row, place.column, width), numberText(n)) << n;
    EXPECT_EQ(textAt(screen, place.row, place.symbolColumn + 1, 1), " ") << n;
    // One cell more than the number's text takes in the symbol too; the set must hold 13 and
    // nothing else.
    EXPECT_EQ(colorsAt(screen, place.row, place.column, width + 1), std::set<int>{13}) << n;
    const auto cell = readCell(screen, place.row, place.symbolColumn);
    if (!cell) {
        return std::nullopt;
    }
    return cell->code;
}

// Looks at all 102 numbers, with symbolOf's checks on each. A cell that can't be read gives an
// empty optional, which equals no code, so its number is left out.
std::set<int> numbersShowing(const Screen& screen, std::uint8_t code) {
    std::set<int> numbers;
    for (int n = 99; n <= 200; ++n) {
        if (symbolOf(screen, n) == code) {
            numbers.insert(n);
        }
    }
    return numbers;
}

// Both ends count when the steps meet them: 99 to 198 gives twelve numbers.
std::set<int> steppedBy9(int from, int to) {
    std::set<int> numbers;
    for (int n = from; n <= to; n += 9) {
        numbers.insert(n);
    }
    return numbers;
}

// The arrangement a board shows, read from the symbols of 99 to 107.
Arrangement arrangementShown(const Screen& screen) {
    Arrangement shown{};
    for (int slot = 0; slot < 9; ++slot) {
        // The nine numbers from 99 to 107 have slots 0 to 8 in order, so each slot is read once.
        // An unreadable symbol becomes code 0, and the comparison with the table is left to the
        // caller.
        shown[static_cast<std::size_t>(slot)] = symbolOf(screen, 99 + slot).value_or(0);
    }
    return shown;
}

// --- Drawn directly, for each arrangement ---------------------------------------------------

class ArrangementTest : public ::testing::TestWithParam<int> {
protected:
    // The board is drawn in the constructor, so each test body finds it ready. GetParam already
    // works here, since GoogleTest sets the parameter before it creates the fixture.
    ArrangementTest() : sim(SimOptions{}) {
        sim.console.clearScreen();
        drawBoard(sim.console, arrangement());
    }
    const Arrangement& arrangement() const { return kArrangementTable[static_cast<std::size_t>(GetParam())]; }
    const Screen& screen() const { return sim.console.screen(); }

    SimConsole sim;
};

// Goes through kSlotOf, while the test of symbolSlot below checks that function by itself, without
// a screen.
TEST_P(ArrangementTest, EachNumberShowsTheSymbolOfItsSlot) {
    for (int n = 99; n <= 200; ++n) {
        EXPECT_EQ(symbolOf(screen(), n),
                  arrangement()[static_cast<std::size_t>(kSlotOf[static_cast<std::size_t>(n)])])
            << n;
    }
}

TEST(SymbolSlot, DealsTheNineSlotsOutFrom99) {
    struct Case {
        int number;
        int slot;
    };
    // Slot 0 goes to 99, 108, ..., 198 (twelve numbers), slot 1 to 100, ..., 199, slot 2
    // to 101, ..., 200, slots 3 to 8 to eleven numbers each.
    for (const Case c : {Case{99, 0}, Case{100, 1}, Case{101, 2}, Case{107, 8}, Case{108, 0}, Case{150, 6},
                         Case{189, 0}, Case{197, 8}, Case{198, 0}, Case{199, 1}, Case{200, 2}}) {
        EXPECT_EQ(symbolSlot(c.number), c.slot) << c.number;
    }
    // The 102 numbers are eleven full rounds of nine and three more, so slots 0, 1 and 2 get a
    // twelfth number.
    std::array<int, 9> count{};
    for (int n = 99; n <= 200; ++n) {
        ++count[static_cast<std::size_t>(symbolSlot(n))];
    }
    EXPECT_EQ(count, (std::array<int, 9>{12, 12, 12, 11, 11, 11, 11, 11, 11}));
}

// The trick rests on this: a number less the sum of its digits is a multiple of 9, as 157 - 13 =
// 144, and for 100 to 200 the results lie between 99 and 198. Comparing whole sets also fails when
// another slot repeats the answer's symbol.
TEST_P(ArrangementTest, TheMultiplesOf9AndNoOtherNumberShowTheAnswer) {
    EXPECT_EQ(numbersShowing(screen(), arrangement()[0]), steppedBy9(99, 198));
}

TEST_P(ArrangementTest, EveryNumberRowHoldsExactlyItsNumbers) {
    // Row 2 can be compared whole here, because drawBoard alone puts no caption beside 99; in a
    // whole run the caption stands there.
    for (int row = 2; row <= 20; row += 2) {
        EXPECT_EQ(textAt(screen(), row, 2, 78), numberRowText(row, arrangement())) << "row " << row;
    }
    // Row 22 up to the envelope's left side.
    EXPECT_EQ(textAt(screen(), 22, 2, 36), numberRowText(22, arrangement()).substr(0, 36));
}

// Range leaves out its upper end, so the parameters are 0 to 9, the indices of the table.
INSTANTIATE_TEST_SUITE_P(AllTen, ArrangementTest, ::testing::Range(0, 10));

TEST(ArrangementTableTest, Arrangement9Shows225InSlots3And5) {
    SimConsole sim{SimOptions{}};
    drawBoard(sim.console, kArrangementTable[9]);
    std::set<int> expected = steppedBy9(102, 192);
    // The two sets share no number, being 2 apart in steps of 9, so merge moves all eleven over;
    // the size of 22 below confirms it.
    expected.merge(steppedBy9(104, 194));
    EXPECT_EQ(expected.size(), 22U);
    EXPECT_EQ(numbersShowing(sim.console.screen(), 225), expected);
    EXPECT_EQ(numbersShowing(sim.console.screen(), 228), steppedBy9(99, 198));
}

// --- In a whole run ---------------------------------------------------------------------------

class BoardRunTest : public ShowTest {
protected:
    // Escape at 10 s ends the show at its first board, which is why SetUp can insist on exactly
    // one board frame.
    BoardRunTest() { press(seconds(10), "Escape"); }

    void SetUp() override {
        recorded = run();
        const auto boards = recorded.framesOf(Frame::Kind::Board);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use `board`
        // without looking for null.
        ASSERT_EQ(boards.size(), 1U);
        board = boards[0];
    }
    const Screen& screen() const { return board->screen; }

    // Kept as a member because `board` points to a frame of this run and is used after SetUp has
    // returned.
    ShowRun recorded;
    const Frame* board = nullptr;
};

TEST_F(BoardRunTest, ShowsOneOfTheTenArrangements) {
    const Arrangement shown = arrangementShown(screen());
    EXPECT_NE(std::find(kArrangementTable.begin(), kArrangementTable.end(), shown), kArrangementTable.end());
    EXPECT_EQ(numbersShowing(screen(), shown[0]), steppedBy9(99, 198));
}

TEST_F(BoardRunTest, Rows2And22HoldOnlyTheirNumbersBesideTheCaptionAndTheEnvelope) {
    const Arrangement shown = arrangementShown(screen());
    const std::string caption = "Mendrix says, \"Pick any 3 digit number from 100 to 200\"";
    // The parts fill columns 2 to 79: a blank, 99 with its blanks in 3 to 6, the symbol in 7,
    // seven blanks, the 55 characters of the caption from 15 to 69, and ten blanks.
    EXPECT_EQ(textAt(screen(), 2, 2, 78), std::string(1, ' ') + numberText(99) + static_cast<char>(shown[0]) +
                                              std::string(7, ' ') + caption + std::string(10, ' '));
    EXPECT_EQ(colorsAt(screen(), 2, 2, 12), std::set<int>{13});

    const std::string row22 = numberRowText(22, shown);
    // 199 and 200 take seven cells each, columns 2 to 15. Columns 38 to 69 are not compared here,
    // as the envelope and the hidden line lie there.
    EXPECT_EQ(textAt(screen(), 22, 2, 14), row22.substr(0, 14));
    EXPECT_EQ(textAt(screen(), 22, 16, 22), std::string(22, ' '));  // up to the envelope
    EXPECT_EQ(textAt(screen(), 22, 70, 10), std::string(10, ' '));
    EXPECT_EQ(colorsAt(screen(), 22, 2, 36), std::set<int>{13});
}

TEST_F(BoardRunTest, TheFrameRunsRoundTheScreenWithItsFourCorners) {
    struct Corner {
        int row, column;
        std::uint8_t code;
    };
    for (const Corner& c : {Corner{1, 1, 218}, Corner{1, 80, 191}, Corner{30, 1, 192}, Corner{30, 80, 217}}) {
        const auto cell = readCell(screen(), c.row, c.column);
        ASSERT_TRUE(cell) << c.row << "," << c.column;
        EXPECT_EQ(cell->code, c.code) << c.row << "," << c.column;
        EXPECT_EQ(cell->color, 9) << c.row << "," << c.column;
    }
    for (int row : {1, 30}) {
        // Starts at column 2 and takes 78 cells, which leaves out the corners checked above.
        EXPECT_EQ(textAt(screen(), row, 2, 78), std::string(78, '\xC4')) << row;
        EXPECT_EQ(colorsAt(screen(), row, 2, 78), std::set<int>{9}) << row;
    }
    for (int row = 2; row <= 29; ++row) {
        for (int column : {1, 80}) {
            const auto cell = readCell(screen(), row, column);
            ASSERT_TRUE(cell) << row << "," << column;
            EXPECT_EQ(cell->code, 179) << row << "," << column;
            EXPECT_EQ(cell->color, 9) << row << "," << column;
        }
    }
}

TEST_F(BoardRunTest, TheCaptionsStandInTheirPlacesAndColors) {
    struct Caption {
        int row, column, color;
        std::string text;
    };
    const Caption captions[] = {
        {2, 15, 11, "Mendrix says, \"Pick any 3 digit number from 100 to 200\""},
        {24, 37, 12, "Your Symbol"},
        {25, 5, 10, "Add your number's 3 digits together and subtract that from your number"},
        {26, 3, 14, "Then concentrate on the symbol to the right of your answer and hit any key!"},
        {28, 29, 9, "Hit Escape key to quit!"},
    };
    for (const Caption& c : captions) {
        const int length = static_cast<int>(c.text.size());
        EXPECT_EQ(textAt(screen(), c.row, c.column, length), c.text) << c.row;
        EXPECT_EQ(colorsAt(screen(), c.row, c.column, length), std::set<int>{c.color}) << c.row;
        if (c.row != 2) {  // row 2 also holds 99
            std::string alone(78, ' ');
            // The rest of the row must be blank, so a caption drawn twice or with leftovers beside
            // it fails too.
            alone.replace(static_cast<std::size_t>(c.column - 2), c.text.size(), c.text);
            EXPECT_EQ(textAt(screen(), c.row, 2, 78), alone) << c.row;
        }
    }
    EXPECT_EQ(captions[0].column + static_cast<int>(captions[0].text.size()) - 1, 69);
    EXPECT_EQ(captions[1].column + static_cast<int>(captions[1].text.size()) - 1, 47);
    // Rows 21 and 23 are missing on purpose: the envelope's top at y 326 and bottom at y 360 run
    // through them.
    for (int row : {3, 5, 7, 9, 11, 13, 15, 17, 19, 27, 29}) {
        EXPECT_EQ(textAt(screen(), row, 2, 78), std::string(78, ' ')) << row;
    }
}

TEST_F(BoardRunTest, TheEnvelopeIsABoxInColor12) {
    // Only the one-pixel border counts. The inside must merely be free of colour 12, so the answer
    // in colour 4 does not disturb the check.
    const auto outline = [](int x, int y) {
        return x >= 300 && x <= 350 && y >= 326 && y <= 360 && (x == 300 || x == 350 || y == 326 || y == 360);
    };
    int wrong = 0;
    // These lines are exactly text rows 21 to 23. One line further, row 24 begins with "Your
    // Symbol", also in colour 12 and from x 288, and its pixels would be counted as wrong.
    for (int y = 320; y <= 367; ++y) {
        for (int x = 290; x <= 360; ++x) {
            if (outline(x, y) != (screen().pixel(x, y) == 12)) {
                ++wrong;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(BoardRunTest, TheAnswerAndTheLineAreLitInColor4YetMatchTheBackground) {
    const Arrangement shown = arrangementShown(screen());
    const auto answer = readCell(screen(), 22, 41);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->code, shown[0]);
    EXPECT_EQ(answer->color, 4);
    EXPECT_EQ(textAt(screen(), 22, 50, 20), "The AMAZING Mendrix!");
    EXPECT_EQ(colorsAt(screen(), 22, 50, 20), std::set<int>{4});
    // Column 44 is skipped because the envelope's right side at x 350 passes through it.
    EXPECT_EQ(textAt(screen(), 22, 42, 2) + textAt(screen(), 22, 45, 5), std::string(7, ' '));

    EXPECT_EQ(board->palette[0], kBackground);
    EXPECT_EQ(board->palette[4], kBackground);
    // Every other entry must keep its default, so that hiding the answer changes no visible
    // colour.
    for (std::size_t k = 1; k < 16; ++k) {
        if (k != 4) {
            EXPECT_EQ(board->palette[k], kDefaultPalette[k]) << k;
        }
    }
    // Shown through the palette, the lit pixels are the background's colour.
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
    renderFrame(screen(), board->palette, argb);
    const auto shownAt = [&argb](int x, int y) {
        return argb[static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)];
    };
    int lit = 0;
    // The pixels of row 22 from column 41 to column 69: from the answer to the end of the hidden
    // line.
    for (int y = 21 * 16; y < 22 * 16; ++y) {
        for (int x = 40 * 8; x < 69 * 8; ++x) {
            if (screen().pixel(x, y) == 4) {
                ++lit;
                EXPECT_EQ(shownAt(x, y), shownAt(2 * 8, y)) << x << "," << y;
            }
        }
    }
    // Without this the loop would also pass on a board where nothing is drawn in colour 4.
    EXPECT_GT(lit, 100);
}

TEST_F(BoardRunTest, PlaysItsTwoTonesBackToBackAsItAppears) {
    const auto parts = recorded.parts();
    // Fatal, because the lines below take the first part to be the board's.
    ASSERT_EQ(recorded.outline(), "BF");
    const auto& tones = parts[0].tones;
    EXPECT_EQ(tones[0].frequency, 700);
    EXPECT_EQ(tones[0].steps, 231);
    EXPECT_EQ(tones[1].frequency, 600);
    EXPECT_EQ(tones[1].steps, 165);
    // The second tone starts when the first one's 231 steps are over, within a microsecond.
    EXPECT_NEAR(static_cast<double>(tones[1].at - tones[0].at), toneStepsNanos(231), 1000.0);
    // The first tone starts at the clock's first half tick after the board is shown.
    EXPECT_TRUE(startsAtHalfTickAfter(options.startOfDay, tones[0].at, board->at));
}

// A whole run from `startOfDay` that ends at the first board.
ShowRun firstBoardOnly(std::int64_t startOfDay) {
    // Must live until recordShow returns, since the run reads its pictures from this directory.
    TempDir dir;
    dir.write("Mendrix.bsv", pictureFile(pictureData(titlePicture())));
    dir.write("quackbye.bsv", pictureFile(pictureData(farewellPicture())));
    SimOptions options;
    options.dataDirs = {dir.path()};
    options.until = 60 * kSecond;
    options.startOfDay = startOfDay;
    // The title pause of 91 ticks lasts about 5 s, so the key comes about a second into the board.
    options.keys = pressAt(seconds(6), *namedKeyPress("Escape"));
    return recordShow(options);
}

// The arrangement of the first board, for a few times of day at the start, worked out once:
// the title pause ends 91 ticks on, where the clock reads the seed (here 32404.99, 43204.97,
// 2.47 after midnight, 4.99, 27020.33 and 67538.19, as floats), and the first draw k / 2^24
// gives the index floor(10 k / 2^24).
TEST(BoardArrangementsRunTest, TheFirstBoardsArrangementFollowsTheTimeOfDay) {
    struct Case {
        std::int64_t startOfDay;
        int index;
    };
    constexpr std::int64_t kHour = 3600 * kSecond;
    // The third start lies 2.5 s before midnight, so the clock passes midnight during the title
    // pause and the seed is small. An index of 6 means that the draw lay from 0.6 up to 0.7.
    for (const Case& c : {Case{9 * kHour, 6}, Case{12 * kHour, 4}, Case{24 * kHour - seconds(2.5), 8},
                          Case{0, 2}, Case{7 * kHour + 30 * 60 * kSecond + seconds(15.37), 2},
                          Case{18 * kHour + 45 * 60 * kSecond + seconds(33.21), 6}}) {
        SCOPED_TRACE(c.startOfDay);
        const ShowRun recorded = firstBoardOnly(c.startOfDay);
        const auto boards = recorded.framesOf(Frame::Kind::Board);
        ASSERT_EQ(boards.size(), 1U);
        EXPECT_EQ(arrangementShown(boards[0]->screen), kArrangementTable[static_cast<std::size_t>(c.index)]);
    }
}

// Whole runs started at different times of day, until every arrangement has come up.
TEST(BoardArrangementsRunTest, EveryArrangementComesUpAndEachKeepsTheTrick) {
    std::set<int> seen;
    // Starts 1.37 s apart give different seeds. The limit of 300 runs makes an arrangement that
    // never comes up fail at the final count instead of looping forever.
    for (int i = 0; i < 300 && seen.size() < 10; ++i) {
        const ShowRun recorded = firstBoardOnly(9LL * 3600 * kSecond + i * seconds(1.37));
        const auto boards = recorded.framesOf(Frame::Kind::Board);
        ASSERT_EQ(boards.size(), 1U) << i;
        const Screen& screen = boards[0]->screen;
        const Arrangement shown = arrangementShown(screen);
        const auto it = std::find(kArrangementTable.begin(), kArrangementTable.end(), shown);
        ASSERT_NE(it, kArrangementTable.end()) << i;
        const int index = static_cast<int>(it - kArrangementTable.begin());
        // An arrangement seen before has had its checks, so the run only counts as one more try.
        if (!seen.insert(index).second) {
            continue;
        }
        SCOPED_TRACE("arrangement " + std::to_string(index));
        EXPECT_EQ(numbersShowing(screen, shown[0]), steppedBy9(99, 198));
        for (int row = 2; row <= 22; row += 2) {
            // Rows 2 and 22 also hold the caption and the envelope, so numberRowText would not
            // match them whole.
            if (row != 2 && row != 22) {
                EXPECT_EQ(textAt(screen, row, 2, 78), numberRowText(row, shown)) << "row " << row;
            }
        }
        const auto answer = readCell(screen, 22, 41);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->code, shown[0]);
    }
    EXPECT_EQ(seen.size(), 10U);
}

}  // namespace
}  // namespace mendrix
