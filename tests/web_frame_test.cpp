// What the page's canvas gets: the frames through the palette, where and how the page draws
// them at its canvas's size, and the ended screen.
#include "hosts/web/web_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "console/palette.h"
#include "hosts/common/scaling.h"
#include "hosts/common/screen_reader.h"
#include "tests/pixel_rect_print.h"

namespace mendrix {
namespace {

TEST(WebFrame, PixelsAreRedGreenBlueAlphaBytesThroughThePalette) {
    Screen screen;
    screen.setPixel(0, 0, 4);
    screen.setPixel(639, 479, 6);
    // The two pixels set are the first and the last of the frame, so index 0 and index
    // kFramePixels - 1 between them also pin the order of rows.
    Palette palette = kDefaultPalette;
    // Palette levels run from 0 to 63 and come out as 0 to 255: 63 gives 255, and 25 gives 101,
    // since 25 * 255 / 63 is 101.19.
    palette[4] = {63, 0, 25};
    WebCanvas canvas;
    canvas.present(VideoFrame{screen, palette, screen.takeChanged()});

    // Copying the four bytes out tests the order in memory, which is what a canvas reads;
    // comparing the 32-bit value instead would depend on the machine's byte order.
    const auto bytes = [&canvas](std::size_t pixel) {
        std::array<std::uint8_t, 4> b{};
        std::memcpy(b.data(), &canvas.pixels()[pixel], 4);
        return b;
    };
    EXPECT_EQ(bytes(0), (std::array<std::uint8_t, 4>{255, 0, 101, 255}));
    EXPECT_EQ(bytes(kFramePixels - 1), (std::array<std::uint8_t, 4>{170, 85, 0, 255})) << "brown";
    EXPECT_EQ(bytes(1), (std::array<std::uint8_t, 4>{0, 0, 0, 255})) << "colour 0, black";
}

TEST(WebFrame, OnlyTheFramesChangedPartIsConvertedAndToldToBeDrawnAgain) {
    Screen screen;
    Palette palette = kDefaultPalette;
    Palette presented = palette;
    // Keeps the palette of the last frame shown, because a recoloured entry can only be found by
    // comparing two palettes. It moves on after each call; otherwise the next call would compare
    // with colours that are out of date.
    WebCanvas canvas;
    // As the console presents: what was drawn, and the pixels of the entries recoloured.
    const auto present = [&] {
        const auto draw =
            canvas.present(VideoFrame{screen, palette, takeShownChanges(screen, presented, palette)});
        presented = palette;
        return draw;
    };
    // No draw becomes an empty rectangle, so an unexpected nullopt fails the comparison instead of
    // being dereferenced.
    const auto put = [](const std::optional<CanvasDraw>& draw) { return draw ? draw->put : PixelRect{}; };
    EXPECT_EQ(present(), std::nullopt) << "converted, but no canvas to draw on yet";
    // A resize answers with a draw of its own, so the canvas can be filled from the pixels already
    // converted, without a new frame.
    const auto whole = canvas.resize(1280, 960);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->put, kWholeScreen) << "the canvas's first size: all";
    EXPECT_EQ(present(), std::nullopt) << "nothing changed";
    screen.setPixel(10, 20, 4);
    screen.setPixel(30, 25, 4);
    // One rectangle encloses both pixels: columns 10 to 30 are 21 wide, rows 20 to 25 are 6 high.
    EXPECT_EQ(put(present()), (PixelRect{10, 20, 21, 6}));
    palette[4] = {63, 0, 25};
    EXPECT_EQ(put(present()), (PixelRect{10, 20, 21, 6})) << "a palette entry: its pixels";
    palette[7] = {1, 2, 3};
    EXPECT_EQ(present(), std::nullopt) << "an entry no pixel shows";
    screen.drawBox(600, 400, 639, 479, 9);
    // The box's corners are inclusive: 600 to 639 is 40 columns, 400 to 479 is 80 rows.
    EXPECT_EQ(put(present()), (PixelRect{600, 400, 40, 80}));
    EXPECT_EQ(put(canvas.resize(1024, 768)), kWholeScreen) << "a new size: all again";

    // Converted in parts, the canvas's pixels are those of the whole frame converted.
    std::vector<std::uint32_t> converted(kFramePixels);
    // The reference is made in one go with the final palette, so a part that an earlier step
    // failed to convert would show up here as a difference.
    renderArea(screen, canvasColors(palette), kWholeScreen, converted);
    EXPECT_TRUE(std::ranges::equal(canvas.pixels(), converted));
}

TEST(WebFrame, TheFirstFrameIsConvertedWholeWhateverItSaysChanged) {
    Screen screen;
    screen.setPixel(100, 100, 12);
    WebCanvas canvas;
    canvas.resize(640, 480);
    // The frame claims a single changed pixel, but nothing was converted before it, so trusting
    // the claim would leave the rest of the canvas's pixels unset.
    const auto draw = canvas.present(VideoFrame{screen, kDefaultPalette, {100, 100, 1, 1}});
    ASSERT_TRUE(draw);
    EXPECT_EQ(draw->put, kWholeScreen);
}

TEST(WebFrame, ThePageIsToldWhereToDrawAChangedPartAtItsCanvassSize) {
    // The fade's words: the answer and its caption on row 22.
    const PixelRect words{320, 336, 232, 16};
    struct Case {
        const char* what;
        int width, height;
        PixelRect enlargeFrom, enlargeTo;  // empty: the canvas drawn from the frame itself
        PixelRect picture, redrawn;
        bool smooth;
    } const cases[] = {
        {"twice the size: pixel by pixel", 1280, 960, {}, {}, {0, 0, 1280, 960}, {640, 672, 464, 32}, false},
        {"twice, centred across", 1300, 960, {}, {}, {10, 0, 1280, 960}, {650, 672, 464, 32}, false},
        {"1.6 times: smoothed from the frame, with a margin",
         1024,
         768,
         {},
         {},
         {0, 0, 1024, 768},
         {508, 534, 379, 33},
         true},
        {"2.25 times: enlarged twice, then smoothed",
         1440,
         1080,
         words,
         {640, 672, 464, 32},
         {0, 0, 1440, 1080},
         {715, 751, 532, 46},
         true},
        {"half the size on a small phone", 320, 240, {}, {}, {0, 0, 320, 240}, {159, 167, 118, 10}, true},
    };
    for (const Case& c : cases) {
        const CanvasDraw draw = canvasDraw(c.width, c.height, words);
        EXPECT_EQ(draw.put, words) << c.what;
        EXPECT_EQ(draw.enlargeFrom, c.enlargeFrom) << c.what;
        EXPECT_EQ(draw.enlargeTo, c.enlargeTo) << c.what;
        EXPECT_EQ(draw.fromEnlarged, !c.enlargeFrom.empty()) << c.what;
        EXPECT_EQ(draw.picture, c.picture) << c.what;
        EXPECT_EQ(draw.redrawn, c.redrawn) << c.what;
        EXPECT_EQ(draw.smooth, c.smooth) << c.what;
    }
}

TEST(WebFrame, AWholeFrameFillsThePictureAndAPartEveryCanvasPixelItMixesInto) {
    // The sizes take in whole and broken factors, a canvas smaller than the frame, and one that is
    // wider than the picture's shape.
    for (auto [w, h] :
         {std::pair{1280, 960}, {1024, 768}, {1440, 1080}, {1560, 1170}, {390, 292}, {1000, 700}}) {
        const PixelRect picture = pictureRect(w, h, Scaling::Sharp);
        const CanvasDraw whole = canvasDraw(w, h, kWholeScreen);
        EXPECT_EQ(whole.picture, picture) << w << "x" << h;
        EXPECT_EQ(whole.redrawn, picture) << w << "x" << h;
        if (whole.fromEnlarged) {
            EXPECT_EQ(whole.enlargeTo, (PixelRect{0, 0, whole.enlargedWidth, whole.enlargedHeight}));
        }
        // A part: its pixels enlarged, and the canvas drawn again over whole pixels that hold
        // every output pixel that a changed pixel or its neighbour goes to.
        for (const PixelRect& part : {PixelRect{0, 0, 8, 16}, {320, 336, 232, 16}, {632, 464, 8, 16}}) {
            // The first and last parts touch opposite corners of the frame, where a margin would
            // reach outside the picture and has to be cut off.
            const CanvasDraw draw = canvasDraw(w, h, part);
            EXPECT_EQ(draw.picture, picture) << w << "x" << h;
            // A part must take the same route as the whole frame, or its pixels would be smoothed
            // differently from those around it.
            EXPECT_EQ(draw.fromEnlarged, whole.fromEnlarged) << w << "x" << h;
            if (draw.fromEnlarged) {
                const int k = draw.enlargedWidth / kScreenWidth;
                EXPECT_EQ(draw.enlargeTo,
                          (PixelRect{part.x * k, part.y * k, part.width * k, part.height * k}));
            }
            EXPECT_EQ(intersected(draw.redrawn, picture), draw.redrawn)
                << "within the picture, " << w << "x" << h;
            // Smoothing mixes each pixel with its neighbour, so a change shows one frame pixel
            // further out; without smoothing it stays within its own pixels.
            const int margin = draw.smooth ? 1 : 0;
            // Clamping comes before scaling, so the margin ends at the frame's edge. For a picture
            // 1024 wide at 0, column 319 goes to 319 * 1024 / 640 = 510.
            const auto canvasX = [&](int x) {
                return picture.x + std::clamp(x, 0, kScreenWidth) * picture.width / kScreenWidth;
            };
            const auto canvasY = [&](int y) {
                return picture.y + std::clamp(y, 0, kScreenHeight) * picture.height / kScreenHeight;
            };
            // These are bounds, not exact values: the redrawn area may be larger than needed, but
            // never smaller, or old pixels would stay at its border.
            EXPECT_LE(draw.redrawn.x, canvasX(part.x - margin)) << w << "x" << h;
            EXPECT_GE(draw.redrawn.right(), canvasX(part.right() + margin)) << w << "x" << h;
            EXPECT_LE(draw.redrawn.y, canvasY(part.y - margin)) << w << "x" << h;
            EXPECT_GE(draw.redrawn.bottom(), canvasY(part.bottom() + margin)) << w << "x" << h;
        }
    }
}

TEST(WebFrame, TheEndedScreenSaysSoAndHowToStartAgain) {
    struct Case {
        const char* fatalLine;
        const char* causeLine;
        // Only the rows listed are checked, each for containing its words; an empty string stands
        // for a row that must be blank.
        std::vector<std::pair<int, std::string>> rows;
        bool touch = false;
    };
    // Named strings that outlive the loop, since a Case keeps only pointers to their text.
    const std::string fatal = "File not found in module MENDRIX  at address 0000:1234";
    const std::string cause = "mendrix: the file Mendrix.bsv is not on the site (HTTP 404)";
    for (const Case& c :
         {Case{"", "", {{13, "The show has ended."}, {16, "Press a key or click to see it again."}}},
          Case{fatal.c_str(),
               "",
               {{12, "The show stopped after an error:"},
                {14, fatal},
                {15, ""},
                {17, "Press a key or click to start it again."}}},
          Case{fatal.c_str(), cause.c_str(), {{14, fatal}, {15, cause}}},
          Case{"", "", {{16, "Tap to see it again."}}, true},  // the words for a finger
          Case{fatal.c_str(), "", {{17, "Tap to start it again."}}, true}}) {
        Screen screen;
        screen.setPixel(5, 5, 3);  // whatever was there goes
        drawEndedScreen(screen, c.fatalLine, c.causeLine, c.touch);
        for (const auto& [row, words] : c.rows) {
            const TextReading reading = readRow(screen, row);
            EXPECT_NE(reading.text.find(words), std::string::npos) << reading.text;
            // Every string contains the empty one, so for a blank row the search above proves
            // nothing; that no colour was read is the real check. Other rows must be in colour 15
            // throughout.
            EXPECT_EQ(reading.colors, words.empty() ? std::set<int>{} : std::set<int>{15}) << reading.text;
        }
        EXPECT_EQ(screen.pixel(5, 5), 0);
    }
}

}  // namespace
}  // namespace mendrix
