// A video frame as the console hands it to its host: the screen, the palette, and the part
// of the screen that shows differently since the frame before. The console is the screen's
// only writer, so it knows that part; a host converts and sends on only that.
#pragma once

#include <algorithm>

#include "console/types.h"

namespace mendrix {

class Screen;

// A rectangle of pixels; empty when its width or height is 0.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool empty() const { return width <= 0 || height <= 0; }
    int right() const { return x + width; }    // one past the last column
    int bottom() const { return y + height; }  // one past the last row
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

inline constexpr PixelRect kWholeScreen{0, 0, kScreenWidth, kScreenHeight};

// The smallest rectangle that holds both.
inline PixelRect united(const PixelRect& a, const PixelRect& b) {
    if (a.empty()) {
        return b;
    }
    if (b.empty()) {
        return a;
    }
    const int left = std::min(a.x, b.x);
    const int top = std::min(a.y, b.y);
    return {left, top, std::max(a.right(), b.right()) - left, std::max(a.bottom(), b.bottom()) - top};
}

// What lies in both; empty when nothing does.
inline PixelRect intersected(const PixelRect& a, const PixelRect& b) {
    const int left = std::max(a.x, b.x);
    const int top = std::max(a.y, b.y);
    const int right = std::min(a.right(), b.right());
    const int bottom = std::min(a.bottom(), b.bottom());
    if (right <= left || bottom <= top) {
        return {};
    }
    return {left, top, right - left, bottom - top};
}

struct VideoFrame {
    const Screen& screen;
    const Palette& palette;
    // Every pixel that shows differently since the last frame lies in it: pixels drawn
    // since, and pixels of a colour number whose palette entry changed. The first frame
    // after the screen is opened has the whole screen; a frame made by a palette entry
    // written with the colour it had, or one that no pixel shows, has nothing.
    PixelRect changed;
};

}  // namespace mendrix
