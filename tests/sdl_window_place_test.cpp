// Where the window opens and where it goes once the window manager has told its frame.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "hosts/sdl/window_place.h"

namespace mendrix {
namespace {

std::vector<int> asVector(const SDL_Rect& r) {
    return {r.x, r.y, r.w, r.h};
}

TEST(SdlWindowPlace, FirstPlaceTakesAtMostNinetyPercentAndLeavesTheFrameRoomBelowItsTop) {
    struct Case {
        Scaling scaling;
        SDL_Rect usable;
        SDL_Rect place;
    } const cases[] = {
        // 90 % of 768 is 691: 921 wide at 4:3; 77 spare rows, a quarter of them (19) above.
        {Scaling::Sharp, {0, 0, 1366, 768}, {222, 19, 921, 691}},
        {Scaling::Sharp, {0, 0, 1920, 1080}, {312, 27, 1296, 972}},
        {Scaling::Sharp, {0, 0, 800, 600}, {40, 15, 720, 540}},
        // A panel at the top: the place is within what is left.
        {Scaling::Sharp, {0, 32, 1366, 736}, {242, 50, 882, 662}},
        // Upright: the width decides.
        {Scaling::Sharp, {0, 0, 1080, 1920}, {54, 297, 972, 729}},
        // Whole scales: the largest within 90 %.
        {Scaling::Integer, {0, 0, 1920, 1080}, {320, 30, 1280, 960}},
        {Scaling::Integer, {0, 0, 1366, 768}, {363, 72, 640, 480}},
        // Never below 640x480, even where that leaves no room.
        {Scaling::Sharp, {0, 0, 640, 480}, {0, 0, 640, 480}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(asVector(firstWindowPlace(c.scaling, c.usable)), asVector(c.place))
            << c.usable.w << "x" << c.usable.h << "+" << c.usable.y;
    }
}

TEST(SdlWindowPlace, AWindowThatFitsWithItsFrameStaysWhereItIs) {
    // openbox's frame (20 above, 5 below, 1 each side) on the first place of 1366x768.
    EXPECT_EQ(placeWithinFrame(Scaling::Sharp, {0, 0, 1366, 768}, {223, 39, 921, 691}, {20, 1, 5, 1}),
              std::nullopt);
    // Flush with every edge of the usable area.
    EXPECT_EQ(placeWithinFrame(Scaling::Sharp, {0, 0, 1026, 793}, {1, 20, 1024, 768}, {20, 1, 5, 1}),
              std::nullopt);
}

TEST(SdlWindowPlace, AFrameTooLargeForTheFirstPlaceMovesAndShrinksTheWindowOnce) {
    struct Case {
        const char* what;
        Scaling scaling;
        SDL_Rect usable, window;
        WindowFrame frame;
        SDL_Rect place;
    } const cases[] = {
        // A 90-pixel title bar on 1366x768: 673 rows are left, 897 wide at 4:3, centred.
        {"tall title bar",
         Scaling::Sharp,
         {0, 0, 1366, 768},
         {223, 109, 921, 691},
         {90, 1, 5, 1},
         {234, 90, 897, 673}},
        // The window sits too low but fits at its size: only moved, and centred.
        {"too low",
         Scaling::Sharp,
         {0, 0, 1366, 768},
         {223, 100, 921, 691},
         {20, 1, 5, 1},
         {222, 46, 921, 691}},
        // Whole scales: the same scale moved where it fits with the frame, or the scale
        // below where the frame leaves no room for it.
        {"integer",
         Scaling::Integer,
         {0, 0, 1300, 1000},
         {10, 40, 1280, 960},
         {30, 2, 2, 2},
         {10, 34, 1280, 960}},
        {"integer, smaller",
         Scaling::Integer,
         {0, 0, 1300, 980},
         {10, 40, 1280, 960},
         {30, 2, 2, 2},
         {330, 264, 640, 480}},
        // A usable area that does not start at the origin (a panel on the left and at the top).
        {"panels",
         Scaling::Sharp,
         {48, 32, 1318, 736},
         {300, 200, 883, 662},
         {20, 1, 5, 1},
         {265, 76, 883, 662}},
    };
    for (const Case& c : cases) {
        const auto place = placeWithinFrame(c.scaling, c.usable, c.window, c.frame);
        ASSERT_TRUE(place.has_value()) << c.what;
        EXPECT_EQ(asVector(*place), asVector(c.place)) << c.what;
        // With the frame, inside the usable area.
        EXPECT_GE(place->x - c.frame.left, c.usable.x) << c.what;
        EXPECT_GE(place->y - c.frame.top, c.usable.y) << c.what;
        EXPECT_LE(place->x + place->w + c.frame.right, c.usable.x + c.usable.w) << c.what;
        EXPECT_LE(place->y + place->h + c.frame.bottom, c.usable.y + c.usable.h) << c.what;
    }
}

}  // namespace
}  // namespace mendrix
