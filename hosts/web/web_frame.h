// What the page's canvas shows: the console's frames as canvas pixels, kept here and
// brought up to date only where a frame changed; how the page draws such a part at its
// canvas's size; and the screen the page shows once the show has ended.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "console/frame.h"
#include "console/screen.h"
#include "console/types.h"
#include "hosts/common/frame_pixels.h"

namespace mendrix {

// Each colour number through the palette's 8-bit form (paletteToArgb) as a canvas pixel:
// the bytes red, green, blue, alpha in memory order.
std::array<std::uint32_t, 16> canvasColors(const Palette& palette);

// How the page draws a part of the frame on its canvas, in the canvas's own two steps of
// the sharp scaling (hosts/common/scaling.h): the page puts `put` of the frame's pixels
// into its 640x480 copy of the frame; enlarges `enlargeFrom` of that copy pixel by pixel
// into `enlargeTo` of its enlarged copy (enlargedWidth x enlargedHeight), unless
// `enlargeFrom` is empty; then draws the whole enlarged copy (or the frame, when not
// `fromEnlarged`) into `picture` on the canvas, smoothed or pixel by pixel, but only
// within `redrawn`: so every canvas pixel drawn again is the one a whole drawing gives.
struct CanvasDraw {
    PixelRect put;
    int enlargedWidth = 0;
    int enlargedHeight = 0;
    PixelRect enlargeFrom;
    PixelRect enlargeTo;
    bool fromEnlarged = false;
    PixelRect picture;
    PixelRect redrawn;
    bool smooth = false;
};

// How a canvas of canvasWidth x canvasHeight pixels shows `changed` of the frame: the
// picture as large as fits at 4:3, centred; at a whole scale pixel by pixel; at any other
// the frame enlarged by the largest whole scale first, then smoothed, the changed part
// drawn again with a margin, so that every output pixel that mixes a changed pixel is.
CanvasDraw canvasDraw(int canvasWidth, int canvasHeight, const PixelRect& changed);

// The frames in canvas pixels and the canvas's size as the page last told it: what the
// page needs to draw each frame, and to draw the last one again at a new size.
class WebCanvas {
public:
    WebCanvas() : pixels_(kFramePixels, 0xFF000000U) {}

    // Converts the frame's changed part; how the page draws it, or nothing to draw (no
    // change, or no canvas size told yet).
    std::optional<CanvasDraw> present(const VideoFrame& frame);
    // The canvas is now width x height pixels: how the page draws the last frame whole
    // again, or nothing before the first frame.
    std::optional<CanvasDraw> resize(int width, int height);

    std::span<const std::uint32_t> pixels() const { return pixels_; }

private:
    std::vector<std::uint32_t> pixels_;
    int width_ = 0;
    int height_ = 0;
    bool haveFrame_ = false;
};

// The screen after the show: white words on black that say it has ended and how to start
// it again (with a tap, where the page's input is `touch`, else a key or a click); after a
// fatal error also the report's line, `fatalLine` (empty for none), and what the host told
// of its cause, `causeLine` (a file missing from the site, say).
void drawEndedScreen(Screen& screen, std::string_view fatalLine, std::string_view causeLine = {},
                     bool touch = false);

}  // namespace mendrix
