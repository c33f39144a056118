// The screen at pixel level: where a cell lies, opaque glyphs, boxes and their clipping,
// and the font's shapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "console/font.h"
#include "console/screen.h"
#include "tests/console_sim_support.h"

namespace mendrix {
namespace {

using testing::SimConsole;

// Counts the pixels of each colour inside a rectangle (inclusive bounds).
std::array<int, 16> colorsIn(const Screen& screen, int left, int top, int right, int bottom) {
    std::array<int, 16> counts{};
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            ++counts[screen.pixel(x, y)];
        }
    }
    return counts;
}

int glyphBits(std::uint8_t code) {
    int bits = 0;
    for (std::uint8_t row : glyphShape(code)) {
        bits += std::popcount(row);
    }
    return bits;
}

// The glyph of `code` in `colour` occupies exactly the 8x16 pixels from (left, top):
// set bits in the colour, every other pixel colour 0.
void expectGlyphAt(const Screen& screen, int left, int top, std::uint8_t code, std::uint8_t color) {
    const GlyphShape& shape = glyphShape(code);
    for (int dy = 0; dy < 16; ++dy) {
        for (int dx = 0; dx < 8; ++dx) {
            const bool set = (shape[static_cast<std::size_t>(dy)] >> (7 - dx) & 1U) != 0;
            ASSERT_EQ(screen.pixel(left + dx, top + dy), set ? color : 0)
                << "pixel " << left + dx << "," << top + dy;
        }
    }
}

TEST(Screen, OpeningTheScreenMakesEveryPixelColorZero) {
    SimConsole sim;
    sim.console.writePixel(10, 10, 4);
    sim.console.openScreen();
    const auto counts = colorsIn(sim.screen(), 0, 0, kScreenWidth - 1, kScreenHeight - 1);
    EXPECT_EQ(counts[0], kScreenWidth * kScreenHeight);
}

TEST(Screen, TheFirstGlyphCoversTheTopLeftCellInWhite) {
    SimConsole sim;
    sim.console.printText("@", false);
    expectGlyphAt(sim.screen(), 0, 0, '@', 15);
    // Nothing outside the cell was touched.
    EXPECT_EQ(colorsIn(sim.screen(), 0, 0, kScreenWidth - 1, kScreenHeight - 1)[15], glyphBits('@'));
}

struct CellCase {
    int row;
    int column;
};

class CellPlacement : public ::testing::TestWithParam<CellCase> {};

TEST_P(CellPlacement, CellRowColumnCoversItsEightBySixteenPixels) {
    const CellCase c = GetParam();
    SimConsole sim;
    sim.console.setColor(14);
    sim.console.locate(c.row, c.column);
    sim.console.printText("\xDB", false);  // the full block: every pixel of the cell set
    const int left = 8 * (c.column - 1);
    const int top = 16 * (c.row - 1);
    const auto inside = colorsIn(sim.screen(), left, top, left + 7, top + 15);
    EXPECT_EQ(inside[14], 8 * 16);
    EXPECT_EQ(colorsIn(sim.screen(), 0, 0, kScreenWidth - 1, kScreenHeight - 1)[14], 8 * 16);
}

INSTANTIATE_TEST_SUITE_P(Cells, CellPlacement,
                         ::testing::Values(CellCase{1, 1}, CellCase{1, 80}, CellCase{30, 1}, CellCase{30, 80},
                                           CellCase{15, 41}, CellCase{2, 2}));

TEST(Screen, TheLastCellIsTheBottomRightCorner) {
    SimConsole sim;
    sim.console.setColor(7);
    sim.console.locate(30, 80);
    sim.console.printText("W", false);
    expectGlyphAt(sim.screen(), 632, 464, 'W', 7);
}

TEST(Screen, GlyphsAreOpaque) {
    SimConsole sim;
    sim.console.setColor(12);
    sim.console.locate(4, 4);
    sim.console.printText("\xDB", false);
    sim.console.setColor(2);
    sim.console.locate(4, 4);
    sim.console.printText("o", false);
    // What the full block left is gone: the unset pixels of 'o' are colour 0.
    expectGlyphAt(sim.screen(), 24, 48, 'o', 2);
    sim.console.locate(4, 4);
    sim.console.printText(" ", false);
    EXPECT_EQ(colorsIn(sim.screen(), 24, 48, 31, 63)[0], 8 * 16);
}

// --- Boxes ------------------------------------------------------------------------------

struct BoxCase {
    int x1, y1, x2, y2;
};

// Whether (x, y) lies on the one-pixel outline of the box, corners included.
bool onOutline(const BoxCase& b, int x, int y) {
    const int left = std::min(b.x1, b.x2);
    const int right = std::max(b.x1, b.x2);
    const int top = std::min(b.y1, b.y2);
    const int bottom = std::max(b.y1, b.y2);
    const bool inColumns = x >= left && x <= right;
    const bool inRows = y >= top && y <= bottom;
    return (inColumns && (y == top || y == bottom)) || (inRows && (x == left || x == right));
}

class Box : public ::testing::TestWithParam<BoxCase> {};

TEST_P(Box, DrawsExactlyTheOutlineThatLiesOnTheScreen) {
    const BoxCase b = GetParam();
    SimConsole sim;
    sim.console.drawBox(b.x1, b.y1, b.x2, b.y2, 12);
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            ASSERT_EQ(sim.screen().pixel(x, y), onOutline(b, x, y) ? 12 : 0) << "pixel " << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Boxes, Box,
                         ::testing::Values(BoxCase{300, 326, 350, 360}, BoxCase{350, 360, 300, 326},
                                           BoxCase{350, 326, 300, 360},  // corners swapped in x only
                                           BoxCase{0, 0, 639, 479},      // the screen's edge
                                           BoxCase{600, 450, 700, 520},  // right and bottom off screen
                                           BoxCase{-20, -30, 15, 12},    // left and top off screen
                                           BoxCase{-5, 100, 700, 200},   // both sides off screen
                                           BoxCase{-50, -50, -10, -10},  // wholly off screen
                                           BoxCase{10, 10, 10, 10},      // one pixel
                                           BoxCase{5, 20, 90, 20}));     // one line

TEST(Screen, ABoxIsTheSameWhicheverCornersAreGiven) {
    SimConsole a;
    SimConsole b;
    a.console.drawBox(350, 360, 300, 326, 12);
    b.console.drawBox(300, 326, 350, 360, 12);
    const auto* pa = a.screen().data();
    const auto* pb = b.screen().data();
    EXPECT_TRUE(std::equal(pa, pa + kScreenWidth * kScreenHeight, pb));
    // 51 pixels wide, 35 high: two rows and two columns, the four corners counted once.
    EXPECT_EQ(colorsIn(a.screen(), 0, 0, 639, 479)[12], 2 * 51 + 2 * 35 - 4);
}

TEST(Screen, ABoxLeavesItsInsideAlone) {
    SimConsole sim;
    sim.console.setColor(5);
    sim.console.locate(22, 40);
    sim.console.printText("\xDB", false);  // x 312..319, y 336..351: inside the box below
    sim.console.drawBox(300, 326, 350, 360, 12);
    EXPECT_EQ(colorsIn(sim.screen(), 312, 336, 319, 351)[5], 8 * 16);
    EXPECT_EQ(colorsIn(sim.screen(), 301, 327, 349, 359)[12], 0);
}

TEST(Screen, ABoxInAColorOutsideZeroToFifteenIsRefused) {
    for (const int color : {-1, 16}) {
        SCOPED_TRACE(color);
        SimConsole sim;
        EXPECT_TRUE(
            testing::endsWithIllegalCall(sim, [&] { sim.console.drawBox(300, 326, 350, 360, color); }));
        EXPECT_EQ(sim.screen().pixel(300, 326), 0);
    }
}

// --- The font ---------------------------------------------------------------------------

TEST(Font, EveryCodeButTheBlanksHasAShape) {
    for (int code = 0; code <= 255; ++code) {
        SCOPED_TRACE(code);
        const bool blank = code == 0 || code == 32 || code == 255;  // nothing, space, no-break space
        EXPECT_EQ(glyphBits(static_cast<std::uint8_t>(code)) == 0, blank);
    }
}

TEST(Font, TheShapesOfPrintableCodesDiffer) {
    // Every shape but the blanks is its own, so text read back off the screen is the text
    // that was printed.
    std::vector<GlyphShape> shapes;
    for (int code = 33; code <= 126; ++code) {
        shapes.push_back(glyphShape(static_cast<std::uint8_t>(code)));
    }
    std::sort(shapes.begin(), shapes.end());
    EXPECT_EQ(std::adjacent_find(shapes.begin(), shapes.end()), shapes.end());
}

// A few glyphs as the VGA BIOS's 8x16 table holds them, its bytes copied as they stand:
// capitals on rows 2 to 11, strokes two pixels wide, the box lines in the cell's middle.
struct GoldenGlyph {
    const char* name;
    std::uint8_t code;
    GlyphShape rows;
};

const GoldenGlyph kGoldenGlyphs[] = {
    {"capital A",
     'A',
     {0x00, 0x00, 0x10, 0x38, 0x6c, 0xc6, 0xc6, 0xfe, 0xc6, 0xc6, 0xc6, 0xc6, 0x00, 0x00, 0x00, 0x00}},
    {"small g",
     'g',
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x76, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0x7c, 0x0c, 0xcc, 0x78, 0x00}},
    {"vertical line",
     179,
     {0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18}},
    {"horizontal line",
     196,
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {"top left corner",
     218,
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1f, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18}},
    {"pound sign",
     156,
     {0x00, 0x38, 0x6c, 0x64, 0x60, 0xf0, 0x60, 0x60, 0x60, 0x60, 0xe6, 0xfc, 0x00, 0x00, 0x00, 0x00}},
    {"sharp s",
     225,
     {0x00, 0x00, 0x78, 0xcc, 0xcc, 0xcc, 0xd8, 0xcc, 0xc6, 0xc6, 0xc6, 0xcc, 0x00, 0x00, 0x00, 0x00}},
    {"omega",
     234,
     {0x00, 0x00, 0x38, 0x6c, 0xc6, 0xc6, 0xc6, 0x6c, 0x6c, 0x6c, 0x6c, 0xee, 0x00, 0x00, 0x00, 0x00}},
};

class GoldenGlyphs : public ::testing::TestWithParam<GoldenGlyph> {};

TEST_P(GoldenGlyphs, APrintedGlyphIsTheVgaTablesBits) {
    const GoldenGlyph& golden = GetParam();
    SimConsole sim;
    sim.console.setColor(10);
    sim.console.locate(7, 23);
    sim.console.printText(std::string(1, static_cast<char>(golden.code)), false);
    const int left = 22 * kCellWidth;
    const int top = 6 * kCellHeight;
    for (int dy = 0; dy < kCellHeight; ++dy) {
        for (int dx = 0; dx < kCellWidth; ++dx) {
            const bool set = (golden.rows[static_cast<std::size_t>(dy)] & (0x80U >> dx)) != 0;
            ASSERT_EQ(sim.screen().pixel(left + dx, top + dy), set ? 10 : 0)
                << "row " << dy << ", pixel " << dx;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Font, GoldenGlyphs, ::testing::ValuesIn(kGoldenGlyphs),
                         [](const ::testing::TestParamInfo<GoldenGlyph>& glyph) {
                             std::string name = glyph.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// The pixels of a screen that are not colour 0, and the regions they make.
class LineDrawing {
public:
    explicit LineDrawing(const Screen& screen) : screen_(screen) {}
    bool set(int x, int y) const { return Screen::onScreen(x, y) && screen_.pixel(x, y) != 0; }

    // The pixels reached from (x, y) through side neighbours that are all set, or all not
    // set, like (x, y) itself; indexed y * width + x.
    std::vector<bool> region(int x, int y) const {
        const bool lit = set(x, y);
        std::vector<bool> reached(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
        std::vector<std::pair<int, int>> todo = {{x, y}};
        while (!todo.empty()) {
            const auto [px, py] = todo.back();
            todo.pop_back();
            if (!Screen::onScreen(px, py) || set(px, py) != lit || reached[index(px, py)]) {
                continue;
            }
            reached[index(px, py)] = true;
            todo.insert(todo.end(), {{px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}});
        }
        return reached;
    }
    static std::size_t index(int x, int y) {
        return static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x);
    }

private:
    const Screen& screen_;
};

TEST(Font, TheSingleLineBoxGlyphsJoinIntoOneClosedOutline) {
    // A box of cells:  218 196 196 191 / 179 . . 179 / 179 . . 179 / 192 196 196 217
    SimConsole sim;
    const std::array<std::string, 4> rows = {"\xDA\xC4\xC4\xBF", "\xB3  \xB3", "\xB3  \xB3",
                                             "\xC0\xC4\xC4\xD9"};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        sim.console.locate(static_cast<int>(i) + 5, 10);
        sim.console.printText(rows[i], false);
    }
    const LineDrawing drawing(sim.screen());
    std::vector<std::size_t> lit;
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            if (drawing.set(x, y)) {
                lit.push_back(LineDrawing::index(x, y));
            }
        }
    }
    ASSERT_FALSE(lit.empty());
    // Every lit pixel belongs to one unbroken line...
    const std::vector<bool> line =
        drawing.region(static_cast<int>(lit[0]) % kScreenWidth, static_cast<int>(lit[0]) / kScreenWidth);
    EXPECT_EQ(std::count(line.begin(), line.end(), true), static_cast<std::ptrdiff_t>(lit.size()));
    // ...that closes round the box's middle, between its second and third rows and
    // columns: the dark pixels outside do not reach it.
    const int middleX = (9 + 2) * kCellWidth;
    const int middleY = (4 + 2) * kCellHeight;
    ASSERT_FALSE(drawing.set(middleX, middleY));
    EXPECT_FALSE(drawing.region(0, 0)[LineDrawing::index(middleX, middleY)]);
}

TEST(Font, TheVerticalLineReachesTheTopAndBottomRowsOfItsCell) {
    const GlyphShape& vertical = glyphShape(179);
    EXPECT_NE(vertical[0], 0);
    EXPECT_TRUE(
        std::all_of(vertical.begin(), vertical.end(), [&](std::uint8_t r) { return r == vertical[0]; }));
    // The corners' vertical strokes lie in the same column and reach their cell's edge.
    EXPECT_EQ(glyphShape(218)[15], vertical[0]);
    EXPECT_EQ(glyphShape(191)[15], vertical[0]);
    EXPECT_EQ(glyphShape(192)[0], vertical[0]);
    EXPECT_EQ(glyphShape(217)[0], vertical[0]);
}

TEST(Font, TheHorizontalLineReachesBothEdgesOfItsCell) {
    const GlyphShape& horizontal = glyphShape(196);
    const auto row =
        std::find_if(horizontal.begin(), horizontal.end(), [](std::uint8_t r) { return r != 0; });
    ASSERT_NE(row, horizontal.end());
    EXPECT_EQ(*row, 0xFF);
    EXPECT_EQ(glyphBits(196), 8);
    const auto index = static_cast<std::size_t>(row - horizontal.begin());
    // The corners' horizontal strokes lie in the same pixel row and reach the side they open to.
    EXPECT_EQ(glyphShape(218)[index] & 0x01, 0x01);
    EXPECT_EQ(glyphShape(192)[index] & 0x01, 0x01);
    EXPECT_EQ(glyphShape(191)[index] & 0x80, 0x80);
    EXPECT_EQ(glyphShape(217)[index] & 0x80, 0x80);
}

}  // namespace
}  // namespace mendrix
