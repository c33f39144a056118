// The sharp scaling every host shares: where the picture goes, the taps of the CPU's
// scaler, and a changed part scaled again against the whole frame scaled.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "hosts/common/scaling.h"
#include "tests/pixel_rect_print.h"

namespace mendrix {
namespace {

// The scale is the smaller of the whole quotients by 640 and 480. For 1920x1080 these are 3 and 2,
// so the picture is 1280x960 with (1920 - 1280) / 2 = 320 at the left and 60 above. Below 1x it
// shrinks at four by three instead: 640x200 gives a width of 266, rounded down, at 187. Odd
// margins round down too, as 1279 wide gives 319.
TEST(SharpScaling, WholeNumberScaleCentredOrShrunkToFit) {
    struct Case {
        int w, h;
        PixelRect expected;
    } const cases[] = {
        {640, 480, {0, 0, 640, 480}},       {1280, 960, {0, 0, 1280, 960}},
        {1920, 1080, {320, 60, 1280, 960}}, {1279, 959, {319, 239, 640, 480}},
        {2560, 1440, {320, 0, 1920, 1440}}, {3840, 2160, {640, 120, 2560, 1920}},
        {320, 240, {0, 0, 320, 240}},       {640, 200, {187, 0, 266, 200}},
        {400, 480, {0, 90, 400, 300}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pictureRect(c.w, c.h, Scaling::Integer), c.expected) << c.w << "x" << c.h;
    }
}

// Sharp takes the largest four by three picture that fits: 1366x768 gives 1024x768, where Integer
// stays at 640x480. The two agree when the fitting picture is already a whole scale, as at
// 1280x1024.
TEST(SharpScaling, SharpFillsAtFourByThreeAndIntegerKeepsWholeScales) {
    struct Case {
        const char* what;
        int w, h;
        PixelRect sharp;
        // Rounded down: 1440x1080 is 2.25x and gives 2, 933x700 is about 1.46x and gives 1.
        int wholeScale;  // of the sharp picture
        PixelRect integer;
    } const cases[] = {
        {"laptop 1366x768", 1366, 768, {171, 0, 1024, 768}, 1, {363, 144, 640, 480}},
        {"1920x1080", 1920, 1080, {240, 0, 1440, 1080}, 2, {320, 60, 1280, 960}},
        {"1280x1024", 1280, 1024, {0, 32, 1280, 960}, 2, {0, 32, 1280, 960}},
        {"800x600", 800, 600, {0, 0, 800, 600}, 1, {80, 60, 640, 480}},
        {"3840x2160", 3840, 2160, {480, 0, 2880, 2160}, 4, {640, 120, 2560, 1920}},
        {"a window smaller than the screen", 1000, 700, {33, 0, 933, 700}, 1, {180, 110, 640, 480}},
        {"640x480", 640, 480, {0, 0, 640, 480}, 1, {0, 0, 640, 480}},
    };
    for (const Case& c : cases) {
        const PixelRect sharp = pictureRect(c.w, c.h, Scaling::Sharp);
        EXPECT_EQ(sharp, c.sharp) << c.what;
        EXPECT_EQ(wholeScaleOf(sharp.width, sharp.height), c.wholeScale) << c.what;
        EXPECT_EQ(pictureRect(c.w, c.h, Scaling::Integer), c.integer) << c.what;
    }
}

// A tap names two source pixels and the second one's share in 256ths. In the 1.6x case, 0.4375 *
// 256 = 112. Output pixel 0 would lie before the first source pixel's centre and is held at pixel
// 0. In the 2.25x case, texels 1 and 2 of the enlarged picture are source pixels 0 and 1, and
// 0.722 * 256 rounds to 185. Output pixel 1 falls between texels 0 and 1, both source pixel 0, so
// nothing is mixed.
TEST(SharpScaling, SharpTapsWorkedByHand) {
    struct Case {
        // k is the whole enlargement made before the smooth step, and at is the output pixel
        // looked up.
        int source, output, k;
        std::size_t at;
        ScaleTap tap;
    } const cases[] = {
        // 1.6x from 1x: output pixel 1's centre is source 0.9375, half a pixel on: 0.4375.
        {640, 1024, 1, 0, {0, 0, 0}},
        {640, 1024, 1, 1, {0, 1, 112}},
        {640, 1024, 1, 2, {1, 2, 16}},
        // 2.25x from 2x: output pixel 2 is texel 1.722 of the enlarged picture.
        {640, 1440, 2, 1, {0, 0, 0}},
        {640, 1440, 2, 2, {0, 1, 185}},
        // Whole scales are nearest neighbour.
        {640, 1280, 2, 3, {1, 1, 0}},
        {480, 1440, 3, 1439, {479, 479, 0}},
    };
    for (const Case& c : cases) {
        // A copy, since the vector of taps is gone at the end of this statement.
        const ScaleTap t = sharpTaps(c.source, c.output, c.k).at(c.at);
        EXPECT_EQ((std::vector<int>{t.first, t.second, t.weight}),
                  (std::vector<int>{c.tap.first, c.tap.second, c.tap.weight}))
            << c.source << " to " << c.output << " at " << c.at;
    }
}

TEST(SharpScaling, SharpScalingLosesNoPixelAndMixesOnlyAtEdges) {
    // Output lengths of the sizes above, along 640 columns or 480 rows.
    struct Case {
        int source, output;
    } const cases[] = {{640, 1024}, {480, 768},  {640, 1440}, {480, 1080}, {640, 800}, {480, 600},
                       {640, 2880}, {480, 2160}, {640, 933},  {480, 700},  {640, 1280}};
    for (const Case& c : cases) {
        // The same whole scale for the taps as the picture would have, such as 2 for 640 to 1440.
        const int k = std::max(1, c.output / c.source);
        const std::vector<ScaleTap> taps = sharpTaps(c.source, c.output, k);
        // Fatal, because the counts below mean something only with one tap for each output pixel.
        ASSERT_EQ(taps.size(), static_cast<std::size_t>(c.output));
        std::vector<int> shown(static_cast<std::size_t>(c.source), 0);
        // Counted at the first of the two pixels mixed, so each boundary between neighbours is
        // counted once.
        std::vector<int> mixedAtEdge(static_cast<std::size_t>(c.source), 0);
        for (std::size_t d = 0; d < taps.size(); ++d) {
            const ScaleTap& t = taps[d];
            // A share of 256 would be the second pixel alone, which has to be written as a tap on
            // that pixel with weight 0.
            ASSERT_LT(t.weight, 256);
            ASSERT_TRUE(t.second == t.first || (t.second == t.first + 1 && t.weight > 0)) << d;
            if (d > 0) {
                // Source positions never step back along the output, or the picture would be out
                // of order.
                ASSERT_GE(t.first, taps[d - 1].first) << d;
            }
            // The pixel with the larger share counts as shown, and an even 128 goes to the second.
            // A weight of 112 counts for the first pixel.
            ++shown[t.weight < 128 ? t.first : t.second];
            if (t.weight > 0) {
                ++mixedAtEdge[t.first];
            }
        }
        // Rounded down: 640 to 2880 is 4.5x and gives 4, so each source pixel must be shown at
        // least twice. At 1x and 2x the limit stays at 1.
        const int outputPerSource = c.output / c.source;
        for (int x = 0; x < c.source; ++x) {
            // Every source pixel is what at least one output pixel mostly shows, a whole
            // scale's worth less at most one edge pixel on each side.
            EXPECT_GE(shown[static_cast<std::size_t>(x)], std::max(1, outputPerSource - 2))
                << c.source << " to " << c.output << " pixel " << x;
            EXPECT_LE(mixedAtEdge[static_cast<std::size_t>(x)], 2) << c.source << " to " << c.output;
            // Of the lengths above, only 640 to 1280 is a whole scale, where no output pixel may
            // be a mixture.
            if (c.output % c.source == 0) {
                EXPECT_EQ(mixedAtEdge[static_cast<std::size_t>(x)], 0) << "whole scale " << c.output;
            }
        }
    }
}

TEST(SharpScaling, ScalingAChangedPartGivesTheSameAsScalingTheWholeFrame) {
    std::vector<std::uint32_t> before(std::size_t{640} * 480);
    for (std::size_t i = 0; i < before.size(); ++i) {
        // Glyph-like stripes in a few palette colours.
        before[i] = ((i % 640) / 3 + (i / 640) / 5) % 3 == 0 ? 0xFF000065U : 0xFFFFFF55U;
    }
    std::vector<std::uint32_t> after = before;
    const PixelRect changed{312, 330, 24, 20};
    for (int y = changed.y; y < changed.bottom(); ++y) {
        for (int x = changed.x; x < changed.right(); ++x) {
            // Every other pixel changes, in a colour that neither stripe has, so the change
            // reaches all four sides of the rectangle, where mixing with unchanged neighbours
            // matters.
            if ((x + y) % 2 == 0) {
                after[static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)] = 0xFF280065U;
            }
        }
    }
    // Scales of 1.6 and 2.25, a size rounded down from four by three, and a whole scale of 2.
    for (auto [w, h] : {std::pair{1024, 768}, {1440, 1080}, {933, 700}, {1280, 960}}) {
        SharpScaler scaler;
        scaler.resize(w, h);
        const std::size_t size = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
        std::vector<std::uint32_t> inPart(size);
        std::vector<std::uint32_t> whole(size);
        scaler.scale(before, {0, 0, w, h}, inPart.data(), w);
        // Kept to show below that the change is visible at all. Without it, a scaler that ignored
        // the changed part could pass.
        const std::vector<std::uint32_t> old = inPart;
        // Must also cover output pixels that mix a changed pixel with an unchanged neighbour. If
        // it were too small, those would keep their old colours in inPart and differ from whole.
        const PixelRect area = scaler.outputArea(changed);
        scaler.scale(after, area, inPart.data(), w);
        scaler.scale(after, {0, 0, w, h}, whole.data(), w);
        EXPECT_TRUE(inPart == whole) << w << "x" << h;
        EXPECT_FALSE(old == whole) << w << "x" << h;
        // Keeps the area from passing by being the whole window: one source pixel more on each
        // side, scaled, and two for rounding. At 1024 wide that is 26 * 1024 / 640 + 2 = 43.
        EXPECT_LE(area.width, (24 + 2) * w / 640 + 2) << w << "x" << h;
    }
}

}  // namespace
}  // namespace mendrix
