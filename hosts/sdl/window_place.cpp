/*
 * Works out window sizes and positions from the desktop's usable area by arithmetic alone. One
 * size rule serves twice: on 90 % of the area before the frame is known, then on the whole area
 * less the frame. Results describe the inner area, without its frame.
 */
#include "hosts/sdl/window_place.h"

#include <algorithm>

#include "console/types.h"
#include "hosts/common/scaling.h"

namespace mendrix {

// Whole division rounds down: 1920x1080 without borders gives 3 across and 2 down, so the scale is
// 2.
int windowScaleFor(int usableWidth, int usableHeight, int borderWidth, int borderHeight) {
    const int byWidth = (usableWidth - borderWidth) / kScreenWidth;
    const int byHeight = (usableHeight - borderHeight) / kScreenHeight;
    return std::max(1, std::min(byWidth, byHeight));
}

std::pair<int, int> windowSizeFor(Scaling scaling, int usableWidth, int usableHeight, int borderWidth,
                                  int borderHeight) {
    if (scaling == Scaling::Integer) {
        const int scale = windowScaleFor(usableWidth, usableHeight, borderWidth, borderHeight);
        return {kScreenWidth * scale, kScreenHeight * scale};
    }
    const auto [w, h] =
        fourByThreeWithin(std::max(usableWidth - borderWidth, 1), std::max(usableHeight - borderHeight, 1));
    return {std::max(w, kMinimumWindowWidth), std::max(h, kMinimumWindowHeight)};
}

SDL_Rect firstWindowPlace(Scaling scaling, const SDL_Rect& usable) {
    const auto [w, h] =
        windowSizeFor(scaling, usable.w * kFirstWindowPercent / 100, usable.h * kFirstWindowPercent / 100);
    // Integer on a 1920x1080 area at 0,0: 1728x972 allows scale 2, so 1280x960 is placed at
    // 320,30.
    const int spareWidth = std::max(usable.w - w, 0);
    const int spareHeight = std::max(usable.h - h, 0);
    return {usable.x + spareWidth / 2, usable.y + spareHeight / 4, w, h};
}

std::optional<SDL_Rect> placeWithinFrame(Scaling scaling, const SDL_Rect& usable, const SDL_Rect& window,
                                         const WindowFrame& frame) {
    const int outerLeft = window.x - frame.left;
    const int outerTop = window.y - frame.top;
    const int outerRight = window.x + window.w + frame.right;
    const int outerBottom = window.y + window.h + frame.bottom;
    if (outerLeft >= usable.x && outerTop >= usable.y && outerRight <= usable.x + usable.w &&
        outerBottom <= usable.y + usable.h) {
        return std::nullopt;
    }
    const int frameWidth = frame.left + frame.right;
    const int frameHeight = frame.top + frame.bottom;
    auto [w, h] = windowSizeFor(scaling, usable.w, usable.h, frameWidth, frameHeight);
    if (w > window.w || h > window.h) {
        w = window.w;  // it fits at its own size: only moved
        h = window.h;
    }
    // Where even the minimum size is too large the spare counts as 0: the frame's top left corner
    // stays at the area's corner and the excess runs off right and below.
    const int x = usable.x + std::max(usable.w - w - frameWidth, 0) / 2 + frame.left;
    const int y = usable.y + std::max(usable.h - h - frameHeight, 0) / 2 + frame.top;
    return SDL_Rect{x, y, w, h};
}

}  // namespace mendrix
