// How the 640x480 frame is scaled onto a display: a window, the full screen, a page's canvas.
//
// Sharp (the default): as large as fits at 4:3, made by enlarging each pixel to a square
// of the largest whole scale that fits (nearest neighbour) and smoothing only the last
// fraction from there: no pixel of a glyph is lost, and only the output pixels on a
// pixel's edge mix two colours. Integer: whole-number scales only, black around them.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "console/frame.h"
#include "hosts/common/scaling_mode.h"

namespace mendrix {

// The largest rectangle of the screen's shape within w x h, at least one pixel each way.
std::pair<int, int> fourByThreeWithin(int w, int h);

// Where the picture goes in a drawable area of the given size (pixels), centred, black
// around it. Integer: the largest whole-number scale that fits; Sharp: the largest 4:3
// rectangle that fits. An area smaller than 640x480 gets the picture shrunk to fit, its
// shape kept, in both.
PixelRect pictureRect(int drawableWidth, int drawableHeight, Scaling scaling);

// The whole-number scale that a picture of this width and height is first enlarged to
// before the last fraction is smoothed: 1 at least.
int wholeScaleOf(int pictureWidth, int pictureHeight);

// One output pixel along one axis of the sharp scale: the two source pixels it mixes and
// the weight of the second, 0 to 256 (0 when the output pixel lies inside one source pixel).
struct ScaleTap {
    std::uint16_t first = 0;
    std::uint16_t second = 0;
    std::uint16_t weight = 0;
};

// The taps of `outputLength` pixels showing `sourceLength` pixels through `wholeScale`.
std::vector<ScaleTap> sharpTaps(int sourceLength, int outputLength, int wholeScale);

// A 640x480 frame (ARGB) scaled into a picture of a given size, kept between frames so
// that a frame that changed in part is scaled again only where it changed.
class SharpScaler {
public:
    // For a picture of this size; the output is then pictureWidth x pictureHeight ARGB.
    void resize(int pictureWidth, int pictureHeight);
    int width() const { return static_cast<int>(columns_.size()); }
    int height() const { return static_cast<int>(rows_.size()); }

    // The output rectangle that shows `changed` (a rectangle of the 640x480 frame).
    PixelRect outputArea(const PixelRect& changed) const;
    // Scales the frame into `out` (width() x height(), rows of `outPitch` pixels), only the
    // output rectangle `area`.
    void scale(std::span<const std::uint32_t> frame, const PixelRect& area, std::uint32_t* out,
               int outPitch) const;

private:
    std::vector<ScaleTap> columns_;
    std::vector<ScaleTap> rows_;
};

}  // namespace mendrix
