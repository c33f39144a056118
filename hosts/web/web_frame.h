// What the page's canvas shows: the screen through the palette as canvas pixels, and the
// screen the page shows once the show has ended.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "console/screen.h"
#include "console/types.h"

namespace mendrix {

inline constexpr std::size_t kFramePixels = static_cast<std::size_t>(kScreenWidth) * kScreenHeight;

// A rectangle of the screen's pixels; empty when width or height is 0.
struct FrameRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const FrameRect&, const FrameRect&) = default;
};

// The screen as 640x480 canvas pixels (bytes red, green, blue, alpha in memory order),
// each colour number through the palette's 8-bit form (paletteToArgb), written over the
// frame in `out`. Returns the smallest rectangle that holds every pixel that changed, so
// that the page redraws only that (a fade step changes a few words).
FrameRect canvasFrame(const Screen& screen, const Palette& palette, std::span<std::uint32_t> out);

// The screen after the show: white words on black that say it has ended and how to start
// it again; after a fatal error also the report's line, `fatalLine` (empty for none), and
// what the host told of its cause, `causeLine` (a file missing from the site, say).
void drawEndedScreen(Screen& screen, std::string_view fatalLine, std::string_view causeLine = {});

}  // namespace mendrix
