// The frames the console hands its host: each with the part of the screen that shows
// differently since the frame before, whatever drew it or recoloured it.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/screen.h"
#include "hosts/common/frame_pixels.h"
#include "tests/pixel_rect_print.h"

namespace mendrix {
namespace {

// A host on a clock that jumps to each wait's end, keeping every frame's changed part and
// the pixels shown, converted as a host converts them: only where the frame changed.
class FrameLog final : public Host {
public:
    // Pixels outside the changed part keep what earlier frames put there. A changed part that is
    // too small therefore leaves old pixels in shown, which the tests find by comparing it with a
    // whole conversion.
    void present(const VideoFrame& frame) override {
        changes.push_back(frame.changed);
        renderFrame(frame.screen, frame.palette, shown, frame.changed);
    }
    std::int64_t monotonicNanos() override { return now_; }
    // Both clocks read the same counter, so the run begins at midnight, and time moves only in
    // waitForInput.
    std::int64_t nanosSinceMidnight() override { return now_; }
    // The input is left untouched, so no key ever arrives. The largest deadline means a wait
    // without a limit; it moves the clock on by one second, as jumping to that value would leave
    // no room for later times. A deadline already past leaves the clock where it is.
    void waitForInput(std::int64_t deadline, HostInput& /*input*/) override {
        now_ = deadline == std::numeric_limits<std::int64_t>::max() ? now_ + 1'000'000'000
                                                                    : std::max(now_, deadline);
    }

    // One entry for each frame, in order, so its size is also the number of frames presented.
    std::vector<PixelRect> changes;
    std::vector<std::uint32_t> shown = std::vector<std::uint32_t>(kFramePixels);

private:
    std::int64_t now_ = 0;
};

// The pixels of `after` that differ from `before`, as the smallest rectangle holding them.
PixelRect differing(const std::vector<std::uint32_t>& before, const std::vector<std::uint32_t>& after) {
    // Starts empty and grows by one pixel at a time; equal images return it still empty.
    PixelRect area;
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            // Pixels are stored row by row: with a width of 640, x = 2 and y = 1 give index 642.
            const std::size_t i = static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x);
            if (before[i] != after[i]) {
                area = united(area, {x, y, 1, 1});
            }
        }
    }
    return area;
}

// Rows and columns count from 1 and a character cell is 8 by 16 pixels, so row 3, column 5 begins
// at x = 32, y = 32.
void print(Console& console, int row, int column, int color, std::string_view text, bool lineBreak = false) {
    console.setColor(color);
    console.locate(row, column);
    console.printText(text, lineBreak);
}

TEST(ConsoleFrames, EachFrameCarriesWhatChangedOnTheScreenSinceTheFrameBefore) {
    constexpr PackedColor kDarkBlue = 25 * 65536;
    struct Case {
        const char* what;
        std::function<void(Console&)> before;  // drawn and presented first
        std::function<void(Console&)> change;
        PixelRect expected;  // empty: a frame with nothing that shows differently
    } const cases[] = {
        {"a text", {}, [](Console& c) { print(c, 3, 5, 14, "AB"); }, {32, 32, 16, 16}},
        {"a box's outline", {}, [](Console& c) { c.drawBox(350, 360, 300, 326, 12); }, {300, 326, 51, 35}},
        {"two pixels",
         {},
         [](Console& c) {
             // The expected rectangle spans both pixels with the ends included: x from 10 to 30 is
             // 21 wide, y from 20 to 25 is 6 high.
             c.writePixel(10, 20, 4);
             c.writePixel(30, 25, 4);
         },
         {10, 20, 21, 6}},
        {"a picture put pixel by pixel",
         {},
         [](Console& c) {
             // 1200 separate writes must merge into one rectangle, 40 wide and 30 high.
             for (int y = 100; y < 130; ++y) {
                 for (int x = 160; x < 200; ++x) {
                     c.writePixel(x, y, (x + y) % 16);
                 }
             }
         },
         {160, 100, 40, 30}},
        {"a fade step: the entry's words, not the screen",
         [](Console& c) {
             c.setPalette(4, kDarkBlue);
             // Row 22 begins at y = 336 and column 41 at x = 320. The 20 characters from column 50
             // end at x = 552, so one rectangle 232 wide covers both texts and the gap between
             // them. The line in entry 14 on row 2 must stay outside it.
             print(c, 22, 41, 4, "X");
             print(c, 22, 50, 4, "The AMAZING Mendrix!");
             print(c, 2, 11, 14, "Mendrix opens the envelope");
         },
         [](Console& c) { c.setPalette(4, kDarkBlue + 1); },
         {320, 336, 232, 16}},
        {"the same colour again",
         [](Console& c) { print(c, 22, 41, 4, "X"); },
         [](Console& c) { c.setPalette(4, 42); },
         {}},
        {"an entry no pixel shows", {}, [](Console& c) { c.setPalette(7, kDarkBlue); }, {}},
        {"an entry only blanks were printed in",
         [](Console& c) { print(c, 10, 10, 9, "     "); },
         [](Console& c) { c.setPalette(9, kDarkBlue); },
         {}},
        {"the background",
         {},
         [](Console& c) {
             const std::array<std::uint8_t, 3> blue = {0, 0, 25};
             c.writeDac(0, blue);
         },
         kWholeScreen},
        {"the default colours back", [](Console& c) { c.setPalette(0, kDarkBlue); },
         [](Console& c) { c.resetPalette(); }, kWholeScreen},
        {"a clear", [](Console& c) { print(c, 5, 5, 10, "x"); }, [](Console& c) { c.clearScreen(); },
         kWholeScreen},
        {"a scroll: the text window, not the bottom line",
         {},
         [](Console& c) { print(c, 29, 1, 10, "x", true); },
         {0, 0, 640, 464}},
        {"after a scroll, an entry's words where they went",
         [](Console& c) {
             // Row 5 begins at y = 64, and the scroll below moves it up one row to y = 48. The
             // expected rectangle lies there, so what is known about where an entry shows has to
             // move with the text.
             print(c, 5, 3, 11, "up");
             print(c, 29, 1, 10, "x", true);
         },
         [](Console& c) { c.setPalette(11, kDarkBlue); },
         {16, 48, 16, 16}},
        {"after a scroll, the bottom line's words where they stayed",
         [](Console& c) {
             // Row 30 lies below the 29 rows that scroll, which are 464 pixels high, so this text
             // stays at y = 464. Column 70 begins at x = 552, and five characters are 40 wide.
             print(c, 30, 70, 13, "stays");
             print(c, 29, 1, 10, "x", true);
         },
         [](Console& c) { c.setPalette(13, kDarkBlue); },
         {552, 464, 40, 16}},
    };
    for (const Case& c : cases) {
        FrameLog host;
        Console console(host);
        console.openScreen();
        // A case written with {} holds an empty function, and calling that would throw.
        if (c.before) {
            c.before(console);
        }
        // Polling makes the console present what was drawn. Without this poll the preparation and
        // the change would share one frame, and the expected part would be wrong.
        console.pollKey();
        ASSERT_FALSE(host.changes.empty()) << c.what;
        EXPECT_EQ(host.changes.front(), kWholeScreen) << c.what << ": the first frame is whole";
        const std::size_t framesBefore = host.changes.size();
        // A copy, because the next frame overwrites host.shown in place.
        const std::vector<std::uint32_t> before = host.shown;

        c.change(console);
        console.pollKey();
        std::vector<std::uint32_t> whole(kFramePixels);
        // Without a rectangle the whole screen is converted, which gives the reference for the
        // host's piecemeal result.
        renderFrame(console.screen(), console.palette(), whole);
        // A palette call that alters nothing visible still brings one frame, with an empty changed
        // part.
        ASSERT_EQ(host.changes.size(), framesBefore + 1) << c.what;
        EXPECT_EQ(host.changes.back(), c.expected) << c.what;
        if (c.expected.empty()) {
            EXPECT_TRUE(whole == before) << c.what << ": nothing shows differently";
        }
        // Every pixel that shows differently lies in the frame's changed part.
        const PixelRect differs = differing(before, whole);
        // The union equals the expected part just when the differing pixels lie inside it; an
        // empty difference adds nothing.
        EXPECT_EQ(united(differs, c.expected), c.expected)
            << c.what << ": differs in " << differs.x << "," << differs.y << " " << differs.width << "x"
            << differs.height;
        EXPECT_TRUE(host.shown == whole) << c.what << ": converted in part, not as converted whole";
    }
}

// "B" replaces "A" in the cell at (0, 0) and "Z" fills the cell at (16, 16), so the union is 24
// wide and 32 high. The second of the two last polls finds nothing new and must add no frame,
// which leaves two: the first whole one and this one.
TEST(ConsoleFrames, AChangeMadeBetweenFramesIsInTheNextWhateverCameBetween) {
    // Drawn, then drawn over, then recoloured, all before one frame: that frame holds all.
    FrameLog host;
    Console console(host);
    console.openScreen();
    console.pollKey();
    print(console, 1, 1, 4, "A");
    print(console, 2, 3, 9, "Z");
    print(console, 1, 1, 4, "B");
    console.setPalette(4, 63);
    console.pollKey();
    console.pollKey();
    ASSERT_EQ(host.changes.size(), 2U) << "one frame for all, none while nothing changes";
    EXPECT_EQ(host.changes.back(), (PixelRect{0, 0, 24, 32}));
    std::vector<std::uint32_t> whole(kFramePixels);
    renderFrame(console.screen(), console.palette(), whole);
    EXPECT_TRUE(host.shown == whole);
}

}  // namespace
}  // namespace mendrix
