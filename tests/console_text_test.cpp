// Text output through the console: the cursor, the fit test, line feeds, the scrolling
// window of rows 1 to 29, the number format and the refused positions.
#include <gtest/gtest.h>

#include <string>

#include "console/text_output.h"
#include "hosts/common/screen_reader.h"
#include "tests/console_sim_support.h"

namespace mendrix {
namespace {

using testing::SimConsole;

// The glyph code read at a cell, 32 for a blank one; -1 where the cell holds no glyph.
int codeAt(const Screen& screen, int row, int column) {
    const auto cell = readCell(screen, row, column);
    return cell ? cell->code : -1;
}

// A text of `count` glyphs, none of them blank: 'a', 'b', ... 'z', 'a', ...
std::string letters(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += static_cast<char>('a' + i % 26);
    }
    return text;
}

// The marker of text row r: one of 30 distinct glyphs.
char rowMarker(int row) {
    return static_cast<char>(row <= 26 ? 'A' + row - 1 : '0' + row - 26);
}

class TextWindow : public ::testing::Test {
protected:
    // Every row gets its marker in column 1, placed with locate so that nothing scrolls.
    void markRows() {
        for (int row = 1; row <= kTextRows; ++row) {
            sim.console.locate(row, 1);
            sim.console.printText(std::string(1, rowMarker(row)), false);
        }
    }
    // Row r of the screen now shows the marker of row `from`, or is blank when from is 0.
    void expectRowShows(int row, int from) {
        SCOPED_TRACE("row " + std::to_string(row));
        EXPECT_EQ(codeAt(sim.screen(), row, 1), from == 0 ? 32 : rowMarker(from));
    }
    // Where the next glyph goes: prints a marker there and finds it.
    std::pair<int, int> nextGlyphCell() {
        sim.console.printText("\x01", false);
        for (int row = 1; row <= kTextRows; ++row) {
            for (int column = 1; column <= kTextColumns; ++column) {
                if (codeAt(sim.screen(), row, column) == 1) {
                    return {row, column};
                }
            }
        }
        return {0, 0};
    }

    SimConsole sim;
};

TEST_F(TextWindow, TheCursorStartsAtTheTopLeftInWhite) {
    sim.console.printText("H", false);
    const auto cell = readCell(sim.screen(), 1, 1);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->code, 'H');
    EXPECT_EQ(cell->color, 15);
    EXPECT_EQ(nextGlyphCell(), (std::pair{1, 2}));
}

TEST_F(TextWindow, AGlyphInTheLastCellLeavesTheWindowInPlace) {
    markRows();
    sim.console.locate(30, 80);
    sim.console.printText("X", false);
    EXPECT_EQ(codeAt(sim.screen(), 30, 80), 'X');
    for (int row = 1; row <= kTextRows; ++row) {
        expectRowShows(row, row);
    }
}

TEST_F(TextWindow, TheGlyphAfterTheLastCellScrollsAndGoesToRow29) {
    markRows();
    sim.console.locate(30, 80);
    sim.console.printText("X", false);
    sim.console.printText("Y", false);
    // Rows 2..29 moved up one row; row 1's marker is gone; row 29 was cleared.
    for (int row = 1; row <= 28; ++row) {
        expectRowShows(row, row + 1);
    }
    EXPECT_EQ(codeAt(sim.screen(), 29, 1), 'Y');
    EXPECT_EQ(readText(sim.screen(), 29, 2, 79).text, std::string(79, ' '));
    // Row 30 is outside the window and keeps its glyphs.
    expectRowShows(30, 30);
    EXPECT_EQ(codeAt(sim.screen(), 30, 80), 'X');
    EXPECT_EQ(nextGlyphCell(), (std::pair{29, 2}));
}

TEST_F(TextWindow, ATextWrappingOffRow30ContinuesOnRow29) {
    markRows();
    const std::string text = letters(83);
    sim.console.locate(30, 1);
    sim.console.printText(text, false);
    for (int row = 1; row <= 28; ++row) {
        expectRowShows(row, row + 1);
    }
    EXPECT_EQ(readRow(sim.screen(), 29).text, text.substr(80) + std::string(77, ' '));
    EXPECT_EQ(readRow(sim.screen(), 30).text, text.substr(0, 80));
}

// A line break from row 30 or 29 scrolls the window (rows 1 to 29) and lands on row 29;
// from row 28 it only moves down. Row 30 never moves.
struct LineBreakCase {
    int row;
    int column;
    bool scrolls;
};

void PrintTo(const LineBreakCase& c, std::ostream* os) {
    *os << "from row " << c.row << ", column " << c.column;
}

class LineBreak : public TextWindow, public ::testing::WithParamInterface<LineBreakCase> {};

TEST_P(LineBreak, ScrollsTheWindowOnlyFromItsLastRowOrBelow) {
    const LineBreakCase c = GetParam();
    markRows();
    sim.console.locate(c.row, c.column);
    sim.console.printText("", true);
    for (int row = 1; row <= 28; ++row) {
        expectRowShows(row, c.scrolls ? row + 1 : row);
    }
    expectRowShows(29, c.scrolls ? 0 : 29);
    expectRowShows(30, 30);
    EXPECT_EQ(nextGlyphCell(), (std::pair{29, 1}));
}

INSTANTIATE_TEST_SUITE_P(Rows, LineBreak,
                         ::testing::Values(LineBreakCase{30, 5, true}, LineBreakCase{29, 3, true},
                                           LineBreakCase{28, 40, false}));

TEST_F(TextWindow, AFullRowWithALineBreakEndsAtTheStartOfTheNextRow) {
    const std::string row = letters(80);
    sim.console.locate(3, 1);
    sim.console.printText(row, true);
    EXPECT_EQ(readRow(sim.screen(), 3).text, row);
    EXPECT_EQ(readRow(sim.screen(), 4).text, std::string(80, ' '));
    EXPECT_EQ(nextGlyphCell(), (std::pair{4, 1}));
}

TEST_F(TextWindow, ALongTextFromColumn1WrapsWithoutALineBreakFirst) {
    const std::string text = letters(100);
    sim.console.locate(3, 1);
    sim.console.printText(text, false);
    EXPECT_EQ(readRow(sim.screen(), 2).text, std::string(80, ' '));
    EXPECT_EQ(readRow(sim.screen(), 3).text, text.substr(0, 80));
    EXPECT_EQ(readRow(sim.screen(), 4).text, text.substr(80) + std::string(60, ' '));
    EXPECT_EQ(nextGlyphCell(), (std::pair{4, 21}));
}

// The fit test: from a column past 1 a text of L glyphs goes to the next row first when
// L > 81 - column.
struct FitCase {
    int column;
    int length;
    bool breaksFirst;
};

class FitTest : public TextWindow, public ::testing::WithParamInterface<FitCase> {};

TEST_P(FitTest, ATextThatDoesNotFitStartsOnTheNextRow) {
    const FitCase c = GetParam();
    const std::string text = letters(c.length);
    sim.console.locate(5, c.column);
    sim.console.printText(text, false);
    if (c.breaksFirst) {
        EXPECT_EQ(readRow(sim.screen(), 5).text, std::string(80, ' '));
        EXPECT_EQ(readText(sim.screen(), 6, 1, c.length).text, text);
    } else {
        EXPECT_EQ(readText(sim.screen(), 5, c.column, c.length).text, text);
        EXPECT_EQ(readRow(sim.screen(), 6).text, std::string(80, ' '));
    }
}

INSTANTIATE_TEST_SUITE_P(Columns, FitTest,
                         ::testing::Values(FitCase{75, 10, true},   // 10 > 6
                                           FitCase{71, 10, false},  // 10 = 81 - 71: fits exactly
                                           FitCase{72, 10, true},   // 10 > 9
                                           FitCase{2, 79, false},   // fills the row from column 2
                                           FitCase{2, 80, true},    // one glyph too many
                                           FitCase{80, 1, false},   // the last cell
                                           FitCase{80, 2, true}));

TEST_F(TextWindow, ATextThatFitsExactlyLeavesTheNextGlyphForTheNextRow) {
    sim.console.locate(5, 71);
    sim.console.printText(letters(10), false);
    EXPECT_EQ(codeAt(sim.screen(), 5, 80), 'j');
    EXPECT_EQ(nextGlyphCell(), (std::pair{6, 1}));
}

TEST_F(TextWindow, ANewerTextCoversAnOlderOneCompletely) {
    sim.console.locate(2, 15);
    sim.console.printText(std::string(55, '#'), false);  // columns 15..69
    // Blanks inside the newer text must erase what was under them: glyphs are opaque.
    std::string newer;
    for (int i = 0; i < 62; ++i) {
        newer += i % 3 == 0 ? ' ' : static_cast<char>('a' + i % 26);
    }
    sim.console.locate(2, 11);
    sim.console.printText(newer, false);  // columns 11..72
    const std::string row = readRow(sim.screen(), 2).text;
    EXPECT_EQ(row, std::string(10, ' ') + newer + std::string(8, ' '));
    EXPECT_EQ(row.find('#'), std::string::npos);
}

// printNumber: blank or minus, the digits, one blank.
struct NumberCase {
    std::int16_t value;
    const char* text;
};

class NumberFormat : public TextWindow, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(NumberFormat, PrintsSignDigitsAndATrailingBlank) {
    const NumberCase c = GetParam();
    EXPECT_EQ(formatNumber(c.value), c.text);
    sim.console.locate(7, 1);
    sim.console.printNumber(c.value);
    const int length = static_cast<int>(std::string(c.text).size());
    EXPECT_EQ(readText(sim.screen(), 7, 1, length).text, c.text);
    EXPECT_EQ(nextGlyphCell(), (std::pair{7, length + 1}));
}

INSTANTIATE_TEST_SUITE_P(Values, NumberFormat,
                         ::testing::Values(NumberCase{99, " 99 "}, NumberCase{100, " 100 "},
                                           NumberCase{-5, "-5 "}, NumberCase{0, " 0 "},
                                           NumberCase{-32768, "-32768 "}, NumberCase{32767, " 32767 "},
                                           NumberCase{7, " 7 "}, NumberCase{-10, "-10 "}));

TEST_F(TextWindow, ANumberThatFitsAtColumn77LeavesThePendingColumn) {
    sim.console.locate(7, 77);
    sim.console.printNumber(99);
    EXPECT_EQ(readText(sim.screen(), 7, 77, 4).text, " 99 ");
    EXPECT_EQ(codeAt(sim.screen(), 7, 79), '9');
    EXPECT_EQ(nextGlyphCell(), (std::pair{8, 1}));
}

TEST_F(TextWindow, ANumberThatDoesNotFitAtColumn77GoesToTheNextRowFirst) {
    sim.console.locate(7, 77);
    sim.console.printNumber(100);
    EXPECT_EQ(readRow(sim.screen(), 7).text, std::string(80, ' '));
    EXPECT_EQ(readText(sim.screen(), 8, 1, 5).text, " 100 ");
    EXPECT_EQ(codeAt(sim.screen(), 8, 2), '1');
    EXPECT_EQ(nextGlyphCell(), (std::pair{8, 6}));
}

TEST_F(TextWindow, ClearingTheScreenKeepsTheTextColor) {
    sim.console.setColor(9);
    sim.console.locate(12, 30);
    sim.console.printText("before", false);
    sim.console.clearScreen();
    EXPECT_EQ(readRow(sim.screen(), 12).text, std::string(80, ' '));
    sim.console.printText("A", false);
    const auto cell = readCell(sim.screen(), 1, 1);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->code, 'A');
    EXPECT_EQ(cell->color, 9);
}

TEST_F(TextWindow, EachTextIsDrawnInTheColorSetBeforeIt) {
    for (int color = 0; color <= 15; ++color) {
        sim.console.setColor(color);
        sim.console.locate(color + 1, 1);
        sim.console.printText("Mm", false);
    }
    for (int color = 1; color <= 15; ++color) {
        SCOPED_TRACE("colour " + std::to_string(color));
        const auto reading = readText(sim.screen(), color + 1, 1, 2);
        EXPECT_EQ(reading.text, "Mm");
        EXPECT_EQ(reading.colors, (std::set<int>{color}));
    }
    // Colour 0 draws the glyph's pixels in the background colour: nothing shows.
    EXPECT_EQ(readText(sim.screen(), 1, 1, 2).text, "  ");
}

// --- Refused calls ----------------------------------------------------------------------

// The rows the fatal report wrote: the row after the cursor and the one after that.
class RefusedCall : public TextWindow {
protected:
    // Prints at (10, 20), keeps the screen, runs the refused call, then checks that the
    // report went where the unchanged cursor put it and that nothing else changed.
    template <typename Call>
    void expectRefusedWithoutChange(Call&& call) {
        sim.console.setColor(3);
        sim.console.locate(10, 20);
        sim.console.printText("abc", false);
        const Screen before = sim.screen();
        EXPECT_TRUE(testing::endsWithIllegalCall(sim, std::forward<Call>(call)));
        // The report's line break came from (10, 23): the message is on row 11.
        const std::string message = sim.host.toldUser().back();
        EXPECT_EQ(readText(sim.screen(), 11, 1, static_cast<int>(message.size())).text, message);
        for (int row = 1; row <= kTextRows; ++row) {
            if (row == 11) {
                continue;
            }
            SCOPED_TRACE("row " + std::to_string(row));
            EXPECT_EQ(readRow(sim.screen(), row).text, readRow(before, row).text);
            EXPECT_EQ(readRow(sim.screen(), row).colors, readRow(before, row).colors);
        }
    }
};

TEST_F(RefusedCall, ColorsOutsideZeroToFifteen) {
    expectRefusedWithoutChange([this] { sim.console.setColor(-1); });
}

TEST_F(RefusedCall, ColorSixteen) {
    expectRefusedWithoutChange([this] { sim.console.setColor(16); });
}

struct Position {
    int row;
    int column;
};

class RefusedPosition : public RefusedCall, public ::testing::WithParamInterface<Position> {};

TEST_P(RefusedPosition, LeavesTheCursorWhereItWas) {
    const Position p = GetParam();
    expectRefusedWithoutChange([this, p] { sim.console.locate(p.row, p.column); });
}

INSTANTIATE_TEST_SUITE_P(OffTheGrid, RefusedPosition,
                         ::testing::Values(Position{0, 1}, Position{31, 1}, Position{1, 81}, Position{1, 0},
                                           Position{-1, -1}, Position{30, 81}));

TEST_F(TextWindow, TheCornersOfTheGridAreAccepted) {
    for (const Position p : {Position{1, 1}, Position{1, 80}, Position{30, 1}, Position{30, 80}}) {
        SCOPED_TRACE(std::to_string(p.row) + "," + std::to_string(p.column));
        EXPECT_EQ(testing::endStatus([&] { sim.console.locate(p.row, p.column); }), std::nullopt);
    }
    EXPECT_TRUE(sim.host.toldUser().empty());
}

TEST_F(TextWindow, GlyphGivesTheOneGlyphTextOfEveryCode) {
    for (int code = 0; code <= 255; ++code) {
        const Text text = sim.console.glyph(code);
        ASSERT_EQ(text.size(), 1U);
        EXPECT_EQ(static_cast<unsigned char>(text[0]), code);
    }
}

TEST_F(RefusedCall, Glyph256) {
    expectRefusedWithoutChange([this] { sim.console.glyph(256); });
}

TEST_F(RefusedCall, GlyphMinusOne) {
    expectRefusedWithoutChange([this] { sim.console.glyph(-1); });
}

}  // namespace
}  // namespace mendrix
