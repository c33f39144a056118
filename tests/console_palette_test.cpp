// The palette: its default colours, the DAC's write protocol, packed colours, and the
// turning of the screen into RGB.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "console/palette.h"
#include "hosts/common/frame_pixels.h"
#include "tests/console_sim_support.h"

namespace mendrix {
namespace {

using testing::SimConsole;

// The 16 colours as a VGA shows them by default (red, green, blue of 0 to 63): colour 6 is
// brown, not dark yellow.
TEST(Palette, TheDefaultColors) {
    // The expected values are spelled out here instead of being taken from kDefaultPalette, so a
    // changed entry there fails under its own index.
    constexpr Palette kExpected = {{{0, 0, 0},
                                    {0, 0, 42},
                                    {0, 42, 0},
                                    {0, 42, 42},
                                    {42, 0, 0},
                                    {42, 0, 42},
                                    {42, 21, 0},
                                    {42, 42, 42},
                                    {21, 21, 21},
                                    {21, 21, 63},
                                    {21, 63, 21},
                                    {21, 63, 63},
                                    {63, 21, 21},
                                    {63, 21, 63},
                                    {63, 63, 21},
                                    {63, 63, 63}}};
    for (std::size_t entry = 0; entry < 16; ++entry) {
        EXPECT_EQ(kDefaultPalette[entry], kExpected[entry]) << entry;
    }
}

TEST(Palette, OpeningTheScreenSetsTheDefaultColors) {
    SimConsole sim;
    // Packed 63 is red 63 with no green or blue, so entry 6 is no longer its default brown.
    // Without this change first, the comparison would hold even if openScreen left the palette
    // alone.
    sim.console.setPalette(6, 63);
    sim.console.openScreen();
    EXPECT_EQ(sim.console.palette(), kDefaultPalette);
}

TEST(Palette, ThreeValuesChangeOneEntryOnly) {
    SimConsole sim;
    const std::vector<std::uint8_t> values = {10, 20, 30};
    sim.console.writeDac(0, values);
    // Comparing the whole palette, and not just entry 0, also shows that the write did not spill
    // into entry 1.
    Palette expected = kDefaultPalette;
    expected[0] = {10, 20, 30};
    EXPECT_EQ(sim.console.palette(), expected);
}

TEST(Palette, FortyEightValuesSetEveryEntryInOrder) {
    SimConsole sim;
    std::vector<std::uint8_t> values;
    // The values 0 to 47 all fit in six bits, so none is altered on the way in. Entry n takes 3n,
    // 3n + 1 and 3n + 2: entry 15 ends with 45, 46, 47.
    for (int i = 0; i < 48; ++i) {
        values.push_back(static_cast<std::uint8_t>(i));
    }
    sim.console.writeDac(0, values);
    for (int entry = 0; entry < 16; ++entry) {
        SCOPED_TRACE(entry);
        const auto v = static_cast<std::uint8_t>(3 * entry);
        EXPECT_EQ(sim.console.palette()[static_cast<std::size_t>(entry)],
                  (DacColor{v, static_cast<std::uint8_t>(v + 1), static_cast<std::uint8_t>(v + 2)}));
    }
}

TEST(Palette, AWriteFromALaterEntryGoesOnToTheNextEntries) {
    Palette palette = kDefaultPalette;
    // Seven values make two whole entries and one component over. Entry 7 starts as 42, 42, 42, so
    // its green and blue must still read 42 after its red becomes 7.
    const std::vector<std::uint8_t> values = {1, 2, 3, 4, 5, 6, 7};
    writeDac(palette, 5, values);
    EXPECT_EQ(palette[5], (DacColor{1, 2, 3}));
    EXPECT_EQ(palette[6], (DacColor{4, 5, 6}));
    EXPECT_EQ(palette[7], (DacColor{7, 42, 42}));  // only its red was written
    EXPECT_EQ(palette[4], kDefaultPalette[4]);
    EXPECT_EQ(palette[8], kDefaultPalette[8]);
}

TEST(Palette, ValuesPastTheLastEntryAreDropped) {
    Palette palette = kDefaultPalette;
    // Nine values would fill three entries, but from entry 14 only two remain. The last three must
    // not wrap round to entry 0.
    const std::vector<std::uint8_t> values = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    writeDac(palette, 14, values);
    EXPECT_EQ(palette[14], (DacColor{1, 2, 3}));
    EXPECT_EQ(palette[15], (DacColor{4, 5, 6}));
    EXPECT_EQ(palette[0], kDefaultPalette[0]);
}

TEST(Palette, OnlyTheLowSixBitsOfAValueCount) {
    struct Case {
        std::uint8_t value;
        std::uint8_t kept;
    };
    // The high bits are masked off, not clamped: 90 is 64 + 26 and keeps 26, while 64 becomes 0
    // where clamping would give 63.
    for (const Case c :
         {Case{64, 0}, Case{90, 26}, Case{255, 63}, Case{63, 63}, Case{128, 0}, Case{127, 63}}) {
        SCOPED_TRACE(int{c.value});
        Palette palette = kDefaultPalette;
        const std::vector<std::uint8_t> values = {c.value, c.value, c.value};
        writeDac(palette, 3, values);
        EXPECT_EQ(palette[3], (DacColor{c.kept, c.kept, c.kept}));
    }
}

// setPalette's packed colour: 65536 * blue + 256 * green + red.
struct PackedCase {
    int color;
    PackedColor packed;
    // When this is set, the call must end as an illegal call and result is not read.
    bool refused;
    DacColor result;  // the entry afterwards, when accepted
};

class PackedColorTest : public ::testing::TestWithParam<PackedCase> {};

TEST_P(PackedColorTest, SetsTheEntryOrIsRefused) {
    const PackedCase c = GetParam();
    SimConsole sim;
    const Palette before = sim.console.palette();
    if (c.refused) {
        // A refused call must leave the palette as it was, so no component may be stored before
        // the colour number and all of the packed value have been checked.
        EXPECT_TRUE(testing::endsWithIllegalCall(sim, [&] { sim.console.setPalette(c.color, c.packed); }));
        EXPECT_EQ(sim.console.palette(), before);
        return;
    }
    sim.console.setPalette(c.color, c.packed);
    Palette expected = before;
    expected[static_cast<std::size_t>(c.color)] = c.result;
    EXPECT_EQ(sim.console.palette(), expected);
}

constexpr PackedColor kBlue25 = 25 * 65536;  // 1638400

// Unlike writeDac, setPalette refuses a component above 63 instead of masking it, so red 64 is an
// error here. The top byte must be zero, with -1 as the one exception: -2 is refused although it
// is negative too.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackedColorTest,
    ::testing::Values(PackedCase{4, kBlue25, false, {0, 0, 25}},
                      PackedCase{4, kBlue25 + 63, false, {63, 0, 25}},
                      PackedCase{4, kBlue25 + 64, true, {}},  // red 64
                      PackedCase{16, kBlue25, true, {}},      // no colour 16
                      PackedCase{-1, kBlue25, true, {}}, PackedCase{9, 63 * 256, false, {0, 63, 0}},
                      PackedCase{9, 64 * 256, true, {}},    // green 64
                      PackedCase{9, 64 * 65536, true, {}},  // blue 64
                      PackedCase{0, 0x3F3F3F, false, {63, 63, 63}}, PackedCase{2, 0, false, {0, 0, 0}},
                      PackedCase{5, 0x01000000, true, {}},                               // the top byte set
                      PackedCase{5, 0x7F000000, true, {}}, PackedCase{5, -2, true, {}},  // top byte 0xFF
                      PackedCase{15, -1, false, {63, 63, 63}}));  // -1 leaves the entry

TEST(Palette, MinusOneLeavesEveryEntryAlone) {
    SimConsole sim;
    // Entry 3 is moved off its default first, so that a -1 which restored defaults instead of
    // leaving entries alone would be noticed.
    sim.console.setPalette(3, kBlue25);
    const Palette before = sim.console.palette();
    for (int color = 0; color < 16; ++color) {
        sim.console.setPalette(color, -1);
    }
    EXPECT_EQ(sim.console.palette(), before);
}

TEST(Palette, ResettingRestoresAllSixteenEntries) {
    SimConsole sim;
    // 48 values are 16 entries of three components. No default colour is 7, 7, 7, so an entry that
    // the reset missed would show.
    std::vector<std::uint8_t> values(48, 7);
    sim.console.writeDac(0, values);
    sim.console.setPalette(12, kBlue25);
    sim.console.resetPalette();
    EXPECT_EQ(sim.console.palette(), kDefaultPalette);
}

TEST(Palette, SixBitComponentsBecomeTheNearestEightBitIntensity) {
    // c x 255 / 63 to the nearest integer, for c = 0 to 63.
    constexpr std::array<int, 64> kExpected = {
        0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  45,  49,  53,  57,  61,
        65,  69,  73,  77,  81,  85,  89,  93,  97,  101, 105, 109, 113, 117, 121, 125,
        130, 134, 138, 142, 146, 150, 154, 158, 162, 166, 170, 174, 178, 182, 186, 190,
        194, 198, 202, 206, 210, 215, 219, 223, 227, 231, 235, 239, 243, 247, 251, 255};
    // The rounding matters at c = 11: 2805 / 63 is 44.52, which gives 45 where truncation would
    // give 44. At c = 10 the quotient is 40.48 and stays 40.
    for (std::size_t c = 0; c < kExpected.size(); ++c) {
        EXPECT_EQ(expandComponent(static_cast<std::uint8_t>(c)), kExpected[c]) << c;
    }
}

TEST(Palette, ArgbPacksRedGreenBlueUnderAnOpaqueAlpha) {
    Palette palette = kDefaultPalette;
    // The three components differ, so swapped channels would show: 63 expands to FF, 21 to 55 and
    // 0 to 00.
    palette[1] = {63, 21, 0};
    const auto argb = paletteToArgb(palette);
    EXPECT_EQ(argb[1], 0xFFFF5500U);
    EXPECT_EQ(argb[6], 0xFFAA5500U);  // 42, 21, 0
    EXPECT_EQ(argb[8], 0xFF555555U);
    EXPECT_EQ(argb[0], 0xFF000000U);
}

TEST(Palette, TheFrameShowsEachPixelThroughTheCurrentPalette) {
    SimConsole sim;
    // Each colour is drawn twice, along the top row and up the right-hand edge from the bottom, so
    // a wrong row length or flipped rows would show. Colour 2 lands at (2, 0) and (639, 477).
    for (int color = 0; color < 16; ++color) {
        sim.console.writePixel(color, 0, color);
        sim.console.writePixel(639, 479 - color, color);
    }
    // The pixels are already drawn when the palette changes. They hold colour numbers, so the new
    // entries must apply to them, and also to the untouched pixel at (320, 240), which has colour
    // 0.
    sim.console.setPalette(2, 63);          // red 63
    sim.console.setPalette(0, 21 * 65536);  // the background turns dark blue
    std::vector<std::uint32_t> frame(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
    renderFrame(sim.screen(), sim.console.palette(), frame);
    // The frame holds rows one after another from the top, so a pixel lies at y times the width
    // plus x.
    const auto at = [&frame](int x, int y) {
        return frame[static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)];
    };
    EXPECT_EQ(at(2, 0), 0xFFFF0000U);
    EXPECT_EQ(at(639, 477), 0xFFFF0000U);
    EXPECT_EQ(at(0, 0), 0xFF000055U);
    EXPECT_EQ(at(320, 240), 0xFF000055U);
    EXPECT_EQ(at(15, 0), 0xFFFFFFFFU);
    EXPECT_EQ(at(6, 0), 0xFFAA5500U);
    EXPECT_EQ(at(639, 479 - 12), 0xFFFF5555U);  // 63, 21, 21
}

TEST(Palette, TheFrameFollowsLaterPaletteChanges) {
    SimConsole sim;
    sim.console.writePixel(100, 100, 9);
    std::vector<std::uint32_t> frame(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
    const std::size_t at = 100 * kScreenWidth + 100;
    renderFrame(sim.screen(), sim.console.palette(), frame);
    EXPECT_EQ(frame[at], 0xFF5555FFU);  // 21, 21, 63
    const std::vector<std::uint8_t> values = {63, 63, 0};
    sim.console.writeDac(9, values);
    // The frame holds finished colours, so it has to be rendered again to pick up the new entry.
    // The pixel itself is not redrawn: it is still colour 9, now yellow.
    renderFrame(sim.screen(), sim.console.palette(), frame);
    EXPECT_EQ(frame[at], 0xFFFFFF00U);
}

}  // namespace
}  // namespace mendrix
