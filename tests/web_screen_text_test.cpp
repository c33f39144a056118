// The screen's text for the page's text layer: what can be seen of it, as Unicode.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "console/palette.h"
#include "console/text_output.h"
#include "hosts/web/screen_text.h"

namespace mendrix {
namespace {

// One row of the text, without its line feed.
std::u32string rowOf(const ScreenText& text, int row) {
    const std::u32string& all = text.text();
    std::size_t start = 0;
    for (int r = 1; r < row; ++r) {
        start = all.find(U'\n', start) + 1;
    }
    return all.substr(start, all.find(U'\n', start) - start);
}

void printAt(Screen& screen, int row, int column, std::string_view text, int color) {
    TextOutput out(screen);
    out.setColor(color);
    out.moveTo(row, column);
    out.print(text, false);
}

// A frame of the screen as drawn since the last one, as the console hands it over.
bool update(ScreenText& text, Screen& screen, const Palette& palette) {
    return text.update(VideoFrame{screen, palette, screen.takeChanged()});
}

TEST(ScreenText, ThirtyRowsWithoutTrailingBlanksAndSymbolsAsTheirCharacters) {
    Screen screen;
    printAt(screen, 1, 1, "A  b", 15);
    const std::string symbols = {'\x03', static_cast<char>(225), static_cast<char>(157),
                                 static_cast<char>(196)};
    printAt(screen, 30, 77, symbols, 9);
    ScreenText text;
    ASSERT_TRUE(update(text, screen, kDefaultPalette));
    EXPECT_EQ(std::count(text.text().begin(), text.text().end(), U'\n'), 30);
    EXPECT_EQ(rowOf(text, 1), U"A  b");
    EXPECT_EQ(rowOf(text, 2), U"");
    EXPECT_EQ(rowOf(text, 30), std::u32string(76, U' ') + U"\u2665\u00DF\u00A5\u2500");
}

TEST(ScreenText, AGlyphIsThereOnlyWhileItsContrastWithTheBackgroundReachesThreeToOne) {
    Screen screen;
    printAt(screen, 22, 41, "*", 4);
    printAt(screen, 24, 30, "Your Symbol", 12);
    Palette palette = kDefaultPalette;
    palette[0] = {0, 0, 25};
    palette[4] = palette[0];
    ScreenText text;
    ASSERT_TRUE(update(text, screen, palette));
    EXPECT_EQ(rowOf(text, 22), U"");
    EXPECT_EQ(rowOf(text, 24), std::u32string(29, U' ') + U"Your Symbol");
    EXPECT_FALSE(update(text, screen, palette)) << "nothing changed";

    // The fade's red against the dark blue: 3:1 lies between red 48 and 49.
    struct Step {
        std::uint8_t red;
        bool seen;
    };
    for (const Step step :
         {Step{1, false}, Step{30, false}, Step{48, false}, Step{49, true}, Step{63, true}}) {
        palette[4] = {step.red, 0, 25};
        update(text, screen, palette);
        EXPECT_EQ(rowOf(text, 22), step.seen ? std::u32string(40, U' ') + U"*" : U"")
            << "red " << int{step.red} << ", contrast " << contrastRatio(palette[4], palette[0]);
    }
    palette[4] = {50, 0, 25};
    EXPECT_FALSE(update(text, screen, palette)) << "brighter, but no more text";

    palette[12] = palette[0];
    ASSERT_TRUE(update(text, screen, palette));
    EXPECT_EQ(rowOf(text, 24), U"") << "a colour turned into the background's";
}

TEST(ScreenText, ContrastRatiosAreWcags) {
    EXPECT_DOUBLE_EQ(contrastRatio({0, 0, 0}, {63, 63, 63}), 21.0);
    EXPECT_DOUBLE_EQ(contrastRatio({63, 63, 63}, {0, 0, 0}), 21.0) << "either way round";
    EXPECT_DOUBLE_EQ(contrastRatio({10, 20, 30}, {10, 20, 30}), 1.0);
    EXPECT_NEAR(contrastRatio({63, 0, 0}, {0, 0, 0}), 5.25, 0.01);  // #FF0000 on black
    // Each grey level against black, as the formula gives it with the library's pow.
    for (std::uint8_t level = 0; level < 64; ++level) {
        const double c = static_cast<double>((level * 255 + 31) / 63) / 255.0;
        const double linear = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        EXPECT_NEAR(contrastRatio({level, level, level}, {0, 0, 0}), (linear + 0.05) / 0.05, 1e-9)
            << "level " << int{level};
    }
}

TEST(ScreenText, APicturesCellsAreNoTextButItsRectangle) {
    Screen screen;
    printAt(screen, 5, 28, "TITLE", 13);
    // A picture: a solid area (read as full blocks), a half block, and cells of two colours.
    for (int y = 100; y < 160; ++y) {
        for (int x = 160; x < 200; ++x) {
            screen.setPixel(x, y, y < 108 ? 0 : (x + y) % 3 == 0 ? 2 : 9);
        }
    }
    printAt(screen, 11, 21, "\xDF", 9);  // the font's own upper half block
    printAt(screen, 10, 30, "Quack", 15);  // text beside it stays text
    ScreenText text;
    ASSERT_TRUE(update(text, screen, kDefaultPalette));
    for (int row = 6; row <= 11; ++row) {
        const std::u32string line = rowOf(text, row);
        EXPECT_EQ(line.find_first_of(U"▀▄█▌▐░▒▓"), std::u32string::npos)
            << "row " << row << ": " << std::string(line.begin(), line.end());
    }
    EXPECT_EQ(rowOf(text, 5), std::u32string(27, U' ') + U"TITLE");
    EXPECT_EQ(rowOf(text, 10), std::u32string(29, U' ') + U"Quack");
    ASSERT_TRUE(text.picture().has_value());
    EXPECT_EQ(*text.picture(), (CellRect{7, 21, 11, 25}));

    screen.clear();
    ASSERT_TRUE(update(text, screen, kDefaultPalette));
    EXPECT_FALSE(text.picture().has_value()) << "gone with the screen";

    // Lines drawn across cells (the envelope) are neither text nor a picture.
    for (int x = 300; x < 360; ++x) {
        screen.setPixel(x, 330, 14);
        screen.setPixel(x, 370, 14);
    }
    for (int y = 330; y <= 370; ++y) {
        screen.setPixel(300, y, 14);
        screen.setPixel(359, y, 14);
    }
    update(text, screen, kDefaultPalette);
    EXPECT_FALSE(text.picture().has_value());
    for (const char32_t c : text.text()) {
        EXPECT_TRUE(c == U' ' || c == U'\n' || (c >= U'\u2500' && c <= U'\u257F'))
            << "at most the lines of box-drawing glyphs, not " << static_cast<std::uint32_t>(c);
    }
}

TEST(ScreenText, PixelsDrawnOverTextAreReadAgain) {
    Screen screen;
    printAt(screen, 5, 1, "ab", 15);
    ScreenText text;
    update(text, screen, kDefaultPalette);
    screen.setPixel(3, 68, 2);  // a picture's pixel in a second colour across the "a"
    ASSERT_TRUE(update(text, screen, kDefaultPalette));
    EXPECT_EQ(rowOf(text, 5), U" b") << "no glyph where a picture is";
    screen.clear();
    ASSERT_TRUE(update(text, screen, kDefaultPalette));
    EXPECT_EQ(text.text(), std::u32string(30, U'\n'));
}

}  // namespace
}  // namespace mendrix
